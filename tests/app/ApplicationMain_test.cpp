// The platform's application main as cloud-client runs it: launch, the host's waits bounded by
// the next timer, work from other threads ending a wait, the way out; and the headless host
// with its input script and snapshot.
#include "platform/uikit/controllers/ApplicationMain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Classes/viewers/OfficeConverter.h"
#include "app/HostSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TextField.h"
#include "tests/support/TempDir.h"

namespace {

// One list shared by the delegate and the host, so that their calls interleave in it and a test
// can check the order across both.
struct Log {
    std::vector<std::string> calls;
};

// Builds the smallest screen the tests need, a white window with one text field, and logs the
// lifecycle calls it receives.
class LoggingDelegate : public ui::ApplicationDelegate {
public:
    explicit LoggingDelegate(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    bool didFinishLaunchingWithOptions(ui::Application&, const ns::Value&) override {
        log_->calls.push_back("launch");
        // The snapshot test relies on this size and on the white background set below.
        window_ = std::make_shared<ui::Window>(cg::Rect{0, 0, 1024, 768});
        window_->setBackgroundColor(ui::Color::white());
        window_->setRootViewController(std::make_shared<ui::ViewController>());
        // Spans x 100 to 400 and y 100 to 140, so the scripts' "tap 250 120" lands in its middle.
        // Moving the field means changing those scripts.
        field = std::make_shared<ui::TextField>(cg::Rect{100, 100, 300, 40});
        window_->rootViewController()->view()->addSubview(field);
        window_->makeKeyAndVisible();
        return true;
    }
    void applicationDidBecomeActive(ui::Application&) override { log_->calls.push_back("active"); }
    void applicationWillResignActive(ui::Application&) override { log_->calls.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { log_->calls.push_back("background"); }
    void applicationWillTerminate(ui::Application&) override { log_->calls.push_back("terminate"); }
    std::shared_ptr<ui::Window> window() const override { return window_; }

    // Null until the launch has run; the timers and checks that read it do so only after that
    // point.
    std::shared_ptr<ui::TextField> field;

private:
    std::shared_ptr<Log> log_;
    std::shared_ptr<ui::Window> window_;
};

// Waits as told by the run loop, on the manual clock, and records how long it was asked to.
class RecordingHost : public ui::ApplicationHost {
public:
    explicit RecordingHost(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    void applicationDidLaunch() override { log_->calls.push_back("host launched"); }
    // Records the wait first, so the one that closes the window is counted too. Returning false
    // tells the application main that the window was closed.
    bool waitForEvents(double seconds) override {
        waits.push_back(seconds);
        if (closeAfterWaits && waits.size() >= closeAfterWaits) return false;
        // An infinite wait means that nothing is scheduled, so it is only recorded and the run
        // loop is not asked to wait for it.
        if (std::isfinite(seconds)) ns::RunLoop::main().runOnce(seconds);
        return true;
    }
    void applicationWillExit() override { log_->calls.push_back("host exit"); }

    std::vector<double> waits;
    // The number of waits after which the window counts as closed; 0 leaves it open, and the
    // application must then be ended by exitApplication().
    std::size_t closeAfterWaits = 0;

private:
    std::shared_ptr<Log> log_;
};

class ApplicationMainTest : public ::testing::Test {
protected:
    // The driver's state outlives a test, so it is reset on both sides: no test starts with a
    // launch left over from another, nor leaves one behind.
    void SetUp() override { ui::ApplicationDriver::reset(); }
    void TearDown() override { ui::ApplicationDriver::reset(); }

    // Puts the manual clock in place for the length of the test, so waits of many seconds pass
    // without real time and can be compared exactly.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<Log> log = std::make_shared<Log>();
};

TEST_F(ApplicationMainTest, LaunchesWaitsUntilTheNextTimerAndEndsInThePlatformsOrder) {
    RecordingHost host(log);
    auto delegate = std::make_shared<LoggingDelegate>(log);
    std::weak_ptr<LoggingDelegate> weakDelegate = delegate;
    // With timers at 5 and 7, the first wait is 5 and the second 7 - 5 = 2. The second timer ends
    // the application, and its 3 becomes the status.
    ns::RunLoop::main().performAfter(5, [] {});
    ns::RunLoop::main().performAfter(7, [] { ui::exitApplication(3); });
    int status = ui::applicationMain(delegate, host);
    // The test's own reference has to go first; after that the weak pointer expires only if the
    // application main kept no reference either.
    delegate.reset();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"launch", "active", "host launched", "resign", "background",
                                                    "terminate", "host exit"}));
    // Stops the test here if there were fewer waits, since the next checks index the first two.
    ASSERT_GE(host.waits.size(), 2u);
    EXPECT_NEAR(host.waits[0], 5, 1e-6) << "no longer than until the next timer";
    EXPECT_NEAR(host.waits[1], 2, 1e-6);
    EXPECT_TRUE(weakDelegate.expired()) << "the application's objects go before main returns";
}

// Work that the first screen hides waits for the host's first update (its first frame) and runs
// on the main run loop's next turn; outside applicationMain(), and once the first frame is drawn,
// it runs at once.
TEST_F(ApplicationMainTest, WorkAfterTheFirstFrameRunsOnTheTurnAfterTheHostsFirstUpdate) {
    bool ranAtOnce = false;
    ui::performAfterFirstFrame([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce) << "no application main: nothing to wait for";

    // Asks for the deferred work during the launch, before a frame exists, so it has to be held
    // back rather than run at once.
    class DeferringDelegate : public LoggingDelegate {
    public:
        using LoggingDelegate::LoggingDelegate;
        bool didFinishLaunchingWithOptions(ui::Application& application, const ns::Value& options) override {
            const bool launched = LoggingDelegate::didFinishLaunchingWithOptions(application, options);
            ui::performAfterFirstFrame([log = log] { log->calls.push_back("after first frame"); });
            return launched;
        }
        // The base class keeps its log private, so this one needs its own pointer, which the test
        // sets before the launch.
        std::shared_ptr<Log> log;
    };
    // The first update counts as the first frame, which releases the deferred work; the second
    // checks that later work no longer waits, then ends the application.
    class FrameHost : public RecordingHost {
    public:
        using RecordingHost::RecordingHost;
        void update() override {
            // Only two updates are logged, so the expected list does not depend on whether more
            // follow while the application ends.
            if (++updates <= 2) frames->calls.push_back("update");
            if (updates == 2) {
                // Drawn already: later work runs at once, inside this call.
                ui::performAfterFirstFrame([frames = frames] { frames->calls.push_back("at once"); });
                ui::exitApplication(0);
            }
        }
        std::shared_ptr<Log> frames;
        int updates = 0;
    };
    FrameHost host(log);
    // Must be set before the application main starts, because update() uses it without a check.
    host.frames = log;
    auto delegate = std::make_shared<DeferringDelegate>(log);
    delegate->log = log;
    EXPECT_EQ(ui::applicationMain(delegate, host), 0);
    // "after first frame" stands between the two updates: not inside the first, yet before the
    // second. "at once" follows the second directly, as it ran inside that call.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"launch", "active", "host launched", "update",
                                                    "after first frame", "update", "at once", "resign",
                                                    "background", "terminate", "host exit"}));
}

