// The week event list: the panel and its bar, loading a week and the carry-in pass, the day
// sections, the filter, creating, opening and deleting events, and hiding the panel.
#include "Classes/calendar/NCEventListViewController.h"

#include <algorithm>

#include "Classes/calendar/CalendarDayListTexts.h"
#include "Classes/calendar/EventDeleteQuestion.h"
#include "Classes/calendar/NCEventEditViewController.h"
#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

// The week title and day header texts below pass their numbers to ns::format as long, so the
// std::int64_t calendar values are converted here first.
long ncEventListAsLong(std::int64_t v) {
    return static_cast<long>(v);
}

// 1 Monday ... 7 Sunday.
std::int64_t mondayBasedWeekday(ns::Date date) {
    // A date without a weekday component falls back to 2, which the next line turns into Monday.
    const std::int64_t sundayBased = NSDateExtension::getComponentsWeekDay(date).weekday.value_or(2);
    // Shifts a count that begins with Sunday at 1: Sunday 1 gives 6 % 7 + 1 = 7, Monday 2 gives 0
    // + 1 = 1, Saturday 7 gives 5 + 1 = 6.
    return (sundayBased + 5) % 7 + 1;
}

// The start of the calendar day `days` days after the date's day: weeks move by calendar days,
// so a day that starts at 01:00 (its midnight skipped by a daylight-saving change) does not
// carry its hour into the days reached from it.
ns::Date addDays(ns::Date date, std::int64_t days) {
    // The fallback for a failed calendar lookup moves by fixed 86400-second days and keeps the
    // date's time of day, so only the calendar path yields a day's start.
    return NSDateExtension::startOfDayAfter(date, days)
        .value_or(ns::Date(date.secondsSince1970 + 86400.0 * static_cast<double>(days)));
}

// Gives the first instant of the date's own day, which is 01:00 rather than 00:00 where a clock
// change skips midnight.
ns::Date localMidnight(ns::Date date) { return addDays(date, 0); }

// Without a configuration record the calendar counts as on; only a record with a nonzero
// disableCalendar turns it off.
bool ncEventListCalendarOff() {
    auto record = commonAppDelegate::configDefine();
    return record && record->disableCalendar() != 0;
}

// The main window controller, else the top screen (a window without the split controller).
std::shared_ptr<ui::ViewController> presenter() {
    // The app delegate and its split controller are both tested, as either may be absent. The
    // result may still be null, so callers fall back to presenting from the list itself.
    if (appDelegate && appDelegate->varnholtSplitViewController)
        return std::static_pointer_cast<ui::ViewController>(appDelegate->varnholtSplitViewController);
    return VHCommonUI::getAppCurrentTopViewController();
}

}  // namespace

NCEventListViewController::~NCEventListViewController() = default;

// ---------------------------------------------------------------- rules

bool NCEventListViewController::isOwnEventOfWeek(const CalendarEventInfo& e, const std::string& user) {
    // For an event listed in the shown week. Without a substitute owner only the author is
    // matched, and participants do not count. With one, the participants and the substitute are
    // matched, and the author does not count.
    auto substitute = e.substitutionInfo();
    if (!substitute || substitute->isEmpty()) return e.author().value_or("") == user;
    for (const auto& participant : e.companion()) {
        if (participant && participant->user_id().value_or("") == user) return true;
    }
    // Reached when no participant matched, so the substitute owner decides alone.
    return substitute->user_id().value_or("") == user;
}

// The rule for events carried over from last week, which differs from isOwnEventOfWeek: the author
// is matched only when there is neither a substitute nor a participant. An event with participants
// but no substitute belongs here to its participants, not to its author.
bool NCEventListViewController::isOwnCarriedEvent(const CalendarEventInfo& e, const std::string& user) {
    auto substitute = e.substitutionInfo();
    const bool hasSubstitute = substitute && !substitute->isEmpty();
    const auto participants = e.companion();
    if (!hasSubstitute && participants.empty()) return e.author().value_or("") == user;
    if (substitute && substitute->user_id().value_or("") == user) return true;
    return std::any_of(participants.begin(), participants.end(),
                       [&](const auto& p) { return p && p->user_id().value_or("") == user; });
}

