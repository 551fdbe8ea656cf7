// View animations on a manual clock: model values at once, presentation values over time,
// completions in order, superseded and removed animations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/Transaction.h"
#include "platform/uikit/View.h"

namespace {

using cg::Rect;
using ui::View;
using ui::ViewAnimationOptions;

struct AnimationTest : ::testing::Test {
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'000'000.0, false);
    ns::ScopedClock scoped{clock};
    std::shared_ptr<View> root = std::make_shared<View>(Rect{0, 0, 400, 400});
    std::shared_ptr<View> view = std::make_shared<View>(Rect{0, 0, 100, 100});
    std::vector<std::string> log;

    void SetUp() override {
        root->addSubview(view);
        drain();
    }
    void TearDown() override {
        root->layer()->removeAllAnimationsInTree();
        drain();
        EXPECT_EQ(ui::Animator::shared().runningCount(), 0u);
    }
    static void drain() {
        while (ns::RunLoop::main().runOnce(0)) {
        }
    }
    void advance(double seconds) {
        clock->advance(seconds);
        drain();
    }
    std::function<void(bool)> record(const std::string& name) {
        return [this, name](bool finished) { log.push_back(name + (finished ? ":done" : ":cut")); };
    }
};

TEST_F(AnimationTest, ModelChangesAtOncePresentationMovesWithTheClock) {
    View::animate(
        1.0, 0, ViewAnimationOptions::CurveLinear,
        [&] {
            view->setFrame({100, 0, 100, 100});
            view->setAlpha(0);
            view->setBackgroundColor(ui::Color::rgba(1, 0, 0, 1));
        },
        record("move"));
    EXPECT_EQ(view->frame(), (Rect{100, 0, 100, 100}));
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_NEAR(view->layer()->presentation().position.x, 50, 1e-9);

    advance(0.5);
    ui::LayerState mid = view->layer()->presentation();
    EXPECT_NEAR(mid.position.x, 100, 1e-6);
    EXPECT_NEAR(mid.opacity, 0.5, 1e-6);
    ASSERT_TRUE(mid.backgroundColor.has_value());
    EXPECT_NEAR(mid.backgroundColor->alphaComponent(), 0.5, 1e-6);
    EXPECT_NEAR(mid.backgroundColor->redComponent(), 1, 1e-6);  // fades in without passing through black
    EXPECT_TRUE(log.empty());

    advance(0.6);
    EXPECT_EQ(log, (std::vector<std::string>{"move:done"}));
    EXPECT_EQ(view->layer()->presentation().position.x, 150);
    EXPECT_FALSE(view->layer()->hasAnimations());
}

TEST_F(AnimationTest, CurvesShapeTheProgress) {
    struct Case {
        unsigned option;
        double low, high;  // bounds of the progress at a quarter of the time
    };
    const Case cases[] = {
        {ViewAnimationOptions::CurveLinear, 0.2499, 0.2501},
        {ViewAnimationOptions::CurveEaseIn, 0.05, 0.15},
        {ViewAnimationOptions::CurveEaseOut, 0.35, 0.5},
        {ViewAnimationOptions::CurveEaseInOut, 0.05, 0.2},
    };
    for (const auto& c : cases) {
        view->setAlpha(0);
        View::animate(1.0, 0, c.option, [&] { view->setAlpha(1); });
        advance(0.25);
        double progress = view->layer()->presentation().opacity;
        EXPECT_GT(progress, c.low) << c.option;
        EXPECT_LT(progress, c.high) << c.option;
        advance(1);
    }
    // Ease-in-out is symmetric about the middle.
    view->setAlpha(0);
    View::animate(1.0, [&] { view->setAlpha(1); });
    advance(0.5);
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-4);
}

TEST_F(AnimationTest, RotationsInterpolateByAngleNotByMatrixEntries) {
    View::animate(1.0, 0, ViewAnimationOptions::CurveLinear,
                  [&] { view->setTransform(cg::AffineTransform::makeRotation(M_PI / 2)); });
    advance(0.5);
    cg::AffineTransform shown = view->layer()->presentation().transform.affine();
    cg::AffineTransform expected = cg::AffineTransform::makeRotation(M_PI / 4);
    EXPECT_NEAR(shown.a, expected.a, 1e-6);
    EXPECT_NEAR(shown.b, expected.b, 1e-6);
    EXPECT_NEAR(shown.c, expected.c, 1e-6);
    EXPECT_NEAR(shown.d, expected.d, 1e-6);
    advance(1);
}

