// The phone book screen: layout, the contact list and its filters, search, entering the tab,
// the background refresh of groups and contacts, the group menu and the department names.
#include "Classes/phonebook/PhoneBookViewController.h"

#include <cmath>
#include <limits>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneGroupViewController.h"
#include "Classes/phonebook/PhoneBookRules.h"
#include "Classes/phonebook/VHPhoneBookListCell.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// Widths and centring in loadView follow this value, but the header buttons sit at literal x
// positions (236 and 281.2), so changing it alone would not move them.
constexpr double kWidth = 320;
constexpr double kRowHeight = 44;

// The result can be null, so callers test it; getGroupName, for one, falls back to group index 0.
std::shared_ptr<CalendarDataManager> phoneBookManager() {
    return commonAppDelegate::calDataManger();
}

// A missing record counts as switched on: the phone book is off only when a record exists and its
// flag is not 0.
bool phoneBookOff() {
    auto record = commonAppDelegate::configDefine();
    return record && record->disablePhoneBookAndGroup() != 0;
}

// With no config at hand groups count as on, so the group term still goes into the filter.
bool hasGroupOn() {
    auto config = commonAppDelegate::config();
    return !config || config->hasGroup();
}

// A function-local static is built on first use, so setGroupScreenFactory works however early it
// is called. Until then the factory is empty and tests false, which passValue relies on.
PhoneBookViewController::GroupScreenFactory& groupScreenFactory() {
    static PhoneBookViewController::GroupScreenFactory factory;
    return factory;
}

}  // namespace

PhoneBookViewController::PhoneBookViewController() = default;
PhoneBookViewController::~PhoneBookViewController() = default;

// The returned pointer owns the screen, so handlers and queued blocks keep a weak copy of it
// instead.
std::shared_ptr<PhoneBookViewController> PhoneBookViewController::self() {
    return std::static_pointer_cast<PhoneBookViewController>(sharedController());
}

void PhoneBookViewController::setGroupScreenFactory(GroupScreenFactory factory) {
    groupScreenFactory() = std::move(factory);
}

std::string PhoneBookViewController::mapsQueryFormat() {
    auto brand = BrandSettings::shared();
    return brand ? brand->text(BrandSettings::kMapsQueryFormat) : std::string();
}

// ---------------------------------------------------------------- building the view

