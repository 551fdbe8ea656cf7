#pragma once
// NCEventListViewController: the week event list, a panel that slides up over the right column of
// the main window from the month page. One week, Monday to Sunday, as a table of seven day
// sections headed by the weekday and date, each listing that day's events (NCEventListCell).
// The user moves by whole weeks, narrows the list to his own events, creates an event on a day
// (a long press on the day's header, or the add button) and views, edits or deletes an event from
// its row's menu.
//
// A load (refreshList) takes the week from the week data (NewCalendarDataManager: seven blocking
// day requests on the main thread), then starts a carry-in pass on a thread of its own, which
// loads the week before and carries the events that run on into the shown week; the pass hands
// its result to the main thread. Every load takes a generation number and a pass applies its
// result (and enables the week buttons) only while its load is still the latest, so a pass begun
// before a newer load never overwrites the newer week. Passes run one after the other on the
// list's serial queue (the week data's last-week lists are theirs alone).
//
// Weeks are calendar weeks: a week's Monday is found from the date's own weekday, and moving by
// a week moves by seven calendar days (so weeks across a daylight-saving change keep Mondays).
//
// Main thread only, apart from the carry-in pass (which touches nothing of the list but its
// result). Made once by the month page and kept by it and by the week data (ncHandler); the
// table, the bar, the header recognizers, the popover and the observers hold it weakly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/calendar/EventEditViewController.h"
#include "Classes/calendar/NCEventListCell.h"
#include "Classes/frame/GroupSelectPoPover.h"
#include "Classes/frame/VHViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/controls/LongPressGestureRecognizer.h"
#include "platform/uikit/scrolling/TableView.h"

class CalendarEventInfo;
namespace ns::dispatch {
class Queue;
}
namespace ui {
class BarButtonItem;
class Button;
class Label;
class NavigationBar;
}  // namespace ui

// A long press on a day section's header; tagVH is the section.
class VHLongPressGestureRecognizer : public ui::LongPressGestureRecognizer {
public:
    using ui::LongPressGestureRecognizer::LongPressGestureRecognizer;
    std::int64_t tagVH = 0;
};

