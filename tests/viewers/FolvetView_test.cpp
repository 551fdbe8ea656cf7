// The page-curl view on the manual clock: pages and spreads, the layers at rest and during
// turns, the leaf's geometry, tap areas, taps and drags, jumps and the page cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/viewers/FolvetTestSupport.h"

namespace {

using cg::Point;
using cg::Rect;
using ui::TestInput;

// Drives the page-curl view with simulated touches and a manual clock, and reads back which page
// each layer shows. A test calls show to set layout, page count and index, then touches the view
// or calls gotoPage, and lets time pass with TestInput::wait or settle. Layer contents, the leaf's
// edge and the recorded delegate events are compared before and after that time passes, since the
// view's state changes at once while the visible movement and the final page change follow later.
// The last tests check the page cache, including its rendering off the main thread.
constexpr double kWidth = 600;
constexpr double kHeight = 400;

struct FolvetViewTest : ::testing::Test {
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'000'000.0, false);
    // Members are initialised in declaration order, so the manual clock is installed before the
    // views are created. Moving this below them would create the views under the normal clock.
    ns::ScopedClock scoped{clock};
    std::shared_ptr<RecordingPages> pages = std::make_shared<RecordingPages>();
    std::shared_ptr<ui::View> root = std::make_shared<ui::View>(Rect{0, 0, kWidth, kHeight});
    std::shared_ptr<FolvetView> view = FolvetView::initWithFrame(Rect{0, 0, kWidth, kHeight});

    void SetUp() override { root->addSubview(view); }
    // Waits for background rendering first, because it still calls into the recorded pages. The
    // animations go next, and the main queue is drained last, so that leftover blocks run while
    // the view exists and not in the next test.
    void TearDown() override {
        view->pageCache()->waitForPrecaching();
        root->layer()->removeAllAnimationsInTree();
        drain();
    }
    static void drain() {
        // A zero timeout does not wait for new work; the loop ends when a pass finds nothing to
        // run.
        while (ns::RunLoop::main().runOnce(0)) {
        }
    }
    // Sets the layout and loads `count` pages; shows `index`.
    void show(std::int32_t mode, bool upwards, std::uint64_t count, std::uint64_t index = 0) {
        // Set before reloadData, which makes the view ask for the count; the index is applied
        // after that.
        pages->pages = count;
        view->setMode(mode);
        view->setTopBottomMode(upwards);
        view->layoutIfNeeded();
        view->setDataSource(pages);
        view->setDelegate(pages);
        view->reloadData();
        view->setCurrentPageIndex(index);
        // Events caused by the setup are dropped, so a test sees just those of its own actions.
        pages->takeEvents();
    }
    // Down and up at one point without a move or any clock time between them, so the turn is still
    // running when this returns.
    void tap(Point p) {
        auto touch = TestInput::touchDown(view, p);
        TestInput::touchUp(touch);
    }
    // A single move straight to the end point; where the finger stops decides the outcome, not its
    // path or speed.
    void drag(Point from, Point to) {
        auto touch = TestInput::touchDown(view, from);
        TestInput::touchMove(touch, view, to);
        TestInput::touchUp(touch);
    }
    // Lets the finishing move and didTurnPage run.
    void settle() { TestInput::wait(0.6); }
    // The page index seen in each of the four layers, or none. Pages are one flat colour, so a
    // mirrored or cut page reads the same: page 2 is drawn with red 24, and 24 / 8 - 1 gives 2.
    struct Shown {
        std::optional<int> left, top, reverse, bottom;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const {
        // The left layer counts as empty when hidden, whatever contents it still holds; the other
        // three are read from their contents alone.
        return {view->leftPage()->isHidden() ? std::nullopt : pageShown(*view->leftPage()), pageShown(*view->topPage()),
                pageShown(*view->topPageReverseImage()), pageShown(*view->bottomPage())};
    }
};

// googletest finds this by argument type and uses it in failure messages. The order is left, top,
// reverse, bottom, so a forward touch on page 2 prints as "- 2 2 3".
void PrintTo(const FolvetViewTest::Shown& s, std::ostream* os) {
    auto one = [&](const std::optional<int>& v) { *os << (v ? std::to_string(*v) : "-") << " "; };
    one(s.left);
    one(s.top);
    one(s.reverse);
    one(s.bottom);
}

constexpr std::optional<int> kNone = std::nullopt;

::testing::AssertionResult sameRect(const Rect& actual, const Rect& expected) {
    const double d = std::fabs(actual.origin.x - expected.origin.x) + std::fabs(actual.origin.y - expected.origin.y) +
                     std::fabs(actual.size.width - expected.size.width) +
                     std::fabs(actual.size.height - expected.size.height);
    // The four differences are added up, so the tolerance covers the whole rectangle. It absorbs
    // rounding, as in the thirds of 400.
    if (d < 1e-6) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ") is not ("
                                         << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << ")";
}

TEST_F(FolvetViewTest, CurrentPageSpreadsAndEnds) {
    struct Case {
        std::int32_t mode;
        // In spreads the current index is that of the right-hand page, so setting 3 gives 4. With
        // four pages it also gives 4, one past the last index, because the right half of the last
        // spread is empty.
        std::uint64_t count, set, current;
        bool prev, next;
        std::optional<int> left, top;
    };
    const Case cases[] = {
        {0, 5, 0, 0, false, true, kNone, 0},
        {0, 5, 4, 4, true, false, kNone, 4},
        {1, 5, 0, 0, false, true, kNone, 0},  // page 0 alone on the right
        {1, 5, 2, 2, true, true, 1, 2},
        {1, 5, 3, 4, true, false, 3, 4},      // odd index: the spread of 3 and 4
        {1, 4, 3, 4, true, false, 3, kNone},  // last spread of an even count holds one page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " count " + std::to_string(c.count) + " set " +
                     std::to_string(c.set));
        show(c.mode, false, c.count, c.set);
        EXPECT_EQ(view->currentPageIndex(), c.current);
        // Outside a jump there is no target page.
        EXPECT_EQ(view->pageIndexToGo(), FolvetView::kNoPage);
        EXPECT_EQ(view->hasPrevPage(), c.prev);
        EXPECT_EQ(view->hasNextPage(), c.next);
        // At rest the leaf's back and the page under it hold nothing; they are filled when a turn
        // begins.
        EXPECT_EQ(shown(), (Shown{c.left, c.top, kNone, kNone}));
        // An edge of 1 is a leaf lying flat and unturned, 0 a leaf fully turned.
        EXPECT_EQ(view->leafEdge(), 1);
    }
}