TEST_F(AnimationTest, CompletionsComeInCommitOrderAfterTheirTime) {
    auto other = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto third = std::make_shared<View>(Rect{0, 0, 10, 10});
    root->addSubview(other);
    root->addSubview(third);
    View::animate(
        0.5, [&] { view->setAlpha(0.5); }, record("a"));
    View::animate(
        0.5, [&] { other->setAlpha(0.5); }, record("b"));
    View::animate(
        0.2, [&] { third->setAlpha(0.5); }, record("short"));
    View::animate(
        0.5, [] {}, record("nothing"));  // changes nothing: ends on the next turn
    EXPECT_TRUE(log.empty());            // never from inside animate()
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"nothing:done"}));
    advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"nothing:done", "short:done"}));
    advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"nothing:done", "short:done", "a:done", "b:done"}));
}

TEST_F(AnimationTest, ASupersededAnimationEndsUnfinishedAndTheNextStartsWhereItWas) {
    View::animate(
        1.0, 0, ViewAnimationOptions::CurveLinear, [&] { view->setAlpha(0); }, record("out"));
    advance(0.3);
    View::animate(
        1.0, 0, ViewAnimationOptions::CurveLinear, [&] { view->setAlpha(1); }, record("in"));
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.7, 1e-6);  // no jump
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"out:cut"}));
    advance(0.5);
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.85, 1e-6);
    advance(0.6);
    EXPECT_EQ(log, (std::vector<std::string>{"out:cut", "in:done"}));

    // Setting a value twice inside one block is one animation, which finishes.
    View::animate(
        1.0, 0, ViewAnimationOptions::CurveLinear,
        [&] {
            view->setAlpha(0.5);
            view->setAlpha(0);
        },
        record("twice"));
    advance(0.5);
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-6);
    advance(0.6);
    EXPECT_EQ(log.back(), "twice:done");
}

TEST_F(AnimationTest, RemovingTheViewEndsItsAnimationsUnfinished) {
    auto leaf = std::make_shared<View>();
    view->addSubview(leaf);
    View::animate(
        1.0,
        [&] {
            leaf->setCenter({50, 50});
        },
        record("leaf"));
    View::animate(
        1.0, [&] { root->setAlpha(0.5); }, record("root"));
    advance(0.2);
    view->removeFromSuperview();  // takes leaf with it
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"leaf:cut"}));
    advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"leaf:cut", "root:done"}));
}

TEST_F(AnimationTest, DelayHoldsTheStartValue) {
    View::animate(
        0.5, 1.0, ViewAnimationOptions::CurveLinear,
        [&] {
            view->setCenter({150, 50});
        },
        record("late"));
    advance(0.9);
    EXPECT_NEAR(view->layer()->presentation().position.x, 50, 1e-6);
    advance(0.35);
    EXPECT_NEAR(view->layer()->presentation().position.x, 100, 1e-6);
    EXPECT_TRUE(log.empty());
    advance(0.3);
    EXPECT_EQ(log, (std::vector<std::string>{"late:done"}));
}

TEST_F(AnimationTest, LayerValuesOfAViewAnimateButPlainLayersChangeAtOnce) {
    auto plain = std::make_shared<ui::Layer>();
    view->layer()->addSublayer(plain);
    view->layer()->setOpacity(0.5);
    view->layer()->setTransform(cg::Transform3D::makeScale(1.3, 1.3, 1));
    View::animate(0.2, 0, ViewAnimationOptions::CurveLinear, [&] {
        view->layer()->setOpacity(1);
        view->layer()->setTransform(cg::Transform3D{});
        plain->setOpacity(0.25);
    });
    advance(0.1);
    ui::LayerState mid = view->layer()->presentation();
    EXPECT_NEAR(mid.opacity, 0.75, 1e-6);
    EXPECT_NEAR(mid.transform.m11, 1.15, 1e-6);
    EXPECT_EQ(plain->presentation().opacity, 0.25);
    advance(0.2);
}