// Extends all and mine, which already hold the shown week's events, with events that began last
// week and run past its Sunday. It works only on its arguments, so the background pass can run it
// on its own copies. Carried events are appended after those a day already has.
void NCEventListViewController::carryIn(const std::vector<ns::Date>& lastWeekDays, const WeekEvents& lastWeekEvents,
                                        const std::vector<ns::Date>& weekDays, const std::string& user,
                                        WeekEvents& all, WeekEvents& mine) {
    // Index 6 is read below as last week's Sunday; a shorter header list means last week was not
    // loaded, and nothing is carried.
    if (lastWeekDays.size() < 7) return;
    // Both lists need an entry for each day of the week before all[j] and mine[j] are indexed.
    // They are only ever lengthened, so existing days are kept.
    all.resize(std::max<std::size_t>(all.size(), weekDays.size()));
    mine.resize(std::max<std::size_t>(mine.size(), weekDays.size()));
    const ns::Date lastSunday = lastWeekDays[6];
    // The header and event lists may differ in length; the shorter one bounds the loop so that
    // both can be indexed by i.
    const std::size_t days = std::min(lastWeekDays.size(), lastWeekEvents.size());
    for (std::size_t i = 0; i < days; ++i) {
        for (const auto& event : lastWeekEvents[i]) {
            if (!event) continue;
            // An event is taken only from the day it starts on. One that runs Friday to Tuesday
            // may be listed on Friday, Saturday and Sunday of last week, but is carried once, from
            // Friday. An event that started before last week matches none of these days.
            const auto start =
                NewCalendarDataManager::dateWithYear(event->startyear(), event->startmonth(), event->startday());
            const auto end = NewCalendarDataManager::dateWithYear(event->endyear(), event->endmonth(), event->endday());
            // Days are compared as calendar days, not instants: a day that starts at 01:00 is
            // still that day.
            if (!start || !end || !NSDateExtension::isSameDay(*start, lastWeekDays[i]) ||
                !(end->secondsSince1970 > lastSunday.secondsSince1970) || NSDateExtension::isSameDay(*end, lastSunday))
                continue;
            const bool own = isOwnCarriedEvent(*event, user);
            // Adds the event from Monday through its last day. Ending on Tuesday, it goes into
            // days 0 and 1 and the loop stops; ending after the shown week, it never meets the
            // break and fills all the days.
            for (std::size_t j = 0; j < weekDays.size(); ++j) {
                all[j].push_back(event);
                if (own) mine[j].push_back(event);
                // The test follows the insertion so that the end day itself still gets the event.
                if (NSDateExtension::isSameDay(weekDays[j], *end)) break;
            }
        }
    }
}

// Steps back by the weekday: a Thursday is 4, so 1 - 4 = -3 days; a Sunday is 7, so -6 days, which
// keeps it in the week that began the Monday before.
ns::Date NCEventListViewController::mondayOf(ns::Date date) {
    return addDays(localMidnight(date), 1 - mondayBasedWeekday(date));
}

// The result is the start of the day on the same weekday, so the time of day in date is lost.
ns::Date NCEventListViewController::addWeeks(ns::Date date, std::int64_t weeks) { return addDays(date, 7 * weeks); }

// The localized format must match the argument order and types of its language: month
// abbreviation, day, year in the first branch, and three numbers as year, month, day in the
// second. Any day of a week gives the same title, since the Monday is taken first.
std::string NCEventListViewController::weekTitle(ns::Date date) {
    const ns::DateComponents c = NSDateExtension::getComponents(mondayOf(date));
    const std::int64_t year = c.year.value_or(0), month = c.month.value_or(0), day = c.day.value_or(0);
    if (isNonJapaneseLanguage())
        return ns::format(ns::localizedString("week_view_title"), getEnglishMonthAbbreviation(month),
                          ncEventListAsLong(day), ncEventListAsLong(year));
    return ns::format(ns::localizedString("week_view_title"), ncEventListAsLong(year),
                      ncEventListAsLong(month), ncEventListAsLong(day));
}

