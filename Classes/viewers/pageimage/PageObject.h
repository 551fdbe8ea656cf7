#pragma once
// PageObject: what a page viewer holds for one page or thumbnail: the page image, the failure
// marker text ("error_access_failed": the page cannot be had), or nothing while the page is not
// there yet. Viewers cache and hand it on unchanged; only the page view looks inside.
//
// A plain value; copies share the image.

#include <optional>
#include <string>

#include "platform/graphics/Image.h"

struct PageObject {
    static constexpr const char* kFailureMarker = "error_access_failed";

    ui::ImagePtr image;
    std::optional<std::string> text;

    PageObject() = default;
    PageObject(ui::ImagePtr img) : image(std::move(img)) {}  // NOLINT: an image is a page object
    static PageObject marker(std::string t = kFailureMarker) {
        PageObject o;
        o.text = std::move(t);
        return o;
    }

    bool isImage() const { return image != nullptr; }
    bool isText() const { return !image && text.has_value(); }
    bool isFailureMarker() const { return !image && text && *text == kFailureMarker; }
    bool isNone() const { return !image && !text; }
};
