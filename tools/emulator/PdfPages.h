#pragma once
// What the storage server makes of a stored PDF: its pages as JPEG images (poppler renders each
// page onto a cairo image at 150 dpi; libjpeg writes it) and the annotated copy that an
// annotation upload asks for (poppler draws the source pages onto a cairo PDF surface, then the
// document's lines, rectangles, curves and texts are drawn over them, their coordinates scaled
// from the page element's width and height to the page's size in points).
//
// The annotation document is read with libxml2 without network access, entities or DTD loading,
// and at most kMaxAnnotationBytes long. Every function is safe to call from any thread (each
// call opens its own poppler document).

#include <cstddef>
#include <optional>
#include <string>

namespace emu::pdfpages {

inline constexpr double kPageImageDpi = 150.0;
inline constexpr std::size_t kMaxAnnotationBytes = 16u * 1024 * 1024;

// The number of pages of the PDF file; nothing when it is not a readable PDF.
std::optional<int> pageCount(const std::string& path);

// The page (counted from 1) as a JPEG (quality 85) at `dpi`; nothing when the file or the page
// cannot be read.
std::optional<std::string> renderPageJpeg(const std::string& path, int page, double dpi = kPageImageDpi);

// The bytes of a new PDF: the source's pages with the annotation document drawn over them;
// nothing when the source is not a readable PDF or the document does not parse.
std::optional<std::string> annotatedPdf(const std::string& sourcePath, const std::string& annotationXml);

// A page image of the net-print service: a white page of width x height pixels with a frame and
// its number drawn large, as a JPEG; nothing for a size outside 1 ... 2000.
std::optional<std::string> numberedPageJpeg(int number, int width, int height);

}  // namespace emu::pdfpages
