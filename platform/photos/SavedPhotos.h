#pragma once
// Saving a picture into the device's photo library (the platform's write-to-saved-photos): the
// picture is written as a JPEG (quality 1.0, its orientation in the EXIF block) into the
// library's folder (PhotoLibrary::folder()) under a new name "IMG_<n>.jpg"; nothing there is
// ever overwritten. The next fetch shows it.
//
// Any thread.

#include <optional>
#include <string>

#include "platform/graphics/Image.h"

namespace photos {

// The path written; nothing when there is no library folder, the user denied or restricted the
// photo library, the picture is missing or cannot be encoded, or the file cannot be written.
std::optional<std::string> writeImageToSavedPhotosAlbum(const ui::ImagePtr& image);

}  // namespace photos
