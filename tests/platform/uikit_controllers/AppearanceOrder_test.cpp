// The order of the appearance calls on present, dismiss, push, pop, pop-to-root and tab switch.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/TabBarController.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using testsupport::CallLog;

class NavLogger : public ui::NavigationControllerDelegate {
public:
    explicit NavLogger(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    void willShowViewController(ui::NavigationController&, ui::ViewController& vc, bool) override {
        log_->push_back("nav.willShow " + vc.title());
    }
    void didShowViewController(ui::NavigationController&, ui::ViewController& vc, bool) override {
        log_->push_back("nav.didShow " + vc.title());
    }

private:
    std::shared_ptr<CallLog> log_;
};

class AppearanceOrderTest : public testsupport::ControllerTest {
protected:
    std::function<void()> logged(const std::string& what) {
        return [log = log, what] { log->push_back(what); };
    }
    // A navigation controller with the given stack, a delegate that logs, shown in the window.
    std::shared_ptr<ui::NavigationController> showNavigation(
        const std::vector<std::shared_ptr<ui::ViewController>>& stack) {
        auto nav = std::make_shared<ui::NavigationController>();
        nav->setViewControllers(stack, false);
        navDelegate = std::make_shared<NavLogger>(log);
        nav->setDelegate(navDelegate);
        show(nav);
        return nav;
    }

