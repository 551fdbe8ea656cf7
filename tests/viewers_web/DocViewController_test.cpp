// The document and form viewer with the real web engine on a virtual display, opened the way a
// tap in the file browser opens it: the storage facade's dispatcher fetches the file from the
// emulator and its opener presents the viewer that ViewersModule installed. Pages are checked by
// their pixels and kept as PNGs under UI_SNAPSHOT_DIR; closing is driven with the cancel button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Classes/data/ConfigInfo.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/Kolbrand.h"
#include "Classes/viewers/OfficeConverter.h"
#include "Classes/viewers/ViewersModule.h"
#include "app/ViewOpening.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/TextEncoding.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/PDFView.h"
#include "platform/uikit/web/WebView.h"
#include "tests/data/OpeningTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/viewers/OfficeFixtures.h"

namespace {

namespace fs = std::filesystem;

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

bool near(const cg::Pixel& p, int r, int g, int b, int tolerance = 16) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every path below a folder, relative, sorted.
std::vector<std::string> treeOf(const fs::path& folder) {
    std::vector<std::string> paths;
    if (!fs::exists(folder)) return paths;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(fs::relative(it->path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The button titled `title` in a view tree.
std::shared_ptr<ui::Button> findButton(const std::shared_ptr<ui::View>& view, const std::string& title) {
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
        if (button->currentTitle() == title) return button;
    }
    for (const auto& sub : view->subviews())
        if (auto found = findButton(sub, title)) return found;
    return nullptr;
}

// A form package: its top folder `top` with the start page (a green page that shows a picture of
// the package) and the data file.
std::string formPackage(const fs::path& scratch, const std::string& top, const std::string& startPage) {
    const fs::path folder = scratch / top;
    writeText(folder / startPage,
              "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0;background:#20a040\">"
              "<h1 style=\"color:white;font:40px sans-serif;margin:40px\">Request form</h1>"
              "<img src=\"mark.svg\" width=\"120\" height=\"120\" style=\"margin:40px\"></body></html>");
    writeText(folder / "mark.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="120"><rect width="120" height="120" fill="#f0c020"/></svg>)");
    writeText(folder / "data" / "ehtml.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root></root>");
    const fs::path package = scratch / (top + ".zip");
    Kolbrand::encodezipFromPath(folder.string(), package.string(), true);
    return readText(package);
}

class DocViewerTest : public datatest::OpeningTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui::WebView::isEngineAvailable()) << "the web engine needs a display";
        OpeningTest::SetUp();
        SafeModalViewControllerPresenter::resetForTesting();
        ViewersModule::install();
        commonAppDelegate::configDefine()->setCacheOn(1);
        converter_ = std::make_shared<OfficeConverter>();
        OfficeConverter::setShared(converter_);
    }
    void TearDown() override {
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
        OfficeConverter::setShared(nullptr);
        SafeModalViewControllerPresenter::resetForTesting();
        OpeningTest::TearDown();
    }

    // Opens the server file as a tap in the browser would, and answers the viewer shown.
    // `listedSize`: the size the listing gives the file (none by default, as the records here).
    std::shared_ptr<DocViewController> open(const std::string& name, const std::string& content,
                                            bool offline = false, std::optional<std::uint64_t> listedSize = {}) {
        const std::string uk = "/FILE/t/" + name;
        tree().addFile(ann(), uk, content);
        auto info = record(uk, name);
        info->setIsOffLineMode(offline);
        if (listedSize) info->setFileSize(*listedSize);
        StorageServiceLogic::openFile(info, nullptr, false, nullptr);
        settle();
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(host_->split->presentedViewController());
        if (!navigation) return nullptr;
        return std::dynamic_pointer_cast<DocViewController>(navigation->topViewController());
    }

    bool pixelNear(int x, int y, int r, int g, int b) {
        auto image = ui::renderViewToImage(*splitWindow_);
        return near(image->pixelAt(x, y), r, g, b);
    }
    void keep(const std::string& name) { snapshot(*splitWindow_, name); }
    // The message page: its grey ground, its white box, and dark text in the box.
    bool messagePageDrawn() {
        auto image = ui::renderViewToImage(*splitWindow_);
        if (!near(image->pixelAt(40, 64 + 600), 0xdd, 0xe3, 0xea, 4)) return false;
        if (!near(image->pixelAt(200, 64 + 200), 0xff, 0xff, 0xff, 4)) return false;
        int dark = 0;
        for (int y = 64 + 170; y < 64 + 300; y += 2)
            for (int x = 200; x < 824; x += 2)
                if (image->pixelAt(x, y).r < 100) ++dark;
        return dark > 50;
    }

    // Makes the viewer over a local file as the opener would, and presents it.
    // The local file is named `name` unless `localName` is given.
    std::shared_ptr<DocViewController> present(const std::string& name, const std::string& content, bool offline,
                                               bool isEHTML = false, const std::string& localName = {}) {
        const std::string local = Path::fullPathOfTempFile(localName.empty() ? name : localName, std::nullopt);
        writeText(local, content);
        commonAppDelegate::settings()->setLocalPathOfCurrentFile(local);
        auto viewer = DocViewController::initWithDisplayName(name, "/FILE/t/" + name, "1", isEHTML, false, offline);
        auto navigation = std::make_shared<ui::NavigationController>(viewer);
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        SafeModalViewControllerPresenter::present(host_->split, navigation, false);
        settle();
        return viewer;
    }

    // Waits until an office document's conversion has ended and its pages or the message page show.
    bool officeShown(const std::shared_ptr<DocViewController>& viewer) {
        // The conversion first: the converter's own limit, and LibreOffice's start on a loaded machine.
        const bool converted = ns::RunLoop::main().runUntil(
            [&] { return viewer->officeState() != DocViewController::OfficeState::Converting; },
            ns::now() + OfficeConverter::kDefaultTimeLimit + 2 * kTimeout);
        if (!converted) return false;
        return waitFor([&] {
            const auto state = viewer->officeState();
            if (state == DocViewController::OfficeState::Failed) return messagePageDrawn();
            auto pdf = std::dynamic_pointer_cast<ui::PDFView>(viewer->pdfView());
            return state == DocViewController::OfficeState::ShowingPDF && pdf && !pdf->isRendering();
        });
    }
    // Dark pixels (text) inside the first page as the PDF view shows it, on the screen, once the
    // page's picture came from the view's render queue (a picture is drawn off the main thread).
    int darkPixelsOnFirstPage(const std::shared_ptr<DocViewController>& viewer) {
        auto pdf = std::dynamic_pointer_cast<ui::PDFView>(viewer->pdfView());
        if (!pdf) return 0;
        EXPECT_TRUE(waitFor([&] { return pdf->pictureOfPage(1) && !pdf->isRendering(); }))
            << "the first page's picture did not come";
        const cg::Rect page = pdf->convertRectToView(pdf->frameOfPage(1), splitWindow_.get());
        auto image = ui::renderViewToImage(*splitWindow_);
        int dark = 0;
        for (int y = std::max(64, static_cast<int>(page.minY())); y < std::min(768, static_cast<int>(page.maxY())); y += 2)
            for (int x = std::max(0, static_cast<int>(page.minX())); x < std::min(1024, static_cast<int>(page.maxX())); x += 2)
                if (image->pixelAt(x, y).r < 100) ++dark;
        return dark;
    }
    void cancel(const std::shared_ptr<DocViewController>& viewer) {
        auto bar = viewer->navigationController()->navigationBar();
        auto button = findButton(bar, ns::localizedString("alert_cancel"));
        ASSERT_TRUE(button);
        ui::TestInput::tap(button);
        settle();
        EXPECT_FALSE(host_->split->presentedViewController());
    }

    std::shared_ptr<OfficeConverter> converter_;
};

TEST_F(DocViewerTest, AnHtmlPageIsDrawnUnderTheBarAndClosingKeepsItByTheCacheRule) {
    auto viewer = open("overview.html",
                       "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:0;background:#2050c0\">"
                       "<div style=\"background:#f0c020;height:100px\"></div>"
                       "<h1 style=\"color:white;font:36px sans-serif;margin:40px\">Project overview</h1></body></html>");
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->isEHTML());
    EXPECT_EQ(viewer->navigationItem()->title(), "overview.html");
    EXPECT_EQ(viewer->rightItem()->title(), "      ");
    EXPECT_EQ(viewer->webView()->frame(), cg::Rect(0, 64, 1024, 704));
    ASSERT_TRUE(waitFor([&] { return pixelNear(512, 64 + 50, 0xf0, 0xc0, 0x20) && pixelNear(512, 64 + 400, 0x20, 0x50, 0xc0); }));
    keep("doc-viewer-html.png");
    // The bar above the page: neither of the page's colours.
    auto image = ui::renderViewToImage(*splitWindow_);
    EXPECT_FALSE(near(image->pixelAt(512, 40), 0xf0, 0xc0, 0x20));
    EXPECT_FALSE(near(image->pixelAt(512, 40), 0x20, 0x50, 0xc0));
    EXPECT_TRUE(commonAppDelegate::config()->isAllowScreenOrientation());

