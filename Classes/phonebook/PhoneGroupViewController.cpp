// The group list: layout, sections and their rows, search, choosing a group, the group menu
// with delete, and the background refresh of the groups.
#include "Classes/phonebook/PhoneGroupViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/phonebook/PhoneGroupEditController.h"
#include "Classes/phonebook/PhoneGroupRules.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Toolbar.h"

namespace {

// May be empty, so callers test the pointer before use and treat a missing manager as no groups
// and no departments.
std::shared_ptr<CalendarDataManager> phoneGroupManager() {
    return commonAppDelegate::calDataManger();
}

// Without a configuration the groups count as on, so the list then has expandable sections and a
// search button.
bool phoneGroupHasGroupOn() {
    auto config = commonAppDelegate::config();
    return !config || config->hasGroup();
}

// Section titles, the row matching and the header text recognise the person section by comparing
// with this label, so they must take it from this one function. A different spelling in one place
// would make the header look like a department and add the prefix to it. The company label follows
// the same rule.
std::string personLabel() {
    auto config = commonAppDelegate::config();
    return config ? config->shareRangePerson() : ns::localizedString("word_myself");
}

std::string companyLabel() {
    auto config = commonAppDelegate::config();
    return config ? config->shareRangeCompany() : ns::localizedString("word_company");
}

// The newest background refresh of the groups, over every group list (a new list replaces the
// last one): an older refresh's groups are not swapped in. Main thread only.
std::uint64_t& latestGroupRefresh() {
    // One counter serves the whole process and outlives any single list. It starts at 0, so the
    // first refresh takes 1. It has no lock, so it is read and raised on the main thread only.
    static std::uint64_t generation = 0;
    return generation;
}

// Gives a reference to one of two shared constant maps, which callers copy into the section's
// slot. sectionExpanded compares with exactly "YES", so the spelling here and there must agree.
const std::map<std::string, std::string>& expandedEntry(bool expanded) {
    static const std::map<std::string, std::string> yes{{PhoneGroupViewController::kIsExpand, "YES"}};
    static const std::map<std::string, std::string> no{{PhoneGroupViewController::kIsExpand, "NO"}};
    return expanded ? yes : no;
}

}  // namespace

PhoneGroupViewController::PhoneGroupViewController() = default;

PhoneGroupViewController::PhoneGroupViewController(std::weak_ptr<PhoneBookViewController> phoneView)
    : phoneView_(std::move(phoneView)) {}

PhoneGroupViewController::~PhoneGroupViewController() = default;

// The downcast is unchecked and relies on sharedController returning this same object. The result
// is what the handlers turn into a weak pointer and what delegates share ownership through.
std::shared_ptr<PhoneGroupViewController> PhoneGroupViewController::self() {
    return std::static_pointer_cast<PhoneGroupViewController>(sharedController());
}

// The list itself is not presented, so popovers and the editor go up from the first controller
// that exists: the split view, then the phone book screen, then the list as a last resort.
std::shared_ptr<ui::ViewController> PhoneGroupViewController::presenter() {
    if (auto split = VarnholtHDSplitViewController::current()) return split;
    if (auto screen = phoneView()) return screen;
    return sharedController();
}

// ---------------------------------------------------------------- building the view

