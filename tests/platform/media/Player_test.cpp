// The media player over clips made by GStreamer's test sources, with sound to the silent sink:
// a clip reaches ready with its length and picture size, plays to its end with its time
// advancing and the end notification, pauses and seeks; a tone plays without pictures; files
// that cannot be played fail with a text. The player screen: the picture aspect-fit (pixel
// checks), play and pause, the controls hiding 3 s into playback and coming back on a tap, the
// error text, Done, and a PNG of the screen with its controls (UI_SNAPSHOT_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedLibrary.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerViewController.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Slider.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using media::Player;
using media::PlayerStatus;
using mediafixtures::serveMainUntil;

class PlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("CC_AUDIO_SINK", "fake", 1); }
    void SetUp() override { ns::RunLoop::setMainThread(); }

    std::string makeClip(const mediafixtures::Clip& clip = {}) {
        const std::string path = (dir.path() / ("clip" + std::to_string(++files) + ".mov")).string();
        EXPECT_TRUE(mediafixtures::writeClip(path, clip));
        return path;
    }
    static bool ready(const std::shared_ptr<Player>& player) {
        return serveMainUntil([&] { return player->status() != PlayerStatus::Unknown; }) &&
               player->status() == PlayerStatus::ReadyToPlay;
    }
    struct Count {
        Count(const char* name, const void* sender)
            : token(ns::NotificationCenter::defaultCenter(),
                    ns::NotificationCenter::defaultCenter().addObserver(name, sender,
                                                                        [this](const ns::Notification&) { ++n; })) {}
        int n = 0;
        ns::ObserverToken token;
    };

    testsupport::TempDir dir;
    int files = 0;
};

TEST_F(PlayerTest, AClipPlaysToItsEndWithItsTimeAdvancing) {
    auto player = Player::playerWithURL("file://" + makeClip({1.5, 320, 180, 10, 0x00ff00}));
    EXPECT_TRUE(player->isAudioSilent());
    ASSERT_TRUE(ready(player)) << player->error().value_or("");
    EXPECT_NEAR(player->duration(), 1.5, 0.15);
    EXPECT_EQ(player->rate(), 0.0);
    // The first picture is shown before playing.
    ASSERT_TRUE(serveMainUntil([&] { return player->currentFrame() != nullptr; }));
    EXPECT_EQ(player->presentationSize(), (cg::Size{320, 180}));
    const cg::Pixel green = player->currentFrame()->pixelAt(160, 90);
    EXPECT_LT(green.r, 40);
    EXPECT_GT(green.g, 200);
    EXPECT_LT(green.b, 40);

    Count ends(media::PlayerItemDidPlayToEndTimeNotification, player.get());
    player->play();
    EXPECT_EQ(player->rate(), 1.0);
    ASSERT_TRUE(serveMainUntil([&] { return player->currentTime() > 0.3; }));
    const double during = player->currentTime();
    EXPECT_LT(during, player->duration());
    ASSERT_TRUE(serveMainUntil([&] { return ends.n > 0; }));
    EXPECT_EQ(ends.n, 1);
    EXPECT_TRUE(player->isAtEnd());
    EXPECT_EQ(player->rate(), 0.0);
    EXPECT_NEAR(player->currentTime(), player->duration(), 1e-9);

    // A seek leaves the end and the player paused where it was put.
    player->seekToTime(0.5);
    EXPECT_FALSE(player->isAtEnd());
    ASSERT_TRUE(serveMainUntil([&] { return std::abs(player->currentTime() - 0.5) < 0.15; }));
    EXPECT_EQ(player->rate(), 0.0);
    // Playing again runs to the end a second time.
    player->play();
    ASSERT_TRUE(serveMainUntil([&] { return ends.n == 2; }));
}

TEST_F(PlayerTest, PauseHoldsTheTimeAndPlayGoesOn) {
    auto player = Player::playerWithURL(makeClip({3.0, 160, 120, 10, 0x0000ff}));
    // Asked to play before it is ready: it starts once it is.
    player->play();
    ASSERT_TRUE(ready(player));
    ASSERT_TRUE(serveMainUntil([&] { return player->currentTime() > 0.3; }));
    player->pause();
    const double heldAt = player->currentTime();
    // Real time passes (the pipeline's clock); a playing player would move on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ui::TestInput::wait(0.05);
    EXPECT_NEAR(player->currentTime(), heldAt, 0.1);
    EXPECT_FALSE(player->isAtEnd());
    player->play();
    ASSERT_TRUE(serveMainUntil([&] { return player->currentTime() > heldAt + 0.2; }));
}

