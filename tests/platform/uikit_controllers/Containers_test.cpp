// Navigation, tab bar and window containers: bars kept in step with their controllers, user taps
// on tabs and the back button, frames of the content, roots of windows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/TabBarController.h"
#include "platform/uikit/controllers/TabBarItem.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/Toolbar.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using testsupport::CallLog;

class ContainersTest : public testsupport::ControllerTest {};

std::vector<std::string> barTitles(ui::NavigationBar& bar) {
    std::vector<std::string> out;
    for (const auto& item : bar.items()) out.push_back(item->title());
    return out;
}

TEST_F(ContainersTest, NavigationBarFollowsTheStackAndItsBackButtonPops) {
    auto a = make("Folders");
    auto nav = std::make_shared<ui::NavigationController>(a);
    EXPECT_EQ(a->navigationController(), nav) << "the root knows its container right after construction";
    show(nav);
    auto b = make("Reports");
    nav->pushViewController(b, false);
    auto bar = nav->navigationBar();
    EXPECT_EQ(barTitles(*bar), (std::vector<std::string>{"Folders", "Reports"}));
    EXPECT_EQ(bar->backButtonTitle(), "Folders");
    b->setTitle("Q3 Reports");
    EXPECT_EQ(bar->topItem()->title(), "Q3 Reports");

    ASSERT_NE(bar->backButton(), nullptr);
    log->clear();
    ui::TestInput::tap(bar->backButton());
    finishAnimations();
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{a}));
    EXPECT_EQ(barTitles(*bar), std::vector<std::string>{"Folders"});
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(*log, (CallLog{"Reports.willMoveToParent(nil)", "Reports.viewWillDisappear(animated)",
                             "Folders.viewWillAppear(animated)", "Reports.viewDidDisappear(animated)",
                             "Folders.viewDidAppear(animated)", "Reports.didMoveToParent(nil)"}));
}

TEST_F(ContainersTest, NavigationContentSitsUnderTheBarAndOverTheToolbarWhenAsked) {
    auto a = make("A");
    a->setEdgesForExtendedLayout(ui::RectEdge::None);
    auto nav = std::make_shared<ui::NavigationController>(a);
    show(nav);
    EXPECT_EQ(nav->navigationBar()->frame(), cg::Rect(0, 20, 1024, 44)) << "under the status bar";
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 64, 1024, 704));
    EXPECT_TRUE(nav->toolbar()->isHidden());

    auto item = std::make_shared<ui::BarButtonItem>("Upload", ui::BarButtonItemStyle::Plain);
    a->setToolbarItems({item});
    nav->setToolbarHidden(false);
    EXPECT_FALSE(nav->toolbar()->isHidden());
    EXPECT_EQ(nav->toolbar()->items(), (std::vector<std::shared_ptr<ui::BarButtonItem>>{item}));
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 64, 1024, 660));

    nav->setNavigationBarHidden(true);
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 0, 1024, 724));

    // A controller that extends under the bars fills the whole view.
    auto b = make("B");
    nav->setNavigationBarHidden(false);
    nav->pushViewController(b, false);
    EXPECT_EQ(b->view()->frame(), cg::Rect(0, 0, 1024, 768));
    EXPECT_TRUE(nav->toolbar()->items().empty()) << "the toolbar shows the top controller's items";
}

TEST_F(ContainersTest, NavigationInAFormSheetHasNoStatusBarGap) {
    auto root = make("root");
    show(root);
    auto a = make("A");
    a->setEdgesForExtendedLayout(ui::RectEdge::None);
    auto nav = std::make_shared<ui::NavigationController>(a);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    root->presentViewController(nav, false);
    EXPECT_EQ(nav->navigationBar()->frame(), cg::Rect(0, 0, 540, 44));
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 44, 540, 576));
    EXPECT_TRUE(nav->disablesAutomaticKeyboardDismissal());
}

TEST_F(ContainersTest, SettingTheStackReplacesControllersWithTheirParentCalls) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<ui::NavigationController>(a);
    show(nav);
    nav->pushViewController(b, false);
    log->clear();
    nav->setViewControllers({a, c}, false);
    EXPECT_EQ(*log, (CallLog{"B.willMoveToParent(nil)", "C.willMoveToParent", "C.viewDidLoad",
                             "B.viewWillDisappear", "C.viewWillAppear", "B.viewDidDisappear",
                             "C.viewDidAppear", "C.didMoveToParent", "B.didMoveToParent(nil)"}));
    EXPECT_EQ(nav->topViewController(), c);
    EXPECT_EQ(barTitles(*nav->navigationBar()), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(nav->popToViewController(c, false).empty());
    EXPECT_EQ(nav->popToRootViewController(false), std::vector<std::shared_ptr<ui::ViewController>>{c});
    EXPECT_EQ(nav->popViewController(false), nullptr) << "the root stays";
}

