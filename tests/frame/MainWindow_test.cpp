// The main window at 1024 x 768: the tab bars (order, titles, widths, hiding), tab taps with the
// screens' hooks, the nested activity overlay with progress and cancel, the tabs hidden and shown
// by each feature switch, the menu rows, the left column hidden and shown with the layout metrics
// it hands the right screens, and those metrics themselves.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/frame/InformationViewController.h"
#include "Classes/frame/VHActivityLabel.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VHTabBarView.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/security/ProtectedStore.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {
namespace {

using ui::ScreenInspector;
using ui::TestInput;

class MainWindowTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ns::FileManager::setHomeDirectory(home_.str());
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        config = std::make_shared<OemConfig>();
        delegate->setConfig(config);
        ConfigInfo::Setup setup;
        setup.protectedStore = std::make_shared<ns::ProtectedStore>(home_.str() + "/keys");
        setup.protectedItemName = "test.ConfigInfo";
        record = std::make_shared<ConfigInfo>(setup);
        delegate->setConfigDefine(record);
        requestCancelFlag.store(false);
    }
    void TearDown() override {
        if (split) split->stopTimer();
        split.reset();
        FrameTest::TearDown();
        ns::net::Reachability::setOverride(std::nullopt);
        ns::UserDefaults::standardUserDefaults()->removeObjectForKey(StorageServiceConfig::kServerIPKey);
        ns::FileManager::setHomeDirectory("");
        requestCancelFlag.store(false);
    }

    // A data manager of the test's own, holding the layout metrics the window stores (no server:
    // the window's connect request has none to ask).
    void makeManager() {
        // The storage server on loopback (nothing listens there): the window's connect request
        // and the storage client's reachability never look beyond this machine.
        ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("127.0.0.1"), StorageServiceConfig::kServerIPKey);
        manager = CalendarDataManager::create();
        delegate->setCalDataManger(manager);
        delegate->setCloudSrv(nullptr);
        delegate->setConfigDefine(record);
    }

    // The window shows the main window controller (built for the facade as it stands).
    // Every right function on, with a chat-capable server, and the memo interface `memoInterface`
    // (200: the new one, which the Binder tab needs); the main window shown.
    void showEveryRightFunction(std::int64_t memoInterface) {
        makeManager();
        manager->setUseNewMemoUIFlag(memoInterface);
        config->setCanUseNewMemo(true);
        config->setCurrentServerVersion(std::string("2.1.0"));
        record->setDisableBinder(0);
        record->setDisableChat(0);
        show();
    }
    void show() {
        split = makeMainWindowController();
        window->setRootViewController(split);
        settle();
        window->layoutIfNeeded();
    }

    // The right-tab kind each right screen says it is, in tab order.
    std::vector<std::int64_t> rightKinds() const {
        std::vector<std::int64_t> kinds;
        for (const auto& screen : split->tabVCRight()->viewControllers())
            kinds.push_back(std::dynamic_pointer_cast<TabScreenViewController>(screen)->rightTabKind());
        return kinds;
    }
    static std::vector<std::string> titles(const VHTabBarView& bar) {
        std::vector<std::string> out;
        for (const auto& button : bar.tabButtons()) out.push_back(bar.tabTitle(button->tag()));
        return out;
    }
    static std::vector<bool> visible(const VHTabBarView& bar) {
        std::vector<bool> out;
        for (const auto& button : bar.tabButtons()) out.push_back(!button->isHidden());
        return out;
    }
    std::shared_ptr<TabScreenViewController> right(std::size_t i) const { return split->rightScreen(i); }
    std::shared_ptr<TabScreenViewController> left(std::size_t i) const {
        return std::dynamic_pointer_cast<TabScreenViewController>(split->tabVCLeft()->viewControllers()[i]);
    }
    void clearHooks() {
        for (const auto& c : split->tabVCRight()->viewControllers())
            std::static_pointer_cast<TabScreenViewController>(c)->clearHookLog();
        for (const auto& c : split->tabVCLeft()->viewControllers())
            std::static_pointer_cast<TabScreenViewController>(c)->clearHookLog();
    }

    testsupport::TempDir home_;
    std::shared_ptr<OemConfig> config;
    std::shared_ptr<ConfigInfo> record;
    std::shared_ptr<CalendarDataManager> manager;
    std::shared_ptr<VarnholtHDSplitViewController> split;
};

using Hooks = std::vector<std::string>;

