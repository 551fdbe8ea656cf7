// The year-month picker: the strip opens on the shown month, taps map to tile indices only inside
// the strip, a choice goes to the month page and closes the picker, and the tiles take the image
// set of the region.
#include <gtest/gtest.h>

#include "Classes/calendar/DatePick.h"
#include "Classes/calendar/MonthSelectViewController.h"
#include "Classes/data/CalendarDataManager.h"
#include "platform/graphics/Image.h"
#include "tests/calendar/CalendarTestSupport.h"

namespace {

// Takes the place of the month page and keeps the reported indices in order, so a test can tell no
// report, one report and a repeated one apart.
class MonthSelectRecordingMonthPage : public MonthSelectReceiver {
public:
    void changeYearMonthOver(std::int64_t index) override { indices.push_back(index); }
    std::vector<std::int64_t> indices;
};

class MonthSelectViewControllerTest : public caltest::CalendarScreenTest {
protected:
    // The picker for a shown month, presented over the root screen.
    std::shared_ptr<MonthSelectViewController> open(std::int64_t year, std::int64_t month) {
        // The month has to be set before the picker is made and presented, because the strip opens
        // on the month the manager shows at that time.
        manager_->goYearMonth(year, month);
        // Every picker gets a new page, so page->indices holds only the choices made since the
        // latest open().
        page = std::make_shared<MonthSelectRecordingMonthPage>();
        auto picker = std::make_shared<MonthSelectViewController>();
        picker->setCalView(page);
        picker->setPreferredContentSize(cg::Size(320, 106));
        root->presentViewController(picker, false);
        settle();
        return picker;
    }
    // Only DatePick subviews are taken, since the scroll view may hold others. The subview order
    // is kept, and the checks that tile i lies at 100 * i rely on it.
    static std::vector<std::shared_ptr<DatePick>> tiles(const MonthSelectViewController& picker) {
        std::vector<std::shared_ptr<DatePick>> out;
        for (const auto& sub : picker.datePickView->subviews()) {
            if (auto tile = std::dynamic_pointer_cast<DatePick>(sub)) out.push_back(tile);
        }
        return out;
    }

