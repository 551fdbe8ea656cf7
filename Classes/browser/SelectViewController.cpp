// The pickers' shared screen: the reduced first layer, the trimmed screen, the column display's
// long touches, the path and attachment questions and their answers.
#include "Classes/browser/SelectViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/GestureRecognizer.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

using Entry = FinderViewController::Entry;

using ns::labels::text;

// Gives null once the picker is destroyed, or when the responder is not a picker. The button and
// alert callbacks go through here, so one that fires late does nothing instead of touching a dead
// object.
std::shared_ptr<SelectViewController> pickerOf(const std::weak_ptr<ui::Responder>& weak) {
    return std::dynamic_pointer_cast<SelectViewController>(weak.lock());
}

// A null entry, such as a row that no longer exists, gives an empty name, so the callers can
// compare names without a check of their own.
std::string displayNameOf(const Entry& entry) { return entry ? entry->displayName().value_or("") : std::string(); }

}  // namespace

SelectViewController::SelectViewController() {
    setHomeDirPath(std::string());
    setRootPath("/");
    setTabID("TABID_FOLDER");
}

// Builds the root entries afresh. The row of the Shared folder is not fixed, since the personal
// root may be left out, so isShare and getCurrentPath recognise a root by its display name. The
// name keys used here must therefore stay the same as the ones they compare with.
void SelectViewController::resetFileData() {
    Layer first;
    auto root = [](const char* nameKey, const char* uk) {
        auto entry = makeRootFolderEntry(text(nameKey), std::string(uk), std::string(uk));
        StorageServiceLogic::setFileType(entry);
        return entry;
    };
    if (includesPersonalRoot()) first.push_back(root("folder_name_myfolder2", "UK_MYFOLDER"));
    first.push_back(root("folder_name_sharefolder2", "UK_SHAREFOLDER"));
    showFirstLayer(std::move(first));
}

// ----------------------------------------------------------------------------- the screen

void SelectViewController::loadView() {
    FinderViewController::loadView();
    addSearch();
    addBackButton();
}

void SelectViewController::addBackButton() {
    cancelButton_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    cancelButton_->setFrame({600, 0, 100, 44});
    cancelButton_->setTitle(text("alert_cancel"), ui::ControlStates::Normal);
    // The picker owns the button and the button owns this handler; a strong capture would form a
    // cycle and the picker would never be freed.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    cancelButton_->addTarget(this, [weak](ui::Control&, ui::Event*) {
        if (auto self = pickerOf(weak)) self->cancel();
    }, ui::ControlEvent::TouchUpInside, "cancel");
    view()->addSubview(cancelButton_);
}

void SelectViewController::cancel(std::function<void()> closed) {
    dismissViewController(true, std::move(closed));
}

void SelectViewController::viewWillAppear(bool animated) {
    if (auto columns = columnView()) {
        const cg::Rect frame = columns->frame();
        // Starts below the 44-point top row that holds the cancel button. The values are absolute
        // and only x is kept, so repeated appearances give the same frame.
        columns->setFrame({frame.origin.x, 44, 768, 658});
    }
    view()->setBackgroundColor(VHCommonUI::getToolBarColor());
    // The sheet shows nothing beyond its edges (the moved toolbar reaches past the left one).
    view()->setClipsToBounds(true);
    if (auto bar = toolBar()) {
        bar->setHidden(!keepsToolBar());
        // The shift below is relative to the current frame and this method runs at each
        // appearance. Without the flag a bar at x = 0 would go to -102 the first time and to -204
        // the second.
        if (keepsToolBar() && !toolBarMoved_) {
            // Into the top row beside the cancel button, its hidden style buttons off the left.
            cg::Rect frame = bar->frame();
            frame.origin.x -= 102;
            frame.origin.y = 0;
            bar->setFrame(frame);
            toolBarMoved_ = true;
        }
    }
    if (auto seg = styleSeg()) seg->setHidden(true);
    if (auto offline = offlineBtn()) offline->setHidden(true);
    if (auto bottom = bottomToolBar()) bottom->setHidden(true);
    if (auto pages = pageBar()) pages->setHidden(true);
    FinderViewController::viewWillAppear(animated);
}

