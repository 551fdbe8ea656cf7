#pragma once
// EventEditViewController: the form sheet in which a schedule event is created, changed or only
// shown. A toolbar (Cancel, the title, Save) over a scroll view holding a fixed table whose rows
// carry the controls: the all-day switch, the event text, the place, the begin and the end (each
// opens its wheel picker in a popover), the share range block (range control, its label and the
// edit-permission switch), the participants and the substitute (each opens its picker stack in a
// popover).
//
// The record: for an existing event the data manager's listed object at currentEventIndex (an
// editor is not made when the row is gone); for a new event a record of its own on the opener's
// day, else the selected day, at the current hour. The form works on working values (dates,
// times, all-day, copies of the participants and of the substitute) and writes them into the
// record only in a save; a save the server did not take puts every field it wrote back.
//
// Rights: the owner (canedit) edits everything; a user with the edit permission edits all but
// the sharing; anybody else only sees the event ("view_event", no Save, no row taps).
//
// Pickers and their labels: EventEditViewController+Pickers.cpp; validation, change test,
// Cancel and Save: EventEditViewController+Save.cpp.
//
// Main thread only. Made by create() and held by its presenter; the pickers, fields, table and
// popovers hold it weakly as their delegate or data source.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/calendar/CompanionViewController.h"
#include "Classes/calendar/OwerSelectViewController.h"
#include "Classes/frame/ShareRangeBlock.h"
#include "Classes/frame/VHTableView.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/scrolling/TableView.h"

class CalendarEventInfo;
class CompanionInfo;
namespace ui {
class BarButtonItem;
class Label;
class ScrollView;
class Switch;
class Toolbar;
}  // namespace ui

