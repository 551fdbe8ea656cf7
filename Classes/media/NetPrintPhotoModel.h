#pragma once
// NetPrintPhotoModel: one page thumbnail of a net-print registration: its address and, once
// downloaded, its picture at the grid's cell size (kept as long as the model lives) and, while
// the viewer shows the page large, the whole page (pageImage; the viewer lets it go when it
// shows another page).
//
// The page images come straight from the print service's addresses, outside the storage
// protocol: downloadThumbnail fetches one with a plain GET (http and https only, no credentials,
// time-outs, a 16 MiB body bound) and decodes it within the pixel bound; anything else keeps the
// placeholder (nullptr). The grid keeps only gridImage of the same bytes: at most kGridSide
// pixels a side, decoded at that size where the picture allows (a JPEG at its smallest DCT scale)
// and otherwise scaled down at once, so a page of 40 megapixels costs the grid 225 KiB, not
// 160 MB.
//
// Threading: the model is read and written on the main thread; the static functions run on any
// thread (the downloads run on a global queue).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace ns::net {
class PlainGetCancel;
}

class NetPrintPhotoModel {
public:
    // The body bound of a page image and the bounds of its picture.
    static constexpr std::int64_t kMaxBodyBytes = 16ll * 1024 * 1024;
    static constexpr std::uint32_t kMaxSide = 8192;
    static constexpr std::uint64_t kMaxPixels = 40ull * 1000 * 1000;
    // The grid's picture of a page: its 120-point cell at twice the screen's scale.
    static constexpr std::uint32_t kGridSide = 240;
    // What one grid keeps of its pages' pictures at the most (about 290 pages at kGridSide); a
    // page past it keeps its placeholder in the grid and is still shown large in the viewer.
    static constexpr std::uint64_t kGridBytes = 64ull << 20;

    explicit NetPrintPhotoModel(std::string urlStr) : urlStr_(std::move(urlStr)) {}

    const std::string& urlStr() const { return urlStr_; }
    void setUrlStr(const std::string& url) { urlStr_ = url; }
    // The grid's picture (at most kGridSide pixels a side).
    const ui::ImagePtr& image() const { return image_; }
    void setImage(const ui::ImagePtr& image) { image_ = image; }
    // The whole page while the viewer shows it large; nullptr otherwise.
    const ui::ImagePtr& pageImage() const { return pageImage_; }
    void setPageImage(const ui::ImagePtr& image) { pageImage_ = image; }
    // The largest picture of the page there is: the whole page, else the grid's.
    const ui::ImagePtr& shownImage() const { return pageImage_ ? pageImage_ : image_; }

    // The picture of an answer: only status 200 with a PNG or JPEG body within the bounds.
    static ui::ImagePtr thumbnailImage(int status, const ns::Data& body);
    // Whether page images over https have their certificates checked: as the storage connection
    // checks them (main thread).
    static bool validatesCertificates();
    // The grid's picture of an answer (the same answers as thumbnailImage): at most kGridSide
    // pixels a side. The whole page is decoded only for a picture that cannot be decoded smaller
    // (not a JPEG, and larger than a thumbnail), and let go once scaled: callers decode one page at
    // a time (the grid's own serial queue) so that at most one whole page is held at once.
    static ui::ImagePtr gridImage(int status, const ns::Data& body);
    // Fetches and decodes the whole page at url (blocking).
    static ui::ImagePtr downloadThumbnail(const std::string& url, bool validateCertificates = true);
    // Fetches the page's bytes (blocking): the answer's status in `status`, the body when the
    // transfer kept within the bounds.
    // A cancelled `cancel` ends the transfer at once (nothing kept).
    static ns::Data downloadPageBytes(const std::string& url, bool validateCertificates, int* status,
                                      std::shared_ptr<ns::net::PlainGetCancel> cancel = nullptr);

    // Other time limits for a page's fetch (tests of a server that holds its answer: with long
    // ones only the grid's close ends the fetch); 0, 0: the plain GET's own.
    static void setPageTimeLimitsForTesting(double connectSeconds, double totalSeconds);

private:
    std::string urlStr_;
    ui::ImagePtr image_;
    ui::ImagePtr pageImage_;
};