TEST_F(ApplicationMainTest, ClosingTheWindowEndsTheApplicationAndNothingPendingMeansNoTimeout) {
    RecordingHost host(log);
    // The very first wait reports the window closed, which ends the application with status 0
    // although exitApplication() is never called.
    host.closeAfterWaits = 1;
    EXPECT_EQ(ui::applicationMain(std::make_shared<LoggingDelegate>(log), host), 0);
    ASSERT_EQ(host.waits.size(), 1u);
    EXPECT_TRUE(std::isinf(host.waits[0]));
    EXPECT_EQ(log->calls.back(), "host exit");
}

TEST_F(ApplicationMainTest, WorkFromAnotherThreadWakesTheHostThroughTheHook) {
    // Atomic because the hook may run on the thread that queues the work, not on the test's.
    std::atomic<int> wakeUps{0};
    ns::RunLoop::main().setWakeUpHook([&] { ++wakeUps; });
    // Holds only while the main run loop has nothing pending, so other tests must not leave timers
    // behind.
    EXPECT_FALSE(ns::RunLoop::main().nextEventDate());
    std::thread([] { ns::RunLoop::main().perform([] { ui::exitApplication(0); }); }).join();
    EXPECT_GE(wakeUps.load(), 1);
    EXPECT_NEAR(*ns::RunLoop::main().nextEventDate(), ns::now(), 1e-9) << "queued work is due now";
    // The hook refers to a local counter while the main run loop lives on, so it is removed before
    // the test returns.
    ns::RunLoop::main().setWakeUpHook({});
    // Runs the queued work, so that the timer set next is the only event and its date, now + 3, is
    // the one reported.
    ns::RunLoop::main().runOnce(0);
    auto timer = ns::RunLoop::main().performAfter(3, [] {});
    EXPECT_NEAR(*ns::RunLoop::main().nextEventDate(), ns::now() + 3, 1e-9);
    ns::RunLoop::main().cancelTimer(timer);
}

