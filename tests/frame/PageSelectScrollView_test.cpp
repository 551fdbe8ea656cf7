// The page selection strip: button layout and content size, the selected button, the overflow
// marks after a rebuild and after a tap, the empty strip, hiding by frame height, and a strip of
// thousands of pages that makes only the buttons in reach.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/frame/PageSelectScrollView.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::TestInput;

// Reads the strip's selected index inside the callback, so `seen` proves that the strip has stored
// the new selection before it tells its delegate. The strip is held as a raw pointer and has to
// outlive the taps.
class TapCounter : public PageSelectScrollViewDelegate {
public:
    explicit TapCounter(const PageSelectScrollView* strip) : strip_(strip) {}
    void pageSelectScrollViewClicked() override { seen.push_back(strip_->selectedTabIndex()); }
    std::vector<std::int64_t> seen;

private:
    const PageSelectScrollView* strip_;
};

class PageSelectScrollViewTest : public FrameTest {
protected:
    // A strip in the root screen, filled with `count` page titles as the file browser does.
    std::shared_ptr<PageSelectScrollView> makeStrip(double width, std::size_t count, std::int64_t selected) {
        auto strip = PageSelectScrollView::create({20, 100, width, 40});
        counter = std::make_shared<TapCounter>(strip.get());
        strip->setDelegatePageSelectScrollView(counter);
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < count; ++i)
            titles.push_back(ns::localizedFormat("custom_page_number", std::int64_t(i + 1)));
        strip->setTabItems(titles);
        strip->setSelectedTabIndex(selected);
        root->view()->addSubview(strip);
        // The setters above only store the titles and the selection; the refresh builds the
        // buttons from them, so it has to come last.
        strip->refreshView();
        return strip;
    }
    // One flag per button in list order. The tests read it by page number, which works for short
    // strips with a button for each page; the strip of thousands looks its buttons up by tag
    // instead.
    static std::vector<bool> enabled(PageSelectScrollView& strip) {
        std::vector<bool> flags;
        for (const auto& b : strip.pageButtons()) flags.push_back(b->isEnabled());
        return flags;
    }

    std::shared_ptr<TapCounter> counter;
};

TEST_F(PageSelectScrollViewTest, ThreeButtonsFitWithoutMarks) {
    auto strip = makeStrip(320, 3, 1);
    auto buttons = strip->pageButtons();
    ASSERT_EQ(buttons.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->frame(), (cg::Rect{10 + 64.0 * static_cast<double>(i), 0, 64, 40})) << i;
        EXPECT_EQ(buttons[i]->tag(), static_cast<int>(i));
    }
    EXPECT_EQ(buttons[0]->currentTitle(), "1");
    // Ten points of margin on both sides of 64-point buttons: 3 * 64 + 20 = 212, less than the
    // strip's 320, so neither mark shows.
    EXPECT_EQ(strip->scrollView()->contentSize(), (cg::Size{212, 40}));
    EXPECT_EQ(enabled(*strip), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(strip->overFlowLeftView()->isHidden());
    EXPECT_TRUE(strip->overFlowRightView()->isHidden());
    snapshot(*strip, "page-strip-three.png");
}