// Sections run from Monday, so the Sunday word, word_week0, stands last. A section outside 0 to 6
// is clamped to the nearest word instead of reading past the table.
std::string NCEventListViewController::headerText(std::int64_t section, ns::Date day) {
    static const char* const kWords[] = {"word_week1", "word_week2", "word_week3", "word_week4",
                                         "word_week5", "word_week6", "word_week0"};
    const std::string word = ns::localizedString(kWords[std::clamp<std::int64_t>(section, 0, 6)]);
    const ns::DateComponents c = NSDateExtension::getComponents(day);
    const long month = ncEventListAsLong(c.month.value_or(0)),
               dayOfMonth = ncEventListAsLong(c.day.value_or(0));
    // As in weekTitle, argument order depends on the language: the weekday word comes first here
    // and last in the other branch. Changing either order requires changing the matching localized
    // format.
    if (isNonJapaneseLanguage()) return ns::format(ns::localizedString("week_view_day"), word, month, dayOfMonth);
    return ns::format(ns::localizedString("week_view_day"), month, dayOfMonth, word);
}

// Today is tested before the weekend, so a Saturday or Sunday that is today gets the today
// colours. Sections 5 and 6 are Saturday and Sunday because the week starts on Monday.
NCEventListViewController::HeaderColors NCEventListViewController::headerColors(std::int64_t section, ns::Date day,
                                                                                ns::Date now) {
    if (NewCalendarDataManager::isSameDay(day, now))
        return {VHCommonUI::getTodayHeaderBgColor(), VHCommonUI::getTodayHeaderTitleColor()};
    if (section == 6) return {VHCommonUI::getSundayHeaderBgColor(), ui::Color::red()};
    if (section == 5) return {VHCommonUI::getSaturdayHeaderBgColor(), ui::Color::blue()};
    return {VHCommonUI::getOtherDayHeaderBgColor(), ui::Color::black()};
}

// Picks the day for a new event: today when the shown week contains it, else that week's Monday.
// With the week of Monday the 10th shown, a now on Thursday the 13th gives the 13th, while a now
// on Monday the 17th gives the 10th, because the next Monday is excluded.
ns::Date NCEventListViewController::addButtonDate(ns::Date shownDate, ns::Date now) {
    const ns::Date monday = mondayOf(shownDate);
    const ns::Date nextMonday = addWeeks(monday, 1);
    if (now.secondsSince1970 >= monday.secondsSince1970 && now.secondsSince1970 < nextMonday.secondsSince1970)
        return localMidnight(now);
    return monday;
}

// An absent record or name gives an empty string, which the ownership rules then compare like any
// other id.
std::string NCEventListViewController::userId() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->userName().value_or("") : std::string();
}

// ---------------------------------------------------------------- the panel

void NCEventListViewController::loadView() {
    // Resets the panel's state from the shared week data, and the table starts without sections
    // until a load fills headerList. Since this overwrites currentDate, the lists and needScroll,
    // refreshList makes sure the view is loaded before it sets its own values.
    VHViewController::loadView();
    auto& week = NewCalendarDataManager::share();
    currentDate = week.currentDate;
    dayOfWeek = week.dayOfWeek;
    headerList.clear();
    eventList.clear();
    selfEventList.clear();
    needScroll = true;

    ios7TB = std::make_shared<ui::TableView>(cg::Rect(0, kBarHeight, kWidth, kTableHeight), ui::TableViewStyle::Plain);
    ios7TB->setShowsVerticalScrollIndicator(false);
    ios7TB->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The table gets weak references to this controller, which itself owns the table, so the two
    // do not keep each other alive.
    ios7TB->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    ios7TB->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    view()->addSubview(ios7TB);
    // Comes after currentDate is set, because the bar writes its first title from it.
    addNavigation();
}

void NCEventListViewController::viewDidLoad() {
    VHViewController::viewDidLoad();
    registerObservers();
}