// Begin/commit style, with a delegate and handlers.
class StopRecorder : public ui::AnimationDelegate {
public:
    std::vector<std::string>* log = nullptr;
    void animationWillStart(const std::string& id, void*) override { log->push_back("start " + id); }
    void animationDidStop(const std::string& id, bool finished, void* context) override {
        log->push_back("stop " + id + (finished ? " finished " : " cut ") +
                       *static_cast<std::string*>(context));
    }
};

TEST_F(AnimationTest, BeginCommitStyleCallsTheDelegateWithItsNameAndContext) {
    auto delegate = std::make_shared<StopRecorder>();
    delegate->log = &log;
    std::string context = "ctx";
    View::beginAnimations("IMAGE SHOW", &context);
    View::setAnimationDuration(0.5);
    View::setAnimationCurve(ui::ViewAnimationCurve::EaseIn);
    View::setAnimationDelegate(delegate);
    View::setAnimationDidStopSelector([&](const std::string& id, bool finished, void*) {
        log.push_back("handler " + id + (finished ? " 1" : " 0"));
    });
    view->setAlpha(0.2);
    View::commitAnimations();
    EXPECT_EQ(view->alpha(), 0.2);
    advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string>{"start IMAGE SHOW"}));
    advance(0.2);
    EXPECT_EQ(log, (std::vector<std::string>{"start IMAGE SHOW", "stop IMAGE SHOW finished ctx",
                                             "handler IMAGE SHOW 1"}));
}

TEST_F(AnimationTest, WithoutAnimationChangesAreImmediateAndCompletionsStillCome) {
    View::performWithoutAnimation([&] {
        View::animate(
            1.0, [&] { view->setAlpha(0.3); }, record("inner"));
    });
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_EQ(view->layer()->presentation().opacity, 0.3);
    View::setAnimationsEnabled(false);
    View::animate(
        1.0, [&] { view->setAlpha(0.6); }, record("disabled"));
    View::setAnimationsEnabled(true);
    EXPECT_FALSE(view->layer()->hasAnimations());
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"inner:done", "disabled:done"}));
}

TEST_F(AnimationTest, RepeatingAutoreversingAnimationRunsUntilRemoved) {
    View::animate(
        1.0, 0,
        ViewAnimationOptions::Repeat | ViewAnimationOptions::Autoreverse | ViewAnimationOptions::CurveLinear,
        [&] { view->setAlpha(0); }, record("pulse"));
    advance(1.5);  // on the way back
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-6);
    advance(0.25);
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.75, 1e-6);
    advance(10);
    EXPECT_TRUE(log.empty());
    view->layer()->removeAllAnimations();
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"pulse:cut"}));
    EXPECT_EQ(view->layer()->presentation().opacity, 0);
}

}  // namespace

namespace {

TEST(Transaction, CompletionRunsFromTheRunLoopAfterTheOutermostCommit) {
    std::vector<std::string> log;
    auto layer = std::make_shared<ui::Layer>();
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    ui::Transaction::setCompletionBlock([&] { log.push_back("outer"); });
    ui::Transaction::begin();
    EXPECT_TRUE(ui::Transaction::disableActions());  // inherited
    ui::Transaction::setCompletionBlock([&] { log.push_back("inner"); });
    layer->setOpacity(0.5);
    ui::Transaction::commit();
    EXPECT_EQ(layer->presentation().opacity, 0.5);  // plain layers change at once
    while (ns::RunLoop::main().runOnce(0)) {
    }
    EXPECT_TRUE(log.empty());
    ui::Transaction::commit();
    EXPECT_FALSE(ui::Transaction::disableActions());
    EXPECT_TRUE(log.empty());
    while (ns::RunLoop::main().runOnce(0)) {
    }
    EXPECT_EQ(log, (std::vector<std::string>{"inner", "outer"}));  // in commit order
}

}  // namespace