void PhoneBookViewController::loadView() {
    VHViewController::loadView();
    setTitle(std::string());
    isSearchStatus_ = false;
    // The status bar offset is subtracted from each top edge, so the column moves as one block.
    // With an offset of 20 the header starts at 44, the tabs at 77 and the contact list at 118.
    // Each frame is written out by hand, so a changed height means moving the parts below it too.
    const double offset = getStatusBarOffset();
    auto root = view();
    auto me = self();

    headerToolBar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 64 - offset, kWidth, 33});
    headerToolBar_->setBackgroundColor(ui::Color::clear());
    headerToolBar_->setTintColor(ui::Color::gray());

    // The search bar has the same frame as the header bar and covers it while shown. It is built
    // here but gets a superview only in showSearchBar.
    phoneGroupSearch_ = ui::SearchBar::make({0, 64 - offset, kWidth, 33});
    phoneGroupSearch_->setShowsCancelButton(true);
    // This pointer shares ownership with me but points at the SearchBarDelegate base. With several
    // base classes that part can lie at another address than the object itself, hence the
    // static_cast. The tab bar and the tables get theirs the same way.
    phoneGroupSearch_->setDelegate(std::shared_ptr<ui::SearchBarDelegate>(me, static_cast<ui::SearchBarDelegate*>(this)));
    phoneGroupSearch_->setPlaceholder(ns::localizedString("word_phone_book_search_placeholder"));

    kataTabBar_ = PageSelectScrollView::create({0, 97 - offset, kWidth, 41});
    kataTabBar_->setBtnWidth(32);
    kataTabBar_->setTabItems(phonebook::kanaTabLabels(isNonJapaneseLanguage()));
    kataTabBar_->setDelegatePageSelectScrollView(
        std::shared_ptr<PageSelectScrollViewDelegate>(me, static_cast<PageSelectScrollViewDelegate*>(this)));
    kataTabBar_->setSelectedTabIndex(0);
    kataTabBar_->refreshView();

    // Both tables use this screen as data source and delegate, so the callbacks tell them apart by
    // tag: 20000 means calls, and any other tag is treated as the contact list.
    auto makeTable = [&](const cg::Rect& frame, int tag) {
        auto table = std::make_shared<ui::TableView>(frame, ui::TableViewStyle::Plain);
        table->setTag(tag);
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, static_cast<ui::TableViewDataSource*>(this)));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this)));
        return table;
    };
    listTableView_ = makeTable({0, 138 - offset, kWidth, 296}, kContactTableTag);
    eventToolBar_ = std::make_shared<ui::View>(cg::Rect{0, 434 - offset, kWidth, 40});
    phoneInOutTableView_ = makeTable({0, 474 - offset, kWidth, 260}, kCallTableTag);
    bottomToolBar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 736 - offset, kWidth, 40});
    bottomToolBar_->setTintColor(ui::Color::gray());

    // The group name: a wide button in a scroll view, so a long name scrolls sideways.
    backView_ = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, 180, 30});
    backView_->setShowsHorizontalScrollIndicator(false);
    backView_->setBackgroundColor(ui::Color::clear());
    buttonGroup_ = ui::Button::make(ui::ButtonType::Custom);
    // The button is far wider than its 180-point window so that long names are not cut. How far it
    // scrolls is set by the content size in updateGroupNameView, not by this width.
    buttonGroup_->setFrame({0, 0, 1800, 30});
    buttonGroup_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    buttonGroup_->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    buttonGroup_->setContentEdgeInsets({9, 0, 1, 0});
    // The button serves as a label. With interaction off it takes no touches, which leaves the
    // scroll view to handle the sideways drag.
    buttonGroup_->setUserInteractionEnabled(false);
    backView_->addSubview(buttonGroup_);
    // This has to come after both the button and its scroll view exist, as the method returns
    // early when either is missing.
    updateGroupNameView();

    // The screen owns the bars and buttons, and they own their handlers. A strong pointer in a
    // handler would close that circle and the screen could never be freed.
    std::weak_ptr<PhoneBookViewController> weak = me;
    auto search = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto screen = weak.lock()) screen->showSearchBar();
    });
    search->setTintColor(appTintColor());
    headerToolBar_->setItems({ui::BarButtonItem::fixedSpace(0), search, ui::BarButtonItem::fixedSpace(0),
                              std::make_shared<ui::BarButtonItem>(std::static_pointer_cast<ui::View>(backView_)),
                              ui::BarButtonItem::fixedSpace(0)});

    buttonNewContact_ = ui::Button::make(ui::ButtonType::Custom);
    buttonNewContact_->setImage(ui::Image::named("create_new_phonebook"), ui::ControlStates::Normal);
    buttonNewContact_->setFrame({236, 1, 32, 32});
    buttonNewContact_->addTarget(this, [weak](ui::Control&, ui::Event*) {
        if (auto screen = weak.lock()) screen->addPhonebookItem();
    }, ui::ControlEvent::TouchUpInside, "addPhonebookItem:");
    buttonEditGroup_ = ui::Button::make(ui::ButtonType::Custom);
    buttonEditGroup_->setImage(ui::Image::named("ic_menu_group"), ui::ControlStates::Normal);
    buttonEditGroup_->setFrame({281.2, 1, 25.6, 32});
    buttonEditGroup_->setTintColor(ui::Color::black());
    buttonEditGroup_->addTarget(this, [weak](ui::Control& sender, ui::Event*) {
        if (auto screen = weak.lock()) screen->selectPhoneGroup(static_cast<ui::Button&>(sender));
    }, ui::ControlEvent::TouchUpInside, "selectPhoneGroup:");
    headerToolBar_->addSubview(buttonNewContact_);
    headerToolBar_->addSubview(buttonEditGroup_);

    // The call-history switch: calls made and calls received.
    eventLogSeg_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{
        trimBlanks(ns::localizedString("word_take_phone_history")).value_or(""),
        trimBlanks(ns::localizedString("word_receive_phone_history")).value_or("")});
    ui::TitleTextAttributes attributes;
    attributes.font = ui::Font::boldSystemFont(13);
    eventLogSeg_->setTitleTextAttributes(attributes, ui::ControlStates::Normal);
    eventLogSeg_->setMomentary(false);
    eventLogSeg_->setSelectedSegmentIndex(0);
    eventLogSeg_->sizeToFit();
    eventLogSeg_->addTarget(this, [weak](ui::Control&, ui::Event*) {
        if (auto screen = weak.lock()) screen->toggleEventLog();
    }, ui::ControlEvent::ValueChanged, "toggleEventLog:");
    auto config = commonAppDelegate::config();
    // The switch is created whatever the setting says and is merely left off the bar when incoming
    // history is not shown. Code such as doManualWillAppear can therefore use eventLogSeg_ without
    // asking about the setting.
    if (config && config->showPhoneIncomingHistory()) {
        // This needs the size that sizeToFit worked out above. Rounding down keeps the left edge
        // on a whole point: a width of 145 gives (320 - 145) / 2 = 87.5, so x is 87.
        const cg::Size size = eventLogSeg_->frame().size;
        eventLogSeg_->setFrame({std::floor((kWidth - size.width) / 2), 5, size.width, size.height});
        eventToolBar_->addSubview(eventLogSeg_);
    }

    // The element type is spelled out because the parts are pointers to different classes, from
    // which a plain brace list could not deduce one. The search bar is left out on purpose of the
    // list: added later by showSearchBar, it lands above the header.
    for (const std::shared_ptr<ui::View>& part : std::initializer_list<std::shared_ptr<ui::View>>{
             headerToolBar_, kataTabBar_, listTableView_, eventToolBar_, phoneInOutTableView_, bottomToolBar_})
        root->addSubview(part);
}