// Builds the bar over the table. The button actions reach the controller weakly, since the
// controller owns the buttons.
void NCEventListViewController::addNavigation() {
    topBar = std::make_shared<ui::NavigationBar>(cg::Rect(0, 0, kWidth, kBarHeight));
    auto item = std::make_shared<ui::NavigationItem>(kPlaceholderTitle);

    addButton = std::make_shared<ui::BarButtonItem>(
        ui::BarButtonSystemItem::Add,
        ns::weakly(this, [](NCEventListViewController& self, ui::BarButtonItem&) { self.addEvent2(); }));
    filterButton = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("narrow_view"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NCEventListViewController& self, ui::BarButtonItem&) { self.showMenu(); }));
    item->setRightBarButtonItems({ui::BarButtonItem::fixedSpace(10), addButton, filterButton});
    cancelButton = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NCEventListViewController& self, ui::BarButtonItem&) { self.hideEventListView(); }));
    item->setLeftBarButtonItems({ui::BarButtonItem::fixedSpace(10), cancelButton});

    auto titleView = std::make_shared<ui::View>(cg::Rect(0, 0, 220, 44));
    // Makes one week arrow and puts it in the title view. The method pointer is captured by value
    // because the tap handler outlives this call. The 34-point arrows and the 152-point label
    // between them fill the 220-point title view.
    auto arrow = [&](const cg::Rect& frame, const char* image, void (NCEventListViewController::*action)(),
                     const char* selector) {
        auto button = ui::Button::make(ui::ButtonType::Custom);
        button->setFrame(frame);
        button->setImage(ui::Image::named(image), ui::ControlStates::Normal);
        button->setImageEdgeInsets(ui::EdgeInsets(7, 7, 7, 7));
        button->addTarget(this, ns::weakly(this, [action](NCEventListViewController& self, ui::Control&, ui::Event*) {
                              (self.*action)();
                          }),
                          ui::ControlEvent::TouchUpInside, selector);
        titleView->addSubview(button);
        return button;
    };
    leftButton = arrow(cg::Rect(0, 5, 34, 34), "arrow_left.png", &NCEventListViewController::preWeekEvent,
                       "preWeekEvent:");
    titleLabel = std::make_shared<ui::Label>(cg::Rect(34, 0, 152, 44));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setFont(ui::Font::systemFont(14));
    titleLabel->setBackgroundColor(ui::Color::clear());
    titleLabel->setTextColor(VHCommonUI::dynamicBlackColor());
    titleView->addSubview(titleLabel);
    rightButton = arrow(cg::Rect(186, 5, 34, 34), "arrow_right.png", &NCEventListViewController::nextWeekEvent,
                        "nextWeekEvent:");
    item->setTitleView(titleView);
    topBar->setItems({item});
    view()->addSubview(topBar);
    // Shows the week's title at once, before anything is loaded.
    if (currentDate) resetTitle(*currentDate);
}

// Called once, from viewDidLoad, so each handler is registered a single time. The handlers hold
// the controller weakly, and the registrations are kept in observers_.
void NCEventListViewController::registerObservers() {
    auto& center = ns::NotificationCenter::defaultCenter();
    auto add = [&](const std::string& name, void (NCEventListViewController::*handler)()) {
        observers_.emplace_back(center, center.addObserver(name, ns::weakly(this, [handler](NCEventListViewController& self,
                                                                                              const ns::Notification&) {
                                                               (self.*handler)();
                                                           })));
    };
    add("HIDE_EVENT_LIST_VIEW_NOTIFICATION", &NCEventListViewController::notificationToHide);
    add("NotificationRefreshAllCalendar", &NCEventListViewController::refreshListView);
    add(Settings::kDidLogout, &NCEventListViewController::didLogout);
}

// The label exists only once addNavigation has run, hence the test.
void NCEventListViewController::resetTitle(ns::Date date) {
    if (titleLabel) titleLabel->setText(weekTitle(date));
}

// ---------------------------------------------------------------- loading a week

void NCEventListViewController::setWeekButtonsEnabled(bool enabled) {
    // refreshList turns the arrows off and addLastWeekList turns them on again, so no further week
    // step can be tapped until the carry-in result has been taken.
    if (leftButton) leftButton->setEnabled(enabled);
    if (rightButton) rightButton->setEnabled(enabled);
}

// Reads the same week again without setting needScroll, so a refresh after a first complete load
// does not jump to the day.
void NCEventListViewController::refreshListView() {
    if (currentDate) refreshList(*currentDate);
}

