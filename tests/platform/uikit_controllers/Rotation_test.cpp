// Turning the device: screen bounds, windows and root views resized, controller callbacks and
// notifications in order, orientations the application refuses.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Device.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/SplitViewController.h"
#include "platform/uikit/controllers/TransitionCoordinator.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using testsupport::CallLog;
using ui::ApplicationDriver;
using ui::DeviceOrientation;
using ui::InterfaceOrientation;

class RotatingController : public ui::ViewController {
public:
    RotatingController(std::shared_ptr<CallLog> log, unsigned mask = ui::InterfaceOrientationMask::All)
        : log_(std::move(log)), mask_(mask) {}
    unsigned supportedInterfaceOrientations() const override { return mask_; }
    void viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) override {
        std::ostringstream s;
        s << "viewWillTransitionToSize " << size.width << "x" << size.height;
        log_->push_back(s.str());
        coordinator.animateAlongsideTransition(
            [log = log_](ui::TransitionCoordinator&) { log->push_back("alongside"); },
            [log = log_](ui::TransitionCoordinator&) { log->push_back("after"); });
        ViewController::viewWillTransitionToSize(size, coordinator);
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation to, double) override {
        log_->push_back("willRotate " + std::to_string(static_cast<int>(to)));
    }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) override {
        log_->push_back("willAnimateRotation root=" + describeRootFrame());
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation from) override {
        log_->push_back("didRotate from " + std::to_string(static_cast<int>(from)));
    }

private:
    std::string describeRootFrame() {
        std::ostringstream s;
        s << viewIfLoaded()->frame().width() << "x" << viewIfLoaded()->frame().height();
        return s.str();
    }
    std::shared_ptr<CallLog> log_;
    unsigned mask_;
};

class LandscapeOnlyDelegate : public ui::ApplicationDelegate {
public:
    unsigned supportedInterfaceOrientationsForWindow(ui::Application&, ui::Window*) override {
        return ui::InterfaceOrientationMask::Landscape;
    }
};

class RotationTest : public testsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        auto& center = ns::NotificationCenter::defaultCenter();
        for (const char* name : {ui::DeviceOrientationDidChangeNotification,
                                 ui::ApplicationWillChangeStatusBarOrientationNotification,
                                 ui::ApplicationDidChangeStatusBarOrientationNotification}) {
            tokens.emplace_back(center, center.addObserver(name, [this](const ns::Notification& n) {
                std::string text = "note." + n.name;
                if (n.userInfo.contains(ui::ApplicationStatusBarOrientationUserInfoKey)) {
                    text += " " + n.userInfo[ui::ApplicationStatusBarOrientationUserInfoKey].stringValue();
                }
                log->push_back(text);
            }));
        }
    }
    std::vector<ns::ObserverToken> tokens;
};