TEST_F(FolvetViewTest, ModeChangesKeepThePage) {
    // Index 3 is a left-hand page in spreads, so the current index moves to 4, the right-hand page
    // of the same spread.
    show(0, false, 5, 3);
    view->setMode(1);
    EXPECT_EQ(view->currentPageIndex(), 4u);
    EXPECT_EQ(view->numberOfVisiblePages(), 2u);
    // Index 4 with four pages is valid in spreads as the empty right half, but no single page has
    // it.
    show(1, false, 4, 4);
    view->setMode(0);
    EXPECT_EQ(view->currentPageIndex(), 3u);  // clamped to the last page
    EXPECT_EQ(view->numberOfVisiblePages(), 1u);
    // Layout runs before the size is read; one page now takes the whole 600 by 400.
    view->layoutIfNeeded();
    EXPECT_EQ(view->pageSize(), (cg::Size{kWidth, kHeight}));
    EXPECT_EQ(shown(), (Shown{kNone, 3, kNone, kNone}));
}

TEST_F(FolvetViewTest, EffectiveDirectionFollowsTheSinglePageOverride) {
    struct Case {
        std::int32_t mode;
        bool stored;
        std::int64_t inSinglePage;
        bool upwards;
    };
    // The override counts in single-page mode alone: 2 forces upwards, 1 forces sideways, and 0 or
    // 3 leaves the stored direction. In spreads the stored direction holds whatever the override
    // says.
    const Case cases[] = {
        {0, false, 2, true}, {0, true, 1, false}, {0, true, 0, true},   {0, false, 3, false},
        {1, false, 2, false}, {1, true, 1, true},  {1, false, 0, false},
    };
    for (const Case& c : cases) {
        view->setMode(c.mode);
        view->setTopBottomMode(c.stored);
        view->setTopBottomModeInSinglePage(c.inSinglePage);
        EXPECT_EQ(view->topBottomMode(), c.upwards) << c.mode << " " << c.stored << " " << c.inSinglePage;
    }
}