bool SelectViewController::addBar() {
    const bool added = FinderViewController::addBar();
    // Enlarges the last folder table and the last bar table by 40 points, after the browser's own
    // addBar has run. Both containers must hold a table by then, since back() on an empty one is
    // undefined.
    for (ui::View* view : {static_cast<ui::View*>(folderTable().back().get()), static_cast<ui::View*>(barTable().back().get())}) {
        cg::Rect frame = view->frame();
        frame.size.height += 40;
        view->setFrame(frame);
    }
    return added;
}

double SelectViewController::rightButtonArrayLeft() const {
    // Leaves room for the search button when there is one: a left edge of 700 becomes 657.
    return FinderViewController::rightButtonArrayLeft() - (searchButton() ? 43 : 0);
}

void SelectViewController::refreshView(std::int64_t firstColumn) {
    FinderViewController::refreshView(firstColumn);
    auto columns = columnView();
    auto pane = fileInfoView();
    if (!columns || !pane || pane->isHidden()) return;
    auto holder = pane->superview();
    // The holder's frame is in its superview's coordinates, so it can be handed to
    // scrollRectToVisible only when that superview is the column display itself.
    if (!holder || holder->superview() != columns) return;
    columns->scrollRectToVisible(holder->frame(), false);
}

// Decided by the selected row of the first layer, and under the offline root by that of the second
// as well. With nothing selected, or only the offline root, the answer is false.
bool SelectViewController::isShare() const {
    if (selectPath_.empty()) return false;
    const std::string first = displayNameOf(fileAtLayer(0, selectPath_[0]));
    if (first == text("folder_name_sharefolder2")) return true;
    if (first != text("folder_name_offlinefolder2") || selectPath_.size() < 2) return false;
    return displayNameOf(fileAtLayer(1, selectPath_[1])) == text("folder_name_sharefolder2");
}

// The prefix comes from the root selected in layer 0, whichever layer is asked for. If the
// browser's walk gives "/a/b" under the Shared folder, the result is "/SHAREFOLDER/a/b"; under My
// folder it stays "/a/b".
std::string SelectViewController::getCurrentPath(std::int64_t layer) const {
    std::string prefix;
    const std::string first = selectPath_.empty() ? std::string() : displayNameOf(fileAtLayer(0, selectPath_[0]));
    if (first == text("folder_name_sharefolder2")) prefix = "/SHAREFOLDER";
    else if (first == text("folder_name_offlinefolder2")) prefix = "/OFFLINEFOLDER";
    // homeDirPath is empty here: the browser's walk gives the names below the root.
    return prefix + FinderViewController::getCurrentPath(layer);
}

// ----------------------------------------------------------------------------- long touches

std::string SelectViewController::displayPath(const Entry& entry, const Entry& holdingFolder) const {
    auto config = commonAppDelegate::config();
    const auto names = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    const std::string name = entry ? entry->displayNameShow(&names).value_or("") : std::string();
    if (!holdingFolder) return name;
    const std::map<std::string, std::string> folder = {{"uk", holdingFolder->uk().value_or("")},
                                                       {"isOffLineMode", holdingFolder->isOffLineMode() ? "1" : "0"}};
    const auto prefixes = config ? config->dictionaryForCurrentPathShowToChange() : std::nullopt;
    // Without a configuration or a prefix dictionary a null pointer is passed. When no title path
    // comes back, the result starts at the slash, as in "/Reports".
    const std::string shown =
        StorageServiceLogic::titlePathFromFileInfo(folder, tabID(), prefixes ? &*prefixes : nullptr).value_or("");
    return shown + "/" + name;
}