void PhoneBookViewController::updateGroupNameView() {
    // refreshData calls this too and may run before loadView has made the views.
    if (!buttonGroup_ || !backView_) return;
    const std::string name = getGroupName();
    buttonGroup_->setTitle(name, ui::ControlStates::Normal);
    // The unlimited width keeps the name on one line, so the measured width is that of the whole
    // text. It becomes the scroll range, and dragging stops where the name ends instead of running
    // on over the 1800-point button.
    const cg::Size measured =
        ui::boundingRect(name, {std::numeric_limits<double>::max(), 30}, ui::StringDrawingUsesLineFragmentOrigin,
                         ui::TextAttributes(ui::Font::boldSystemFont(18)))
            .size;
    backView_->setContentSize({measured.width, 30});
}

// ---------------------------------------------------------------- the contact list

bool PhoneBookViewController::phoneBookFilterWithItem(const PhoneBookItem& item, const PhoneGroupItem* group) const {
    // This tests one contact against the tab and the group and takes no account of the search
    // text. refreshData does not come through here but hands the same tab, group index and group
    // switch to filterContacts, so a new filter term has to be added on both paths.
    auto data = phoneBookManager();
    const std::int64_t groupIndex = data ? data->currentGroupIndex() : 0;
    return phonebook::passesKanaTerm(item.kanaIndex(), currentTabIndex_) &&
           phonebook::passesGroupTerm(item, group, groupIndex, hasGroupOn());
}