TEST_F(FolvetViewTest, LayerFramesAndShadowsFollowTheLeaf) {
    struct Case {
        std::int32_t mode;
        bool upwards;
        double edge;
        Rect top, reverse, bottom, topShadow, shading, bottomShadow;
        // Grows with the turned part and is full from a quarter on: at 0.9 it is 4 × 0.1 = 0.4, at
        // 0.75 already 1, and at rest 0.
        double shadowOpacity;
    };
    // With a page 600 wide and the edge at 0.75, the leaf keeps 450 and its back is the other 150,
    // starting at 600 × (2 × 0.75 - 1) = 300. The leaf's shadow is 80 deep and ends where the back
    // begins, at 220. The shading is placed inside the back and ends 2 points beyond it: 50 + 102
    // = 152. The bottom shadow is placed inside the bottom page, so in the sideways spread it
    // starts at 150, not 450.
    const Case cases[] = {
        {0, false, 0.75, {0, 0, 450, 400}, {300, 0, 150, 400}, {0, 0, 600, 400}, {220, 0, 80, 400}, {50, 0, 102, 400},
         {450, 0, 80, 400}, 1},
        {0, false, 0.9, {0, 0, 540, 400}, {480, 0, 60, 400}, {0, 0, 600, 400}, {400, 0, 80, 400}, {-40, 0, 102, 400},
         {540, 0, 80, 400}, 0.4},
        {1, false, 0.5, {300, 0, 150, 400}, {300, 0, 150, 400}, {300, 0, 300, 400}, {220, 0, 80, 400},
         {50, 0, 102, 400}, {150, 0, 80, 400}, 1},
        {0, true, 0.75, {0, 0, 600, 300}, {0, 200, 600, 100}, {0, 0, 600, 400}, {0, 120, 600, 80}, {0, 0, 600, 102},
         {0, 300, 600, 80}, 1},
        {1, true, 0.25, {0, 200, 600, 50}, {0, 100, 600, 150}, {0, 200, 600, 200}, {0, 20, 600, 80},
         {0, 50, 600, 102}, {0, 50, 600, 80}, 1},
        {1, true, 1, {0, 200, 600, 200}, {0, 400, 600, 0}, {0, 200, 600, 200}, {0, 320, 600, 80}, {0, -100, 600, 102},
         {0, 200, 600, 80}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.upwards ? " upwards " : " sideways ") +
                     std::to_string(c.edge));
        show(c.mode, c.upwards, 6, 2);
        view->setLeafEdge(c.edge);
        EXPECT_TRUE(sameRect(view->topPage()->frame(), c.top));
        EXPECT_TRUE(sameRect(view->topPageReverse()->frame(), c.reverse));
        EXPECT_TRUE(sameRect(view->bottomPage()->frame(), c.bottom));
        EXPECT_TRUE(sameRect(view->topPageShadow()->frame(), c.topShadow));
        EXPECT_TRUE(sameRect(view->topPageReverseShading()->frame(), c.shading));
        EXPECT_TRUE(sameRect(view->bottomPageShadow()->frame(), c.bottomShadow));
        // The image fills the back in the back's own coordinates, hence the zero origin.
        const Rect reverseBounds{0, 0, c.reverse.size.width, c.reverse.size.height};
        EXPECT_TRUE(sameRect(view->topPageReverseImage()->frame(), reverseBounds));
        EXPECT_TRUE(sameRect(view->topPageOverlay()->frame(), Rect{0, 0, c.top.size.width, c.top.size.height}));
        // The four layers fade together. The casts give the braced list a single element type,
        // without which the loop could not deduce one.
        for (const ui::Layer* layer : {static_cast<ui::Layer*>(view->topPageShadow().get()), view->topPageOverlay().get(),
                                       view->leftPageOverlay().get(), static_cast<ui::Layer*>(view->bottomPageShadow().get())}) {
            EXPECT_DOUBLE_EQ(layer->opacity(), c.shadowOpacity);
        }
        EXPECT_EQ(view->leftPage()->isHidden(), c.mode == 0);
        // The left half of the spread, or its upper half when turning upwards, keeps its full size
        // whatever the edge is.
        if (c.mode == 1) {
            EXPECT_TRUE(sameRect(view->leftPage()->frame(), c.upwards ? Rect{0, 0, 600, 200} : Rect{0, 0, 300, 400}));
        }
    }
}

