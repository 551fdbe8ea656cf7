// The month page: building the view, moving between days and months, the titles, the reloads and
// the observers.
#include "Classes/calendar/CalendarViewController.h"

#include "Classes/calendar/CalendarDayListTexts.h"
#include "Classes/calendar/EventEditViewController.h"
#include "Classes/calendar/NCEventListViewController.h"
#include "Classes/calendar/NSDateExtension+Calendar.h"
#include "Classes/calendar/NewCalendarDataManager.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/TitleTextAttributes.h"

namespace {

// Asked for again on each use rather than kept by the page. It may be null, and the methods below
// then do nothing, or in loadView leave the month title empty.
std::shared_ptr<CalendarDataManager> calendarManager() {
    return commonAppDelegate::calDataManger();
}

// Map key of a grid cell or weekday column: the index in decimal, 16 giving "16". As text "10"
// sorts before "2", so the maps do not iterate in grid order; look cells up by index instead.
std::string key(std::int64_t index) {
    return std::to_string(index);
}

// Selects a day of the shown month. The data manager's month steps set the selected day with the
// month; one step forward and one back leave the month, its neighbours and the marks as they were
// and change the day alone.
void selectDayOfShownMonth(CalendarDataManager& m, std::int64_t day) {
    // Both steps get the same day because the second one sets the selected day again; a different
    // day there would win over the first.
    m.goNextMonth(day);
    m.goLastMonth(day);
}

}  // namespace

CalendarViewController::CalendarViewController() = default;
CalendarViewController::~CalendarViewController() = default;

std::shared_ptr<CalendarViewController> CalendarViewController::create() {
    auto page = std::make_shared<CalendarViewController>();
    // The aliasing constructor gives a pointer to the CalendarPage base that shares the page's one
    // reference count. A second shared_ptr made from the raw base pointer would count separately
    // and delete the page twice.
    CalendarPage::setCalView(std::shared_ptr<CalendarPage>(page, static_cast<CalendarPage*>(page.get())));
    // Registered here and not in the constructor: the handlers hold the page weakly, and a weak
    // reference can be taken only once a shared_ptr owns the object.
    page->registerObservers();
    return page;
}

void CalendarViewController::registerObservers() {
    auto& center = ns::NotificationCenter::defaultCenter();
    // Adapts a member function without arguments to the notification centre: the notification
    // itself is dropped, and the handler is reached through a weak reference, so registering does
    // not keep the page alive. The tokens stay in observers_ as long as the page lives.
    auto add = [&](const std::string& name, void (CalendarViewController::*handler)()) {
        observers_.emplace_back(center, center.addObserver(name, ns::weakly(this, [handler](CalendarViewController& self,
                                                                                              const ns::Notification&) {
                                                               (self.*handler)();
                                                           })));
    };
    add(VarnholtHDAppDelegate::kDidBecomeActiveNotification, &CalendarViewController::onApplicationDidBecomeActive);
    add(ui::ApplicationSignificantTimeChangeNotification, &CalendarViewController::onSignificantTimeChange);
    add(kCurrentLocaleDidChangeNotification, &CalendarViewController::refreshImageFromRegion);
    add(kRefreshAllCalendarNotification, &CalendarViewController::refreshAllCalendar);
}

std::shared_ptr<CalendarDayButtonCell> CalendarViewController::cellAt(std::int64_t index) const {
    // Null for an index outside 0 to 41, for any index before loadView has filled the map, and for
    // an entry that is not a CalendarDayButtonCell, since the map is declared with the base type.
    // Callers have to test the result.
    auto it = dicdailyBtn.find(key(index));
    return it == dicdailyBtn.end() ? nullptr : std::dynamic_pointer_cast<CalendarDayButtonCell>(it->second);
}

// ---------------------------------------------------------------- building the view