TEST_F(ApplicationMainTest, TheHeadlessHostPlaysTheInputScriptAndWritesTheSnapshot) {
    testsupport::TempDir dir;
    // The temporary stream is closed at the end of the statement, so the script is completely
    // written before the session reads it.
    std::ofstream(dir / "input.txt") << "tap 250 120\ntext abc\nkey backspace\n";
    host::HostOptions options;
    options.headless = true;
    options.inputScriptPath = (dir / "input.txt").string();
    options.snapshotPath = (dir / "shot.png").string();
    options.snapshotAfterSeconds = 2;
    host::HostSession session(options);
    host::HeadlessHost headless(session);
    auto delegate = std::make_shared<LoggingDelegate>(log);
    std::string typed;
    // Reads the field at 1.9 s, after the script has played and just before the snapshot at 2 s,
    // which ends the run. "abc" less one backspace gives "ab".
    ns::RunLoop::main().performAfter(1.9, [&] { typed = delegate->field->text(); });
    EXPECT_EQ(ui::applicationMain(delegate, headless), 0);
    EXPECT_EQ(typed, "ab");
    auto shot = cg::Bitmap::readFile((dir / "shot.png").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 1024);
    EXPECT_EQ(shot->height(), 768);
    // A point well outside the text field, so it shows the window's white background.
    EXPECT_EQ(shot->pixelAt(900, 700), (cg::Pixel{255, 255, 255, 255}));
}

// The input script is read as the person gives it: a file, or a pipe (a shell's "<(...)"),
// which yields the same events; a missing one is said by name.
TEST_F(ApplicationMainTest, TheInputScriptIsReadFromAFileOrAPipe) {
    testsupport::TempDir dir;
    const std::string script = "tap 250 120\ntext abc\nkey backspace\n";
    std::ofstream(dir / "input.txt") << script;
    // Makes a new session for each path, so nothing from one load carries over to the next.
    auto load = [](const std::string& path, std::vector<host::HostEvent>& events, std::string& error) {
        host::HostOptions options;
        options.inputScriptPath = path;
        host::HostSession session(options);
        return session.loadInputScript(events, error);
    };
    std::vector<host::HostEvent> fromFile, fromPipe, none;
    std::string error;
    ASSERT_TRUE(load((dir / "input.txt").string(), fromFile, error)) << error;
    // Without this, two empty results would pass the comparison of sizes below.
    ASSERT_FALSE(fromFile.empty());

    const std::string fifo = (dir / "pipe").string();
    // The pipe must exist before the writer opens the path, or the stream would create an ordinary
    // file there.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own
    // thread while the load reads on this one.
    std::thread writer([&] { std::ofstream(fifo) << script; });
    // An expectation rather than an assertion: returning here with the thread not yet joined would
    // terminate the whole test program.
    EXPECT_TRUE(load(fifo, fromPipe, error)) << error;
    writer.join();
    EXPECT_EQ(fromPipe.size(), fromFile.size());

    EXPECT_FALSE(load((dir / "missing.txt").string(), none, error));
    EXPECT_EQ(error, "cannot read the input file " + (dir / "missing.txt").string());
}

