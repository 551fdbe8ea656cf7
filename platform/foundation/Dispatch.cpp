#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/OffPoolWait.h"
#include "platform/foundation/RunLoop.h"

namespace ns::detail {
void addClockChangeListener(std::function<void()> listener);  // Clock.cpp
}

namespace ns::dispatch {

namespace {

// ---------------------------------------------------------------- main queue

class MainQueue final : public Queue {
  public:
    void async(Block block) override { RunLoop::main().perform(std::move(block)); }
    void sync(Block block) override { performOnMain(std::move(block), true); }
    std::string label() const override { return "main"; }
};

// ---------------------------------------------------------------- global queue

// A thread pool that grows when every worker is busy (a block may wait for another block, so a
// fixed pool could starve) up to a cap, and keeps its threads for the life of the process.
class GlobalQueue final : public Queue {
  public:
    GlobalQueue()
        : minThreads_(std::max(4u, std::thread::hardware_concurrency())),
          maxThreads_(std::max(64u, 2 * minThreads_)) {}

    void async(Block block) override {
        std::lock_guard<std::mutex> g(m_);
        jobs_.push_back(std::move(block));
        ++pending_;
        if (jobs_.size() > idle_ && threads_ < maxThreads_) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        } else {
            work_.notify_one();
        }
    }

    // Concurrent queue: running the block on the calling thread is equivalent, and cannot
    // deadlock when called from one of the pool's own blocks.
    void sync(Block block) override { block(); }

    std::string label() const override { return "global"; }

    // The calling thread, one of the pool's, stops counting against the cap (leave) and counts
    // again (rejoin); a block queued meanwhile gets a thread of its own when no idle one is there.
    void leave() {
        std::lock_guard<std::mutex> g(m_);
        --threads_;
        if (jobs_.size() > idle_ && threads_ < maxThreads_) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        }
    }
    void rejoin() {
        std::lock_guard<std::mutex> g(m_);
        ++threads_;
    }
    static bool onPoolThread() { return tPoolThread; }

    void drain() {
        std::unique_lock<std::mutex> lock(m_);
        drained_.wait(lock, [&] { return pending_ == 0; });
    }

    bool drain(double seconds) {
        std::unique_lock<std::mutex> lock(m_);
        return drained_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, seconds)),
                                 [&] { return pending_ == 0; });
    }

  private:
    void work() {
        tPoolThread = true;
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            ++idle_;
            work_.wait(lock, [&] { return !jobs_.empty(); });
            --idle_;
            Block block = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            block();
            block = nullptr;  // its captures go before the block counts as finished
            lock.lock();
            if (--pending_ == 0) drained_.notify_all();
        }
    }

    const unsigned minThreads_;
    const unsigned maxThreads_;
    std::mutex m_;
    std::condition_variable work_;
    std::condition_variable drained_;
    std::deque<Block> jobs_;
    std::size_t pending_ = 0;  // queued plus running
    unsigned threads_ = 0;
    std::size_t idle_ = 0;
    static thread_local bool tPoolThread;
};

thread_local bool GlobalQueue::tPoolThread = false;

GlobalQueue& pool() {
    static GlobalQueue* q = new GlobalQueue;  // never destroyed: its threads live until exit
    return *q;
}

// sync() of a queue that runs its blocks on other threads: the caller waits for the block, except
// from one of the queue's own blocks, where it runs at once (waiting for its turn would never end).
void syncOn(Queue& queue, bool fromItsOwnBlock, Block block) {
    if (fromItsOwnBlock) {
        block();
        return;
    }
    runAndWait([&queue](Block b) { queue.async(std::move(b)); }, std::move(block));
}

// ---------------------------------------------------------------- serial queues

class SerialQueue final : public Queue, public std::enable_shared_from_this<SerialQueue> {
  public:
    explicit SerialQueue(std::string label) : st_(std::make_shared<State>()) {
        st_->label = std::move(label);
    }

