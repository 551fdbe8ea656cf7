#include "platform/foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/SteppedWallClock.h"

namespace {

using namespace std::chrono_literals;
namespace dispatch = ns::dispatch;

// A flag that a test waits on in real time (bounded, so a fault fails instead of hanging).
class Flag {
public:
    void set() {
        std::lock_guard<std::mutex> g(m_);
        set_ = true;
        cv_.notify_all();
    }
    bool waitFor(std::chrono::milliseconds d) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, d, [&] { return set_; });
    }
    bool isSet() {
        std::lock_guard<std::mutex> g(m_);
        return set_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
};

TEST(Dispatch, MainQueueIsAlwaysDeferredAndKeepsOrder) {
    auto& main = ns::RunLoop::main();
    std::vector<int> log;
    dispatch::mainAsync([&] { log.push_back(1); });
    dispatch::mainQueue().async([&] {
        log.push_back(2);
        dispatch::mainAsync([&] { log.push_back(4); });
    });
    dispatch::mainAsync([&] { log.push_back(3); });
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(main.runUntil([&] { return log.size() == 4; }, ns::now() + 10));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));

    bool ran = false;
    dispatch::mainQueue().sync([&] { ran = true; });  // from the main thread: at once
    EXPECT_TRUE(ran);
    EXPECT_EQ(main.pendingCount(), 0u);
}

TEST(Dispatch, MainQueueSyncFromAWorkerWaitsForTheMainLoop) {
    bool ran = false, onMain = false;
    std::thread worker([&] {
        dispatch::mainQueue().sync([&] {
            onMain = ns::RunLoop::isMainThread();
            ran = true;
        });
    });
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return ran; }, ns::now() + 30));
    worker.join();  // returns once the block has run
    EXPECT_TRUE(onMain);
}

TEST(Dispatch, GlobalQueueRunsBlocksConcurrentlyAndDrains) {
    // Every block waits for all the others: only a pool that grows past its busy threads
    // finishes this.
    constexpr int kBlocks = 24;
    std::latch allStarted(kBlocks);
    std::atomic<int> done{0};
    std::set<std::thread::id> threads;
    std::mutex m;
    for (int i = 0; i < kBlocks; ++i) {
        dispatch::globalAsync([&] {
            {
                std::lock_guard<std::mutex> g(m);
                threads.insert(std::this_thread::get_id());
            }
            allStarted.arrive_and_wait();
            ++done;
        });
    }
    dispatch::drainGlobalQueues();
    EXPECT_EQ(done.load(), kBlocks);
    EXPECT_EQ(threads.size(), static_cast<std::size_t>(kBlocks));
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    int syncValue = 0;
    dispatch::globalQueue().sync([&] { syncValue = 5; });
    EXPECT_EQ(syncValue, 5);
}

// At the application's end the global queue's blocks are waited for, but only so long: a block
// that has not stopped by then is left, and once it is told to stop (its cancel flag) the queue
// runs dry within the bound.
TEST(Dispatch, GlobalQueueDrainWaitsABoundedTimeForABlockThatChecksItsCancelFlag) {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    dispatch::globalAsync([&] {
        started = true;
        while (!cancelled.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        finished = true;
    });
    while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The wait ends at its bound with the block still running (a wait without end would run into
    // the test's time-out).
    EXPECT_FALSE(dispatch::drainGlobalQueues(0.2));
    EXPECT_FALSE(finished.load());

    cancelled = true;
    EXPECT_TRUE(dispatch::drainGlobalQueues(10));
    EXPECT_TRUE(finished.load());
    EXPECT_TRUE(dispatch::drainGlobalQueues(0));  // nothing left: at once
}

// The application's end on the main thread: a block that waits for the main thread (a notification
// handed to a screen) is served while the queues are drained, instead of both waiting.
TEST(Dispatch, GlobalQueueDrainOnTheMainThreadServesABlockWaitingForIt) {
    ns::RunLoop::setMainThread();
    std::atomic<bool> ranOnMain{false};
    dispatch::globalAsync([&] { dispatch::mainQueue().sync([&] { ranOnMain = ns::RunLoop::isMainThread(); }); });
    EXPECT_TRUE(dispatch::drainGlobalQueues(60));
    EXPECT_TRUE(ranOnMain.load());
}

TEST(Dispatch, SerialQueueRunsOneAtATimeInOrder) {
    auto queue = dispatch::makeSerialQueue("test.serial");
    EXPECT_EQ(queue->label(), "test.serial");
    std::vector<int> order;  // guarded by the queue itself
    std::atomic<int> active{0};
    std::atomic<int> maxActive{0};
    constexpr int kBlocks = 200;
    std::vector<std::thread> producers;
    // Two producers; each one's blocks must keep their order.
    for (int p = 0; p < 2; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kBlocks; ++i) {
                queue->async([&, p, i] {
                    int now = ++active;
                    int seen = maxActive.load();
                    while (now > seen && !maxActive.compare_exchange_weak(seen, now)) {
                    }
                    order.push_back(p * 1000 + i);
                    --active;
                });
            }
        });
    }
    for (auto& t : producers) t.join();
    bool inQueue = false;
    queue->sync([&] {
        inQueue = true;
        queue->sync([] {});  // from its own block: runs in place
    });
    EXPECT_TRUE(inQueue);
    ASSERT_EQ(order.size(), 2u * kBlocks);
    EXPECT_EQ(maxActive.load(), 1);
    int last[2] = {-1, -1};
    for (int v : order) {
        int p = v / 1000, i = v % 1000;
        EXPECT_EQ(i, last[p] + 1);
        last[p] = i;
    }
}