// A single page shows its own mirrored picture on the back, under a wash of 0.8, like print seen
// through paper. In spreads the back is the next page itself, so it is neither mirrored nor
// washed. The gravities do not resize the picture, so a shrinking layer cuts the page instead of
// squeezing it.
TEST_F(FolvetViewTest, ViewingModesSetGravityWashAndMirror) {
    struct Case {
        std::int32_t mode;
        bool upwards;
        ui::ContentsGravity page, back;
        double wash;
        cg::AffineTransform mirror;
        cg::Point shadowStart, shadowEnd;
    };
    const Case cases[] = {
        {0, false, ui::ContentsGravity::Left, ui::ContentsGravity::Right, 0.8, {-1, 0, 0, 1, 0, 0}, {1, 0.5}, {0, 0.5}},
        {1, false, ui::ContentsGravity::Left, ui::ContentsGravity::Left, 0, {}, {1, 0.5}, {0, 0.5}},
        {0, true, ui::ContentsGravity::Bottom, ui::ContentsGravity::Top, 0.8, {1, 0, 0, -1, 0, 0}, {0.5, 1}, {0.5, 0}},
        {1, true, ui::ContentsGravity::Bottom, ui::ContentsGravity::Bottom, 0, {}, {0.5, 1}, {0.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.upwards ? " upwards" : " sideways"));
        view->setMode(c.mode);
        view->setTopBottomMode(c.upwards);
        EXPECT_EQ(view->topPage()->contentsGravity(), c.page);
        EXPECT_EQ(view->leftPage()->contentsGravity(), c.page);
        EXPECT_EQ(view->topPageReverseImage()->contentsGravity(), c.back);
        // Stops the test here when there is no colour, because the next line dereferences it.
        ASSERT_TRUE(view->topPageReverseOverlay()->backgroundColor().has_value());
        EXPECT_NEAR(view->topPageReverseOverlay()->backgroundColor()->alphaComponent(), c.wash, 1e-9);
        EXPECT_EQ(view->topPageReverseImage()->affineTransform(), c.mirror);
        EXPECT_EQ(view->topPageShadow()->startPoint(), c.shadowStart);
        EXPECT_EQ(view->topPageShadow()->endPoint(), c.shadowEnd);
        // The two shadows run in opposite directions, each starting at its own side of the fold.
        EXPECT_EQ(view->bottomPageShadow()->startPoint(), c.shadowEnd);
    }
}

TEST_F(FolvetViewTest, TapAreasAreAThirdOfAPageDeep) {
    struct Case {
        std::int32_t mode;
        bool upwards;
        Rect next, prev;
    };
    // A spread splits the height between two pages, so a third of one page is a sixth of the view:
    // about 66.7 points against 133.3 for a single page.
    const double third = kHeight / 3, sixth = kHeight / 6;
    const Case cases[] = {
        {0, false, {400, 0, 200, 400}, {0, 0, 200, 400}},
        {1, false, {500, 0, 100, 400}, {0, 0, 100, 400}},  // a sixth of the view's width
        {0, true, {0, kHeight - third, 600, third}, {0, 0, 600, third}},
        {1, true, {0, kHeight - sixth, 600, sixth}, {0, 0, 600, sixth}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.upwards ? " upwards" : " sideways"));
        show(c.mode, c.upwards, 6, 2);
        EXPECT_TRUE(sameRect(view->nextPageRect(), c.next));
        EXPECT_TRUE(sameRect(view->prevPageRect(), c.prev));
        // The hints cover exactly the areas that react to a tap.
        EXPECT_TRUE(sameRect(view->nextPageHint()->frame(), c.next));
        EXPECT_TRUE(sameRect(view->prevPageHint()->frame(), c.prev));
    }
}

TEST_F(FolvetViewTest, ATapInEachAreaTurnsOneStep) {
    struct Case {
        std::int32_t mode;
        bool upwards;
        Point next, prev;
        // The steps are 1 for single pages and 2 for spreads: from 2 to 3, or from 2 to 4, and
        // back to 2.
        std::uint64_t from, forward, back;
    };
    const Case cases[] = {
        {0, false, {590, 200}, {10, 200}, 2, 3, 2},
        {1, false, {590, 200}, {10, 200}, 2, 4, 2},
        {0, true, {300, 390}, {300, 10}, 2, 3, 2},
        {1, true, {300, 390}, {300, 10}, 2, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.upwards ? " upwards" : " sideways"));
        show(c.mode, c.upwards, 6, c.from);
        tap(c.next);
        // The lock lasts from the lift until the leaf has settled, and "did" is reported just
        // after the animation, so both are checked on either side of settle.
        EXPECT_TRUE(view->interactionLocked());
        EXPECT_EQ(pages->takeEvents(),
                  (std::vector<std::string>{"scroll off", "scroll on", "will " + std::to_string(c.forward)}));
        settle();
        EXPECT_FALSE(view->interactionLocked());
        EXPECT_EQ(view->currentPageIndex(), c.forward);
        EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"did " + std::to_string(c.forward)}));
        // Works only after the settle above; a touch during the running turn would be ignored.
        tap(c.prev);
        settle();
        EXPECT_EQ(view->currentPageIndex(), c.back);
        EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"scroll off", "scroll on",
                                                                 "will " + std::to_string(c.back),
                                                                 "did " + std::to_string(c.back)}));
        EXPECT_EQ(view->leafEdge(), 1);
    }
}

