// A worker thread's run loop that serves one repeating timer and ends when the timer is
// invalidated, from inside its block or from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

using ns::RunLoop;

class WorkerRunLoopTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::setMainThread(); }
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'000'000.0);
    ns::ScopedClock scoped{clock};
};

TEST_F(WorkerRunLoopTest, RunEndsWhenTheTimerInvalidatesItself) {
    std::atomic<int> fires{0};
    std::promise<double> finished;
    const double start = ns::now();
    std::thread worker([&] {
        RunLoop& loop = RunLoop::current();
        auto id = std::make_shared<RunLoop::TimerId>(0);
        *id = loop.addTimer(1.0, true, [&, id] {
            if (++fires == 3) loop.cancelTimer(*id);
        });
        loop.runWhileTimers();
        loop.runWhileTimers();  // nothing left: returns at once
        finished.set_value(ns::now());
    });
    auto done = finished.get_future();
    // The clock jumps from deadline to deadline while the worker waits.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    worker.join();
    EXPECT_EQ(fires.load(), 3);
    EXPECT_GE(done.get() - start, 3.0);
}

TEST_F(WorkerRunLoopTest, RunEndsWhenAnotherThreadInvalidatesTheLastTimer) {
    clock->setAutoAdvance(false);
    std::promise<RunLoop*> started;
    std::promise<void> finished;
    std::atomic<RunLoop::TimerId> timer{0};
    std::thread worker([&] {
        RunLoop& loop = RunLoop::current();
        timer = loop.addTimer(60.0, true, [] {});
        started.set_value(&loop);
        loop.runWhileTimers();
        finished.set_value();
    });
    RunLoop* loop = started.get_future().get();
    auto done = finished.get_future();
    EXPECT_EQ(done.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    loop->cancelTimer(timer);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    worker.join();
}

}  // namespace