TEST_F(PageSelectScrollViewTest, TheMarksFollowTheScrollPositionAfterATap) {
    auto strip = makeStrip(320, 10, 0);
    EXPECT_EQ(strip->scrollView()->contentSize(), (cg::Size{660, 40}));
    EXPECT_TRUE(strip->overFlowLeftView()->isHidden());
    EXPECT_FALSE(strip->overFlowRightView()->isHidden());
    EXPECT_EQ(strip->overFlowRightView()->frame(), (cg::Rect{288, 0, 32, 40}));
    auto shot = snapshot(*strip, "page-strip-overflow.png");

    // 340 is the end of the scroll range, 660 - 320. Page 8 starts at 10 + 8 * 64 = 522, so it
    // then lies 182 points into the strip, in view for the tap.
    strip->scrollView()->setContentOffset({340, 0});
    EXPECT_FALSE(strip->overFlowRightView()->isHidden()) << "scrolling alone leaves the marks";
    TestInput::tap(strip->pageButtons()[8]);
    EXPECT_EQ(counter->seen, (std::vector<std::int64_t>{8}));
    EXPECT_EQ(strip->selectedTabIndex(), 8);
    EXPECT_FALSE(strip->overFlowLeftView()->isHidden());
    EXPECT_TRUE(strip->overFlowRightView()->isHidden());
    auto flags = enabled(*strip);
    EXPECT_FALSE(flags[8]);
    EXPECT_TRUE(flags[0]);
    snapshot(*strip, "page-strip-scrolled.png");

    TestInput::tap(strip->pageButtons()[8]);
    EXPECT_EQ(counter->seen.size(), 1u) << "the selected button cannot be tapped again";
}

TEST_F(PageSelectScrollViewTest, ASelectionBeyondTheTitlesLeavesEveryButtonEnabled) {
    // Four titles have the indexes 0 to 3, so 9 matches no button and none is disabled.
    auto strip = makeStrip(320, 4, 9);
    EXPECT_EQ(enabled(*strip), (std::vector<bool>(4, true)));
}

TEST_F(PageSelectScrollViewTest, AnEmptyListRemovesTheButtons) {
    auto strip = makeStrip(320, 10, 0);
    strip->setTabItems({});
    EXPECT_EQ(strip->pageButtons().size(), 10u) << "setters only store";
    strip->refreshView();
    EXPECT_TRUE(strip->pageButtons().empty());
    EXPECT_EQ(strip->scrollView()->contentSize(), (cg::Size{128, 40}));
}

TEST_F(PageSelectScrollViewTest, AFrameOfHeightZeroHidesTheStripOnATablet) {
    auto strip = makeStrip(320, 3, 0);
    strip->setFrame({20, 100, 320, 0});
    EXPECT_TRUE(strip->isHidden());
    // The strip shows again as soon as the height is back to 40, before any refresh, while the
    // views inside it wait for refreshView.
    strip->setFrame({20, 100, 500, 40});
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->backView()->frame().width(), 320) << "a new frame does not lay the strip out";
    strip->refreshView();
    EXPECT_EQ(strip->backView()->frame().width(), 500);
    EXPECT_EQ(strip->overFlowRightView()->frame().origin.x, 468);
}

