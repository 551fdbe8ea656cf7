#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/support/SteppedWallClock.h"

namespace {

using ns::RunLoop;
using Steady = std::chrono::steady_clock;

double runLoopRealSecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Every test leaves the main run loop as it found it: nothing queued, no timer left.
class RunLoopTest : public ::testing::Test {
protected:
    RunLoop& loop = RunLoop::main();
    void TearDown() override { EXPECT_EQ(loop.pendingCount(), 0u); }
};

// Tests on a ManualClock: waits for deadlines cost no real time.
class RunLoopManualTest : public RunLoopTest {
protected:
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'000'000.0);
    ns::ScopedClock scoped{clock};
};

TEST_F(RunLoopTest, TestThreadIsTheMainThread) {
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_EQ(&RunLoop::current(), &RunLoop::main());
    bool workerIsMain = true;
    RunLoop* workerLoop = nullptr;
    std::thread t([&] {
        workerIsMain = RunLoop::isMainThread();
        workerLoop = &RunLoop::current();
    });
    t.join();
    EXPECT_FALSE(workerIsMain);
    EXPECT_NE(workerLoop, &RunLoop::main());
}

TEST_F(RunLoopTest, BlocksRunInOrderAndBlocksQueuedWhileServingWaitForTheNextPass) {
    std::vector<std::string> log;
    loop.perform([&] {
        log.push_back("a");
        loop.perform([&] { log.push_back("c"); });
    });
    loop.perform([&] { log.push_back("b"); });
    EXPECT_EQ(loop.pendingCount(), 2u);
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(loop.pendingCount(), 1u);
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(loop.runOnce(0));
}

TEST_F(RunLoopManualTest, WaitsCostNoRealTimeAndMoveTheClock) {
    auto start = Steady::now();
    double t0 = ns::now();
    EXPECT_FALSE(loop.runOnce(5));
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 5);
    loop.runUntil(t0 + 65);
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 65);
    EXPECT_FALSE(loop.runUntil([] { return false; }, t0 + 70));
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 70);
    ns::Thread::sleepForTimeInterval(15);
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 85);
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 15);
    EXPECT_LT(runLoopRealSecondsSince(start), 1.0);
}

TEST_F(RunLoopManualTest, TimersFireInDeadlineOrderAtTheirClockTime) {
    double t0 = ns::now();
    std::vector<std::pair<std::string, double>> log;
    auto record = [&](const char* what) { return [&log, what] { log.emplace_back(what, ns::now()); }; };
    loop.addTimer(3, false, record("three"));
    loop.performAfter(1, record("one"));
    loop.addTimer(2, false, record("two"));
    loop.performAfter(1, record("one-later"));  // same deadline: creation order
    loop.runUntil(t0 + 5);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], std::make_pair(std::string("one"), t0 + 1));
    EXPECT_EQ(log[1], std::make_pair(std::string("one-later"), t0 + 1));
    EXPECT_EQ(log[2], std::make_pair(std::string("two"), t0 + 2));
    EXPECT_EQ(log[3], std::make_pair(std::string("three"), t0 + 3));
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 5);
}

TEST_F(RunLoopManualTest, RunOnceWaitsForTheFirstTimerOnly) {
    double t0 = ns::now();
    int fired = 0;
    loop.performAfter(2, [&] { ++fired; });
    loop.performAfter(4, [&] { ++fired; });
    EXPECT_TRUE(loop.runOnce(10));
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 2);
    EXPECT_TRUE(loop.runOnce(10));
    EXPECT_EQ(fired, 2);
    EXPECT_DOUBLE_EQ(ns::now(), t0 + 4);
}

TEST_F(RunLoopManualTest, RepeatingTimerCancelledFromInsideAndDelayedPerformCancelled) {
    double t0 = ns::now();
    std::vector<double> ticks;
    RunLoop::TimerId repeating = 0;
    repeating = loop.addTimer(0.5, true, [&] {
        ticks.push_back(ns::now() - t0);
        if (ticks.size() == 3) loop.cancelTimer(repeating);
    });
    bool cancelledRan = false;
    RunLoop::TimerId delayed = loop.performAfter(1, [&] { cancelledRan = true; });
    EXPECT_NE(delayed, 0u);
    EXPECT_NE(delayed, repeating);
    loop.cancelTimer(delayed);
    loop.cancelTimer(delayed);  // twice is harmless
    loop.cancelTimer(0);
    loop.runUntil(t0 + 10);
    EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.0, 1.5}));
    EXPECT_FALSE(cancelledRan);
}

