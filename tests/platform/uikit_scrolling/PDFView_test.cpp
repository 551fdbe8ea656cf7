// The PDF view over PDF files made for the test: the column of pages fitted to the width, pages
// drawn on the background queue and shown (pixel checks), the current page and its notification
// when going to a page and when dragging, a pinch with the sharper picture after it, the pages
// kept near the visible ones, a change of width, and the rendering to a PNG (UI_SNAPSHOT_DIR).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/Rendering.h"
#include "platform/uikit/scrolling/PDFView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using cg::Rect;

class PDFViewTest : public uitest::ScrollingTest {
protected:
    std::shared_ptr<cg::PDFDocument> makeDocument(const std::vector<pdffixtures::Page>& pages) {
        const std::string path = (dir.path() / ("doc" + std::to_string(++files) + ".pdf")).string();
        EXPECT_TRUE(pdffixtures::write(path, pages));
        auto document = cg::PDFDocument::openFile(path);
        EXPECT_NE(document, nullptr);
        return document;
    }
    std::shared_ptr<ui::PDFView> makeView(const std::vector<pdffixtures::Page>& pages, Rect frame = {0, 0, 600, 800}) {
        auto view = std::make_shared<ui::PDFView>(frame);
        root->addSubview(view);
        view->setDocument(makeDocument(pages));
        return view;
    }
    // Serves the main run loop until the view has every picture it asked for (real time bound:
    // the pictures are drawn on another thread).
    static bool waitForPictures(ui::PDFView& view) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (view.isRendering() && std::chrono::steady_clock::now() < limit) ui::TestInput::wait(0.01);
        return !view.isRendering();
    }
    // Counts the view's page-changed notifications.
    struct PageChanges {
        explicit PageChanges(const ui::PDFView& view)
            : token(ns::NotificationCenter::defaultCenter(),
                    ns::NotificationCenter::defaultCenter().addObserver(
                        ui::PDFViewPageChangedNotification, &view, [this](const ns::Notification&) { ++count; })) {}
        int count = 0;
        ns::ObserverToken token;
    };

    testsupport::TempDir dir;
    int files = 0;
};

