#pragma once
// CloudResponse: the result of one of the facade's downloads: the result code, the downloaded
// image bytes, the decoded thumbnail and the path of its cached file, and the local path that
// holds the downloaded body when the storage client moved it there (readers use it instead of the
// requested path when it is not empty).
//
// Threading: res is atomic, the other fields are read and written under the response's lock.
// The bytes and the image are shared, immutable objects: copyself() makes two responses share
// them. Held by std::shared_ptr where shared.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace ui {
class Image;
}

class CloudResponse {
public:
    // res 0, every other field without value.
    CloudResponse() = default;
    CloudResponse(const CloudResponse&) = delete;
    CloudResponse& operator=(const CloudResponse&) = delete;

    // The result code (1 success; the storage client's result codes).
    std::int64_t res() const { return res_.load(); }
    void setRes(std::int64_t v) { res_.store(v); }
    std::optional<std::string> localFileMoved() const;
    void setLocalFileMoved(std::optional<std::string> v);
    std::shared_ptr<const ns::Data> imageData() const;
    void setImageData(std::shared_ptr<const ns::Data> v);
    std::shared_ptr<const ui::Image> thumbnailImage() const;
    void setThumbnailImage(std::shared_ptr<const ui::Image> v);
    std::optional<std::string> thumbnailImagePath() const;
    void setThumbnailImagePath(std::optional<std::string> v);

    // Takes over all five fields of other (sharing its bytes and image).
    void copyself(const CloudResponse& other);

    // The diagnostic text (DescriptionBuilder, style 1); the bytes are shown by their length.
    std::string description() const;

private:
    std::atomic<std::int64_t> res_{0};
    mutable std::mutex lock_;
    std::optional<std::string> localFileMoved_;
    std::shared_ptr<const ns::Data> imageData_;
    std::shared_ptr<const ui::Image> thumbnailImage_;
    std::optional<std::string> thumbnailImagePath_;
};
