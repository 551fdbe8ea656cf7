// The slide panel: a long-touched PDF or picture put into a slide list of the user's slide
// folder. The panel browses the folder; its buttons ask for a new list's or a new folder's name;
// a PDF then opens in the page-image viewer's slide mode (the viewer takes the pages), a picture
// is written into the list here and uploaded. Main thread only; listings and uploads are
// synchronous through the storage facade.
#include "Classes/browser/FinderViewController.h"
#include "Classes/browser/SlidePanelView.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/slides/SlideListModel.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathFileNames.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"

namespace {

using Entry = FinderViewController::Entry;

// The two fileExt() values that createNewSildeFile acts on. For an entry of another kind it closes
// the panel and writes nothing.
constexpr std::int64_t kSlidePanelKindPicture = 2;
constexpr std::int64_t kKindPdf = 8;

using ns::labels::text;

// Turns the weak handle kept by the button and dialog callbacks back into the browser. The result
// is null when the browser is gone or the responder is of another type, so each caller tests it
// before use.
std::shared_ptr<FinderViewController> slidePanelBrowserOf(const std::weak_ptr<ui::Responder>& weak) {
    return std::dynamic_pointer_cast<FinderViewController>(weak.lock());
}

// The panel's bottom buttons, answered by the browser (held weakly).
class SlidePanelForwarder : public TessaraAlertViewDelegate {
public:
    explicit SlidePanelForwarder(std::weak_ptr<ui::Responder> browser) : browser_(std::move(browser)) {}
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override {
        // The button reports the panel as its base dialog type, while the browser's handler takes
        // a SlideListDialog, hence the cast. When the cast fails or the browser is gone, nobody is
        // left to answer, so the dialog is closed here instead of staying up.
        auto* panel = dynamic_cast<SlideListDialog*>(&dialog);
        auto browser = slidePanelBrowserOf(browser_);
        if (panel && browser) browser->tessaradialogButtonTouchUpInside(*panel, buttonIndex);
        else dialog.close();
    }

private:
    std::weak_ptr<ui::Responder> browser_;
};

// None stands both for a missing settings record and for a record without a user name; the picture
// rows are handed it as it is.
std::optional<std::string> signedInUser() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->userName() : std::nullopt;
}

// More than a query: a negative answer has already shown the network alert, so callers simply
// return on false and add no message of their own.
bool networkReachable() {
    if (CurrentNetworkStatus::reachable()) return true;
    AlertView::alertWithTitle(text("Network Error"), text("Can't connect to network."));
    return false;
}

}  // namespace

// ----------------------------------------------------------------------------- the panel

void FinderViewController::openSlidePanelView() {
    auto panel = std::make_shared<SlidePanelView>();
    // Kept in the browser because the name dialogs are answered later: createNewSildeFile and
    // createNewFolder2 find the panel, and through it the shown folder, by this member.
    dialogSlidePanelView_ = panel;
    panel->setButtonTitles({"OK", text("alert_cancel")});
    // The browser owns the panel, so handlers holding the browser strongly would form a cycle that
    // keeps both alive. They lock this handle at each touch instead.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    panel->btnAddFile()->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto self = slidePanelBrowserOf(weak)) self->addSlideNewFile();
        },
        ui::ControlEvent::TouchUpInside, "addSlideNewFile");
    panel->btnAddFolder()->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto self = slidePanelBrowserOf(weak)) self->addSlideNewFolder();
        },
        ui::ControlEvent::TouchUpInside, "addSlideNewFolder");
    // Made at the first opening and shared by later panels. That works because it keeps no panel
    // of its own: the panel concerned comes in with each call.
    if (!slidePanelForwarder_) slidePanelForwarder_ = std::make_shared<SlidePanelForwarder>(weak);
    panel->setDelegate(slidePanelForwarder_);
    panel->setTag(static_cast<int>(kTagSlidePanel));
    panel->setTitle(text("pdfpicker_root_myslide"));
    panel->show(ui::Application::sharedApplication().statusBarOrientation());
    // An entry made up on the spot with only a type and a uk, to start the browsing at kSlideRoot.
    // newEntryPath falls back to the same root, so both agree on where an unnamed place is.
    auto root = std::make_shared<fileInformation>();
    root->setFileType(fileInformation::kFileTypeFolder);
    root->setUk(std::string(kSlideRoot));
    panel->accessFolder(root, std::nullopt);
}

