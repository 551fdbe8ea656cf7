/*
 * Runs a small folder browser inside a dialog: a title row with buttons above a table of folders
 * and files. Every move, whether down, back or a refresh, goes through accessFolder, which lists
 * the folder, adjusts the stack infoArray_, clears the choice and reloads the table. The table
 * callbacks then draw from dataArray_ and selectIndex_, and the round button of a file row sets
 * selectIndex_ through clickBtn. Because selectIndex_ is a position in dataArray_, the two have to
 * change together.
 */
#include "Classes/browser/SlidePanelView.h"

#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr std::int64_t kListed = 1;
constexpr std::int64_t kNotFound = 9;

std::shared_ptr<ui::Button> imageButton(cg::Rect frame, const std::string& image) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setFrame(frame);
    button->setImage(VHCommonUI::createDarkModeImage(image), ui::ControlStates::Normal);
    return button;
}

// Only the exact value "1" switches an option on; no map, no such key or another value all mean
// off.
bool isOn(const std::optional<SlidePanelView::Option>& option, const char* key) {
    if (!option) return false;
    const auto found = option->find(key);
    return found != option->end() && found->second == "1";
}

// Used both for the row text and for the duplicate check, so a name is compared in the form the
// user sees. Without a config an empty dictionary is passed. The entry is dereferenced unchecked,
// so callers test it first.
std::string slidePanelViewShownName(const SlidePanelView::Entry& entry) {
    auto config = commonAppDelegate::config();
    const auto dictionary = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    return entry->displayNameShow(&dictionary).value_or("");
}

}  // namespace

SlidePanelView::SlidePanelView() {
    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, kWidth, kHeight});
    titleLabel_ = std::make_shared<ui::Label>(cg::Rect{0, 0, kWidth, 44});
    titleLabel_->setBackgroundColor(ui::Color::clear());
    titleLabel_->setTextAlignment(ui::TextAlignment::Center);
    titleLabel_->setFont(ui::Font::boldSystemFont(18));
    content->addSubview(titleLabel_);

    btnBack_ = imageButton({6, 6, 32, 32}, "icon_back_navigationbar");
    btnBack_->addTarget(this, [this](ui::Control&, ui::Event*) { goBack(); }, ui::ControlEvent::TouchUpInside, "goBack");
    // Hidden until accessFolder has at least two folders on the stack, as there is nowhere to go
    // back to before that.
    btnBack_->setHidden(true);
    content->addSubview(btnBack_);
    // This button and the next get no action here; they are reached from outside through
    // btnAddFile() and btnAddFolder().
    btnAddFile_ = imageButton({210, 6, 32, 32}, "icon_add_new_slide_file");
    content->addSubview(btnAddFile_);
    btnAddFolder_ = imageButton({242, 6, 32, 32}, "icon_add_new_slide_folder");
    content->addSubview(btnAddFolder_);

    // The table takes what the title row leaves: 440 - 44 = 396 points, which is exactly nine rows
    // of 44.
    tableview_ = std::make_shared<ui::TableView>(cg::Rect{0, 44, kWidth, kHeight - 44}, ui::TableViewStyle::Plain);
    tableview_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    tableview_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    tableview_->setRowHeight(kRowHeight);
    content->addSubview(tableview_);
    setContainerView(content);
    setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
}

void SlidePanelView::setTitle(const std::string& title) { titleLabel_->setText(title); }

// The stack, the list and the choice change only after the listing has succeeded, so apart from
// the slide root case below a failure leaves the panel as it was. A null folder is ignored.
void SlidePanelView::accessFolder(const Entry& folder, const std::optional<Option>& option) {
    if (!folder) return;
    const bool goingBack = isOn(option, "isGoBack");
    const bool reloading = isOn(option, "isRefresh");
    StorageServiceLogic::FileInfoList listed;
    const std::int64_t result = StorageServiceLogic::getFolderInfoWhenOnLine(folder, listed);
    if (result == kNotFound) {
        // A slide root the server does not have yet is shown as an empty folder.
        if (folder->uk() == std::optional<std::string>("/FOLDER/.MySlide.") && !goingBack && !reloading)
            infoArray_.push_back(folder);
        return;
    }
    if (result != kListed) return;
    // Going back lists the parent, which is already on the stack, so the folder being left is
    // popped and nothing is pushed: {root, A, B} with A listed becomes {root, A}.
    if (goingBack) {
        if (!infoArray_.empty()) infoArray_.pop_back();
    } else if (!reloading) {
        infoArray_.push_back(folder);
    }
    // Depends on the new depth, so it follows the push or pop.
    btnBack_->setHidden(infoArray_.size() < 2);
    // The old choice is a row number in the previous list and would point at an unrelated entry in
    // the new one. A refresh therefore drops the choice too.
    selectIndex_ = -1;
    // Folders first, then files, by name: whatever order the user sorts the browser by.
    sortFileInfos(listed, 0);
    dataArray_ = std::move(listed);
    tableview_->reloadData();
}

// Does nothing at the root. Otherwise the parent is the last but one entry; accessFolder receives
// a reference into infoArray_, which stays valid because only the last element is popped.
void SlidePanelView::goBack() {
    if (infoArray_.size() < 2) return;
    accessFolder(infoArray_[infoArray_.size() - 2], Option{{"isGoBack", "1"}});
}

void SlidePanelView::refreshFolderList() {
    if (auto folder = shownFolder()) accessFolder(folder, Option{{"isRefresh", "1"}});
}