    const std::string local = viewer->localPath();
    ASSERT_TRUE(fs::exists(local));
    cancel(viewer);
    EXPECT_FALSE(commonAppDelegate::config()->isAllowScreenOrientation());
    EXPECT_TRUE(commonAppDelegate::calDataManger()->noNeedRefresh());
    // Online with the cache on: the copy stays.
    EXPECT_TRUE(fs::exists(local));
}

TEST_F(DocViewerTest, TheLocalCopyIsDeletedOnClosingUnlessCachedOnline) {
    struct Case {
        bool cacheOn;
        bool offline;
        bool kept;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}, Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "cache " << c.cacheOn << " offline " << c.offline);
        commonAppDelegate::configDefine()->setCacheOn(c.cacheOn ? 1 : 0);
        // A record from the offline store is opened from its local copy by the dispatcher; here
        // the viewer is made directly over a downloaded file with the offline flag.
        auto viewer = present("note.html", "<html><body>note</body></html>", c.offline);
        const std::string local = viewer->localPath();
        ASSERT_TRUE(fs::exists(local));
        cancel(viewer);
        EXPECT_EQ(fs::exists(local), c.kept);
    }
}

TEST_F(DocViewerTest, AShiftJisCsvIsRewrittenAsUtf8AndShownAsText) {
    const std::string text = "氏名,部署,内線\n山田太郎,営業部,1234\n鈴木花子,開発部,5678\n";
    const std::string sjis = ns::encodeText(text, "Shift_JIS").value();
    auto viewer = open("visitors.csv", sjis);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->ownPage(), DocViewController::OwnPage::PlainText);
    EXPECT_EQ(readText(viewer->localPath()), text);
    // Dark text on the white page.
    ASSERT_TRUE(waitFor([&] {
        auto image = ui::renderViewToImage(*splitWindow_);
        int dark = 0;
        for (int y = 64 + 10; y < 64 + 120; y += 2)
            for (int x = 10; x < 400; x += 2)
                if (image->pixelAt(x, y).r < 80) ++dark;
        return dark > 100 && near(image->pixelAt(900, 600), 0xff, 0xff, 0xff);
    }));
    keep("doc-viewer-csv.png");
    cancel(viewer);

    // A UTF-8 file is read as it is and not written again.
    const std::string local = Path::fullPathOfTempFile("same.csv", std::nullopt);
    writeText(local, text);
    const auto before = fs::last_write_time(local);
    EXPECT_EQ(DocViewController::readCSVAsUTF8(local), text);
    EXPECT_EQ(fs::last_write_time(local), before);
    // Neither UTF-8 nor Shift-JIS: left as it is.
    writeText(local, "a,\xff\xfe\n");
    EXPECT_FALSE(DocViewController::readCSVAsUTF8(local));
    EXPECT_EQ(readText(local), "a,\xff\xfe\n");
}