// Puts up the name question and returns at once; the text arrives later through answer, and only
// after OK. The callback gets the live text field under key, so key must be the one it looks up
// with answerText, or the name reads as empty.
void FinderViewController::showSlideNameDialog(const std::string& title, const std::string& message,
                                               const std::string& placeholder, const std::string& initial,
                                               std::int64_t tag, const std::string& key,
                                               std::function<void(FinderViewController&, const DialogFields&)> answer) {
    auto dialog = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    dialog->addTextField([&](ui::TextField& field) {
        field.setTag(static_cast<int>(tag));
        field.setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field.setPlaceholder(placeholder);
        field.setText(initial);
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field.setDelegate(textFieldDelegate());
    });
    // The settings record's rename-dialog slot serves these new-name dialogs too and is filled
    // before the dialog appears. Without a record the question is still asked.
    if (auto record = commonAppDelegate::configDefine()) {
        record->setIsShowRenameDialog(true);
        record->setRenameDialog(dialog);
    }
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    // The dialog owns its actions, so a strong capture of the dialog in its own action would keep
    // it alive for good.
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    dialog->addAction(ui::AlertAction::actionWithTitle(
        text("alert_ok"), ui::AlertActionStyle::Default, [weak, weakDialog, key, answer](ui::AlertAction&) {
            auto self = slidePanelBrowserOf(weak);
            if (!self) return;
            // Comes before answer, because answer may raise alerts of its own for a taken or
            // refused name, or start an upload.
            self->finishRenameDialog();
            auto shown = weakDialog.lock();
            if (shown && !shown->textFields().empty())
                answer(*self, DialogFields{{key, shown->textFields().front()}});
        }));
    dialog->addAction(ui::AlertAction::actionWithTitle(text("alert_cancel"), ui::AlertActionStyle::Cancel,
                                                       [weak](ui::AlertAction&) {
                                                           if (auto self = slidePanelBrowserOf(weak))
                                                               self->finishRenameDialog();
                                                       }));
    VHCommonUI::showAlertController(dialog);
}

void FinderViewController::addSlideNewFile() {
    // The field opens with the localized default name plus the list ending: a default of "Slides"
    // is proposed as "Slides.slist".
    showSlideNameDialog(text("pdfpicker_menu_create_slidelist"), text("pdfpicker_msg_enter_slidelist_name"),
                        text("pdfpicker_msg_enter_slidelist_name2"),
                        ns::format("%@.slist", text("pdfpicker_name_slidelist_dft")), kSlideFileNameFieldTag,
                        "TEXTFIELD_SLIDE_FILENAME",
                        [](FinderViewController& self, const DialogFields& answer) { self.createNewSildeFile(answer); });
}

void FinderViewController::addSlideNewFolder() {
    // Differs from the list question in its tag, key and callback. No ending is proposed, and
    // createNewFolder2 takes the text as typed, whereas a list name first passes through
    // makeSureFileNameDisplayName.
    showSlideNameDialog(text("word_folder_create"), text("message_please_input_folder_name"),
                        text("word_input_folder_name"), text("NewFolder_default_text"), kSlideFolderNameFieldTag,
                        "TEXTFIELD_SLIDE_FOLDERNAME",
                        [](FinderViewController& self, const DialogFields& answer) { self.createNewFolder2(answer); });
}

namespace {

// Folds a missing answer, a missing key and a null field into one empty string, so that the
// creators send them through the same name checks as typed text.
std::string answerText(const std::optional<FinderViewController::DialogFields>& answer, const char* key) {
    if (!answer) return {};
    const auto found = answer->find(key);
    return found == answer->end() || !found->second ? std::string() : found->second->text();
}

// The path of a new list or folder in the panel's shown folder; none when the name is taken
// there or refused by the name rules (each alerted).
std::optional<std::string> newEntryPath(const SlidePanelView& panel, const std::string& name, bool isFile) {
    // Tested before the name rules, so a name that fails both brings one alert and not two.
    if (panel.fileAlreadyExistWithName(name)) {
        AlertView::alertWithTitle(text("title_error"), text("message_same_folder_name_exist"));
        return std::nullopt;
    }
    if (!FinderViewController::checkFileName(name, isFile)) return std::nullopt;
    const auto folder = panel.shownFolder();
    const std::string root = FinderViewController::kSlideRoot;
    // The root stands in when no folder is shown or the shown one has no uk. With "/FOLDER/a"
    // shown, the name "b.slist" gives "/FOLDER/a/b.slist".
    return ns::appendingPathComponent(folder ? folder->uk().value_or(root) : root, name);
}

}  // namespace

