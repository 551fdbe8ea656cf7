/*
 * Runs the calendar event editor's form, from choosing the record to laying out its controls. An
 * editor takes either a listed record or a fresh one and copies the times, participants and
 * substitute into working members, so that choices made in the form do not reach the record until
 * it is saved. When the view loads, a table supplies the rows and their captions, while the
 * controls are laid over it in the same scroll view at matching heights. The share block decides
 * whether the permission row exists, and the row numbering, the table height and the participant
 * labels all follow from that. Pickers and text controls report back through delegate methods,
 * which update the working members and the labels.
 */
#include "Classes/calendar/EventEditViewController.h"

#include <algorithm>
#include <ctime>

#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/calendar/UserPickerStack.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CalendarDays.h"
#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

// The gap between a right-aligned caption and the plain text (no frame of its own) after it.
constexpr double kEventPlainValueGap = 8;
// The captions end this far before the controls' column, so that none touches a framed field
// and a plain text does not read as one phrase with its caption ("Sharing Company").
constexpr double kEventCaptionGutter = 6;

// The caption of each row and where the row's control lies (x of the text controls by language).
struct RowLayout {
    // A localization key; an empty one leaves the row without a caption.
    const char* key;
    double height;
};

// The one source of row heights: the table asks it through heightForRowAtIndexPath and
// placeParticipantLabels adds the same values up, so table and labels cannot drift apart.
RowLayout layoutOf(EventEditViewController::Row row) {
    using Row = EventEditViewController::Row;
    switch (row) {
    case Row::AllDay: return {"word_space_end_day", EventEditViewController::kRowHeight};
    case Row::Event: return {"word_event_is", EventEditViewController::kEventRowHeight};
    case Row::Place: return {"word_space_address_is", EventEditViewController::kRowHeight};
    case Row::Begin: return {"word_start_time_is", EventEditViewController::kRowHeight};
    case Row::End: return {"word_end_time_is", EventEditViewController::kRowHeight};
    case Row::ShareLabel: return {"word_share_range_is", EventEditViewController::kRowHeight};
    case Row::ShareControl: return {"", EventEditViewController::kRowHeight};
    case Row::Permission: return {"word_other_user_can_edit", EventEditViewController::kRowHeight};
    case Row::Participants: return {"field_companion", EventEditViewController::kRowHeight};
    case Row::Substitute: return {"select_owner", EventEditViewController::kRowHeight};
    }
    // Reached only by a value that is none of the cases above, which is possible because rowAt
    // casts a plain number to Row. Leaving out a default lets the compiler warn when a new row has
    // no case.
    return {"", EventEditViewController::kRowHeight};
}

// The left edge of the controls' column, measured from the form's edge. Captions end before it and
// controls start at it, so both sides move together when the language changes.
double controlX() { return isNonJapaneseLanguage() ? 110 : 100; }

// Makes a separate object carrying only the id, the name and the key; other fields keep their
// defaults. A null user stays null.
std::shared_ptr<CompanionInfo> copyOf(const std::shared_ptr<CompanionInfo>& user) {
    if (!user) return nullptr;
    auto copy = std::make_shared<CompanionInfo>();
    copy->setUser_id(user->user_id());
    copy->setUser_nm(user->user_nm());
    copy->setUser_key(user->user_key());
    return copy;
}

std::shared_ptr<ui::Label> makeValueLabel(const cg::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(ui::Color::clear());
    label->setTextColor(VHCommonUI::dynamicBlackColor());
    return label;
}

}  // namespace

// ---------------------------------------------------------------- opening

std::shared_ptr<EventEditViewController> EventEditViewController::create(std::int64_t eventType,
                                                                          std::optional<Day> day) {
    auto editor = std::make_shared<EventEditViewController>();
    if (!editor->init(day)) return nullptr;
    editor->eventType = eventType;
    editor->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    return editor;
}

// Drops the delayed calls still pending under this object, so none runs on a destroyed editor. The
// calendar refresh after a save is registered under another target and therefore still runs.
EventEditViewController::~EventEditViewController() { ns::DelayedPerform::cancelPrevious(this); }