TEST_F(DocViewerTest, AFormShowsItsStartPageAndClosingDeletesItsFolder) {
    testsupport::TempDir scratch;
    for (const bool cacheOn : {true, false}) {
        SCOPED_TRACE(cacheOn);
        commonAppDelegate::configDefine()->setCacheOn(cacheOn ? 1 : 0);
        auto viewer = open("request.ehtml", formPackage(scratch.path(), "request", "request.html"));
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->isEHTML());
        EXPECT_TRUE(std::dynamic_pointer_cast<EHTMLWebView>(viewer->webView()));
        ASSERT_TRUE(viewer->formFolder());
        const std::string folder = *viewer->formFolder();
        EXPECT_EQ(folder, ns::deletingLastPathComponent(viewer->localPath()) + "/request");
        EXPECT_EQ(viewer->ehtmlUrlPath(), folder + "/request.html");
        EXPECT_TRUE(viewer->zipResult());
        // The page and the picture it reads from its own folder.
        ASSERT_TRUE(waitFor([&] { return pixelNear(900, 64 + 600, 0x20, 0xa0, 0x40); }));
        ASSERT_TRUE(waitFor([&] {
            auto image = ui::renderViewToImage(*splitWindow_);
            for (int y = 64 + 100; y < 64 + 400; y += 4)
                for (int x = 0; x < 300; x += 4)
                    if (near(image->pixelAt(x, y), 0xf0, 0xc0, 0x20)) return true;
            return false;
        }));
        if (cacheOn) keep("doc-viewer-form.png");
        const std::string package = viewer->localPath();
        // No staging folder is left beside the package.
        for (const auto& item : fs::directory_iterator(ns::deletingLastPathComponent(folder)))
            EXPECT_EQ(item.path().filename().string().rfind(".unpack-", 0), std::string::npos);
        cancel(viewer);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(fs::exists(package), cacheOn);
        fs::remove(package);
    }
}