TEST_F(MainWindowTest, ShowsTheLeftTabsAndTheRightTabsInTheBrandOrder) {
    show();
    ASSERT_EQ(window->frame().size.width, 1024);
    EXPECT_EQ(titles(*split->leftTabBar()),
              (std::vector<std::string>{*config->calendarFuncName(), *config->phoneBookFuncName(),
                                        *config->configFuncName()}));
    EXPECT_EQ(rightKinds(), (std::vector<std::int64_t>{AppConfig::kRightTabSharedFiles, AppConfig::kRightTabChatRooms,
                                                        AppConfig::kRightTabPhotos, AppConfig::kRightTabBinder,
                                                        AppConfig::kRightTabMemo, AppConfig::kRightTabRecorder,
                                                        AppConfig::kRightTabSending, AppConfig::kRightTabInformation}));
    EXPECT_EQ(titles(*split->rightTabBar()),
              (std::vector<std::string>{*config->sharedFolderFuncName(), ns::localizedString("word_chat"),
                                        *config->albumFuncName(), ns::localizedString("word_binder"),
                                        *config->memoFuncName(), *config->recorderFuncName(),
                                        *config->sendingFuncName(), *config->informationFuncName()}));
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 0u);
    EXPECT_EQ(split->rightTabBar()->selectedIndex(), 0);
    // Without installed screens every right tab but the information tab holds a placeholder that
    // shows its tab's title, never a class name.
    const auto rightTitles = titles(*split->rightTabBar());
    for (std::size_t i = 0; i < rightTitles.size(); ++i) {
        if (right(i)->rightTabKind() == AppConfig::kRightTabInformation) continue;
        auto placeholder = std::dynamic_pointer_cast<TabScreenPlaceholder>(right(i));
        ASSERT_TRUE(placeholder) << i;
        placeholder->loadViewIfNeeded();
        EXPECT_EQ(placeholder->placeholderName(), rightTitles[i]) << i;
    }
    auto calendar = std::dynamic_pointer_cast<TabScreenPlaceholder>(split->tabVCLeft()->viewControllers()[0]);
    if (calendar) {
        EXPECT_EQ(calendar->placeholderName(), *config->calendarFuncName());
    }
    EXPECT_EQ(std::static_pointer_cast<ui::ViewController>(split->shareViewController()),
              split->tabVCRight()->viewControllers()[0]);

    // Tabs follow one another from x 11, each its rounded title width plus 24.
    double x = 11;
    for (const auto& button : split->rightTabBar()->tabButtons()) {
        const std::string title = split->rightTabBar()->tabTitle(button->tag());
        const double measured =
            VHViewUtils::exeTextWidth(title, ui::Font::boldSystemFont(12), ui::LineBreakMode::CharWrapping)
                .width;
        EXPECT_EQ(button->frame(), (cg::Rect{x, 0, VHTabBarView::roundHalfUp(measured) + 24, 46})) << title;
        x += button->frame().size.width;
    }
    // The right column starts at 320; its bar is 704 wide with the survey and menu buttons.
    const cg::Rect barOnScreen =
        split->rightTabBar()->convertRectToView(split->rightTabBar()->bounds(), window.get());
    EXPECT_EQ(barOnScreen, (cg::Rect{320, 20, 704, 46}));
    EXPECT_FALSE(split->ankeitBtn());  // the brand has no survey application
    EXPECT_EQ(split->rightTopBtn()->frame(), (cg::Rect{644, 2, 36, 40}));

    // The picture: grey bars, the selected tab light, the overlay down.
    auto image = snapshot(*window, "main_window.png");
    ASSERT_TRUE(image);
    const cg::Rect firstRight = split->rightTabBar()->tabButton(0)->convertRectToView(
        split->rightTabBar()->tabButton(0)->bounds(), window.get());
    EXPECT_TRUE(near(image->pixelAt(static_cast<int>(firstRight.minX()) + 3, 24), 249, 249, 249));
    const cg::Rect second = split->rightTabBar()->tabButton(1)->convertRectToView(
        split->rightTabBar()->tabButton(1)->bounds(), window.get());
    EXPECT_TRUE(near(image->pixelAt(static_cast<int>(second.minX()) + 3, 24), 230, 231, 233));
    EXPECT_TRUE(near(image->pixelAt(315, 24), 230, 231, 233));
    EXPECT_FALSE(near(image->pixelAt(700, 400), 127, 127, 127, 20));
}

TEST_F(MainWindowTest, EntriesOutsideTheKindsMakeNoTab) {
    config->setRightTabOrder({3, 8, -1, 5});
    show();
    EXPECT_EQ(rightKinds(),
              (std::vector<std::int64_t>{AppConfig::kRightTabSharedFiles, AppConfig::kRightTabInformation}));
    EXPECT_EQ(titles(*split->rightTabBar()),
              (std::vector<std::string>{*config->sharedFolderFuncName(), *config->informationFuncName()}));
}

// A screen a module installs for a right tab: it answers its kind and records its hooks.
class InstalledTabScreen : public TabScreenViewController {
public:
    explicit InstalledTabScreen(std::int64_t kind) : kind_(kind) {}
    std::string className() const override { return "InstalledTabScreen"; }
    std::int64_t rightTabKind() const override { return kind_; }
    void doManualWillAppear() override { record("doManualWillAppear"); }

private:
    std::int64_t kind_;
};

TEST_F(MainWindowTest, EachKindsFactoryFillsItsTabAtTheBrandOrdersPosition) {
    EmptyFrameSlots slots;
    std::map<std::int64_t, std::shared_ptr<InstalledTabScreen>> made;
    for (std::int64_t kind : {AppConfig::kRightTabPhotos, AppConfig::kRightTabMemo, AppConfig::kRightTabRecorder,
                              AppConfig::kRightTabSending, AppConfig::kRightTabBinder, AppConfig::kRightTabChatRooms}) {
        VarnholtHDSplitViewController::setRightTabScreenFactory(kind, [kind, &made] {
            auto screen = std::make_shared<InstalledTabScreen>(kind);
            made[kind] = screen;
            return screen;
        });
    }
    // The folder tab has its own slot, the information tab is the window's, and no other number
    // is a kind: factories given for them are not used.
    for (std::int64_t kind : {AppConfig::kRightTabSharedFiles, AppConfig::kRightTabInformation, std::int64_t{8},
                              std::int64_t{-1}}) {
        VarnholtHDSplitViewController::setRightTabScreenFactory(kind, [] { return std::make_shared<InstalledTabScreen>(99); });
    }

    const std::vector<std::vector<std::int64_t>> orders = {config->rightTabOrder(), {6, 9, 3, 7, 5, -1, 0, 4}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        config->setRightTabOrder(order);
        made.clear();
        if (split) split->stopTimer();
        show();
        std::vector<std::int64_t> expected;
        for (std::int64_t kind : order)
            if (kind >= 0 && kind < 8) expected.push_back(kind);
        ASSERT_EQ(rightKinds(), expected);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto screen = split->tabVCRight()->viewControllers()[i];
            if (expected[i] == AppConfig::kRightTabSharedFiles) {
                EXPECT_EQ(screen, std::static_pointer_cast<ui::ViewController>(split->shareViewController()));
                EXPECT_EQ(split->shareTabIndex(), i);
            } else if (expected[i] != AppConfig::kRightTabInformation) {
                EXPECT_EQ(screen, std::static_pointer_cast<ui::ViewController>(made.at(expected[i]))) << i;
            }
        }
    }

    // The window reaches an installed screen through the tab-screen interface: its tab's tap, and
    // the binder refresh while the binder tab is selected only.
    auto binder = made.at(AppConfig::kRightTabBinder);
    binder->clearHookLog();
    TestInput::tap(split->rightTabBar()->tabButton(0));
    EXPECT_EQ(binder->hookLog(), Hooks{"doManualWillAppear"});
    split->refreshBinderManualWillAppear();
    EXPECT_EQ(binder->hookLog(), (Hooks{"doManualWillAppear", "doManualWillAppear"}));
    TestInput::tap(split->rightTabBar()->tabButton(1));
    binder->clearHookLog();
    split->refreshBinderManualWillAppear();
    EXPECT_EQ(binder->hookLog(), Hooks{});
}

