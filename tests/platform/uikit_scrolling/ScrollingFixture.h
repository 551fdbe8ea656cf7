#pragma once
// Shared pieces of the scrolling tests: a manual clock that moves only when told, a root view
// standing for a 1024 x 768 window, and a way to let time pass until motion has settled.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/TouchDispatcher.h"

namespace uitest {

class ScrollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::RunLoop::setMainThread();
        ui::TouchDispatcher::shared().resetTapHistory();
        root = std::make_shared<ui::View>(cg::Rect{0, 0, 1024, 768});
    }
    void TearDown() override {
        ui::TouchDispatcher::shared().cancelAllTouches();
        if (auto first = ui::Responder::currentFirstResponder()) first->resignFirstResponder();
        settle();
        root.reset();
        for (int i = 0; i < 100 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }

    // Lets clock time pass in small steps, serving the main run loop.
    void wait(double seconds) { ui::TestInput::wait(seconds); }
    // Lets up to `limit` seconds pass, stopping early once `done` holds (checked every 10 ms).
    bool waitUntil(const std::function<bool()>& done, double limit = 10.0) {
        for (double t = 0; t <= limit; t += 0.01) {
            if (done()) return true;
            ui::TestInput::wait(0.01);
        }
        return done();
    }
    // Lets 10 s pass: every deceleration, bounce and animation has ended by then.
    void settle() { wait(10.0); }

    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
    ns::ScopedClock clockScope{clock};
    std::shared_ptr<ui::View> root;
};

}  // namespace uitest