TEST(Dispatch, SerialQueueOutlivesItsLastReferenceUntilDrained) {
    Flag done;
    {
        auto queue = dispatch::makeSerialQueue("short-lived");
        queue->async([] { std::this_thread::sleep_for(5ms); });
        queue->async([&] { done.set(); });
    }
    EXPECT_TRUE(done.waitFor(10s));
}

TEST(Dispatch, SerialQueueKeepsItsThreadForTheNextBlockAfterRunningDry) {
    // A block handed over as soon as the one before has run finds the queue's thread still
    // there (each block once started a thread of its own), and the blocks still run in order
    // off the calling thread, and also after the queue's last reference is gone.
    auto queue = dispatch::makeSerialQueue("reused");
    std::vector<std::thread::id> threads;
    Flag ran[5];
    for (Flag& flag : ran) {
        queue->async([&] {
            threads.push_back(std::this_thread::get_id());
            flag.set();
        });
        ASSERT_TRUE(flag.waitFor(10s));
    }
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), 1u);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    Flag last;
    queue->async([&] { last.set(); });
    queue.reset();
    EXPECT_TRUE(last.waitFor(10s));
}

// At most its width at once, every block run, and the global queues' drain waits for the blocks
// still waiting for their turn.
TEST(Dispatch, ConcurrentQueueRunsAtMostItsWidthAndDrainsWithTheGlobalQueues) {
    auto queue = dispatch::makeConcurrentQueue("test.limited", 2);
    EXPECT_EQ(queue->label(), "test.limited");
    std::mutex m;
    std::condition_variable cv;
    int active = 0, maxActive = 0;
    std::atomic<int> finished{0};
    constexpr int kBlocks = 6;
    for (int i = 0; i < kBlocks; ++i) {
        queue->async([&] {
            std::unique_lock<std::mutex> lock(m);
            maxActive = std::max(maxActive, ++active);
            cv.notify_all();
            // Hold the turn until both turns are taken, then give a third block the chance to
            // start beside the two.
            cv.wait_for(lock, 20s, [&] { return maxActive >= 2; });
            cv.wait_for(lock, 200ms, [&] { return active > 2; });
            --active;
            lock.unlock();
            ++finished;
        });
    }
    dispatch::drainGlobalQueues();
    EXPECT_EQ(finished.load(), kBlocks);
    EXPECT_EQ(maxActive, 2);

    // sync waits for its turn; from the queue's own block it runs in place.
    bool inner = false;
    queue->sync([&] { queue->sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(Dispatch, AfterWaitsForClockTime) {
    auto clock = std::make_shared<ns::ManualClock>(5000.0, false);
    ns::ScopedClock scoped(clock);
    Flag onGlobal, onSerial;
    auto serial = dispatch::makeSerialQueue("after");
    dispatch::after(30, dispatch::globalQueue(), [&] { onGlobal.set(); });
    dispatch::after(60, *serial, [&] { onSerial.set(); });
    serial.reset();  // a pending after keeps its queue

    clock->advance(29);
    EXPECT_FALSE(onGlobal.waitFor(30ms));
    clock->advance(1);
    EXPECT_TRUE(onGlobal.waitFor(10s));
    EXPECT_FALSE(onSerial.isSet());
    clock->advance(30);
    EXPECT_TRUE(onSerial.waitFor(10s));
}

// Under the system's clocks, whose wall and monotonic scales have different origins, the delayed
// blocks' thread waits for the next one's time (a few waits), rather than spinning until it is due.
TEST(Dispatch, AfterWaitsForItsTimeWithoutSpinning) {
    auto stepped = std::make_shared<testsupport::SteppedWallClock>();
    ns::ScopedClock scoped(stepped);
    Flag ran;
    const long before = stepped->waitsBegun();
    dispatch::after(0.5, dispatch::globalQueue(), [&] { ran.set(); });
    ASSERT_TRUE(ran.waitFor(30s));
    // A spinning thread begins a wait every few microseconds: hundreds of thousands in half a
    // second. A handful comes from other delayed blocks of the process.
    EXPECT_LT(stepped->waitsBegun() - before, 100);
}

TEST(Dispatch, AfterOnTheMainQueueFiresFromTheMainLoop) {
    auto clock = std::make_shared<ns::ManualClock>(5000.0);
    ns::ScopedClock scoped(clock);
    double firedAt = 0;
    dispatch::after(2.5, dispatch::mainQueue(), [&] { firedAt = ns::now(); });
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return firedAt != 0; }, 5010.0));
    EXPECT_DOUBLE_EQ(firedAt, 5002.5);
}