// Loads a week in two stages: the week's own events are fetched and shown here, then
// refreshLastWeekList adds those running over from last week. Each call takes a new generation
// number, and a stage carrying an older number has its result dropped.
void NCEventListViewController::refreshList(ns::Date date) {
    loadViewIfNeeded();
    const std::uint64_t generation = ++generation_;
    // The background pass compares against this copy of the number, while the main thread compares
    // against generation_.
    latestGeneration_->store(generation);
    loading_ = true;
    setWeekButtonsEnabled(false);
    resetTitle(date);
    // Set after loadViewIfNeeded, whose first run would otherwise replace it with the shared
    // week's date.
    currentDate = date;

    auto& week = NewCalendarDataManager::share();
    // The week starts on the Monday of the date's own weekday.
    week.dayOfWeek = mondayBasedWeekday(date);
    week.refreshEventList(date);
    if (generation != generation_) return;  // a newer load ran while this one waited
    // The shared lists are copied into members, so the table keeps reading the same week even when
    // the shared data is filled again.
    dayOfWeek = week.dayOfWeek;
    headerList = week.headerList;
    eventList = week.eventList;
    // Rebuilt with one entry per day, even for days without own events, so that a section number
    // means the same day in both lists.
    selfEventList.clear();
    const std::string user = userId();
    for (const auto& day : eventList) {
        EventList own;
        for (const auto& event : day) {
            if (event && isOwnEventOfWeek(*event, user)) own.push_back(event);
        }
        selfEventList.push_back(std::move(own));
    }
    // The carry-in pass starts before the table is reloaded: its first request then goes out
    // while the rows are built. It hands its result to the main thread, which takes it only
    // after this load has returned.
    refreshLastWeekList(date, generation);
    ios7TB->reloadData();
    // needScroll stays set here, because the carry-in may add rows to earlier days and shift the
    // position; addLastWeekList scrolls again and then clears it.
    if (needScroll) scrollToDay();
}

// Runs the second stage off the main thread. The queue is serial and made once, so two passes
// never fill and read the shared last-week lists at the same time.
void NCEventListViewController::refreshLastWeekList(ns::Date date, std::uint64_t generation) {
    if (!carryInQueue_) carryInQueue_ = ns::dispatch::makeSerialQueue("NCEventList.carryIn");
    // What the pass extends and reads, taken on the main thread.
    WeekEvents all = eventList;
    // The pass extends copies, so the table can go on reading eventList and selfEventList on the
    // main thread meanwhile.
    WeekEvents mine = selfEventList;
    const std::vector<ns::Date> weekDays = headerList;
    const std::string user = userId();
    const std::int64_t weekday = mondayBasedWeekday(date);
    std::weak_ptr<NCEventListViewController> weakSelf = ns::weakSelf<NCEventListViewController>(this);
    // Held separately from the controller, so the worker can check for a newer load without
    // locking the controller or keeping it alive.
    auto latest = latestGeneration_;
    carryInQueue_->async([weakSelf, latest, generation, date, weekday, weekDays, user, all = std::move(all),
                          mine = std::move(mine)]() mutable {
        // A pass whose load was overtaken before it began does not ask the server.
        if (latest->load() == generation) {
            auto& week = NewCalendarDataManager::share();
            week.refreshLastWeekEventList(date, weekday);
            carryIn(week.lastWeekHeaderList, week.lastWeekEventList, weekDays, user, all, mine);
        }
        // Posted even when the request was skipped; addLastWeekList then discards the result by
        // its generation. If the controller is gone by that time, the result is simply released.
        ns::dispatch::mainAsync([weakSelf, generation, all = std::move(all), mine = std::move(mine)]() mutable {
            if (auto self = weakSelf.lock()) self->addLastWeekList(generation, std::move(all), std::move(mine));
        });
    });
}

// Ends a load on the main thread. A stale result returns before touching the arrows or loading_,
// as both belong to the newer load, whose own result will release them.
void NCEventListViewController::addLastWeekList(std::uint64_t generation, WeekEvents all, WeekEvents mine) {
    if (generation != generation_) return;  // a newer week is shown or loading
    eventList = std::move(all);
    selfEventList = std::move(mine);
    ios7TB->reloadData();
    if (needScroll) {
        scrollToDay();
        needScroll = false;
    }
    loading_ = false;
    setWeekButtonsEnabled(true);
}

// dayOfWeek counts from 1 for Monday, so Wednesday, 3, is section 2. A value outside the table's
// sections, such as before the first load, scrolls nowhere.
void NCEventListViewController::scrollToDay() {
    const long section = static_cast<long>(dayOfWeek - 1);
    if (section < 0 || section >= ios7TB->numberOfSections()) return;
    if (ios7TB->numberOfRowsInSection(section) > 0) {
        ios7TB->scrollToRowAtIndexPath(ui::IndexPath(section, 0), ui::TableViewScrollPosition::Middle, false);
    } else {
        // A day without events has no row to scroll to, so its header is brought into view
        // instead.
        ios7TB->scrollRectToVisible(ios7TB->rectForHeaderInSection(section), false);
    }
}

// ---------------------------------------------------------------- weeks, filter, hiding

