// PDF documents over poppler: opening, pages and their boxes, rotation, drawing upright into a
// y-up bitmap context the way poppler draws them alone.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using cg::PDFDocument;
using cg::Rect;
using testsupport::TempDir;

TEST(PDFDocument, OpensPagesWithTheirBoxesAndQuarterTurns) {
    TempDir dir;
    const std::string path = (dir / "three.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}, {595, 842, 90}, {842, 595, 180}, {500, 700, 270}}));
    auto document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->numberOfPages(), 4);
    EXPECT_EQ(document->page(0), nullptr);
    EXPECT_EQ(document->page(5), nullptr);
    struct Case {
        int number;
        int rotation;
        Rect box;
        double shownWidth, shownHeight;
    };
    const Case cases[] = {
        {1, 0, {0, 0, 595, 842}, 595, 842},
        {2, 90, {0, 0, 595, 842}, 842, 595},
        {3, 0, {0, 0, 842, 595}, 842, 595},  // half a turn keeps the shape
        {4, 90, {0, 0, 500, 700}, 700, 500},
    };
    // The second round is served from the pages the document keeps.
    for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
        auto page = document->page(c.number);
        ASSERT_NE(page, nullptr) << c.number;
        EXPECT_EQ(page->pageNumber(), c.number);
        EXPECT_EQ(page->rotationAngle(), c.rotation) << c.number;
        EXPECT_EQ(page->box(), c.box) << c.number;
        EXPECT_DOUBLE_EQ(page->rotatedBox().width(), c.shownWidth) << c.number;
        EXPECT_DOUBLE_EQ(page->rotatedBox().height(), c.shownHeight) << c.number;
    }
}

// More pages than the document keeps, asked for in turn and back again: each answer is its own
// page, and the document goes once its pages are gone (the kept pages do not hold it).
TEST(PDFDocument, PagesAskedForAgainAreTheirOwnPages) {
    TempDir dir;
    const std::string path = (dir / "many.pdf").string();
    std::vector<pdffixtures::Page> pages;
    for (int i = 0; i < 12; ++i) pages.push_back({300.0 + i, 400.0 + i, 0});
    ASSERT_TRUE(pdffixtures::write(path, pages));
    auto document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 1, 5, 11, 2, 2, 9};
    for (int number : order) {
        auto page = document->page(number);
        ASSERT_NE(page, nullptr) << number;
        EXPECT_EQ(page->pageNumber(), number);
        EXPECT_EQ(page->box(), (Rect{0, 0, 299.0 + number, 399.0 + number})) << number;
    }
    std::weak_ptr<PDFDocument> weak = document;
    auto kept = document->page(3);
    document.reset();
    EXPECT_FALSE(weak.expired());
    kept.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(PDFDocument, ABoxTurnedByQuarterTurnsIsTheBoundingBoxOfItsCorners) {
    struct Case {
        int quarters;
        Rect expected;
    };
    const Rect box{10, 20, 100, 50};
    const Case cases[] = {
        {0, {10, 20, 100, 50}},  {1, {-70, 10, 50, 100}}, {-1, {20, -110, 50, 100}},
        {2, {-110, -70, 100, 50}}, {-3, {-70, 10, 50, 100}}, {4, {10, 20, 100, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cg::PDFPage::turnedByQuarterTurns(box, c.quarters), c.expected) << c.quarters;
}

TEST(PDFDocument, WhatIsNotAReadablePDFOpensNothing) {
    TempDir dir;
    const std::string garbage = (dir / "notes.pdf").string();
    std::ofstream(garbage) << "%PDF-1.4 this is not a PDF at all";
    const std::string empty = (dir / "empty.pdf").string();
    std::ofstream{empty};
    for (const std::string& path : {garbage, empty, (dir / "missing.pdf").string(), std::string()})
        EXPECT_EQ(PDFDocument::openFile(path), nullptr) << path;
}

// Draws page `number` into a y-up bitmap context fitted as the viewer does and compares it with
// poppler drawing it alone onto a y-down image.
void expectDrawnLikePoppler(const std::string& path, int number, int width, int height) {
    auto page = PDFDocument::openFile(path)->page(number);
    ASSERT_NE(page, nullptr);
    auto context = cg::Context::makeBitmap(width, height);
    const Rect shown = page->rotatedBox();
    const double scale = std::min(width / shown.width(), height / shown.height());
    context->concat({scale, 0, 0, scale, (width - shown.width() * scale) / 2, (height - shown.height() * scale) / 2});
    page->drawInContext(*context);
    auto ours = context->makeBitmapImage();
    auto bare = pdffixtures::renderWithPoppler(path, number - 1, width, height);
    ASSERT_NE(bare, nullptr);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (!ours->pixelAt(x, y).near(bare->pixelAt(x, y), 4)) ++differing;
    EXPECT_LE(differing, width * height / 200) << "page " << number;
}

TEST(PDFDocument, PagesAreDrawnUprightLikePopplerDrawsThem) {
    TempDir dir;
    const std::string path = (dir / "pages.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}, {595, 842, 90}, {842, 595, 0}}, true));
    expectDrawnLikePoppler(path, 1, 200, 300);
    expectDrawnLikePoppler(path, 2, 300, 200);
    expectDrawnLikePoppler(path, 3, 250, 250);

    // The first page fills the bitmap's width: its red mark is at the top left, the blue one at
    // the bottom right, so a y-up context gets the page upright.
    auto page = PDFDocument::openFile(path)->page(1);
    auto context = cg::Context::makeBitmap(119, 169);
    context->concat({0.2, 0, 0, 0.2, 0, 0});
    page->drawInContext(*context);
    auto bitmap = context->makeBitmapImage();
    EXPECT_TRUE(bitmap->pixelAt(3, 3).near({255, 0, 0, 255}, 8)) << bitmap->pixelAt(3, 3);
    EXPECT_TRUE(bitmap->pixelAt(115, 165).near({0, 0, 255, 255}, 8)) << bitmap->pixelAt(115, 165);

    // A quarter turn clockwise brings the top-left mark to the top right.
    auto turned = PDFDocument::openFile(path)->page(2);
    auto turnedContext = cg::Context::makeBitmap(169, 119);
    turnedContext->concat({0.2, 0, 0, 0.2, 0, 0});
    turned->drawInContext(*turnedContext);
    auto turnedBitmap = turnedContext->makeBitmapImage();
    EXPECT_TRUE(turnedBitmap->pixelAt(165, 3).near({255, 0, 0, 255}, 8)) << turnedBitmap->pixelAt(165, 3);
    EXPECT_TRUE(turnedBitmap->pixelAt(3, 115).near({0, 0, 255, 255}, 8)) << turnedBitmap->pixelAt(3, 115);
}

}  // namespace