    void async(Block block) override {
        std::lock_guard<std::mutex> g(st_->m);
        st_->blocks.push_back(std::move(block));
        if (!st_->draining) {
            st_->draining = true;
            // One thread per busy stretch: it ends when the queue has stayed dry for a while.
            std::thread([st = st_] { drain(st); }).detach();
        } else {
            st_->more.notify_one();
        }
    }

    void sync(Block block) override { syncOn(*this, tCurrent == st_.get(), std::move(block)); }

    std::string label() const override { return st_->label; }

  private:
    struct State {
        std::mutex m;
        std::condition_variable more;
        std::deque<Block> blocks;
        bool draining = false;
        std::string label;
    };

    // How long a queue's thread waits for another block once the queue is dry, in real time
    // (not the platform clock, which tests stop): a queue fed block after block, such as the
    // PDF view's pages, reuses its thread instead of starting one for each.
    static constexpr std::chrono::milliseconds kIdleThreadLinger{500};

    static void drain(const std::shared_ptr<State>& st) {
        tCurrent = st.get();
        for (;;) {
            Block block;
            {
                std::unique_lock<std::mutex> lock(st->m);
                if (st->blocks.empty()) {
                    st->more.wait_for(lock, kIdleThreadLinger, [&] { return !st->blocks.empty(); });
                    if (st->blocks.empty()) {
                        st->draining = false;
                        break;
                    }
                }
                block = std::move(st->blocks.front());
                st->blocks.pop_front();
            }
            block();
        }
        tCurrent = nullptr;
    }

    static thread_local State* tCurrent;
    std::shared_ptr<State> st_;
};

thread_local SerialQueue::State* SerialQueue::tCurrent = nullptr;

// ---------------------------------------------------------------- width-limited concurrent queues

// Blocks beyond the width wait here; each block that ends hands the next waiting one to the pool
// before it counts as finished there, so the pool never runs dry while one waits.
class ConcurrentQueue final : public Queue {
public:
    ConcurrentQueue(std::string label, int width) : st_(std::make_shared<State>()) {
        st_->label = std::move(label);
        st_->width = std::max(1, width);
    }

    void async(Block block) override {
        {
            std::lock_guard<std::mutex> g(st_->m);
            if (st_->running >= st_->width) {
                st_->waiting.push_back(std::move(block));
                return;
            }
            ++st_->running;
        }
        start(st_, std::move(block));
    }

    void sync(Block block) override { syncOn(*this, tCurrent == st_.get(), std::move(block)); }

    std::string label() const override { return st_->label; }

private:
    struct State {
        std::mutex m;
        std::deque<Block> waiting;
        int running = 0;
        int width = 1;
        std::string label;
    };

    static void start(std::shared_ptr<State> st, Block block) {
        pool().async([st = std::move(st), block = std::move(block)]() mutable {
            State* const outer = tCurrent;
            tCurrent = st.get();
            block();
            block = nullptr;  // its captures go before the next block starts
            tCurrent = outer;
            Block next;
            {
                std::lock_guard<std::mutex> g(st->m);
                if (st->waiting.empty()) {
                    --st->running;
                    return;
                }
                next = std::move(st->waiting.front());
                st->waiting.pop_front();
            }
            start(st, std::move(next));
        });
    }

    static thread_local State* tCurrent;
    std::shared_ptr<State> st_;
};

thread_local ConcurrentQueue::State* ConcurrentQueue::tCurrent = nullptr;

// ---------------------------------------------------------------- dispatch_after

// One thread that waits (on the platform clock) for the earliest delayed block and hands it to
// its queue when due.
class AfterService {
  public:
    AfterService() {
        ns::detail::addClockChangeListener([this] {
            std::lock_guard<std::mutex> g(m_);
            changed_ = true;
            cv_.notify_all();
        });
        std::thread([this] { loop(); }).detach();
    }

    void add(double delay, Queue* queue, std::shared_ptr<Queue> keepAlive, Block block) {
        std::lock_guard<std::mutex> g(m_);
        double deadline = rebasedNow() + delay;
        items_.emplace(std::make_pair(deadline, nextSeq_++),
                       Item{queue, std::move(keepAlive), std::move(block)});
        changed_ = true;
        cv_.notify_all();
    }

