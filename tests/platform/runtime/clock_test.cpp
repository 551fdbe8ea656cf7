#include "platform/foundation/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

double realSecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

TEST(ManualClock, AutoAdvanceSleepReturnsAtOnceAndMovesTheClock) {
    auto clock = std::make_shared<ns::ManualClock>(1000.0);
    ns::ScopedClock scoped(clock);
    auto start = Steady::now();
    ns::sleepFor(15);
    ns::sleepFor(0.5);
    ns::sleepFor(-3);  // ignored
    EXPECT_LT(realSecondsSince(start), 1.0);
    EXPECT_DOUBLE_EQ(ns::now(), 1015.5);
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 15.5);
}

TEST(ManualClock, AutoAdvanceWaitJumpsToTheDeadlineWhenNothingHappens) {
    auto clock = std::make_shared<ns::ManualClock>(1000.0);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(clock->waitUntil(cv, lock, 1005.0, [] { return false; }));
    EXPECT_DOUBLE_EQ(clock->now(), 1005.0);
    // A wait whose predicate holds returns at once and leaves the clock alone.
    EXPECT_TRUE(clock->waitUntil(cv, lock, 2000.0, [] { return true; }));
    EXPECT_DOUBLE_EQ(clock->now(), 1005.0);
    // A past deadline answers the predicate.
    EXPECT_FALSE(clock->waitUntil(cv, lock, 10.0, [] { return false; }));
    EXPECT_DOUBLE_EQ(clock->now(), 1005.0);
}

TEST(ManualClock, WithoutAutoAdvanceWaitersBlockUntilTheClockPassesTheirDeadline) {
    auto clock = std::make_shared<ns::ManualClock>(100.0, false);
    std::mutex m;
    std::condition_variable cv;
    std::atomic<int> phase{0};
    std::atomic<bool> waitResult{true};

    std::thread sleeper([&] {
        clock->sleepFor(10);
        phase += 1;
    });
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(m);
        waitResult = clock->waitUntil(cv, lock, 105.0, [] { return false; });
        phase += 10;
    });

    // Nobody moves before the clock does. The sleeper must have taken its deadline (now + 10)
    // before the clock moves, however slowly the machine starts the thread.
    for (int i = 0; i < 5000 && clock->sleepingThreadCount() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(clock->sleepingThreadCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(phase.load(), 0);
    EXPECT_DOUBLE_EQ(clock->now(), 100.0);

    clock->advance(5);  // reaches the waiter's deadline, not the sleeper's
    waiter.join();
    EXPECT_EQ(phase.load(), 10);
    EXPECT_FALSE(waitResult.load());

    clock->setNow(110.0);
    sleeper.join();
    EXPECT_EQ(phase.load(), 11);
    EXPECT_DOUBLE_EQ(clock->totalSlept(), 10);
}

TEST(ManualClock, WithoutAutoAdvanceAPredicateEndsTheWait) {
    auto clock = std::make_shared<ns::ManualClock>(0.0, false);
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> g(m);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(clock->waitUntil(cv, lock, 50.0, [&] { return ready; }));
    lock.unlock();
    worker.join();
    EXPECT_DOUBLE_EQ(clock->now(), 0.0);
}

TEST(ManualClock, TurningAutoAdvanceOnReleasesSleepers) {
    auto clock = std::make_shared<ns::ManualClock>(0.0, false);
    EXPECT_FALSE(clock->autoAdvance());
    std::thread sleeper([&] { clock->sleepFor(30); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clock->setAutoAdvance(true);
    sleeper.join();
    EXPECT_DOUBLE_EQ(clock->now(), 30.0);
}

TEST(ClockSwitch, ScopedClockInstallsAndRestores) {
    auto before = ns::currentClock();
    {
        auto manual = std::make_shared<ns::ManualClock>(42.0);
        ns::ScopedClock scoped(manual);
        EXPECT_EQ(&ns::clock(), manual.get());
        EXPECT_DOUBLE_EQ(ns::now(), 42.0);
        {
            ns::ScopedClock inner(std::make_shared<ns::ManualClock>(7.0));
            EXPECT_DOUBLE_EQ(ns::now(), 7.0);
        }
        EXPECT_DOUBLE_EQ(ns::now(), 42.0);
    }
    EXPECT_EQ(ns::currentClock(), before);
    ns::setClock(std::make_shared<ns::ManualClock>(1.0));
    ns::setClock(nullptr);  // back to the system clock
    EXPECT_NE(dynamic_cast<ns::SystemClock*>(&ns::clock()), nullptr);
}

TEST(SystemClock, WaitHonoursDeadlineAndPredicate) {
    ns::SystemClock clock;
    double t0 = clock.now();
    EXPECT_GT(t0, 1.6e9);
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(clock.waitUntil(cv, lock, t0 + 0.02, [] { return false; }));
    EXPECT_GE(clock.now(), t0 + 0.02);
    EXPECT_TRUE(clock.waitUntil(cv, lock, t0 + 100, [] { return true; }));
}

}  // namespace