TEST_F(DocViewerTest, SavingAFormUploadsItsPackageAndClosesTheViewer) {
    testsupport::TempDir scratch;
    commonAppDelegate::configDefine()->setCacheOn(1);
    const std::string original = formPackage(scratch.path(), "request", "request.html");
    auto viewer = open("request.ehtml", original);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->formFolder());
    viewer->writeToLocalXML(R"({"title":"saved"})");
    const std::string package = viewer->localPath();
    manager_->setNoNeedRefresh(false);
    viewer->saveAction();
    settle();
    // The viewer is closed and the folder it was opened from is not reloaded for it.
    EXPECT_FALSE(host_->split->presentedViewController());
    EXPECT_TRUE(manager_->noNeedRefresh());
    // The package went to the upload queue under a name of its own, and the server's file is the
    // package with the new data.
    EXPECT_FALSE(fs::exists(package));
    ASSERT_TRUE(waitFor([&] {
        const auto stored = tree().content(ann(), "/FILE/t/request.ehtml");
        return stored && *stored != original;
    }));
    const auto stored = tree().content(ann(), "/FILE/t/request.ehtml");
    const fs::path copy = scratch.path() / "uploaded.ehtml";
    writeText(copy, *stored);
    testsupport::TempDir out;
    ASSERT_TRUE(Kolbrand::decodezipFromPath(copy.string(), out.str()));
    EXPECT_NE(readText(out.path() / "request" / "data" / "ehtml.xml").find("<title>saved</title>"), std::string::npos);
}

// Form data that cannot be written (a full disk) is said, and what was saved before stays; the
// next write, with room again, goes through unsaid.
TEST_F(DocViewerTest, FormDataThatCannotBeWrittenIsSaid) {
    testsupport::TempDir scratch;
    auto viewer = open("request.ehtml", formPackage(scratch.path(), "request", "request.html"));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->formFolder());
    const fs::path dataFile = fs::path(*viewer->formFolder()) / "data" / "ehtml.xml";
    const std::string before = readText(dataFile);
    {
        testsupport::SmallFileSystem disk(dataFile.parent_path());
        disk.fill();
        viewer->writeToLocalXML(R"({"title":"typed"})");
        disk.release();
    }
    settle();
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("message_save_failed_please_try_again"));
    EXPECT_EQ(readText(dataFile), before);
    ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString("alert_ok")));
    settle();

    viewer->writeToLocalXML(R"({"title":"typed"})");
    settle();
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_NE(readText(dataFile).find("<title>typed</title>"), std::string::npos);
    cancel(viewer);
}