void PhoneBookViewController::refreshData() {
    // When the phone book is off the list is emptied before the group name is touched, so the
    // header keeps the name it had.
    if (phoneBookOff()) {
        dataArray_.clear();
        return;
    }
    updateGroupNameView();
    auto data = phoneBookManager();
    if (!data) {
        dataArray_.clear();
        return;
    }
    // The filter is built afresh from the current state on each call, so callers change the tab,
    // group or search first and then call this. The table is not redrawn here; refreshView has to
    // follow, or the rows on screen no longer match dataArray_.
    phonebook::ContactFilter filter;
    filter.tabIndex = currentTabIndex_;
    filter.currentGroupIndex = data->currentGroupIndex();
    filter.hasGroup = hasGroupOn();
    // Text from a search counts only while isSearchStatus_ is set; otherwise the filter keeps its
    // default search text.
    if (isSearchStatus_) filter.searchText = searchedText_.value_or("");
    dataArray_ = phonebook::filterContacts(data->phoneBookArray(), data->phoneGroupAllArray(), filter);
}

void PhoneBookViewController::refreshView() {
    if (listTableView_) listTableView_->reloadData();
}

std::string PhoneBookViewController::makeAllGroupsTitle() {
    return ns::localizedString("word_all");
}

std::string PhoneBookViewController::getGroupName() const {
    // The order of the checks matters. Index 0 gives the "all" title even when noGroupTitle_ is
    // set; for any other index a non-empty noGroupTitle_ wins over the group's own name. An index
    // that matches no group gives an empty string.
    auto data = phoneBookManager();
    const std::int64_t index = data ? data->currentGroupIndex() : 0;
    if (index == 0) return makeAllGroupsTitle();
    if (!isEmptyString(noGroupTitle_)) return *noGroupTitle_;
    const auto group = phonebook::selectedGroup(data->phoneGroupAllArray(), index);
    return group ? group->groupName().value_or("") : std::string();
}

bool PhoneBookViewController::alertIfSwitchedOff() {
    // True means the alert has been raised and the caller should stop. It is static, so other
    // screens can ask without holding this one.
    if (!phoneBookOff()) return false;
    AlertView::alertWithMessage(ns::localizedString("message_capability_not_provided"));
    return true;
}

bool PhoneBookViewController::checkDisabled() { return alertIfSwitchedOff(); }

// ---------------------------------------------------------------- search

void PhoneBookViewController::showSearchBar() {
    if (!phoneGroupSearch_) return;
    // Cancel hides the bar but leaves it in the view, so it is added on the first call and merely
    // shown again on later ones.
    if (!phoneGroupSearch_->superview()) view()->addSubview(phoneGroupSearch_);
    phoneGroupSearch_->setHidden(false);
    phoneGroupSearch_->becomeFirstResponder();
}

void PhoneBookViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // The class overrides no text-change callback, so typing alone does not filter the list; it
    // changes when the search key is pressed. Flag and text are set before refreshData, which
    // reads both.
    isSearchStatus_ = true;
    searchedText_ = bar.text();
    refreshData();
    refreshView();
    bar.resignFirstResponder();
    // UIKit disables the Cancel button when a search bar gives up focus. Enabling it must come
    // after the resign, or ending the search would first take a tap back into the field.
    VHViewUtils::enableUISearchBarCancelButton(bar);
}

void PhoneBookViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    // The search state is dropped before refreshData, so the rebuilt list is again narrowed by tab
    // and group alone.
    isSearchStatus_ = false;
    searchedText_.reset();
    bar.setHidden(true);
    bar.resignFirstResponder();
    refreshData();
    refreshView();
}

void PhoneBookViewController::pageSelectScrollViewClicked() {
    // A running search is left in force, so choosing another tab filters again with the same
    // search text.
    if (kataTabBar_) currentTabIndex_ = kataTabBar_->selectedTabIndex();
    refreshData();
    refreshView();
}

// ---------------------------------------------------------------- entering the tab