void PhoneGroupViewController::loadView() {
    VHViewController::loadView();
    setTitle(std::string());
    // Sections come before the table, which asks for their number through the data source.
    // dataArray_ stays empty until the first refreshData, and numberOfRowsInSection answers 0 for
    // that time.
    refreshSectionData();
    dataArray_.clear();
    isSearchStatus_ = false;
    isNeedRefresh_ = false;
    // The status bar offset is taken off both top positions, so toolbar and table stay joined.
    // With an offset of 20 the toolbar runs from 44 to 77 (33 high) and the table starts at 77.
    const double offset = getStatusBarOffset();
    const bool hasGroup = phoneGroupHasGroupOn();
    auto me = self();
    // The list owns its buttons and the buttons own their handlers. A strong capture would close
    // that circle and the list would never be freed.
    std::weak_ptr<PhoneGroupViewController> weak = me;

    tableView_ = std::make_shared<ui::TableView>(cg::Rect{0, 97 - offset, kWidth, 672}, ui::TableViewStyle::Plain);
    // The aliasing constructor shares the list's existing ownership while pointing at one of its
    // interface bases. A shared_ptr made from the bare pointer would start a second owner, and the
    // list would be destroyed twice.
    tableView_->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, static_cast<ui::TableViewDataSource*>(this)));
    tableView_->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this)));

    headerToolBar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 64 - offset, kWidth, 33});
    headerToolBar_->setTintColor(ui::Color::gray());
    auto titleButton = ui::Button::make(ui::ButtonType::Custom);
    titleButton->setFrame({0, 0, 150, 30});
    titleButton->setTitle(ns::localizedString("word_group_select"), ui::ControlStates::Normal);
    titleButton->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    auto titleItem = std::make_shared<ui::BarButtonItem>(std::static_pointer_cast<ui::View>(titleButton));
    // The caption is a button only for its looks; disabling the item keeps it from reacting to
    // taps.
    titleItem->setEnabled(false);
    // With groups off there is no search item: searchItem_ stays null and the fixed gaps are 16
    // wide instead of 0.
    const double space = hasGroup ? 0 : 16;
    auto fixed = [space] { return ui::BarButtonItem::fixedSpace(space); };
    if (hasGroup) {
        searchItem_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
            if (auto list = weak.lock()) list->showSearchBar();
        });
        searchItem_->setTintColor(appTintColor());
        headerToolBar_->setItems({fixed(), searchItem_, fixed(), titleItem, fixed(), fixed(), fixed()});
    } else {
        headerToolBar_->setItems({fixed(), fixed(), fixed(), titleItem, fixed(), fixed(), fixed()});
    }

    newGroupBtn_ = ui::Button::make(ui::ButtonType::Custom);
    newGroupBtn_->setImage(ui::Image::named("create_new_phonegroup"), ui::ControlStates::Normal);
    newGroupBtn_->setFrame({236, 1, 32, 32});
    newGroupBtn_->addTarget(this, [weak](ui::Control&, ui::Event*) {
        if (auto list = weak.lock()) list->addGroup();
    }, ui::ControlEvent::TouchUpInside, "addGroup:");
    backBtn_ = ui::Button::make(ui::ButtonType::Custom);
    backBtn_->setImage(ui::Image::named("ic_menu_group"), ui::ControlStates::Normal);
    backBtn_->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    backBtn_->setTintColor(ui::Color::black());
    backBtn_->setFrame({281.2, 1, 25.6, 32});
    backBtn_->addTarget(this, [weak](ui::Control& sender, ui::Event*) {
        if (auto list = weak.lock()) list->backButtonClick(static_cast<ui::Button&>(sender));
    }, ui::ControlEvent::TouchUpInside, "backButtonClick:");
    headerToolBar_->addSubview(newGroupBtn_);
    headerToolBar_->addSubview(backBtn_);

    // The search bar takes the toolbar's frame, so it covers the toolbar while shown. It is not
    // added to the view here; showSearchBar does that on first use.
    phoneBookSearch_ = ui::SearchBar::make(headerToolBar_->frame());
    phoneBookSearch_->setShowsCancelButton(true);
    phoneBookSearch_->setDelegate(std::shared_ptr<ui::SearchBarDelegate>(me, static_cast<ui::SearchBarDelegate*>(this)));
    phoneBookSearch_->setPlaceholder(ns::localizedString("word_phone_group_search_placeholder"));

    bottomToolBar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 1134, kWidth, 40});

    auto root = view();
    root->addSubview(headerToolBar_);
    root->addSubview(tableView_);
    root->addSubview(bottomToolBar_);
}

// Rebuilds the titles and their expand states together, since both are indexed by section number.
// With groups on and two departments there are four titles (person, two departments, company) and
// four "NO" entries, so everything starts collapsed.
void PhoneGroupViewController::refreshSectionData() {
    sectionSet_.clear();
    std::vector<std::string> departments;
    if (auto data = phoneGroupManager()) {
        // A null folder is skipped, but a folder without a display name still gets a section, with
        // an empty title.
        for (const auto& folder : data->shareFolderArray()) {
            if (folder) departments.push_back(folder->displayName().value_or(""));
        }
    }
    sectionDataArray_ =
        phonebook::groupSectionTitles(phoneGroupHasGroupOn(), personLabel(), companyLabel(), departments);
    sectionSet_.assign(sectionDataArray_.size(), expandedEntry(false));
}

