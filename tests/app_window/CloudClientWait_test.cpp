// cloud-client in its desktop window while the main thread waits for a request: the storage
// emulator with the demo data answers the listing of one shared folder late; the client, signed
// in by its input script, opens that folder. The window shows the "Loading..." overlay while it
// waits (the window's own pixels), a click on the overlay's Cancel ends the wait, and so does a
// close of the window, which ends the program. The scripts await each screen they need (however
// long a busy machine takes), never a fixed time.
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

// The demo's shared folders: Sales and Engineering listed late (the client's own request
// time-out is 60 s). A listing that the click or the close did not end would be answered
// within the client's time-out, and then show.
constexpr int kSalesLate = 50;
constexpr int kEngineeringLate = 50;
// How long the program may take to end after the close: the test's time-out, far above what it
// takes (a part of a second) and below the late answer that a close that did not cancel would
// wait for.
constexpr int kEndAfterCloseSeconds = 30;

// The splash's sign-in button, the form (company, user, password, keep), sign in; then the
// shared tree's row in the column display, and its folders once they are listed. Each step waits
// for the screen it needs, not for a time.
#define CC_WAIT_TEST_SIGN_IN                                                                          \
    "await idle\ntap 512 622\nawait idle\ntap 560 182\ntext DEMO\ntap 560 222\ntext demo\ntap 560 262\n" \
    "text demo-pass-2024\ntap 278 343\ntap 511 423\n"
constexpr const char* kSignInAndOpenTheSharedTree =
    CC_WAIT_TEST_SIGN_IN "await signed-in\nawait idle\nawait text Shared Folder\ntap 400 153\nawait idle\n"
                         "await text Engineering\n";
// The form filled in and its sign-in pressed, nothing awaited after it.
constexpr const char* kPressSignIn = CC_WAIT_TEST_SIGN_IN;
#undef CC_WAIT_TEST_SIGN_IN

class CloudClientWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a virtual display (run-on-virtual-display.sh)";
        std::vector<std::string> late{"--answer-late", "/SHAREFOLDER/Sales=" + std::to_string(kSalesLate),
                                      "--answer-late", "/SHAREFOLDER/Engineering=" + std::to_string(kEngineeringLate)};
        for (const std::string& route : moreLateRoutes()) late.insert(late.end(), {"--answer-late", route});
        const auto started = windowtest::startDemoEmulator(STORAGE_EMULATOR, dir.path(), late, {std::nullopt, true, 240});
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
    // Routes the emulator answers late beside the two shared folders ("PATH=SECONDS").
    virtual std::vector<std::string> moreLateRoutes() const { return {}; }

    // Starts the client in its window, signed in by the script, which then opens the shared tree
    // and plays `then` (or, with `script`, plays that alone).
    pid_t startClient(const std::string& name, const std::string& then, const char* script = kSignInAndOpenTheSharedTree) {
        const fs::path input = dir / (name + ".txt");
        std::ofstream(input) << script << then;
        return windowtest::startChild(
            {CLOUD_CLIENT, "--settings", (dir / "settings.conf").string(), "--input", input.string()},
            {{"CC_HOME", (dir / ("home-" + name)).string()}, {"CC_CA_FILE", ca().string()}},
            dir / (name + "-client.txt"), {std::nullopt, false, 240});
    }
    // Runs the client as above to its end; answers its exit status.
    int runClient(const std::string& name, const std::string& then) {
        const int status = windowtest::exitStatusOf(startClient(name, then));
        EXPECT_EQ(status, 0) << clientOutput(name);
        return status;
    }
    std::string clientOutput(const std::string& name) const {
        return windowtest::readWholeText(dir / (name + "-client.txt"));
    }

    // Starts the client with `script`, then `steps`, "await text Loading...", a shot marking the
    // moment and the window's close; checks that the program ends within `endSeconds` of the close
    // (the test's bound: far above what it takes, and far below the late answer or the request's
    // own time-out that a close which did not end the wait would wait for) and with status 0.
    void expectTheCloseEndsTheProgramAtOnce(const std::string& name, const char* script, const std::string& steps,
                                            int endSeconds = kEndAfterCloseSeconds) {
        const fs::path closing = dir / (name + "-closing.png");
        const pid_t client =
            startClient(name, steps + "await text Loading...\nwindow-shot " + closing.string() + "\nclose\n", script);
        int status = 0;
        pid_t ended = 0;
        // Until the close (the child's own alarm bounds a client that never gets there) ...
        while ((ended = ::waitpid(client, &status, WNOHANG)) == 0 && !fs::exists(closing))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // ... and then at most the test's time-out for the end.
        const auto closedAt = std::chrono::steady_clock::now();
        while (ended == 0 && std::chrono::steady_clock::now() - closedAt < std::chrono::seconds(endSeconds)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ended = ::waitpid(client, &status, WNOHANG);
        }
        if (ended == 0) {
            ::kill(client, SIGKILL);
            windowtest::exitStatusOf(client);
        }
        EXPECT_TRUE(fs::exists(closing)) << "the wait was reached\n" << clientOutput(name);
        ASSERT_EQ(ended, client) << "the program did not end within " << endSeconds
                                 << " s of the close: it waited for the late answer\n" << clientOutput(name);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << clientOutput(name);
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
    // Sales is opened; once "Loading..." is up the window's own pixels are taken (the frame it
    // shows, as the host drew it inside the wait), and the window is closed.
    const fs::path shot = dir / "waiting.png";
    ASSERT_EQ(runClient("waiting", "tap 600 213\nawait text Loading...\nwindow-shot " + shot.string() + "\nclose\n"), 0);
    auto image = cg::Bitmap::readFile(shot.string());
    ASSERT_TRUE(image) << clientOutput("waiting");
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
    // Engineering is opened; once "Loading..." is up its Cancel (the round button at the box's
    // corner) is clicked, and the window is taken once nothing is under way any more. A click
    // that did not end the wait would leave the listing to be answered, and its column to open.
    const fs::path shot = dir / "cancelled.png";
    ASSERT_EQ(runClient("cancelled", "tap 600 123\nawait text Loading...\ntap 612 357\nawait idle\nwindow-shot " +
                                         shot.string() + "\nclose\n"),
              0);
    auto image = cg::Bitmap::readFile(shot.string());
    ASSERT_TRUE(image) << clientOutput("cancelled");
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
    // Engineering is opened and the window closed once "Loading..." is up (the shot marks the
    // moment): the listing is cancelled and the program ends without waiting for its answer.
    expectTheCloseEndsTheProgramAtOnce("closed", kSignInAndOpenTheSharedTree, "tap 600 123\n");
}

// The sign-in's own wait (a wait with a cancel of its own, under the overlay, which the
// process-wide flag does not reach): the server answers the sign-in late, the window is closed
// while it waits, and the program ends at once.
class CloudClientWaitSignInTest : public CloudClientWaitTest {
protected:
    std::vector<std::string> moreLateRoutes() const override {
        return {std::string("/Storage9/JOVPrivateStorage/account/=") + std::to_string(kSalesLate)};
    }
};

TEST_F(CloudClientWaitSignInTest, ClosingTheWindowDuringTheSignInsWaitEndsTheProgramAtOnce) {
    // The sign-in's own time-out is 30 s: a close that did not end its wait would end with it.
    expectTheCloseEndsTheProgramAtOnce("signin-closed", kPressSignIn, "", 12);
}

}  // namespace