// Chooses the record by the manager's current index: -1 means a new event, anything else a place
// in the manager's list. The day argument matters only for a new event. On false, create hands out
// no editor.
bool EventEditViewController::init(std::optional<Day> day) {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return false;
    eventIndex = manager->currentEventIndex();
    if (eventIndex != -1) {
        const auto list = manager->eventListArray();
        // Refuses a negative index other than -1, an index past the end and an empty entry, so the
        // rest of the editor can count on eventInfo being set.
        if (eventIndex < 0 || eventIndex >= static_cast<std::int64_t>(list.size()) || !list[eventIndex]) return false;
        // This is the listed object itself, not a copy: whatever is written to eventInfo shows in
        // the list at once, which is why a save keeps a backup to restore from.
        eventInfo = list[static_cast<std::size_t>(eventIndex)];
    } else {
        eventInfo = std::make_shared<CalendarEventInfo>();
        // A day passed in by the caller wins over the manager's current day.
        const Day start = day ? *day : Day{manager->currentYear(), manager->currentMonth(), manager->currentDay()};
        eventInfo->setStartyear(start.year);
        eventInfo->setStartmonth(start.month);
        eventInfo->setStartday(start.day);
        eventInfo->setPosition(std::string());
        // Empty rather than absent: isEventChanged counts an absent detail as a change, so an
        // untouched new event would otherwise ask before closing.
        eventInfo->setEventDetail(std::string());
        // A new event starts at the current local hour with the minutes dropped and lasts one
        // hour. Opened at 14:35 it runs from 14:00 to 15:00; opened at 23:10 it runs from 23:00 to
        // 0:00 of the following day.
        const std::time_t now = static_cast<std::time_t>(ns::now());
        std::tm local{};
        localtime_r(&now, &local);
        const std::int64_t hour = local.tm_hour;
        eventInfo->setBeginHour(hour);
        eventInfo->setBeginMin(0);
        eventInfo->setEndMin(0);
        std::int64_t endHourValue = 0;
        const Day end = nextHourDay(start, hour, &endHourValue);
        eventInfo->setEndyear(end.year);
        eventInfo->setEndmonth(end.month);
        eventInfo->setEndday(end.day);
        eventInfo->setEndHour(endHourValue);
    }
    // Has to come after both branches, since it reads the finished record.
    takeRecordValues();
    return true;
}

// Gives the hour after the given one and the day it falls on. Hour 9 gives 10 on the same day;
// hour 23 on 31 December 2024 gives 0 on 1 January 2025. The nextHour pointer may be null when
// only the day is wanted.
EventEditViewController::Day EventEditViewController::nextHourDay(const Day& day, std::int64_t hour,
                                                                   std::int64_t* nextHour) {
    Day out = day;
    std::int64_t next = hour + 1;
    if (next >= 24) {
        next = 0;
        // The next day that exists (4 October 1582 is followed by the 15th).
        out.day = calendardays::dayAtPosition(
            out.year, out.month, calendardays::positionOfDay(out.year, out.month, out.day) + 1);
        // A day of 0 means the position lies past the month's last day, so the date moves to the
        // 1st of the next month, and from month 13 to January of the next year.
        if (out.day == 0) {
            out.day = 1;
            out.month += 1;
            if (out.month > 12) {
                out.month = 1;
                out.year += 1;
            }
        }
    }
    if (nextHour) *nextHour = next;
    return out;
}

// Turns each line break into one space, so the length stays the same. The place field is filled
// through it and isEventChanged compares through it, so a stored place with a line break does not
// count as edited.
std::string EventEditViewController::singleLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Loads the working members from the record, replacing whatever they held. It needs eventInfo to
// be set; its callers see to that.
void EventEditViewController::takeRecordValues() {
    const CalendarEventInfo& e = *eventInfo;
    beginyear = e.startyear();
    beginmonth = e.startmonth();
    beginday = e.startday();
    beginHour = e.beginHour();
    beginMin = e.beginMin();
    endyear = e.endyear();
    endmonth = e.endmonth();
    endday = e.endday();
    endHour = e.endHour();
    endMin = e.endMin();
    isAllday = e.isAllday();
    baseBeginYear = beginyear;
    baseEndYear = endyear;
    companionInfo.clear();
    for (const auto& user : e.companion()) {
        // Copies keep the working list apart from the record's own user objects, and empty entries
        // are left out.
        if (user) companionInfo.push_back(copyOf(user));
    }
    substitutionInfo = copyOf(e.substitutionInfo());
}

