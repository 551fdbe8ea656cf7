// Plain layers in explicit transactions animate over the transaction's duration; with actions
// disabled, outside a transaction, and for views' layers they change at once. A layer's speed
// scales the time of its animations.
#include <gtest/gtest.h>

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

struct LayerTransactionTest : ::testing::Test {
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'000'000.0, false);
    ns::ScopedClock scoped{clock};
    std::shared_ptr<ui::View> view = std::make_shared<ui::View>(Rect{0, 0, 100, 100});
    std::shared_ptr<ui::Layer> layer = std::make_shared<ui::Layer>();
    std::vector<std::string> log;

    void SetUp() override {
        layer->setFrame({0, 0, 100, 100});
        view->layer()->addSublayer(layer);
    }
    void TearDown() override {
        view->layer()->removeAllAnimationsInTree();
        drain();
        EXPECT_EQ(ui::Animator::shared().runningCount(), 0u);
    }
    static void drain() {
        while (ns::RunLoop::main().runOnce(0)) {
        }
    }
    void advance(double seconds) {
        clock->advance(seconds);
        ui::Animator::shared().tick();
        drain();
    }
};

TEST_F(LayerTransactionTest, PlainLayersAnimateOverTheTransactionsDuration) {
    ui::Transaction::begin();
    ui::Transaction::setCompletionBlock([&] { log.push_back("done"); });
    layer->setOpacity(0);
    layer->setFrame({200, 0, 100, 100});
    ui::Transaction::commit();
    EXPECT_EQ(layer->opacity(), 0);  // the model at once
    EXPECT_EQ(layer->presentation().opacity, 1);
    advance(0.125);  // half of the default 0.25 s, where the ease-in-ease-out curve is at half
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-6);
    EXPECT_NEAR(layer->presentation().position.x, 150, 1e-6);
    EXPECT_TRUE(log.empty());
    advance(0.13);
    EXPECT_EQ(layer->presentation().opacity, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(LayerTransactionTest, ADurationOfItsOwnAndNestedTransactionsInheritIt) {
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(0.07);
    ui::Transaction::begin();
    EXPECT_DOUBLE_EQ(ui::Transaction::animationDuration(), 0.07);
    layer->setOpacity(0.5);
    ui::Transaction::commit();
    EXPECT_EQ(layer->presentation().opacity, 1);  // starts with the outermost commit
    ui::Transaction::commit();
    advance(0.035);
    EXPECT_NEAR(layer->presentation().opacity, 0.75, 1e-6);
    advance(0.04);
    EXPECT_FALSE(layer->hasAnimations());
}

TEST_F(LayerTransactionTest, ChangesAreImmediateWithoutAnAnimatingTransaction) {
    struct Case {
        const char* name;
        bool transaction;
        bool disable;
        bool viewLayer;
    };
    const Case cases[] = {
        {"actions disabled", true, true, false},
        {"no transaction", false, false, false},
        {"a view's layer", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Layer& target = c.viewLayer ? *view->layer() : *layer;
        target.setOpacity(1);
        if (c.transaction) {
            ui::Transaction::begin();
            ui::Transaction::setDisableActions(c.disable);
        }
        target.setOpacity(0.2);
        if (c.transaction) ui::Transaction::commit();
        EXPECT_DOUBLE_EQ(target.presentation().opacity, 0.2);
        EXPECT_FALSE(target.hasAnimations());
    }
}

TEST_F(LayerTransactionTest, SpeedScalesTheTimeOfALayersAnimations) {
    layer->setSpeed(2);
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(1.0);
    ui::Transaction::setCompletionBlock([&] { log.push_back("done"); });
    layer->setOpacity(0);
    ui::Transaction::commit();
    advance(0.25);  // half of the animation's time at twice the speed
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-6);
    advance(0.26);
    EXPECT_FALSE(layer->hasAnimations());
    EXPECT_EQ(log, (std::vector<std::string>{"done"}));

    // A view's animations follow its layer's speed too.
    view->layer()->setSpeed(4);
    ui::View::animate(1.0, [&] { view->setAlpha(0); });
    advance(0.26);
    EXPECT_FALSE(view->layer()->hasAnimations());
}

TEST_F(LayerTransactionTest, ANewerChangeTakesOverFromWhereTheLayerIs) {
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(1.0);
    ui::Transaction::setCompletionBlock([&] { log.push_back("first"); });
    layer->setOpacity(0);
    ui::Transaction::commit();
    advance(0.5);
    ui::Transaction::begin();
    ui::Transaction::setAnimationDuration(1.0);
    ui::Transaction::setCompletionBlock([&] { log.push_back("second"); });
    layer->setOpacity(1);
    ui::Transaction::commit();
    drain();
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));  // superseded
    EXPECT_NEAR(layer->presentation().opacity, 0.5, 1e-6);
    advance(1.0);
    EXPECT_EQ(layer->presentation().opacity, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