TEST_F(DocViewerTest, AFormWithIndexHtmOrAnotherTopFolder) {
    testsupport::TempDir scratch;
    // index.htm is found when the other start pages are missing.
    auto viewer = open("leave.ehtml", formPackage(scratch.path(), "leave", "index.htm"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->ehtmlUrlPath(), *viewer->formFolder() + "/index.htm");
    cancel(viewer);
    // A package whose top folder is not the display name shows an empty page; nothing of it lands
    // beside the package.
    viewer = open("travel.ehtml", formPackage(scratch.path(), "other", "index.html"));
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(viewer->ehtmlUrlPath());
    EXPECT_FALSE(fs::exists(ns::deletingLastPathComponent(viewer->localPath()) + "/other"));
    cancel(viewer);
}

TEST_F(DocViewerTest, AHostileFormPackageTouchesNothingOutsideItsFolder) {
    testsupport::TempDir scratch;
    // Entries that climb out, an absolute one, and one beside the form folder.
    const fs::path archive = scratch.path() / "hostile.zip";
    writeText(scratch.path() / "src" / "x.txt", "x");
    {
        Kolbrand zip;
        ASSERT_TRUE(zip.CreateZipFile2(archive.string()));
        for (const std::string name : {"../evil.txt", "hostile/../../evil2.txt", "/tmp/evil3.txt", "other/evil4.txt",
                                       "hostile/../evil5.txt", "hostile/index.html"})
            ASSERT_TRUE(zip.addFileToZip((scratch.path() / "src" / "x.txt").string(), name));
        ASSERT_TRUE(zip.CloseZipFile2());
    }
    const std::string package = readText(archive);
    const std::string store = Path::temporaryDirectory();
    writeText(fs::path(store) / "beside.txt", "keep");
    for (const std::string name : {"hostile.ehtml", "...ehtml", "..ehtml", ".ehtml"}) {
        SCOPED_TRACE(name);
        const auto before = treeOf(fs::path(store).parent_path());
        auto viewer = present(name, package, false, true, "package.ehtml");
        ASSERT_TRUE(viewer);
        const fs::path parent = ns::deletingLastPathComponent(viewer->localPath());
        EXPECT_FALSE(fs::exists(parent / "evil.txt"));
        EXPECT_FALSE(fs::exists(parent.parent_path() / "evil.txt"));
        EXPECT_FALSE(fs::exists(parent.parent_path() / "evil2.txt"));
        EXPECT_FALSE(fs::exists(parent / "evil5.txt"));
        EXPECT_FALSE(fs::exists(parent / "other"));
        EXPECT_FALSE(fs::exists("/tmp/evil3.txt"));
        if (name == "hostile.ehtml") {
            EXPECT_EQ(treeOf(*viewer->formFolder()), std::vector<std::string>{"index.html"});
        } else if (name == "...ehtml") {
            EXPECT_FALSE(viewer->formFolder());  // N would be ".."
        }
        cancel(viewer);
        EXPECT_EQ(readText(fs::path(store) / "beside.txt"), "keep");
        EXPECT_TRUE(fs::is_directory(parent));
        // Closing deleted nothing but the viewer's own files.
        for (const auto& path : before) {
            if (path.find(viewer->displayName()) == std::string::npos) {
                EXPECT_TRUE(fs::exists(fs::path(store).parent_path() / path)) << path;
            }
        }
    }
}

TEST_F(DocViewerTest, AFileTheEngineCannotShowGetsTheMessagePage) {
    std::string bytes(4096, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
    auto viewer = present("archive.bin", bytes, false);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitFor([&] { return viewer->ownPage() == DocViewController::OwnPage::CannotShow; }));
    ASSERT_TRUE(waitFor([&] { return messagePageDrawn(); }));
    cancel(viewer);
}

// Word-processor, spreadsheet and presentation files (made by LibreOffice from texts the test
// writes) show as PDF pages under the bar; closing keeps the PDF with the file by the cache rule,
// and a second opening of the same version shows it at once, without a conversion.
TEST_F(DocViewerTest, OfficeDocumentsShowAsPdfPagesAndASecondOpeningUsesTheCache) {
    if (!converter_->isAvailable()) GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps installs it";
    testsupport::TempDir scratch;
    for (const auto& kind : officefixtures::kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string document = readText(officefixtures::make(*converter_, scratch.path(), kind));
        auto viewer = open(kind.name, document);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(officeShown(viewer));
        ASSERT_EQ(viewer->officeState(), DocViewController::OfficeState::ShowingPDF);
        auto pdf = std::dynamic_pointer_cast<ui::PDFView>(viewer->pdfView());
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdf->frame(), cg::Rect(0, 64, 1024, 704));
        EXPECT_FALSE(viewer->webView()) << "the web engine is not brought in for a PDF";
        EXPECT_EQ(pdf->document()->numberOfPages(), kind.pages);
        // The first page is white with its text on it, fitted to the width.
        const cg::Rect page = pdf->convertRectToView(pdf->frameOfPage(1), splitWindow_.get());
        EXPECT_GT(page.width(), 900);
        EXPECT_TRUE(pixelNear(static_cast<int>(page.maxX()) - 20, 64 + 300, 0xff, 0xff, 0xff));
        EXPECT_GT(darkPixelsOnFirstPage(viewer), 100);
        keep("doc-viewer-office-" + ns::pathExtension(kind.name) + ".png");

        const std::string local = viewer->localPath();
        const std::string converted = viewer->convertedPDF();
        cancel(viewer);
        EXPECT_TRUE(fs::exists(local));
        EXPECT_TRUE(fs::exists(converted));

        const auto conversions = converter_->conversionsStarted();
        auto again = open(kind.name, document);
        ASSERT_TRUE(again);
        ASSERT_TRUE(officeShown(again));
        EXPECT_EQ(again->officeState(), DocViewController::OfficeState::ShowingPDF);
        EXPECT_EQ(again->convertedPDF(), converted);
        EXPECT_EQ(converter_->conversionsStarted(), conversions);
        EXPECT_FALSE(again->webView());
        EXPECT_GT(darkPixelsOnFirstPage(again), 100);
        // With the cache off the file and its PDF go when the viewer closes.
        commonAppDelegate::configDefine()->setCacheOn(0);
        cancel(again);
        EXPECT_FALSE(fs::exists(local));
        EXPECT_FALSE(fs::exists(converted));
        commonAppDelegate::configDefine()->setCacheOn(1);
    }
}