// The flag is cleared before the refresh starts, so one request leads to one server read. That
// path leaves at once because the refresh redraws the table when it finishes; otherwise the groups
// already held are shown.
void PhoneGroupViewController::willAppearCustom() {
    if (isNeedRefresh_) {
        isNeedRefresh_ = false;
        refreshPhoneGroupBackGround();
        return;
    }
    refreshData();
    refreshView();
}

// True means the caller has to stop; addGroup returns on it before touching any state.
bool PhoneGroupViewController::checkDisabled() { return PhoneBookViewController::alertIfSwitchedOff(); }

// ---------------------------------------------------------------- sections and rows

void PhoneGroupViewController::refreshData() {
    // Rebuilds the rows of all sections from the manager's groups but does not touch the table.
    // Callers follow it with refreshView, as cells and taps look up their group by position in
    // dataArray_ and would otherwise disagree with what is on screen.
    auto data = phoneGroupManager();
    const auto groups = data ? data->phoneGroupAllArray() : phonebook::GroupList{};
    // No value and an empty text mean different things here: without a search every group may be
    // listed, while a search for an empty text leaves all sections without rows.
    dataArray_ = phonebook::groupSectionRows(
        sectionDataArray_, phoneGroupHasGroupOn(), groups,
        isSearchStatus_ ? std::optional<std::string>(searchedText_.value_or("")) : std::nullopt);
}

void PhoneGroupViewController::refreshView() {
    // There is no table before loadView, and a refresh may be asked for earlier.
    if (tableView_) tableView_->reloadData();
}

// An index out of range or an entry without the key counts as collapsed. A negative section cast
// to size_t becomes a huge number and so ends up here as collapsed too.
bool PhoneGroupViewController::sectionExpanded(std::size_t section) const {
    if (section >= sectionSet_.size()) return false;
    const auto at = sectionSet_[section].find(kIsExpand);
    return at != sectionSet_[section].end() && at->second == "YES";
}

void PhoneGroupViewController::setAllSections(bool expanded) {
    for (auto& entry : sectionSet_) entry = expandedEntry(expanded);
}

long PhoneGroupViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<long>(sectionDataArray_.size());
}

// A collapsed section reports 0 rows although dataArray_ still holds its groups, so expanding
// needs no new read. The same 0 covers sections whose rows have not been built yet.
long PhoneGroupViewController::numberOfRowsInSection(ui::TableView&, long section) {
    if (section < 0 || static_cast<std::size_t>(section) >= dataArray_.size()) return 0;
    if (!sectionExpanded(static_cast<std::size_t>(section))) return 0;
    return static_cast<long>(dataArray_[static_cast<std::size_t>(section)].size());
}

std::optional<double> PhoneGroupViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::optional<double> PhoneGroupViewController::heightForHeaderInSection(ui::TableView&, long) { return kRowHeight; }

std::optional<double> PhoneGroupViewController::heightForFooterInSection(ui::TableView&, long) { return 0.0; }

// Each call makes a new header, so nothing may be remembered in the header view alone: its expand
// flag and image are set from sectionSet_ every time.
std::shared_ptr<ui::View> PhoneGroupViewController::viewForHeaderInSection(ui::TableView&, long section) {
    auto header = SectionHeaderView::create({0, 0, kWidth, kRowHeight});
    // expand reads this index back from the header to learn which section was tapped.
    header->setSectionIndex(section);
    header->setDelegateSHV(std::shared_ptr<SectionHeaderViewDelegate>(self(), static_cast<SectionHeaderViewDelegate*>(this)));
    const bool expanded = sectionExpanded(static_cast<std::size_t>(section));
    header->setIsExpand(expanded);
    header->imgBtn()->setImage(ui::Image::named(expanded ? "phone_group_expand" : "phone_group_shrink"),
                               ui::ControlStates::Normal);
    const std::string title = section >= 0 && static_cast<std::size_t>(section) < sectionDataArray_.size()
                                  ? sectionDataArray_[static_cast<std::size_t>(section)]
                                  : std::string();
    const auto& button = header->expandButton();
    button->setTitle(phonebook::groupSectionHeaderTitle(title, personLabel(), companyLabel()), ui::ControlStates::Normal);
    button->setTitleColor(phoneGroupHasGroupOn() ? ui::Color::gray() : ui::Color::black(),
                          ui::ControlStates::Normal);
    std::weak_ptr<PhoneGroupViewController> weak = self();
    button->addTarget(this, [weak](ui::Control& sender, ui::Event*) {
        if (auto list = weak.lock()) list->expand(static_cast<ui::Button&>(sender));
    }, ui::ControlEvent::TouchUpInside, "expand:");
    return header;
}