// Reads the working values again, after switching to the given record when an existing event is
// edited. A new event keeps its own record whatever is passed, and a null event just reloads the
// present one. Labels and controls are not refreshed here.
void EventEditViewController::resetEventInfo(const std::shared_ptr<CalendarEventInfo>& event) {
    if (eventIndex != -1 && event) eventInfo = event;
    if (!eventInfo) return;
    takeRecordValues();
}

// ---------------------------------------------------------------- rights

bool EventEditViewController::mayEdit() const {
    // Either flag is enough to allow editing, and without a record nothing may be edited. The
    // title, the controls and the row clicks all ask here, so they agree.
    return eventInfo && (eventInfo->canedit() != 0 || eventInfo->editpermission() != 0);
}

std::string EventEditViewController::titleKey() const { return mayEdit() ? "edit_event" : "view_event"; }

// ---------------------------------------------------------------- the form

void EventEditViewController::loadView() {
    // The order below matters: the scroll view must exist before the controls are added to it, and
    // the controls before the share block is loaded, because the block calls back into
    // shareRangeReloadRows, which places labels made by buildControls.
    VHViewController::loadView();
    view()->setBackgroundColor(VHCommonUI::createiOS13UIColor(235, 235, 235, 1, 36, 36, 36, 1));
    buildToolbar();

    mainScroll = std::make_shared<ui::ScrollView>(cg::Rect(0, kScrollTop, kFormWidth, kScrollHeight));
    mainScroll->setBackgroundColor(ui::Color::clear());
    view()->addSubview(mainScroll);
    // Height 0 is only a start: shareRangeReloadRows gives the table its full content height. The
    // table does not scroll itself, so that it moves together with the controls lying over it in
    // mainScroll.
    tableView = std::make_shared<VHTableView>(cg::Rect(0, 0, kFormWidth, 0));
    tableView->setScrollEnabled(false);
    tableView->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    tableView->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    // Added before the controls, so that they lie above the table's cells and receive the clicks.
    mainScroll->addSubview(tableView);

    buildControls();
    // The block sizes the form for the record's range (and reloads the table).
    shareRange = ShareRangeBlock::create(ns::weakSelf<ShareRangeHost>(this));
    shareRange->loadAuthCtrl(eventInfo);
    const double x = controlX();
    // A plain text after a right-aligned caption keeps the gap the time texts keep.
    shareRange->authLabel()->setFrame(cg::Rect(x + kEventPlainValueGap, 285, 400 - kEventPlainValueGap, 30));
    // These rows come before any row that can vanish, so fixed y values will do. They do not
    // follow layoutOf: a changed row height has to be carried into them by hand, as into those in
    // buildControls.
    shareRange->segControl()->setFrame(cg::Rect(x, 325, 300, 30));
    shareRange->permissionBtn()->setFrame(cg::Rect(432, 365, 48, 30));
    mainScroll->addSubview(shareRange->authLabel());
    mainScroll->addSubview(shareRange->segControl());
    mainScroll->addSubview(shareRange->permissionBtn());
    // Done after the share block is set, because until then withPermissionRow answers false and
    // the labels would be placed for nine rows.
    placeParticipantLabels();
    // Comes last because it touches the toolbar, the switch, the text controls and the pickers
    // without checking that they exist.
    applyRights();
}

void EventEditViewController::buildToolbar() {
    toolbar = std::make_shared<ui::Toolbar>(cg::Rect(0, 0, kFormWidth, kToolbarHeight));
    buttonCancel = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](EventEditViewController& self, ui::BarButtonItem&) { self.cancelAction(); }));
    buttonTitle = std::make_shared<ui::BarButtonItem>(ns::localizedString(titleKey()), ui::BarButtonItemStyle::Plain);
    // The title is a bar button that must not react to clicks, so it is disabled; its look is then
    // set for the disabled state too, or it would be drawn greyed out.
    buttonTitle->setEnabled(false);
    buttonTitle->setWidth(310);
    const ui::TitleTextAttributes titleLook{std::nullopt, VHCommonUI::dynamicBlackColor()};
    buttonTitle->setTitleTextAttributes(titleLook, ui::ControlStates::Normal);
    buttonTitle->setTitleTextAttributes(titleLook, ui::ControlStates::Disabled);
    buttonSave = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_save"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](EventEditViewController& self, ui::BarButtonItem&) { self.saveAction(); }));
    toolbar->setItems({buttonCancel, ui::BarButtonItem::flexibleSpace(), buttonTitle, ui::BarButtonItem::flexibleSpace(),
                       buttonSave});
    view()->addSubview(toolbar);
}

