#pragma once
// Shared pieces of the controller tests: a controller that writes its life-cycle calls into a
// log, and a fixture that starts every test from a fresh application on a manual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"

namespace testsupport {

using CallLog = std::vector<std::string>;

// Writes "name.viewWillAppear" ... into a shared log. Layout calls are left out unless asked.
class RecordingController : public ui::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<CallLog> log, bool recordLayout = false)
        : name_(std::move(name)), log_(std::move(log)), recordLayout_(recordLayout) {
        setTitle(name_);
    }

    void viewDidLoad() override { add("viewDidLoad"); }
    void viewWillAppear(bool animated) override { add("viewWillAppear", animated); }
    void viewDidAppear(bool animated) override { add("viewDidAppear", animated); }
    void viewWillDisappear(bool animated) override { add("viewWillDisappear", animated); }
    void viewDidDisappear(bool animated) override { add("viewDidDisappear", animated); }
    void viewWillLayoutSubviews() override {
        if (recordLayout_) add("viewWillLayoutSubviews");
    }
    void viewDidLayoutSubviews() override {
        if (recordLayout_) add("viewDidLayoutSubviews");
    }
    void willMoveToParentViewController(ui::ViewController* parent) override {
        add(parent ? "willMoveToParent" : "willMoveToParent(nil)");
    }
    void didMoveToParentViewController(ui::ViewController* parent) override {
        add(parent ? "didMoveToParent" : "didMoveToParent(nil)");
    }
    void didReceiveMemoryWarning() override { add("didReceiveMemoryWarning"); }
    void traitCollectionDidChange(const ui::TraitCollection* previous) override {
        (void)previous;
        add("traitCollectionDidChange");
    }

    const std::string& name() const { return name_; }

private:
    void add(const std::string& call, bool animated = false) {
        log_->push_back(name_ + "." + call + (animated ? "(animated)" : ""));
    }

    std::string name_;
    std::shared_ptr<CallLog> log_;
    bool recordLayout_;
};

// A fresh application and screen, a manual clock (animations finish as the run loop turns),
// and a key window of the screen's size holding `root` once show() is called.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        log = std::make_shared<CallLog>();
    }
    void TearDown() override {
        window.reset();
        ui::ApplicationDriver::reset();
    }

    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, log);
    }

    // Puts `root` in a new key window and clears the log of its first appearance.
    void show(const std::shared_ptr<ui::ViewController>& root) {
        window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        log->clear();
    }

    // Lets animations run to their end on the manual clock.
    void finishAnimations() { ASSERT_TRUE(ui::ScreenInspector::settle()); }

    ns::ScopedClock clock_{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<CallLog> log;
    std::shared_ptr<ui::Window> window;
};

}  // namespace testsupport
