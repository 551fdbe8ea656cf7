#include "tools/emulator/PictureThumbnails.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace emu::thumbnails {

namespace {

constexpr std::uint64_t kMaxPixels = 100'000'000;
constexpr int kMaxSide = 32767;
constexpr std::size_t kMaxFileBytes = 256u << 20;

const char* loaderFor(const std::string& b) {
    const auto starts = [&](const char* sig, std::size_t n) { return b.size() >= n && std::memcmp(b.data(), sig, n) == 0; };
    if (starts("\xFF\xD8\xFF", 3)) return "jpeg";
    if (starts("\x89PNG\r\n\x1A\n", 8)) return "png";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "gif";
    if (starts("BM", 2)) return "bmp";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "tiff";
    return nullptr;
}

void refuseHuge(GdkPixbufLoader* loader, gint width, gint height, gpointer) {
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPixels)
        return;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// A GIF cut after its first image (and given its trailer): the loader decodes one frame, as the
// client's picture reader takes a GIF's first frame alone. Every length read is checked against
// the bytes behind it; a GIF that cannot be walked so is given as it is (the loader refuses it).
std::string firstGifFrame(const std::string& b) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
    std::size_t at = 13;
    if (b.size() < at) return b;
    if (byte(10) & 0x80) at += 3u * (1u << ((byte(10) & 0x07) + 1));
    // Sub-blocks from `at` up to the empty one; npos when they run past the end.
    const auto skipBlocks = [&](std::size_t from) -> std::size_t {
        while (from < b.size()) {
            const std::size_t n = byte(from);
            if (n == 0) return from + 1;
            from += n + 1;
        }
        return std::string::npos;
    };
    while (at < b.size()) {
        if (byte(at) == 0x21) {  // an extension: its label, then sub-blocks
            if (at + 2 > b.size()) return b;
            at = skipBlocks(at + 2);
            if (at == std::string::npos) return b;
        } else if (byte(at) == 0x2C) {  // the first image: descriptor, colour table, code size, data
            if (at + 10 > b.size()) return b;
            const unsigned char packed = byte(at + 9);
            at += 10;
            if (packed & 0x80) at += 3u * (1u << ((packed & 0x07) + 1));
            if (at + 1 > b.size()) return b;
            at = skipBlocks(at + 1);
            if (at == std::string::npos) return b;
            return b.substr(0, at) + '\x3B';
        } else {
            return b;
        }
    }
    return b;
}

// How long one picture may take to decode; past it the thumbnail is not made.
constexpr auto kDecodeTimeBound = std::chrono::seconds(10);
constexpr std::size_t kLoaderPiece = 64 * 1024;

gboolean appendBytes(const gchar* data, gsize count, GError**, gpointer out) {
    static_cast<std::string*>(out)->append(data, count);
    return TRUE;
}

}  // namespace

std::optional<std::string> scaledPictureJpeg(const std::string& path, int width, int height) {
    if (width < 1 || height < 1) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* type = bytes.size() <= kMaxFileBytes ? loaderFor(bytes) : nullptr;
    if (!type) return std::nullopt;
    if (std::strcmp(type, "gif") == 0) bytes = firstGifFrame(bytes);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
    if (!loader) return std::nullopt;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(refuseHuge), nullptr);
    // Fed a piece at a time, so that a picture past the time bound is given up between pieces.
    const auto deadline = std::chrono::steady_clock::now() + kDecodeTimeBound;
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size(); at += kLoaderPiece) {
        const std::size_t n = std::min(kLoaderPiece, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr);
        if (std::chrono::steady_clock::now() > deadline) ok = false;
    }
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    std::optional<std::string> out;
    if (picture && gdk_pixbuf_get_width(picture) > 0 && gdk_pixbuf_get_height(picture) > 0) {
        GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(picture);
        const double w = gdk_pixbuf_get_width(upright);
        const double h = gdk_pixbuf_get_height(upright);
        const double scale = std::min(width / w, height / h);
        const int tw = std::max(1, static_cast<int>(std::lround(w * scale)));
        const int th = std::max(1, static_cast<int>(std::lround(h * scale)));
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(upright, tw, th, GDK_INTERP_BILINEAR);
        if (scaled) {
            // A JPEG has no alpha: a transparent picture is put on white first.
            GdkPixbuf* flat = scaled;
            if (gdk_pixbuf_get_has_alpha(scaled)) {
                flat = gdk_pixbuf_composite_color_simple(scaled, tw, th, GDK_INTERP_NEAREST, 255, 8, 0xFFFFFF, 0xFFFFFF);
            }
            std::string jpeg;
            if (flat && gdk_pixbuf_save_to_callback(flat, appendBytes, &jpeg, "jpeg", nullptr, "quality", "85", nullptr))
                out = std::move(jpeg);
            if (flat && flat != scaled) g_object_unref(flat);
            g_object_unref(scaled);
        }
        g_object_unref(upright);
    }
    g_object_unref(loader);
    return out;
}

std::optional<std::string> encodedPicture(int width, int height, const picturefiles::PixelAt& pixel, const char* type) {
    const std::string kind = type ? type : "";
    if (width < 1 || height < 1 || width > 4096 || height > 4096 || (kind != "jpeg" && kind != "png")) return std::nullopt;
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!picture) return std::nullopt;
    guchar* pixels = gdk_pixbuf_get_pixels(picture);
    const int stride = gdk_pixbuf_get_rowstride(picture);
    for (int y = 0; y < height; ++y) {
        guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixel(x, y, 0);
            row[3 * x] = static_cast<guchar>(c >> 16);
            row[3 * x + 1] = static_cast<guchar>((c >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<guchar>(c & 0xFF);
        }
    }
    std::string out;
    const bool ok = kind == "jpeg" ? gdk_pixbuf_save_to_callback(picture, appendBytes, &out, "jpeg", nullptr, "quality", "90", nullptr)
                                   : gdk_pixbuf_save_to_callback(picture, appendBytes, &out, "png", nullptr, nullptr);
    g_object_unref(picture);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace emu::thumbnails