TEST_F(RunLoopManualTest, CancelFromAnotherThread) {
    double t0 = ns::now();
    bool ran = false;
    RunLoop::TimerId id = loop.performAfter(1, [&] { ran = true; });
    std::thread([&] { loop.cancelTimer(id); }).join();
    loop.runUntil(t0 + 2);
    EXPECT_FALSE(ran);
}

TEST_F(RunLoopManualTest, NestedSliceServesQueuedBlocksTimersAndOtherThreadsButNotTheRunningBlock) {
    std::vector<std::string> log;
    int outerRuns = 0;
    loop.perform([&] {
        ++outerRuns;
        log.push_back("outer-begin");
        std::thread([&] { loop.perform([&] { log.push_back("from-thread"); }); }).join();
        loop.performAfter(0.25, [&] { log.push_back("delayed"); });
        // A slice as a synchronous request takes them while it waits.
        loop.runUntil([&] { return log.size() == 5; }, ns::now() + 1);
        log.push_back("outer-end");
    });
    loop.perform([&] { log.push_back("second"); });
    loop.addTimer(0.1, false, [&] { log.push_back("timer"); });
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_EQ(outerRuns, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer-begin", "second", "from-thread", "timer", "delayed",
                                             "outer-end"}));
}

TEST_F(RunLoopManualTest, ARepeatingTimerIsNotFiredAgainInsideItsOwnNestedSlice) {
    double t0 = ns::now();
    int depth = 0, maxDepth = 0, fires = 0;
    RunLoop::TimerId id = 0;
    id = loop.addTimer(1, true, [&] {
        ++fires;
        maxDepth = std::max(maxDepth, ++depth);
        loop.runUntil(ns::now() + 3);  // the timer falls due twice meanwhile
        --depth;
        if (fires == 2) loop.cancelTimer(id);
    });
    loop.runUntil(t0 + 20);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(fires, 2);
}

TEST_F(RunLoopTest, PendingTimersKeepTheirRemainingTimeAcrossAClockSwitch) {
    double firedAt = 0;
    loop.performAfter(100, [&] { firedAt = ns::now(); });  // on the system clock
    auto manual = std::make_shared<ns::ManualClock>(50.0);
    ns::ScopedClock scoped(manual);
    EXPECT_TRUE(loop.runUntil([&] { return firedAt != 0; }, 1000.0));
    EXPECT_NEAR(firedAt, 150.0, 1.0);
}

using testsupport::SteppedWallClock;

// A wall clock set forward while the loop waits ends no wait early and fires no timer early: the
// loop reckons its dates on the monotonic clock from the moment it is given them.
TEST_F(RunLoopTest, AWallClockSetForwardEndsNoWaitAndFiresNoTimerEarly) {
    auto stepped = std::make_shared<SteppedWallClock>();
    ns::ScopedClock scoped(stepped);
    bool timerFired = false;
    const auto timer = loop.performAfter(30, [&] { timerFired = true; });
    bool arrived = false;
    // The clock goes an hour forward inside the wait; what the wait waits for comes a pass later.
    loop.perform([&] {
        stepped->setForward(3600);
        loop.perform([&] { arrived = true; });
    });
    EXPECT_TRUE(loop.runUntil([&] { return arrived; }, ns::now() + 60)) << "the wait ended at the clock's step";
    for (int i = 0; i < 5; ++i) loop.runOnce(0);
    EXPECT_FALSE(timerFired) << "a 30-second timer fired when the wall clock moved";
    // Its date, as the window host reads it, moved with the wall clock: still about 30 s ahead.
    ASSERT_TRUE(loop.nextEventDate());
    EXPECT_GT(*loop.nextEventDate() - ns::now(), 20);
    loop.cancelTimer(timer);
}

TEST_F(RunLoopTest, WorkersPerformOnMainWithWaitIsServedInsideANestedSlice) {
    std::atomic<bool> workerDone{false};
    bool servedOnMain = false, doneInsideSlice = false;
    std::thread worker([&] {
        ns::performOnMain([&] { servedOnMain = RunLoop::isMainThread(); }, true);
        workerDone = true;
    });
    loop.perform([&] {
        // Work on the main thread that polls in short slices until the worker is through.
        for (int slices = 0; !workerDone && slices < 400; ++slices) loop.runOnce(0.05);
        doneInsideSlice = workerDone;
    });
    loop.runOnce(0);
    // Should the slices have failed to serve it, release the worker so that the test ends.
    for (int i = 0; i < 400 && !workerDone; ++i) loop.runOnce(0.05);
    worker.join();
    EXPECT_TRUE(doneInsideSlice);
    EXPECT_TRUE(servedOnMain);
}

