// cloud-client --view as a new user would run it: the storage emulator with the demo data (over
// HTTPS, its own test CA trusted), the client headless on the virtual display (the web engine
// needs one), signed in to the demo account by an input script, and the snapshot taken once the
// page shows: the viewer's bar with the file's name over the demo's HTML page.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// What the children's sanitizers reported ("" when nothing): every file in dir whose name begins
// with "sanitizer-", each under its name.
std::string sanitizerReports(const fs::path& dir) {
    std::string reports;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sanitizer-", 0) != 0) continue;
        const std::string text = windowtest::readWholeText(entry.path());
        if (!text.empty()) reports += "---- " + name + "\n" + text;
    }
    return reports;
}

// Runs the emulator with the demo data and cloud-client signed in by its input script with
// `--view path`, and answers the first of the shots the script takes every half second after the
// sign-in that `shows` accepts (kept under UI_SNAPSHOT_DIR as `keptAs`), or the last one taken
// when none did within kShotsFor seconds. The client is ended once the shot is found: how long
// the sign-in, the download and the page take depends on how busy the machine is.
constexpr int kShotsFor = 120;
std::shared_ptr<cg::Bitmap> viewSnapshot(const std::string& path, const std::function<bool(const cg::Bitmap&)>& shows,
                                         const std::string& keptAs) {
    EXPECT_NE(std::getenv("DISPLAY"), nullptr) << "runs on a virtual display (run-on-virtual-display.sh)";
    testsupport::TempDir dir;
    const auto emulator = windowtest::startDemoEmulator(STORAGE_EMULATOR, dir.path(), {},
                                                        {dir / "sanitizer-emulator", true, 180});
    const fs::path ca = emulator.ca;
    EXPECT_TRUE(fs::exists(ca)) << windowtest::readWholeText(dir / "emulator.txt");

    // The splash's sign-in button opens the form (each awaited); company, user id and password,
    // each ended with Return (the last one signs in). Then a shot every half second.
    const auto shotPath = [&](int i) { return dir / ("shot-" + std::to_string(i) + ".png"); };
    const int shots = kShotsFor * 2;
    {
        std::ofstream script(dir / "input.txt");
        script << "await idle\ntap 512 622\nawait idle\ntap 560 182\ntext DEMO\nkey return\n"
                  "text demo\nkey return\ntext demo-pass-2024\nkey return\n";
        for (int i = 0; i < shots; ++i) script << "wait 0.5\nshot " << shotPath(i).string() << "\n";
    }
    const pid_t client = windowtest::startChild({CLOUD_CLIENT, "--headless", "--settings", (dir / "settings.conf").string(), "--input",
                                (dir / "input.txt").string(), "--view", path, "--snapshot", (dir / "end.png").string(),
                                "--after", "1"},
                               {{"CC_HOME", (dir / "home").string()}, {"CC_CA_FILE", ca.string()}}, dir / "client.txt",
                               windowtest::ChildOptions{dir / "sanitizer-client", true, 180});
    // A shot is whole once the next one is there (or the client has ended).
    std::shared_ptr<cg::Bitmap> image;
    fs::path found;
    bool ended = false;
    int status = -1;
    for (int i = 0; i < shots && !ended;) {
        int wstatus = 0;
        if (::waitpid(client, &wstatus, WNOHANG) == client) {
            ended = true;
            status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        }
        if (!ended && !fs::exists(shotPath(i + 1))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        for (; i < shots && fs::exists(shotPath(i)) && (ended || fs::exists(shotPath(i + 1))); ++i) {
            image = cg::Bitmap::readFile(shotPath(i).string());
            found = shotPath(i);
            if (image && shows(*image)) break;
        }
        if (image && shows(*image)) break;
    }
    if (!ended) {
        ::kill(client, SIGTERM);
        windowtest::exitStatusOf(client);
        status = 0;
    }
    ::kill(emulator.pid, SIGINT);
    EXPECT_EQ(windowtest::exitStatusOf(emulator.pid), 0) << windowtest::readWholeText(dir / "emulator.txt");
    EXPECT_EQ(status, 0) << windowtest::readWholeText(dir / "client.txt");
    // A sanitizer's report in either child fails the test, the killed client's included.
    EXPECT_EQ(sanitizerReports(dir.path()), "");
    EXPECT_TRUE(image && shows(*image)) << "no shot in " << kShotsFor << " s showed the file; the last: " << found
                                        << "\n" << windowtest::readWholeText(dir / "client.txt");
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR"); keep && !found.empty())
        fs::copy_file(found, fs::path(keep) / keptAs, fs::copy_options::overwrite_existing);
    return image;
}

TEST(CloudClientViewTest, TheViewOptionShowsTheDemoPageInTheDocumentViewer) {
    auto blue = [](const cg::Pixel& p) { return std::abs(p.r - 0x20) < 20 && std::abs(p.g - 0x50) < 20 && std::abs(p.b - 0xc0) < 20; };
    const auto light = [](const cg::Pixel& p) { return p.r > 0xe0 && p.g > 0xe0 && p.b > 0xe0; };
    // The shot is taken once the page shows: its header and its ground.
    auto image = viewSnapshot(
        "/SHAREFILE/Projects/overview.html",
        [&](const cg::Bitmap& shot) {
            return shot.width() == 1024 && blue(shot.pixelAt(900, 64 + 30)) && light(shot.pixelAt(1000, 700));
        },
        "cloud-client-view.png");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 1024);
    // The page's blue header right under the bar, and its light ground below.
    EXPECT_TRUE(blue(image->pixelAt(900, 64 + 30))) << "the page's header under the bar";
    EXPECT_FALSE(blue(image->pixelAt(900, 30))) << "the bar above the page";
    EXPECT_TRUE(light(image->pixelAt(1000, 700)));
    // The bar holds text (its title and cancel button): dark pixels across its middle.
    int dark = 0;
    for (int y = 30; y < 56; ++y)
        for (int x = 0; x < 1024; ++x)
            if (image->pixelAt(x, y).r < 120) ++dark;
    EXPECT_GT(dark, 40);
}

