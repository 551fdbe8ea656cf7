// The month grid's cell: filled by the data layer's grid filler into real cells, its image views
// rebuilt on every redraw without stacking, and its tap reported to the month page.
#include <gtest/gtest.h>

#include <map>

#include "Classes/calendar/CalendarDayButtonCell.h"
#include "Classes/data/CalendarDataManager.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"
#include "tests/calendar/CalendarTestSupport.h"

namespace {

class RecordingMonthPage : public CalendarDayButtonDelegate {
public:
    void toggleCalendarButton(CalendarDayButtonCell& sender) override { tapped.push_back(sender.btnid); }
    std::vector<std::int64_t> tapped;
};

class CalendarDayButtonCellTest : public caltest::CalendarScreenTest {
protected:
    // The 42 cells of a grid, 44 x 44, in the root view.
    void makeGrid() {
        page = std::make_shared<RecordingMonthPage>();
        for (std::int64_t i = 0; i < 42; ++i) {
            auto cell = CalendarDayButtonCell::initCalendarButtonWithFrame(
                cg::Rect(static_cast<double>(i % 7) * 44, static_cast<double>(i / 7) * 44, 44, 44), page);
            cell->btnid = i;
            root->view()->addSubview(cell);
            cells[ns::format("%ld", static_cast<long>(i))] = cell;
            byIndex.push_back(cell);
        }
    }
    // How many image views the cell shows now.
    static std::size_t imageViewCount(const CalendarDayButtonCell& cell) {
        std::size_t count = 0;
        for (const auto& sub : cell.subviews()) {
            if (std::dynamic_pointer_cast<ui::ImageView>(sub) && !sub->isHidden()) ++count;
        }
        return count;
    }
    static bool shows(const CalendarDayButtonCell& cell, const std::shared_ptr<ui::ImageView>& view,
                      const std::string& image) {
        if (!view) return false;
        const auto& subs = cell.subviews();
        return std::count(subs.begin(), subs.end(), view) == 1 && !view->isHidden() &&
               view->image() == ui::Image::named(image);
    }
    struct Expected {
        std::int64_t index, year, month, day, flag;
        bool morning, afternoon, selected;
    };
    void expectCells(const std::vector<Expected>& expected) {
        for (const auto& e : expected) {
            const auto& cell = *byIndex[static_cast<std::size_t>(e.index)];
            SCOPED_TRACE(e.index);
            EXPECT_EQ(cell.year, e.year);
            EXPECT_EQ(cell.month, e.month);
            EXPECT_EQ(cell.day, e.day);
            EXPECT_EQ(cell.dayFlag, e.flag);
            EXPECT_TRUE(shows(cell, cell.dayView, *CalendarDayButtonCell::dayImageName(e.flag, e.day)));
            EXPECT_EQ(cell.dayView->frame(), cg::Rect(0, 0, 44, 44));
            EXPECT_EQ(shows(cell, cell.morningView, "cal_event_morning"), e.morning);
            EXPECT_EQ(shows(cell, cell.afternoonView, "cal_event_afternoon"), e.afternoon);
            EXPECT_EQ(shows(cell, cell.selectedView, "cal_cursol"), e.selected);
        }
    }
    static CalendarDataManager::MarkTable marks(std::initializer_list<int> days) {
        CalendarDataManager::MarkTable table{};
        for (int d : days) table[static_cast<std::size_t>(d - 1)] = true;
        return table;
    }

