// Delayed performs keyed by target, name and argument, as the screens use them: a long-touch
// timer cancelled by the lift, a single-tap report cancelled by a second tap, everything of an
// object cancelled when it goes.
#include "platform/foundation/DelayedPerform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

using ns::DelayedPerform;
using ns::RunLoop;

class DelayedPerformTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::setMainThread(); }
    void TearDown() override {
        DelayedPerform::cancelPrevious(&target);
        DelayedPerform::cancelPrevious(&other);
        EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
    }
    // Lets `seconds` of clock time pass on the main run loop.
    void pass(double seconds) { RunLoop::main().runUntil(ns::now() + seconds); }

    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'000'000.0);
    ns::ScopedClock scoped{clock};
    int target = 0;
    int other = 0;
    std::vector<std::string> ran;
};

TEST_F(DelayedPerformTest, RunsOnceAfterTheDelayInTheOrderMade) {
    DelayedPerform::performAfter(&target, "second", {}, 0.5, [this] { ran.push_back("second"); });
    DelayedPerform::performAfter(&target, "first", {}, 0.2, [this] { ran.push_back("first"); });
    DelayedPerform::performAfter(&target, "third", {}, 0.5, [this] { ran.push_back("third"); });
    pass(0.1);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(DelayedPerform::pendingCount(&target), 3u);
    pass(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(DelayedPerform::pendingCount(&target), 0u);
}

TEST_F(DelayedPerformTest, CancelledRequestsNeverRun) {
    // A long touch of 0.8 s that the lift cancels; the same name for another target stays.
    DelayedPerform::performAfter(&target, "longTouch", ns::Value(3), 0.8,
                                 [this] { ran.push_back("long 3"); });
    DelayedPerform::performAfter(&target, "longTouch", ns::Value(4), 0.8,
                                 [this] { ran.push_back("long 4"); });
    DelayedPerform::performAfter(&target, "refresh", {}, 0.8, [this] { ran.push_back("refresh"); });
    DelayedPerform::performAfter(&other, "longTouch", ns::Value(3), 0.8, [this] { ran.push_back("other"); });
    pass(0.5);
    // Name and argument both have to match.
    DelayedPerform::cancelPrevious(&target, "longTouch", ns::Value(3));
    DelayedPerform::cancelPrevious(&target, "refresh", ns::Value(1));
    EXPECT_EQ(DelayedPerform::pendingCount(&target, "longTouch"), 1u);
    pass(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"long 4", "refresh", "other"}));
}

TEST_F(DelayedPerformTest, CancellingByTargetAloneDropsEverythingOfIt) {
    DelayedPerform::performAfter(&target, "a", {}, 1, [this] { ran.push_back("a"); });
    DelayedPerform::performAfter(&target, "b", ns::Value("x"), 2, [this] { ran.push_back("b"); });
    DelayedPerform::performAfter(&other, "a", {}, 1, [this] { ran.push_back("other"); });
    DelayedPerform::cancelPrevious(&target);
    EXPECT_EQ(DelayedPerform::pendingCount(&target), 0u);
    pass(3);
    EXPECT_EQ(ran, (std::vector<std::string>{"other"}));
}

TEST_F(DelayedPerformTest, ARequestDueInTheSamePassIsStillCancelledByAnEarlierOne) {
    // Both fall due in one pass; the first cancels the second, which must not run.
    DelayedPerform::performAfter(&target, "tap", {}, 0.3, [this] {
        ran.push_back("tap");
        DelayedPerform::cancelPrevious(&target, "report", {});
    });
    DelayedPerform::performAfter(&target, "report", {}, 0.3, [this] { ran.push_back("report"); });
    pass(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"tap"}));
}

TEST_F(DelayedPerformTest, CancelPreviousThenPerformRestartsTheDelay) {
    // The 5 s bar hide: every touch cancels the pending one and schedules it anew.
    auto hideLater = [this] {
        DelayedPerform::cancelPrevious(&target, "hideBars", {});
        DelayedPerform::performAfter(&target, "hideBars", {}, 5, [this] { ran.push_back("hide"); });
    };
    hideLater();
    pass(4);
    hideLater();
    pass(4);
    EXPECT_TRUE(ran.empty());
    pass(1.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"hide"}));
}

TEST_F(DelayedPerformTest, TheWeakOverloadSkipsATargetThatWentAway) {
    struct Page {
        std::vector<std::string>* ran;
        void report(const ns::Value& arg) { ran->push_back("report " + arg.stringValue()); }
    };
    auto kept = std::make_shared<Page>(Page{&ran});
    auto dropped = std::make_shared<Page>(Page{&ran});
    std::weak_ptr<Page> watch = dropped;
    DelayedPerform::performAfter(kept, "report", ns::Value("kept"), 0.35,
                                 [](Page& p, const ns::Value& arg) { p.report(arg); });
    DelayedPerform::performAfter(dropped, "report", ns::Value("dropped"), 0.35,
                                 [](Page& p, const ns::Value& arg) { p.report(arg); });
    const void* droppedKey = dropped.get();
    dropped.reset();
    EXPECT_TRUE(watch.expired());  // the registry does not keep the target alive
    pass(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"report kept"}));
    DelayedPerform::cancelPrevious(kept.get());
    DelayedPerform::cancelPrevious(droppedKey);
}

}  // namespace
