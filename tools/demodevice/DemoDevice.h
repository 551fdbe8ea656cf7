#pragma once
// The demo device's folders for cloud-client: a camera folder (--camera-folder; three business
// cards first, for the contact editor's card photo: one upright, one lying across, one of the
// card's own proportions) and a photo library (--photos) with two albums, filled with pictures drawn here with cairo (JPEGs with a
// date taken, a PNG, a HEIC when libheif has an encoder) and a short movie (Photo-JPEG pictures
// in a QuickTime container, which the media viewer plays). Everything is made on the spot;
// nothing of it is kept in the repository.
//
// Plain functions; no threads.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"

namespace demodevice {

// Writes `jpegFrames` as a QuickTime movie of `framesPerSecond` pictures a second, each frame
// `width` x `height`. False when the file cannot be written.
bool writePhotoJpegMovie(const std::string& path, const std::vector<ns::Data>& jpegFrames, int width, int height,
                         int framesPerSecond);

// HEIC bytes of the bitmap through libheif's own HEVC encoder; nullopt when libheif has none.
std::optional<ns::Data> heicData(const cg::Bitmap& bitmap);

// The JPEG with an EXIF block that gives the date it was taken ("YYYY:MM:DD HH:MM:SS").
ns::Data withDateTaken(const ns::Data& jpeg, const std::string& exifDate);

// Writes <folder>/camera and <folder>/photos: its own files are written again each time, other
// files a person put there stay. The reason when something could not be written.
std::optional<std::string> writeDemoDevice(const std::string& folder);

}  // namespace demodevice