void SelectViewController::handleLongPressColumnView(ui::GestureRecognizer& recognizer) {
    // A held press goes on to report further states; acting only on the first asks one question
    // per press.
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    auto table = std::dynamic_pointer_cast<ui::TableView>(recognizer.view() ? recognizer.view()->sharedView() : nullptr);
    if (!table) return;
    // The point must be in the table's own coordinates. A press below the last row finds no row
    // and is dropped.
    auto row = table->indexPathForRowAtPoint(recognizer.locationInView(table.get()));
    if (!row) return;
    std::int64_t layer = 0;
    if (!findFileInfo(*table, &layer)) return;
    const Entry entry = fileAtLayer(layer, row->row);
    // Files are picked through openLongTouch.
    if (!entry || entry->isFile()) return;
    Entry holding;
    if (layer >= 1) {
        // The holding folder is the row selected one column to the left: for layer 2 it is
        // selectPath_[1]. The size check keeps the index in range, and -1 stands for no selected
        // row.
        const std::int64_t parentRow = selectPath_.size() > static_cast<std::size_t>(layer - 1)
                                           ? selectPath_[static_cast<std::size_t>(layer - 1)]
                                           : -1;
        holding = fileAtLayer(layer - 1, parentRow);
    }
    offerColumnFolder(entry, displayPath(entry, holding));
}

void SelectViewController::offerColumnFolder(const Entry& entry, const std::string& path) {
    // Every type but the attachment one gets the path question, the slide type included, unless a
    // subclass overrides this method.
    if (fileInsertType() != kFileInsertAttach) {
        askInsertPath(path);
        return;
    }
    // Attachments: a folder only from the Shared folder.
    if (!entry->isFolder() || entry->isShareFileOrFolder()) askAttach(path, entry->isFolder(), entry);
}

void SelectViewController::askInsertPath(const std::string& path) {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    AlertView::alertWithTitle(
        text("menu_file_path_copy"), path, "OK",
        [weak, path] {
            if (auto self = pickerOf(weak)) self->alertViewTag(kTagInsertPath, 0, PathSelection{path, std::nullopt, nullptr});
        },
        text("alert_cancel"),
        [weak, path] {
            if (auto self = pickerOf(weak)) self->alertViewTag(kTagInsertPath, -1, PathSelection{path, std::nullopt, nullptr});
        });
}

// An empty isFolder means the kind is unknown, and the answer then lacks that key. The cancel
// branch carries only the path, because button -1 reads nothing from the selection.
void SelectViewController::askAttach(const std::string& path, const std::optional<bool>& isFolder, const Entry& file) {
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    AlertView::alertWithTitle(
        text("insert_file_as_attachment"), path, "OK",
        [weak, path, isFolder, file] {
            if (auto self = pickerOf(weak)) self->alertViewTag(kTagAttach, 0, PathSelection{path, isFolder, file});
        },
        text("alert_cancel"),
        [weak, path] {
            if (auto self = pickerOf(weak)) self->alertViewTag(kTagAttach, -1, PathSelection{path, std::nullopt, nullptr});
        });
}

// ----------------------------------------------------------------------------- the answers

void SelectViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const PathSelection& option) {
    if (tag != kTagInsertPath && tag != kTagAttach) return;
    // Declining leaves the picker open, so another entry can be chosen.
    if (buttonIndex == -1) {
        resignFirstResponder();
        return;
    }
    if (buttonIndex != 0) return;
    ns::Value answer = ns::Value::dictionary();
    answer.set("path", ns::Value(option.path));
    Entry file;
    if (tag == kTagAttach) {
        if (option.isFolder) answer.set("PATH_SELECT_IS_FOLDER", ns::Value(*option.isFolder));
        // The current selection stands in when the question carried no entry. It is read before
        // the picker starts to close.
        file = option.fileInfo ? option.fileInfo : currentFileInfo();
    }
    // The notification does not wait for the closing to finish: it is posted right after this
    // call, so observers must not count on the picker being gone.
    cancel();
    ns::Notification note;
    note.name = kInsertPathNotification;
    note.objectValue = std::move(answer);
    // Only an attachment can set the payload; for a plain path the file stays null.
    if (file) note.payload = file;
    ns::NotificationCenter::defaultCenter().post(note);
}