void FinderViewController::createNewSildeFile(const std::optional<DialogFields>& answer) {
    auto panel = dialogSlidePanelView_;
    if (!panel) return;
    const std::string name =
        PathFileNames::makeSureFileNameDisplayName(answerText(answer, "TEXTFIELD_SLIDE_FILENAME"), std::string("slist"))
            .value_or("");
    const auto path = newEntryPath(*panel, name, true);
    if (!path) return;
    // Closed only once the path is settled. After a taken or refused name the panel stays up for
    // another try, and newEntryPath needs its shown folder until then.
    panel->close();
    // A copy of the shared pointer, which keeps the entry alive through documentEdit even if the
    // member changes meanwhile.
    const Entry entry = longTouchedInfo_;
    if (!entry) return;
    // For a PDF only the list's path is handed on and nothing is uploaded here. The picture route
    // needs just the path as well, since it reads longTouchedInfo_ again when it builds the list
    // text.
    if (entry->fileExt() == kKindPdf) documentEdit(entry, ResultDictionary{{"isSlideMode1", "1"}, {"slideFileName", *path}});
    else if (entry->fileExt() == kSlidePanelKindPicture)
        goToSlideSaveForImage(*path);
}

void FinderViewController::createNewFolder2(const std::optional<DialogFields>& answer) {
    auto panel = dialogSlidePanelView_;
    if (!panel) return;
    // Passing false has the name checked as a folder's. Unlike the list route, the panel is not
    // closed afterwards, so the user can go on inside the new folder.
    const auto path = newEntryPath(*panel, answerText(answer, "TEXTFIELD_SLIDE_FOLDERNAME"), false);
    if (!path) return;
    // Stopped by the overlay's Cancel (said), the panel's folders are listed again all the same.
    auto weakPanel = std::weak_ptr(panel);
    (void)OverlayWrite::here([&] { StorageServiceLogic::makeFolder(Path::urlPathFromPath(*path)); },
                             {.relist = [weakPanel] {
                                  // Held weakly, so a relisting that comes after the panel has
                                  // gone is dropped.
                                  if (auto shown = weakPanel.lock()) shown->refreshFolderList();
                              },
                              .targets = {*path}});
    // The outcome of makeFolder is not read here; this fresh listing is what shows whether the
    // folder is there.
    panel->refreshFolderList();
}

// ----------------------------------------------------------------------------- slide list texts

std::string FinderViewController::picturePath(const Entry& picture) {
    if (!picture) return {};
    const std::string uk = picture->uk().value_or("");
    std::string prefix;
    // The closing slash is part of the test, so "/FILES/x" does not count as "/FILE/". A uk of
    // "/FILE/x" with the full path "a/b.jpg" gives "/FILE/a/b.jpg"; with neither prefix, the uk's
    // own parent folder is put in front.
    if (ns::hasPrefix(uk, "/SHAREFILE/")) prefix = "/SHAREFILE";
    else if (ns::hasPrefix(uk, "/FILE/")) prefix = "/FILE";
    else prefix = ns::deletingLastPathComponent(uk);
    return ns::appendingPathComponent(prefix, picture->fullPath().value_or(""));
}

std::string FinderViewController::createUploadSlideXmlDataForImage() const {
    const Entry picture = longTouchedInfo_;
    const std::string path = picturePath(picture);
    // A new list is one group holding one row, numbered 0. createUploadSlideXmlData3 carries that
    // numbering on for a list that has rows already.
    SlideListModel::Grouping groups{
        {path, {SlideListModel::pictureRow(path, picture ? picture->ownername() : std::nullopt, 0, signedInUser())}}};
    return SlideListModel::slideListText(groups);
}