void CalendarViewController::loadView() {
    TabScreenViewController::loadView();
    setTitle(std::string());
    auto root = view();
    root->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    auto config = commonAppDelegate::config();
    // Read once, so that the month title, the weekday images and curTRegion, all set below, agree
    // on one region.
    const std::int32_t region = CalendarDayListTexts::regionClass();

    // The top bar: today, the month control, create.
    const double barY = 64 - getStatusBarOffset();
    // The bars and the grid are stacked from barY. With a status bar offset of 0 the top bar runs
    // from 64 to 97, the weekday strip from 97 to 117, the first row of cells starts at 119 and
    // the list bar covers 383 to 423.
    viewToolBar = std::make_shared<ui::View>(cg::Rect(0, barY, kColumnWidth, 33));
    viewToolBar->setBackgroundColor(VHCommonUI::getToolBarColor());
    root->addSubview(viewToolBar);

    todayBtn = ui::Button::make(ui::ButtonType::Custom);
    todayBtn->setFrame(cg::Rect(20, 1, 32, 32));
    todayBtn->setImage(ui::Image::named("calendar_home"), ui::ControlStates::Normal);
    todayBtn->addTarget(this, ns::weakly(this, [](CalendarViewController& self, ui::Control&, ui::Event*) {
                            self.goToday();
                        }),
                        ui::ControlEvent::TouchUpInside, "goToday:");
    viewToolBar->addSubview(todayBtn);

    // The local variable hides the function of the same name even inside its own initializer, so
    // the call needs the leading ::.
    auto calendarManager = ::calendarManager();
    segmentedControl = std::make_shared<ui::SegmentedControl>();
    // The positions 0, 1 and 2 are a contract with changeYearMonth, which branches on them, and
    // with refreshYearMonth, which replaces the title at 1. The title starts with today's month.
    segmentedControl->insertSegmentWithImage(ui::Image::named("arrow_left"), 0);
    segmentedControl->insertSegmentWithTitle(
        calendarManager ? CalendarDayListTexts::monthTitle(calendarManager->todayInfo().year,
                                                           calendarManager->todayInfo().month, region)
                        : std::string(),
        1);
    segmentedControl->insertSegmentWithImage(ui::Image::named("arrow_right"), 2);
    segmentedControl->setWidth(50, 0);
    segmentedControl->setWidth(75, 1);
    segmentedControl->setWidth(50, 2);
    // The sum of the three segment widths, 50 + 75 + 50; change them together. Centred in the 320
    // point column, the control starts at x = 72.5.
    const double controlWidth = 175;
    segmentedControl->setFrame(cg::Rect((kColumnWidth - controlWidth) / 2, (33 - 25) / 2.0 + 1, controlWidth, 25));
    segmentedControl->setMomentary(false);
    // The control keeps a selection because it is not momentary, so it starts with none;
    // changeYearMonth clears the selection again after each tap.
    segmentedControl->setSelectedSegmentIndex(ui::SegmentedControl::NoSegment);
    segmentedControl->setTintColor(appTintColor());
    segmentedControl->setTitleTextAttributes(ui::TitleTextAttributes{ui::Font::boldSystemFont(13), std::nullopt},
                                             ui::ControlStates::Normal);
    segmentedControl->setContentOffset(cg::Size(0, 2), 1);
    segmentedControl->addTarget(this, ns::weakly(this, [](CalendarViewController& self, ui::Control&, ui::Event*) {
                                    self.changeYearMonth();
                                }),
                                ui::ControlEvent::ValueChanged, "changeYearMonth:");
    viewToolBar->addSubview(segmentedControl);

    createBtn = ui::Button::make(ui::ButtonType::Custom);
    createBtn->setFrame(cg::Rect(268, 1, 32, 32));
    createBtn->setImage(ui::Image::named("create_new_calendar"), ui::ControlStates::Normal);
    createBtn->addTarget(this, ns::weakly(this, [](CalendarViewController& self, ui::Control&, ui::Event*) {
                             self.addCurrentDayEvent();
                         }),
                         ui::ControlEvent::TouchUpInside, "addCurrentDayEvent:");
    viewToolBar->addSubview(createBtn);
    const double barBottom = barY + 33;

    // The weekday strip.
    dayTitleBack = std::make_shared<ui::View>(cg::Rect(0, barBottom, kColumnWidth, 20));
    // The light greys of the strip and the grid's panel; darker under the dark appearance, where
    // the weekday titles and day cells are drawn light on dark.
    dayTitleBack->setBackgroundColor(VHCommonUI::createiOS13UIColor(203, 203, 203, 1.0, 58, 58, 60, 1.0));
    root->addSubview(dayTitleBack);
    dicdayTitle.clear();
    for (std::int64_t column = 0; column < 7; ++column) {
        auto image = std::make_shared<ui::ImageView>(cg::Rect(44.0 * static_cast<double>(column) + 2, 0, 44, 20));
        image->setImage(ui::Image::named(CalendarDayListTexts::weekdayImageName(column, region)));
        // refreshImageFromRegion finds the image again by this tag, so both loops must count
        // columns alike: column 0 has 3330 and column 6 has 3336.
        image->setTag(kWeekdayImageTag + static_cast<int>(column));
        dayTitleBack->addSubview(image);
        dicdayTitle[key(column)] = image;
    }
    curTRegion = region;

    // The grid on its panel.
    const double gridTop = barBottom + 22;
    // Starts 2 points above the first row and is 266 points high, 2 for that gap and 264 for six
    // rows of 44. The cells are added to the root view after the panel, not inside it, so they lie
    // on top and use the root's coordinates.
    gridBack = std::make_shared<ui::View>(cg::Rect(0, barBottom + 20, kColumnWidth, 2 + 6 * 44));
    gridBack->setBackgroundColor(VHCommonUI::createiOS13UIColor(240, 240, 240, 1.0, 28, 28, 30, 1.0));
    root->addSubview(gridBack);
    dicdailyBtn.clear();
    // Weak, because the page owns the cells through dicdailyBtn; a strong reference back would
    // keep both alive for good.
    std::weak_ptr<CalendarDayButtonDelegate> weakDelegate = ns::weakSelf<CalendarDayButtonDelegate>(this);
    // Six weeks are needed: a month of 31 days that begins on a Sunday takes 6 + 31 = 37 cells,
    // more than five rows hold. Cell 16 is in column 16 % 7 = 2 and row 16 / 7 = 2, so it sits at
    // x = 94 and 88 points below gridTop.
    for (std::int64_t i = 0; i < 42; ++i) {
        const double x = 44.0 * static_cast<double>(i % 7) + 6;
        const double y = gridTop + 44.0 * static_cast<double>(i / 7);
        auto cell = CalendarDayButtonCell::initCalendarButtonWithFrame(cg::Rect(x, y, 44, 44), weakDelegate);
        // The same number as the map key below. toggleCalendarButton stores it as the selected
        // index, and cellAt later finds the cell by it.
        cell->btnid = i;
        root->addSubview(cell);
        dicdailyBtn[key(i)] = cell;
    }

    // The list bar.
    const double listBarY = gridTop + 6 * 44;
    eventToolBar = std::make_shared<ui::View>(cg::Rect(0, listBarY, kColumnWidth, 40));
    eventToolBar->setBackgroundColor(VHCommonUI::getToolBarColor());
    root->addSubview(eventToolBar);
    buttonTextBtn = ui::Button::make(ui::ButtonType::Custom);
    const bool japanese = !isNonJapaneseLanguage();
    buttonTextBtn->setFrame(japanese ? cg::Rect(0, 3, 90, 33) : cg::Rect(0, 3, 60, 33));
    buttonTextBtn->titleLabel()->setFont(japanese ? ui::Font::boldSystemFont(20) : ui::Font::boldSystemFont(14));
    buttonTextBtn->setTitleColor(ui::Color::gray(), ui::ControlStates::Normal);
    // A button used as a label: it shows the selected date, set by refreshButtonTextBtnTitle, and
    // takes no touches.
    buttonTextBtn->setUserInteractionEnabled(false);
    eventToolBar->addSubview(buttonTextBtn);
    eventLogLabel = VHLabel::createNewVHLabelBlackBig();
    eventLogLabel->setFrame(cg::Rect(170, 0, 100, 40));
    eventLogLabel->setTextAlignment(ui::TextAlignment::Right);
    eventLogLabel->setText(ns::localizedString("button_plan"));
    eventToolBar->addSubview(eventLogLabel);
    eventLogBtn = ui::Button::make(ui::ButtonType::Custom);
    eventLogBtn->setFrame(cg::Rect(280, 0, 32, 40));
    eventLogBtn->setImage(ui::Image::named("ic_menu_group"), ui::ControlStates::Normal);
    eventLogBtn->addTarget(this, ns::weakly(this, [](CalendarViewController& self, ui::Control&, ui::Event*) {
                               self.clickEventLogBtn();
                           }),
                           ui::ControlEvent::TouchUpInside, "clickEventLogBtn:");
    eventToolBar->addSubview(eventLogBtn);
    eventLogIndex = CalendarDayListTexts::kEvents;

    // The day list and the empty bottom bar.
    tableView = std::make_shared<ui::TableView>(cg::Rect(0, 424, kColumnWidth, 340), ui::TableViewStyle::Plain);
    tableView->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));
    tableView->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    tableView->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    root->addSubview(tableView);
    bottomToolBar = std::make_shared<ui::View>(cg::Rect(0, 736, kColumnWidth, 40));
    bottomToolBar->setBackgroundColor(VHCommonUI::getToolBarColor());
    root->addSubview(bottomToolBar);

    (void)config;
    // Comes last because it hands over the cells made above. The day's events are not loaded here;
    // doManualWillAppear does that through refreshAllCalendar.
    redrawCalendar();
}