void PhoneGroupViewController::clickExpandButton(ui::Button& button) { expand(button); }

void PhoneGroupViewController::expand(ui::Button& button) {
    // The section is found through the view tree, so the button must be a direct child of its
    // SectionHeaderView. With another parent the tap does nothing.
    auto header = std::dynamic_pointer_cast<SectionHeaderView>(button.superview());
    if (!header) return;
    const std::int64_t section = header->sectionIndex();
    if (section < 0 || static_cast<std::size_t>(section) >= sectionSet_.size()) return;
    const auto index = static_cast<std::size_t>(section);
    if (phoneGroupHasGroupOn()) {
        header->setIsExpand(!header->isExpand());
        // The stored state has to flip before the reload, because the table then asks again for
        // the row count and the header. A collapsed section with 5 groups goes from "NO" and 0
        // rows to "YES" and 5 rows.
        sectionSet_[index] = expandedEntry(!sectionExpanded(index));
        tableView_->beginUpdates();
        tableView_->reloadSections({static_cast<long>(section)}, ui::TableViewRowAnimation::Fade);
        tableView_->endUpdates();
        return;
    }
    // Without groups a header is a direct choice of its section's first group.
    if (index >= dataArray_.size() || dataArray_[index].empty()) return;
    // The header's displayed text, with any department prefix, is handed over before the choice,
    // since selectPhoneBookList refreshes the phone book screen and the name must be in place by
    // then. A section without groups has already returned and changes neither name nor filter.
    if (auto screen = phoneView()) screen->setNoGroupTitle(button.titleForState(ui::ControlStates::Normal));
    selectPhoneBookList(dataArray_[index].front());
}

std::shared_ptr<ui::TableViewCell> PhoneGroupViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    std::shared_ptr<PhoneGroupItem> group;
    const auto section = static_cast<std::size_t>(indexPath.section);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // Negative positions turn into huge numbers in the casts above and fail this test. A position
    // without a group yields a blank cell instead of reading past the arrays.
    if (section < dataArray_.size() && row < dataArray_[section].size()) group = dataArray_[section][row];
    std::weak_ptr<PhoneGroupViewController> weak = self();
    // The handler does not hold the group; optionClick works it out from the sender's tag at the
    // moment of the tap.
    auto option = [weak](ui::Control& sender, ui::Event*) {
        if (auto list = weak.lock()) list->optionClick(sender);
    };
    const std::string detail = group ? group->groupDetail().value_or("") : std::string();
    return VHPhoneBookListCell::folderListCellFromTableView(
        &tableView, group ? group->groupName().value_or("") : std::string(), detail.empty() ? " " : detail,
        group ? StorageServiceLogic::getAccessImageNamePhoneGroup(group) : std::nullopt, this, option,
        phonebook::groupRowTag(indexPath.row, indexPath.section), false);
}

void PhoneGroupViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto section = static_cast<std::size_t>(indexPath.section);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (indexPath.section < 0 || indexPath.row < 0 || section >= dataArray_.size() || row >= dataArray_[section].size())
        return;
    selectPhoneBookList(dataArray_[section][row]);
}

// The tag packs the position as row x 10000 + section: row 3 of section 2 is 30002 and comes back
// as section 2, row 3. This holds while there are fewer than 10000 sections. The bounds are tested
// again because dataArray_ may have shrunk since the cell was drawn.
void PhoneGroupViewController::optionClick(ui::Control& sender) {
    const auto [section, row] = phonebook::groupSectionAndRowOfTag(sender.tag());
    if (section < 0 || row < 0 || static_cast<std::size_t>(section) >= dataArray_.size() ||
        static_cast<std::size_t>(row) >= dataArray_[static_cast<std::size_t>(section)].size())
        return;
    openUIActionSheet(dataArray_[static_cast<std::size_t>(section)][static_cast<std::size_t>(row)]);
}