TEST_F(FolvetViewTest, NoTurnPastEitherEnd) {
    show(0, false, 5, 4);
    tap({590, 200});  // no next page
    settle();
    EXPECT_EQ(view->currentPageIndex(), 4u);
    // No turn begins, so scrolling is not switched off, yet the end of the touch still reports it
    // as on.
    EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"scroll on"}));
    show(1, false, 5, 0);
    tap({10, 200});  // no previous spread
    tap({300, 200});  // outside both areas
    settle();
    EXPECT_EQ(view->currentPageIndex(), 0u);
    // One event for each of the two taps, and no "will" or "did".
    EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"scroll on", "scroll on"}));
}

TEST_F(FolvetViewTest, LayersShowTheTurningPages) {
    // Single pages at 2: forward, the leaf is 2 over 3 (its back shows 2 mirrored); backward,
    // the leaf is 1, fully turned, its back 1 over 2.
    show(0, false, 6, 2);
    auto forward = TestInput::touchDown(view, {590, 200});
    EXPECT_EQ(shown(), (Shown{kNone, 2, 2, 3}));
    // A forward leaf starts flat and a backward one fully turned, so both begin with what was on
    // screen before the touch.
    EXPECT_EQ(view->leafEdge(), 1);
    EXPECT_TRUE(view->touchIsActive());
    EXPECT_DOUBLE_EQ(view->nextPageHint()->alpha(), FolvetView::kHintAlpha);
    TestInput::touchCancel(forward);
    settle();
    // The cancelled touch had not moved and so ends like a tap, which turns the page; the view is
    // set back to page 2 for the backward case.
    show(0, false, 6, 2);
    auto back = TestInput::touchDown(view, {10, 200});
    EXPECT_EQ(shown(), (Shown{kNone, 1, 1, 2}));
    EXPECT_EQ(view->leafEdge(), 0);
    EXPECT_DOUBLE_EQ(view->prevPageHint()->alpha(), FolvetView::kHintAlpha);
    TestInput::touchUp(back);
    settle();

    // Spreads at 2: forward, 1 | 2 with the leaf's back 3 over 4; backward, nothing | 0, back 1 over 2.
    show(1, false, 6, 2);
    forward = TestInput::touchDown(view, {590, 200});
    EXPECT_EQ(shown(), (Shown{1, 2, 3, 4}));
    TestInput::touchUp(forward);
    settle();
    EXPECT_EQ(shown(), (Shown{3, 4, kNone, kNone}));
    back = TestInput::touchDown(view, {10, 200});
    // Going back from 4 uses the same four pages as going forward from 2, because it is the same
    // leaf turned the other way.
    EXPECT_EQ(shown(), (Shown{1, 2, 3, 4}));
    TestInput::touchUp(back);
    settle();
    EXPECT_EQ(view->currentPageIndex(), 2u);
}