void CalendarViewController::redrawCalendar() {
    // The page draws no day itself: the data manager gets the whole map of cells and fills them
    // from its own state. Change that state first, then redraw, and only then read a cell's day or
    // month.
    if (auto m = calendarManager()) m->redrawCalendar(dicdailyBtn);
}

// ---------------------------------------------------------------- days and months

void CalendarViewController::toggleCalendarButton(CalendarDayButtonCell& sender) {
    ns::NotificationCenter::defaultCenter().post(kHideEventListViewNotification, nullptr);
    auto m = calendarManager();
    if (!m) return;
    commonAppDelegate::showActivitor();
    // A day of a neighbouring month moves the grid to that month. The selection is passed on as a
    // day number, not as a cell position, because the same 42 cells stand for other dates after
    // the redraw; for that reason sender.day is also read before it.
    if (sender.dayFlag == CalendarDayButton::kDayOfMonthBefore || sender.dayFlag == CalendarDayButton::kDayOfMonthAfter) {
        if (sender.dayFlag == CalendarDayButton::kDayOfMonthBefore) {
            m->goLastMonth(sender.day);
        } else {
            m->goNextMonth(sender.day);
        }
        m->refreshEventSummary();
        redrawCalendar();
        refreshYearMonth();
    } else {
        // The old cell has to be found before setSelectedIndex overwrites the index that leads to
        // it. When the selected cell is tapped again, its flag is cleared here and set again two
        // lines on.
        if (auto previous = cellAt(m->selectedIndex())) previous->isSelectedView = false;
        m->setSelectedIndex(sender.btnid);
        sender.isSelectedView = true;
        // The index set above is a grid position; this gives the data manager the matching day of
        // the month as well, so that the two name the same date.
        selectDayOfShownMonth(*m, sender.day);
        redrawCalendar();
    }
    refreshEventView();
    // refreshEventView has just started the day's event load: the list only goes back to events.
    resetToEvents(false);
    commonAppDelegate::hideActivitor();
}

