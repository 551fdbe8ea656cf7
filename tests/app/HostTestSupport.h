#pragma once
// A fresh application on a manual clock with one key window of the screen's size, for the
// window host's tests.

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/Clock.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"

namespace testsupport {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        window = std::make_shared<ui::Window>(cg::Rect{0, 0, 1024, 768});
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window->endEditing(true);
        window.reset();
        root.reset();
        ui::ApplicationDriver::reset();
    }

    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

}  // namespace testsupport
