/*
 * Tells a stored picture's format from its leading bytes and, by that answer, measures it, decodes
 * it towards a target size, reads when it was taken or encodes it again as JPEG. A decode gives a
 * bitmap and an EXIF orientation, and upright() makes the finished image of the two. The pixels
 * come either from decodePictureHere or, through a request with the same target and bounds, from
 * cg::PictureDecoder; both ways end in upright(). The libheif calls go through one table of lazily
 * opened functions, so heifLibrary().available() has to be asked before the first of them.
 */
#include "platform/photos/LibraryPicture.h"

#include <cairo.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/LazySymbols.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/HeifBoxCheck.h"

// libheif (and its encoders' and decoders' libraries) is opened at the first HEIF picture, not at
// the program's start (see SharedLibrary.h).
#define CC_HEIF_FUNCTIONS(X)                                                                       \
    X(heif_context_alloc)                                                                          \
    X(heif_context_free)                                                                           \
    X(heif_context_get_primary_image_handle)                                                       \
    X(heif_context_read_from_memory_without_copy)                                                  \
    X(heif_context_set_maximum_image_size_limit)                                                   \
    X(heif_decode_image)                                                                           \
    X(heif_image_get_height)                                                                       \
    X(heif_image_get_plane_readonly)                                                               \
    X(heif_image_get_width)                                                                        \
    X(heif_image_handle_get_height)                                                                \
    X(heif_image_handle_get_width)                                                                 \
    X(heif_image_handle_has_alpha_channel)                                                         \
    X(heif_image_handle_release)                                                                   \
    X(heif_image_release)

namespace {

// A further libheif function needs its name in the list above and a define below; code that calls
// it must first have seen heifLibrary().available() answer true.
CC_LAZY_LIBRARY(HeifFunctions, heifFunctions, heifLibrary, "the HEIF picture library", CC_HEIF_FUNCTIONS,
                "libheif.so.1")

}  // namespace

// The defines let the code below use libheif's usual names while each call goes through the table.
// They stand after the table's declaration so that they cannot rewrite the names in the list it is
// made from. A macro's own name is not expanded again inside it, so the member access stays as
// written.
#define heif_context_alloc (heifFunctions.heif_context_alloc)
#define heif_context_free (heifFunctions.heif_context_free)
#define heif_context_get_primary_image_handle (heifFunctions.heif_context_get_primary_image_handle)
#define heif_context_read_from_memory_without_copy (heifFunctions.heif_context_read_from_memory_without_copy)
#define heif_context_set_maximum_image_size_limit (heifFunctions.heif_context_set_maximum_image_size_limit)
#define heif_decode_image (heifFunctions.heif_decode_image)
#define heif_image_get_height (heifFunctions.heif_image_get_height)
#define heif_image_get_plane_readonly (heifFunctions.heif_image_get_plane_readonly)
#define heif_image_get_width (heifFunctions.heif_image_get_width)
#define heif_image_handle_get_height (heifFunctions.heif_image_handle_get_height)
#define heif_image_handle_get_width (heifFunctions.heif_image_handle_get_width)
#define heif_image_handle_has_alpha_channel (heifFunctions.heif_image_handle_has_alpha_channel)
#define heif_image_handle_release (heifFunctions.heif_image_handle_release)
#define heif_image_release (heifFunctions.heif_image_release)