TEST_F(MainWindowTest, WithoutAScreenFromItsFactoryATabKeepsItsPlaceholder) {
    EmptyFrameSlots slots;
    // A factory that makes nothing, and one taken back before the window is made.
    VarnholtHDSplitViewController::setRightTabScreenFactory(AppConfig::kRightTabMemo, [] { return nullptr; });
    VarnholtHDSplitViewController::setRightTabScreenFactory(
        AppConfig::kRightTabBinder, [] { return std::make_shared<InstalledTabScreen>(AppConfig::kRightTabBinder); });
    VarnholtHDSplitViewController::setRightTabScreenFactory(AppConfig::kRightTabBinder, {});
    show();
    for (std::size_t index : {std::size_t{3}, std::size_t{4}}) {
        auto placeholder = std::dynamic_pointer_cast<TabScreenPlaceholder>(right(index));
        ASSERT_TRUE(placeholder) << index;
        placeholder->loadViewIfNeeded();
        EXPECT_EQ(placeholder->placeholderName(), split->rightTabBar()->tabTitle(static_cast<std::int64_t>(index)));
    }
    EXPECT_EQ(right(3)->rightTabKind(), AppConfig::kRightTabBinder);
    EXPECT_EQ(right(4)->rightTabKind(), AppConfig::kRightTabMemo);

    // The binder refresh reaches the binder placeholder while its tab is selected, nothing else.
    split->changeToRightIndex(3);
    clearHooks();
    split->refreshBinderManualWillAppear();
    EXPECT_EQ(right(3)->hookLog(), Hooks{"doManualWillAppear"});
    split->changeToRightIndex(1);
    clearHooks();
    split->refreshBinderManualWillAppear();
    for (std::size_t i = 0; i < split->tabVCRight()->viewControllers().size(); ++i)
        EXPECT_EQ(right(i)->hookLog(), Hooks{}) << i;
}

TEST_F(MainWindowTest, RightTabTapsMoveTheSelectionAndCallTheHooks) {
    show();
    clearHooks();
    TestInput::tap(split->rightTabBar()->tabButton(2));
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 2u);
    EXPECT_EQ(split->rightTabBar()->selectedIndex(), 2);
    EXPECT_TRUE(split->rightTabBar()->tabButton(2)->isSelected());
    EXPECT_FALSE(split->rightTabBar()->tabButton(0)->isSelected());
    EXPECT_EQ(right(0)->hookLog(), (Hooks{"removeALLThumbnailManagerArray", "doManualWillDisAppear"}));
    EXPECT_EQ(right(2)->hookLog(), (Hooks{"removeALLThumbnailManagerArray", "doManualWillAppear"}));
    EXPECT_EQ(right(1)->hookLog(), Hooks{});  // chat is no folder screen
    EXPECT_EQ(right(4)->hookLog(), Hooks{"removeALLThumbnailManagerArray"});

    // The selected tab again refreshes its screen.
    clearHooks();
    TestInput::tap(split->rightTabBar()->tabButton(2));
    EXPECT_EQ(right(2)->hookLog(),
              (Hooks{"removeALLThumbnailManagerArray", "doManualWillDisAppear", "doManualWillAppear"}));
    EXPECT_TRUE(split->tabVCRight()->selectedViewController()->view()->isDescendantOfView(window.get()));

    split->reSetWhenLogout();
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 0u);
    EXPECT_EQ(split->rightTabBar()->selectedIndex(), 0);
}

TEST_F(MainWindowTest, LeftTabsNeedTheNetworkExceptSettings) {
    show();
    clearHooks();
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    TestInput::tap(split->leftTabBar()->tabButton(1));
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 0u);
    EXPECT_EQ(split->leftTabBar()->selectedIndex(), 0);
    EXPECT_TRUE(split->leftTabBar()->tabButton(0)->isSelected());
    EXPECT_EQ(left(1)->hookLog(), Hooks{});
    TestInput::tap(split->leftTabBar()->tabButton(2));
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 2u);
    EXPECT_EQ(left(2)->hookLog(), Hooks{"doManualWillAppear"});

    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    TestInput::tap(split->leftTabBar()->tabButton(1));
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 1u);
    EXPECT_EQ(left(1)->hookLog(), Hooks{"doManualWillAppear"});
}

TEST_F(MainWindowTest, SignInHooksResetTheSelectionAndWakeTheScreens) {
    show();
    split->changeToRightIndex(3);
    split->tabVCLeft()->setSelectedIndex(2);
    clearHooks();
    split->doManualLogin();
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 0u);
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 0u);
    EXPECT_EQ(left(0)->hookLog(), Hooks{"doManualWillAppear"});
    EXPECT_EQ(right(0)->hookLog(), (Hooks{"doManualWillAppear", "startAnimatingNotification"}));
    EXPECT_EQ(right(5)->hookLog(), Hooks{"startAnimatingNotification"});

    clearHooks();
    split->doAutoLoginOffLine();
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 2u);
    EXPECT_EQ(split->leftTabBar()->selectedIndex(), 2);
    EXPECT_EQ(left(2)->hookLog(), Hooks{"doManualWillAppear"});

    split->changeToRightIndex(5);
    split->changeToRightShareViewController();
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 0u);
    EXPECT_EQ(split->rightTabBar()->selectedIndex(), 0);
}

