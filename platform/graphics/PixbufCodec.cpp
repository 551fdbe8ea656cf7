// GIF, BMP and TIFF through gdk-pixbuf's loaders. Only this source sees GLib and gdk-pixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/graphics/ImageCodec.h"

namespace cg::codec {

namespace {

const char* loaderName(PixbufKind kind) {
    switch (kind) {
        case PixbufKind::GIF: return "gif";
        case PixbufKind::BMP: return "bmp";
        case PixbufKind::TIFF: return "tiff";
    }
    return "";
}

struct LoaderState {
    DecodeLimits limits;
    bool refused = false;
};

// The header's size against the bounds: a picture past them is made 0 x 0, which every one of
// the three loaders refuses before it takes pixel memory.
void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    auto* state = static_cast<LoaderState*>(data);
    if (width > 0 && height > 0 && state->limits.allows(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return;
    state->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

struct LoaderDeleter {
    void operator()(GdkPixbufLoader* loader) const {
        // close() must run before the last reference goes, or the library complains.
        gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
    }
};

// How the loader hands a picture's colours: a pixbuf's are not multiplied by alpha, but the TIFF
// loader passes on libtiff's, which are (whether the file's were or not).
enum class Alpha { Straight, Premultiplied };
Alpha alphaOf(PixbufKind kind) {
    return kind == PixbufKind::TIFF ? Alpha::Premultiplied : Alpha::Straight;
}

// Cairo's pixel of 8-bit R, G, B, A: native-endian 0xAARRGGBB, colours premultiplied by alpha.
inline std::uint32_t cairoPixel(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                                Alpha alpha) {
    if (a == 255) return 0xFF000000u | (r << 16) | (g << 8) | b;
    // A colour above its alpha is no premultiplied colour: the file's own, kept within it.
    if (alpha == Alpha::Premultiplied)
        return (a << 24) | (std::min(r, a) << 16) | (std::min(g, a) << 8) | std::min(b, a);
    return (a << 24) | (((r * a + 127) / 255) << 16) | (((g * a + 127) / 255) << 8) | ((b * a + 127) / 255);
}

// Whether the pixbuf is 8-bit RGB, with alpha or without, as every loader here gives it.
bool plainRgb(GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    return gdk_pixbuf_get_width(pixbuf) > 0 && gdk_pixbuf_get_height(pixbuf) > 0 &&
           gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
           gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB &&
           channels == (gdk_pixbuf_get_has_alpha(pixbuf) ? 4 : 3);
}

// Rows [0, rows) of the pixbuf into the bitmap's rows from `firstRow`, of the same width.
void copyRows(GdkPixbuf* pixbuf, int rows, Bitmap& bitmap, int firstRow, Alpha colours) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::uint8_t* target = bitmap.data();
    for (int y = 0; y < rows; ++y) {
        const guint8* in = pixels + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(firstRow + y) *
                                                                  bitmap.stride());
        for (int x = 0; x < width; ++x, in += channels)
            out[x] = cairoPixel(in[0], in[1], in[2], alpha ? in[3] : 255, colours);
    }
}

// A new bitmap of the pixbuf's size and pixels (for pictures whose pixbuf cannot be taken over).
std::shared_ptr<Bitmap> copiedBitmapOf(GdkPixbuf* pixbuf, Alpha colours) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    auto bitmap = std::make_shared<Bitmap>(
        width, height, gdk_pixbuf_get_has_alpha(pixbuf) ? PixelFormat::ARGB32 : PixelFormat::RGB24,
        Bitmap::uncleared);
    // Out of memory, the bitmap is a single pixel.
    if (bitmap->width() != width || bitmap->height() != height) return nullptr;
    copyRows(pixbuf, height, *bitmap, 0, colours);
    return bitmap;
}

// The picture as a bitmap. A pixbuf with alpha has four bytes a pixel, as the bitmap does: its
// pixels are turned into the bitmap's in place and the bitmap keeps the pixbuf, so that a picture
// of 400 MB is never held twice. Any other is copied.
std::shared_ptr<Bitmap> bitmapOf(GdkPixbuf* pixbuf, Alpha colours) {
    if (!plainRgb(pixbuf)) return nullptr;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    if (!gdk_pixbuf_get_has_alpha(pixbuf) || !Bitmap::adoptable(width, height, PixelFormat::ARGB32, stride))
        return copiedBitmapOf(pixbuf, colours);
    guint length = 0;
    guint8* pixels = gdk_pixbuf_get_pixels_with_length(pixbuf, &length);
    if (!pixels || length < static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height - 1) +
                                static_cast<std::uint64_t>(width) * 4)
        return nullptr;
    for (int y = 0; y < height; ++y) {
        guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        auto* out = reinterpret_cast<std::uint32_t*>(row);
        for (int x = 0; x < width; ++x) {
            const guint8* in = row + static_cast<std::ptrdiff_t>(x) * 4;
            out[x] = cairoPixel(in[0], in[1], in[2], in[3], colours);
        }
    }
    g_object_ref(pixbuf);
    auto bitmap = Bitmap::adopting(width, height, PixelFormat::ARGB32, pixels, stride,
                                   [pixbuf] { g_object_unref(pixbuf); });
    if (!bitmap) g_object_unref(pixbuf);
    return bitmap;
}