void NCEventListViewController::preWeekEvent() {
    // Steps from the last requested date, so the weekday is kept: from Wednesday the 12th to
    // Wednesday the 5th. needScroll is set so that the table moves to that weekday in the new
    // week.
    if (!currentDate) return;
    needScroll = true;
    refreshList(addWeeks(*currentDate, -1));
}

void NCEventListViewController::nextWeekEvent() {
    if (!currentDate) return;
    needScroll = true;
    refreshList(addWeeks(*currentDate, 1));
}

// Offers the filter with the current choice marked. The order of the two titles fixes the row
// numbers passValue receives: 0 for all events, 1 for the user's own.
void NCEventListViewController::showMenu() {
    auto popover = std::make_shared<GroupSelectPoPover>();
    popover->setIsNCPoPover(true);
    popover->setSelectedRow(filterButtonRow);
    popover->setPickerArray({ns::localizedString("all_events"), ns::localizedString("my_events")});
    popover->setDelegate(ns::weakSelf<PickerDataDelegate>(this));
    // The style is set before popoverPresentationController is asked for, since UIKit provides
    // that controller only for the popover style.
    popover->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    popover->setPreferredContentSize(cg::Size(150, 88));
    if (auto controller = popover->popoverPresentationController()) {
        // The bar button may have no view yet; the popover then points at the bar's area of the
        // panel, so that it still has an anchor.
        auto anchor = filterButton ? filterButton->view() : nullptr;
        controller->setSourceView(anchor ? anchor : view());
        controller->setSourceRect(anchor ? anchor->bounds() : cg::Rect(0, 0, kWidth, kBarHeight));
        controller->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
    }
    auto from = presenter();
    if (from) {
        from->presentViewController(popover, true);
    } else {
        presentViewController(popover, true);
    }
}

// Other rows are ignored, keeping the current filter. Both lists are already held, so a reload of
// the table is enough and the week is not fetched again.
void NCEventListViewController::passValue(std::int64_t row) {
    if (row != 0 && row != 1) return;
    filterButtonRow = row;
    if (ios7TB) ios7TB->reloadData();
}

void NCEventListViewController::hideEventListView() {
    // Without this test, view() would build the whole panel just to hide it when a notification
    // arrives early.
    if (!isViewLoaded()) return;
    auto panel = view();
    // Only the frame moves: the view, the loaded week and the filter stay as they are. The block
    // holds the panel view, not the controller.
    ui::View::animate(0.3, [panel] { panel->setFrame(hiddenFrame()); });
}

void NCEventListViewController::notificationToHide() { hideEventListView(); }

void NCEventListViewController::didLogout() { hideEventListView(); }

// ---------------------------------------------------------------- the table

std::shared_ptr<CalendarEventInfo> NCEventListViewController::shownEvent(std::int64_t section, std::int64_t row) const {
    // Looks up the event in the list the filter selects. Out-of-range positions give null, and
    // callers must test for it, since a tap or menu tag may refer to rows that a reload has since
    // changed.
    const WeekEvents& list = shownList();
    if (section < 0 || section >= static_cast<std::int64_t>(list.size())) return nullptr;
    const EventList& day = list[static_cast<std::size_t>(section)];
    if (row < 0 || row >= static_cast<std::int64_t>(day.size())) return nullptr;
    return day[static_cast<std::size_t>(row)];
}

// Sections come from the day headers and rows from the filtered list, so a day without events
// still shows its header.
long NCEventListViewController::numberOfSectionsInTableView(ui::TableView&) {
    return static_cast<long>(headerList.size());
}

long NCEventListViewController::numberOfRowsInSection(ui::TableView&, long section) {
    const WeekEvents& list = shownList();
    // A header with no matching day in the list counts as a day with no rows.
    if (section < 0 || section >= static_cast<long>(list.size())) return 0;
    return static_cast<long>(list[static_cast<std::size_t>(section)].size());
}

std::optional<double> NCEventListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return NCEventListCell::kRowHeight;
}

std::optional<double> NCEventListViewController::heightForHeaderInSection(ui::TableView&, long) {
    return kHeaderHeight;
}