void PhoneBookViewController::doManualWillAppear() {
    auto data = phoneBookManager();
    // Calling view() here is for its side effect of running loadView. The lines below use the tab
    // bar, search bar and call switch without a null check.
    if (!isViewLoaded()) view();
    // The group index lives in the data manager and is shared with other screens, so a group
    // chosen earlier would still filter the list if it were not reset before refreshData.
    if (data) data->setCurrentGroupIndex(0);
    kataTabBar_->setSelectedTabIndex(0);
    kataTabBar_->refreshView();
    // refreshData reads this member, not the tab bar, so both are set back to 0 to keep the marked
    // tab and the list in step.
    currentTabIndex_ = 0;
    isSearchStatus_ = false;
    searchedText_.reset();
    phoneGroupSearch_->setHidden(true);
    phoneGroupSearch_->resignFirstResponder();
    if (phoneGroup_) {
        // Asking an unloaded controller for its view would load it just to remove it, hence the
        // check.
        if (phoneGroup_->isViewLoaded()) phoneGroup_->view()->removeFromSuperview();
        phoneGroup_.reset();
    }
    eventLogSeg_->setSelectedSegmentIndex(0);
    // The reset filters show at once over the lists held now.
    refreshData();
    refreshView();

    // The calls and the shared folders are read here, on the main thread, under the overlay;
    // its Cancel ends them and what follows (the lists shown stay as they were).
    auto wait = OverlayWait::start();
    {
        // The braces end this scope before the background refreshes below start, as those open
        // waits and scopes of their own.
        RequestCancelScope scope(wait->cancel());
        if (data) data->loadPhoneOutArrayOnLine();
        refreshDataPhoneInOut();
        refreshViewPhoneInOut();
        // A cancel while the calls load skips both folder reads, but the two call refreshes above
        // still run. The check is repeated before onChgAuthDone2 because the cancel may also come
        // during refreshShareFolder.
        if (data && !wait->cancelled()) data->refreshShareFolder(true);
        // Forced, because the departments from an earlier visit would otherwise make the read
        // return at once.
        if (!wait->cancelled()) onChgAuthDone2(true);
    }
    if (!wait->cancelled()) {
        refreshPhoneBookBackGround();
        updateGroupPickerViewDataBackGround();
    }
    wait->finish();
}

// ---------------------------------------------------------------- background refreshes

void PhoneBookViewController::refreshPhoneBookBackGround() {
    if (phoneBookOff()) return;
    // The overlay's Cancel ends the reads; the lists shown then stay as they were.
    auto wait = OverlayWait::start();
    // The number is raised and compared on the main thread, so it needs no lock. If one refresh
    // gets 5 and a second gets 6 before the first is back, the first finds 6 instead of 5 and
    // drops its lists, whichever read ends first.
    const std::uint64_t generation = ++refreshGeneration_;
    std::weak_ptr<PhoneBookViewController> weak = self();
    ns::dispatch::globalAsync([weak, generation, wait] {
        // The worker fills these lists and the main block moves out of them. Sharing them by
        // pointer hands them over without a copy, and the worker does not touch them once the
        // block is queued.
        auto groups = std::make_shared<CalendarDataManager::PhoneGroupList>();
        auto contacts = std::make_shared<CalendarDataManager::PhoneBookList>();
        // Both results start as 4, the cancelled result. When the group read is cancelled, c keeps
        // that value and the pair is reported as cancelled, not as a failed contact read.
        std::int64_t g = 4;
        std::int64_t c = 4;
        {
            RequestCancelScope scope(wait->cancel());
            g = CalendarDataManager::readPhoneGroup(*groups);
            // Cancelled: the contacts are not read.
            if (g != 4) c = CalendarDataManager::readPhoneBook(*contacts);
        }
        ns::dispatch::mainAsync([weak, generation, wait, groups, contacts, g, c] {
            // The wait is finished before any early return, so the overlay is closed even when the
            // screen is gone or the lists are dropped.
            const bool taken = wait->finish();
            auto screen = weak.lock();
            // A cancel, a newer refresh or a sign-out came meanwhile: nothing read is taken.
            if (!taken || !screen || screen->refreshGeneration_ != generation) return;
            // What a read got replaces its list; a failed read keeps the list the person had.
            if (auto data = phoneBookManager()) {
                // The two lists are taken independently: with g at 1 and c at another value, the
                // new groups go in beside the contacts already held.
                if (g == 1) data->setPhoneGroupAllArray(std::move(*groups));
                if (c == 1) data->setPhoneBookArray(std::move(*contacts));
            }
            // The report comes first and may sign the user out. refreshData then reads the manager
            // again, so the list shows what is held at that point.
            screen->reportRefresh(g, c);
            screen->refreshData();
            screen->refreshView();
        });
    });
}