TEST_F(MainWindowTest, TheOverlayNestsAndKeepsItsFirstText) {
    show();
    auto back = split->activityBack();
    EXPECT_TRUE(back->isHidden());
    split->showActivitor("A");
    split->showActivitorWithCancelButton("B");
    EXPECT_FALSE(back->isHidden());
    EXPECT_EQ(split->activityCount(), 2);
    EXPECT_EQ(split->activityTitle(), "A");
    EXPECT_EQ(split->activityLabel()->labTitle()->text(), "A");
    // The nested show brings its Cancel: the wait it stands for has a way out under the first.
    EXPECT_FALSE(split->closeButton()->isHidden());
    EXPECT_TRUE(split->timerRunning());
    const cg::Rect box = split->activityLabel()->frame();
    EXPECT_DOUBLE_EQ(box.minX(), (1024 - box.width()) / 2);
    EXPECT_DOUBLE_EQ(box.minY(), (768 - box.height()) / 2);
    // In place at once, seen only after the reveal delay: a quick wait does not flash the window.
    const auto bar = [&] { return snapshot(*window, "main_window_activity.png")->pixelAt(315, 24); };
    const cg::Pixel undimmed = bar();
    EXPECT_EQ(split->activityDim()->alpha(), 0);
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay / 2);
    EXPECT_EQ(bar(), undimmed);
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay);
    auto image = snapshot(*window, "main_window_activity.png");
    EXPECT_TRUE(near(image->pixelAt(315, 24), 115, 115, 116, 12));  // the bar under the dimming

    split->hideActivitor();
    EXPECT_FALSE(back->isHidden());
    split->hideActivitor();
    EXPECT_TRUE(back->isHidden());
    EXPECT_EQ(split->activityCount(), 0);
    EXPECT_FALSE(split->activityTitle());
    EXPECT_FALSE(split->timerRunning());
    EXPECT_FALSE(split->showActivityCloseButton());
    // An extra hide does no harm.
    split->hideActivitor();
    EXPECT_EQ(split->activityCount(), 0);
    EXPECT_TRUE(back->isHidden());

    // A wait that ends within the delay never dims the window; the next one waits its delay anew.
    split->showActivitor("quick");
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay / 2);
    split->hideActivitor();
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay);
    split->showActivitor("next");
    EXPECT_EQ(split->activityDim()->alpha(), 0);
    EXPECT_EQ(bar(), undimmed);
    split->hideActivitor();
}

TEST_F(MainWindowTest, TheTimerShowsTheCommandsProgress) {
    show();
    auto command = std::make_shared<CloudServiceCommand>();
    split->showActivitor("Download");
    commonAppDelegate::setCurrentCmd(command);
    TestInput::wait(0.3);
    EXPECT_EQ(split->activityLabel()->labTitle()->text(), "Download");
    EXPECT_LT(split->activityLabel()->progress(), 0.01f);
    command->setProgress(0.426f);
    TestInput::wait(0.25);
    EXPECT_EQ(split->activityLabel()->labTitle()->text(), "42% Download");
    EXPECT_FLOAT_EQ(split->activityLabel()->progress(), 0.426f);
    snapshot(*window, "main_window_progress.png");

    // A filled bar stays up 0.35 s while the run loop turns, then the command is forgotten.
    bool ranDuringPause = false;
    ns::dispatch::mainAsync([&] { ranDuringPause = true; });
    const double before = ns::now();
    split->hideActivitor();
    EXPECT_GE(ns::now() - before, 0.35 - 1e-6);
    EXPECT_TRUE(ranDuringPause);
    EXPECT_FALSE(delegate->currentCmd());
    EXPECT_TRUE(split->activityBack()->isHidden());
}

TEST_F(MainWindowTest, TheCloseButtonCancelsAndTakesTheOverlayDown) {
    show();
    split->showActivitorLoadingWithCancelButton();
    split->showActivitor();
    EXPECT_FALSE(split->closeButton()->isHidden());
    EXPECT_EQ(split->activityTitle(), ns::localizedString("word_proc_loading"));
    // Past the reveal delay (the test clock's small steps need not add up to it exactly).
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay * 1.5);
    EXPECT_EQ(split->activityDim()->alpha(), 1);
    // The close button's picture: a light ring round a dark disc with a cross.
    auto image = snapshot(*window, "main_window_cancel.png");
    EXPECT_TRUE(near(image->pixelAt(587 + 25, 332 + 4), 255, 255, 255, 30));
    EXPECT_TRUE(near(image->pixelAt(587 + 25 + 12, 332 + 25), 42, 42, 42, 20));
    TestInput::tap(split->closeButton());
    EXPECT_TRUE(requestCancelFlag.load());
    EXPECT_TRUE(split->activityBack()->isHidden());
    EXPECT_EQ(split->activityCount(), 2);
    // Until the callers' hides arrive a new show only counts.
    split->showActivitor("again");
    EXPECT_TRUE(split->activityBack()->isHidden());
    split->hideActivitor();
    split->hideActivitor();
    split->hideActivitor();
    EXPECT_EQ(split->activityCount(), 0);
    split->showActivitor("fresh");
    EXPECT_FALSE(split->activityBack()->isHidden());
    EXPECT_TRUE(split->closeButton()->isHidden());
}

// A wait started from a sheet over the main window (the print numbers' delete) shows its overlay
// over the sheet: the close button is what a touch on it meets, and it ends the wait.
TEST_F(MainWindowTest, TheOverlayAndItsCloseButtonLieOverASheetShown) {
    show();
    auto sheet = std::make_shared<ui::ViewController>();
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    split->presentViewController(sheet, false);
    settle();
    ASSERT_TRUE(sheet->viewIfLoaded() && sheet->viewIfLoaded()->windowView());
    split->showActivitorLoadingWithCancelButton();
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay * 1.5);
    const auto button = split->closeButton();
    ASSERT_FALSE(button->isHidden());
    const cg::Rect frame = button->convertRectToView(button->bounds(), window.get());
    const auto hit = window->hitTest({frame.midX(), frame.midY()}, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->isDescendantOfView(button.get())) << "the sheet lies over the close button";
    TestInput::tap(button);
    EXPECT_TRUE(requestCancelFlag.load());
    EXPECT_TRUE(split->activityBack()->isHidden());
    requestCancelFlag.store(false);
    split->hideActivitor();
    sheet->dismissViewController(false);
    settle();
}