// A version converted before (the listing's timestamp and size) shows from its kept conversion
// before the document is fetched: no overlay, no download first. The document is fetched behind
// the pages and its content looked up: the same content leaves the pages; content the server
// changed under the same version replaces them with its own conversion.
TEST_F(DocViewerTest, AVersionConvertedBeforeShowsBeforeItsFetchAndTheFetchChecksIt) {
    if (!converter_->isAvailable()) GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/install-deps installs it";
    testsupport::TempDir scratch;
    const auto kinds = officefixtures::kinds();
    const auto& kind = kinds.front();
    const std::string document = readText(officefixtures::make(*converter_, scratch.path(), kind));
    auto first = open(kind.name, document, false, document.size());
    ASSERT_TRUE(first);
    ASSERT_TRUE(officeShown(first));
    ASSERT_EQ(first->officeState(), DocViewController::OfficeState::ShowingPDF);
    const std::string kept = first->convertedPDF();
    cancel(first);
    OpenerScreens::takeMade();

    const auto conversions = converter_->conversionsStarted();
    server_->server().clearRequests();
    auto again = open(kind.name, document, false, document.size());
    ASSERT_TRUE(again);
    const auto made = OpenerScreens::takeMade();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].request.keptConversion, kept) << "the opener found the kept conversion before fetching";
    // The pages show before anything came from the server for this opening.
    EXPECT_EQ(again->convertedPDF(), kept);
    EXPECT_TRUE(again->pdfView());
    ASSERT_TRUE(waitFor([&] {
        return !again->isFetchingBehindKeptConversion() &&
               again->officeState() != DocViewController::OfficeState::Converting;
    }));
    EXPECT_EQ(again->officeState(), DocViewController::OfficeState::ShowingPDF);
    EXPECT_EQ(again->convertedPDF(), kept);
    EXPECT_EQ(converter_->conversionsStarted(), conversions);
    EXPECT_EQ(gets(), std::vector<std::string>{"/FILE/t/" + kind.name}) << "fetched once, behind the pages";
    EXPECT_EQ(readText(again->localPath()), document);
    EXPECT_GT(darkPixelsOnFirstPage(again), 100);
    cancel(again);

    // The server changed the content under the version the listing names: the kept pages show
    // first, then the fetched content's own conversion replaces them.
    officefixtures::Kind changedKind = kind;
    changedKind.name = "changed-" + kind.name;
    changedKind.source = "changed-" + kind.source;
    const auto end = changedKind.content.rfind("</body>");
    ASSERT_NE(end, std::string::npos);
    changedKind.content.insert(end, "<h1 style=\"page-break-before:always\">Second page</h1>");
    const std::string changed = readText(officefixtures::make(*converter_, scratch.path(), changedKind));
    ASSERT_NE(changed, document);
    const auto beforeReplacing = converter_->conversionsStarted();
    auto replaced = open(kind.name, changed, false, document.size());
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->convertedPDF(), kept);
    ASSERT_TRUE(ns::RunLoop::main().runUntil(
        [&] {
            return !replaced->isFetchingBehindKeptConversion() &&
                   replaced->officeState() != DocViewController::OfficeState::Converting;
        },
        ns::now() + OfficeConverter::kDefaultTimeLimit + 2 * kTimeout));
    EXPECT_EQ(replaced->officeState(), DocViewController::OfficeState::ShowingPDF);
    EXPECT_NE(replaced->convertedPDF(), kept);
    EXPECT_EQ(converter_->conversionsStarted(), beforeReplacing + 1);
    auto pdf = std::dynamic_pointer_cast<ui::PDFView>(replaced->pdfView());
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->document()->numberOfPages(), 2) << "the changed content's own pages";
    EXPECT_EQ(pdf->superview(), replaced->view());
    int pdfViews = 0;
    for (const auto& child : replaced->view()->subviews())
        if (std::dynamic_pointer_cast<ui::PDFView>(child)) ++pdfViews;
    EXPECT_EQ(pdfViews, 1) << "the kept pages made way";
    cancel(replaced);

    // A kept result that ends as a PDF ends but does not open: the viewer waits under its overlay
    // for the fetch, and the content is converted again.
    officefixtures::writeText(kept, "%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n9\n%%EOF\n");
    const auto beforeDamaged = converter_->conversionsStarted();
    auto damaged = open(kind.name, document, false, document.size());
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->pdfView());
    ASSERT_TRUE(ns::RunLoop::main().runUntil(
        [&] {
            return !damaged->isFetchingBehindKeptConversion() &&
                   damaged->officeState() != DocViewController::OfficeState::Converting;
        },
        ns::now() + OfficeConverter::kDefaultTimeLimit + 2 * kTimeout));
    ASSERT_TRUE(officeShown(damaged));
    EXPECT_EQ(damaged->officeState(), DocViewController::OfficeState::ShowingPDF);
    EXPECT_EQ(converter_->conversionsStarted(), beforeDamaged + 1);
    EXPECT_GT(darkPixelsOnFirstPage(damaged), 100);
    cancel(damaged);
}

