#pragma once
// NetPrintPhotoModel: one page thumbnail of a net-print registration: its address and, once
// downloaded, its image (kept as long as the model lives).
//
// The page images come straight from the print service's addresses, outside the storage
// protocol: downloadThumbnail fetches one with a plain GET (http and https only, no credentials,
// time-outs, a 16 MiB body bound) and decodes it within the pixel bound; anything else keeps the
// placeholder (nullptr).
//
// Threading: the model is read and written on the main thread; downloadThumbnail and
// thumbnailImage run on any thread (the downloads run on a global queue).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

class NetPrintPhotoModel {
public:
    // The body bound of a page image and the bounds of its picture.
    static constexpr std::int64_t kMaxBodyBytes = 16ll * 1024 * 1024;
    static constexpr std::uint32_t kMaxSide = 8192;
    static constexpr std::uint64_t kMaxPixels = 40ull * 1000 * 1000;

    explicit NetPrintPhotoModel(std::string urlStr) : urlStr_(std::move(urlStr)) {}

    const std::string& urlStr() const { return urlStr_; }
    void setUrlStr(const std::string& url) { urlStr_ = url; }
    const ui::ImagePtr& image() const { return image_; }
    void setImage(const ui::ImagePtr& image) { image_ = image; }

    // The picture of an answer: only status 200 with a PNG or JPEG body within the bounds.
    static ui::ImagePtr thumbnailImage(int status, const ns::Data& body);
    // Whether page images over https have their certificates checked: as the storage connection
    // checks them (main thread).
    static bool validatesCertificates();
    // Fetches and decodes the page at url (blocking).
    static ui::ImagePtr downloadThumbnail(const std::string& url, bool validateCertificates = true);

private:
    std::string urlStr_;
    ui::ImagePtr image_;
};