std::shared_ptr<ui::TableViewCell> NCEventListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                     const ui::IndexPath& indexPath) {
    // The section is checked against headerList too, because the row's time text depends on that
    // section's day: an event over several days is listed under each of them.
    auto event = shownEvent(indexPath.section, indexPath.row);
    const std::size_t section = static_cast<std::size_t>(indexPath.section);
    std::shared_ptr<ui::TableViewCell> cell;
    if (event && section < headerList.size())
        cell = NCEventListCell::folderListCellFromTableView(&tableView, event, headerList[section],
                                                            indexPath.row * 10 + indexPath.section,
                                                            ns::weakSelf<NCEventListCellTarget>(this));
    // The table needs a cell for every row it asks for, so an event that cannot be shown yields an
    // empty one.
    return cell ? cell : std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "");
}

std::shared_ptr<ui::View> NCEventListViewController::viewForHeaderInSection(ui::TableView&, long section) {
    if (section < 0 || section >= static_cast<long>(headerList.size())) return nullptr;
    const ns::Date day = headerList[static_cast<std::size_t>(section)];
    auto header = std::make_shared<ui::Control>(cg::Rect(0, 0, kWidth, kHeaderHeight));
    header->setTag(static_cast<int>(section));
    const HeaderColors colors = headerColors(section, day, ns::Date::now());
    header->setBackgroundColor(colors.background);
    auto label = std::make_shared<ui::Label>(cg::Rect(10, 0, 690, 40));
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Left);
    label->setTextColor(colors.text);
    label->setText(headerText(section, day));
    header->addSubview(label);
    auto line = std::make_shared<ui::View>(cg::Rect(0, 39.5, kWidth, 0.5));
    line->setBackgroundColor(ui::Color::lightGray());
    header->addSubview(line);

    // The press carries its section number, from which handleLongPress2 finds the day for a new
    // event.
    auto press = std::make_shared<VHLongPressGestureRecognizer>();
    press->setMinimumPressDuration(kLongPressSeconds);
    press->tagVH = section;
    // The action receives the base recognizer type, so it is cast back to reach tagVH.
    press->addTarget(this, ns::weakly(this, [](NCEventListViewController& self, ui::GestureRecognizer& recognizer) {
                         if (auto* longPress = dynamic_cast<VHLongPressGestureRecognizer*>(&recognizer))
                             self.handleLongPress2(*longPress);
                     }));
    header->addGestureRecognizer(press);
    return header;
}

void NCEventListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    auto event = shownEvent(indexPath.section, indexPath.row);
    if (!event) return;
    // editEvent takes an existing event from selectedItem, so it has to be set first.
    selectedItem = event;
    editEvent(false, -1);
}

// ---------------------------------------------------------------- creating and opening events

void NCEventListViewController::handleLongPress2(VHLongPressGestureRecognizer& recognizer) {
    // A long press also reports later states such as movement and release; acting only on the
    // first opens the editor once per press.
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    // The header may have been built before a reload, so its section is checked against the
    // current list.
    if (recognizer.tagVH < 0 || recognizer.tagVH >= static_cast<std::int64_t>(headerList.size())) return;
    const ns::DateComponents c = NSDateExtension::getComponents(headerList[static_cast<std::size_t>(recognizer.tagVH)]);
    newEventDay = EventEditViewController::Day{c.year.value_or(0), c.month.value_or(0), c.day.value_or(0)};
    editEvent(true, -1);
}

// The day is worked out at the tap, not when the week was loaded, so a panel left open past
// midnight uses the new today.
void NCEventListViewController::addEvent2() {
    if (!currentDate) return;
    const ns::DateComponents c = NSDateExtension::getComponents(addButtonDate(*currentDate, ns::Date::now()));
    newEventDay = EventEditViewController::Day{c.year.value_or(0), c.month.value_or(0), c.day.value_or(0)};
    editEvent(true, -1);
}

// Tells the user when the calendar is turned off and returns true, on which the caller must stop.
bool NCEventListViewController::checkDisabled() {
    if (!ncEventListCalendarOff()) return false;
    AlertView::alertWithMessage(ns::localizedString("message_capability_not_provided"));
    return true;
}

// Opens the editor. A new event takes its day from newEventDay, an existing one comes from
// selectedItem, and callers set these beforehand. A kind of -1 means the default type, 0 for new
// and 1 for existing; any other value replaces it, as the menu's edit entry does with 2.
void NCEventListViewController::editEvent(bool isNew, std::int64_t kind) {
    if (checkDisabled()) return;
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentEventIndex(isNew ? -1 : 0);
    std::int64_t eventType = isNew ? 0 : 1;
    if (kind != -1) eventType = kind;
    auto editor = isNew ? NCEventEditViewController::create(eventType, newEventDay, nullptr)
                        : NCEventEditViewController::create(eventType, std::nullopt, selectedItem);
    // When no editor is created, nothing is presented.
    if (!editor) return;
    editor->ncEventListView = ns::weakSelf<NCEventListViewController>(this);
    auto from = presenter();
    if (from) {
        from->presentViewController(editor, true);
    } else {
        presentViewController(editor, true);
    }
}