    std::shared_ptr<RecordingMonthPage> page;
    CalendarDataManager::DayButtons cells;
    std::vector<std::shared_ptr<CalendarDayButtonCell>> byIndex;
};

TEST(CalendarDayButtonCellNames, DayImageByKind) {
    struct Case {
        std::int64_t flag, day;
        std::optional<std::string> name;
    };
    const Case cases[] = {{0, 30, "c30_otherday"}, {1, 3, "c03_sunday"},  {2, 7, "c07_suturday"}, {3, 13, "c13_today"},
                          {4, 31, "c31_weekday"},  {5, 3, "c03_otherday"}, {6, 5, std::nullopt},  {9, 5, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarDayButtonCell::dayImageName(c.flag, c.day), c.name) << c.flag;
        // Every named day image is drawn, with and without ".png".
        if (c.name) {
            EXPECT_TRUE(ui::Image::named(*c.name)) << *c.name;
            EXPECT_TRUE(ui::Image::named(*c.name + ".png")) << *c.name;
        }
    }
    for (const char* mark : {"cal_event_morning", "cal_event_afternoon", "cal_cursol"}) {
        auto image = ui::Image::named(mark);
        ASSERT_TRUE(image) << mark;
        EXPECT_EQ(image->size(), cg::Size(44, 44)) << mark;
    }
}

// March 2024 begins on a Friday; today is the 13th (selected, as the month is today's).
TEST_F(CalendarDayButtonCellTest, MonthBeginningOnFridayFilledByTheGridFiller) {
    caltest::ScopedTimeZone tz("Asia/Tokyo");
    manualClock_->setNow(caltest::localMidnight(2024, 3, 13).secondsSince1970 + 10 * 3600);
    makeGrid();
    manager_->refreshTodayInfo();
    manager_->goYearMonth(2024, 3);
    manager_->setMonthMarks(marks({5}), marks({5, 20}), marks({28}), marks({}), marks({}), marks({2}));
    manager_->redrawCalendar(cells);
    expectCells({
        {0, 2024, 2, 26, 0, false, false, false},
        {2, 2024, 2, 28, 0, true, false, false},
        {3, 2024, 2, 29, 0, false, false, false},
        {4, 2024, 3, 1, 4, false, false, false},
        {5, 2024, 3, 2, 2, false, false, false},
        {6, 2024, 3, 3, 1, false, false, false},
        {8, 2024, 3, 5, 4, true, true, false},
        {16, 2024, 3, 13, 3, false, false, true},
        {23, 2024, 3, 20, 4, false, true, false},
        {34, 2024, 3, 31, 1, false, false, false},
        {35, 2024, 4, 1, 5, false, false, false},
        {36, 2024, 4, 2, 5, false, true, false},
        {41, 2024, 4, 7, 5, false, false, false},
    });
    EXPECT_EQ(manager_->selectedIndex(), 16);
    settle();
    snapshot(*root->view(), "calendar_grid_2024_03.png");
}

// September 2024 begins on a Sunday: six days of August lead, today is in another month.
TEST_F(CalendarDayButtonCellTest, MonthBeginningOnSundayFilledByTheGridFiller) {
    caltest::ScopedTimeZone tz("Europe/Berlin");
    manualClock_->setNow(caltest::localMidnight(2024, 3, 13).secondsSince1970 + 10 * 3600);
    makeGrid();
    manager_->refreshTodayInfo();
    manager_->goYearMonth(2024, 9);
    manager_->setMonthMarks(marks({1, 30}), marks({}), marks({31}), marks({31}), marks({}), marks({}));
    manager_->redrawCalendar(cells);
    expectCells({
        {0, 2024, 8, 26, 0, false, false, false},
        {5, 2024, 8, 31, 0, true, true, false},
        {6, 2024, 9, 1, 1, true, false, true},
        {11, 2024, 9, 6, 4, false, false, false},
        {12, 2024, 9, 7, 2, false, false, false},
        {35, 2024, 9, 30, 4, true, false, false},
        {36, 2024, 10, 1, 5, false, false, false},
        {41, 2024, 10, 6, 5, false, false, false},
    });
    for (const auto& cell : byIndex) EXPECT_NE(cell->dayFlag, 3);
}

TEST_F(CalendarDayButtonCellTest, RedrawsReplaceTheViewsInsteadOfStackingThem) {
    makeGrid();
    manager_->goYearMonth(2024, 3);
    manager_->setMonthMarks(marks({5}), marks({5}), marks({}), marks({}), marks({}), marks({}));
    manager_->redrawCalendar(cells);
    std::vector<std::size_t> counts;
    for (const auto& cell : byIndex) counts.push_back(imageViewCount(*cell));
    manager_->redrawCalendar(cells);
    manager_->redrawCalendar(cells);
    for (std::size_t i = 0; i < byIndex.size(); ++i) EXPECT_EQ(imageViewCount(*byIndex[i]), counts[i]) << i;

    // A cell without a day kind shows only its marks; a cleared mark goes at the next redraw.
    auto& cell = *byIndex[8];
    const std::size_t base = imageViewCount(cell) - 3;  // the day image and both marks
    cell.dayFlag = 6;
    cell.isSelectedView = true;
    cell.afternoon = false;
    cell.updateButtonWithDayState();
    EXPECT_FALSE(cell.dayView);
    EXPECT_TRUE(shows(cell, cell.morningView, "cal_event_morning"));
    EXPECT_FALSE(cell.afternoonView);
    EXPECT_TRUE(shows(cell, cell.selectedView, "cal_cursol"));
    EXPECT_EQ(imageViewCount(cell), base + 2);
    cell.morning = false;
    cell.updateButtonWithDayState();
    EXPECT_FALSE(cell.morningView);
    EXPECT_EQ(imageViewCount(cell), base + 1);
    // The selection mark lies over the event marks, and these over the day image.
    cell.dayFlag = 4;
    cell.morning = true;
    cell.afternoon = true;
    cell.updateButtonWithDayState();
    const auto& subs = cell.subviews();
    auto at = [&](const std::shared_ptr<ui::ImageView>& v) { return std::find(subs.begin(), subs.end(), v) - subs.begin(); };
    EXPECT_LT(at(cell.dayView), at(cell.morningView));
    EXPECT_LT(at(cell.morningView), at(cell.afternoonView));
    EXPECT_LT(at(cell.afternoonView), at(cell.selectedView));
}

TEST_F(CalendarDayButtonCellTest, TapReportsTheCellToTheMonthPage) {
    makeGrid();
    manager_->goYearMonth(2024, 3);
    manager_->redrawCalendar(cells);
    settle();
    EXPECT_EQ(byIndex[9]->backgroundColor(), ui::Color::lightGray());
    ui::TestInput::tap(byIndex[9]);
    ui::TestInput::tap(byIndex[40]);
    EXPECT_EQ(page->tapped, (std::vector<std::int64_t>{9, 40}));
    // A month page that is gone is not called.
    page.reset();
    ui::TestInput::tap(byIndex[9]);
}

}  // namespace
