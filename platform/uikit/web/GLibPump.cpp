#include "platform/uikit/web/GLibPump.h"

#include <glib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {

// The longest the helper polls before the main thread looks at the context again.
constexpr int kMaxPollMilliseconds = 100;
// Dispatch rounds per main-run-loop block while sources keep being ready.
constexpr int kRoundsPerBlock = 20;

struct Pump {
    GMainContext* context = nullptr;

    // Shared with the helper thread.
    std::mutex m;
    std::condition_variable cv;
    bool pollRequested = false;
    bool pollDone = false;
    std::vector<GPollFD> fds;  // the descriptors of the poll in flight, with their results
    int timeoutMs = 0;

    // Main thread only.
    int maxPriority = 0;
    bool pollInFlight = false;
    bool inStep = false;

    void helperLoop() {
        for (;;) {
            std::vector<GPollFD> local;
            int timeout;
            {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [this] { return pollRequested; });
                pollRequested = false;
                local = fds;
                timeout = timeoutMs;
            }
            g_poll(local.data(), static_cast<guint>(local.size()), timeout);
            {
                std::lock_guard<std::mutex> g(m);
                fds = std::move(local);
                pollDone = true;
            }
            ns::RunLoop::main().perform([this] { step(); });
        }
    }

    // Prepares the context and answers whether a source is ready now; fills `out` and
    // `timeout` with what to poll.
    bool prepareAndQuery(std::vector<GPollFD>& out, int& timeout) {
        gboolean ready = g_main_context_prepare(context, &maxPriority);
        out.resize(std::max<std::size_t>(out.size(), 8));
        for (;;) {
            gint n = g_main_context_query(context, maxPriority, &timeout, out.data(), static_cast<gint>(out.size()));
            if (static_cast<std::size_t>(n) <= out.size()) {
                out.resize(static_cast<std::size_t>(n));
                break;
            }
            out.resize(static_cast<std::size_t>(n));
        }
        return ready || timeout == 0;
    }

    void checkAndDispatch(std::vector<GPollFD>& polled) {
        if (g_main_context_check(context, maxPriority, polled.data(), static_cast<gint>(polled.size()))) {
            g_main_context_dispatch(context);
        }
    }

    void step() {
        if (inStep) {
            // Reached from a run loop nested inside a dispatch: come back when it is over.
            ns::RunLoop::main().perform([this] { step(); });
            return;
        }
        inStep = true;
        struct Leave {
            bool& flag;
            ~Leave() { flag = false; }
        } leave{inStep};

        if (pollInFlight) {
            std::vector<GPollFD> polled;
            {
                std::lock_guard<std::mutex> g(m);
                if (!pollDone) return;  // a stale block; the poll is still running
                pollDone = false;
                polled = std::move(fds);
            }
            pollInFlight = false;
            checkAndDispatch(polled);
        }
        std::vector<GPollFD> next;
        for (int round = 0; round < kRoundsPerBlock; ++round) {
            int timeout = -1;
            if (prepareAndQuery(next, timeout)) {
                g_poll(next.data(), static_cast<guint>(next.size()), 0);
                checkAndDispatch(next);
                continue;
            }
            std::lock_guard<std::mutex> g(m);
            fds = std::move(next);
            timeoutMs = timeout < 0 ? kMaxPollMilliseconds : std::min(timeout, kMaxPollMilliseconds);
            pollRequested = true;
            pollInFlight = true;
            cv.notify_all();
            return;
        }
        // Still busy: let the run loop serve its own work first.
        ns::RunLoop::main().perform([this] { step(); });
    }
};

Pump* gPump = nullptr;  // never destroyed: the helper thread runs until the process ends

}  // namespace

void GLibPump::start() {
    if (gPump) return;
    if (!ns::RunLoop::isMainThread()) throw std::logic_error("GLibPump::start: not on the main thread");
    auto* pump = new Pump;
    pump->context = g_main_context_default();
    if (!g_main_context_acquire(pump->context)) {
        delete pump;
        throw std::runtime_error("GLibPump::start: the GLib main context belongs to another thread");
    }
    gPump = pump;
    std::thread([pump] { pump->helperLoop(); }).detach();
    ns::RunLoop::main().perform([pump] { pump->step(); });
}

bool GLibPump::isRunning() {
    return gPump != nullptr;
}

void GLibPump::wake() {
    if (gPump) g_main_context_wakeup(gPump->context);
}

}  // namespace ui