// The BMP loader sizes its header buffer from the info header's own size field before it reads
// it, so a few bytes claiming a 4 GB header take 4 GB: the info header must lie within the file.
bool bmpInfoHeaderFits(const ns::Data& b) {
    constexpr std::size_t kFileHeader = 14;
    if (b.size() < kFileHeader + 4) return false;
    const std::uint64_t infoSize = std::uint64_t{b[14]} | std::uint64_t{b[15]} << 8 | std::uint64_t{b[16]} << 16 |
                                   std::uint64_t{b[17]} << 24;
    return kFileHeader + infoSize <= b.size();
}

std::uint32_t le16(const ns::Data& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
}
std::uint32_t le32(const ns::Data& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
void putLE(ns::Data& b, std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An uncompressed BMP's layout: where its rows are and what precedes them.
struct PlainBmp {
    int width = 0;
    int height = 0;  // rows, whatever their order
    bool topDown = false;
    std::size_t headersEnd = 0;  // the headers, the colour table or the bit masks
    std::size_t rowsAt = 0;
    std::size_t rowBytes = 0;
    std::size_t lastRowBytes = 0;  // the last row without its padding
};

// The layout of a BMP whose rows are stored as they are (no run-length coding), at 1, 4, 8, 16,
// 24 or 32 bits a pixel; nullopt for any other. Of those the loader reads only a run-length coded
// one whose header holds (runLengthBmpHolds), whole: it comes out with alpha, and is taken over
// without a copy.
std::optional<PlainBmp> plainBmpLayout(const ns::Data& b) {
    constexpr std::size_t kFileHeader = 14;
    constexpr std::uint32_t kRgb = 0, kBitFields = 3;
    const std::uint32_t infoSize = le32(b, 14);
    PlainBmp bmp;
    std::uint32_t depth = 0, compression = kRgb, colours = 0;
    std::int64_t height = 0;
    if (infoSize == 12) {
        // The old header: 16-bit signed sides, a colour table of three bytes an entry.
        bmp.width = static_cast<std::int16_t>(le16(b, 18));
        height = static_cast<std::int16_t>(le16(b, 20));
        depth = le16(b, 24);
        colours = depth <= 8 ? 1u << depth : 0;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 ||
               infoSize == 124) {
        bmp.width = static_cast<std::int32_t>(le32(b, 18));
        height = static_cast<std::int32_t>(le32(b, 22));
        depth = le16(b, 28);
        compression = le32(b, 30);
        colours = le32(b, 46);
        if (depth <= 8 && colours == 0) colours = 1u << depth;
    } else {
        return std::nullopt;
    }
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return std::nullopt;
    if (compression != kRgb && !(compression == kBitFields && (depth == 16 || depth == 32)))
        return std::nullopt;
    if (bmp.width <= 0 || height == 0 || (depth <= 8 && colours > (1u << depth))) return std::nullopt;
    bmp.topDown = height < 0;
    if (std::abs(height) > kMaxSide) return std::nullopt;
    bmp.height = static_cast<int>(std::abs(height));
    std::size_t extra = 0;
    if (depth <= 8) extra = std::size_t{colours} * (infoSize == 12 ? 3 : 4);
    // The masks follow a header that has no room for them.
    else if (compression == kBitFields && (infoSize == 40 || infoSize == 64))
        extra = 12;
    bmp.headersEnd = kFileHeader + infoSize + extra;
    bmp.rowsAt = le32(b, 10);
    const std::uint64_t rowBits = std::uint64_t{static_cast<std::uint32_t>(bmp.width)} * depth;
    bmp.rowBytes = static_cast<std::size_t>((rowBits + 31) / 32 * 4);
    bmp.lastRowBytes = static_cast<std::size_t>((rowBits + 7) / 8);
    return bmp;
}

// An uncompressed BMP, a band of rows at a time: the loader gets the headers with a band's height
// and that band's rows, and each band goes into the bitmap before the next is read. The loader
// would otherwise hold the whole picture at three bytes a pixel beside the bitmap made from it.
// A picture whose rows end before the last is refused: the loader would show whatever its memory
// held where they are missing.
std::shared_ptr<Bitmap> decodePlainBmpInBands(const ns::Data& bytes, const PlainBmp& bmp,
                                              const DecodeLimits& limits) {
    if (!limits.allows(static_cast<std::uint64_t>(bmp.width), static_cast<std::uint64_t>(bmp.height)))
        return nullptr;
    if (bmp.rowsAt < bmp.headersEnd || bmp.rowsAt > bytes.size()) return nullptr;
    const std::uint64_t rowsBytes =
        static_cast<std::uint64_t>(bmp.rowBytes) * static_cast<std::uint64_t>(bmp.height - 1) +
        bmp.lastRowBytes;
    if (bytes.size() - bmp.rowsAt < rowsBytes) return nullptr;
    // About 4 MB of bitmap a band.
    const int bandRows = std::clamp<int>(
        static_cast<int>((std::size_t{4} << 20) / (static_cast<std::size_t>(bmp.width) * 4)), 1, bmp.height);
    ns::Data band(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bmp.headersEnd));
    const bool oldHeader = le32(bytes, 14) == 12;
    std::shared_ptr<Bitmap> bitmap;
    bool alpha = false;
    for (int first = 0; first < bmp.height; first += bandRows) {
        // Rows in the file's order.
        const int rows = std::min(bandRows, bmp.height - first);
        const std::size_t from = bmp.rowsAt + static_cast<std::size_t>(first) * bmp.rowBytes;
        const std::size_t length = static_cast<std::size_t>(rows) * bmp.rowBytes;
        band.resize(bmp.headersEnd);
        const std::size_t available = std::min(length, bytes.size() - from);
        band.insert(band.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(from + available));
        band.resize(bmp.headersEnd + length, 0);  // the last row's padding, when the file leaves it out
        putLE(band, 2, static_cast<std::uint32_t>(band.size()), 4);
        putLE(band, 10, static_cast<std::uint32_t>(bmp.headersEnd), 4);
        const std::int32_t height = bmp.topDown ? -rows : rows;
        if (oldHeader) {
            putLE(band, 20, static_cast<std::uint32_t>(height), 2);
        } else {
            putLE(band, 22, static_cast<std::uint32_t>(height), 4);
            putLE(band, 34, static_cast<std::uint32_t>(length), 4);
        }
        std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(
            gdk_pixbuf_loader_new_with_type("bmp", nullptr));
        if (!loader) return nullptr;
        GError* error = nullptr;
        bool ok = gdk_pixbuf_loader_write(loader.get(), band.data(), band.size(), &error);
        if (error) g_clear_error(&error);
        ok = gdk_pixbuf_loader_close(loader.get(), &error) && ok;
        if (error) g_clear_error(&error);
        GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
        if (!pixbuf || !plainRgb(pixbuf) || gdk_pixbuf_get_width(pixbuf) != bmp.width ||
            gdk_pixbuf_get_height(pixbuf) != rows)
            return nullptr;
        if (!bitmap) {
            alpha = gdk_pixbuf_get_has_alpha(pixbuf);
            bitmap = std::make_shared<Bitmap>(
                bmp.width, bmp.height, alpha ? PixelFormat::ARGB32 : PixelFormat::RGB24, Bitmap::uncleared);
            // Out of memory, the bitmap is a single pixel.
            if (bitmap->width() != bmp.width || bitmap->height() != bmp.height) return nullptr;
        } else if (gdk_pixbuf_get_has_alpha(pixbuf) != alpha) {
            return nullptr;
        }
        // A bottom-up band's first picture row is the last of the band's rows in the file.
        copyRows(pixbuf, rows, *bitmap, bmp.topDown ? first : bmp.height - first - rows, Alpha::Straight);
    }
    return bitmap;
}

// A run-length coded BMP (RLE8 at 8 bits a pixel, RLE4 at 4), the only kind the band reader
// leaves to the loader, goes to it only when its header's counts hold: the loader reads the
// colours-used field as a signed number, so a "negative" count passes its own check and sizes the
// colour table's buffer from it (gigabytes from a few bytes). The count must be within the
// depth's and the table within the bytes before the rows. Any other BMP the band reader refuses
// is refused.
bool runLengthBmpHolds(const ns::Data& b) {
    constexpr std::size_t kFileHeader = 14;
    constexpr std::uint32_t kRle8 = 1, kRle4 = 2;
    const std::uint32_t infoSize = le32(b, 14);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 && infoSize != 108 &&
        infoSize != 124)
        return false;
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto height = static_cast<std::int32_t>(le32(b, 22));
    const std::uint32_t depth = le16(b, 28);
    const std::uint32_t compression = le32(b, 30);
    if (!((compression == kRle8 && depth == 8) || (compression == kRle4 && depth == 4))) return false;
    // The loader refuses coded rows stored top-down.
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxSide ||
        static_cast<std::uint32_t>(height) > kMaxSide)
        return false;
    std::uint32_t colours = le32(b, 46);
    if (colours == 0) colours = 1u << depth;
    if (colours > (1u << depth)) return false;
    const std::uint64_t tableEnd = kFileHeader + std::uint64_t{infoSize} + std::uint64_t{colours} * 4;
    const std::uint64_t rowsAt = le32(b, 10);
    return tableEnd <= rowsAt && rowsAt <= b.size();
}