// ---------------------------------------------------------------- choosing a group, going back

void PhoneGroupViewController::selectPhoneBookList(const std::shared_ptr<PhoneGroupItem>& group) {
    // Turns the chosen group into a position in the manager's full list, as its row here depends
    // on section and search. If the full list is A, B, C and B is the only row of its section, the
    // stored index is 2, not 0 or 1. A group no longer in the list leaves the filter unchanged,
    // but the list still closes.
    if (!group) return;
    auto screen = phoneView();
    if (screen) {
        if (auto data = phoneGroupManager()) {
            const auto groups = data->phoneGroupAllArray();
            if (const auto k = phonebook::groupFilterIndex(groups, groups.size(), *group)) data->setCurrentGroupIndex(*k);
        }
    }
    // The index must be stored before the screen refreshes, because the screen is not given the
    // group itself.
    backPhoneBook();
    if (screen) {
        screen->refreshData();
        screen->refreshView();
    }
}

// The menu has a single entry, and picking it comes back through passValue. The popover points at
// the tapped button, using its own bounds as the source rectangle.
void PhoneGroupViewController::backButtonClick(ui::Button& sender) {
    auto menu = std::make_shared<GroupSelectPoPover>();
    menu->setPickerArray({ns::localizedString("word_phone_book_list")});
    menu->setDelegate(std::shared_ptr<PickerDataDelegate>(self(), static_cast<PickerDataDelegate*>(this)));
    menu->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    menu->setPreferredContentSize({150, 44});
    if (auto popover = menu->popoverPresentationController()) {
        popover->setSourceView(sender.sharedView());
        popover->setSourceRect(sender.bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    if (auto host = presenter()) host->presentViewController(menu, true);
}

// The row is ignored because the menu offers just one choice.
void PhoneGroupViewController::passValue(std::int64_t row) {
    (void)row;
    backPhoneBook();
}

// Going back only hides the view; the list keeps its sections, expand states and search. A view
// that was not loaded has nothing to hide.
void PhoneGroupViewController::backPhoneBook() {
    if (isViewLoaded()) view()->setHidden(true);
}

// ---------------------------------------------------------------- search

void PhoneGroupViewController::showSearchBar() {
    if (!phoneBookSearch_) return;
    // The bar is added once. Cancel hides it without removing it, so later calls only show it
    // again.
    if (!phoneBookSearch_->superview()) view()->addSubview(phoneBookSearch_);
    phoneBookSearch_->setHidden(false);
    phoneBookSearch_->becomeFirstResponder();
}

void PhoneGroupViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // Typing alone filters nothing; the text takes effect here. Flag and text are set before
    // refreshData, which reads both, and all sections are expanded so that matches are not hidden
    // in collapsed ones.
    isSearchStatus_ = true;
    searchedText_ = bar.text();
    setAllSections(true);
    refreshData();
    refreshView();
    bar.resignFirstResponder();
    // In UIKit a search bar that loses focus disables its Cancel button. Enabling it has to follow
    // resignFirstResponder, since Cancel is what ends the search.
    VHViewUtils::enableUISearchBarCancelButton(bar);
}

void PhoneGroupViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    isSearchStatus_ = false;
    searchedText_.reset();
    bar.setText(std::string());
    bar.setHidden(true);
    // All sections collapse, including those the user had open before the search, as their earlier
    // state is not kept.
    setAllSections(false);
    refreshData();
    refreshView();
    bar.resignFirstResponder();
    VHViewUtils::enableUISearchBarCancelButton(bar);
}

// ---------------------------------------------------------------- group menu