void PhoneBookViewController::reportRefresh(std::int64_t g, std::int64_t c) {
    // Both results are folded into one outcome, so a refresh in which both reads fail raises one
    // alert, not two. There is no default case, which lets the compiler warn when an outcome is
    // added but not handled.
    switch (phonebook::refreshOutcome(g, c)) {
        case phonebook::RefreshOutcome::Nothing: return;
        case phonebook::RefreshOutcome::NetworkAlert:
            AlertView::alertWithTitle(ns::localizedString("Network Error"), ns::localizedString("Can't connect to network."));
            return;
        case phonebook::RefreshOutcome::ServerUnreachable:
            AlertView::alertWithTitle(ns::localizedString("Network Error"), ns::localizedString("message_server_unreachable"));
            return;
        case phonebook::RefreshOutcome::DeviceRefused:
            signOutRefusedDevice();
            return;
        case phonebook::RefreshOutcome::Failed:
            AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_phonebookgroup_failed"));
            return;
    }
}

void PhoneBookViewController::signOutRefusedDevice() {
    AlertView::alertWithMessage(ns::localizedString("message_device_failed"));
    // The setting is stored before the logout begins. Without a record there is nothing to store,
    // and the logout still goes ahead.
    if (auto record = commonAppDelegate::configDefine()) {
        record->setSavePasswordClient(false);
        keepSetting(*record);
    }
    commonAppDelegate::forceLogout();
}

void PhoneBookViewController::updateGroupPickerViewDataBackGround() {
    auto wait = OverlayWait::start();
    // The worker captures the wait but not the screen, since it updates the data manager and
    // redraws nothing. The finish is queued outside the null check, so the overlay also ends when
    // there is no manager.
    ns::dispatch::globalAsync([wait] {
        if (auto data = phoneBookManager()) {
            RequestCancelScope scope(wait->cancel());
            data->updateGroupInfo();
        }
        ns::dispatch::mainAsync([wait] { wait->finish(); });
    });
}

// ---------------------------------------------------------------- group menu and departments