class EventEditViewController : public VHViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::TextFieldDelegate,
                                public ui::TextViewDelegate,
                                public ui::PickerViewDataSource,
                                public ui::PickerViewDelegate,
                                public CompanionDelegate,
                                public OwnerSelectDelegate,
                                public ShareRangeHost {
public:
    static constexpr double kFormWidth = 540;
    static constexpr double kToolbarHeight = 40;
    static constexpr double kScrollTop = 80;
    static constexpr double kScrollHeight = 600;
    static constexpr double kRowHeight = 40;
    static constexpr double kEventRowHeight = 120;
    static constexpr int kBeginPickerTag = 100;
    static constexpr int kEndPickerTag = 200;
    static constexpr double kPickerWidth = 320;
    static constexpr double kPickerHeight = 200;
    static constexpr long kRowLabelTag = 3334;
    static constexpr std::size_t kLongTextLimit = 1000;
    static constexpr std::size_t kTextLimit = 256;
    static constexpr const char* kFirstCellIdentifier = "EventEditCell0";
    static constexpr const char* kCellIdentifier = "EventEditCell";

    // The rows of the form's table. The permission row is there only while the range is not 0;
    // the rows after it move up one place then.
    enum class Row { AllDay, Event, Place, Begin, End, ShareLabel, ShareControl, Permission, Participants, Substitute };

    struct Day {
        std::int64_t year = 0;
        std::int64_t month = 0;
        std::int64_t day = 0;
    };

    // The editor of the data manager's currentEventIndex (-1: a new event on `day`, else on the
    // selected day), with the opener's eventType and the form-sheet style. None for an existing
    // event whose row is no longer in the event list.
    static std::shared_ptr<EventEditViewController> create(std::int64_t eventType,
                                                           std::optional<Day> day = std::nullopt);

    EventEditViewController() = default;
    ~EventEditViewController() override;
    std::string className() const override { return "EventEditViewController"; }

    // For an existing event the record becomes `event`; for any event the working values, the
    // base years, the participants and the substitute are taken from the record again.
    void resetEventInfo(const std::shared_ptr<CalendarEventInfo>& event);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // ---- rights
    // The owner (canedit), or another user with the edit permission.
    bool mayEdit() const;
    // The title's key: "edit_event" or "view_event".
    std::string titleKey() const;

    // ---- toolbar (EventEditViewController+Save.cpp)
    void cancelAction();
    void saveAction();
    // The validation; false after its alert.
    bool checkContents();
    // Whether the form differs from the record.
    bool isEventChanged() const;
    // The all-day flag, dates, times, a copy of the text and of the place, and the edit
    // permission from source to target; nothing else.
    static void saveEventInfo(const CalendarEventInfo& source, CalendarEventInfo& target);
    void releaseKeyboard();
    // Button 0 of the discard question: the editor closes.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);

    // ---- participants and substitute
    void selectCompanionArrayResult(const std::vector<std::shared_ptr<CompanionInfo>>& participants) override;
    void refreshCompanionLable(const std::vector<std::shared_ptr<CompanionInfo>>& participants);
    void selectOwnerResult(const std::shared_ptr<CompanionInfo>& substitute) override;

    // ---- table
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    // Which row the table shows at an index (by whether the permission row is there).
    Row rowAt(long index) const;
    // The index of a row in the table now; none while it is not there.
    std::optional<long> indexOf(Row row) const;

    // ---- text
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& view) override;

    // ---- pickers (EventEditViewController+Pickers.cpp)
    int numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    int numberOfRowsInComponent(ui::PickerView& pickerView, int component) override;
    std::string titleForRow(ui::PickerView& pickerView, int row, int component) override;
    std::optional<double> widthForComponent(ui::PickerView& pickerView, int component) override;
    std::shared_ptr<ui::View> viewForRow(ui::PickerView& pickerView, int row, int component,
                                         std::shared_ptr<ui::View> reusingView) override;
    void didSelectRow(ui::PickerView& pickerView, int row, int component) override;
    // The picker's wheels into the working values; the end follows the begin until the end
    // picker is used.
    void timeChanged(ui::PickerView& picker);
    // The all-day switch was tapped.
    void alldayClick();
    // Both pickers turned to the working values, without animation.
    void reloadTimePickView();
    // Opens the begin (tag 100) or end (tag 200) picker in its popover.
    void openTimePicker(bool begin);
    // Both labels from the working values.
    void refreshTimeLabels();
    // The text as the one-line place field shows it: every line feed a blank.
    static std::string singleLine(std::string text);
    // A time one hour later: hour 24 becomes 0 of the next day that exists (15 October 1582 after
    // the 4th; past the month's end the 1st of the next month, or year). The minute is the caller's.
    static Day nextHourDay(const Day& day, std::int64_t hour, std::int64_t* nextHour);

    // ---- share range (ShareRangeHost)
    std::shared_ptr<ui::ViewController> shareRangePresenter() override;
    void shareRangeReloadRows(cg::Size contentSize) override;

    // ---- state
    std::shared_ptr<CalendarEventInfo> eventInfo;
    std::int64_t eventIndex = -1;
    // What a new event's save changes while it has no key (its Save again waits for a stopped
    // one of this form, another form's does not): made at its first save, dropped once made.
    std::string newEventTarget;
    std::int64_t eventType = 0;
    std::int64_t beginyear = 0, beginmonth = 0, beginday = 0, beginHour = 0, beginMin = 0;
    std::int64_t endyear = 0, endmonth = 0, endday = 0, endHour = 0, endMin = 0;
    bool isAllday = false;
    bool endEdited = false;
    std::int64_t baseBeginYear = 0;
    std::int64_t baseEndYear = 0;
    // The editor's own copies of the record's participants and substitute (or the picks).
    std::vector<std::shared_ptr<CompanionInfo>> companionInfo;
    std::shared_ptr<CompanionInfo> substitutionInfo;

    // ---- views
    std::shared_ptr<ui::Toolbar> toolbar;
    std::shared_ptr<ui::BarButtonItem> buttonCancel;
    std::shared_ptr<ui::BarButtonItem> buttonTitle;
    std::shared_ptr<ui::BarButtonItem> buttonSave;
    std::shared_ptr<ui::ScrollView> mainScroll;
    std::shared_ptr<VHTableView> tableView;
    std::shared_ptr<ui::Switch> allDayBtn;
    std::shared_ptr<ui::TextField> eventTextField;
    std::shared_ptr<ui::TextView> eventTextView;
    std::shared_ptr<ui::TextField> placeTextField;
    std::shared_ptr<ui::Label> startLabel;
    std::shared_ptr<ui::Label> endLabel;
    std::shared_ptr<ui::PickerView> beginTimePickerView;
    std::shared_ptr<ui::PickerView> endTimePickerView;
    std::shared_ptr<ui::Label> companionLabel;
    std::shared_ptr<ui::Label> substitutionLabel;
    std::shared_ptr<ShareRangeBlock> shareRange;

protected:
    // Takes the record and the working values; false for an existing event no longer listed.
    bool init(std::optional<Day> day);
    // The working values, base years, participants and substitute from the record.
    void takeRecordValues();
    // A save the server took (result 1), before the editor closes: the month page reloads 0.1 s
    // later. startBefore is the day the event was stored under before the save (a new event's
    // day), startAfter its start day now.
    virtual void didSaveEvent(const Day& startBefore, const Day& startAfter);

private:
    void buildToolbar();
    void buildControls();
    // Controls disabled by the rights.
    void applyRights();
    // The participant and substitute labels over their rows (they move with the permission row).
    void placeParticipantLabels();
    void openParticipants();
    void openSubstitute();
    void closeEditor();
    // The permission row is there (the range is not 0).
    bool withPermissionRow() const;
    bool isBeginPicker(const ui::PickerView& picker) const { return &picker == beginTimePickerView.get(); }
    void turnPicker(ui::PickerView& picker, std::int64_t year, std::int64_t month, std::int64_t day,
                    std::int64_t hour, std::int64_t minute, bool animated);
};