// Headless, a page for the web engine (which draws only with a display) is said to stay blank,
// rather than a blank snapshot passing for the page.
TEST_F(ApplicationMainTest, TheHeadlessHostSaysThatWebPagesNeedADisplay) {
    const struct {
        const char* path;
        // Whether the message is due; both the return value and the text on stderr are checked
        // against it.
        bool told;
    } cases[] = {{"/SHAREFILE/Projects/overview.html", true},
                 {"/SHAREFILE/Projects/visitors.CSV", true},
                 {"/SHAREFILE/Media/greeting.wav", false},
                 // Shown as the pages of its PDF where LibreOffice is installed, which draw headless.
                 {"/SHAREFILE/Projects/timetable.xlsx", !OfficeConverter::shared()->isAvailable()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        host::HostOptions options;
        options.headless = true;
        options.viewPath = c.path;
        host::HostSession session(options);
        testing::internal::CaptureStderr();
        EXPECT_EQ(session.sayWhenTheViewNeedsADisplay(), c.told);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("draws only with a display") != std::string::npos, c.told) << said;
    }
}

// An await step holds the script until the screen shows what it names, however long that takes
// (the field's text appears here 40 s after the launch); one that never shows ends the program
// after its time-out with status 4 and says which line waited for what.
TEST_F(ApplicationMainTest, TheHeadlessHostAwaitsTheStateAScriptNamesBeforeItsNextStep) {
    testsupport::TempDir dir;
    std::ofstream(dir / "input.txt") << "await text Ready\ntap 250 120\ntext !\n";
    host::HostOptions options;
    options.headless = true;
    options.inputScriptPath = (dir / "input.txt").string();
    options.snapshotPath = (dir / "shot.png").string();
    options.snapshotAfterSeconds = 1;
    host::HostSession session(options);
    host::HeadlessHost headless(session);
    auto delegate = std::make_shared<LoggingDelegate>(log);
    const double launched = ns::now();
    // The snapshot is set for 1 s but the text comes at 40 s, so the run passes only if the
    // pending await also holds back the snapshot and the end.
    ns::RunLoop::main().performAfter(40, [&] { delegate->field->setText("Ready"); });
    EXPECT_EQ(ui::applicationMain(delegate, headless), 0);
    EXPECT_EQ(delegate->field->text(), "Ready!") << "the tap and the typing came after the text showed";
    EXPECT_GE(ns::now() - launched, 40);

    ui::ApplicationDriver::reset();  // a fresh launch
    std::ofstream(dir / "never.txt") << "await idle\nawait 5 text Never\ntext typed\n";
    options.inputScriptPath = (dir / "never.txt").string();
    options.snapshotPath = (dir / "never.png").string();
    host::HostSession never(options);
    host::HeadlessHost neverHost(never);
    auto second = std::make_shared<LoggingDelegate>(log);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui::applicationMain(second, neverHost), 4);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find((dir / "never.txt").string() + ", line 2: awaited text \"Never\", which did not show within 5 s"),
              std::string::npos)
        << said;
    ASSERT_TRUE(second->field);
    EXPECT_EQ(second->field->text(), "") << "the script stopped at the step";
    EXPECT_TRUE(std::filesystem::exists(dir / "never.png")) << "the screen as it was";
}

TEST_F(ApplicationMainTest, ABadInputScriptEndsTheProgramWithAnError) {
    testsupport::TempDir dir;
    std::ofstream(dir / "input.txt") << "fly\n";
    host::HostOptions options;
    options.inputScriptPath = (dir / "input.txt").string();
    host::HostSession session(options);
    host::HeadlessHost headless(session);
    // A script that cannot be understood ends with status 2, distinct from the 4 of an await that
    // timed out.
    EXPECT_EQ(ui::applicationMain(std::make_shared<LoggingDelegate>(log), headless), 2);
    // The host keeps the message, so it can still be read after the application main has returned.
    EXPECT_EQ(headless.error(), (dir / "input.txt").string() + ", line 1: unknown command \"fly\"");
}

}  // namespace