// An overlay inside a view never stands beside the main overlay's box: hidden while the main one
// is up, whichever came first, and shown again once it is down; one removed by its owner stays gone.
TEST_F(MainWindowTest, AnOverlayInAViewHidesWhileTheMainOverlayIsUp) {
    show();
    auto host = split->view();
    auto before = split->showActivitorInSubView(host, "in view", true);
    EXPECT_FALSE(before->isHidden());
    split->showActivitorWithCancelButton("main");
    EXPECT_TRUE(before->isHidden());
    auto during = split->showActivitorInSubView(host, "in view", false);
    EXPECT_TRUE(during->isHidden());
    VarnholtHDSplitViewController::hideActivitorInSubView(during);
    split->hideActivitor();
    EXPECT_TRUE(split->activityBack()->isHidden());
    EXPECT_FALSE(before->isHidden());
    EXPECT_FALSE(during->superview());
    // The Cancel's take-down too.
    split->showActivitorWithCancelButton("main");
    EXPECT_TRUE(before->isHidden());
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay * 1.5);
    TestInput::tap(split->closeButton());
    EXPECT_TRUE(split->activityBack()->isHidden());
    EXPECT_FALSE(before->isHidden());
    split->hideActivitor();
    requestCancelFlag.store(false);
    VarnholtHDSplitViewController::hideActivitorInSubView(before);
}

// A wait with a cancel of its own (the phone book's and the calendar's reads) offers the Cancel
// also over a screen's plain overlay already up; the close button cancels it and takes its show
// down, leaving the process's flag alone (nothing of the process waits on it); without such a wait
// the button raises the flag as before.
TEST_F(MainWindowTest, TheCloseButtonEndsTheWaitsWithACancelOfTheirOwn) {
    show();
    // The application delegate hands the overlay to this window, as the application's does.
    class Forwarding : public AppDelegateShared {
    public:
        std::weak_ptr<VarnholtHDSplitViewController> split;
        void showActivitor() override {
            if (auto s = split.lock()) s->showActivitor();
        }
        void showActivitorWithCancelButton() override {
            if (auto s = split.lock()) s->showActivitorWithCancelButton();
        }
        void hideActivitor() override {
            if (auto s = split.lock()) s->hideActivitor();
        }
    };
    auto forwarding = std::make_shared<Forwarding>();
    forwarding->split = split;
    commonAppDelegate::setObject(forwarding);
    struct Restore {
        std::shared_ptr<AppDelegateShared> delegate;
        ~Restore() { commonAppDelegate::setObject(delegate); }
    } restore{delegate};

    split->showActivitor();  // the screen's own, around the wait
    EXPECT_TRUE(split->closeButton()->isHidden());
    auto wait = OverlayWait::start();
    EXPECT_FALSE(split->closeButton()->isHidden()) << "the wait's Cancel is not offered";
    EXPECT_EQ(split->activityCount(), 2);
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay * 1.5);  // seen, it takes taps
    TestInput::tap(split->closeButton());
    EXPECT_TRUE(wait->cancelled());
    EXPECT_FALSE(requestCancelFlag.load());
    EXPECT_TRUE(split->activityBack()->isHidden());
    EXPECT_EQ(split->activityCount(), 1) << "the wait's own show is down; the screen's is its own to end";
    EXPECT_FALSE(wait->finish());
    EXPECT_EQ(split->activityCount(), 1);
    split->hideActivitor();
    EXPECT_EQ(split->activityCount(), 0);
    EXPECT_EQ(OverlayWait::liveCount(), 0u);

    split->showActivitorWithCancelButton();
    TestInput::wait(VarnholtHDSplitViewController::kOverlayRevealDelay * 1.5);
    TestInput::tap(split->closeButton());
    EXPECT_TRUE(requestCancelFlag.load());
    split->hideActivitor();
    EXPECT_EQ(split->activityCount(), 0);
}

TEST_F(MainWindowTest, EachRightSwitchHidesItsTabAndShowsItAgain) {
    showEveryRightFunction(200);
    split->updateSplitViewRightView();
    ASSERT_EQ(visible(*split->rightTabBar()), std::vector<bool>(8, true));
    struct Case {
        const char* name;
        std::size_t tab;
        std::function<void(bool)> set;
    };
    const std::vector<Case> cases = {
        {"share", 0, [&](bool off) { record->setDisableShare(off); }},
        {"chat", 1, [&](bool off) { record->setDisableChat(off ? 1 : 0); }},
        {"album", 2, [&](bool off) { record->setDisableAlbum(off ? 1 : 0); }},
        {"binder", 3, [&](bool off) { record->setDisableBinder(off ? 1 : 0); }},
        {"binder by memo interface", 3, [&](bool off) { manager->setUseNewMemoUIFlag(off ? 400 : 200); }},
        {"memo", 4, [&](bool off) { record->setDisableMemo(off ? 1 : 0); }},
        {"recorder", 5, [&](bool off) { record->setDisableRecorder(off ? 1 : 0); }},
    };
    split->changeToRightIndex(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cg::Rect lastFrame = split->rightTabBar()->tabButton(7)->frame();
        c.set(true);
        split->updateSplitViewRightView();
        std::vector<bool> expected(8, true);
        expected[c.tab] = false;
        EXPECT_EQ(visible(*split->rightTabBar()), expected);
        EXPECT_DOUBLE_EQ(split->rightTabBar()->tabButton(7)->frame().minX(),
                         lastFrame.minX() - split->rightTabBar()->tabButton(c.tab)->frame().width());
        c.set(false);
        split->updateSplitViewRightView();
        EXPECT_EQ(visible(*split->rightTabBar()), std::vector<bool>(8, true));
        EXPECT_EQ(split->rightTabBar()->tabButton(7)->frame(), lastFrame);
    }
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 7u);
}

