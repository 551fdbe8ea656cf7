/*
 * Implements the locked accessors of a download result, the copy from one result to another and
 * the diagnostic text. The copy reads the source completely before it locks the target, and the
 * text is built from values fetched through the accessors.
 */
#include "Classes/data/CloudResponse.h"

#include <utility>

#include "Classes/data/DescriptionBuilder.h"
#include "CloudServiceSDK/CloudService/LockedField.h"
#include "platform/foundation/StringFormat.h"
#include "platform/graphics/Image.h"

CC_LOCKED_FIELD(CloudResponse, std::optional<std::string>, localFileMoved, setLocalFileMoved, localFileMoved_)
CC_LOCKED_FIELD(CloudResponse, std::shared_ptr<const ns::Data>, imageData, setImageData, imageData_)
CC_LOCKED_FIELD(CloudResponse, std::shared_ptr<const ui::Image>, thumbnailImage, setThumbnailImage, thumbnailImage_)
CC_LOCKED_FIELD(CloudResponse, std::optional<std::string>, thumbnailImagePath, setThumbnailImagePath,
                thumbnailImagePath_)

void CloudResponse::copyself(const CloudResponse& other) {
    // Copying a response to itself would change nothing, so the work is skipped.
    if (&other == this) return;
    // Read the other response under its own lock first, so that the two locks are never held
    // together.
    auto localFileMoved = other.localFileMoved();
    auto imageData = other.imageData();
    auto thumbnailImage = other.thumbnailImage();
    auto thumbnailImagePath = other.thumbnailImagePath();
    // The code is atomic and is stored outside the lock, so a reader may see it before the other
    // four fields change.
    setRes(other.res());
    // The members are assigned directly from here on, because the setters take this same
    // non-recursive lock.
    std::lock_guard lock(lock_);
    localFileMoved_ = std::move(localFileMoved);
    imageData_ = std::move(imageData);
    thumbnailImage_ = std::move(thumbnailImage);
    thumbnailImagePath_ = std::move(thumbnailImagePath);
}

std::string CloudResponse::description() const {
    // The local references keep the bytes and the image alive while their texts are built, even if
    // another thread replaces the fields. 2048 bytes show as "{length = 2048}"; an absent value
    // leaves its text unset.
    const auto data = imageData();
    const auto image = thumbnailImage();
    std::optional<std::string> dataText;
    if (data) dataText = ns::format("{length = %lu}", static_cast<unsigned long>(data->size()));
    std::optional<std::string> imageText;
    if (image) imageText = ns::format("<Image: %gx%g>", image->size().width, image->size().height);
    return DescriptionBuilder::reflectDescription(
        "CloudResponse", this,
        {
            DescriptionBuilder::integer("res", res()),
            DescriptionBuilder::string("localFileMoved", localFileMoved()),
            DescriptionBuilder::object("imageData", dataText),
            DescriptionBuilder::object("thumbnailImage", imageText),
            DescriptionBuilder::string("thumbnailImagePath", thumbnailImagePath()),
        },
        1);
}
