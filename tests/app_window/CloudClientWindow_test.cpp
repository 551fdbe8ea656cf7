// cloud-client in a real desktop window (on the virtual display the test runs on): input
// played through the window system's event queue, the window's own pixels compared with the
// headless snapshot of the same state.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "tests/support/TempDir.h"

namespace {

// Runs cloud-client with these arguments and its own home; answers the exit status.
// `leakCheck` off for runs with the desktop window: the leak checker's stop of all threads at
// exit now and then fails against the threads the desktop libraries leave running; the same
// code runs headless with the check on.
// Everything the child needs is made before the fork (see ClientProcesses.h's startChild).
int runClient(const testsupport::TempDir& dir, std::vector<std::string> args, bool leakCheck = true) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!entry.starts_with("CC_HOME=") && (leakCheck || !entry.starts_with("ASAN_OPTIONS="))) {
            environment.push_back(entry);
        }
    }
    environment.push_back("CC_HOME=" + (dir / "home").string());
    if (!leakCheck) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        environment.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0");
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    std::string program = CLOUD_CLIENT;
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(120);  // a program that does not end is a failure, not a hung test
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);  // bounded by the child's alarm
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CloudClientWindowTest, TheWindowShowsWhatTheHeadlessRunShowsAfterClicksAndTyping) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a virtual display (run-on-virtual-display.sh)";
    testsupport::TempDir dir;
    // Nothing listens on port 9 of loopback: both runs show the same screens.
    std::ofstream(dir / "settings.conf") << "ServerIP_key = 127.0.0.1\nServerPort_key = 9\n";
    // The splash's sign-in button opens the form; click into the company field, type, correct a
    // character. Each step awaits the screen it needs.
    std::ofstream(dir / "input.txt")
        << "await idle\ntap 512 622\nawait idle\ntap 560 182\ntext ACME-CO1\nkey backspace\nawait idle\n";
    const std::string settings = (dir / "settings.conf").string();
    const std::string input = (dir / "input.txt").string();
    const std::string windowShot = (dir / "window.png").string();
    const std::string headlessShot = (dir / "headless.png").string();

    ASSERT_EQ(runClient(dir, {"--settings", settings, "--input", input, "--window-snapshot", windowShot, "--after", "1.5"},
                        false),
              0);
    ASSERT_EQ(runClient(dir, {"--headless", "--settings", settings, "--input", input, "--snapshot", headlessShot,
                              "--after", "1.5"}),
              0);

    auto window = cg::Bitmap::readFile(windowShot);
    auto headless = cg::Bitmap::readFile(headlessShot);
    ASSERT_TRUE(window && headless);
    ASSERT_EQ(window->width(), 1024);
    ASSERT_EQ(window->height(), 768);
    ASSERT_EQ(headless->width(), 1024);
    ASSERT_EQ(headless->height(), 768);
    int differing = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            if (!window->pixelAt(x, y).near(headless->pixelAt(x, y), 2)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);

    // The typed text is there (dark pixels inside the company field, where the grey placeholder
    // was), against a run that only opened the form.
    auto snapshotWithoutInput = (dir / "plain.png").string();
    std::ofstream(dir / "open-form.txt") << "await idle\ntap 512 622\nawait idle\n";
    ASSERT_EQ(runClient(dir, {"--headless", "--settings", settings, "--input", (dir / "open-form.txt").string(),
                              "--snapshot", snapshotWithoutInput, "--after", "1.5"}),
              0);
    auto plain = cg::Bitmap::readFile(snapshotWithoutInput);
    ASSERT_TRUE(plain);
    int changedInField = 0;
    for (int y = 170; y < 196; ++y) {
        for (int x = 394; x < 700; ++x) {
            if (!plain->pixelAt(x, y).near(headless->pixelAt(x, y), 2)) ++changedInField;
        }
    }
    EXPECT_GT(changedInField, 100) << "the typed address shows in the field";
}

TEST(CloudClientWindowTest, ShotsInTheInputTakeTheScreenAtTheirPlace) {
    testsupport::TempDir dir;
    std::ofstream(dir / "settings.conf") << "ServerIP_key = 127.0.0.1\nServerPort_key = 9\n";
    const auto before = (dir / "before.png").string();
    const auto after = (dir / "after.png").string();
    const auto last = (dir / "last.png").string();
    // Before the tap the splash shows; after it (and the form's animation) the form.
    std::ofstream(dir / "input.txt") << "await idle\nshot " << before << "\ntap 512 622\nawait idle\nshot " << after
                                     << "\n";
    ASSERT_EQ(runClient(dir, {"--headless", "--settings", (dir / "settings.conf").string(), "--input",
                              (dir / "input.txt").string(), "--snapshot", last, "--after", "2.5"}),
              0);
    auto a = cg::Bitmap::readFile(before);
    auto b = cg::Bitmap::readFile(after);
    auto c = cg::Bitmap::readFile(last);
    ASSERT_TRUE(a && b && c);
    auto differing = [](const cg::Bitmap& x, const cg::Bitmap& y) {
        int n = 0;
        for (int py = 0; py < 768; ++py)
            for (int px = 0; px < 1024; ++px)
                if (!x.pixelAt(px, py).near(y.pixelAt(px, py), 2)) ++n;
        return n;
    };
    EXPECT_GT(differing(*a, *b), 1000) << "the shot after the tap shows the sign-in form";
    EXPECT_EQ(differing(*b, *c), 0) << "nothing changed after the last shot";

    // The snapshot's time counts from the script's end: a tap after a pause longer than --after
    // is in the snapshot.
    const auto late = (dir / "late.png").string();
    std::ofstream(dir / "late.txt") << "wait 1.5\ntap 512 622\nawait idle\n";
    ASSERT_EQ(runClient(dir, {"--headless", "--settings", (dir / "settings.conf").string(), "--input",
                              (dir / "late.txt").string(), "--snapshot", late, "--after", "1"}),
              0);
    auto d = cg::Bitmap::readFile(late);
    ASSERT_TRUE(d);
    EXPECT_EQ(differing(*b, *d), 0) << "the form opened by the late tap";
}

TEST(CloudClientWindowTest, ClosingTheWindowEndsTheProgram) {
    testsupport::TempDir dir;
    std::ofstream(dir / "input.txt") << "close\n";
    // Without a settings file one is made from the bundle's defaults, private to the user.
    const auto settings = dir / "new" / "settings.conf";
    EXPECT_EQ(runClient(dir, {"--settings", settings.string(), "--input", (dir / "input.txt").string()}, false), 0);
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_EQ(std::filesystem::status(settings).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(runClient(dir, {"--bogus"}), 2);
}

}  // namespace