// Needs mainScroll and eventInfo. Text controls and the all-day switch are filled from the record,
// the time, participant and substitute labels from the working members.
void EventEditViewController::buildControls() {
    const double x = controlX();
    const CalendarEventInfo& e = *eventInfo;

    // Begin and end: the labels show the working values; the pickers open from their rows.
    startLabel = makeValueLabel(cg::Rect(0, 0, 100, 30));
    endLabel = makeValueLabel(cg::Rect(0, 0, 100, 30));
    for (auto* picker : {&beginTimePickerView, &endTimePickerView}) {
        *picker = std::make_shared<ui::PickerView>(cg::Rect(0, 0, kPickerWidth, kPickerHeight));
        (*picker)->setShowsSelectionIndicator(true);
        (*picker)->setDataSource(ns::weakSelf<ui::PickerViewDataSource>(this));
        (*picker)->setDelegate(ns::weakSelf<ui::PickerViewDelegate>(this));
    }
    // Both pickers have this editor as data source and delegate; the tag tells which of them is
    // asking.
    beginTimePickerView->setTag(kBeginPickerTag);
    endTimePickerView->setTag(kEndPickerTag);
    refreshTimeLabels();
    // The captions end right-aligned where the controls begin: the plain time texts keep a gap
    // after them, as the framed fields' own insets give theirs.
    startLabel->setFrame(cg::Rect(x + kEventPlainValueGap, 205, 200, 30));
    endLabel->setFrame(cg::Rect(x + kEventPlainValueGap, 245, 200, 30));
    mainScroll->addSubview(startLabel);
    mainScroll->addSubview(endLabel);

    // The y of 0 is provisional, here and for the substitute's label: placeParticipantLabels sets
    // the real position once the rows are known.
    companionLabel = makeValueLabel(cg::Rect(x, 0, 400, 30));
    refreshCompanionLable(companionInfo);
    substitutionLabel = makeValueLabel(cg::Rect(x, 0, 400, 30));
    substitutionLabel->setText(substitutionInfo ? substitutionInfo->user_nm().value_or("") : std::string());
    mainScroll->addSubview(companionLabel);
    mainScroll->addSubview(substitutionLabel);

    // The event text is typed into the text view; the field around it frames it and shows the
    // placeholder.
    eventTextField = std::make_shared<ui::TextField>(cg::Rect(x, 50, 400, 100));
    eventTextField->setFont(ui::Font::systemFont(14));
    eventTextField->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    eventTextField->setReturnKeyType(ui::ReturnKeyType::Done);
    eventTextField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    // Shown only while there is no text, since the text view over it is transparent and both would
    // be drawn on top of each other.
    eventTextField->setPlaceholder(e.eventDetail().value_or("").empty() ? ns::localizedString("word_please_input_event_content")
                                                                          : std::string());
    eventTextField->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
    eventTextView = std::make_shared<ui::TextView>(cg::Rect(0, 0, 400, 100));
    eventTextView->setFont(ui::Font::systemFont(14));
    eventTextView->setText(e.eventDetail().value_or(""));
    eventTextView->setReturnKeyType(ui::ReturnKeyType::Default);
    eventTextView->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    // Lets the frame and the placeholder of the field underneath show through.
    eventTextView->setBackgroundColor(ui::Color::clear());
    eventTextView->setDelegate(ns::weakSelf<ui::TextViewDelegate>(this));
    eventTextField->addSubview(eventTextView);
    mainScroll->addSubview(eventTextField);

    placeTextField = std::make_shared<ui::TextField>(cg::Rect(x, 165, 400, 30));
    placeTextField->setFont(ui::Font::systemFont(14));
    placeTextField->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    placeTextField->setText(singleLine(e.position().value_or("")));
    // An absent place becomes the field's (empty) text.
    eventInfo->setPosition(placeTextField->text());
    placeTextField->setReturnKeyType(ui::ReturnKeyType::Done);
    placeTextField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    placeTextField->setPlaceholder(ns::localizedString("word_please_input_event_address"));
    placeTextField->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
    mainScroll->addSubview(placeTextField);

    allDayBtn = std::make_shared<ui::Switch>(cg::Rect(432, 5, 48, 30));
    allDayBtn->setOn(e.isAllday());
    allDayBtn->setBackgroundColor(ui::Color::clear());
    allDayBtn->addTarget(this, ns::weakly(this, [](EventEditViewController& self, ui::Control&, ui::Event*) {
                             self.alldayClick();
                         }),
                         ui::ControlEvent::TouchUpInside, "alldayClick:");
    mainScroll->addSubview(allDayBtn);
}