void CalendarViewController::changeYearMonth() {
    // The -1 of a missing control matches no branch below, so nothing happens before the view is
    // built.
    const std::int64_t segment = segmentedControl ? segmentedControl->selectedSegmentIndex() : -1;
    if (segment == 0 || segment == 2) {
        // A free-standing cell, never shown: the first day of the month before or after.
        CalendarDayButtonCell arrow;
        arrow.dayFlag = segment == 0 ? CalendarDayButton::kDayOfMonthBefore : CalendarDayButton::kDayOfMonthAfter;
        arrow.day = 1;
        // Takes the neighbouring month branch, which reads dayFlag and day but not btnid, so the
        // cell needs no grid position. With March shown, the left arrow selects 1 February.
        toggleCalendarButton(arrow);
    } else if (segment == 1) {
        auto picker = std::make_shared<MonthSelectViewController>();
        // The picker holds the page weakly and reports the chosen month through
        // changeYearMonthOver.
        picker->setCalView(ns::weakSelf<MonthSelectReceiver>(this));
        picker->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        picker->setPreferredContentSize(
            cg::Size(MonthSelectViewController::kContentWidth, MonthSelectViewController::kContentHeight));
        if (auto popover = picker->popoverPresentationController()) {
            const cg::Rect frame = segmentedControl->frame();
            popover->setSourceView(segmentedControl);
            popover->setSourceRect(cg::Rect(frame.origin.x, frame.origin.y, frame.width() / 2, frame.height()));
            popover->setPermittedArrowDirections(ui::PopoverArrowDirection::Up);
        }
        presentViewController(picker, true);
    }
    // Without this the tapped segment would stay selected, and a second tap on the same arrow
    // would not change the value and so send no event.
    if (segmentedControl) segmentedControl->setSelectedSegmentIndex(ui::SegmentedControl::NoSegment);
}