class NCEventListViewController : public VHViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public PickerDataDelegate,
                                  public NCEventListCellTarget {
public:
    using EventList = std::vector<std::shared_ptr<CalendarEventInfo>>;
    using WeekEvents = std::vector<EventList>;

    static constexpr double kWidth = 700;
    static constexpr double kBarHeight = 44;
    static constexpr double kTableHeight = 704;
    static constexpr double kHeaderHeight = 40;
    static constexpr double kLongPressSeconds = 0.8;
    static constexpr std::int64_t kRowMenuTag = 100;
    static constexpr std::int64_t kDeleteQuestionTag = 1100;
    // Row-menu indexes.
    static constexpr std::int64_t kMenuView = 3;
    static constexpr std::int64_t kMenuEdit = 1;
    static constexpr std::int64_t kMenuDelete = 2;
    static constexpr const char* kPlaceholderTitle = "2014年8月11日の週";
    // Where the panel slides to when hidden, below the screen.
    static cg::Rect hiddenFrame() { return cg::Rect(321, 834, 704, 704); }

    NCEventListViewController() = default;
    ~NCEventListViewController() override;
    std::string className() const override { return "NCEventListViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    // ---- loading
    // Loads and shows the week holding date; the carry-in pass follows on its own thread.
    void refreshList(ns::Date date);
    // refreshList with currentDate.
    void refreshListView();
    void resetTitle(ns::Date date);
    // Buttons are enabled again (no load or carry-in pass is running).
    bool isLoading() const { return loading_; }

    // ---- user actions
    void preWeekEvent();
    void nextWeekEvent();
    void showMenu();
    void addEvent2();
    void handleLongPress2(VHLongPressGestureRecognizer& recognizer);
    void showCellMenu(ui::Button& sender) override;
    void passValue(std::int64_t row) override;
    void actionSheetTag(std::int64_t tag, std::int64_t index);
    void alertViewTag(std::int64_t tag, std::int64_t index);
    // Opens the week editor: a new event (on newEventDay) or selectedItem with the kind (0 new,
    // 1 view, 2 edit; -1 the default).
    void editEvent(bool isNew, std::int64_t kind);
    // True (after the alert "message_capability_not_provided") while the calendar is switched off.
    bool checkDisabled();
    void hideEventListView();
    void notificationToHide();
    void didLogout();

    // ---- table
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, long section) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- the week list's rules (pure)
    // Own event of the shown week: by the author without a substitute, else by the participants
    // and the substitute.
    static bool isOwnEventOfWeek(const CalendarEventInfo& event, const std::string& user);
    // Own event carried from the week before: by the substitute and the participants when it has
    // either, else by the author.
    static bool isOwnCarriedEvent(const CalendarEventInfo& event, const std::string& user);
    // The carry-in: the events that start on a day of the week before and end after its Sunday,
    // appended to the shown week's days up to their end day (all, and own ones to mine).
    static void carryIn(const std::vector<ns::Date>& lastWeekDays, const WeekEvents& lastWeekEvents,
                        const std::vector<ns::Date>& weekDays, const std::string& user, WeekEvents& all,
                        WeekEvents& mine);
    // Local midnight of the Monday of the week holding date.
    static ns::Date mondayOf(ns::Date date);
    // Date moved by whole weeks (calendar days).
    static ns::Date addWeeks(ns::Date date, std::int64_t weeks);
    // The title of the week holding date ("week_view_title" in the language's argument order).
    static std::string weekTitle(ns::Date date);
    // A section header's text ("week_view_day") for section 0 (Monday) ... 6 (Sunday).
    static std::string headerText(std::int64_t section, ns::Date day);
    struct HeaderColors {
        ui::Color background;
        ui::Color text;
    };
    static HeaderColors headerColors(std::int64_t section, ns::Date day, ns::Date now);
    // The add button's day: today while now lies in the shown week, else its Monday.
    static ns::Date addButtonDate(ns::Date shownDate, ns::Date now);

    // ---- state
    std::vector<ns::Date> headerList;
    WeekEvents eventList;
    WeekEvents selfEventList;
    std::shared_ptr<ui::TableView> ios7TB;
    std::int64_t filterButtonRow = 0;
    std::shared_ptr<ui::NavigationBar> topBar;
    std::shared_ptr<ui::BarButtonItem> filterButton;
    std::shared_ptr<ui::BarButtonItem> addButton;
    std::shared_ptr<ui::BarButtonItem> cancelButton;
    std::shared_ptr<ui::Label> titleLabel;
    std::optional<ns::Date> currentDate;
    std::shared_ptr<CalendarEventInfo> selectedItem;
    std::int64_t dayOfWeek = 1;
    std::shared_ptr<ui::Button> leftButton;
    std::shared_ptr<ui::Button> rightButton;
    bool needScroll = true;
    // The day of the next new event (set by the add button and the long press).
    std::optional<EventEditViewController::Day> newEventDay;

    // The shown list: all events, or the own ones with the filter on.
    const WeekEvents& shownList() const { return filterButtonRow == 1 ? selfEventList : eventList; }
    // The event of a shown row; null outside the list.
    std::shared_ptr<CalendarEventInfo> shownEvent(std::int64_t section, std::int64_t row) const;

private:
    struct CarryInResult;
    void addNavigation();
    void registerObservers();
    // Starts the carry-in pass of load `generation` for the week holding date.
    void refreshLastWeekList(ns::Date date, std::uint64_t generation);
    void addLastWeekList(std::uint64_t generation, WeekEvents all, WeekEvents mine);
    void setWeekButtonsEnabled(bool enabled);
    void scrollToDay();
    void deleteSelectedItem();
    static std::string userId();

    std::vector<ns::ObserverToken> observers_;
    std::shared_ptr<ns::dispatch::Queue> carryInQueue_;
    std::uint64_t generation_ = 0;
    // The latest load's generation, read by the carry-in passes on their thread.
    std::shared_ptr<std::atomic<std::uint64_t>> latestGeneration_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool loading_ = false;
};