// libtiff sizes a tile's buffer from the directory's tile fields, not from the picture's size, and
// its check of a buffer against the bytes behind it does not hold for every codec: a 1 x 1
// picture of one 16384 x 16384 tile in zstd took 1.2 GB and 13 s. The first directory (the one the
// loader reads) is walked before the loader: a tile larger than the picture (each side rounded up
// to the 16 a tile's side is a multiple of), more samples a pixel or bits a sample than a picture
// has, or a compression other than those scanners and cameras write (none, the fax codings, LZW,
// JPEG, deflate, PackBits) is refused, as is a directory whose fields do not read or name one of
// these twice. A strip needs no check: libtiff holds its rows to the picture's.
bool tiffFirstDirectoryHolds(const ns::Data& b) {
    if (b.size() < 8) return false;
    const bool little = b[0] == 'I';
    const auto u16 = [&b, little](std::size_t at) {
        return little ? le16(b, at) : (std::uint32_t{b[at]} << 8 | b[at + 1]);
    };
    const auto u32 = [&b, little, &u16](std::size_t at) {
        return little ? le32(b, at) : (u16(at) << 16 | u16(at + 2));
    };
    const std::uint64_t directory = u32(4);
    if (directory < 8 || directory > b.size() - 2) return false;
    const std::uint32_t entries = u16(static_cast<std::size_t>(directory));
    if (entries == 0 || (b.size() - directory - 2) / 12 < entries) return false;
    constexpr std::uint32_t kWidth = 256, kLength = 257, kBitsPerSample = 258, kCompression = 259,
                            kSamplesPerPixel = 277, kTileWidth = 322, kTileLength = 323;
    std::map<std::uint32_t, std::uint32_t> fields;  // the first value of each field read
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = static_cast<std::size_t>(directory) + 2 + std::size_t{12} * i;
        const std::uint32_t tag = u16(at);
        if (tag != kWidth && tag != kLength && tag != kBitsPerSample && tag != kCompression &&
            tag != kSamplesPerPixel && tag != kTileWidth && tag != kTileLength)
            continue;
        const std::uint32_t type = u16(at + 2);
        const std::uint64_t count = u32(at + 4);
        const std::size_t size = type == 3 ? 2 : type == 4 ? 4 : 0;  // SHORT or LONG
        if (size == 0 || count == 0 || fields.count(tag)) return false;
        const std::uint64_t valueAt = count * size <= 4 ? at + 8 : u32(at + 8);
        if (valueAt > b.size() - size) return false;
        fields[tag] =
            size == 2 ? u16(static_cast<std::size_t>(valueAt)) : u32(static_cast<std::size_t>(valueAt));
    }
    const auto field = [&fields](std::uint32_t tag, std::uint32_t absent) {
        const auto found = fields.find(tag);
        return found == fields.end() ? absent : found->second;
    };
    const std::uint64_t width = field(kWidth, 0), height = field(kLength, 0);
    if (width == 0 || height == 0) return false;
    if (fields.count(kTileWidth) || fields.count(kTileLength)) {
        const auto roundedUp = [](std::uint64_t side) { return (side + 15) / 16 * 16; };
        const std::uint64_t tileWidth = field(kTileWidth, 0), tileLength = field(kTileLength, 0);
        if (tileWidth == 0 || tileLength == 0 || tileWidth > roundedUp(width) ||
            tileLength > roundedUp(height))
            return false;
    }
    if (field(kSamplesPerPixel, 1) > 8 || field(kBitsPerSample, 1) > 16) return false;
    switch (field(kCompression, 1)) {
        case 1:      // none
        case 2:      // CCITT run length
        case 3:      // CCITT group 3 fax
        case 4:      // CCITT group 4 fax
        case 5:      // LZW
        case 7:      // JPEG
        case 8:      // deflate (Adobe)
        case 32773:  // PackBits
        case 32946:  // deflate
            return true;
        default:
            return false;
    }
}

}  // namespace