// Sets the title, Save and the input controls from mayEdit in one place. Cancel is left alone, so
// a read-only event can still be closed. The rows stay clickable, hence the separate check in
// didSelectRowAtIndexPath.
void EventEditViewController::applyRights() {
    const bool editable = mayEdit();
    buttonTitle->setTitle(ns::localizedString(titleKey()));
    buttonSave->setEnabled(editable);
    allDayBtn->setEnabled(editable);
    eventTextView->setEditable(editable);
    placeTextField->setEnabled(editable);
    beginTimePickerView->setUserInteractionEnabled(editable);
    endTimePickerView->setUserInteractionEnabled(editable);
    // The share control and the switch follow canedit (the block sets them).
}

// Finds the tops of the last two labels by adding up the heights of the rows above them. When the
// permission row goes, both move up by that row's height; their y is 5 below the row's top. Does
// nothing before the labels exist.
void EventEditViewController::placeParticipantLabels() {
    if (!companionLabel || !substitutionLabel) return;
    const double x = controlX();
    double top = 0;
    for (long i = 0; i < numberOfRowsInSection(*tableView, 0); ++i) {
        const Row row = rowAt(i);
        if (row == Row::Participants)
            companionLabel->setFrame(cg::Rect(x + kEventPlainValueGap, top + 5, 400 - kEventPlainValueGap, 30));
        if (row == Row::Substitute)
            substitutionLabel->setFrame(cg::Rect(x + kEventPlainValueGap, top + 5, 400 - kEventPlainValueGap, 30));
        top += layoutOf(row).height;
    }
}

void EventEditViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    reloadTimePickView();
}

void EventEditViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    // The text view was made with a fixed 400 by 100 frame; here it takes the size the field
    // really has.
    if (eventTextView && eventTextField) eventTextView->setFrame(eventTextField->bounds());
}

// ---------------------------------------------------------------- table

EventEditViewController::Row EventEditViewController::rowAt(long index) const {
    // Row values equal table positions while the permission row is shown. When it is hidden, every
    // position from Permission onwards is moved up by one, so that Permission's own number gives
    // the row after it and Permission is never returned.
    if (!withPermissionRow() && index >= static_cast<long>(Row::Permission)) index += 1;
    return static_cast<Row>(index);
}

// Searches through rowAt instead of repeating its shift, so the two stay inverse to each other. A
// hidden permission row gives no index.
std::optional<long> EventEditViewController::indexOf(Row row) const {
    for (long i = 0; i < (withPermissionRow() ? 10 : 9); ++i) {
        if (rowAt(i) == row) return i;
    }
    return std::nullopt;
}

// The switch's hidden state is the only record of whether the row exists, so the table has to be
// reloaded after it changes. Before the share block is set, the answer is false.
bool EventEditViewController::withPermissionRow() const {
    return shareRange && shareRange->permissionBtn() && !shareRange->permissionBtn()->isHidden();
}

// The counts must match the loop in indexOf and the Row values that rowAt can produce.
long EventEditViewController::numberOfRowsInSection(ui::TableView&, long) { return withPermissionRow() ? 10 : 9; }

