// The application driver: delegate calls, application state and notifications, in order.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/Window.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using testsupport::CallLog;
using ui::Application;
using ui::ApplicationDriver;
using ui::ApplicationState;

std::string stateName(ApplicationState s) {
    switch (s) {
        case ApplicationState::Active:
            return "active";
        case ApplicationState::Inactive:
            return "inactive";
        default:
            return "background";
    }
}

// Records each callback with the application state seen during it.
class RecordingDelegate : public ui::ApplicationDelegate {
public:
    explicit RecordingDelegate(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    bool didFinishLaunchingWithOptions(Application& app, const ns::Value& options) override {
        launchOptions = options;
        add("didFinishLaunching", app);
        return launchAnswer;
    }
    void applicationDidBecomeActive(Application& app) override { add("didBecomeActive", app); }
    void applicationWillResignActive(Application& app) override { add("willResignActive", app); }
    void applicationDidEnterBackground(Application& app) override { add("didEnterBackground", app); }
    void applicationWillEnterForeground(Application& app) override { add("willEnterForeground", app); }
    void applicationDidReceiveMemoryWarning(Application& app) override {
        add("didReceiveMemoryWarning", app);
    }
    void applicationWillTerminate(Application& app) override { add("willTerminate", app); }
    bool openURL(Application& app, const std::string& url, const ns::Value& options) override {
        add("openURL " + url + " from " +
                options["UIApplicationOpenURLOptionsSourceApplicationKey"].stringValue(),
            app);
        return url.rfind("myapp:", 0) == 0;
    }

    ns::Value launchOptions;
    bool launchAnswer = true;

private:
    void add(const std::string& what, Application& app) {
        log_->push_back("delegate." + what + " [" + stateName(app.applicationState()) + "]");
    }
    std::shared_ptr<CallLog> log_;
};

class ApplicationLifecycleTest : public testsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        delegate = std::make_shared<RecordingDelegate>(log);
        Application::sharedApplication().setDelegate(delegate);
        for (const char* name :
             {ui::ApplicationDidFinishLaunchingNotification, ui::ApplicationDidBecomeActiveNotification,
              ui::ApplicationWillResignActiveNotification, ui::ApplicationDidEnterBackgroundNotification,
              ui::ApplicationWillEnterForegroundNotification,
              ui::ApplicationDidReceiveMemoryWarningNotification, ui::ApplicationWillTerminateNotification}) {
            std::string shortName = std::string(name).substr(std::string("UIApplication").size());
            tokens.emplace_back(ns::NotificationCenter::defaultCenter(),
                                ns::NotificationCenter::defaultCenter().addObserver(
                                    name, [this, shortName](const ns::Notification& n) {
                                        EXPECT_EQ(n.object, &Application::sharedApplication());
                                        log->push_back("note." + shortName);
                                    }));
        }
    }

    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<ns::ObserverToken> tokens;
};

TEST_F(ApplicationLifecycleTest, FullLifeCycleCallsDelegateThenPostsInPlatformOrder) {
    EXPECT_EQ(Application::sharedApplication().applicationState(), ApplicationState::Inactive);
    EXPECT_TRUE(ApplicationDriver::launch());
    ApplicationDriver::becomeActive();
    ApplicationDriver::resignActive();
    ApplicationDriver::enterBackground();
    ApplicationDriver::enterForeground();
    ApplicationDriver::becomeActive();
    ApplicationDriver::terminate();

    EXPECT_EQ(*log, (CallLog{
                        "delegate.didFinishLaunching [inactive]",
                        "note.DidFinishLaunchingNotification",
                        "delegate.didBecomeActive [active]",
                        "note.DidBecomeActiveNotification",
                        "delegate.willResignActive [active]",
                        "note.WillResignActiveNotification",
                        "delegate.didEnterBackground [background]",
                        "note.DidEnterBackgroundNotification",
                        "delegate.willEnterForeground [background]",
                        "note.WillEnterForegroundNotification",
                        "delegate.didBecomeActive [active]",
                        "note.DidBecomeActiveNotification",
                        "delegate.willTerminate [active]",
                        "note.WillTerminateNotification",
                    }));
}

