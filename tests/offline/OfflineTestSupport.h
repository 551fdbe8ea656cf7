#pragma once
// The offline mode against the emulator: the data layer signed in as ann of ACME (see
// FacadeServerTest), the offline module installed, and helpers to make the engine and the
// settings controller, to pump the main run loop while a background thread waits for it, and to
// stop everything the offline mode started before the fixture goes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "Classes/offline/OfflineModule.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/Window.h"
#include "tests/data/FacadeServerTest.h"
#include "tests/support/RunLoopTurn.h"

namespace offlinetest {

class OfflineServerTest : public datatest::FacadeServerTest {
protected:
    void SetUp() override {
        OfflineModule::install();
        datatest::FacadeServerTest::SetUp();
    }
    void TearDown() override {
        if (controller_) controller_->waitForBackgroundWork();
        if (engine_) {
            engine_->stopBatch();
            engine_->joinBatch();
        }
        drainMain();
        controller_.reset();
        engine_.reset();
        if (manager_) manager_->setOfflineThread(nullptr);
        datatest::FacadeServerTest::TearDown();
        OfflineEngineHooks::install({});
    }

    // The data manager's engine, made when missing.
    std::shared_ptr<OffLineBatchThread> engine() {
        if (!engine_) engine_ = std::dynamic_pointer_cast<OffLineBatchThread>(manager_->makeOfflineThreadIfMissing());
        return engine_;
    }
    // The settings controller (the process's one instance for these tests).
    std::shared_ptr<OffLineSetViewController> controller() {
        if (!controller_) controller_ = OffLineSetViewController::create();
        return controller_;
    }
    // Runs the main run loop until pred holds or the real time limit passes; answers pred().
    static bool pumpUntil(const std::function<bool()>& pred, double seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return pred();
            ns::RunLoop::current().runUntil(ns::now() + 0.01);
        }
        return true;
    }
    // A key window with a plain root screen (after SetUp), so that the offline mode's alerts and
    // screens are presented and can be read, tapped and dismissed.
    void makeKeyWindow() {
        root_ = std::make_shared<VHViewController>();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        delegate_->setWindow(window_);
    }
    void dropKeyWindow() {
        window_.reset();
        root_.reset();
        ui::ApplicationDriver::reset();
    }

    // Runs what the main queue holds now (all of it, however late this thread gets a CPU), then
    // what that queued in turn.
    static void drainMain() {
        bool reached = false;
        ns::RunLoop::current().perform([&reached] { reached = true; });
        ns::RunLoop::current().runUntil([&reached] { return reached; }, ns::now() + 30);
        testsupport::serveQueued();
    }

    std::shared_ptr<OffLineBatchThread> engine_;
    std::shared_ptr<OffLineSetViewController> controller_;
    std::shared_ptr<VHViewController> root_;
    std::shared_ptr<ui::Window> window_;
};

}  // namespace offlinetest