TEST_F(PDFViewTest, LaysThePagesOutInOneColumnFittedToTheWidth) {
    // A tall page, a wide one and a tall page turned by a quarter (shown wide): the widest
    // shown page sets the one scale.
    auto view = makeView({{595, 842, 0}, {842, 595, 0}, {595, 842, 90}});
    const double gap = ui::PDFView::kPageGap;
    const double fit = (600 - 2 * gap) / 842;
    EXPECT_NEAR(view->fitScale(), fit, 1e-9);
    struct Expected {
        std::int64_t number;
        double width, height;
    };
    double y = gap;
    for (const Expected& page : {Expected{1, 595, 842}, Expected{2, 842, 595}, Expected{3, 842, 595}}) {
        SCOPED_TRACE(page.number);
        const Rect frame = view->frameOfPage(page.number);
        EXPECT_NEAR(frame.width(), page.width * fit, 1e-6);
        EXPECT_NEAR(frame.height(), page.height * fit, 1e-6);
        EXPECT_NEAR(frame.midX(), 300, 1e-6);
        EXPECT_NEAR(frame.minY(), y, 1e-6);
        y = frame.maxY() + gap;
    }
    EXPECT_NEAR(view->scrollView()->contentSize().height, y, 1e-6);
    EXPECT_EQ(view->frameOfPage(0), Rect{});
    EXPECT_EQ(view->frameOfPage(4), Rect{});
    EXPECT_EQ(view->currentPage()->pageNumber(), 1);
    EXPECT_EQ(view->visiblePageNumbers(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(PDFViewTest, WithoutADocumentItIsEmpty) {
    auto view = std::make_shared<ui::PDFView>(Rect{0, 0, 600, 800});
    root->addSubview(view);
    EXPECT_EQ(view->document(), nullptr);
    EXPECT_EQ(view->currentPage(), nullptr);
    EXPECT_TRUE(view->visiblePageNumbers().empty());
    EXPECT_TRUE(view->keptPageNumbers().empty());

    // Setting a document and then none again leaves no page behind.
    view->setDocument(makeDocument({{595, 842, 0}, {595, 842, 0}}));
    ASSERT_TRUE(waitForPictures(*view));
    EXPECT_FALSE(view->keptPageNumbers().empty());
    view->setDocument(nullptr);
    EXPECT_TRUE(view->keptPageNumbers().empty());
    EXPECT_EQ(view->currentPage(), nullptr);
    auto image = ui::renderViewToImage(*view);
    const cg::Pixel gray = image->pixelAt(300, 100);
    EXPECT_EQ(gray.r, gray.g);
    EXPECT_LT(gray.r, 200);
}

TEST_F(PDFViewTest, DrawsTheVisiblePagesOffTheMainThreadAndShowsThem) {
    auto view = makeView({{595, 842, 0}, {595, 842, 0}, {595, 842, 0}});
    // Nothing is drawn at once: the pages wait for their pictures, white.
    EXPECT_TRUE(view->renders().empty());
    ASSERT_TRUE(waitForPictures(*view));
    ASSERT_FALSE(view->renders().empty());
    for (const auto& render : view->renders()) {
        SCOPED_TRACE(render.pageNumber);
        EXPECT_FALSE(render.onMainThread);
        EXPECT_NEAR(render.pixelWidth, 595 * view->fitScale(), 1.0);
    }

    testsupport::TempDir out;
    ASSERT_TRUE(ui::renderToPng(*view, (out.path() / "pdf-view.png").string()));
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        ASSERT_TRUE(ui::renderToPng(*view, (std::filesystem::path(keep) / "pdf-view.png").string()));
    }

    // The fixture's page: a red square in its top-left corner, a blue one bottom-right, on white;
    // the view's grey around the pages.
    auto image = ui::renderViewToImage(*view);
    const Rect page = view->frameOfPage(1);
    const cg::Pixel topLeft = image->pixelAt(static_cast<int>(page.minX() + page.width() * 0.06),
                                             static_cast<int>(page.minY() + page.width() * 0.06));
    EXPECT_GT(topLeft.r, 200);
    EXPECT_LT(topLeft.b, 80);
    const cg::Pixel bottomRight = image->pixelAt(static_cast<int>(page.maxX() - page.width() * 0.06),
                                                 static_cast<int>(page.maxY() - page.width() * 0.06));
    EXPECT_GT(bottomRight.b, 200);
    EXPECT_LT(bottomRight.r, 80);
    const cg::Pixel gap = image->pixelAt(300, static_cast<int>(page.maxY() + ui::PDFView::kPageGap / 2));
    EXPECT_LT(gap.r, 200);
}

TEST_F(PDFViewTest, APictureHasTheBytesOfThePageDrawnIntoANewBitmapContext) {
    // Pages of text and drawings, one turned by a quarter: each picture, drawn straight into the
    // bitmap handed to the main thread, is byte for byte what a new bitmap context painted white
    // with the page drawn into it at the picture's size gives. The picture's bitmap is made
    // without clearing its pixels, so a white fill that missed any of them shows here.
    const std::string path = (dir.path() / "rich.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}, {595, 842, 90}}, true));
    auto document = cg::PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    auto view = std::make_shared<ui::PDFView>(Rect{0, 0, 600, 800});
    root->addSubview(view);
    view->setDocument(document);
    ASSERT_TRUE(waitForPictures(*view));
    for (std::int64_t number : {1, 2}) {
        SCOPED_TRACE(number);
        const cg::BitmapRef picture = view->pictureOfPage(number);
        ASSERT_NE(picture, nullptr);
        const int width = picture->width(), height = picture->height();
        auto page = document->page(number);
        const Rect shown = page->rotatedBox();
        auto context = cg::Context::makeBitmap(width, height, cg::PixelFormat::ARGB32);
        context->setFillColor(ui::Color::white());
        context->fillRect(Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
        context->concat(cg::AffineTransform{width / shown.width(), 0, 0, height / shown.height(), 0, 0});
        page->drawInContext(*context);
        const cg::BitmapRef expected = context->makeBitmapImage();
        ASSERT_EQ(picture->format(), expected->format());
        ASSERT_EQ(picture->height(), expected->height());
        ASSERT_EQ(picture->stride(), expected->stride());
        EXPECT_EQ(std::memcmp(picture->data(), expected->data(), static_cast<std::size_t>(picture->stride()) * height),
                  0);
        // Not blank: a good part of a grid of samples is drawn on.
        int inked = 0;
        for (int y = 0; y < height; y += 8)
            for (int x = 0; x < width; x += 8) inked += picture->pixelAt(x, y) != cg::Pixel{255, 255, 255, 255};
        EXPECT_GT(inked, (width / 8) * (height / 8) / 50);
    }
}

TEST_F(PDFViewTest, GoingToAPageScrollsItToTheTopAndTellsOnce) {
    // Wide pages: about two to a screen.
    auto view = makeView(std::vector<pdffixtures::Page>(10, pdffixtures::Page{842, 595, 0}));
    PageChanges changes(*view);

    view->goToPageNumber(5);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(view->currentPage()->pageNumber(), 5);
    EXPECT_NEAR(view->frameOfPage(5).minY(), 0, 1e-6);

    // The same page again: nothing changes, nothing is told.
    view->goToPage(view->currentPage());
    EXPECT_EQ(changes.count, 1);
    // The last page cannot reach the top: the column ends; it is still the current page.
    view->goToPageNumber(10);
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(view->currentPage()->pageNumber(), 10);
    EXPECT_NEAR(view->frameOfPage(10).maxY() + ui::PDFView::kPageGap, 800, 1e-6);
    // Outside the document: ignored.
    view->goToPageNumber(11);
    view->goToPageNumber(0);
    EXPECT_EQ(changes.count, 2);

    // Dragging up by about a page and a half brings a later page under the middle.
    view->goToPageNumber(1);
    ASSERT_EQ(changes.count, 3);
    const double pageHeight = view->frameOfPage(1).height();
    ui::TestInput::drag(view, {{300, 700}, {300, 600}, {300, 700 - pageHeight * 1.5}}, 0.5);
    settle();
    EXPECT_GT(view->currentPage()->pageNumber(), 1);
    EXPECT_GE(changes.count, 4);
}

TEST_F(PDFViewTest, APinchZoomsBetweenTheFitAndFourTimesAndRedrawsSharper) {
    auto view = makeView({{595, 842, 0}, {595, 842, 0}});
    ASSERT_TRUE(waitForPictures(*view));
    const int before = view->pictureWidthOfPage(1);
    ASSERT_GT(before, 0);

    ui::TestInput::pinch(view, 100, 200);
    settle();
    const double zoom = view->zoomScale();
    EXPECT_GT(zoom, 1.5);
    EXPECT_LE(zoom, ui::PDFView::kMaximumZoom);
    ASSERT_TRUE(waitForPictures(*view));
    const auto visible = view->visiblePageNumbers();
    ASSERT_FALSE(visible.empty());
    EXPECT_NEAR(view->pictureWidthOfPage(visible.front()), before * zoom, 2.0);
    // The page grew on screen with the zoom.
    EXPECT_NEAR(view->frameOfPage(1).width(), 595 * view->fitScale() * zoom, 1e-6);

    // A pinch far out stops at four times the fit; far in, at the fit.
    ui::TestInput::pinch(view, 50, 600);
    settle();
    EXPECT_NEAR(view->zoomScale(), ui::PDFView::kMaximumZoom, 1e-6);
    ui::TestInput::pinch(view, 500, 20);
    settle();
    EXPECT_NEAR(view->zoomScale(), 1.0, 1e-6);
    for (const auto& render : view->renders()) EXPECT_FALSE(render.onMainThread);
}

TEST_F(PDFViewTest, KeepsOnlyThePagesNearTheVisibleOnes) {
    auto view = makeView(std::vector<pdffixtures::Page>(40, pdffixtures::Page{}));
    view->goToPageNumber(20);
    ASSERT_TRUE(waitForPictures(*view));
    const auto visible = view->visiblePageNumbers();
    ASSERT_FALSE(visible.empty());
    std::vector<std::int64_t> expected;
    for (std::int64_t n = visible.front() - ui::PDFView::kKeptPages; n <= visible.back() + ui::PDFView::kKeptPages; ++n)
        expected.push_back(n);
    EXPECT_EQ(view->keptPageNumbers(), expected);
    for (std::int64_t n : expected) EXPECT_GT(view->pictureWidthOfPage(n), 0) << n;
    EXPECT_EQ(view->pictureWidthOfPage(1), 0);
}

TEST_F(PDFViewTest, ANewWidthFitsThePagesAgainAndKeepsTheCurrentPage) {
    auto view = makeView(std::vector<pdffixtures::Page>(6, pdffixtures::Page{}));
    view->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    view->goToPageNumber(3);
    view->setFrame(Rect{0, 0, 400, 700});
    view->layoutIfNeeded();
    EXPECT_NEAR(view->fitScale(), (400 - 2 * ui::PDFView::kPageGap) / 595, 1e-9);
    EXPECT_NEAR(view->scrollView()->frame().width(), 400, 1e-9);
    EXPECT_EQ(view->currentPage()->pageNumber(), 3);
    EXPECT_NEAR(view->frameOfPage(3).minY(), 0, 1e-6);
}

}  // namespace