// A folder of 100,000 entries: 4,167 pages of 24. The strip makes the buttons in reach only, yet at
// the start, the middle and the end the visible buttons stand where a full strip has them, with
// their titles and the selection, and a tap there selects that page.
TEST_F(PageSelectScrollViewTest, AStripOfThousandsOfPagesShowsAndTapsTheRightPageAnywhere) {
    constexpr std::size_t kPages = 4167;
    constexpr double kWidth = 702;
    auto strip = makeStrip(kWidth, kPages, 0);
    const double contentWidth = 64.0 * kPages + 20;
    EXPECT_EQ(strip->scrollView()->contentSize(), (cg::Size{contentWidth, 40}));
    EXPECT_EQ(strip->pageCount(), kPages);
    // About eleven buttons fit in 702 points; the limits here and in checkVisible are loose, so
    // the strip may make some beyond its edges.
    EXPECT_LT(strip->madePageButtons().size(), 100u) << "only the buttons in reach are made";

    // Each visible page has its button, placed, titled and enabled as in a full strip.
    auto checkVisible = [&](const std::string& where, double offset, std::int64_t selected) {
        const auto made = strip->madePageButtons();
        EXPECT_LT(made.size(), 200u) << where << ": buttons far out of reach are dropped";
        // The first button starts at 10, so the margin is taken off before dividing by 64. At
        // offset 0 that gives a negative value, held at 0; at the middle offset, 133012, it gives
        // 133002 / 64, page 2078.
        const auto firstVisible = static_cast<std::size_t>((offset - 10) / 64 < 0 ? 0 : (offset - 10) / 64);
        // At the end offset, 266006, the right edge gives 266698 / 64 = 4167, one past the last
        // page, because the closing margin is in view; the minimum brings it back to 4166.
        const auto lastVisible = std::min(kPages - 1, static_cast<std::size_t>((offset + kWidth - 10) / 64));
        for (std::size_t page = firstVisible; page <= lastVisible; ++page) {
            auto found = std::find_if(made.begin(), made.end(),
                                      [&](const auto& b) { return b->tag() == static_cast<int>(page); });
            // A failure here leaves the lambda before the iterator is dereferenced, but the test
            // itself goes on.
            ASSERT_NE(found, made.end()) << where << ": page " << page << " has no button";
            EXPECT_EQ((*found)->frame(), (cg::Rect{10 + 64.0 * static_cast<double>(page), 0, 64, 40}))
                << where << " " << page;
            EXPECT_EQ((*found)->currentTitle(), std::to_string(page + 1)) << where;
            EXPECT_EQ((*found)->isEnabled(), static_cast<std::int64_t>(page) != selected) << where << " " << page;
        }
    };
    checkVisible("start", 0, 0);

    struct Case {
        std::string where;
        double offset;
        std::size_t page;
    };
    // Each page is in view at its offset: page 3 starts at 202, page 2083 stands 310 points from
    // the left edge, and the last page ends 10 points before the content does.
    const std::vector<Case> cases{
        {"start", 0, 3},
        {"middle", 64.0 * 2083 - 300, 2083},
        {"end", contentWidth - kWidth, kPages - 1},
    };
    std::int64_t selected = 0;
    for (const auto& c : cases) {
        strip->scrollView()->setContentOffset({c.offset, 0});
        // Scrolling alone must not change the selection, so this check still expects the page
        // tapped in the round before; the one after the tap expects the new page.
        checkVisible(c.where, c.offset, selected);
        auto button = strip->pageButton(c.page);
        ASSERT_TRUE(button) << c.where;
        TestInput::tap(button);
        selected = static_cast<std::int64_t>(c.page);
        EXPECT_EQ(counter->seen.back(), selected) << c.where;
        EXPECT_EQ(strip->selectedTabIndex(), selected) << c.where;
        checkVisible(c.where + " after the tap", c.offset, selected);
    }
    EXPECT_EQ(counter->seen.size(), cases.size());
    EXPECT_FALSE(strip->overFlowLeftView()->isHidden());
    EXPECT_TRUE(strip->overFlowRightView()->isHidden()) << "at the end nothing lies beyond";
    snapshot(*strip, "page-strip-huge-end.png");

    // Far from the start, its buttons are gone; back there they are made with today's selection.
    const auto made = strip->madePageButtons();
    EXPECT_TRUE(std::none_of(made.begin(), made.end(), [](const auto& b) { return b->tag() == 0; }));
    strip->scrollView()->setContentOffset({0, 0});
    // Page 3 was disabled when it was last in view; with page 4166 selected now, it has to come
    // back enabled.
    checkVisible("back at the start", 0, selected);

    // The setters only store: buttons made by scrolling still show the last refresh's pages.
    strip->setTabItems({"x"});
    strip->setSelectedTabIndex(2000);
    strip->scrollView()->setContentOffset({64.0 * 2000, 0});
    // Pages 1999 to 2010 are in view, page 2000 among them. It still has to be enabled and titled
    // "2001", since the stored selection and titles wait for the refresh.
    checkVisible("after the setters", 64.0 * 2000, selected);
    strip->refreshView();
    // The one title left fits in 702 points, so the offset of 128000 has to fall back to 0.
    EXPECT_EQ(strip->scrollView()->contentOffset().x, 0) << "a short list is not shown scrolled past its end";
    EXPECT_EQ(strip->pageCount(), 1u);
    ASSERT_EQ(strip->madePageButtons().size(), 1u);
    EXPECT_EQ(strip->madePageButtons()[0]->currentTitle(), "x");
}

}  // namespace
}  // namespace frametest