  private:
    struct Item {
        Queue* queue;
        std::shared_ptr<Queue> keepAlive;
        Block block;
    };

    void loop() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            changed_ = false;
            if (items_.empty()) {
                cv_.wait(lock, [&] { return changed_; });
                continue;
            }
            double deadline = items_.begin()->first.first;
            if (rebasedNow() < deadline) {
                ns::clock().waitUntil(cv_, lock, ns::clock().dateAtMonotonic(deadline), [&] { return changed_; });
                if (changed_) continue;  // a new earlier item, or another clock
            }
            double now = rebasedNow();
            std::vector<Item> due;
            while (!items_.empty() && items_.begin()->first.first <= now) {
                due.push_back(std::move(items_.begin()->second));
                items_.erase(items_.begin());
            }
            lock.unlock();
            for (auto& item : due) item.queue->async(std::move(item.block));
            due.clear();
            lock.lock();
        }
    }

    // With m_ held: the clock's monotonic time, the scale of the deadlines (a wall clock set
    // forward hands no block over early). When a test installs another clock, the pending items
    // keep the time they had left rather than their absolute deadlines.
    double rebasedNow() {
        Clock* c = &ns::clock();
        double now = c->monotonicNow();
        if (base_ != c) {
            if (base_ && !items_.empty()) {
                double shift = now - base_->monotonicNow();  // clocks are never destroyed
                decltype(items_) moved;
                for (auto& [key, item] : items_)
                    moved.emplace(std::make_pair(key.first + shift, key.second), std::move(item));
                items_.swap(moved);
            }
            base_ = c;
        }
        return now;
    }

    Clock* base_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
    std::multimap<std::pair<double, std::uint64_t>, Item> items_;
    std::uint64_t nextSeq_ = 0;
    bool changed_ = false;
};

AfterService& afterService() {
    static AfterService* s = new AfterService;  // never destroyed: its thread lives until exit
    return *s;
}

}  // namespace

OffPoolWait::OffPoolWait() : left_(GlobalQueue::onPoolThread()) {
    if (left_) pool().leave();
}

OffPoolWait::~OffPoolWait() {
    if (left_) pool().rejoin();
}

Queue& mainQueue() {
    static MainQueue* q = new MainQueue;
    return *q;
}

Queue& globalQueue(int /*priority*/) {
    return pool();
}

std::shared_ptr<Queue> makeSerialQueue(const std::string& label) {
    return std::make_shared<SerialQueue>(label);
}

std::shared_ptr<Queue> makeConcurrentQueue(const std::string& label, int width) {
    return std::make_shared<ConcurrentQueue>(label, width);
}

void after(double delaySeconds, Queue& queue, Block block) {
    if (&queue == &mainQueue()) {
        // A main-run-loop timer: fires on the main thread, also inside nested slices.
        RunLoop::main().performAfter(delaySeconds, std::move(block));
        return;
    }
    std::shared_ptr<Queue> keepAlive;
    if (auto* serial = dynamic_cast<SerialQueue*>(&queue)) keepAlive = serial->shared_from_this();
    afterService().add(std::max(0.0, delaySeconds), &queue, std::move(keepAlive), std::move(block));
}

void drainGlobalQueues() {
    pool().drain();
}

bool drainGlobalQueues(double seconds) {
    if (!RunLoop::isMainThread()) return pool().drain(seconds);
    // On the main thread the main run loop keeps turning meanwhile: a worker that waits for a
    // block on the main thread (a notification handed to a screen, a hook) finishes instead of
    // holding the wait to its end.
    constexpr double kSlice = 0.005;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, seconds));
    for (;;) {
        if (pool().drain(kSlice)) return true;
        RunLoop::main().runOnce(0);
        if (std::chrono::steady_clock::now() >= deadline) return pool().drain(0);
    }
}

}  // namespace ns::dispatch