// Asking for the Event row's height also puts the text field back to a height of 100, with its
// origin and width kept. The field lies over the table rather than in the cell, so the cell cannot
// size it.
std::optional<double> EventEditViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const Row row = rowAt(indexPath.row);
    if (row == Row::Event && eventTextField) {
        cg::Rect frame = eventTextField->frame();
        frame.size.height = 100;
        eventTextField->setFrame(frame);
    }
    return layoutOf(row).height;
}

std::shared_ptr<ui::TableViewCell> EventEditViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                  const ui::IndexPath& indexPath) {
    const Row row = rowAt(indexPath.row);
    // The first row has an identifier of its own, so its cell is never reused for another row. All
    // others share one, which is why the caption's frame and text are set anew below on every
    // call.
    const std::string identifier = indexPath.row == 0 ? kFirstCellIdentifier : kCellIdentifier;
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        auto caption = std::make_shared<ui::Label>(cg::Rect(10, 5, 90, 30));
        caption->setTag(kRowLabelTag);
        caption->setFont(ui::Font::boldSystemFont(16));
        caption->setBackgroundColor(ui::Color::clear());
        caption->setTextAlignment(ui::TextAlignment::Right);
        caption->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
        cell->contentView()->addSubview(caption);
    }
    auto caption = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(kRowLabelTag));
    if (caption) {
        // The caption starts at 10 and ends 6 before the controls: 110 - 10 - 6 = 94 wide, or 84
        // when the column starts at 100. The permission caption may be wider, as its switch stands
        // far right at 432.
        const double width = row == Row::Permission ? 250 : controlX() - 10 - kEventCaptionGutter;
        caption->setFrame(cg::Rect(10, row == Row::Event ? 45 : 5, width, 30));
        const std::string key = layoutOf(row).key;
        caption->setText(key.empty() ? std::string() : ns::localizedString(key));
    }
    return cell;
}

void EventEditViewController::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
    // Without the right to edit, a click must neither focus a field nor open a picker.
    if (!mayEdit()) return;
    // A click on the row beside its field (its caption, the room right of it) takes the field, as
    // a click on the field does, and the form stays where it is.
    if (rowAt(indexPath.row) == Row::Event) {
        eventTextView->becomeFirstResponder();
        return;
    }
    if (rowAt(indexPath.row) == Row::Place) {
        placeTextField->becomeFirstResponder();
        return;
    }
    table.scrollToRowAtIndexPath(indexPath, ui::TableViewScrollPosition::Middle, true);
    switch (rowAt(indexPath.row)) {
    case Row::Begin:
        // An all-day event has no time to choose, so with the switch on the begin and end rows
        // open nothing.
        if (!allDayBtn->isOn()) openTimePicker(true);
        break;
    case Row::End:
        if (!allDayBtn->isOn()) openTimePicker(false);
        break;
    case Row::Permission:
    case Row::Participants:
        openParticipants();
        break;
    case Row::Substitute:
        openSubstitute();
        break;
    // The remaining rows have controls of their own, which take the clicks themselves.
    default:
        break;
    }
}

// ---------------------------------------------------------------- participants and substitute

void EventEditViewController::openParticipants() {
    auto picker = std::make_shared<CompanionViewController>();
    picker->setDelegate(ns::weakSelf<CompanionDelegate>(this));
    std::weak_ptr<EventEditViewController> weakSelf = ns::weakSelf<EventEditViewController>(this);
    // Holds the picker strongly, so it lives until it is presented, but the editor weakly, so a
    // waiting call does not keep a closed editor alive.
    VHCommon::runInMainThread([weakSelf, picker] {
        auto self = weakSelf.lock();
        if (!self || !self->companionLabel) return;
        UserPickerStack::present(self, picker, self->companionLabel, self->companionLabel->bounds(),
                                 ui::PopoverArrowDirection::Down);
    });
    // Hands over the working list, not the record's, so a second opening starts from what was
    // chosen before.
    picker->refreshList(companionInfo);
    // The tag is shared through the manager: 1 while participants are chosen, 0 for the
    // substitute, so each opener must set its own value.
    NewCalendarDataManager::share().userSelectTag = 1;
}