TEST(Dispatch, Once) {
    dispatch::OnceFlag flag;
    int calls = 0;
    for (int i = 0; i < 3; ++i) dispatch::once(flag, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------- OperationQueue

class CountingOperation : public ns::Operation {
public:
    explicit CountingOperation(std::atomic<int>& ran) : ran_(ran) {}
    void main() override { ++ran_; }

private:
    std::atomic<int>& ran_;
};

TEST(OperationQueue, NeverRunsMoreThanItsMaximum) {
    ns::OperationQueue queue(3);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 3);
    std::mutex m;
    std::condition_variable cv;
    int active = 0, maxActive = 0, started = 0, finished = 0;
    constexpr int kOps = 12;
    for (int i = 0; i < kOps; ++i) {
        queue.addOperation([&] {
            std::unique_lock<std::mutex> lock(m);
            maxActive = std::max(maxActive, ++active);
            ++started;
            cv.notify_all();
            // Hold the slot until the queue is full (the last ones cannot fill it), so that a
            // fourth operation would get its chance to start.
            cv.wait_for(lock, 2s, [&] { return active >= 3 || started > kOps - 3; });
            lock.unlock();
            std::this_thread::sleep_for(1ms);
            lock.lock();
            --active;
            ++finished;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0u);
    EXPECT_EQ(finished, kOps);
    EXPECT_EQ(maxActive, 3);
}

TEST(OperationQueue, CancelAllSkipsQueuedOperationsAndFlagsRunningOnes) {
    ns::OperationQueue queue(1);
    std::atomic<int> ran{0};
    Flag started, release;
    struct Blocking : ns::Operation {
        Flag& started;
        Flag& release;
        bool sawCancel = false;
        Blocking(Flag& s, Flag& r) : started(s), release(r) {}
        void main() override {
            started.set();
            release.waitFor(10s);
            sawCancel = isCancelled();
        }
    };
    auto first = std::make_shared<Blocking>(started, release);
    queue.addOperation(first);
    std::vector<std::shared_ptr<CountingOperation>> rest;
    for (int i = 0; i < 4; ++i) {
        rest.push_back(std::make_shared<CountingOperation>(ran));
        queue.addOperation(rest.back());
    }
    ASSERT_TRUE(started.waitFor(10s));
    EXPECT_EQ(queue.operationCount(), 5u);
    queue.cancelAllOperations();
    release.set();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(first->sawCancel);
    EXPECT_EQ(ran.load(), 0);
    for (auto& op : rest) EXPECT_TRUE(op->isCancelled());
    EXPECT_EQ(queue.operationCount(), 0u);

    // The queue keeps working after a cancel.
    queue.addOperation(std::make_shared<CountingOperation>(ran));
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 1);
}

TEST(OperationQueue, ZeroMaximumHoldsOperationsUntilRaised) {
    ns::OperationQueue queue(0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) queue.addOperation([&] { ++ran; });
    EXPECT_EQ(queue.operationCount(), 3u);
    EXPECT_EQ(ran.load(), 0);
    queue.setMaxConcurrentOperationCount(-1);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 3);
}

TEST(OperationQueue, DestructorWaitsForRunningAndDropsQueued) {
    std::atomic<int> ran{0};
    Flag started, release;
    std::thread releaser;
    {
        ns::OperationQueue queue(1);
        queue.addOperation([&] {
            started.set();
            release.waitFor(10s);
            ++ran;
        });
        for (int i = 0; i < 3; ++i) queue.addOperation([&] { ran += 100; });
        ASSERT_TRUE(started.waitFor(10s));
        releaser = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            release.set();
        });
    }  // blocks until the running operation is through
    EXPECT_EQ(ran.load(), 1);
    releaser.join();
}

TEST(OperationQueue, DestroyedFromItsOwnOperation) {
    auto queue = std::make_shared<ns::OperationQueue>(2);
    Flag done;
    auto* raw = queue.get();
    raw->addOperation([&queue, &done] {
        queue.reset();  // the last reference goes inside the queue's own operation
        done.set();
    });
    EXPECT_TRUE(done.waitFor(10s));
}

}  // namespace