// The demo spreadsheet, converted by LibreOffice, shows as a PDF page in the document viewer.
TEST(CloudClientViewTest, TheViewOptionShowsTheDemoSpreadsheetAsPdfPages) {
    if (!fs::exists("/usr/bin/soffice") && !fs::exists("/usr/lib/libreoffice/program/soffice"))
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps installs it";
    // The PDF view's grey ground at the left edge, the white page beside it, and the table's
    // dark text on the page.
    const auto count = [](const cg::Bitmap& shot) {
        std::pair<int, int> whiteAndDark{0, 0};
        for (int y = 64; y < 768; y += 2) {
            for (int x = 16; x < 1008; x += 2) {
                const auto p = shot.pixelAt(x, y);
                if (p.r > 0xf0 && p.g > 0xf0 && p.b > 0xf0) ++whiteAndDark.first;
                if (p.r < 90 && p.g < 90 && p.b < 90) ++whiteAndDark.second;
            }
        }
        return whiteAndDark;
    };
    const auto grey = [](const cg::Pixel& p) { return p.r < 0xe0 && std::abs(p.r - p.b) < 16; };
    // The shot is taken once the converted page shows with its text.
    auto image = viewSnapshot(
        "/SHAREFILE/Projects/timetable.xlsx",
        [&](const cg::Bitmap& shot) {
            if (shot.width() != 1024 || !grey(shot.pixelAt(2, 400))) return false;
            const auto [white, dark] = count(shot);
            return white > 100000 && dark > 300;
        },
        "cloud-client-view-spreadsheet.png");
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), 1024);
    EXPECT_TRUE(grey(image->pixelAt(2, 400))) << "the grey around the page";
    const auto [white, dark] = count(*image);
    EXPECT_GT(white, 100000) << "the page";
    EXPECT_GT(dark, 300) << "the text";
}

}  // namespace