class TabWatcher : public ui::TabBarControllerDelegate {
public:
    explicit TabWatcher(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}
    bool allow = true;
    bool shouldSelectViewController(ui::TabBarController&, ui::ViewController& vc) override {
        log_->push_back("should select " + vc.title());
        return allow;
    }
    void didSelectViewController(ui::TabBarController&, ui::ViewController& vc) override {
        log_->push_back("did select " + vc.title());
    }

private:
    std::shared_ptr<CallLog> log_;
};

TEST_F(ContainersTest, TabTapsAskAndTellTheDelegateButSelectionInCodeDoesNot) {
    auto a = make("Files"), b = make("Chat"), c = make("Album");
    auto tabs = std::make_shared<ui::TabBarController>();
    tabs->setViewControllers({a, b, c});
    auto watcher = std::make_shared<TabWatcher>(log);
    tabs->setDelegate(watcher);
    show(tabs);
    auto bar = tabs->tabBar();
    EXPECT_EQ(bar->items().size(), 3u);
    EXPECT_EQ(bar->items()[1]->title(), "Chat");
    EXPECT_EQ(bar->frame(), cg::Rect(0, 719, 1024, 49));
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 0, 1024, 719));

    watcher->allow = false;
    ui::TestInput::tap(bar, bar->rectForItemAtIndex(1).center());
    EXPECT_EQ(*log, CallLog{"should select Chat"});
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_EQ(bar->selectedItem(), a->tabBarItem());

    log->clear();
    watcher->allow = true;
    ui::TestInput::tap(bar, bar->rectForItemAtIndex(1).center());
    EXPECT_EQ(*log, (CallLog{"should select Chat", "Chat.viewDidLoad", "Chat.viewWillAppear",
                             "Files.viewWillDisappear", "Files.viewDidDisappear", "Chat.viewDidAppear",
                             "did select Chat"}));
    EXPECT_EQ(tabs->selectedViewController(), b);

    log->clear();
    tabs->setSelectedIndex(2);
    tabs->setSelectedIndex(7);
    EXPECT_EQ(*log, (CallLog{"Album.viewDidLoad", "Album.viewWillAppear", "Chat.viewWillDisappear",
                             "Chat.viewDidDisappear", "Album.viewDidAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), 2u);
}

// Hides the platform's bar as it appears, as containers with a bar of their own do.
class BarlessTabs : public ui::TabBarController {
public:
    void viewWillAppear(bool animated) override {
        TabBarController::viewWillAppear(animated);
        tabBar()->setHidden(true);
    }
};

TEST_F(ContainersTest, ATabBarHiddenAsTheControllerAppearsGivesItsRoomToTheContent) {
    auto a = make("A");
    auto tabs = std::make_shared<BarlessTabs>();
    tabs->setViewControllers({a});
    tabs->loadViewIfNeeded();
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 0, 1024, 719));
    show(tabs);
    EXPECT_EQ(a->view()->frame(), cg::Rect(0, 0, 1024, 768));
}

TEST_F(ContainersTest, WindowShowsItsRootWhenMadeVisibleAndSwapsRootsWithAppearanceCalls) {
    auto a = make("A");
    auto w = std::make_shared<ui::Window>();
    w->setRootViewController(a);
    EXPECT_TRUE(log->empty()) << "a hidden window shows nothing";
    EXPECT_FALSE(a->isViewLoaded());
    w->makeKeyAndVisible();
    EXPECT_EQ(*log, (CallLog{"A.viewDidLoad", "A.viewWillAppear", "A.viewDidAppear"}));
    EXPECT_EQ(a->view()->frame(), w->bounds());

    log->clear();
    auto b = make("B");
    w->setRootViewController(b);
    EXPECT_EQ(*log, (CallLog{"A.viewWillDisappear", "A.viewDidDisappear", "B.viewDidLoad", "B.viewWillAppear",
                             "B.viewDidAppear"}));
    EXPECT_EQ(a->view()->window(), nullptr);
    EXPECT_EQ(b->view()->superview(), w);
}

}  // namespace
