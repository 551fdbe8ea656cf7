// PDF documents over poppler: opening, pages and their boxes, rotation, drawing upright into a
// y-up bitmap context the way poppler draws them alone.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/foundation/SharedLibrary.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/PDFDocument.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

namespace {

using cg::PDFDocument;
using cg::PDFPage;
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

// poppler is opened at the first PDF: without it a PDF opens nothing, as an unreadable file does,
// and with it back the same file opens.
TEST(PDFDocument, WithoutThePDFLibraryNothingOpens) {
    TempDir dir;
    const std::string path = (dir / "one.pdf").string();
    ASSERT_TRUE(pdffixtures::write(path, {{595, 842, 0}}));
    ns::SharedLibrary::setMissingForTesting("the PDF library", true);
    const auto withoutLibrary = PDFDocument::openFile(path);
    ns::SharedLibrary::setMissingForTesting("the PDF library", false);
    EXPECT_EQ(withoutLibrary, nullptr);
    auto document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->numberOfPages(), 1);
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

// A one-page PDF of 100 x 100 points showing pictures side by side, each 20 x 20 points at
// (10 + 30 i, 40): a picture with `filled` carries its rows (all black, deflated), the others
// only claim their size and carry no data, as a hostile file does.
struct Picture {
    int width;
    int height;
    bool filled;
};

std::string deflatedBlackRows(int width, int height) {
    z_stream z{};
    deflateInit(&z, 1);
    const std::string row(static_cast<std::size_t>(width), '\0');
    std::string out;
    char chunk[65536];
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk, sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

bool writePicturesPdf(const std::string& path, const std::vector<Picture>& pictures) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    std::ostringstream names, content;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        names << "/Im" << i << " " << 5 + i << " 0 R ";
        content << "q 20 0 0 20 " << 10 + 30 * i << " 40 cm /Im" << i << " Do Q ";
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << " +
                      names.str() + ">> >> /Contents 4 0 R >>");
    const std::string drawing = content.str();
    objects.push_back("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
    for (const Picture& picture : pictures) {
        const std::string data = picture.filled ? deflatedBlackRows(picture.width, picture.height) : "";
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(picture.width) +
                          " /Height " + std::to_string(picture.height) +
                          " /ColorSpace /DeviceGray /BitsPerComponent 8" +
                          (picture.filled ? " /Filter /FlateDecode" : "") + " /Length " +
                          std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        file += line;
    }
    file += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    std::ofstream out(path, std::ios::binary);
    out << file;
    return static_cast<bool>(out);
}

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file may claim any size for a picture, and the renderer takes the picture's whole bitmap at
// that size before reading its data, however small the page is drawn. Pictures past the
// decoders' bound, and pictures past what the page's earlier ones left of its budget, are left
// out before their memory is taken; the rest of the page is drawn, and the drawing says that it
// is not whole.
TEST(PDFDocument, PicturesTooLargeToDrawAreLeftOutBeforeTheirMemoryIsTaken) {
    struct Case {
        const char* what;
        std::vector<Picture> pictures;
        std::vector<bool> shown;  // per picture: black where it stands, or left out (white)
        std::uint64_t budget = PDFPage::kPicturePixelsPerPage;
    };
    const Case cases[] = {
        {"small pictures", {{50, 50, true}, {300, 200, true}}, {true, true}},
        {"more pixels than one picture may have, next to a small one",
         {{12'000, 9'000, false}, {50, 50, true}}, {false, true}},
        {"a side longer than a picture may have", {{40'000, 2, false}, {50, 50, true}}, {false, true}},
        // Each picture within the bound, the third past what the first two left of the budget.
        {"the third of three pictures is past the page's budget",
         {{100, 100, true}, {100, 100, true}, {100, 100, true}}, {true, true, false}, 25'000},
    };
    const long peakBefore = peakResidentKiB();
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = (dir / "pictures.pdf").string();
        ASSERT_TRUE(writePicturesPdf(path, c.pictures)) << c.what;
        auto page = PDFDocument::openFile(path)->page(1);
        ASSERT_NE(page, nullptr) << c.what;
        auto context = cg::Context::makeBitmap(200, 200);
        context->setFillColor(cg::Color::white());
        context->fillRect({0, 0, 200, 200});
        context->concat({2, 0, 0, 2, 0, 0});
        const bool whole = page->drawInContext(*context, c.budget);
        const bool allShown = std::find(c.shown.begin(), c.shown.end(), false) == c.shown.end();
        EXPECT_EQ(whole, allShown) << c.what;
        auto bitmap = context->makeBitmapImage();
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            // The picture's centre, 20 points in from its corner at (10 + 30 i, 40), y up.
            const auto pixel = bitmap->pixelAt(static_cast<int>(2 * (20 + 30 * i)), 200 - 2 * 50);
            const cg::Pixel expected = c.shown[i] ? cg::Pixel{0, 0, 0, 255} : cg::Pixel{255, 255, 255, 255};
            EXPECT_TRUE(pixel.near(expected, 8)) << c.what << ", picture " << i << ": " << pixel;
        }
    }
    // The refused pictures never had their bitmaps (the largest asked for 432 MB).
    EXPECT_LT(peakResidentKiB() - peakBefore, 256L * 1024) << "KiB";
}

}  // namespace