TEST_F(RotationTest, TurningToPortraitResizesWindowAndRootViewWithCallbacksInOrder) {
    EXPECT_EQ(ui::Screen::main().bounds(), cg::Rect(0, 0, 1024, 768));
    auto root = std::make_shared<RotatingController>(log);
    show(root);

    EXPECT_TRUE(ApplicationDriver::rotate(DeviceOrientation::Portrait));

    EXPECT_EQ(ui::Screen::main().bounds(), cg::Rect(0, 0, 768, 1024));
    EXPECT_EQ(ui::Application::sharedApplication().statusBarOrientation(), InterfaceOrientation::Portrait);
    EXPECT_EQ(ui::Device::current().orientation(), DeviceOrientation::Portrait);
    EXPECT_EQ(window->frame(), cg::Rect(0, 0, 768, 1024));
    EXPECT_EQ(root->view()->frame(), cg::Rect(0, 0, 768, 1024));
    EXPECT_EQ(*log, (CallLog{"note.UIDeviceOrientationDidChangeNotification",
                             "note.UIApplicationWillChangeStatusBarOrientationNotification 1",
                             "viewWillTransitionToSize 768x1024", "willRotate 1", "alongside",
                             "willAnimateRotation root=768x1024", "after", "didRotate from 3",
                             "note.UIApplicationDidChangeStatusBarOrientationNotification 3"}));

    // Back to landscape the other way round: landscape-right devices show landscape-left.
    log->clear();
    EXPECT_TRUE(ApplicationDriver::rotate(DeviceOrientation::LandscapeRight));
    EXPECT_EQ(ui::Application::sharedApplication().statusBarOrientation(),
              InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(root->view()->frame(), cg::Rect(0, 0, 1024, 768));
}

TEST_F(RotationTest, OrientationsTheApplicationOrTheTopControllerRefuseDoNotTurnTheInterface) {
    struct Case {
        const char* name;
        bool landscapeOnlyDelegate;
        unsigned controllerMask;
        DeviceOrientation to;
    };
    const std::vector<Case> cases = {
        {"delegate allows landscape only", true, ui::InterfaceOrientationMask::All,
         DeviceOrientation::Portrait},
        {"controller allows landscape only", false, ui::InterfaceOrientationMask::Landscape,
         DeviceOrientation::PortraitUpsideDown},
        {"face up says nothing about the interface", false, ui::InterfaceOrientationMask::All,
         DeviceOrientation::FaceUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationDriver::reset();
        std::shared_ptr<ui::ApplicationDelegate> delegate;
        if (c.landscapeOnlyDelegate) delegate = std::make_shared<LandscapeOnlyDelegate>();
        ui::Application::sharedApplication().setDelegate(delegate);
        auto root = std::make_shared<RotatingController>(log, c.controllerMask);
        show(root);
        EXPECT_FALSE(ApplicationDriver::rotate(c.to));
        EXPECT_EQ(*log, CallLog{"note.UIDeviceOrientationDidChangeNotification"});
        EXPECT_EQ(ui::Device::current().orientation(), c.to);
        EXPECT_EQ(window->frame(), cg::Rect(0, 0, 1024, 768));
        EXPECT_EQ(ui::Application::sharedApplication().statusBarOrientation(),
                  InterfaceOrientation::LandscapeRight);
    }
}

TEST_F(RotationTest, AnimatedRotationEndsFromTheRunLoop) {
    auto root = std::make_shared<RotatingController>(log);
    show(root);
    EXPECT_TRUE(ApplicationDriver::rotate(DeviceOrientation::Portrait, true));
    EXPECT_EQ(root->view()->frame(), cg::Rect(0, 0, 768, 1024)) << "the model takes the final frame at once";
    EXPECT_EQ(log->back(), "willAnimateRotation root=768x1024");
    finishAnimations();
    EXPECT_EQ(log->back(), "note.UIApplicationDidChangeStatusBarOrientationNotification 3");
}

TEST_F(RotationTest, AutomaticSplitViewHidesThePrimaryColumnInPortrait) {
    auto primary = make("primary");
    auto secondary = make("secondary");
    auto split = std::make_shared<ui::SplitViewController>();
    split->setViewControllers({primary, secondary});
    show(split);
    EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::AllVisible);
    EXPECT_EQ(primary->view()->frame(), cg::Rect(0, 0, 320, 768));
    EXPECT_EQ(secondary->view()->frame(), cg::Rect(320, 0, 704, 768));

    ApplicationDriver::rotate(DeviceOrientation::Portrait);
    EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::PrimaryHidden);
    EXPECT_EQ(secondary->view()->frame(), cg::Rect(0, 0, 768, 1024));
    EXPECT_EQ(primary->view()->window(), nullptr);
    CallLog expected{"note.UIDeviceOrientationDidChangeNotification",
                     "note.UIApplicationWillChangeStatusBarOrientationNotification 1",
                     "primary.viewWillDisappear", "primary.viewDidDisappear",
                     "note.UIApplicationDidChangeStatusBarOrientationNotification 3"};
    EXPECT_EQ(*log, expected);
}

TEST_F(RotationTest, SplitViewColumnWidthsAndDisplayModes) {
    auto primary = make("primary");
    auto secondary = make("secondary");
    auto split = std::make_shared<ui::SplitViewController>();
    split->setViewControllers({primary, secondary});
    split->setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::AllVisible);
    split->setPreferredPrimaryColumnWidthFraction(0.5);
    split->setMaximumPrimaryColumnWidth(400);
    show(split);
    EXPECT_EQ(split->primaryColumnWidth(), 400);
    EXPECT_EQ(secondary->view()->frame(), cg::Rect(400, 0, 624, 768));

    split->setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::PrimaryHidden);
    EXPECT_EQ(*log, (CallLog{"primary.viewWillDisappear", "primary.viewDidDisappear"}));
    EXPECT_EQ(secondary->view()->frame(), cg::Rect(0, 0, 1024, 768));
    log->clear();
    split->setPreferredDisplayMode(ui::SplitViewControllerDisplayMode::PrimaryOverlay);
    EXPECT_EQ(*log, (CallLog{"primary.viewWillAppear", "primary.viewDidAppear"}));
    EXPECT_EQ(secondary->view()->frame(), cg::Rect(0, 0, 1024, 768));
    EXPECT_EQ(primary->view()->frame(), cg::Rect(0, 0, 400, 768));
    EXPECT_EQ(primary->splitViewController(), split);
}

}  // namespace