TEST_F(FolvetViewTest, DragsCompletePastTheMiddleAndReturnBeforeIt) {
    struct Case {
        const char* name;
        std::uint64_t from;
        Point start, end;
        std::uint64_t to;
        bool turned;
    };
    // The middle is x = 300. A forward drag to 200 leaves the edge at a third and completes, while
    // one to 400 leaves it at two thirds and returns. The last two rows sit on the tap limit: 10
    // points still count as a tap and turn the page, while 11 points are a drag that ends at 579,
    // well before the middle, and so returns.
    const Case cases[] = {
        {"forward past the middle", 2, {590, 200}, {200, 200}, 3, true},
        {"forward before the middle", 2, {590, 200}, {400, 200}, 2, false},
        {"backward past the middle", 2, {10, 200}, {400, 200}, 1, true},
        {"backward before the middle", 2, {10, 200}, {200, 200}, 2, false},
        {"10 points is a tap", 2, {590, 200}, {580, 200}, 3, true},
        {"11 points is a drag", 2, {590, 200}, {579, 200}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(0, false, 6, c.from);
        drag(c.start, c.end);
        // The page the turn aims at, taken from the side where the drag starts. "will" names it
        // even when the leaf then falls back; "did" follows only a completed turn.
        const std::uint64_t target = c.start.x > 300 ? c.from + 1 : c.from - 1;
        // Read before settling, since the flag is cleared once the leaf is back at rest.
        EXPECT_EQ(view->dragCancelled(), !c.turned);
        settle();
        EXPECT_EQ(view->currentPageIndex(), c.to);
        EXPECT_FALSE(view->dragCancelled());
        EXPECT_EQ(view->leafEdge(), 1);
        std::vector<std::string> expected{"scroll off", "scroll on", "will " + std::to_string(target)};
        if (c.turned) expected.push_back("did " + std::to_string(c.to));
        EXPECT_EQ(pages->takeEvents(), expected);
    }
}

TEST_F(FolvetViewTest, TheLeafFollowsTheFingerAndFinishesInAQuarterSecond) {
    show(0, true, 6, 2);
    auto touch = TestInput::touchDown(view, {300, 390});
    TestInput::touchMove(touch, view, {300, 100});
    // The finger is at 100 of 400 points, so the edge is 0.25. The view's own value changes at
    // once; the presentation layer catches up with the clock.
    EXPECT_DOUBLE_EQ(view->leafEdge(), 0.25);
    // The finger's move animates over 0.07 s from where the leaf was.
    EXPECT_NEAR(view->topPage()->presentation().bounds.size.height, 400, 1e-6);
    // Longer than the 0.07 s of the move, so the visible leaf has reached the finger: 0.25 × 400 =
    // 100.
    TestInput::wait(0.1);
    EXPECT_NEAR(view->topPage()->presentation().bounds.size.height, 100, 1e-6);
    TestInput::touchUp(touch);
    // Set to its final value on lifting, while the visible leaf still stands at 100.
    EXPECT_EQ(view->leafEdge(), 0);
    // Half of the quarter second, so the height must lie strictly between 100 and 0. The exact
    // value depends on the timing curve and is not fixed here.
    TestInput::wait(0.125);
    const double midway = view->topPage()->presentation().bounds.size.height;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 100);
    settle();
    EXPECT_EQ(view->currentPageIndex(), 3u);
}

TEST_F(FolvetViewTest, ACancelledTouchEndsLikeALiftedOne) {
    show(0, false, 6, 2);
    auto touch = TestInput::touchDown(view, {590, 200});
    // At 100 the leaf is past the middle, so the cancelled touch has to complete the turn rather
    // than undo it.
    TestInput::touchMove(touch, view, {100, 200});
    TestInput::touchCancel(touch);
    EXPECT_FALSE(view->touchIsActive());
    settle();
    EXPECT_EQ(view->currentPageIndex(), 3u);
    EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"scroll off", "scroll on", "will 3", "did 3"}));
    EXPECT_DOUBLE_EQ(view->nextPageHint()->alpha(), 0);
}

TEST_F(FolvetViewTest, TouchesAreIgnoredWhileATurnFinishes) {
    show(0, false, 6, 2);
    tap({590, 200});
    // Arrives while the first turn holds the lock; if it counted, the view would end at page 4.
    tap({590, 200});
    settle();
    EXPECT_EQ(view->currentPageIndex(), 3u);
}