// A session that went on offline before any server answered has no new memo interface, so no
// Binder tab; once the server answers with it, the Binder tab is there without a new launch.
TEST_F(MainWindowTest, TheBinderTabComesOnceTheServerAnswersTheNewMemoInterface) {
    showEveryRightFunction(400);
    split->updateSplitViewRightView();
    ASSERT_FALSE(visible(*split->rightTabBar())[3]);
    manager->setUseNewMemoUIFlag(200);
    split->changeMemoViewController();
    EXPECT_EQ(visible(*split->rightTabBar()), std::vector<bool>(8, true));
}

TEST_F(MainWindowTest, ASwitchedOffSelectedTabPassesTheSelectionOn) {
    config->setRightTabOrder({3, 0, 1});
    show();
    split->changeToRightIndex(0);
    record->setDisableShare(true);
    record->setDisableAlbum(1);
    split->updateSplitViewRightView();  // folders off: album; album off too: memo
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 2u);
    EXPECT_EQ(split->rightTabBar()->selectedIndex(), 2);
    record->setDisableShare(false);
    record->setDisableAlbum(0);
    record->setDisableMemo(1);
    split->updateSplitViewRightView();  // the last tab wraps to the first
    EXPECT_EQ(split->tabVCRight()->selectedIndex(), 0u);
    auto image = snapshot(*window, "main_window_memo_off.png");
    EXPECT_TRUE(image);
}

TEST_F(MainWindowTest, LeftSwitchesHideCalendarAndPhoneBook) {
    show();
    record->setDisableCalendar(1);
    split->updateSplitViewLeftView();
    EXPECT_EQ(visible(*split->leftTabBar()), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 1u);
    EXPECT_EQ(split->leftTabBar()->selectedIndex(), 1);
    EXPECT_DOUBLE_EQ(split->leftTabBar()->tabButton(1)->frame().minX(), 11);
    record->setDisablePhoneBookAndGroup(1);
    split->updateSplitViewLeftView();
    EXPECT_EQ(visible(*split->leftTabBar()), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 2u);
    EXPECT_DOUBLE_EQ(split->leftTabBar()->tabButton(2)->frame().minX(), 11);
    record->setDisableCalendar(0);
    record->setDisablePhoneBookAndGroup(0);
    split->updateSplitViewLeftView();
    EXPECT_EQ(visible(*split->leftTabBar()), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(split->tabVCLeft()->selectedIndex(), 2u);
}

TEST_F(MainWindowTest, WithoutTabRemovalTheSwitchesKeepEveryTab) {
    config->setRemoveTabWhenFunctionDisabled(false);
    show();
    record->setDisableAlbum(1);
    record->setDisableCalendar(1);
    split->updateSplitViewRightView();
    split->updateSplitViewLeftView();
    EXPECT_EQ(visible(*split->rightTabBar()), std::vector<bool>(8, true));
    EXPECT_EQ(visible(*split->leftTabBar()), std::vector<bool>(3, true));
}

TEST_F(MainWindowTest, MenuRowsFollowTheSelectedScreen) {
    config->setShowHelp(true);
    config->setCanUseTrash(false);
    show();
    auto folder = std::dynamic_pointer_cast<FinderScreen>(right(0));
    ASSERT_TRUE(folder);
    folder->makeDirAllowed = true;
    folder->deleteDirAllowed = true;
    folder->pasteShown = true;
    folder->pasteAllowed = false;
    auto rows = split->menuRows();
    std::vector<std::string> keys;
    std::vector<bool> enabled;
    for (const auto& row : rows) {
        keys.push_back(row.key);
        enabled.push_back(row.enabled);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"word_folder_create", "menu_delete_folder", "button_paste",
                                              "word_show_change", "button_help"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, false}));
    config->setCanUseTrash(true);
    EXPECT_EQ(split->menuRows().size(), 4u);

    split->changeToRightIndex(6);  // the upload queue is no folder screen
    keys.clear();
    for (const auto& row : split->menuRows()) keys.push_back(row.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"word_show_change", "button_help"}));

    // The menu pops up under its button; a greyed row cannot be chosen.
    TestInput::tap(split->rightTopBtn());
    settle();
    auto menu = ScreenInspector::currentAlert();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->inPopover);
    // 140 points wide and 44 points a row, as the menu asks, not the sheet's own size.
    auto sheet = std::dynamic_pointer_cast<ui::AlertController>(split->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->preferredContentSize(), (cg::Size{140, 88}));
    EXPECT_EQ(sheet->view()->frame().size, (cg::Size{140, 88}));
    for (const auto& action : sheet->actions()) {
        auto button = sheet->buttonForAction(*action);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame().size, (cg::Size{140, 44})) << action->title();
    }
    EXPECT_FALSE(ScreenInspector::tapButton(ns::localizedString("button_help")));
    EXPECT_TRUE(ScreenInspector::tapButton(ns::localizedString("word_show_change")));
    settle();
    EXPECT_TRUE(delegate->hideFlag());

    split->changeToRightIndex(0);
    split->didSelectRowWithMenuTitle(ns::localizedString("word_folder_create"));
    split->didSelectRowWithMenuTitle("no such row");
    EXPECT_EQ(folder->hookLog().back(), "toMakeDir");
}