std::string FinderViewController::createUploadSlideXmlData3() const {
    // The existing rows come from SlideListModel and not from an argument, so the model must hold
    // the data of the very list that is about to be replaced.
    SlideListModel::Grouping groups = SlideListModel::fullPathArrayForXml(SlideListModel::getSlideDataFromXML());
    std::int64_t count = 0;
    // Rows are counted, not groups, since a group may hold several. Groups of 3 and 2 rows give 5,
    // the number that follows rows 0 to 4.
    for (const auto& group : groups) count += static_cast<std::int64_t>(group.second.size());
    const Entry picture = longTouchedInfo_;
    const std::string path = picturePath(picture);
    // Appended after the count, which must not include it. The picture gets a group of its own at
    // the end, even when an earlier group has the same path.
    groups.push_back(
        {path, {SlideListModel::pictureRow(path, picture ? picture->ownername() : std::nullopt, count, signedInUser())}});
    return SlideListModel::slideListText(groups);
}

// ----------------------------------------------------------------------------- uploads

std::int64_t FinderViewController::uploadSlideList(const std::string& xml, const std::string& urlPath,
                                                   const std::optional<std::string>& displayName, bool newFlag,
                                                   const std::optional<std::string>& timestamp,
                                                   const std::string& editpermission) {
    const ns::Data bytes(xml.begin(), xml.end());
    // Sent at once: the server's answer is said below; stopped by the overlay's Cancel, that is
    // said instead (the list is not reported as saved).
    std::int64_t result = 0;
    // The result is filled in by the work itself, so it is read only when the overlay reports that
    // the work was not stopped.
    if (!OverlayWrite::here([&] {
            result = StorageServiceLogic::uploadFile(bytes, urlPath, urlPath, kUploadTypeSlideList, displayName, newFlag,
                                                     timestamp, editpermission)
                         .code;
        }))
        return CloudServiceResult::kCancelled;
    // Code 5 passes without an alert because its meaning depends on the caller: a name already in
    // use for a new list, a failed replacement for an existing one. Both callers test for it and
    // say so themselves.
    if (result == 10) AlertView::alertWithTitle(text("message_upload_failed_maxsize2"));
    else if (result != 1 && result != 5) AlertView::alertWithTitle(text("warning"), text("get_folder_failed"));
    return result;
}

void FinderViewController::goToSlideSaveForImage(const std::string& path) {
    if (!networkReachable()) return;
    std::string filePath = path;
    // The panel's paths lie under "/FOLDER/", but the list is uploaded as a file. The eight
    // characters of that prefix are cut, so "/FOLDER/a/b.slist" becomes "/FILE/a/b.slist"; other
    // paths stay unchanged.
    if (ns::hasPrefix(filePath, "/FOLDER/")) filePath = "/FILE/" + filePath.substr(8);
    const std::string urlPath = Path::urlPathFromPath(filePath).value_or("");
    // The display name can come from the unchanged path, as the swap above touches only its front.
    // The list is sent as new, hence without a timestamp.
    const std::int64_t result = uploadSlideList(createUploadSlideXmlDataForImage(), urlPath, ns::lastPathComponent(path),
                                                true, std::nullopt, "1");
    // A list of that name exists already: nothing was made.
    if (result == 5) AlertView::alertWithTitle(text("title_error"), text("message_same_folder_name_exist"));
}

void FinderViewController::goToSlideSaveForImage3(const Entry& slideList) {
    // The list is tested first, so a missing one ends quietly without a network alert.
    if (!slideList || !networkReachable()) return;
    const std::string urlPath = Path::urlPathFromPath(slideList->uk()).value_or("");
    // Sent as a replacement: display name, timestamp and edit permission are those of the existing
    // entry, where a new list gets fixed values.
    const std::int64_t result = uploadSlideList(createUploadSlideXmlData3(), urlPath, slideList->displayName(), false,
                                                slideList->timestamp(), std::to_string(slideList->editpermission()));
    // The list could not be replaced (a lock or a change by someone else): the picture is not in it.
    if (result == 5) AlertView::alertWithTitle(text("warning"), text("get_folder_failed"));
}