TEST_F(RunLoopTest, PerformOnMainFromTheMainThread) {
    bool ran = false;
    ns::performOnMain([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
    ran = false;
    ns::performOnMain([&] { ran = true; }, false);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(loop.runOnce(0));
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, StopEndsTheInnermostRun) {
    std::vector<std::string> log;
    loop.perform([&] {
        log.push_back("outer");
        loop.perform([&] {
            log.push_back("stop-inner");
            loop.stop();
        });
        loop.run();  // nested
        log.push_back("inner-returned");
        loop.perform([&] {
            log.push_back("stop-outer");
            loop.stop();
        });
    });
    loop.run();
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "stop-inner", "inner-returned", "stop-outer"}));
    loop.stop();  // nothing runs: no effect on a later run
    EXPECT_FALSE(loop.runUntil([] { return false; }, ns::now() + 0.01));
}

TEST_F(RunLoopTest, StopAndWakeUpFromAnotherThread) {
    std::atomic<bool> running{false};
    loop.perform([&] { running = true; });
    std::thread stopper([&] {
        while (!running) std::this_thread::yield();
        loop.stop();
    });
    auto start = Steady::now();
    loop.runUntil(ns::now() + 30);
    stopper.join();
    EXPECT_LT(runLoopRealSecondsSince(start), 10.0);

    std::thread waker([&] { loop.wakeUp(); });
    start = Steady::now();
    EXPECT_FALSE(loop.runOnce(30));
    waker.join();
    EXPECT_LT(runLoopRealSecondsSince(start), 10.0);
}

TEST_F(RunLoopTest, RunUntilPredicateReturnsAsSoonAsAnotherThreadsWorkArrives) {
    int value = 0;
    std::thread t([&] { loop.perform([&] { value = 7; }); });
    auto start = Steady::now();
    EXPECT_TRUE(loop.runUntil([&] { return value == 7; }, ns::now() + 30));
    t.join();
    EXPECT_LT(runLoopRealSecondsSince(start), 10.0);
}

// A host that waits on events of its own is the loop's waiter: a run that would wait waits
// in it, until the loop's next date; what it delivered ends the run as a wake-up does (so the
// caller looks at its condition again); a run with work due, or one that may not wait, never
// calls it.
TEST_F(RunLoopManualTest, AWaiterWaitsInsteadOfTheLoopUntilItsNextDateAndWhatItDeliversEndsTheRun) {
    std::vector<double> dates;
    bool pressed = false;
    loop.setWaiter([&](double date) {
        dates.push_back(date);
        if (dates.size() == 2) pressed = true;  // the host's input: a button pressed
        return dates.size() == 2;
    });
    const double start = ns::now();
    bool ran = false;
    loop.performAfter(2, [&] { ran = true; });
    EXPECT_TRUE(loop.runUntil([&] { return pressed; }, start + 10));
    // The first wait until the timer (its end moves nothing on this clock: the run asks again),
    // the second ended by the host's input.
    ASSERT_EQ(dates.size(), 2u);
    EXPECT_DOUBLE_EQ(dates[0], start + 2);
    EXPECT_FALSE(ran);

    dates.clear();
    clock->advance(2);
    EXPECT_TRUE(loop.runOnce(5)) << "the timer is due: no wait";
    EXPECT_TRUE(ran);
    loop.perform([] {});
    EXPECT_TRUE(loop.runOnce(5));
    EXPECT_FALSE(loop.runOnce(0));
    EXPECT_TRUE(dates.empty());

    loop.setWaiter({});
    EXPECT_FALSE(loop.runOnce(1));
    EXPECT_TRUE(dates.empty());
}

TEST_F(RunLoopTest, DetachedThreadRunsItsOwnLoop) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::vector<std::string> log;  // written by the worker only until done
    ns::Thread::detach(
        [&] {
            auto& own = RunLoop::current();
            std::vector<std::string> local;
            local.push_back(&own == &RunLoop::main() ? "main-loop" : "own-loop");
            own.performAfter(0.001, [&] { local.push_back("delayed"); });
            own.perform([&] { local.push_back("block"); });
            own.runUntil([&] { return local.size() == 3; }, ns::now() + 30);
            std::lock_guard<std::mutex> g(m);
            log = local;
            done = true;
            cv.notify_all();
        },
        "rl-test-worker");
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; }));
    EXPECT_EQ(log, (std::vector<std::string>{"own-loop", "block", "delayed"}));
}

TEST_F(RunLoopTest, ManyThreadsPerformingWhileMainServes) {
    constexpr int kThreads = 4, kEach = 200;
    int count = 0;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                loop.perform([&, t, i] {
                    ++count;
                    seen[t].push_back(i);
                });
        });
    }
    EXPECT_TRUE(loop.runUntil([&] { return count == kThreads * kEach; }, ns::now() + 30));
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "FIFO per producer";
    }
}

}  // namespace