namespace photos {

namespace {

// The length test comes first, so a brand that would run past the end of the data is simply not
// there.
bool hasBrand(const ns::Data& b, std::size_t offset, const char* brand) {
    return offset + 4 <= b.size() && std::memcmp(&b[offset], brand, 4) == 0;
}

// The brands of a leading "ftyp" box: HEIC when one names HEVC pictures, HEIF for the
// general picture brands.
PictureFormat heifKind(const ns::Data& b) {
    // Size, "ftyp", major brand and version take 4 bytes each, so 16 bytes are the least a usable
    // box can have.
    if (b.size() < 16 || std::memcmp(&b[4], "ftyp", 4) != 0) return PictureFormat::Unknown;
    // The box size is stored big-endian: 00 00 00 18 is 24.
    std::size_t boxSize = (std::size_t{b[0]} << 24) | (std::size_t{b[1]} << 16) | (std::size_t{b[2]} << 8) | b[3];
    // A box that claims more than there is gets cut to the data, which keeps the loop inside the
    // bytes.
    boxSize = std::min(boxSize, b.size());
    // This also turns away the sizes 0 and 1, which the box format uses for "to the end of the
    // file" and "64-bit size follows".
    if (boxSize < 16) return PictureFormat::Unknown;
    static const char* const kHeic[] = {"heic", "heix", "heim", "heis", "hevc", "hevx"};
    static const char* const kHeif[] = {"mif1", "msf1", "avif"};
    // Only remembered, not returned at once, because a later brand may be more exact: major brand
    // "mif1" with a compatible "heic" gives HEIC.
    bool heif = false;
    // The major brand at 8, the version at 12, compatible brands from 16.
    for (std::size_t off = 8; off + 4 <= boxSize; off += (off == 8 ? 8 : 4)) {
        // In a box of 24 bytes off takes the values 8, 16 and 20; the first step is 8 bytes long
        // to pass over the version.
        for (const char* brand : kHeic)
            if (hasBrand(b, off, brand)) return PictureFormat::HEIC;
        for (const char* brand : kHeif)
            if (hasBrand(b, off, brand)) heif = true;
    }
    return heif ? PictureFormat::HEIF : PictureFormat::Unknown;
}

// Each deleter pairs one libheif object with its release call. Users declare the context before
// the handle and the handle before the image, so they are released in the reverse order.
struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// libheif's own bound, behind the check (HeifBoxCheck.h): the version here bounds each side of an item's
// size ("ispe") and of a derived item's output, not their product, so it is set to the longest
// side the limits allow.
void boundHeifContext(heif_context* context, const cg::codec::DecodeLimits& limits) {
    // Limits wider than kMaxSide are still held to kMaxSide here.
    heif_context_set_maximum_image_size_limit(
        context, static_cast<int>(std::min(limits.maxSide, cg::codec::kMaxSide)));
}

// The primary picture of HEIF bytes, upright (libheif applies the rotation and mirroring the
// file asks for); nullptr when it does not decode or is larger than the limits take.
std::shared_ptr<cg::Bitmap> decodeHeif(const ns::Data& bytes, const cg::codec::DecodeLimits& limits) {
    // The box check works on the plain bytes and comes first, so data it refuses neither opens
    // libheif nor reaches it.
    if (!heifDerivedItemsWithinBounds(bytes, limits) || !heifLibrary().available()) return nullptr;
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context) return nullptr;
    boundHeifContext(context.get(), limits);
    // libheif keeps pointing into `bytes`, which therefore must stay alive and unchanged until the
    // context is freed; here the context ends with the call.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok)
        return nullptr;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return nullptr;
    // From here the handle is released on each way out.
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    const int claimedWidth = heif_image_handle_get_width(handle.get());
    const int claimedHeight = heif_image_handle_get_height(handle.get());
    // The size the header claims is checked before any pixels are decoded. The test for zero and
    // below has to precede the casts, which would turn a negative side into a huge unsigned one.
    if (claimedWidth <= 0 || claimedHeight <= 0 ||
        !limits.allows(static_cast<std::uint64_t>(claimedWidth), static_cast<std::uint64_t>(claimedHeight)))
        return nullptr;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    // Interleaved output gives one plane with 3 or 4 bytes a pixel, in the order R, G, B and then
    // A.
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok ||
        !rawImage)
        return nullptr;
    std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    // The size is taken again from the decoded image and checked again, since the bitmap and the
    // copy loop rely on it and not on what the header claimed.
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0 ||
        !limits.allows(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return nullptr;
    auto bitmap = std::make_shared<cg::Bitmap>(width, height, alpha ? cg::PixelFormat::ARGB32 : cg::PixelFormat::RGB24);
    // The loop below writes width x height pixels, so a bitmap of any other size, such as one that
    // could not be made, must not reach it.
    if (bitmap->width() != width || bitmap->height() != height) return nullptr;
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        // Both strides may be longer than a row's pixels, so each row's start is computed afresh;
        // the cast keeps the product out of int range trouble on tall pictures.
        const std::uint8_t* in = plane + static_cast<std::size_t>(y) * stride;
        std::uint8_t* out = bitmap->data() + static_cast<std::size_t>(y) * bitmap->stride();
        for (int x = 0; x < width; ++x, in += channels, out += 4) {
            // Each colour is multiplied by alpha and rounded: 200 at alpha 128 is (25600 + 127) /
            // 255 = 100. With alpha 255 the value comes out unchanged, so opaque pictures take the
            // same path.
            const unsigned a = alpha ? in[3] : 255;
            // Native 32-bit ARGB, premultiplied: B, G, R, A in memory.
            out[0] = static_cast<std::uint8_t>((in[2] * a + 127) / 255);
            out[1] = static_cast<std::uint8_t>((in[1] * a + 127) / 255);
            out[2] = static_cast<std::uint8_t>((in[0] * a + 127) / 255);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    // cairo has to be told that the pixels were written behind its back, or it may go on using
    // what it knew of the surface before.
    cairo_surface_mark_dirty(bitmap->cairoSurface());
    return bitmap;
}

// The segments of a JPEG before its scan: (marker, payload offset, payload length) in turn,
// until the start of the scan, the end of the data or a damaged length. `read(offset, n, out)`
// gives bytes of the stream. At most kMaxHeaderSegments segments are looked at.
constexpr int kMaxHeaderSegments = 64;
// No segment starting at or past this offset is looked at, and jpegHeaderSegments holds its copy
// to the same figure.
constexpr std::size_t kMaxHeaderBytes = 1u << 20;

// `visit` returns whether to go on. The walk does not report why it ended, so a caller that must
// tell damage from a normal end keeps a flag of its own.
template <typename Read, typename Visit>
void walkJpegSegments(Read read, Visit visit) {
    std::size_t offset = 2;  // after SOI
    for (int i = 0; i < kMaxHeaderSegments && offset < kMaxHeaderBytes; ++i) {
        std::uint8_t marker[4];
        // Marker and length are read together; a first byte other than 0xff means the walk is no
        // longer at a segment, and it ends.
        if (!read(offset, 4, marker) || marker[0] != 0xff) return;
        const std::uint8_t code = marker[1];
        if (code == 0xda || code == 0xd9) return;  // start of scan, end of picture
        // The stored length counts its own two bytes: 00 10 is 16, so the payload is the 14 bytes
        // from offset + 4 and the next marker is at offset + 18. A length below 2 would make the
        // subtraction wrap.
        const std::size_t length = (std::size_t{marker[2]} << 8) | marker[3];
        if (length < 2) return;
        if (!visit(code, offset + 4, length - 2)) return;
        offset += 2 + length;
    }
}

// Reads bytes of `bytes` for walkJpegSegments.
auto memoryReader(const ns::Data& bytes) {
    // n is compared with what remains after offset, not added to it, so the test cannot overflow.
    // The lambda holds a reference and must not outlive `bytes`.
    return [&bytes](std::size_t offset, std::size_t n, std::uint8_t* out) {
        if (offset > bytes.size() || n > bytes.size() - offset) return false;
        std::memcpy(out, &bytes[offset], n);
        return true;
    };
}

// A JPEG may have several APP1 segments, XMP among them, so the walk looks at them all. A segment
// that gives 1 does not undo an earlier finding; of two that turn the picture, the later counts.
int exifOrientationOfJPEG(const ns::Data& bytes) {
    int orientation = 1;
    walkJpegSegments(
        memoryReader(bytes),
        [&](std::uint8_t code, std::size_t offset, std::size_t length) {
            // The walk has read only the segment's four leading bytes, so the payload may still
            // run past the end of cut-off data; such a segment is passed over.
            if (code != 0xe1 || offset + length > bytes.size()) return true;
            const int found = cg::codec::exifOrientationFromApp1(&bytes[offset], length);
            if (found != 1) orientation = found;
            return true;
        });
    return orientation;
}

// The stored size of a JPEG from its frame header (SOFn); nullopt when there is none.
std::optional<cg::Size> jpegSize(const ns::Data& bytes) {
    std::optional<cg::Size> size;
    walkJpegSegments(
        memoryReader(bytes),
        [&](std::uint8_t code, std::size_t offset, std::size_t length) {
            // The frame headers are 0xc0 to 0xcf without 0xc4 (Huffman tables), 0xc8 (reserved)
            // and 0xcc (arithmetic coding conditions), which share the range.
            const bool frame = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
            if (!frame) return true;
            // The payload begins with one byte of sample precision, then height and width, two
            // bytes each, big-endian: 08 0B D0 0F C0 is 3024 high and 4032 wide.
            if (length >= 5 && offset + 5 <= bytes.size()) {
                const double height = (bytes[offset + 1] << 8) | bytes[offset + 2];
                const double width = (bytes[offset + 3] << 8) | bytes[offset + 4];
                // JPEG lets a frame header leave the height at 0, to be given later in the stream;
                // that counts as no size.
                if (width > 0 && height > 0) size = cg::Size{width, height};
            }
            // The first frame header ends the walk, whether it gave a size or not.
            return false;
        });
    return size;
}

// SOI, the APP segments of the file's header and EOI: a picture without pixels that carries the
// file's metadata.
std::optional<ns::Data> jpegHeaderSegments(std::FILE* file) {
    ns::Data out = {0xff, 0xd8};
    // Set when a payload cannot be read whole. Reaching the size cap is not damage: the segments
    // copied so far are still used.
    bool damaged = false;
    walkJpegSegments(
        [&](std::size_t offset, std::size_t n, std::uint8_t* bytes) {
            // Seeks before each read because the visitor below moves the file's position when it
            // copies a payload.
            return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(bytes, 1, n, file) == n;
        },
        [&](std::uint8_t code, std::size_t offset, std::size_t length) {
            // Only APP0 to APP15 are copied; tables and frame headers are stepped over.
            if (code < 0xe0 || code > 0xef) return true;
            // The 4 are the marker and the length field that go in front of the payload.
            if (out.size() + length + 4 > kMaxHeaderBytes) return false;
            const std::size_t start = out.size();
            out.resize(start + 4 + length);
            out[start] = 0xff;
            out[start + 1] = code;
            // The length field gets its own two bytes added back: a payload of 14 bytes is written
            // as 00 10.
            out[start + 2] = static_cast<std::uint8_t>((length + 2) >> 8);
            out[start + 3] = static_cast<std::uint8_t>((length + 2) & 0xff);
            if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
                std::fread(&out[start + 4], 1, length, file) != length) {
                damaged = true;
                return false;
            }
            return true;
        });
    if (damaged) return std::nullopt;
    out.push_back(0xff);
    out.push_back(0xd9);
    return out;
}

// The picture upright, drawn once through cairo when the orientation turns it.
ui::ImagePtr upright(std::shared_ptr<cg::Bitmap> bitmap, int exifOrientation) {
    // A failed decode may be handed in as it is and stays nullptr.
    if (!bitmap) return nullptr;
    auto image = ui::Image::withBitmap(std::move(bitmap), 1.0, ui::imageOrientationFromExif(exifOrientation));
    if (image->orientation() == ui::ImageOrientation::Up) return image;
    return image->normalized();
}

// Takes text such as "2024:05:17 09:30:00"; all six numbers must be there, and whatever follows
// them is ignored.
std::optional<ns::Date> dateFromExifText(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6)
        return std::nullopt;
    // A date left unset as "0000:00:00 00:00:00" parses but fails here on the year. 60 seconds are
    // let through for a leap second.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    ns::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    components.second = second;
    return ns::Calendar::gregorian().dateFromComponents(components);
}

}  // namespace