bool tiffFirstDirectoryAccepted(const ns::Data& bytes) { return tiffFirstDirectoryHolds(bytes); }

std::optional<PixbufKind> pixbufKindOf(const ns::Data& b) {
    if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
        return PixbufKind::GIF;
    if (b.size() >= 14 && b[0] == 'B' && b[1] == 'M') return PixbufKind::BMP;
    if (b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                          (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42)))
        return PixbufKind::TIFF;
    return std::nullopt;
}

// Only the first frame is ever shown, and the loader would otherwise build the whole animation,
// in time that grows with the square of the frame count (a file of 1.6 MB holds 60,000 frames),
// and takes time that grows with the square of the graphic control extensions before a picture
// (100,000 of them in 800 KB took 3 s). The bytes are walked as the loader walks them: between
// blocks it passes over any byte that starts neither an extension, a picture nor the trailer (a
// trailer there ends the file), and it takes the first sub-block of a graphic control or
// application extension whatever its length, an empty one included, before the sub-blocks that
// end at an empty one. The loader is handed the header (with the global colour table), the last
// graphic control extension before the first picture (the one whose settings apply to it), that
// picture, and the trailer: nothing else.
std::optional<ns::Data> gifFirstFrame(const ns::Data& b) {
    constexpr std::size_t kScreenDescriptorEnd = 13;
    if (pixbufKindOf(b) != PixbufKind::GIF || b.size() < kScreenDescriptorEnd) return std::nullopt;
    std::size_t at = kScreenDescriptorEnd;
    if (b[10] & 0x80) at += std::size_t{3} << ((b[10] & 7) + 1);  // the global colour table
    const std::size_t headerEnd = at;
    // One data sub-block: a length byte and that many bytes.
    auto skipSubBlock = [&b](std::size_t& p) {
        if (p >= b.size()) return false;
        p += std::size_t{1} + b[p];
        return p <= b.size();
    };
    // Data sub-blocks until one of length zero.
    auto skipSubBlocks = [&b](std::size_t& p) {
        while (p < b.size()) {
            const std::size_t length = b[p++];
            if (length == 0) return true;
            p += length;
        }
        return false;
    };
    std::size_t controlFrom = 0, controlTo = 0;  // the last graphic control extension
    while (at < b.size()) {
        const std::size_t blockFrom = at;
        const std::uint8_t introducer = b[at++];
        if (introducer == 0x3B) return std::nullopt;  // the trailer, before any picture
        if (introducer == 0x21) {                     // an extension: its label, then sub-blocks
            if (at >= b.size()) return std::nullopt;
            const std::uint8_t label = b[at++];
            if ((label == 0xF9 || label == 0xFF) && !skipSubBlock(at)) return std::nullopt;
            if (!skipSubBlocks(at)) return std::nullopt;
            if (label == 0xF9) {
                controlFrom = blockFrom;
                controlTo = at;
            }
        } else if (introducer == 0x2C) {  // the picture: its descriptor, colour table, code size, data
            if (b.size() - at < 9) return std::nullopt;
            const std::uint8_t flags = b[at + 8];
            at += 9;
            if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
            at += 1;
            if (at >= b.size() || !skipSubBlocks(at)) return std::nullopt;
            ns::Data first(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(headerEnd));
            first.reserve(headerEnd + (controlTo - controlFrom) + (at - blockFrom) + 1);
            first.insert(first.end(), b.begin() + static_cast<std::ptrdiff_t>(controlFrom),
                         b.begin() + static_cast<std::ptrdiff_t>(controlTo));
            first.insert(first.end(), b.begin() + static_cast<std::ptrdiff_t>(blockFrom),
                         b.begin() + static_cast<std::ptrdiff_t>(at));
            first.push_back(0x3B);
            return first;
        }
    }
    return std::nullopt;
}