    std::shared_ptr<MonthSelectRecordingMonthPage> page;
};

TEST_F(MonthSelectViewControllerTest, OpensOnTheShownMonth) {
    struct Case {
        std::int64_t year, month;
        double offset;
    };
    // The strip runs from January of the year before to December of the year after, 100 points a
    // tile, so the offset is (12 + month - 1) * 100. March gives index 14 and 1400, December 2300
    // and January 1200.
    for (const Case& c : {Case{2024, 3, 1400}, Case{2024, 12, 2300}, Case{2025, 1, 1200}}) {
        auto picker = open(c.year, c.month);
        EXPECT_EQ(picker->datePickView->contentOffset(), cg::Point(c.offset, 0)) << c.month;
        EXPECT_EQ(picker->datePickView->contentSize(), cg::Size(3600, 68));
        // The window is one tile wide and centred in the 320 points: (320 - 100) / 2 = 110. With
        // paging on, that width makes each page one month, and without clipping the neighbouring
        // tiles show on both sides.
        EXPECT_EQ(picker->datePickView->frame(), cg::Rect(110, 38, 100, 68));
        EXPECT_FALSE(picker->datePickView->clipsToBounds());
        EXPECT_TRUE(picker->datePickView->isPagingEnabled());
        EXPECT_EQ(picker->datePickEnhancer->frame(), cg::Rect(0, 38, 320, 68));
        EXPECT_FALSE(picker->datePickEnhancer->isUserInteractionEnabled());
        auto strip = tiles(*picker);
        ASSERT_EQ(strip.size(), 36u);
        for (std::size_t i = 0; i < strip.size(); ++i) EXPECT_EQ(strip[i]->frame().origin, cg::Point(100.0 * i, 0));
        // The picker is closed before the next case presents another one over the same root.
        picker->closeChangeYearMonth();
        settle();
        EXPECT_FALSE(root->presentedViewController());
    }
    EXPECT_TRUE(page->indices.empty());
}

// Index 0 is January of the year before the shown one. The year is shown - 1 + index / 12 and the
// month index % 12 + 1, so index 14 with 2024 shown gives 2024 and 3, and index 35 gives 2025 and
// 12.
TEST(MonthSelectIndex, IndexToYearAndMonthAndContentXToIndex) {
    EXPECT_EQ(MonthSelectViewController::yearForIndex(2024, 0), 2023);
    EXPECT_EQ(MonthSelectViewController::monthForIndex(0), 1);
    EXPECT_EQ(MonthSelectViewController::yearForIndex(2024, 14), 2024);
    EXPECT_EQ(MonthSelectViewController::monthForIndex(14), 3);
    EXPECT_EQ(MonthSelectViewController::yearForIndex(2024, 35), 2025);
    EXPECT_EQ(MonthSelectViewController::monthForIndex(35), 12);
    struct Case {
        double x;
        std::optional<std::int64_t> index;
    };
    // Both ends are excluded: x must be above 0 and below 3600. Inside, the index is x / 100
    // rounded down, so 150 gives 1 and 3599.5 gives 35.
    for (const Case& c : {Case{0, std::nullopt}, Case{-0.5, std::nullopt}, Case{0.5, 0}, Case{150, 1}, Case{1400, 14},
                          Case{3599.5, 35}, Case{3600, std::nullopt}, Case{5000, std::nullopt}}) {
        EXPECT_EQ(SSScrollView::indexForContentX(c.x), c.index) << c.x;
    }
}

// Taps on the whole row reach the strip through the overlay; the choice goes to the month page
// and the picker closes.
TEST_F(MonthSelectViewControllerTest, TapsAcrossTheRowChooseTilesAndClose) {
    struct Case {
        double offset;  // strip's content offset
        double x;       // in the overlay (the strip's window begins at 110)
        std::optional<std::int64_t> index;
    };
    // The content x of a tap is offset + x - 110. For example 1400 + 10 - 110 = 1300 gives tile
    // 13, 1400 + 315 - 110 = 1605 gives 16, and 0 + 60 - 110 = -50 lies before the strip.
    const Case cases[] = {
        {1400, 160, 14},           // the shown month, in the window: still reported
        {1400, 10, 13},            // the tile left of the window
        {1400, 315, 16},           // two tiles right
        {0, 110, std::nullopt},    // content x 0: the strip's left end
        {0, 60, std::nullopt},     // before it
        {0, 111, 0},
        {3500, 209.5, 35},         // content x 3599.5
        {3500, 210, std::nullopt}, // content x 3600: the right end
        {3500, 300, std::nullopt},
    };
    for (const auto& c : cases) {
        auto picker = open(2024, 3);
        picker->datePickView->setContentOffset(cg::Point(c.offset, 0));
        ui::TestInput::tap(picker->datePickEnhancer, cg::Point(c.x, 34));
        settle();
        if (c.index) {
            // Comparing the whole list also proves that the tap was reported exactly once.
            EXPECT_EQ(page->indices, std::vector<std::int64_t>{*c.index}) << c.offset << " " << c.x;
            EXPECT_FALSE(root->presentedViewController()) << c.offset << " " << c.x;
        } else {
            EXPECT_TRUE(page->indices.empty()) << c.offset << " " << c.x;
            EXPECT_EQ(root->presentedViewController(), picker) << c.offset << " " << c.x;
            // A tap outside the strip leaves the picker up, so it is closed here to let the next
            // case present its own.
            picker->closeChangeYearMonth();
            settle();
        }
    }
}

TEST_F(MonthSelectViewControllerTest, CloseButtonReportsNothing) {
    auto picker = open(2024, 3);
    // The button ends at the right edge, 296 + 24 = 320, and at the top of the strip, 14 + 24 =
    // 38.
    EXPECT_EQ(picker->dateClose->frame(), cg::Rect(296, 14, 24, 24));
    EXPECT_TRUE(picker->dateClose->currentBackgroundImage());
    ui::TestInput::tap(picker->dateClose);
    settle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(page->indices.empty());
    // A hidden strip takes no taps.
    picker = open(2024, 3);
    picker->datePickView->setHidden(true);
    // With the strip visible, this same tap would choose tile 14, so the empty list is due to the
    // strip being hidden.
    ui::TestInput::tap(picker->datePickEnhancer, cg::Point(160, 34));
    settle();
    EXPECT_TRUE(page->indices.empty());
}

TEST_F(MonthSelectViewControllerTest, TilesFollowTheRegion) {
    struct Case {
        const char* locale;
        bool japanese;
    };
    // The region decides, not the language: en_JP takes the Japanese images and ja_US does not. A
    // locale that asks for the Japanese calendar does not take them either, although its region is
    // JP.
    const Case cases[] = {{"ja_JP", true}, {"en_JP", true}, {"en_US", false}, {"ja_US", false},
                          {"ja_JP@calendar=japanese", false}, {"zh_CN", false}};
    for (const auto& c : cases) {
        caltest::ScopedLocale region(c.locale);
        auto tile = DatePick::initWithFrame(cg::Rect(300, 0, 1, 1), 2031, 5);
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(tile->imageView->image(), ui::Image::named(c.japanese ? "cal_month_05.png" : "cal_month_05_en.png"));
        // A missing image is null, and two nulls would pass the comparison above, so this makes
        // sure that a picture was really loaded.
        ASSERT_TRUE(tile->imageView->image());
        EXPECT_EQ(tile->frame(), cg::Rect(300, 0, 100, 68));
        // Four digits at a step of 14 end at first + 54. Starting at 10 they end at 64, which
        // leaves room for the year sign at 66; without the sign they start at 24 and end at 78,
        // where the sign would have ended.
        const double first = c.japanese ? 10 : 24;
        const std::shared_ptr<ui::ImageView> digits[] = {tile->year1, tile->year2, tile->year3, tile->year4};
        // These are the digits of 2031 in order: 2, 0, 3, 1.
        const char* names[] = {"cal_year_02.png", "cal_year_00.png", "cal_year_03.png", "cal_year_01.png"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(digits[i]->frame(), cg::Rect(first + 14 * i, 10, 12, 16));
            EXPECT_EQ(digits[i]->image(), ui::Image::named(names[i]));
            EXPECT_EQ(digits[i]->superview().get(), tile.get());
        }
        EXPECT_EQ(tile->yearstr->image(), ui::Image::named("cal_year_11.png"));
        EXPECT_EQ(tile->yearstr->frame(), cg::Rect(66, 10, 12, 16));
        // The sign has its image and frame in both sets, but it is a subview of the tile only in
        // the Japanese one.
        EXPECT_EQ(tile->yearstr->superview().get() == tile.get(), c.japanese);
    }
}

TEST_F(MonthSelectViewControllerTest, RebuildingTheViewKeepsThirtySixTiles) {
    auto picker = open(2024, 3);
    // Together with the build in open(), the view is now built three times. Tiles that piled up in
    // one strip would number 108 instead of 36.
    picker->loadView();
    picker->loadView();
    auto strip = tiles(*picker);
    ASSERT_EQ(strip.size(), 36u);
    for (std::size_t i = 0; i < strip.size(); ++i) EXPECT_EQ(strip[i]->frame().origin.x, 100.0 * i);
    EXPECT_EQ(picker->datePickView->contentOffset(), cg::Point(1400, 0));
    picker->closeChangeYearMonth();
}

// A missing month image gives an empty tile whose place still follows its index.
TEST_F(MonthSelectViewControllerTest, MissingImagesGiveEmptyTilesInPlace) {
    // Image lookup is pointed at the test's home folder, which holds no month images, so the tile
    // is built without any. It then keeps the frame it was given instead of growing to 100 by 68.
    ui::Image::setResourcesDirectory(home_.path().string());
    auto tile = DatePick::initWithFrame(cg::Rect(700, 0, 0, 0), 2024, 8);
    EXPECT_FALSE(tile->imageView->image());
    EXPECT_EQ(tile->frame(), cg::Rect(700, 0, 0, 0));
    EXPECT_FALSE(tile->year1->image());
    // The directory is a static setting that outlives this test unless changed again. The checks
    // above are EXPECTs, so this line is reached even when one of them fails.
    ui::Image::setResourcesDirectory("");
}

TEST_F(MonthSelectViewControllerTest, RenderedInBothImageSets) {
    for (const char* locale : {"ja_JP", "en_US"}) {
        // The locale is set before the picker opens, because a tile picks its image set when it is
        // created.
        caltest::ScopedLocale region(locale);
        auto picker = open(2024, 3);
        auto view = picker->view();
        view->setFrame(cg::Rect(0, 0, 320, 106));
        view->layoutIfNeeded();
        // The locale is part of the file name, so the second snapshot does not replace the first.
        auto image = snapshot(*view, std::string("calendar_month_picker_") + locale + ".png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), cg::Size(320, 106));
        picker->closeChangeYearMonth();
        settle();
    }
}

}  // namespace
