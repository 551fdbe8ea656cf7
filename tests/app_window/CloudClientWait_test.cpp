// cloud-client in its desktop window while the main thread waits for a request: the storage
// emulator with the demo data answers the listing of one shared folder late; the client, signed
// in by its input script, opens that folder. The window shows the "Loading..." overlay while it
// waits (the window's own pixels), a click on the overlay's Cancel ends the wait at once, and so
// does a close of the window, which ends the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "tests/app_window/ClientProcesses.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The demo's shared folders: Sales answered 15 s late, Engineering 50 s late (the whole run with
// the cancel takes about 15 s; the client's own request time-out is 60 s).
constexpr int kSalesLate = 15;
constexpr int kEngineeringLate = 50;

class CloudClientWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a virtual display (run-on-virtual-display.sh)";
        const auto started = windowtest::startDemoEmulator(
            STORAGE_EMULATOR, dir.path(),
            {"--answer-late", "/SHAREFOLDER/Sales=" + std::to_string(kSalesLate), "--answer-late",
             "/SHAREFOLDER/Engineering=" + std::to_string(kEngineeringLate)},
            {std::nullopt, true, 240});
        emulator = started.pid;
        port = started.port;
        ASSERT_TRUE(fs::exists(ca())) << windowtest::readWholeText(dir / "emulator.txt");
    }
    void TearDown() override {
        if (emulator > 0) {
            ::kill(emulator, SIGINT);
            EXPECT_EQ(windowtest::exitStatusOf(emulator), 0) << windowtest::readWholeText(dir / "emulator.txt");
        }
    }
    fs::path ca() const { return dir / "data" / "tls" / "ca.pem"; }

    // Runs the client in its window, signed in by the script, which then opens the shared tree
    // and plays `then`; the window's own pixels are written to `windowShot` a second after the
    // script's end. Answers the exit status and how long the run took.
    std::pair<int, double> runClient(const std::string& name, const std::string& then, const fs::path& windowShot) {
        const fs::path input = dir / (name + ".txt");
        {
            std::ofstream script(input);
            // The splash's sign-in button, the form (company, user, password, keep), sign in;
            // then the shared tree in the column display.
            script << "tap 512 622\nwait 1\ntap 560 182\ntext DEMO\ntap 560 222\ntext demo\ntap 560 262\n"
                      "text demo-pass-2024\ntap 278 343\ntap 511 423\nwait 5\ntap 400 153\nwait 2\n"
                   << then;
        }
        const auto started = std::chrono::steady_clock::now();
        const pid_t client = windowtest::startChild(
            {CLOUD_CLIENT, "--settings", (dir / "settings.conf").string(), "--input", input.string(), "--window-snapshot",
             windowShot.string(), "--after", "1"},
            {{"CC_HOME", (dir / ("home-" + name)).string()}, {"CC_CA_FILE", ca().string()}},
            dir / (name + "-client.txt"), {std::nullopt, false, 240});
        const int status = windowtest::exitStatusOf(client);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(status, 0) << windowtest::readWholeText(dir / (name + "-client.txt"));
        return {status, seconds};
    }

    testsupport::TempDir dir;
    int port = 0;
    pid_t emulator = -1;
};

bool waitTestDimmed(const cg::Pixel& p) {
    return p.r > 90 && p.r < 170 && std::abs(p.r - p.g) < 12 && std::abs(p.r - p.b) < 12;
}
bool waitTestWhite(const cg::Pixel& p) {
    return p.r > 240 && p.g > 240 && p.b > 240;
}

TEST_F(CloudClientWaitTest, TheWindowShowsTheLoadingOverlayWhileAListingIsAwaited) {
    // Sales is opened; the window is taken 3 s later, while its listing is awaited.
    const fs::path shot = dir / "waiting.png";
    const auto [status, seconds] = runClient("waiting", "tap 600 213\nwait 2\n", shot);
    ASSERT_EQ(status, 0);
    EXPECT_GE(seconds, kSalesLate) << "the listing was awaited (the client ends after it)";
    auto image = cg::Bitmap::readFile(shot.string());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 1024);
    // The overlay darkens the whole screen (the empty white columns turn grey), its box is dark
    // and holds "Loading..." in white.
    EXPECT_TRUE(waitTestDimmed(image->pixelAt(800, 600))) << "the overlay covers the columns";
    EXPECT_TRUE(waitTestDimmed(image->pixelAt(160, 700))) << "the overlay covers the calendar";
    int light = 0;
    for (int y = 375; y < 405; ++y)
        for (int x = 495; x < 575; ++x)
            if (image->pixelAt(x, y).r > 200) ++light;
    EXPECT_GT(light, 40) << "the box's text";
    EXPECT_LT(image->pixelAt(430, 400).r, 60) << "the box";
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR"))
        fs::copy_file(shot, fs::path(keep) / "cloud-client-loading-overlay.png", fs::copy_options::overwrite_existing);
}

TEST_F(CloudClientWaitTest, TheOverlaysCancelClickedDuringTheWaitEndsTheListing) {
    // Engineering is opened; two seconds later its Cancel (the round button at the box's corner)
    // is clicked. The listing would be answered only after kEngineeringLate seconds.
    const fs::path shot = dir / "cancelled.png";
    const auto [status, seconds] = runClient("cancelled", "tap 600 123\nwait 2\ntap 612 357\nwait 1\n", shot);
    ASSERT_EQ(status, 0);
    EXPECT_LT(seconds, kEngineeringLate) << "the wait ended by the click, not by the late answer";
    auto image = cg::Bitmap::readFile(shot.string());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 1024);
    EXPECT_TRUE(waitTestWhite(image->pixelAt(800, 600))) << "the overlay is gone";
    EXPECT_TRUE(waitTestWhite(image->pixelAt(600, 400)));
    // No column of Engineering's entries opened.
    int dark = 0;
    for (int y = 110; y < 260; ++y)
        for (int x = 735; x < 870; ++x)
            if (image->pixelAt(x, y).r < 120) ++dark;
    EXPECT_EQ(dark, 0) << "the cancelled listing opened no column";
}

TEST_F(CloudClientWaitTest, ClosingTheWindowDuringTheWaitEndsTheProgramAtOnce) {
    // Engineering is opened and the window closed two seconds later: the listing is cancelled and
    // the program ends without waiting for its answer.
    const auto [status, seconds] = runClient("closed", "tap 600 123\nwait 2\nclose\n", dir / "closed.png");
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, kEngineeringLate) << "ended by the close, not after the late answer";
}

}  // namespace