BmpRoute bmpRouteOf(const ns::Data& bytes) {
    if (pixbufKindOf(bytes) != PixbufKind::BMP || !bmpInfoHeaderFits(bytes)) return BmpRoute::Refused;
    if (plainBmpLayout(bytes)) return BmpRoute::Bands;
    return runLengthBmpHolds(bytes) ? BmpRoute::Loader : BmpRoute::Refused;
}

bool pixbufLoaderAvailable(PixbufKind kind) {
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(loaderName(kind), nullptr));
    return loader != nullptr;
}

std::shared_ptr<Bitmap> decodeWithPixbuf(const ns::Data& bytes, PixbufKind kind, const DecodeLimits& limits) {
    if (pixbufKindOf(bytes) != kind) return nullptr;
    if (kind == PixbufKind::BMP) {
        switch (bmpRouteOf(bytes)) {
            case BmpRoute::Refused:
                return nullptr;
            case BmpRoute::Bands:
                return decodePlainBmpInBands(bytes, *plainBmpLayout(bytes), limits);
            case BmpRoute::Loader:
                break;
        }
    }
    if (kind == PixbufKind::TIFF && !tiffFirstDirectoryHolds(bytes)) return nullptr;
    // Of a GIF, its first picture alone; a GIF whose first picture is not found is refused.
    std::optional<ns::Data> firstFrame;
    if (kind == PixbufKind::GIF) {
        firstFrame = gifFirstFrame(bytes);
        if (!firstFrame) return nullptr;
    }
    const ns::Data& input = firstFrame ? *firstFrame : bytes;
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(loaderName(kind), nullptr));
    if (!loader) return nullptr;
    LoaderState state{limits, false};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &state);
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader.get(), input.data(), input.size(), &error);
    if (error) g_clear_error(&error);
    ok = gdk_pixbuf_loader_close(loader.get(), &error) && ok;
    if (error) g_clear_error(&error);
    // Of a GIF cut after its first picture, that picture.
    GdkPixbuf* pixbuf = (ok && !state.refused) ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return pixbuf ? bitmapOf(pixbuf, alphaOf(kind)) : nullptr;
}

}  // namespace cg::codec
