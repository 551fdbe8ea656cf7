// The page selection strip: button layout and content size, the selected button, the overflow
// marks after a rebuild and after a tap, the empty strip, and hiding by frame height.
#include <gtest/gtest.h>

#include "Classes/frame/PageSelectScrollView.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/frame/FrameTestSupport.h"

namespace frametest {
namespace {

using ui::TestInput;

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
        strip->refreshView();
        return strip;
    }
    static std::vector<bool> enabled(const PageSelectScrollView& strip) {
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
    strip->setFrame({20, 100, 500, 40});
    EXPECT_FALSE(strip->isHidden());
    EXPECT_EQ(strip->backView()->frame().width(), 320) << "a new frame does not lay the strip out";
    strip->refreshView();
    EXPECT_EQ(strip->backView()->frame().width(), 500);
    EXPECT_EQ(strip->overFlowRightView()->frame().origin.x, 468);
}

}  // namespace
}  // namespace frametest