// Where nothing can be shown the message page of the viewer comes instead: a damaged file,
// LibreOffice missing, and a converter that hangs and is killed at its limit.
TEST_F(DocViewerTest, OfficeFilesThatCannotBeConvertedGetTheMessagePage) {
    testsupport::TempDir scratch;
    const fs::path pids = scratch / "hanging.pids";
    struct Case {
        std::string name;
        std::string program;  // empty: the installed LibreOffice
        double timeLimit;
        bool needsLibreOffice;
    };
    for (const Case& c : {Case{"minutes.docx", "", OfficeConverter::kDefaultTimeLimit, true},
                          Case{"missing.xlsx", (scratch / "no-such-office").string(), OfficeConverter::kDefaultTimeLimit, false},
                          Case{"slow.pptx", officefixtures::hangingConverter(scratch.path(), pids), 1, false}}) {
        SCOPED_TRACE(c.name);
        if (c.needsLibreOffice && !converter_->isAvailable()) continue;
        OfficeConverter::Options options;
        options.program = c.program;
        options.timeLimit = c.timeLimit;
        OfficeConverter::setShared(std::make_shared<OfficeConverter>(options));
        auto viewer = open(c.name, std::string("PK\x03\x04 damaged office document"));
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(officeShown(viewer));
        EXPECT_EQ(viewer->officeState(), DocViewController::OfficeState::Failed);
        EXPECT_EQ(viewer->ownPage(), DocViewController::OwnPage::CannotShow);
        ASSERT_TRUE(viewer->webView()) << "made for the message page";
        EXPECT_EQ(viewer->webView()->frame(), cg::Rect(0, 64, 1024, 704));
        EXPECT_FALSE(viewer->pdfView());
        EXPECT_TRUE(viewer->convertedPDF().empty());
        if (c.name == "minutes.docx") keep("doc-viewer-word.png");
        cancel(viewer);
    }
}