// JPEG and PNG are told by their own signatures first; what is neither is looked at for an "ftyp"
// box.
PictureFormat pictureFormatOfData(const ns::Data& bytes) {
    if (cg::codec::looksLikeJPEG(bytes)) return PictureFormat::JPEG;
    if (cg::codec::looksLikePNG(bytes)) return PictureFormat::PNG;
    return heifKind(bytes);
}

std::string uniformTypeOfPictureFormat(PictureFormat format) {
    switch (format) {
        case PictureFormat::JPEG: return "public.jpeg";
        case PictureFormat::PNG: return "public.png";
        case PictureFormat::HEIC: return "public.heic";
        case PictureFormat::HEIF: return "public.heif";
        case PictureFormat::Unknown: break;
    }
    return "";
}

// No pixels are decoded for this. A JPEG's size is the stored one, so with an EXIF orientation of
// 5 to 8 its sides are swapped against the upright picture; the size of a HEIF picture already has
// its rotation applied.
std::optional<cg::Size> pictureSizeOfData(const ns::Data& bytes) {
    switch (pictureFormatOfData(bytes)) {
        case PictureFormat::JPEG: return jpegSize(bytes);
        case PictureFormat::PNG: {
            // 8 bytes of signature and 4 of chunk length put "IHDR" at 12, the width at 16 and the
            // height at 20, so 24 bytes are needed.
            if (bytes.size() < 24 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return std::nullopt;
            auto be32 = [&](std::size_t at) {
                return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                       (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
            };
            return cg::Size{static_cast<double>(be32(16)), static_cast<double>(be32(20))};
        }
        case PictureFormat::HEIC:
        case PictureFormat::HEIF: {
            // The check in front here, libheif's reading of the boxes in the picture decoder.
            if (!heifDerivedItemsWithinBounds(bytes, cg::codec::DecodeLimits{})) return std::nullopt;
            // inProcess() chooses between reading the boxes here and asking the picture decoder,
            // as it does for pixels in decodePicture.
            if (cg::PictureDecoder::inProcess()) return heifPictureSizeHere(bytes);
            cg::picdecode::DecodeRequest request;
            request.operation = cg::picdecode::Operation::LibraryPictureSize;
            request.maxSide = cg::codec::kMaxSide;
            request.maxPixels = cg::PictureDecoder::kThumbnailPixels;
            const auto answer = cg::PictureDecoder::decode(request, bytes);
            if (!answer) return std::nullopt;
            return cg::Size{static_cast<double>(answer->width), static_cast<double>(answer->height)};
        }
        case PictureFormat::Unknown: break;
    }
    return std::nullopt;
}

// Opens the container and asks the primary picture for its size without decoding it. The box check
// is made here too, as the function can be called without pictureSizeOfData before it. The size is
// returned unjudged; hasDecodablePictureHeader tests it against the bounds.
std::optional<cg::Size> heifPictureSizeHere(const ns::Data& bytes) {
    const cg::codec::DecodeLimits limits;
    if (!heifDerivedItemsWithinBounds(bytes, limits) || !heifLibrary().available())
        return std::nullopt;
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context) return std::nullopt;
    boundHeifContext(context.get(), limits);
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        return std::nullopt;
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    return cg::Size{static_cast<double>(heif_image_handle_get_width(handle.get())),
                    static_cast<double>(heif_image_handle_get_height(handle.get()))};
}

// Sides are tested for being above zero before they are cast to unsigned. A true answer speaks for
// the header only: the pixels may still fail to decode.
bool hasDecodablePictureHeader(const ns::Data& bytes) {
    const auto size = pictureSizeOfData(bytes);
    return size && size->width > 0 && size->height > 0 &&
           cg::codec::decodableSize(static_cast<std::uint64_t>(size->width), static_cast<std::uint64_t>(size->height));
}

// A target of -1 x -1 asks for the whole picture, which also leaves `fill` without effect.
ui::ImagePtr decodePicture(const ns::Data& bytes) { return decodePicture(bytes, cg::Size{-1, -1}, true); }

// For a picture of 4000 x 3000 and a target of 200 x 200, filling takes the larger ratio, 200 /
// 3000, and gives 267 x 200; fitting takes the smaller, 200 / 4000, and gives 200 x 150.
double scaleToTarget(cg::Size pixels, cg::Size target, bool fill) {
    // Written as negated comparisons so that NaN, too, ends in scale 1.
    if (!(target.width > 0) || !(target.height > 0) || !(pixels.width > 0) || !(pixels.height > 0)) return 1.0;
    const double sx = target.width / pixels.width, sy = target.height / pixels.height;
    return std::min(1.0, fill ? std::max(sx, sy) : std::min(sx, sy));
}

// Only a JPEG's EXIF orientation is reported. A HEIF picture is turned by libheif while decoding,
// so naming a turn for it would have it turned twice.
ui::ImageOrientation orientationOfPictureData(const ns::Data& bytes) {
    if (!cg::codec::looksLikeJPEG(bytes)) return ui::ImageOrientation::Up;
    return ui::imageOrientationFromExif(exifOrientationOfJPEG(bytes));
}

ui::ImagePtr decodePicture(const ns::Data& bytes, cg::Size target, bool fill) {
    return decodePicture(bytes, target, fill,
                         ui::ImageDecodeLimits{cg::codec::kMaxSide, cg::codec::kMaxDecodedPixels});
}

// Gives the bitmap as decoded with the orientation still to be applied, and a null bitmap on
// failure. The target guides JPEG alone, as a least size; PNG and HEIF come out whole, and
// bringing a picture to its exact scale is left to scaledPicture.
DecodedLibraryPicture decodePictureHere(const ns::Data& bytes, cg::Size target, bool fill,
                                        const ui::ImageDecodeLimits& bounds) {
    DecodedLibraryPicture decoded;
    const cg::codec::DecodeLimits limits{bounds.maxSide, bounds.maxPixels};
    switch (pictureFormatOfData(bytes)) {
        case PictureFormat::JPEG: {
            // Both stay 0 when no target is given or no frame header was found.
            std::uint32_t minWidth = 0, minHeight = 0;
            const auto stored = jpegSize(bytes);
            if (stored && target.width > 0 && target.height > 0) {
                // The orientation decides which stored side becomes which upright side.
                const int orientation = exifOrientationOfJPEG(bytes);
                // The EXIF orientations 5 to 8 include a quarter turn, so stored width becomes
                // upright height.
                const bool turned = orientation >= 5 && orientation <= 8;
                // Stored 4032 x 3024 with orientation 6 is 3024 x 4032 upright. Filling 300 x 300
                // takes the scale 300 / 3024 and needs 300 x 400 upright, which is asked of the
                // decoder as 400 x 300 stored.
                const cg::Size upright{turned ? stored->height : stored->width, turned ? stored->width : stored->height};
                const double scale = scaleToTarget(upright, target, fill);
                // Rounded up so that the decode is not smaller than needed; the 1e-9 keeps a
                // rounding error from making 301 of an exact 300.
                const auto needWidth = static_cast<std::uint32_t>(std::ceil(upright.width * scale - 1e-9));
                const auto needHeight = static_cast<std::uint32_t>(std::ceil(upright.height * scale - 1e-9));
                minWidth = turned ? needHeight : needWidth;
                minHeight = turned ? needWidth : needHeight;
            }
            // A JPEG of any size the decoder takes, whose scaled pixels the limits allow.
            decoded.bitmap = cg::codec::decodeJPEGScaled(bytes, &decoded.exifOrientation, minWidth, minHeight,
                                                         cg::codec::DecodeLimits{}, limits);
            break;
        }
        case PictureFormat::PNG: decoded.bitmap = cg::codec::decodePNG(bytes, limits); break;
        case PictureFormat::HEIC:
        case PictureFormat::HEIF: decoded.bitmap = decodeHeif(bytes, limits); break;
        case PictureFormat::Unknown: break;
    }
    // upright() gets only orientations from 1 to 8; anything else counts as not turned.
    if (decoded.exifOrientation < 1 || decoded.exifOrientation > 8) decoded.exifOrientation = 1;
    return decoded;
}

ui::ImagePtr decodePicture(const ns::Data& bytes, cg::Size target, bool fill,
                           const ui::ImageDecodeLimits& bounds) {
    // Bytes of no known format are turned away here, before a request is made for them.
    if (pictureFormatOfData(bytes) == PictureFormat::Unknown) return nullptr;
    if (cg::PictureDecoder::inProcess()) {
        auto decoded = decodePictureHere(bytes, target, fill, bounds);
        return upright(std::move(decoded.bitmap), decoded.exifOrientation);
    }
    // In the picture decoder's process; the picture is turned upright here, on pixels of ours.
    cg::picdecode::DecodeRequest request;
    request.operation = cg::picdecode::Operation::LibraryPicture;
    // A caller's bounds can tighten the decoder's own limits but not widen them.
    request.maxSide = std::min(bounds.maxSide, cg::codec::kMaxSide);
    request.maxPixels = std::min(bounds.maxPixels, cg::codec::kMaxDecodedPixels);
    // 0 stands for "no target", which decodePictureHere reads as the whole picture. Fractions
    // round up, 299.2 to 300, and the cap of 1e9 keeps the cast within 32 bits.
    request.targetWidth = target.width > 0 ? static_cast<std::uint32_t>(std::min(std::ceil(target.width), 1e9)) : 0;
    request.targetHeight = target.height > 0 ? static_cast<std::uint32_t>(std::min(std::ceil(target.height), 1e9)) : 0;
    request.fill = fill ? 1 : 0;
    auto answer = cg::PictureDecoder::decode(request, bytes);
    if (!answer) return nullptr;
    return upright(std::move(answer->bitmap), answer->exifOrientation);
}

// The step after a decode that came out larger than wanted; `scale` is relative to the picture
// handed in, not to the stored one.
ui::ImagePtr scaledPicture(const ui::ImagePtr& picture, double scale) {
    if (!picture) return nullptr;
    // A scale of 1 or more, or NaN, gives back the same image object, so nothing is ever enlarged.
    if (!(scale < 1.0)) return picture;
    // A side never falls to 0: 4000 x 10 at scale 0.02 rounds to 80 x 0 and becomes 80 x 1.
    const int width = std::max(1, static_cast<int>(std::lround(picture->pixelWidth() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(picture->pixelHeight() * scale)));
    // Rounding can land on the old size, as 100 at scale 0.999 does; drawing again would only cost
    // time.
    if (width == picture->pixelWidth() && height == picture->pixelHeight()) return picture;
    // A picture without alpha is rendered without one.
    const bool opaque = !picture->bitmap()->hasAlpha();
    return ui::Image::render(cg::Size{static_cast<double>(width), static_cast<double>(height)}, 1.0, opaque,
                             [&](cg::Context& context) {
                                 picture->draw(context, cg::Rect{0, 0, static_cast<double>(width),
                                                                 static_cast<double>(height)});
                             });
}

std::optional<ns::Date> dateTakenOfPictureData(const ns::Data& bytes) {
    auto metadata = cg::ImageMetadata::read(bytes);
    if (!metadata) return std::nullopt;
    auto text = metadata->dateTaken();
    if (!text) return std::nullopt;
    return dateFromExifText(*text);
}

// Reads no more than the header segments of a JPEG, however large the file; other formats are read
// whole, within kMaxMetadataInput.
std::optional<ns::Date> dateTakenOfPictureFile(const std::string& path) {
    // The file is closed on each way out; when fopen gave null, the deleter is not run.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::uint8_t head[3] = {};
    if (std::fread(head, 1, 3, file.get()) != 3) return std::nullopt;
    if (head[0] == 0xff && head[1] == 0xd8 && head[2] == 0xff) {
        // A JPEG keeps its EXIF in an APP1 segment before the picture: the segments up to the
        // start of the scan, made into a picture of their own for the metadata reader.
        auto segments = jpegHeaderSegments(file.get());
        // The segments could not be read whole, so no date is taken from the part that was.
        if (!segments) return std::nullopt;
        return dateTakenOfPictureData(*segments);
    }
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    // The size is checked before memory is taken for it; a failing ftell gives -1 and ends here as
    // well.
    if (size <= 0 || static_cast<std::uint64_t>(size) > cg::kMaxMetadataInput) return std::nullopt;
    std::fseek(file.get(), 0, SEEK_SET);
    ns::Data bytes(static_cast<std::size_t>(size));
    // A file that became shorter since it was measured gives no date.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
    return dateTakenOfPictureData(bytes);
}

// A picture that already is a JPEG is decoded and encoded again too, so the result is upright and
// at kDefaultJPEGQuality whatever came in.
std::optional<ns::Data> jpegDataFromPictureData(const ns::Data& bytes) {
    auto image = decodePicture(bytes);
    if (!image) return std::nullopt;
    return image->jpegData(kDefaultJPEGQuality);
}

}  // namespace photos