    std::shared_ptr<NavLogger> navDelegate;
};

TEST_F(AppearanceOrderTest, CallsFollowThePlatformOrder) {
    struct Case {
        const char* name;
        std::function<void()> run;
        CallLog expected;
    };
    const std::vector<Case> cases = {
        {"present full screen",
         [&] {
             auto a = make("A");
             show(a);
             auto b = make("B");
             b->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
             a->presentViewController(b, false, logged("completion"));
         },
         {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "B.viewDidAppear", "A.viewDidDisappear",
          "completion"}},
        {"present form sheet leaves the presenter alone",
         [&] {
             auto a = make("A");
             show(a);
             auto b = make("B");
             b->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
             a->presentViewController(b, false, logged("completion"));
         },
         {"B.viewDidLoad", "B.viewWillAppear", "B.viewDidAppear", "completion"}},
        {"dismiss full screen",
         [&] {
             auto a = make("A");
             show(a);
             auto b = make("B");
             b->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
             a->presentViewController(b, false);
             log->clear();
             a->dismissViewController(false, logged("completion"));
         },
         {"B.viewWillDisappear", "A.viewWillAppear", "A.viewDidAppear", "B.viewDidDisappear", "completion"}},
        {"dismiss page sheet",
         [&] {
             auto a = make("A");
             show(a);
             auto b = make("B");
             a->presentViewController(b, false);
             log->clear();
             b->dismissViewController(false, logged("completion"));
         },
         {"B.viewWillDisappear", "B.viewDidDisappear", "completion"}},
        {"present over containers reaches the controller on screen in them",
         [&] {
             auto a = make("A"), c = make("C"), d = make("D");
             auto nav = std::make_shared<ui::NavigationController>(a);
             nav->pushViewController(c, false);
             auto tabs = std::make_shared<ui::TabBarController>();
             tabs->setViewControllers({nav, d});
             show(tabs);
             auto b = make("B");
             b->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
             a->presentViewController(b, false);
         },
         {"B.viewDidLoad", "C.viewWillDisappear", "B.viewWillAppear", "B.viewDidAppear",
          "C.viewDidDisappear"}},
        {"push",
         [&] {
             auto nav = showNavigation({make("A")});
             nav->pushViewController(make("B"), false);
         },
         {"B.willMoveToParent", "B.viewDidLoad", "nav.willShow B", "A.viewWillDisappear", "B.viewWillAppear",
          "A.viewDidDisappear", "B.viewDidAppear", "B.didMoveToParent", "nav.didShow B"}},
        {"pop",
         [&] {
             auto nav = showNavigation({make("A"), make("B")});
             nav->popViewController(false);
         },
         // A was never on screen: its view loads as it is uncovered.
         {"B.willMoveToParent(nil)", "A.viewDidLoad", "nav.willShow A", "B.viewWillDisappear",
          "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear", "B.didMoveToParent(nil)",
          "nav.didShow A"}},
        {"pop to root",
         [&] {
             auto nav = showNavigation({make("A"), make("B"), make("C")});
             nav->popToRootViewController(false);
         },
         {"C.willMoveToParent(nil)", "B.willMoveToParent(nil)", "A.viewDidLoad", "nav.willShow A",
          "C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear",
          "C.didMoveToParent(nil)", "B.didMoveToParent(nil)", "nav.didShow A"}},
        {"tab switch",
         [&] {
             auto tabs = std::make_shared<ui::TabBarController>();
             tabs->setViewControllers({make("A"), make("B")});
             show(tabs);
             tabs->setSelectedIndex(1);
         },
         {"B.viewDidLoad", "B.viewWillAppear", "A.viewWillDisappear", "A.viewDidDisappear",
          "B.viewDidAppear"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ApplicationDriver::reset();
        log->clear();
        c.run();
        EXPECT_EQ(*log, c.expected);
        EXPECT_TRUE(ui::ScreenInspector::warnings().empty());
    }
}

TEST_F(AppearanceOrderTest, AnimatedPresentationFinishesFromTheRunLoop) {
    auto a = make("A");
    show(a);
    auto b = make("B");
    b->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    a->presentViewController(b, true, logged("completion"));
    EXPECT_EQ(*log,
              (CallLog{"B.viewDidLoad", "A.viewWillDisappear(animated)", "B.viewWillAppear(animated)"}));
    EXPECT_TRUE(b->isBeingPresented());
    EXPECT_EQ(a->presentedViewController(), b);

    finishAnimations();
    EXPECT_EQ(*log, (CallLog{"B.viewDidLoad", "A.viewWillDisappear(animated)", "B.viewWillAppear(animated)",
                             "B.viewDidAppear(animated)", "A.viewDidDisappear(animated)", "completion"}));
    EXPECT_FALSE(b->isBeingPresented());
    EXPECT_EQ(a->viewIfLoaded()->window(), nullptr)
        << "a full-screen presentation takes the presenter's view out";

    log->clear();
    b->dismissViewController(true, logged("completion"));
    EXPECT_TRUE(b->isBeingDismissed());
    EXPECT_EQ(*log, (CallLog{"B.viewWillDisappear(animated)", "A.viewWillAppear(animated)"}));
    finishAnimations();
    EXPECT_EQ(*log, (CallLog{"B.viewWillDisappear(animated)", "A.viewWillAppear(animated)",
                             "A.viewDidAppear(animated)", "B.viewDidDisappear(animated)", "completion"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(a->viewIfLoaded()->window(), window);
}

TEST_F(AppearanceOrderTest, AnimatedPushAndPopKeepTheOrderAndMovingFlags) {
    auto a = make("A");
    auto b = make("B");
    auto nav = std::make_shared<ui::NavigationController>(a);
    show(nav);
    nav->pushViewController(b, true);
    EXPECT_TRUE(b->isMovingToParentViewController());
    EXPECT_EQ(nav->topViewController(), b);
    finishAnimations();
    EXPECT_FALSE(b->isMovingToParentViewController());
    EXPECT_EQ(*log, (CallLog{"B.willMoveToParent", "B.viewDidLoad", "A.viewWillDisappear(animated)",
                             "B.viewWillAppear(animated)", "A.viewDidDisappear(animated)",
                             "B.viewDidAppear(animated)", "B.didMoveToParent"}));

    log->clear();
    EXPECT_EQ(nav->popViewController(true), b);
    EXPECT_TRUE(b->isMovingFromParentViewController());
    // A second operation before the first ended finishes the first at once.
    nav->pushViewController(make("C"), false);
    EXPECT_EQ(*log, (CallLog{"B.willMoveToParent(nil)", "B.viewWillDisappear(animated)",
                             "A.viewWillAppear(animated)", "B.viewDidDisappear(animated)",
                             "A.viewDidAppear(animated)", "B.didMoveToParent(nil)", "C.willMoveToParent",
                             "C.viewDidLoad", "A.viewWillDisappear", "C.viewWillAppear", "A.viewDidDisappear",
                             "C.viewDidAppear", "C.didMoveToParent"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    finishAnimations();
}

TEST_F(AppearanceOrderTest, LayoutCallsComeBetweenWillAndDidAppearAndWithEveryLayoutPass) {
    auto a = make("A");
    show(a);
    auto b = std::make_shared<testsupport::RecordingController>("B", log, true);
    b->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    a->presentViewController(b, false);
    EXPECT_EQ(*log,
              (CallLog{"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "B.viewWillLayoutSubviews",
                       "B.viewDidLayoutSubviews", "B.viewDidAppear", "A.viewDidDisappear"}));
    log->clear();
    b->view()->setNeedsLayout();
    ns::RunLoop::main().runOnce(0);
    EXPECT_EQ(*log, (CallLog{"B.viewWillLayoutSubviews", "B.viewDidLayoutSubviews"}));
}

TEST_F(AppearanceOrderTest, ChildAddedToAVisibleParentAppearsWithItsView) {
    auto parent = make("P");
    show(parent);
    auto child = make("C");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(*log, (CallLog{"C.willMoveToParent", "C.viewDidLoad", "C.viewWillAppear", "C.viewDidAppear",
                             "C.didMoveToParent", "C.willMoveToParent(nil)", "C.viewWillDisappear",
                             "C.viewDidDisappear", "C.didMoveToParent(nil)"}));
}

}  // namespace