TEST_F(FolvetViewTest, GotoPageJumpsInTwoSteps) {
    show(1, false, 5, 0);
    // The argument is a page number counted from 1, so 4 means index 3, and the current index
    // becomes 4, the right-hand page of that spread.
    view->gotoPage(4);  // the spread of indexes 3 and 4
    EXPECT_EQ(view->pageIndexToGo(), 4u);
    // The leaf goes straight from the present spread to the target: 0 on its front, 3 on its back
    // and 4 below. The spread of 1 and 2 in between is not shown.
    EXPECT_EQ(shown(), (Shown{kNone, 0, 3, 4}));
    EXPECT_TRUE(pages->takeEvents().empty());
    // Just over a quarter second, which ends the first step. "will" comes there and not at the
    // call, and "did" after the second step.
    TestInput::wait(0.26);
    EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"will 4"}));
    EXPECT_EQ(view->leafEdge(), 0);
    TestInput::wait(0.26);
    EXPECT_EQ(view->currentPageIndex(), 4u);
    EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"did 4"}));

    // Page 5 is index 4, which is already on screen. None of the four numbers may start a turn or
    // send an event.
    for (std::int64_t page : {5, 0, 6, -1}) {  // the current spread, and numbers outside 1...5
        view->gotoPage(page);
        settle();
        EXPECT_EQ(view->currentPageIndex(), 4u) << page;
        EXPECT_TRUE(pages->takeEvents().empty()) << page;
    }

    view->gotoPage(1);  // backward: the leaf starts fully turned
    EXPECT_EQ(view->leafEdge(), 0);
    // The same layers as in the jump forward, since the leaf between the two spreads is the same;
    // just the starting edge differs.
    EXPECT_EQ(shown(), (Shown{kNone, 0, 3, 4}));
    settle();
    EXPECT_EQ(view->currentPageIndex(), 0u);
    EXPECT_EQ(pages->takeEvents(), (std::vector<std::string>{"will 0", "did 0"}));
}

TEST_F(FolvetViewTest, TheCacheKeepsAWindowAndRendersAheadOffTheMainThread) {
    show(1, false, 10, 2);
    tap({590, 200});
    settle();
    ASSERT_EQ(view->currentPageIndex(), 4u);
    // Rendering ahead runs on another thread, so the cache and the list of renders are complete
    // only after this wait.
    view->pageCache()->waitForPrecaching();
    const auto cached = view->pageCache()->cachedPageIndexes();
    // The window reaches three pages to either side: 4 - 3 = 1 at the lower end. Page 7 would fit
    // too, but only the next spread, 5 and 6, is rendered ahead.
    EXPECT_EQ(cached, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    std::set<std::uint64_t> ahead;
    {
        // The render list is also written by the background thread, so it is read under its lock.
        std::lock_guard guard(pages->lock);
        for (const auto& [index, onMain] : pages->renders)
            if (!onMain) ahead.insert(index);
    }
    // Pages 3 and 4 are missing here because the turn itself needed them at once and rendered them
    // on the main thread.
    EXPECT_EQ(ahead, (std::set<std::uint64_t>{5, 6}));

    // Back from 4 to 2 renders 0 ahead (2 - 3 is no page); the window keeps 0 to 5.
    tap({10, 200});
    settle();
    view->pageCache()->waitForPrecaching();
    // At 2 the window ends at 2 + 3 = 5, so page 6 is dropped.
    EXPECT_EQ(view->pageCache()->cachedPageIndexes(), (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
    // Pages that stayed in the window were rendered once.
    std::map<std::uint64_t, int> counts;
    {
        std::lock_guard guard(pages->lock);
        for (const auto& [index, onMain] : pages->renders) ++counts[index];
    }
    // A count of 2 would mean that turning back rendered a page the cache still held.
    for (std::uint64_t index = 1; index <= 6; ++index) EXPECT_EQ(counts[index], 1) << index;
}

TEST(FolvetCache, AnEmptyPageSizeRendersAndCachesNothing) {
    auto pages = std::make_shared<RecordingPages>();
    // The last size is not zero, but its width of 0.5 is cut to 0 whole pixels, so it counts as
    // empty as well.
    for (cg::Size size : {cg::Size{0, 0}, cg::Size{100, 0}, cg::Size{0.5, 40}}) {
        auto cache = FolvetCache::initWithPageSize(size);
        cache->setDataSource(pages);
        EXPECT_EQ(cache->cachedImageForPageIndex(1), nullptr);
        EXPECT_TRUE(cache->cachedPageIndexes().empty());
    }
    // The data source must not be asked at all, not merely have its result thrown away.
    EXPECT_TRUE(pages->renders.empty());
    auto cache = FolvetCache::initWithPageSize({10.7, 20.2});
    cache->setDataSource(pages);
    auto image = cache->cachedImageForPageIndex(3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 10);  // whole pixels
    EXPECT_EQ(image->pixelHeight(), 20);
    // The same image object, so the second request came from the cache.
    EXPECT_EQ(cache->cachedImageForPageIndex(3), image);
    // Images made for the old size no longer fit, so a new size empties the cache.
    cache->setPageSize({20, 20});
    EXPECT_TRUE(cache->cachedPageIndexes().empty());
}

}  // namespace