void CalendarViewController::changeYearMonthOver(std::int64_t index) {
    auto m = calendarManager();
    if (!m) return;
    commonAppDelegate::showActivitor();
    // The index is resolved against the year shown now, so this must come before goYearMonth
    // changes that year.
    const std::int64_t year = MonthSelectViewController::yearForIndex(m->currentYear(), index);
    const std::int64_t month = MonthSelectViewController::monthForIndex(index);
    // Picking the month already shown changes nothing, and the selected day stays. The activity
    // indicator was switched on above, so this exit has to switch it off too.
    if (year == m->currentYear() && month == m->currentMonth()) {
        commonAppDelegate::hideActivitor();
        return;
    }
    m->goYearMonth(year, month);
    m->refreshEventSummary();
    redrawCalendar();
    refreshYearMonth();
    refreshEventView();
    commonAppDelegate::hideActivitor();
}

void CalendarViewController::goToday() {
    auto m = calendarManager();
    if (!m) return;
    redrawCalendar();
    const TodayInfo today = m->todayInfo();
    // Another month is shown: the grid, the marks, the title and the list all have to be renewed.
    // The code after this branch can rely on today's month being shown.
    if (m->currentYear() != today.year || m->currentMonth() != today.month) {
        m->goYearMonth(today.year, today.month);
        m->refreshEventSummary();
        redrawCalendar();
        refreshYearMonth();
        refreshEventView();
        resetToEvents(false);
        return;
    }
    // Both are grid positions and can be compared only because the shown month is today's. If
    // today is already selected, the method stops here and the open list stays as it is.
    if (m->selectedIndex() == m->currentDayBtnIndex()) return;
    if (auto previous = cellAt(m->selectedIndex())) previous->isSelectedView = false;
    m->setSelectedIndex(m->currentDayBtnIndex());
    if (auto cell = cellAt(m->currentDayBtnIndex())) {
        cell->isSelectedView = true;
        selectDayOfShownMonth(*m, cell->day);
    }
    redrawCalendar();
    refreshEventView();
    resetToEvents(false);
}

