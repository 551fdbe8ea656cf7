#pragma once
// The pictures of the photo library: what kind a file's bytes are, their decoding within the
// platform's decode bounds (JPEG through libjpeg with DCT scaling, PNG through libpng, HEIC and
// HEIF through libheif), the date a picture was taken, and the conversion of a HEIC picture to
// JPEG. The image manager (ImageManager.h) is built on these; the picker's export uses
// jpegDataFromPictureData for HEIC items.
//
// Every input is outside input: a damaged, truncated or oversized picture gives nullptr or
// nullopt, never a crash, and no pixel memory is taken for a size the header claims beyond
// cg::codec::decodableSize. The decoding libraries (and libheif's reading of a HEIF file's boxes)
// run in the picture decoder's process (cg::PictureDecoder), behind the checks made here; the
// ...Here functions are that process's work.
//
// Any thread; no shared state.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace photos {

enum class PictureFormat { Unknown, JPEG, PNG, HEIC, HEIF };

// Told from the bytes' signature (a HEIF "ftyp" box with a HEIC brand is HEIC).
PictureFormat pictureFormatOfData(const ns::Data& bytes);
// "public.jpeg", "public.png", "public.heic", "public.heif"; "" for Unknown.
std::string uniformTypeOfPictureFormat(PictureFormat format);

// The size in pixels the picture's header gives (as stored, before any orientation), read
// without decoding; nullopt when the bytes are no picture of these kinds or have no readable
// header.
std::optional<cg::Size> pictureSizeOfData(const ns::Data& bytes);
// Whether the header gives a size the decoder takes (cg::codec::decodableSize).
bool hasDecodablePictureHeader(const ns::Data& bytes);

// The picture upright (orientation Up, scale 1), decoded whole; nullptr when the bytes are no
// picture of these kinds or do not decode.
ui::ImagePtr decodePicture(const ns::Data& bytes);
// The same for showing at `target` pixels: a picture scaled to fill the target (fill) or to fit
// inside it needs no more than target-sized pixels, so a JPEG is decoded at the smallest of
// libjpeg's scales (1/8 ... 8/8) that still gives that size; other kinds are decoded whole.
// The result is at least as large as the scaled picture; scaledPicture makes it exact.
ui::ImagePtr decodePicture(const ns::Data& bytes, cg::Size target, bool fill);
// The same with the pixels decoded held to `limits` as well, checked on the header before any
// pixel memory is taken: a JPEG of any size the decoder takes whose scaled size they allow, a PNG
// or HEIC (decoded whole) only when the picture itself lies within them.
ui::ImagePtr decodePicture(const ns::Data& bytes, cg::Size target, bool fill,
                           const ui::ImageDecodeLimits& limits);

// The work of the picture decoder's process (cloud-client-picdecode), or of this one where it
// decodes in its own on purpose (cg::PictureDecoder::inProcess()): the picture as decoded, not yet
// upright, with the EXIF orientation it asks for; and a HEIF picture's size as libheif reads it.
struct DecodedLibraryPicture {
    std::shared_ptr<cg::Bitmap> bitmap;
    int exifOrientation = 1;
};
DecodedLibraryPicture decodePictureHere(const ns::Data& bytes, cg::Size target, bool fill,
                                        const ui::ImageDecodeLimits& limits);
std::optional<cg::Size> heifPictureSizeHere(const ns::Data& bytes);

// The bounds of a picture decoded for a thumbnail (a request at a target size): any side the
// decoder takes (32,767), and 16 megapixels, which hold a phone camera's photos and a tablet's
// screenshots at about a sixth of the memory the decoder's own bound allows. A larger PNG or HEIC
// gives no thumbnail (its data and its whole picture are still given).
inline constexpr ui::ImageDecodeLimits kLibraryThumbnailDecodeLimits{32767, 4096u * 4096u};

// The scale (<= 1) that makes a picture of `pixels` fill (cover) or fit inside `target`.
double scaleToTarget(cg::Size pixels, cg::Size target, bool fill);

// The EXIF orientation of a JPEG's header as the platform's orientation; Up for other data.
ui::ImageOrientation orientationOfPictureData(const ns::Data& bytes);

// The picture scaled by `scale` (<= 1) with cairo, upright, at least one pixel a side.
ui::ImagePtr scaledPicture(const ui::ImagePtr& picture, double scale);

// The date the picture was taken, from its EXIF (DateTimeOriginal, else the digitised date),
// read as the device's local time; nullopt when it has none or the bytes are no picture.
std::optional<ns::Date> dateTakenOfPictureData(const ns::Data& bytes);
// The same from a file: a JPEG's header segments only, other pictures whole (up to the
// metadata layer's input limit).
std::optional<ns::Date> dateTakenOfPictureFile(const std::string& path);

// The platform codec's quality for a JPEG made without one being asked for.
inline constexpr double kDefaultJPEGQuality = 0.9;
// JPEG bytes of any picture these functions decode, at kDefaultJPEGQuality; nullopt when the
// bytes do not decode. (The picker turns HEIC items into JPEG with it.)
std::optional<ns::Data> jpegDataFromPictureData(const ns::Data& bytes);

}  // namespace photos
