#pragma once
// A write the server takes and holds unanswered (its route held at the emulator's gate), the
// overlay's Cancel pressed once it has reached the server, and the server's late answer: the
// tests of the changes the person waits for under the activity overlay.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/data/OverlayWait.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/TestInput.h"
#include "tools/emulator/Server.h"

namespace datatest {

// What the person's Cancel met: how often it was pressed, the waits live, the alerts presented
// and the requests received then.
struct HeldWrite {
    std::shared_ptr<emu::FaultGate> gate = std::make_shared<emu::FaultGate>();
    std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(false);
    int cancels = 0;
    std::size_t liveAtCancel = 0;
    std::size_t alertsAtCancel = 0;
    std::size_t requestsAtCancel = 0;
};

// Turns the main run loop until the condition holds (at most a minute of real time).
inline bool heldWriteWaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ui::TestInput::wait(0.02);
    }
    return true;
}

// Holds the next `method` request whose path begins with `prefix`, runs `start` and presses the
// overlay's Cancel once that request has reached the server (the main run loop served meanwhile,
// whether `start` waits for the write on this thread or hands it to a worker). `atCancel` runs
// just before the press (what the screen shows while the write waits). With a lateStatus the
// server's late answer is that refusal in place of the route's.
inline HeldWrite cancelHeldWrite(emu::Server& server, const std::string& method, const std::string& prefix,
                                 const std::function<void()>& start,
                                 const std::function<void()>& atCancel = nullptr, int lateStatus = 0) {
    HeldWrite held;
    server.setFault(prefix, emu::Fault{.status = lateStatus, .times = 1, .method = method, .gate = held.gate});
    auto answered = held.answered;
    server.setAnswerListener([answered, method, prefix](const emu::Request& r, const emu::Response&) {
        if (r.method == method && r.path.rfind(prefix, 0) == 0) answered->store(true);
    });
    auto arrived = [&] {
        for (const auto& r : server.requests())
            if (r.method == method && r.path.rfind(prefix, 0) == 0) return true;
        return false;
    };
    auto split = std::make_shared<VarnholtHDSplitViewController>();
    auto press = [&] {
        if (held.cancels != 0 || !arrived()) return;
        ++held.cancels;
        held.liveAtCancel = OverlayWait::liveCount();
        held.alertsAtCancel = ui::ScreenInspector::presentedAlerts().size();
        held.requestsAtCancel = server.requests().size();
        if (atCancel) atCancel();
        split->doCancel();
    };
    const auto timer = ns::RunLoop::main().addTimer(0.01, true, press);
    start();
    if (held.cancels == 0) heldWriteWaitUntil([&] { return press(), held.cancels != 0; });
    ns::RunLoop::main().cancelTimer(timer);
    return held;
}

// The alerts presented since the Cancel, "title / message" each.
inline std::vector<std::string> alertsSince(const HeldWrite& held) {
    std::vector<std::string> out;
    const auto& all = ui::ScreenInspector::presentedAlerts();
    for (std::size_t i = held.alertsAtCancel; i < all.size(); ++i)
        out.push_back(all[i].info.title + " / " + all[i].info.message);
    return out;
}

// The requests since the Cancel, "METHOD path" each.
inline std::vector<std::string> requestsSince(const emu::Server& server, const HeldWrite& held) {
    std::vector<std::string> out;
    const auto all = server.requests();
    for (std::size_t i = held.requestsAtCancel; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].path);
    return out;
}

// Lets the server answer the held write, late, and waits until it has.
inline bool answerLate(emu::Server& server, const HeldWrite& held) {
    held.gate->open();
    const bool answered = heldWriteWaitUntil([&] { return held.answered->load(); });
    server.setAnswerListener(nullptr);
    return answered;
}

// The alerts of a stopped write's outcome, as alertsSince() gives them: said once the server's
// answer has told what became of it.
inline std::string writeMadeLine() { return OverlayWrite::madeText() + " / "; }
inline std::string writeNotMadeLine() { return OverlayWrite::notMadeText() + " / "; }
inline std::string writeUnknownLine() { return OverlayWrite::unknownText() + " / "; }

}  // namespace datatest