void CalendarViewController::resetToEvents(bool reload) {
    // Changes just the label and the list kind; the rows come from toggleEventLog or from a load
    // already started.
    resetSegIndex();
    if (reload) toggleEventLog();
}

void CalendarViewController::resetSegIndex() {
    // The label and eventLogIndex belong together: this text names the events list, as in
    // loadView. Changing one alone would show a wrong name over the rows.
    if (eventLogLabel) eventLogLabel->setText(ns::localizedString("button_plan"));
    eventLogIndex = CalendarDayListTexts::kEvents;
}

// ---------------------------------------------------------------- reloads and titles

void CalendarViewController::doManualWillAppear() {
    if (auto m = calendarManager()) m->refreshShareFolder(true);
    // Reset before the reload, so the page comes back on the events list whichever list was open
    // when it was left.
    resetSegIndex();
    refreshAllCalendar();
}

void CalendarViewController::refreshAllCalendar() {
    auto m = calendarManager();
    if (!m) return;
    commonAppDelegate::showActivitor();
    // The order matters: the summary renews the marks in the data manager, the redraw brings them
    // into the cells, and refreshEventView then takes its date title from the selected cell. The
    // month changes above follow the same sequence.
    m->refreshEventSummary();
    redrawCalendar();
    refreshYearMonth();
    refreshEventView();
    commonAppDelegate::hideActivitor();
}

void CalendarViewController::refreshEventView() {
    auto m = calendarManager();
    if (!m) return;
    commonAppDelegate::showActivitor();
    // Starts the load of the day's events on a background queue, so the indicator may be hidden
    // below before the rows have arrived.
    refreshEventListBackGroud();
    m->refreshLogList(nullptr);
    refreshButtonTextBtnTitle();
    commonAppDelegate::hideActivitor();
}

void CalendarViewController::refreshYearMonth() {
    auto m = calendarManager();
    // The control is null until loadView has run; the observers can call this earlier.
    if (!m || !segmentedControl) return;
    segmentedControl->setTitle(
        CalendarDayListTexts::monthTitle(m->currentYear(), m->currentMonth(), CalendarDayListTexts::regionClass()), 1);
}

void CalendarViewController::refreshButtonTextBtnTitle() {
    auto m = calendarManager();
    if (!m || !buttonTextBtn) return;
    // The date is read from the selected cell, so the cells must have been redrawn for the shown
    // month. Without such a cell the old title stays.
    auto cell = cellAt(m->selectedIndex());
    if (!cell) return;
    buttonTextBtn->setTitle(CalendarDayListTexts::dateTitle(cell->month, cell->day, CalendarDayListTexts::regionClass()),
                            ui::ControlStates::Normal);
}

void CalendarViewController::refreshImageFromRegion() {
    // The two titles are rebuilt on every call, while the weekday images are replaced only when
    // the region class differs from curTRegion. If the view is not loaded, curTRegion stays
    // untouched and loadView sets it along with the images.
    refreshButtonTextBtnTitle();
    refreshYearMonth();
    const std::int32_t region = CalendarDayListTexts::regionClass();
    if (region == curTRegion || !isViewLoaded()) return;
    curTRegion = region;
    for (std::int64_t column = 0; column < 7; ++column) {
        // The images are children of the weekday strip, not of the root view; viewWithTag also
        // searches nested subviews.
        if (auto image = view()->viewWithTag(kWeekdayImageTag + static_cast<int>(column))) {
            if (auto imageView = std::dynamic_pointer_cast<ui::ImageView>(image))
                imageView->setImage(ui::Image::named(CalendarDayListTexts::weekdayImageName(column, region)));
        }
    }
}

void CalendarViewController::onApplicationDidBecomeActive() {
    // Draws the cells again without reloading marks or the day list. The check keeps a
    // notification that arrives early from working on a page without cells.
    if (isViewLoaded()) redrawCalendar();
}