void PhoneGroupViewController::openUIActionSheet(const std::shared_ptr<PhoneGroupItem>& group) {
    if (!group) return;
    // The menu's blocks and the delete confirmation carry only a tag and a button number, so the
    // group they act on is remembered here.
    currentPhoneGroupItem_ = group;
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    std::weak_ptr<PhoneGroupViewController> weak = self();
    SheetView::Block cancel;
    for (const auto& entry : phonebook::groupMenuEntries(*group)) {
        // The entry is captured by value because the loop variable is gone by the time the user
        // taps.
        SheetView::Block block = [weak, entry] {
            if (auto list = weak.lock()) list->actionSheetTag(entry.tag, entry.button);
        };
        // The cancel entry, with button -1, goes into the sheet's separate cancel slot. Skipping
        // it keeps titles and blocks the same length, with each title at the index of its block.
        if (entry.button < 0) {
            cancel = block;
            continue;
        }
        titles.push_back(ns::localizedString(entry.key));
        blocks.push_back(block);
    }
    SheetView::sheetWithTitle(group->groupName(), std::nullopt, titles, blocks,
                              ns::localizedString("button_cancel_japanese"), cancel);
}

void PhoneGroupViewController::actionSheetTag(int tag, std::int64_t buttonIndex) {
    if (buttonIndex < 0) return;
    alertViewTag(tag, buttonIndex);
}

// With tag 100 or 101, button 0 chooses the group and buttons 1 and 2 both open the editor. Button
// 3 asks for deletion only under tag 100, so 101 with button 3 does nothing. Tag 102 comes from
// the confirmation and deletes whatever the button number is.
void PhoneGroupViewController::alertViewTag(int tag, std::int64_t buttonIndex) {
    const auto group = currentPhoneGroupItem_;
    if (!group) return;
    const bool menu = tag == phonebook::kGroupMenuTag || tag == phonebook::kGroupMenuTagUndeletable;
    if (menu && buttonIndex == 0) {
        selectPhoneBookList(group);
    } else if (menu && (buttonIndex == 1 || buttonIndex == 2)) {
        openEditor(group);
    } else if (tag == phonebook::kGroupMenuTag && buttonIndex == 3) {
        confirmDelete();
    } else if (tag == phonebook::kGroupDeleteConfirmedTag) {
        deleteCurrentGroup();
    }
}

void PhoneGroupViewController::addGroup() {
    if (checkDisabled()) return;
    // The index is set to -1, which is no position in the list, before the editor opens with a
    // null group.
    if (auto data = phoneGroupManager()) data->setCurrentEditGroupIndex(-1);
    openEditor(nullptr);
}

// A null group opens the editor for a new one. The editor also receives this list, so it can reach
// it again.
void PhoneGroupViewController::openEditor(const std::shared_ptr<PhoneGroupItem>& group) {
    auto editor = PhoneGroupEditController::initWithPhoneGroupItem(group);
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    editor->setPhoneGroupView(self());
    if (auto host = presenter()) host->presentViewController(editor, true);
}

// Deleting takes two passes through alertViewTag: the menu's button 3 leads here, and OK sends tag
// 102, which calls deleteCurrentGroup. Cancel has no handler and changes nothing.
void PhoneGroupViewController::confirmDelete() {
    const auto group = currentPhoneGroupItem_;
    if (!group) return;
    std::weak_ptr<PhoneGroupViewController> weak = self();
    AlertView::alertWithTitle(
        ns::localizedString("menu_file_phonegroup_delete"),
        ns::format(ns::localizedString("message_phonegroup_delete"), group->groupName().value_or("")), "OK",
        [weak] {
            if (auto list = weak.lock()) list->alertViewTag(phonebook::kGroupDeleteConfirmedTag, 0);
        },
        ns::localizedString("alert_cancel"), nullptr);
}

