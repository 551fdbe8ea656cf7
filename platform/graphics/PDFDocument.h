#pragma once
// cg::PDFDocument and cg::PDFPage: a PDF file opened for drawing its pages (the platform's PDF
// document and page references), over poppler.
//
// A page's box is its crop box in default user space (PDF units, y up), which is what is drawn
// (poppler does not hand out the media box); rotatedBox() is that box turned by the page's
// rotation (the bounding box of the box rotated by -rotationAngle() degrees), whose size is the
// page as it looks on screen.
//
// The rotation: poppler's interface tells whether a page is turned by a quarter (a /Rotate of 90
// or 270) or not (0 or 180), through the size it reports, but not which of the two. So
// rotationAngle() answers 90 or 0, which is all the turned box's size depends on; drawing applies
// the page's full rotation itself. A square page answers 0.
//
// drawInContext() draws the page, turned by its rotation, so that the rotated box with its
// origin moved to (0, 0) fills (0, 0, rotatedBox().width, rotatedBox().height) of the current
// user space, upright in a y-up space (a raw bitmap context, or an image context flipped by its
// caller), as the platform draws a PDF page; callers scale and move it with the context's
// transform. The page's content is clipped to that rectangle.
//
// Threads: a document and its pages may be used from any thread, but from ONE thread at a time:
// the renderer keeps per-document state, so two pages of one document must never be drawn, or a
// document opened and drawn, at once. Callers that render from several threads lock around every
// use (the page-curl viewer holds its own lock for the whole drawing). Different documents are
// independent. A page keeps its document alive.
//
// The pictures of a page are bounded: a file may claim any size for a picture, and the renderer
// takes a picture's whole bitmap at that size whatever the size it is drawn at. Pictures past the
// bound are left out of the drawing (the rest of the page is drawn), so a file of a few megabytes
// cannot make a drawing take gigabytes or minutes.
//
// Opening: a file is opened here only after a helper process opened it within a memory and time
// limit (see PDFOpenCheck.h): a few damaged bytes can keep the PDF library's open busy for
// minutes and gigabytes, or crash it. A file the check refuses opens nothing, as a damaged one.
//
// The document keeps the last few pages it handed out (their renderer state, not the PDFPage
// objects), so a page drawn again, as viewers do while turning and zooming, is not set up again.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"

namespace cg {

class Context;
class PDFDocument;

class PDFPage {
public:
    // The page number counted from 1.
    std::int64_t pageNumber() const { return number_; }
    // 90 when the page is turned by a quarter (either way), else 0 (see above).
    int rotationAngle() const { return rotation_; }
    // The crop box (x, y, width, height) in PDF units.
    Rect box() const { return box_; }
    // The box turned by -rotationAngle() degrees: its bounding rectangle.
    Rect rotatedBox() const;
    // See the header comment. Uses the context's alpha and blend mode like any painting.
    // Pictures too large to draw are left out (see kPicturePixelsPerPage; `picturePixels` is that
    // budget): the answer is false when the page was drawn without one of its pictures, true
    // when it was drawn whole.
    bool drawInContext(Context& context, std::uint64_t picturePixels = kPicturePixelsPerPage) const;

    // What one drawing of a page may take for its pictures, in pixels (4 bytes each): a picture
    // past the decoders' bound for one picture (cg::codec::decodableSize), or past what the
    // page's earlier pictures left of this budget, is left out before its memory is taken.
    static constexpr std::uint64_t kPicturePixelsPerPage = 200'000'000;

    // `box` turned by q quarter turns counterclockwise in a y-up space (q may be negative): the
    // bounding rectangle of the turned corners.
    static Rect turnedByQuarterTurns(const Rect& box, int quarterTurns);

private:
    friend class PDFDocument;
    struct Impl;
    PDFPage(std::shared_ptr<const PDFDocument> document, std::shared_ptr<Impl> impl, std::int64_t number,
            int rotation, Rect box);

    std::shared_ptr<const PDFDocument> document_;
    std::shared_ptr<Impl> impl_;
    std::int64_t number_;
    int rotation_;
    Rect box_;
};

class PDFDocument : public std::enable_shared_from_this<PDFDocument> {
public:
    // Opens the file; nullptr when it cannot be read, is not a PDF poppler can parse (encrypted
    // files with a password included), or did not open within the check's limits (see above).
    // On the main thread the main run loop turns while the file is checked.
    static std::shared_ptr<PDFDocument> openFile(const std::string& path);
    ~PDFDocument();
    PDFDocument(const PDFDocument&) = delete;
    PDFDocument& operator=(const PDFDocument&) = delete;

    std::int64_t numberOfPages() const;
    // The page `number` counted from 1; nullptr outside 1...numberOfPages(), and also inside it
    // for a page the file damages (a page object missing or not a page): callers pass over it.
    std::shared_ptr<PDFPage> page(std::int64_t number) const;

private:
    struct Impl;
    explicit PDFDocument(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace cg
