// GIF, BMP and TIFF through gdk-pixbuf's loaders. Only this source sees GLib and gdk-pixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstring>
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

std::shared_ptr<Bitmap> bitmapOf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || channels < (alpha ? 4 : 3))
        return nullptr;
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    auto bitmap = std::make_shared<Bitmap>(width, height, alpha ? PixelFormat::ARGB32 : PixelFormat::RGB24);
    for (int y = 0; y < height; ++y) {
        const guint8* in = pixels + static_cast<std::ptrdiff_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(bitmap->data() + static_cast<std::ptrdiff_t>(y) * bitmap->stride());
        for (int x = 0; x < width; ++x, in += channels) {
            const std::uint32_t a = alpha ? in[3] : 255;
            // Cairo's pixels: native-endian 0xAARRGGBB, colours premultiplied by alpha.
            const auto premultiplied = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (premultiplied(in[0]) << 16) | (premultiplied(in[1]) << 8) | premultiplied(in[2]);
        }
    }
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

}  // namespace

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
// in time that grows with the square of the frame count (a file of 1.6 MB holds 60,000 frames).
std::optional<ns::Data> gifFirstFrame(const ns::Data& b) {
    constexpr std::size_t kScreenDescriptorEnd = 13;
    if (pixbufKindOf(b) != PixbufKind::GIF || b.size() < kScreenDescriptorEnd) return std::nullopt;
    std::size_t at = kScreenDescriptorEnd;
    if (b[10] & 0x80) at += std::size_t{3} << ((b[10] & 7) + 1);  // the global colour table
    // Data sub-blocks: a length byte and that many bytes, until a length of zero.
    auto skipSubBlocks = [&b](std::size_t& p) {
        while (p < b.size()) {
            const std::size_t length = b[p++];
            if (length == 0) return true;
            p += length;
        }
        return false;
    };
    while (at < b.size()) {
        if (b[at] == 0x21) {  // an extension: its label, then sub-blocks
            at += 2;
            if (!skipSubBlocks(at)) return std::nullopt;
        } else if (b[at] == 0x2C) {  // the picture: its descriptor, colour table, code size, data
            if (b.size() - at < 11) return std::nullopt;
            const std::uint8_t flags = b[at + 9];
            at += 10;
            if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
            at += 1;
            if (at >= b.size() || !skipSubBlocks(at)) return std::nullopt;
            ns::Data first(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at));
            first.push_back(0x3B);
            return first;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool pixbufLoaderAvailable(PixbufKind kind) {
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(loaderName(kind), nullptr));
    return loader != nullptr;
}

std::shared_ptr<Bitmap> decodeWithPixbuf(const ns::Data& bytes, PixbufKind kind, const DecodeLimits& limits) {
    if (pixbufKindOf(bytes) != kind) return nullptr;
    if (kind == PixbufKind::BMP && !bmpInfoHeaderFits(bytes)) return nullptr;
    std::unique_ptr<GdkPixbufLoader, LoaderDeleter> loader(gdk_pixbuf_loader_new_with_type(loaderName(kind), nullptr));
    if (!loader) return nullptr;
    LoaderState state{limits, false};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &state);
    // Of a GIF, its first picture alone (a GIF whose first picture does not end has nothing after
    // it: its bytes go as they are).
    const std::optional<ns::Data> firstFrame = kind == PixbufKind::GIF ? gifFirstFrame(bytes) : std::nullopt;
    const ns::Data& input = firstFrame ? *firstFrame : bytes;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader.get(), input.data(), input.size(), &error);
    if (error) g_clear_error(&error);
    ok = gdk_pixbuf_loader_close(loader.get(), &error) && ok;
    if (error) g_clear_error(&error);
    // Of a GIF cut after its first picture, that picture.
    GdkPixbuf* pixbuf = (ok && !state.refused) ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    return pixbuf ? bitmapOf(pixbuf) : nullptr;
}

}  // namespace cg::codec