// Folders and files are both compared, and the match is exact, including case. Only the list last
// loaded is searched, not the server.
bool SlidePanelView::fileAlreadyExistWithName(const std::string& name) const {
    for (const auto& entry : dataArray_)
        if (entry && slidePanelViewShownName(entry) == name) return true;
    return false;
}

// The choice buttons share one tag and their cells are reused, so the row is found by comparing
// the button's address with the one in each row's current cell. Rows without a cell are passed
// over, and if no row matches the earlier choice stays. The reload redraws both the old and the
// new row.
void SlidePanelView::clickBtn(ui::Button& sender) {
    const long rows = static_cast<long>(dataArray_.size());
    for (long row = 0; row < rows; ++row) {
        auto cell = tableview_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        if (cell && cell->contentView()->viewWithTag(kChoiceButtonTag).get() == &sender) {
            selectIndex_ = row;
            break;
        }
    }
    tableview_->reloadData();
}

// A text of "10:30", seven blanks and "12 KB" gives "10:30"; a text without such a run is returned
// whole, and a missing one gives an empty string.
std::string SlidePanelView::rowTimeText(const Entry& file) {
    const std::string text = StorageServiceLogic::displayTime(file).value_or("");
    const auto blanks = text.find("       ");
    return blanks == std::string::npos ? text : text.substr(0, blanks);
}

long SlidePanelView::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return static_cast<long>(dataArray_.size());
}

std::optional<double> SlidePanelView::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kRowHeight;
}

// Creates only what is the same for all rows. fillCell finds the three subviews again by their
// tags and sets the frames, texts and images that depend on the entry, including the choice
// button's first frame.
std::shared_ptr<ui::TableViewCell> SlidePanelView::makeCell() {
    auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    auto name = std::make_shared<ui::Label>(cg::Rect{44, 0, 236, 44});
    name->setTag(kNameLabelTag);
    name->setFont(ui::Font::boldSystemFont(14));
    name->setBackgroundColor(ui::Color::clear());
    cell->contentView()->addSubview(name);
    auto time = std::make_shared<ui::Label>(cg::Rect{44, 22, 236, 22});
    time->setTag(kTimeLabelTag);
    time->setFont(ui::Font::systemFont(14));
    time->setBackgroundColor(ui::Color::clear());
    cell->contentView()->addSubview(time);
    auto choice = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    choice->setTag(kChoiceButtonTag);
    choice->addTarget(this, [this](ui::Control& sender, ui::Event*) { clickBtn(static_cast<ui::Button&>(sender)); },
                      ui::ControlEvent::TouchUpInside, "clickBtn:");
    cell->contentView()->addSubview(choice);
    return cell;
}

// Cells are reused, so whatever one branch sets the other has to set as well: a cell that showed a
// folder needs its button enabled, its time text filled and its name label halved to 22 points
// when it next shows a file. An invalid row, a null entry or a missing subview leaves the cell
// unchanged.
void SlidePanelView::fillCell(ui::TableViewCell& cell, long row) {
    if (row < 0 || static_cast<std::size_t>(row) >= dataArray_.size()) return;
    const Entry& entry = dataArray_[static_cast<std::size_t>(row)];
    auto name = std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(kNameLabelTag));
    auto time = std::dynamic_pointer_cast<ui::Label>(cell.contentView()->viewWithTag(kTimeLabelTag));
    auto choice = std::dynamic_pointer_cast<ui::Button>(cell.contentView()->viewWithTag(kChoiceButtonTag));
    if (!name || !time || !choice || !entry) return;
    name->setText(slidePanelViewShownName(entry));
    name->setTextColor(VHCommonUI::dynamicBlackColor());
    time->setTextColor(VHCommonUI::dynamicBlackColor());
    if (entry->isFolder()) {
        name->setFrame({44, 0, 236, 44});
        time->setText("");
        choice->setFrame({4, 4, 36, 36});
        choice->setImage(VHCommonUI::createDarkModeImage("icon_folder"), ui::ControlStates::Normal);
        choice->setImage(VHCommonUI::createDarkModeImage("icon_folder"), ui::ControlStates::Selected);
        // A folder can be opened but not chosen; with its button disabled, selectIndex_ is left to
        // file rows.
        choice->setEnabled(false);
    } else {
        name->setFrame({44, 0, 236, 22});
        time->setText(rowTimeText(entry));
        choice->setFrame({6, 6, 32, 32});
        choice->setImage(VHCommonUI::createDarkModeImage("multi_select_off"), ui::ControlStates::Normal);
        choice->setImage(VHCommonUI::createDarkModeImage("multi_select_on"), ui::ControlStates::Selected);
        choice->setEnabled(true);
    }
    // With selectIndex_ at -1 no row matches, so all the buttons show as off.
    choice->setSelected(row == selectIndex_);
    cell.setBackgroundColor(ui::Color::white());
}

std::shared_ptr<ui::TableViewCell> SlidePanelView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                         const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = makeCell();
    fillCell(*cell, indexPath.row);
    return cell;
}

void SlidePanelView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= dataArray_.size()) return;
    // Held as a copy, because accessFolder replaces dataArray_ and a reference into it would not
    // survive.
    const Entry entry = dataArray_[static_cast<std::size_t>(indexPath.row)];
    // A slide list is chosen with its round button; a tap on a folder row opens it.
    if (entry && entry->isFolder()) accessFolder(entry, std::nullopt);
}