void CalendarViewController::onSignificantTimeChange() {
    // The system posts this at midnight and on time zone changes, among others, when the cell that
    // stands for today may be another one.
    if (isViewLoaded()) redrawCalendar();
}

// ---------------------------------------------------------------- events and the week list

bool CalendarViewController::checkDisabled() {
    auto record = commonAppDelegate::configDefine();
    // Without a configuration record the calendar counts as enabled.
    if (record && record->disableCalendar() != 0) {
        AlertView::alertWithMessage(ns::localizedString("message_capability_not_provided"));
        return true;
    }
    return false;
}

void CalendarViewController::addCurrentDayEvent() {
    if (checkDisabled()) return;
    // -1 is no position in the event list. It is set before the editor is made, so that an event
    // picked earlier does not stay the current one when a new event is added.
    if (auto m = calendarManager()) m->setCurrentEventIndex(-1);
    presentEditor(0);
}

void CalendarViewController::presentEditor(std::int64_t eventType) {
    auto editor = EventEditViewController::create(eventType);
    if (!editor) return;  // the event's row is gone
    // Presented from the split view controller where there is one, since this page is just its
    // left column; otherwise the page presents the editor itself.
    auto split = appDelegate ? appDelegate->varnholtSplitViewController : nullptr;
    if (split) {
        split->presentViewController(editor, true);
    } else {
        presentViewController(editor, true);
    }
}

void CalendarViewController::showWeekEventList() {
    auto m = calendarManager();
    if (!m) return;
    auto& week = NewCalendarDataManager::share();
    // The week data is filled before the list is made or refreshed, because the list works from
    // this shared object and not from arguments of the page.
    week.oldYear = m->currentYear();
    week.oldMonth = m->currentMonth();
    week.oldDay = m->currentDay();
    // Turns the grid column into 1 for Monday up to 7 for Sunday: index 16 is in column 2 and
    // gives 3, Wednesday.
    week.dayOfWeek = m->selectedIndex() % 7 + 1;
    week.currentDate = NSDateExtension::getDateFromYear(m->currentYear(), m->currentMonth(), m->currentDay());

    static const cg::Rect kShown(321, 20, 704, 748);
    // From the second call on the kept controller is used again. Its panel is put back into the
    // root view if it is no longer there, then slides in from wherever it stands.
    if (eventListController) {
        std::weak_ptr<NCEventListViewController> weakList = eventListController;
        auto panel = eventListController->view();
        if (auto root = commonAppDelegate::rootview(); root && panel->superview() != root) root->addSubview(panel);
        ui::View::animate(0.3, [panel] { panel->setFrame(kShown); },
                          [weakList](bool) {
                              auto list = weakList.lock();
                              auto& data = NewCalendarDataManager::share();
                              // Checked when the animation ends, 0.3 seconds later: the list may
                              // be gone by then, and the date is the one held at that moment, not
                              // the one at the start.
                              if (!list || !data.currentDate) return;
                              list->needScroll = true;
                              list->refreshList(*data.currentDate);
                          });
        return;
    }
    eventListController = std::make_shared<NCEventListViewController>();
    auto panel = eventListController->view();
    // Shown, the panel covers y = 20 to 768. Starting at 788, with the same x and size, it lies
    // wholly below that area and slides straight up.
    panel->setFrame(cg::Rect(321, 788, 704, 748));
    panel->setBackgroundColor(ui::Color::gray());
    if (auto root = commonAppDelegate::rootview()) root->addSubview(panel);
    std::weak_ptr<NCEventListViewController> weakList = eventListController;
    ui::View::animate(0.3, [panel] { panel->setFrame(kShown); },
                      [weakList](bool) {
                          if (auto list = weakList.lock()) list->refreshListView();
                      });
    // Done once, because the controller is made a single time and kept in eventListController.
    week.ncHandler = eventListController;
}