TEST_F(PlayerTest, AToneHasATimeButNoPictures) {
    const std::string path = (dir.path() / "tone.wav").string();
    ASSERT_TRUE(mediafixtures::writeTone(path, 1.0));
    auto player = Player::playerWithURL("file://" + path);
    ASSERT_TRUE(ready(player)) << player->error().value_or("");
    EXPECT_NEAR(player->duration(), 1.0, 0.1);
    Count ends(media::PlayerItemDidPlayToEndTimeNotification, player.get());
    player->play();
    ASSERT_TRUE(serveMainUntil([&] { return ends.n == 1; }));
    EXPECT_EQ(player->currentFrame(), nullptr);
    EXPECT_EQ(player->presentationSize(), (cg::Size{0, 0}));
}

TEST_F(PlayerTest, FilesThatCannotBePlayedFailWithAText) {
    const std::string damaged = (dir.path() / "damaged.mov").string();
    {
        std::ofstream out(damaged, std::ios::binary);
        out << "this is no movie at all, just some text written by the test";
    }
    const std::string truncated = (dir.path() / "truncated.mov").string();
    {
        const std::string clip = makeClip();
        std::ifstream in(clip, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(truncated, std::ios::binary);
        out << bytes.substr(0, 64);
    }
    struct Case {
        const char* name;
        std::string url;
    };
    for (const Case& c : {Case{"not a movie", "file://" + damaged}, Case{"cut short", truncated},
                          Case{"missing", "file://" + (dir.path() / "gone.mov").string()},
                          Case{"not a local file", "http://127.0.0.1:9/clip.mov"}}) {
        SCOPED_TRACE(c.name);
        auto player = Player::playerWithURL(c.url);
        Count statuses(media::PlayerStatusDidChangeNotification, player.get());
        ASSERT_TRUE(serveMainUntil([&] { return player->status() != PlayerStatus::Unknown; }));
        EXPECT_EQ(player->status(), PlayerStatus::Failed);
        ASSERT_TRUE(player->error().has_value());
        EXPECT_FALSE(player->error()->empty());
        player->play();
        EXPECT_EQ(player->rate(), 0.0);
    }
}

// GStreamer is opened by the first player: without it a player fails with its text, and with it
// back the same clip plays.
TEST_F(PlayerTest, WithoutTheMediaFrameworkAPlayerFailsWithAText) {
    const std::string clip = makeClip();
    ns::SharedLibrary::setMissingForTesting("the media framework (GStreamer)", true);
    auto player = Player::playerWithURL(clip);
    const bool settled = serveMainUntil([&] { return player->status() != PlayerStatus::Unknown; });
    ns::SharedLibrary::setMissingForTesting("the media framework (GStreamer)", false);
    ASSERT_TRUE(settled);
    EXPECT_EQ(player->status(), PlayerStatus::Failed);
    EXPECT_EQ(player->error().value_or(""), "The media framework could not be started.");
    auto again = Player::playerWithURL(clip);
    EXPECT_TRUE(ready(again)) << again->error().value_or("");
}

TEST_F(PlayerTest, TimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{-3, "0:00"}, Case{59.9, "0:59"}, Case{61, "1:01"}, Case{3725, "1:02:05"}}) {
        EXPECT_EQ(ui::PlayerViewController::timeText(c.seconds), c.text) << c.seconds;
    }
    // The elapsed and the remaining time add up to the duration, at the end of a short movie too.
    struct Pair {
        double now, duration;
        const char* elapsed;
        const char* remaining;
    };
    for (const Pair& c : {Pair{0, 2.96, "0:00", "-0:03"}, Pair{2.96, 2.96, "0:03", "-0:00"},
                          Pair{2.4, 3, "0:02", "-0:01"}, Pair{1.6, 3, "0:02", "-0:01"}, Pair{5, 3, "0:03", "-0:00"},
                          Pair{61.2, 125.7, "1:01", "-1:05"}, Pair{1, 0, "0:01", "-0:00"}}) {
        const auto [elapsed, remaining] = ui::PlayerViewController::elapsedAndRemainingTexts(c.now, c.duration);
        EXPECT_EQ(elapsed, c.elapsed) << c.now << " of " << c.duration;
        EXPECT_EQ(remaining, c.remaining) << c.now << " of " << c.duration;
    }
}

// ---------------------------------------------------------------------------------- the screen

class PlayerScreenTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        window = std::make_shared<ui::Window>();
        host = std::make_shared<ui::ViewController>();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::ScreenInspector::settle();
        screen.reset();
        window.reset();
        ui::ApplicationDriver::reset();
    }
    void present(const std::string& url) {
        screen = std::make_shared<ui::PlayerViewController>();
        screen->setPlayer(Player::playerWithURL(url));
        host->presentViewController(screen, false);
        ASSERT_TRUE(ui::ScreenInspector::settle());
    }

    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1'700'000'000.0, false);
    ns::ScopedClock clockScope{clock};
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::PlayerViewController> screen;
};

TEST_F(PlayerScreenTest, ShowsThePictureAspectFitAndHidesTheControlsWhilePlaying) {
    // A 16:9 clip on the 4:3 screen: black bands above and below.
    present("file://" + makeClip({4.0, 320, 180, 10, 0x00ff00}));
    auto player = screen->player();
    ASSERT_TRUE(ready(player));
    ASSERT_TRUE(serveMainUntil([&] { return !screen->videoRect().isEmpty(); }));
    const cg::Rect shown = screen->videoRect();
    EXPECT_NEAR(shown.width(), 1024, 1e-6);
    EXPECT_NEAR(shown.height(), 576, 1e-6);
    EXPECT_NEAR(shown.minY(), 96, 1e-6);
    EXPECT_TRUE(screen->areControlsVisible());
    EXPECT_TRUE(screen->errorLabel()->isHidden());

    testsupport::TempDir out;
    ASSERT_TRUE(ui::renderToPng(*window, (out.path() / "player.png").string()));
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        ASSERT_TRUE(ui::renderToPng(*window, (std::filesystem::path(keep) / "player.png").string()));
    }
    auto image = ui::renderViewToImage(*window);
    const cg::Pixel middle = image->pixelAt(512, 400);
    EXPECT_GT(middle.g, 200);
    EXPECT_LT(middle.r, 40);
    const cg::Pixel band = image->pixelAt(512, 720);
    EXPECT_LT(band.r + band.g + band.b, 30);
    // The bar along the top is lighter than the black band behind it.
    const cg::Pixel bar = image->pixelAt(600, 10);
    EXPECT_EQ(bar.r, bar.b);

    // Play: the button shows pause, the time runs, the controls go after 3 s of clock time.
    ui::TestInput::tap(screen->playPauseButton());
    EXPECT_EQ(player->rate(), 1.0);
    ASSERT_TRUE(serveMainUntil([&] { return player->currentTime() > 0.3; }));
    ui::TestInput::wait(0.3);
    EXPECT_NE(screen->elapsedLabel()->text(), "");
    EXPECT_GT(screen->scrubber()->value(), 0.0f);
    EXPECT_EQ(screen->remainingLabel()->text().front(), '-');
    ui::TestInput::wait(ui::PlayerViewController::kHideControlsAfter);
    EXPECT_FALSE(screen->areControlsVisible());
    // A tap brings them back; pausing keeps them.
    ui::TestInput::tap(screen->videoView());
    EXPECT_TRUE(screen->areControlsVisible());
    ui::TestInput::tap(screen->playPauseButton());
    EXPECT_EQ(player->rate(), 0.0);
    ui::TestInput::wait(ui::PlayerViewController::kHideControlsAfter + 1);
    EXPECT_TRUE(screen->areControlsVisible());
}

TEST_F(PlayerScreenTest, AFileThatCannotBePlayedShowsTheErrorAndDoneDismisses) {
    const std::string damaged = (dir.path() / "damaged.mp4").string();
    ASSERT_TRUE(ns::FileManager::writeFile(damaged, std::string_view("no movie"), false));
    present("file://" + damaged);
    ASSERT_TRUE(serveMainUntil([&] { return screen->player()->status() == PlayerStatus::Failed; }));
    EXPECT_FALSE(screen->errorLabel()->isHidden());
    EXPECT_FALSE(screen->errorLabel()->text().empty());
    EXPECT_FALSE(screen->playPauseButton()->isEnabled());

    std::weak_ptr<ui::PlayerViewController> weak = screen;
    ui::TestInput::tap(screen->doneButton());
    ui::TestInput::wait(1.0);  // the dismissal's animation, on the test clock
    ASSERT_TRUE(ui::ScreenInspector::settle());
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // Nothing but this test holds the screen any more: letting it go frees it.
    screen.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