void PhoneGroupViewController::deleteCurrentGroup() {
    const auto group = currentPhoneGroupItem_;
    const std::string key = group ? group->keyid().value_or("") : std::string();
    // The key becomes part of the storage path below, so a key that isRecordKey refuses ends the
    // deletion before a path is built.
    if (!isRecordKey(key)) return;
    auto data = phoneGroupManager();
    // The check uses the contacts the data manager holds in memory and is made before anything is
    // sent to storage, so a group still in use is left untouched.
    if (data && phonebook::groupUsedByContact(data->phoneBookArray(), key)) {
        AlertView::alertWithTitle(ns::localizedString("word_group_delete_error"),
                                  ns::localizedString("message_group_using_phone_book_can_not_delete"));
        return;
    }
    // The facade reports a failure with its own alert, OverlayWrite a stop by the overlay's
    // Cancel; the list reloads either way.
    std::weak_ptr<PhoneGroupViewController> weakGroups = std::static_pointer_cast<PhoneGroupViewController>(sharedController());
    const std::string path = std::string("/PHONEBOOKGROUP/") + recordKeySegment(key);
    (void)OverlayWrite::here([&] { StorageServiceLogic::deleteFile(path); },
                             {.relist = [weakGroups] {
                                  if (auto self = weakGroups.lock()) self->refreshPhoneGroupBackGround();
                              },
                              .targets = {path}});
    refreshPhoneGroupBackGround();
    // Filter positions count from 1, so 0 stands for no group. Keeping the old index could filter
    // by the wrong group: after the second of three is deleted, the third moves to position 2. The
    // reset comes before the screen refreshes.
    if (data) data->setCurrentGroupIndex(0);
    if (auto screen = phoneView()) {
        screen->refreshData();
        screen->refreshView();
    }
}

// ---------------------------------------------------------------- background refresh

void PhoneGroupViewController::refreshPhoneGroupBackGround() {
    // The overlay's Cancel ends the reads; the groups shown then stay as they were.
    auto wait = OverlayWait::start();
    auto data = phoneGroupManager();
    // The number is taken on the main thread before the work is queued, so it follows the order in
    // which refreshes began. If one takes 5 and the next takes 6, a late answer to 5 no longer
    // equals the counter and its groups are dropped.
    const std::uint64_t generation = ++latestGroupRefresh();
    std::weak_ptr<PhoneGroupViewController> weak = self();
    // The manager is held strongly so it lasts through the reads; the list is held weakly and may
    // go away meanwhile.
    ns::dispatch::globalAsync([weak, data, generation, wait] {
        // The scope lives until the end of the block, so the folder read and the group read both
        // run under the overlay's cancel.
        RequestCancelScope scope(wait->cancel());
        // Without a manager the folder step counts as 1, and the group read still goes ahead.
        const std::int64_t folders = data ? data->refreshShareFolder(false) : 1;
        // These two results end the refresh without reading groups, redrawing or showing an alert
        // from here. The overlay still has to be finished, and on the main queue.
        if (folders == 4 || folders == 16) {
            ns::dispatch::mainAsync([wait] { wait->finish(); });
            return;
        }
        // The worker fills this list and then hands it to the main queue without touching it
        // again, so it needs no lock.
        auto groups = std::make_shared<CalendarDataManager::PhoneGroupList>();
        const std::int64_t result = StorageServiceLogic::getPhoneBookGroupInfo(std::string(), *groups);
        ns::dispatch::mainAsync([weak, data, generation, groups, result, wait] {
            if (!wait->finish()) return;  // cancelled: nothing read is taken
            // The groups as the server ordered them, unless a newer refresh has begun meanwhile.
            if (result == 1 && data && generation == latestGroupRefresh())
                data->setPhoneGroupAllArray(std::move(*groups));
            // The list is looked up only after the groups are stored, so a read that outlives its
            // list still updates the manager. Redraw and alerts need the list and are skipped
            // without it.
            auto list = weak.lock();
            if (!list) return;
            // After a failed or outdated read this shows the manager's current groups again, since
            // nothing from that read was stored.
            list->refreshData();
            list->refreshView();
            // The alert depends on this read's own result, even when a newer refresh has begun. A
            // refused device and a general failure share one message.
            switch (phonebook::groupListRefreshOutcome(result)) {
                case phonebook::GroupRefreshOutcome::NetworkAlert:
                    AlertView::alertWithTitle(ns::localizedString("Network Error"),
                                              ns::localizedString("Can't connect to network."));
                    break;
                case phonebook::GroupRefreshOutcome::Failed:
                case phonebook::GroupRefreshOutcome::DeviceRefused:
                    AlertView::alertWithTitle(ns::localizedString("warning"),
                                              ns::localizedString("get_phonebookgroup_failed"));
                    break;
                case phonebook::GroupRefreshOutcome::Nothing: break;
            }
        });
    });
}