// Steps that skip a stage pass through it; steps that change nothing are silent.
TEST_F(ApplicationLifecycleTest, StepsTakeSkippedStagesOnTheWay) {
    struct Case {
        const char* name;
        std::vector<std::function<void()>> steps;
        CallLog expected;
        ApplicationState finalState;
    };
    const std::vector<Case> cases = {
        {"background straight from active",
         {ApplicationDriver::becomeActive, ApplicationDriver::enterBackground},
         {"delegate.didBecomeActive [active]", "note.DidBecomeActiveNotification",
          "delegate.willResignActive [active]", "note.WillResignActiveNotification",
          "delegate.didEnterBackground [background]", "note.DidEnterBackgroundNotification"},
         ApplicationState::Background},
        {"active straight from background",
         {ApplicationDriver::enterBackground, ApplicationDriver::becomeActive},
         {"delegate.didEnterBackground [background]", "note.DidEnterBackgroundNotification",
          "delegate.willEnterForeground [background]", "note.WillEnterForegroundNotification",
          "delegate.didBecomeActive [active]", "note.DidBecomeActiveNotification"},
         ApplicationState::Active},
        {"repeated steps",
         {ApplicationDriver::becomeActive, ApplicationDriver::becomeActive,
          ApplicationDriver::enterForeground, ApplicationDriver::resignActive,
          ApplicationDriver::resignActive},
         {"delegate.didBecomeActive [active]", "note.DidBecomeActiveNotification",
          "delegate.willResignActive [active]", "note.WillResignActiveNotification"},
         ApplicationState::Inactive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationDriver::reset();
        Application::sharedApplication().setDelegate(delegate);
        ApplicationDriver::launch();
        log->clear();
        for (const auto& step : c.steps) step();
        EXPECT_EQ(*log, c.expected);
        EXPECT_EQ(Application::sharedApplication().applicationState(), c.finalState);
    }
}

TEST_F(ApplicationLifecycleTest, LaunchOptionsReachTheDelegateAndItsAnswerIsReturned) {
    auto options = ns::Value::dictionary(
        {{ui::ApplicationLaunchOptionsRemoteNotificationKey, ns::Value::dictionary({{"aps", "hello"}})}});
    delegate->launchAnswer = false;
    EXPECT_FALSE(ApplicationDriver::launch(options));
    EXPECT_EQ(delegate->launchOptions, options);
    EXPECT_TRUE(Application::sharedApplication().isLaunched());
}

TEST_F(ApplicationLifecycleTest, MemoryWarningReachesDelegateThenObserversThenEveryController) {
    auto root = make("root");
    auto child = make("child");
    root->addChildViewController(child);
    child->didMoveToParentViewController(root.get());
    show(root);
    auto presented = make("modal");
    root->presentViewController(presented, false);
    log->clear();

    ApplicationDriver::memoryWarning();

    EXPECT_EQ(*log, (CallLog{"delegate.didReceiveMemoryWarning [inactive]",
                             "note.DidReceiveMemoryWarningNotification", "root.didReceiveMemoryWarning",
                             "child.didReceiveMemoryWarning", "modal.didReceiveMemoryWarning"}));
}

TEST_F(ApplicationLifecycleTest, OpeningOtherApplicationsIsRecordedAndRefusedUnlessRegistered) {
    auto& app = Application::sharedApplication();
    std::vector<bool> answers;
    EXPECT_FALSE(app.openURL("https://example.com/help", {}, [&](bool ok) { answers.push_back(ok); }));
    EXPECT_FALSE(app.canOpenURL("survey://start"));
    ApplicationDriver::registerURLScheme("Survey");
    EXPECT_TRUE(app.canOpenURL("survey://start"));
    EXPECT_TRUE(app.openURL("SURVEY://start"));

    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.com/help", "SURVEY://start"}));
    EXPECT_EQ(app.canOpenURLQueries(), (std::vector<std::string>{"survey://start", "survey://start"}));
    EXPECT_TRUE(answers.empty()) << "the completion comes from the main queue";
    ns::RunLoop::main().runUntil([&] { return !answers.empty(); }, ns::now() + 30);
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(ApplicationLifecycleTest, UrlsFromOtherApplicationsGoToTheDelegate) {
    auto options =
        ns::Value::dictionary({{ui::ApplicationOpenURLOptionsSourceApplicationKey, "com.example.files"}});
    EXPECT_TRUE(ApplicationDriver::openURL("myapp://open?file=a.pdf", options));
    EXPECT_FALSE(ApplicationDriver::openURL("other://x", options));
    EXPECT_EQ(*log, (CallLog{"delegate.openURL myapp://open?file=a.pdf from com.example.files [inactive]",
                             "delegate.openURL other://x from com.example.files [inactive]"}));
}

TEST_F(ApplicationLifecycleTest, WindowsJoinTheApplicationAndOneIsKey) {
    auto& app = Application::sharedApplication();
    EXPECT_EQ(app.keyWindow(), nullptr);
    auto first = std::make_shared<ui::Window>();
    auto alertLevel = std::make_shared<ui::Window>();
    alertLevel->setWindowLevel(ui::WindowLevel::Alert);
    alertLevel->makeKeyAndVisible();
    first->makeKeyAndVisible();
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_FALSE(alertLevel->isKeyWindow());
    EXPECT_EQ(app.keyWindow(), first);
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<ui::Window>>{first, alertLevel}));
    EXPECT_EQ(first->frame(), cg::Rect(0, 0, 1024, 768));
    alertLevel.reset();
    EXPECT_EQ(app.windows().size(), 1u);
}

// Appearance changes reach every controller whose traits change, with the old traits.
class StyleRecorder : public ui::ViewController {
public:
    std::vector<std::pair<ui::UserInterfaceStyle, ui::UserInterfaceStyle>> changes;  // previous, now
    void traitCollectionDidChange(const ui::TraitCollection* previous) override {
        changes.emplace_back(previous ? previous->resolvedStyle() : ui::UserInterfaceStyle::Unspecified,
                             traitCollection().resolvedStyle());
    }
};

TEST_F(ApplicationLifecycleTest, SystemAppearanceChangeReachesControllersWithoutAnOverride) {
    auto root = std::make_shared<StyleRecorder>();
    auto child = std::make_shared<StyleRecorder>();
    auto pinned = std::make_shared<StyleRecorder>();
    root->addChildViewController(child);
    root->addChildViewController(pinned);
    pinned->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    show(root);

    ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    ApplicationDriver::setUserInterfaceStyle(ui::UserInterfaceStyle::Dark);

    using S = ui::UserInterfaceStyle;
    using Change = std::pair<S, S>;
    EXPECT_EQ(root->changes, (std::vector<Change>{{S::Light, S::Dark}}));
    EXPECT_EQ(child->changes, (std::vector<Change>{{S::Light, S::Dark}}));
    EXPECT_TRUE(pinned->changes.empty());
    EXPECT_EQ(pinned->traitCollection().userInterfaceStyle, S::Light);
    EXPECT_EQ(child->traitCollection().horizontalSizeClass, ui::UserInterfaceSizeClass::Regular);

    pinned->setOverrideUserInterfaceStyle(S::Unspecified);
    EXPECT_EQ(pinned->changes, (std::vector<Change>{{S::Light, S::Dark}}));
}

}  // namespace
