// The help screen against the real web engine on a virtual display: a local help page drawn
// under the bar (checked by pixels, the picture kept under UI_SNAPSHOT_DIR), and the page's
// links: its own pages stay in the view, a mail link leaves through the open-URL service. The
// tests share the one engine of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/OemConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/HelpView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/web/WebReadAccess.h"
#include "platform/uikit/web/WebView.h"
#include "tests/support/TempDir.h"

namespace {

// The engine's processes run in real time: waits are bounded by this many seconds of it.
constexpr double kTimeout = 60;

// Where the sandbox cannot be set up (a container without user namespaces) the engine's own
// switch turns it off for this test process; the pages here are the tests' own.
class WebEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::system("bwrap --unshare-all --ro-bind / / true >/dev/null 2>&1") != 0)
            setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

bool waitFor(const std::function<bool()>& condition) {
    return ns::RunLoop::main().runUntil(condition, ns::now() + kTimeout);
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string fileURL(const std::filesystem::path& path) {
    return ui::WebReadAccess::fileURLFromPath(path.string());
}

bool near(const cg::Pixel& p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

class HelpPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::WebView::isEngineAvailable()) << "the web engine needs a display";
        ui::ApplicationDriver::reset();
        delegate = std::make_shared<AppDelegateShared>();
        delegate->setConfig(std::make_shared<OemConfig>());
        commonAppDelegate::setObject(delegate);
        site = dir.path() / "help";
    }
    void TearDown() override {
        window.reset();
        commonAppDelegate::setObject(nullptr);
        ui::ApplicationDriver::reset();
    }

    // The help screen for a page of the site, shown as the window's screen.
    std::shared_ptr<HelpView> show(const std::string& page) {
        auto help = std::make_shared<HelpView>();
        help->setDisplayName("Help");
        help->setUrl(fileURL(site / page));
        window = std::make_shared<ui::Window>();
        window->setRootViewController(help);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return help;
    }

    testsupport::TempDir dir;
    std::filesystem::path site;
    std::shared_ptr<AppDelegateShared> delegate;
    std::shared_ptr<ui::Window> window;
};

TEST_F(HelpPageTest, DrawsTheLocalHelpPageUnderTheBar) {
    writeFile(site / "index.html", R"(<html><body style="margin:0;background:#2050c0;font:32px sans-serif">
<div style="background:#f0c020;height:120px;width:100%"></div>
<h1 style="color:white;margin:40px">Help topics</h1><img src="pictures/mark.svg" width="80" height="80">
</body></html>)");
    writeFile(site / "pictures" / "mark.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="80"><rect width="80" height="80" fill="#20c040"/></svg>)");
    auto help = show("index.html");
    ASSERT_TRUE(help->webView());
    EXPECT_EQ(help->webView()->frame(), cg::Rect(0, 64, 1024, 704));
    // The page's blue under its yellow strip: the page is drawn from y 64 on.
    auto pageDrawn = [&] {
        auto image = ui::renderViewToImage(*window);
        return near(image->pixelAt(900, 64 + 400), 0x20, 0x50, 0xc0) && near(image->pixelAt(900, 64 + 60), 0xf0, 0xc0, 0x20);
    };
    ASSERT_TRUE(waitFor(pageDrawn));
    // The picture beside the page, read from the help folder.
    ASSERT_TRUE(waitFor([&] {
        auto image = ui::renderViewToImage(*window);
        for (int y = 64 + 120; y < 64 + 400; y += 4)
            for (int x = 0; x < 200; x += 4)
                if (near(image->pixelAt(x, y), 0x20, 0xc0, 0x40)) return true;
        return false;
    }));
    EXPECT_EQ(help->webView()->URL(), fileURL(site / "index.html"));

    const auto png = dir.path() / "help-view.png";
    ASSERT_TRUE(ui::renderToPng(*window, png.string()));
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::renderToPng(*window, (std::filesystem::path(keep) / "help-view.png").string()));
    }
    auto picture = ui::Image::fromFile(png.string());
    ASSERT_TRUE(picture);
    // Above the page the bar: neither the page's blue nor its yellow, across the full width.
    for (int x : {4, 512, 1020}) {
        auto bar = picture->pixelAt(x, 20 + 30);
        EXPECT_FALSE(near(bar, 0x20, 0x50, 0xc0)) << x;
        EXPECT_FALSE(near(bar, 0xf0, 0xc0, 0x20)) << x;
    }
    // The page's strip starts right under the bar.
    EXPECT_TRUE(near(picture->pixelAt(512, 64 + 2), 0xf0, 0xc0, 0x20));
    // The bar's title and cancel texts are drawn in it (dark or tinted pixels on the bar).
    const cg::Rect title = help->toolbar()->frameForItem(*help->titleItem());
    int marks = 0;
    for (int y = 20 + 10; y < 20 + 34; ++y)
        for (int x = static_cast<int>(title.minX()); x < static_cast<int>(title.maxX()); ++x)
            if (picture->pixelAt(x, y).r < 120) ++marks;
    EXPECT_GT(marks, 10);
}

TEST_F(HelpPageTest, MailLinksLeaveThroughTheSystemAndPageLinksStay) {
    writeFile(site / "links.html", R"(<html><body style="margin:0;font:24px sans-serif">
<a id="mail" href="mailto:help@example.com" style="display:block;height:100px;background:#eee">mail</a>
<a id="next" href="next.html" style="display:block;height:100px">next</a>
</body></html>)");
    writeFile(site / "next.html", "<html><body><p>next page</p></body></html>");
    auto help = show("links.html");
    auto web = help->webView();
    ASSERT_TRUE(waitFor([&] { return web->URL() == fileURL(site / "links.html") && !web->isLoading(); }));

    ui::TestInput::tap(web, {200, 50});
    ASSERT_TRUE(waitFor([&] { return !ui::Application::sharedApplication().openedURLs().empty(); }));
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs(), std::vector<std::string>{"mailto:help@example.com"});
    EXPECT_EQ(web->URL(), fileURL(site / "links.html"));

    ui::TestInput::tap(web, {200, 150});
    ASSERT_TRUE(waitFor([&] { return web->URL() == fileURL(site / "next.html") && !web->isLoading(); }));
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().size(), 1u);
}

}  // namespace