// Closing the viewer while the converter runs stops the converter.
TEST_F(DocViewerTest, ClosingDuringAConversionStopsTheConverter) {
    testsupport::TempDir scratch;
    const fs::path pids = scratch / "hanging.pids";
    OfficeConverter::Options options;
    options.program = officefixtures::hangingConverter(scratch.path(), pids);
    OfficeConverter::setShared(std::make_shared<OfficeConverter>(options));
    auto viewer = open("plan.docx", "x");
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->officeState(), DocViewController::OfficeState::Converting);
    // The converter and the helper it started run.
    ASSERT_TRUE(waitFor([&] { return officefixtures::pidsIn(pids).size() == 2; }));
    const auto running = officefixtures::pidsIn(pids);
    cancel(viewer);
    viewer.reset();
    for (const pid_t pid : running) {
        EXPECT_TRUE(waitFor([&] { return officefixtures::processGone(pid); })) << "process " << pid << " still runs";
    }
}

// cloud-client --view PATH: the path is looked up on the server and handed to the dispatcher.
TEST_F(DocViewerTest, TheViewOptionOpensTheServerFileInItsViewer) {
    tree().addFile(ann(), "/FILE/t/shown.html",
                   "<html><body style=\"margin:0;background:#c02050\"><h1>Shown</h1></body></html>");
    host::ViewOpening::open("/FILE/t/shown.html");
    settle();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(host_->split->presentedViewController());
    ASSERT_TRUE(navigation);
    auto viewer = std::dynamic_pointer_cast<DocViewController>(navigation->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->displayName(), "shown.html");
    // The server's record: its key path is the upload destination.
    EXPECT_EQ(viewer->fileuk(), tree().find(ann(), "/FILE/t/shown.html")->key);
    ASSERT_TRUE(waitFor([&] { return pixelNear(900, 64 + 500, 0xc0, 0x20, 0x50); }));
    cancel(viewer);

    // A path that names nothing: the facade's alert, no viewer.
    NeighbourServices::clearRecordedAlerts();
    host::ViewOpening::open("/FILE/t/missing.html");
    settle();
    EXPECT_FALSE(host_->split->presentedViewController());
    const auto alerts = NeighbourServices::recordedAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().title, ns::localizedString("message_file_deleted_please_check"));
}

}  // namespace