TEST_F(MainWindowTest, TheLeftColumnHidesAndComesBackWithItsStateKept) {
    config->setIsAngetAppSupport(true);
    makeManager();
    show();
    ASSERT_TRUE(split->ankeitBtn());
    EXPECT_EQ(split->ankeitBtn()->frame(), (cg::Rect{426, 5, 40, 40}));
    auto info = std::dynamic_pointer_cast<InformationViewController>(right(7));
    ASSERT_TRUE(info);
    info->loadViewIfNeeded();
    info->refreshView();
    EXPECT_EQ(info->mainScroll()->frame().size.width, 702);
    // A screen that raises an alert while it relayouts; a title and an overlay size the change
    // puts right again.
    auto share = std::dynamic_pointer_cast<TabScreenPlaceholder>(right(0));
    ASSERT_TRUE(share);
    share->refreshStyleAction = [] { AlertView::alertWithTitle(std::string("raised in refreshStyle")); };
    split->ankeitBtn()->setTitle(std::string("?"), ui::ControlStates::Normal);
    split->activityBack()->setFrame({0, 0, 704, 700});
    clearHooks();

    split->hideAndShow();
    settle();
    TestInput::wait(0.6);
    EXPECT_TRUE(delegate->hideFlag());
    EXPECT_EQ(record->leftRightMode(), 0);
    EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::PrimaryHidden);
    EXPECT_EQ(split->maximumPrimaryColumnWidth(), 0);
    EXPECT_EQ(split->rightTabBar()->frame().size.width, 1024);
    EXPECT_EQ(split->ankeitBtn()->frame(), (cg::Rect{746, 5, 40, 40}));
    EXPECT_EQ(split->rightTopBtn()->frame(), (cg::Rect{964, 2, 36, 40}));
    EXPECT_EQ(split->ankeitBtn()->currentTitle(), std::string(VarnholtHDSplitViewController::kSurveyTitle));
    EXPECT_EQ(split->activityBack()->frame(), (cg::Rect{0, 0, 1024, 768}));
    EXPECT_TRUE(split->leftTabBar()->isHidden());
    // The full-width metrics are stored before the right screens relayout, and they read them.
    ASSERT_TRUE(manager->currentFinderViewStyle());
    EXPECT_EQ(manager->currentFinderViewStyle()->styleType(), 1);
    ASSERT_TRUE(manager->currentBinderViewStyle());
    EXPECT_EQ(manager->currentBinderViewStyle()->binderViewWidth(), 703);
    for (std::size_t i = 0; i < 7; ++i) {
        auto screen = std::dynamic_pointer_cast<TabScreenPlaceholder>(right(i));
        ASSERT_TRUE(screen) << i;
        EXPECT_EQ(screen->styleTypesSeen(), std::vector<std::int64_t>{1}) << i;
    }
    EXPECT_EQ(right(3)->hookLog(), Hooks{"refreshStyle"});
    EXPECT_EQ(info->hookLog(), Hooks{"refreshStyle"});
    EXPECT_EQ(info->mainScroll()->frame().size.width, 1024);
    const auto first = split->rightTabBar()->tabButton(0);
    const std::string title = split->rightTabBar()->tabTitle(0);
    const double measured =
        VHViewUtils::exeTextWidth(title, ui::Font::boldSystemFont(18), ui::LineBreakMode::CharWrapping).width;
    EXPECT_EQ(first->frame(), (cg::Rect{15, 0, VHTabBarView::roundHalfUp(measured) + 30, 46}));
    auto image = snapshot(*window, "main_window_left_hidden.png");
    EXPECT_TRUE(near(image->pixelAt(20, 24), 249, 249, 249));  // the first right tab at the left edge
    // The pictures of the bar's buttons: the menu mark's top dot and the survey button's border.
    EXPECT_TRUE(near(image->pixelAt(964 + 9, 20 + 2 + 12), 92, 94, 102, 30));
    EXPECT_TRUE(near(image->pixelAt(746 + 20, 20 + 5), 164, 168, 176, 30));
    // In the dark appearance the pictures' dark variants: a light menu mark on the dark bar.
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    auto dark = snapshot(*window, "main_window_left_hidden_dark.png");
    ui::ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    EXPECT_TRUE(near(dark->pixelAt(964 + 9, 20 + 2 + 12), 208, 210, 216, 30));
    EXPECT_TRUE(near(dark->pixelAt(1010, 60), 40, 41, 43));  // the bar

    split->hideAndShow();
    settle();
    TestInput::wait(0.6);
    EXPECT_FALSE(delegate->hideFlag());
    EXPECT_EQ(record->leftRightMode(), 1);
    EXPECT_EQ(split->displayMode(), ui::SplitViewControllerDisplayMode::AllVisible);
    EXPECT_EQ(split->minimumPrimaryColumnWidth(), 320);
    EXPECT_EQ(split->maximumPrimaryColumnWidth(), 320);
    EXPECT_EQ(split->rightTabBar()->frame().size.width, 704);
    EXPECT_EQ(split->ankeitBtn()->frame(), (cg::Rect{426, 5, 40, 40}));
    EXPECT_EQ(split->rightTopBtn()->frame(), (cg::Rect{644, 2, 36, 40}));
    EXPECT_FALSE(split->leftTabBar()->isHidden());
    EXPECT_EQ(manager->currentFinderViewStyle()->styleType(), 0);
    EXPECT_EQ(manager->currentBinderViewStyle()->binderViewWidth(), 381);
    EXPECT_EQ(share->styleTypesSeen(), (std::vector<std::int64_t>{1, 0}));
    EXPECT_EQ(info->mainScroll()->frame().size.width, 702);
    image = snapshot(*window, "main_window_left_shown.png");
    EXPECT_TRUE(near(image->pixelAt(320 + 644 + 9, 20 + 2 + 12), 92, 94, 102, 30));

    // The alerts raised during the two changes never come, not even later; afterwards alerts
    // show again.
    share->refreshStyleAction = nullptr;
    settle();
    EXPECT_TRUE(ScreenInspector::presentedAlerts().empty());
    EXPECT_FALSE(ScreenInspector::currentAlert());
    AlertView::alertWithTitle(std::string("after the change"));
    settle();
    ASSERT_EQ(ScreenInspector::presentedAlerts().size(), 1u);
    EXPECT_EQ(ScreenInspector::presentedAlerts()[0].info.title, "after the change");
}

