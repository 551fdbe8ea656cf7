// The server page-image viewer's pages: the opening through the dispatcher, one request per page
// however often it is asked for, the two background passes, the reduction of a large page, the
// derived files and their worker order, the answers of the data sources, the dialog rule of the
// download errors and the clean-up when the viewer closes.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/viewers/OfficeConverter.h"
#include "Classes/viewers/pageimage/PdfImageViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Rendering.h"
#include "tests/viewers/PdfImageViewerTestSupport.h"

namespace {

using namespace pdfimagetest;

const pdffixtures::Page kPdfImageA4{595, 842, 0};
const pdffixtures::Page kPdfImageWide{842, 595, 0};
// 1500 pt square: 3125 x 3125 pixels at 150 dpi, beyond the viewer's 8,700,000.
const pdffixtures::Page kLarge{1500, 1500, 0};

// ----------------------------------------------------------------------------- the pipeline

TEST_F(PdfImageViewerTest, OpeningShowsPageOneAndFetchesEveryOtherPageOnce) {
    const std::string uk =
        addPdf("guide.pdf", {kPdfImageA4, kPdfImageA4, kPdfImageWide, kPdfImageA4, kPdfImageA4});
    int posted = 0;
    ns::ObserverToken observer(ns::NotificationCenter::defaultCenter(),
                               ns::NotificationCenter::defaultCenter().addObserver(
                                   PdfImageViewController::kNotificationImageDidDownloadAtIndex,
                                   [&](const ns::Notification&) { ++posted; }));
    auto viewer = open(uk);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->pageCount(), 5);
    // Page 0 came with the opening: its state is a file at once, its derived images are made off
    // the main thread.
    const auto first = viewer->pageState(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(ns::FileManager::fileExists(*first));
    ASSERT_TRUE(serveMainUntil([&] {
        return ns::FileManager::fileExists(viewer->lowQualityFilePathAtIndex(0)) &&
               ns::FileManager::fileExists(viewer->thumbFilePathAtIndex(0));
    }));
    EXPECT_EQ(viewer->titleForImageAtIndex(0, *viewer), std::optional<std::string>("guide.pdf"));
    // They hold the very bytes of the page scaled by the platform's resize and encoded by its
    // encoders (the thumbnail PNG, the low-quality JPEG at 0.5).
    {
        auto page = ui::Image::fromFile(*first);
        ASSERT_TRUE(page);
        const cg::Size thumbSize = ImageThumbView::thumbSizeOfImageSize(page->size());
        const cg::Size lowSize =
            PdfImageViewController::lowQualitySizeOfImageSize(page->size(), CommonAppConfig::getScreenWidth());
        EXPECT_EQ(ns::FileManager::readFile(viewer->thumbFilePathAtIndex(0)),
                  VHCommonUI::resizeImage(page, thumbSize.width, thumbSize.height)->pngData());
        EXPECT_EQ(ns::FileManager::readFile(viewer->lowQualityFilePathAtIndex(0)),
                  VHCommonUI::resizeImage(page, lowSize.width, lowSize.height)->jpegData(0.5));
    }

    // Many asks at once still send one request per page.
    for (int i = 0; i < 4; ++i) {
        viewer->startDownloadFromPage(0);
        viewer->startDownloadFromPage(2);
    }
    ASSERT_TRUE(serveMainUntil([&] { return allPagesHere(*viewer); }));
    ns::dispatch::drainGlobalQueues();
    settle();
    EXPECT_EQ(pageRequests("/PDF/FILE/t/guide.pdf"),
              (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(posted, 4);
    for (const auto& request : server_->server().requests()) {
        if (request.path != "/PDF/FILE/t/guide.pdf") continue;
        EXPECT_FALSE(request.header("Range")) << request.target;
        EXPECT_FALSE(request.header("indexPDF2JPGView")) << request.target;
    }
    EXPECT_TRUE(viewer->isDownloadCompleted());

    // Every page answers its low-quality image (one screen width on its longer side), the full
    // image and its thumbnail; the wide page keeps its shape.
    const double screen = CommonAppConfig::getScreenWidth();
    for (std::uint64_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const PageObject low = viewer->imageAtIndex(i, *viewer);
        ASSERT_TRUE(low.isImage());
        EXPECT_NEAR(std::max(low.image->size().width, low.image->size().height), screen, 1);
        const PageObject thumb = viewer->thumbAtIndex(i, *viewer->imageThumbView());
        ASSERT_TRUE(thumb.isImage());
        EXPECT_LE(std::max(thumb.image->size().width, thumb.image->size().height), 80);
    }
    EXPECT_GT(viewer->imageAtIndex(2, *viewer).image->size().width,
              viewer->imageAtIndex(2, *viewer).image->size().height);
    EXPECT_TRUE(viewer->imageAtIndex(5, *viewer).isNone());
    snapshot(*splitWindow_, "pdf-image-viewer-opened.png");

    // Closing deletes the viewer's own folder and the derived files, never the cached pages.
    const std::string pageFile = viewer->imageFileForPage(3);
    const std::string lowFile = viewer->lowQualityFilePathAtIndex(3);
    const bool cached = viewer->isUseCache();
    std::weak_ptr<HeldPdfViewer> weak = viewer;
    close(viewer);
    ns::dispatch::drainGlobalQueues();
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(ns::FileManager::fileExists(Path::fullPathOfTempFile("", std::string("pdf_image"), false)));
    EXPECT_FALSE(ns::FileManager::fileExists(lowFile));
    EXPECT_EQ(ns::FileManager::fileExists(pageFile), cached);
    EXPECT_TRUE(commonAppDelegate::calDataManger()->noNeedRefresh());
    EXPECT_FALSE(commonAppDelegate::config()->isAllowScreenOrientation());
}

TEST_F(PdfImageViewerTest, ALargePageIsHalvedAndTheThumbnailSwitchDecidesTheThumbnails) {
    for (const bool thumbs : {true, false}) {
        SCOPED_TRACE(thumbs);
        commonAppDelegate::config()->setPdfImageViewerShowThumbs(thumbs);
        const std::string uk = addPdf(thumbs ? "plan.pdf" : "plan2.pdf", {kPdfImageA4, kLarge});
        auto viewer = open(uk);
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(serveMainUntil([&] { return allPagesHere(*viewer); }));
        ns::dispatch::drainGlobalQueues();
        // The page file itself holds the halved image: 3125 / 2 in each direction.
        auto page = ui::Image::fromFile(viewer->imageFileForPage(1));
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->pixelWidth(), 1562.5, 1);
        EXPECT_NEAR(page->pixelHeight(), 1562.5, 1);
        auto normal = ui::Image::fromFile(viewer->imageFileForPage(0));
        ASSERT_TRUE(normal);
        EXPECT_NEAR(normal->pixelWidth(), 595 * 150 / 72.0, 1);
        for (std::int64_t i = 0; i < 2; ++i) {
            EXPECT_EQ(ns::FileManager::fileExists(viewer->thumbFilePathAtIndex(i)), thumbs) << i;
            EXPECT_TRUE(ns::FileManager::fileExists(viewer->lowQualityFilePathAtIndex(i))) << i;
        }
        if (!thumbs) {
            EXPECT_FALSE(viewer->imageThumbView());
            EXPECT_TRUE(viewer->thumbAtIndex(1, *ImageThumbView::make(cg::Rect{})).isNone());
        }
        close(viewer);
    }
}

// A server that says a document has 50,000 pages: the strip keeps its thumbnails within its byte
// budget (a smaller one here) while the pages come, the ones let go are read again from their
// files when the strip asks for them, so every page still shows; a page view that went out of
// view holds no picture. The pages near the one shown come first.
TEST_F(PdfImageViewerTest, TheStripKeepsItsThumbnailsWithinItsBudgetWhateverThePageCount) {
    const std::uint64_t thumbBytes = 80 * 80 * 4;
    struct Budget {
        explicit Budget(std::uint64_t bytes) { PdfImageViewController::setThumbsBudgetForTesting(bytes); }
        ~Budget() { PdfImageViewController::setThumbsBudgetForTesting(std::nullopt); }
    } budget(8 * thumbBytes);
    const std::string uk = "/FILE/t/endless.pdf";
    tree().addFile(ann(), uk, "pages drawn by the server");
    ASSERT_TRUE(tree().setPageCount(ann(), uk, 50000));
    auto viewer = open(uk);
    ASSERT_TRUE(viewer);
    // Closed whatever the test finds: its passes over 50,000 pages stop with it.
    struct Closing {
        std::function<void()> close;
        ~Closing() { close(); }
    } closing{[&] {
        if (viewer) close(viewer);
    }};
    ASSERT_EQ(viewer->pageCount(), 50000);
    std::uint64_t mostKept = 0;
    const std::size_t arrived = 40;
    ASSERT_TRUE(serveMainUntil([&] {
        mostKept = std::max(mostKept, viewer->keptThumbBytes());
        return viewer->generatedPages().size() >= arrived;
    }));
    EXPECT_LE(mostKept, 8 * thumbBytes) << "within the budget while the pages came";
    EXPECT_GT(viewer->keptThumbCount(), 1u);
    // Near the page shown: the pages after it and those before it (the last ones), none far.
    for (const std::int64_t page : viewer->generatedPages()) {
        const std::int64_t distance = std::min<std::int64_t>(page, 50000 - page);
        EXPECT_LE(distance, static_cast<std::int64_t>(arrived)) << page;
    }

    // Every page that came still shows in the strip, the ones let go read again.
    struct Asked {
        const char* what;
        std::int64_t page;
    } asked[] = {{"the first page, long let go", 0}, {"the second", 1}, {"the last", 49999}, {"the first again", 0}};
    for (const Asked& a : asked) {
        SCOPED_TRACE(a.what);
        ASSERT_TRUE(serveMainUntil([&] {
            return viewer->thumbAtIndex(static_cast<std::uint64_t>(a.page), *viewer->imageThumbView()).isImage();
        }));
        EXPECT_LE(viewer->keptThumbBytes(), 8 * thumbBytes);
    }

    // A page dragged half away shows two page views; let go on the next page, the view of the
    // page that went out of view holds no picture.
    auto paging = viewer->pagingScrollView();
    const cg::Point middle{paging->bounds().size.width / 2, 300};
    auto touch = ui::TestInput::touchDown(paging, middle);
    ui::TestInput::touchMove(touch, paging, {middle.x - 60, middle.y});
    ui::TestInput::touchMove(touch, paging, {middle.x - 200, middle.y});
    EXPECT_EQ(viewer->visiblePages().size(), 2u);
    ui::TestInput::touchMove(touch, paging, {middle.x - 600, middle.y});
    ui::TestInput::touchUp(touch);
    ui::TestInput::wait(1.0);
    settle();
    EXPECT_EQ(viewer->currentPageIndex(), 1);
    EXPECT_FALSE(viewer->recycledPages().empty());
    for (const auto& page : viewer->recycledPages()) EXPECT_FALSE(page->imageView()) << page->index();
    for (const auto& page : viewer->visiblePages()) EXPECT_TRUE(page->imageView()) << page->index();
}

// Closing the viewer, or the application's end with the viewer still on screen, stops the passes:
// the requests in flight end, no page is asked for after them, and (at the end) the global queue
// runs dry within the bound the client waits.
TEST_F(PdfImageViewerTest, ClosingOrTheApplicationsEndStopsThePassesAndLetsRequestsInFlightEnd) {
    for (const bool atEnd : {false, true}) {
        SCOPED_TRACE(atEnd ? "the application's end" : "closing");
        const std::string name = atEnd ? "end.pdf" : "long.pdf";
        const std::string uk = addPdf(name, {kPdfImageA4, kPdfImageA4, kPdfImageA4, kPdfImageA4, kPdfImageA4,
                                             kPdfImageA4, kPdfImageA4, kPdfImageA4});
        // The first page of each pass is slow to come: both requests still run when the passes
        // are told to stop.
        server_->endpoint().forcePageImage(uk, 2, {200, 1.5});
        server_->endpoint().forcePageImage(uk, 8, {200, 1.5});
        useHeldViewers(false);
        auto viewer = open(uk);
        ASSERT_TRUE(viewer);
        viewer->PdfImageViewController::startDownloadFromPage(0);
        ASSERT_TRUE(serveMainUntil([&] {
            return viewer->pageState(1) == std::optional<std::string>("") &&
                   viewer->pageState(7) == std::optional<std::string>("");
        }));
        if (atEnd) {
            // The shared office converter ends too: the tests after this one get a fresh one.
            OfficeConverter::setShared(nullptr);
            ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillTerminateNotification);
            EXPECT_TRUE(viewer->downloadCancelled());
            EXPECT_TRUE(ns::dispatch::drainGlobalQueues(10));
        } else {
            std::weak_ptr<HeldPdfViewer> weak = viewer;
            close(viewer);
            ns::dispatch::drainGlobalQueues();
            settle();
            EXPECT_TRUE(weak.expired());
        }
        EXPECT_EQ(pageRequests("/PDF/FILE/t/" + name), (std::map<int, int>{{1, 1}, {2, 1}, {8, 1}}));
    }
}

// ----------------------------------------------------------------------------- download errors

TEST_F(PdfImageViewerTest, DownloadErrorsShowOneDialogPerPageVisit) {
    const std::string uk = addPdf("notes.pdf", {kPdfImageA4, kPdfImageA4, kPdfImageA4});
    useHeldViewers(false);
    auto viewer = open(uk);
    ASSERT_TRUE(viewer);
    viewer->setCurrentPageIndex(1);
    struct Case {
        int status;
        const char* title;
        bool stopsPasses;
    };
    for (const Case& c : {Case{404, "message_file_have_be_deleted_can_not_get_page", true},
                          Case{409, "message_can_not_get_file_for_updated", true},
                          Case{500, "message_please_try_to_get_page_again", false}}) {
        SCOPED_TRACE(c.status);
        server_->endpoint().forcePageImage(uk, 2, {c.status, 0});
        viewer->resetCurrentPageDialogCount();
        EXPECT_EQ(viewer->downloadPage(1, 3), c.stopsPasses);
        settle();
        EXPECT_EQ(alertTitle(), ns::localizedString(c.title));
        dismissAlert();
        EXPECT_FALSE(viewer->pageState(1));
        // The same page visit shows no second dialog; a page not in view shows none.
        EXPECT_EQ(viewer->downloadPage(1, 3), c.stopsPasses);
        server_->endpoint().forcePageImage(uk, 3, {c.status, 0});
        viewer->resetCurrentPageDialogCount();
        EXPECT_EQ(viewer->downloadPage(2, 3), c.stopsPasses);
        settle();
        EXPECT_EQ(alertTitle(), "");
    }
    // Without a network the page is not claimed and the network alert shows.
    CurrentNetworkStatus::setDebug(true);
    viewer->resetCurrentPageDialogCount();
    const auto before = pageRequests("/PDF/FILE/t/notes.pdf");
    EXPECT_TRUE(viewer->downloadPage(1, 3));
    settle();
    EXPECT_EQ(alertTitle(), ns::localizedString("Network Error"));
    dismissAlert();
    EXPECT_EQ(pageRequests("/PDF/FILE/t/notes.pdf"), before);
    CurrentNetworkStatus::setDebug(false);

    // Once the server answers again the page arrives.
    server_->endpoint().clearForcedPageImages();
    EXPECT_FALSE(viewer->downloadPage(1, 3));
    EXPECT_TRUE(viewer->imageScrollView(*std::make_shared<ImageScrollView>(cg::Rect{}), 1).isImage());
    close(viewer);
}

// ----------------------------------------------------------------------------- passes and workers

// A viewer that records the pages its passes ask for and can hold the image workers.
class RecordingPdfViewer : public PdfImageViewController {
public:
    RecordingPdfViewer() : PdfImageViewController(false) {}
    bool downloadPage(std::int64_t index, std::int64_t) override {
        std::lock_guard<std::mutex> lock(mutex);
        asked.push_back(index);
        return answer ? answer(index) : false;
    }
    void generateAllForImage(const ui::ImagePtr& image, std::int64_t index) override {
        {
            std::unique_lock<std::mutex> lock(mutex);
            running = index;
            released.wait(lock, [&] { return !hold; });
        }
        PdfImageViewController::generateAllForImage(image, index);
    }
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    std::int64_t running = -1;
    std::vector<std::int64_t> asked;
    std::function<bool(std::int64_t)> answer;
};

TEST(PdfImageViewerPasses, EachPassWalksEveryOtherPageFromItsStart) {
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    struct Case {
        std::int64_t start, count;
        bool forward;
        std::vector<std::int64_t> pages;
    };
    const std::vector<Case> cases = {
        {0, 5, true, {1, 2, 3, 4}}, {0, 5, false, {4, 3, 2, 1}},
        {2, 5, true, {3, 4, 0, 1}}, {2, 5, false, {1, 0, 4, 3}},
        {4, 5, true, {0, 1, 2, 3}}, {4, 5, false, {3, 2, 1, 0}},
        {0, 1, true, {}},           {0, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.start << "/" << c.count << (c.forward ? " forward" : " backward"));
        auto viewer = std::make_shared<RecordingPdfViewer>();
        viewer->setCurrentPageIndex(c.start);
        const double slept = clock->totalSlept();
        viewer->downloadTaskFromStartPage(c.start, c.count, c.forward);
        EXPECT_EQ(viewer->asked, c.pages);
        EXPECT_DOUBLE_EQ(clock->totalSlept() - slept, PdfImageViewController::kPassDelay);
    }
    // A pass ends when a page answers YES, and when the user turns the page.
    auto stopped = std::make_shared<RecordingPdfViewer>();
    stopped->answer = [](std::int64_t page) { return page == 2; };
    stopped->downloadTaskFromStartPage(0, 6, true);
    EXPECT_EQ(stopped->asked, (std::vector<std::int64_t>{1, 2}));
    auto turned = std::make_shared<RecordingPdfViewer>();
    turned->setCurrentPageIndex(3);
    turned->answer = [&](std::int64_t page) {
        if (page == 1) turned->setCurrentPageIndex(4);
        return false;
    };
    turned->downloadTaskFromStartPage(3, 6, false);
    EXPECT_EQ(turned->asked, (std::vector<std::int64_t>{2, 1}));
}

TEST(PdfImageViewerWorkers, TheWaitingWorkerNearestTheCurrentPageGoesFirst) {
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    auto image = ui::Image::render({8, 8}, 1, true, [](cg::Context&) {});
    struct Case {
        const char* name;
        std::int64_t currentWhileWaiting;
        std::vector<std::int64_t> arrivals;
        std::int64_t currentAtRelease;
        std::vector<std::int64_t> order;
    };
    const std::vector<Case> cases = {
        {"on page 5", 5, {9, 5, 6}, 5, {5, 6, 9}},
        {"moved to page 10", 5, {9, 5, 6}, 10, {9, 6, 5}},
        {"equal distance: first come", 5, {6, 4}, 5, {6, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto viewer = std::make_shared<RecordingPdfViewer>();
        viewer->setCurrentPageIndex(c.currentWhileWaiting);
        viewer->hold = true;
        // A first worker runs and holds the turn while the others arrive.
        std::vector<std::thread> workers;
        workers.emplace_back([&] { viewer->generateAllInBackgroundForImage(image, 100); });
        ASSERT_TRUE(serveMainUntil([&] {
            std::lock_guard<std::mutex> lock(viewer->mutex);
            return viewer->running == 100;
        }));
        for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
            const std::int64_t page = c.arrivals[i];
            workers.emplace_back([&, page] { viewer->generateAllInBackgroundForImage(image, page); });
            ASSERT_TRUE(serveMainUntil([&] { return viewer->waitingWorkers().size() == i + 1; }));
        }
        EXPECT_EQ(viewer->waitingWorkers(), c.arrivals);
        viewer->setCurrentPageIndex(c.currentAtRelease);
        {
            std::lock_guard<std::mutex> lock(viewer->mutex);
            viewer->hold = false;
        }
        viewer->released.notify_all();
        for (auto& worker : workers) worker.join();
        std::vector<std::int64_t> expected{100};
        expected.insert(expected.end(), c.order.begin(), c.order.end());
        EXPECT_EQ(viewer->generatedPages(), expected);
        EXPECT_TRUE(viewer->waitingWorkers().empty());
    }
}

// ----------------------------------------------------------------------------- file names

TEST(PdfImageViewerFiles, PageFilesFollowTheKeyAndStayInsideTheirFolders) {
    testsupport::TempDir home;
    const std::string previousHome = ns::FileManager::homeDirectory();
    ns::FileManager::setHomeDirectory(home.path().string());
    const std::string tmp = Path::temporaryDirectory();
    struct Case {
        const char* uk;
        const char* name;
        bool cache;
        std::string page4;  // below D/tmp; "" for no place
    };
    const std::vector<Case> cases = {
        {"/FILE/plans/site.pdf", "site.pdf", true, "CacheFile/FILE/plans/site.pdf_p4.jpg"},
        {"/FILE/plans/site.pdf", "site.pdf", false, "pdf_image/site.pdf_p4.jpg"},
        {"/SHAREFILE/0123456789abcdefghijklm", "Floor plan.pdf", false, "pdf_image/Floor plan.pdf_p4.jpg"},
        // A server name that is not one name gives way to the key's last component.
        {"/FILE/0123456789abcdefghijklm", "../../evil.pdf", false,
         "pdf_image/0123456789abcdefghijklm_p4.jpg"},
        // A key that would leave the cache folder has no cached page.
        {"/FILE/../../etc/x.pdf", "x.pdf", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uk);
        auto viewer = PdfImageViewController::initWithIsUseCache(c.cache);
        auto info = std::make_shared<fileInformation>();
        info->setUk(std::string(c.uk));
        info->setDisplayName(std::string(c.name));
        viewer->setFileInfo(info);
        const std::string page = viewer->imageFileForPage(4);
        EXPECT_EQ(page, c.page4.empty() ? std::string() : tmp + "/" + c.page4);
        if (page.empty()) continue;
        const std::string base = page.substr(0, page.size() - 4);
        EXPECT_EQ(viewer->thumbFilePathAtIndex(4), base + "_thumb.png");
        EXPECT_EQ(viewer->lowQualityFilePathAtIndex(4), base + "_low.jpg");
        EXPECT_EQ(viewer->tileFilePathForImageAtIndex(4, 0.5, 1, 3), base + "_500_3_1.png");
        EXPECT_EQ(viewer->tileFilePathForImageAtIndex(4, 0.999999, 0, 0), base + "_999_0_0.png");
        EXPECT_EQ(viewer->tileFilePathForImageAtIndex(4, 2.0, 0, 0), base + "_2000_0_0.png");
    }
    // The class rule is the one the download of page 1 uses.
    EXPECT_EQ(PdfImageViewController::imageFileForPage(0, "a.pdf", "pdf_image"),
              tmp + "/pdf_image/a.pdf_p0.jpg");
    EXPECT_EQ(PdfImageViewController::imageFileForPage(0, "a/b.pdf", "pdf_image"), "");
    ns::FileManager::setHomeDirectory(previousHome);
}

TEST(PdfImageViewerFiles, TheLowQualityImageFitsTheScreenWidthSquare) {
    struct Case {
        cg::Size page;
        cg::Size low;
    };
    for (const Case& c : {Case{{1240, 1754}, {1240 / (1754 / 768.0), 768}}, Case{{2000, 1000}, {768, 384}},
                          Case{{400, 300}, {768, 576}}, Case{{0, 300}, {0, 0}}}) {
        const cg::Size low = PdfImageViewController::lowQualitySizeOfImageSize(c.page, 768);
        EXPECT_NEAR(low.width, c.low.width, 1e-9);
        EXPECT_NEAR(low.height, c.low.height, 1e-9);
    }
    // A tile is the rectangle at (column x width, row x height) of the image.
    auto image = ui::Image::render({40, 20}, 1, true, [](cg::Context& ctx) {
        ctx.setFillColor(1, 0, 0, 1);
        ctx.fillRect({0, 0, 20, 20});
        ctx.setFillColor(0, 0, 1, 1);
        ctx.fillRect({20, 0, 20, 20});
    });
    auto tile = PdfImageViewController::tileForImage(image, 0, 1, {20, 20});
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->pixelAt(10, 10).b, 255);
    EXPECT_EQ(tile->pixelAt(10, 10).r, 0);
}

}  // namespace