// ---------------------------------------------------------------- the row menu and delete

void NCEventListViewController::showCellMenu(ui::Button& sender) {
    // The button's tag holds the position: row 3 of section 2 is 11000 + 32 = 11032, which decodes
    // to 11032 % 10 = 2 and 32 / 10 = 3. This works because the base is a multiple of 10 and
    // sections stay below 10.
    const std::int64_t tag = sender.tag();
    auto event = shownEvent(NCEventListCell::sectionOfTag(tag), NCEventListCell::rowOfTag(tag));
    if (!event) return;
    selectedItem = event;
    const bool off = ncEventListCalendarOff();
    std::weak_ptr<NCEventListViewController> weakSelf = ns::weakSelf<NCEventListViewController>(this);
    // Each block reports a fixed menu constant, not its place in the sheet, so Delete keeps its
    // meaning when Edit is left out. The blocks hold the controller weakly, as the sheet may
    // outlast it.
    auto report = [weakSelf](std::int64_t index) {
        return [weakSelf, index] {
            if (auto self = weakSelf.lock()) self->actionSheetTag(kRowMenuTag, index);
        };
    };
    std::vector<std::string> titles{ns::localizedString("menu_view_event")};
    std::vector<SheetView::Block> blocks{report(kMenuView)};
    // Edit and Delete depend on separate event fields, so either can appear without the other.
    // Titles and blocks must be added in pairs to stay aligned. View is offered even with the
    // calendar off, but editEvent then answers it with the alert.
    if (event->accessType() != 3 && !off) {
        titles.push_back(ns::localizedString("menu_file_edit"));
        blocks.push_back(report(kMenuEdit));
    }
    if (event->canedit() != 0 && !off) {
        titles.push_back(ns::localizedString("menu_file_delete"));
        blocks.push_back(report(kMenuDelete));
    }
    SheetView::sheetWithTitle(event->eventDetail(), std::nullopt, titles, blocks,
                              ns::localizedString("button_cancel_japanese"), report(-1));
}

// Carries out a menu choice on selectedItem, which showCellMenu set when the sheet was opened.
// Viewing uses the default type 1, editing asks for type 2, and deleting puts a question first.
void NCEventListViewController::actionSheetTag(std::int64_t tag, std::int64_t index) {
    if (tag != kRowMenuTag) return;
    if (index == kMenuView) {
        editEvent(false, -1);
    } else if (index == kMenuEdit) {
        editEvent(false, 2);
    } else if (index == kMenuDelete) {
        askEventDelete(std::weak_ptr<NCEventListViewController>(ns::weakSelf<NCEventListViewController>(this)), kDeleteQuestionTag);
    }
}

void NCEventListViewController::alertViewTag(std::int64_t tag, std::int64_t index) {
    // Only answer 0 to the delete question goes ahead; any other button leaves the event alone.
    if (tag != kDeleteQuestionTag || index != 0) return;
    deleteSelectedItem();
}

void NCEventListViewController::deleteSelectedItem() {
    // An event without a key was never stored: nothing is sent. Stopped by the overlay's Cancel,
    // it is said; either way the list is read again.
    if (auto path = selectedItem ? CalendarDayListTexts::eventDeletePath(*selectedItem) : std::nullopt) {
        // The relist callback refers to the shared list weakly, so a write still pending does not
        // keep the list alive.
        std::weak_ptr<NCEventListViewController> weakList =
            std::static_pointer_cast<NCEventListViewController>(sharedController());
        (void)OverlayWrite::here([&] { StorageServiceLogic::deleteFile(*path); },
                                 {.relist = [weakList] {
                                      if (auto self = weakList.lock()) self->refreshListView();
                                  },
                                  .targets = {CalendarDayListTexts::eventWriteTarget(*selectedItem)}});
    }
    // Runs with or without a stored path, reloading the week so that the rows follow the stored
    // events. The reload also brings back the carried-in events through its second stage.
    refreshListView();
}