TEST_F(MainWindowTest, TheWindowStartsInTheLayoutTheLastRunLeft) {
    makeManager();
    struct Case {
        const char* name;
        std::int64_t leftRightMode;
        bool rightPanelOnlyAtFirst;
        bool hidden;
    };
    const Case cases[] = {
        {"new installation", -1, false, false},
        {"shown last", 1, false, false},
        {"hidden last", 0, false, true},
        {"brand shows the right column alone at first", -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        record->setLeftRightMode(c.leftRightMode);
        config->setShowRightPanelOnlyInitially(c.rightPanelOnlyAtFirst);
        manager->setCurrentFinderViewStyle(std::make_shared<const FinderViewStyle>(0));
        if (split) split->stopTimer();
        split = makeMainWindowController();
        // No animation: the layout is complete before any time passes.
        EXPECT_EQ(delegate->hideFlag(), c.hidden);
        EXPECT_EQ(split->displayMode(), c.hidden ? ui::SplitViewControllerDisplayMode::PrimaryHidden
                                                 : ui::SplitViewControllerDisplayMode::AllVisible);
        EXPECT_EQ(split->maximumPrimaryColumnWidth(), c.hidden ? 0 : 320);
        EXPECT_EQ(split->leftTabBar()->isHidden(), c.hidden);
        EXPECT_EQ(split->rightTabBar()->frame().size.width, c.hidden ? 1024 : 704);
        EXPECT_EQ(manager->currentFinderViewStyle()->styleType(), c.hidden ? 1 : 0);
        EXPECT_EQ(record->leftRightMode(), c.hidden ? 0 : c.leftRightMode);
    }
    window->setRootViewController(split);
    settle();
    split->loadViewIfNeeded();
    EXPECT_EQ(split->rightTopBtn()->frame(), (cg::Rect{964, 2, 36, 40}));
}

TEST(LayoutStyles, EachStyleSetsItsMetrics) {
    struct Case {
        std::int64_t style;
        std::int64_t width, toolBar, height, bottomTop, fontSize, rowHeight, segment, interval, binder;
    };
    const Case cases[] = {
        {0, 702, 44, 616, 660, 12, 30, 150, 10, 381},
        {1, 1024, 60, 600, 660, 18, 50, 200, 10, 703},
        {2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const FinderViewStyle finder(c.style);
        EXPECT_EQ(finder.styleType(), c.style);
        EXPECT_EQ(finder.findViewWidth(), c.width);
        EXPECT_EQ(finder.toolBarHeight(), c.toolBar);
        EXPECT_EQ(finder.findViewHeight(), c.height);
        EXPECT_EQ(finder.bottomToolBarTop(), c.bottomTop);
        EXPECT_EQ(finder.columnViewFontSize(), c.fontSize);
        EXPECT_EQ(finder.columnViewRowHeight(), c.rowHeight);
        EXPECT_EQ(finder.segmentWidth(), c.segment);
        EXPECT_EQ(finder.intervalWidth(), c.interval);
        EXPECT_EQ(BinderViewStyle(c.style).binderViewWidth(), c.binder);
    }
}

// ---------------------------------------------------------------- the bar on its own

struct RecordingDelegate : VHTabBarViewDelegate {
    bool answer = true;
    std::vector<std::pair<std::int64_t, std::int64_t>> clicks;
    bool canClickVHTabBarView(std::int64_t, std::int64_t) override { return answer; }
    void clickVHTabBarView(std::int64_t tag, std::int64_t index) override { clicks.emplace_back(tag, index); }
};

TEST_F(MainWindowTest, TheBarHidesShowsAndAsksBeforeSelecting) {
    auto bar = VHTabBarView::initWithFrame({0, 20, 704, 46});
    bar->setTag(5);
    bar->setButtonStringArray({"One", "Two", "Three"});
    bar->setSelectedIndex(0);
    root->view()->addSubview(bar);
    auto listener = std::make_shared<RecordingDelegate>();
    bar->setDelegate(listener);
    const double w0 = bar->tabButton(0)->frame().width();
    const cg::Rect f2 = bar->tabButton(2)->frame();

    bar->showOrHideButton(0, false);
    EXPECT_DOUBLE_EQ(bar->tabButton(1)->frame().minX(), 11);
    EXPECT_DOUBLE_EQ(bar->tabButton(2)->frame().minX(), f2.minX() - w0);
    bar->showOrHideButton(0, false);  // already hidden: nothing moves
    EXPECT_DOUBLE_EQ(bar->tabButton(2)->frame().minX(), f2.minX() - w0);
    bar->showOrHideButton(0, true);
    EXPECT_EQ(bar->tabButton(2)->frame(), f2);

    listener->answer = false;
    TestInput::tap(bar->tabButton(1));
    EXPECT_EQ(bar->selectedIndex(), 0);
    EXPECT_TRUE(bar->tabButton(0)->isSelected());
    EXPECT_TRUE(listener->clicks.empty());
    listener->answer = true;
    TestInput::tap(bar->tabButton(1));
    TestInput::tap(bar->tabButton(1));
    EXPECT_EQ(listener->clicks, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 1}, {5, 1}}));
    EXPECT_EQ(bar->tabButton(1)->currentTitle(), std::nullopt);
    EXPECT_TRUE(bar->tabButton(1)->isSelected());

    bar->showOrHideButton(2, false);
    bar->rightBarChangeToBig();
    EXPECT_TRUE(bar->tabButton(2)->isHidden());
    EXPECT_EQ(bar->frame().size.width, 1024);
    EXPECT_DOUBLE_EQ(bar->tabButton(0)->frame().minX(), 15);
}

TEST(TabWidth, RoundsHalfUp) {
    EXPECT_EQ(VHTabBarView::roundHalfUp(57.5) + 24, 82);
    EXPECT_EQ(VHTabBarView::roundHalfUp(57.4) + 24, 81);
    EXPECT_EQ(VHTabBarView::roundHalfUp(57.0), 57);
}

}  // namespace
}  // namespace frametest