void EventEditViewController::openSubstitute() {
    auto picker = std::make_shared<OwerSelectViewController>();
    picker->setDelegate(ns::weakSelf<OwnerSelectDelegate>(this));
    std::weak_ptr<EventEditViewController> weakSelf = ns::weakSelf<EventEditViewController>(this);
    VHCommon::runInMainThread([weakSelf, picker] {
        auto self = weakSelf.lock();
        if (!self || !self->substitutionLabel) return;
        UserPickerStack::present(self, picker, self->substitutionLabel, self->substitutionLabel->bounds(),
                                 ui::PopoverArrowDirection::Down);
    });
    picker->refreshSubstitutionInfo(substitutionInfo);
    NewCalendarDataManager::share().userSelectTag = 0;
}

// The picker's answer replaces the whole list, with empty entries left out; an empty answer
// removes all participants. The argument must not be companionInfo itself, because that is cleared
// before the argument is read.
void EventEditViewController::selectCompanionArrayResult(const std::vector<std::shared_ptr<CompanionInfo>>& participants) {
    companionInfo.clear();
    for (const auto& user : participants) {
        if (user) companionInfo.push_back(user);
    }
    refreshCompanionLable(companionInfo);
}

void EventEditViewController::refreshCompanionLable(const std::vector<std::shared_ptr<CompanionInfo>>& participants) {
    std::string text;
    for (const auto& user : participants) {
        // The separator depends on the text so far, not on the position: a first user without a
        // name leaves no separator in front, so an unnamed user followed by B gives just B.
        if (!text.empty()) text += "、";
        text += user ? user->user_nm().value_or("") : std::string();
    }
    if (companionLabel) companionLabel->setText(text);
}

// A null substitute means none: the label is emptied, and the change test treats it like a user
// with an empty id.
void EventEditViewController::selectOwnerResult(const std::shared_ptr<CompanionInfo>& substitute) {
    substitutionInfo = substitute;
    if (substitutionLabel) substitutionLabel->setText(substitute ? substitute->user_nm().value_or("") : std::string());
}

// ---------------------------------------------------------------- text

bool EventEditViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // The event field only frames the text view; refusing to edit it keeps typing out of the
    // field, whose own text is neither shown nor saved.
    return &field != eventTextField.get();
}

bool EventEditViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

bool EventEditViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                     const std::string& replacement) {
    // The place may use the long limit; any other field is held to the ordinary one. Fields are
    // told apart by address.
    const std::size_t limit = &field == placeTextField.get() ? kLongTextLimit : kTextLimit;
    return TextLimit::shouldChange(field, range, replacement, limit);
}

bool EventEditViewController::textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range,
                                                              const std::string& replacement) {
    const std::size_t limit = &view == eventTextView.get() ? kLongTextLimit : kTextLimit;
    // Kept because the limit check may set a shortened text itself and still answer false.
    // Comparing afterwards tells that case from a plain refusal, where the text is unchanged and
    // the placeholder needs no update.
    const std::string before = view.text();
    const bool accept = TextLimit::shouldChange(view, range, replacement, limit);
    // A paste cut to the limit is set from here: the placeholder follows it too.
    if (!accept && view.text() != before) textViewDidChange(view);
    return accept;
}

// The placeholder belongs to the field but the text to the view inside it, so the field cannot
// hide it by itself. It is emptied once there is text and put back when the last character goes.
void EventEditViewController::textViewDidChange(ui::TextView& view) {
    if (&view != eventTextView.get() || !eventTextField) return;
    eventTextField->setPlaceholder(view.text().empty() ? ns::localizedString("word_please_input_event_content")
                                                       : std::string());
}

// ---------------------------------------------------------------- share range

std::shared_ptr<ui::ViewController> EventEditViewController::shareRangePresenter() {
    return ns::weakSelf<ui::ViewController>(this).lock();
}

// Called by the share block when the form's size or rows change. Does nothing until the table and
// the scroll view exist.
void EventEditViewController::shareRangeReloadRows(cg::Size contentSize) {
    if (!tableView || !mainScroll) return;
    // Reloaded first, since the permission row may have come or gone and the row count with it.
    tableView->reloadData();
    mainScroll->setContentSize(contentSize);
    // The table is made as tall as the whole content, which leaves all scrolling to mainScroll.
    tableView->setFrame(cg::Rect(0, 0, contentSize.width, contentSize.height));
    // The rows above the participants may have changed, so their labels must be moved to the new
    // tops.
    placeParticipantLabels();
}
