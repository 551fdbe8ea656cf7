#pragma once
// Shared pieces of the control tests: a manual clock, a root view standing for the window,
// and a view that logs the touches it gets.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/TouchDispatcher.h"

namespace uitest {

using Log = std::vector<std::string>;

// Logs "<name> began|moved|ended|cancelled" and passes nothing on unless told to.
class LoggingView : public ui::View {
public:
    LoggingView(std::string name, Log& log, const cg::Rect& frame)
        : View(frame), name_(std::move(name)), log_(log) {}

    void touchesBegan(const ui::TouchSet& t, ui::Event* e) override {
        if (note("began", t)) View::touchesBegan(t, e);
    }
    void touchesMoved(const ui::TouchSet& t, ui::Event* e) override {
        if (note("moved", t)) View::touchesMoved(t, e);
    }
    void touchesEnded(const ui::TouchSet& t, ui::Event* e) override {
        if (note("ended", t)) View::touchesEnded(t, e);
    }
    void touchesCancelled(const ui::TouchSet& t, ui::Event* e) override {
        if (note("cancelled", t)) View::touchesCancelled(t, e);
    }

    bool passesOn = false;
    int lastTapCount = 0;
    std::size_t lastCount = 0;

private:
    bool note(const char* what, const ui::TouchSet& t) {
        log_.push_back(name_ + " " + what);
        lastCount = t.size();
        if (!t.empty()) lastTapCount = t.front()->tapCount();
        return passesOn;
    }

    std::string name_;
    Log& log_;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ui::TouchDispatcher::shared().resetTapHistory();
        root = std::make_shared<ui::View>(cg::Rect{0, 0, 400, 300});
    }
    void TearDown() override {
        ui::TouchDispatcher::shared().cancelAllTouches();
        if (auto first = ui::Responder::currentFirstResponder()) first->resignFirstResponder();
        // Whatever is left on the main loop (layout passes, timers of recognizers) runs now.
        for (int i = 0; i < 100 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }

    std::shared_ptr<LoggingView> addLogging(const std::string& name, const cg::Rect& frame,
                                            const std::shared_ptr<ui::View>& parent = nullptr) {
        auto v = std::make_shared<LoggingView>(name, log, frame);
        (parent ? parent : root)->addSubview(v);
        return v;
    }

    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
    ns::ScopedClock clockScope{clock};
    std::shared_ptr<ui::View> root;
    Log log;
};

}  // namespace uitest