void PhoneBookViewController::selectPhoneGroup(ui::Button& sender) {
    auto menu = std::make_shared<GroupSelectPoPover>();
    // The order of these entries is a contract with passValue, which gets the row number: 0 shows
    // all contacts, 1 opens the group list.
    menu->setPickerArray({ns::localizedString("word_pop_all"), ns::localizedString("word_group_select")});
    menu->setDelegate(std::shared_ptr<PickerDataDelegate>(self(), static_cast<PickerDataDelegate*>(this)));
    menu->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    menu->setPreferredContentSize({150, 88});
    // The anchor is set before presenting. The source rectangle is in the button's own
    // coordinates, hence bounds; its frame, which starts at x 281.2 in the header, would shift the
    // arrow by that much again.
    if (auto popover = menu->popoverPresentationController()) {
        popover->setSourceView(sender.sharedView());
        popover->setSourceRect(sender.bounds());
        popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    presentViewController(menu, true);
}

void PhoneBookViewController::passValue(std::int64_t row) {
    if (row == 0) {
        if (auto data = phoneBookManager()) data->setCurrentGroupIndex(0);
        refreshData();
        refreshView();
        return;
    }
    if (row != 1) return;
    // A factory that is not set and one that returns null both lead to the standard group list
    // below.
    phoneGroup_ = groupScreenFactory() ? groupScreenFactory()() : nullptr;
    if (!phoneGroup_) phoneGroup_ = std::make_shared<PhoneGroupViewController>(self());
    // The group list is laid over the whole screen as a subview, not presented, so phoneGroup_ has
    // to hold its controller. It is taken down at the latest on the next entry to the tab.
    phoneGroup_->view()->setFrame(view()->bounds());
    view()->addSubview(phoneGroup_->view());
    phoneGroup_->willAppearCustom();
}

void PhoneBookViewController::onChgAuthDone2(bool force) {
    // Without force a filled list is kept and nothing is read; an empty one is read again on each
    // call.
    if (!force && !branchDepart_.empty()) return;
    commonAppDelegate::showActivitor();
    StorageServiceLogic::FileInfoList folders;
    // The refresh says a failure once (reportRefresh); this read says none of its own.
    const std::int64_t result = StorageServiceLogic::getFolderInfoOnLine(std::string("/SHAREFOLDER"), folders, false);
    // A cancelled read keeps the departments the person had.
    if (result != 4) branchDepart_.clear();
    // Results 1 and 9 fill the list, 4 leaves the old one, and any other result leaves it empty
    // because it was cleared above. A folder without a display name adds an empty entry.
    if (result == 1 || result == 9) {
        for (const auto& folder : folders) {
            if (folder && folder->isFolder()) branchDepart_.push_back(folder->displayName().value_or(""));
        }
    }
    // No path returns between showing and hiding the indicator; a new early return in between
    // would have to hide it as well.
    commonAppDelegate::hideActivitor();
}

// ---------------------------------------------------------------- tables

long PhoneBookViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)section;
    return static_cast<long>(tableView.tag() == kCallTableTag ? dataArrayPhoneInOut_.size() : dataArray_.size());
}

std::optional<double> PhoneBookViewController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                       const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> PhoneBookViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
    // A negative row turns into a very large number here, so the single upper-bound checks below
    // catch it too.
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (tableView.tag() == kCallTableTag) {
        // The switch decides the icon for the whole list; the call itself is not asked for its
        // direction. Segment 1 is calls received, in the order the titles were given in loadView.
        const bool received = eventLogSeg_ && eventLogSeg_->selectedSegmentIndex() == 1;
        // A row past the end, as when the list shrank before the table was reloaded, gets a blank
        // cell instead of reading outside the vector. Contacts do the same through a null item.
        if (row >= dataArrayPhoneInOut_.size())
            return VHCallHistoryListCell::folderListCellFromTableView(tableView, "", "", std::nullopt);
        const auto& call = dataArrayPhoneInOut_[row];
        return VHCallHistoryListCell::folderListCellFromTableView(
            tableView, CalendarDataManager::gmtToLongTime(call->phoneTime().value_or("")),
            ns::format("%@  %@", call->phoneName().value_or(""), call->phoneNumber().value_or("")),
            std::string(received ? "icon_log2_incoming" : "icon_log2_outgoing"));
    }
    const auto contact = row < dataArray_.size() ? dataArray_[row] : nullptr;
    std::weak_ptr<PhoneBookViewController> weak = self();
    auto option = [weak](ui::Control& sender, ui::Event*) {
        if (auto screen = weak.lock()) screen->optionClick(sender);
    };
    return VHPhoneBookListCell::folderListCellFromTableView(
        &tableView, contact ? StorageServiceLogic::getNameFromSei(contact->name_sei(), contact->name_mei()) : "",
        contact ? phonebook::contactLowerText(*contact) : " ",
        contact ? StorageServiceLogic::getAccessImageNamePhoneBook(contact) : std::nullopt, this, option,
        static_cast<int>(indexPath.row), false);
}

void PhoneBookViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (tableView.tag() == kCallTableTag) return;
    // The sign is tested before the cast, and a tap on a row that no longer exists is ignored.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= dataArray_.size()) return;
    // The shared pointer keeps the chosen contact alive even if a refresh replaces dataArray_
    // while its menu is open. It is set first because openPhoneBookContent takes no argument.
    currentPhoneBookItem_ = dataArray_[static_cast<std::size_t>(indexPath.row)];
    openPhoneBookContent();
}
