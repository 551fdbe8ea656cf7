#include "platform/graphics/Bitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>

#include "platform/graphics/ImageCodec.h"

namespace cg {

namespace {

cairo_format_t cairoFormat(PixelFormat f) {
    switch (f) {
        case PixelFormat::ARGB32:
            return CAIRO_FORMAT_ARGB32;
        case PixelFormat::RGB24:
            return CAIRO_FORMAT_RGB24;
        case PixelFormat::Gray8:
        case PixelFormat::Alpha8:
            return CAIRO_FORMAT_A8;
    }
    return CAIRO_FORMAT_ARGB32;
}

std::uint8_t luminance(const Pixel& p) {
    // Rec. 601 weights of the colour over black.
    double a = p.a / 255.0;
    double v = (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * a;
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

bool Pixel::near(const Pixel& o, int tol) const {
    return std::abs(r - o.r) <= tol && std::abs(g - o.g) <= tol && std::abs(b - o.b) <= tol &&
           std::abs(a - o.a) <= tol;
}

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "Pixel(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

namespace {

// The pixel memory source of this process (setPixelMemorySource), set before any bitmap is made.
struct BitmapPixelSource {
    std::size_t minimumBytes = 0;
    std::function<std::optional<Bitmap::PixelMemory>(std::size_t bytes)> allocate;
};
BitmapPixelSource& bitmapPixelSource() {
    static BitmapPixelSource source;
    return source;
}
const cairo_user_data_key_t kSourcedPixelMemoryKey{};

void releaseSourcedPixels(void* release) {
    auto* function = static_cast<std::function<void()>*>(release);
    (*function)();
    delete function;
}

// A surface over memory of the process's pixel source, when it has one and the picture is large
// enough for it; nullptr otherwise.
cairo_surface_t* makeSourcedSurface(cairo_format_t format, int width, int height) {
    const BitmapPixelSource& source = bitmapPixelSource();
    if (!source.allocate) return nullptr;
    const int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (bytes < source.minimumBytes) return nullptr;
    auto memory = source.allocate(bytes);
    if (!memory || !memory->pixels || !memory->release) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(memory->pixels, format, width, height, stride);
    auto* owner = new std::function<void()>(std::move(memory->release));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kSourcedPixelMemoryKey, owner, releaseSourcedPixels) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        (*owner)();
        delete owner;
        return nullptr;
    }
    return surface;
}

}  // namespace

void Bitmap::setPixelMemorySource(std::size_t minimumBytes,
                                  std::function<std::optional<PixelMemory>(std::size_t bytes)> allocate) {
    bitmapPixelSource() = BitmapPixelSource{minimumBytes, std::move(allocate)};
}

Bitmap::Bitmap(int width, int height, PixelFormat format)
    : width_(std::clamp(width, 1, 32767)), height_(std::clamp(height, 1, 32767)), format_(format) {
    surface_ = makeSourcedSurface(cairoFormat(format), width_, height_);
    if (surface_ == nullptr) surface_ = cairo_image_surface_create(cairoFormat(format), width_, height_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        // Out of memory: a single pixel keeps every accessor safe.
        cairo_surface_destroy(surface_);
        width_ = height_ = 1;
        surface_ = cairo_image_surface_create(cairoFormat(format), 1, 1);
    }
}

namespace {

// The key under which an uncleared bitmap's surface holds the pixel memory it frees with it.
const cairo_user_data_key_t kUnclearedPixelMemoryKey{};

// A surface over pixel memory from malloc, not cleared; the surface frees the memory when it
// goes. nullptr when the memory or the surface cannot be had.
cairo_surface_t* makeUnclearedSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0) return nullptr;
    void* pixels = std::malloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    if (!pixels) return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), format, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kUnclearedPixelMemoryKey, pixels, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::free(pixels);
        return nullptr;
    }
    return surface;
}

}  // namespace

Bitmap::Bitmap(int width, int height, PixelFormat format, UnclearedPixels)
    : width_(std::clamp(width, 1, 32767)), height_(std::clamp(height, 1, 32767)), format_(format) {
    surface_ = makeSourcedSurface(cairoFormat(format), width_, height_);
    if (surface_ == nullptr) surface_ = makeUnclearedSurface(cairoFormat(format), width_, height_);
    if (!surface_) {
        // Out of memory: a single cleared pixel keeps every accessor safe.
        width_ = height_ = 1;
        surface_ = cairo_image_surface_create(cairoFormat(format), 1, 1);
    }
}

namespace {

// The key under which an adopted surface holds what gives its pixel memory back.
const cairo_user_data_key_t kAdoptedPixelMemoryKey{};

void releaseAdoptedPixels(void* release) {
    auto* function = static_cast<std::function<void()>*>(release);
    (*function)();
    delete function;
}

}  // namespace

bool Bitmap::adoptable(int width, int height, PixelFormat format, int stride) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return false;
    const int least = cairo_format_stride_for_width(cairoFormat(format), width);
    // Cairo keeps rows 32-bit aligned.
    return least > 0 && stride >= least && stride % 4 == 0;
}

std::shared_ptr<Bitmap> Bitmap::adopting(int width, int height, PixelFormat format, std::uint8_t* pixels,
                                         int stride, std::function<void()> release) {
    if (!pixels || !release || !adoptable(width, height, format, stride)) return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, cairoFormat(format), width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* owner = new std::function<void()>(std::move(release));
    if (cairo_surface_set_user_data(surface, &kAdoptedPixelMemoryKey, owner, releaseAdoptedPixels) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        delete owner;
        return nullptr;
    }
    return std::shared_ptr<Bitmap>(new Bitmap(width, height, format, surface));
}

Bitmap::Bitmap(int width, int height, PixelFormat format, _cairo_surface* surface)
    : width_(width), height_(height), format_(format), surface_(surface) {}

Bitmap::~Bitmap() {
    cairo_surface_destroy(surface_);
}

int Bitmap::stride() const {
    return cairo_image_surface_get_stride(surface_);
}

std::uint8_t* Bitmap::data() {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

const std::uint8_t* Bitmap::data() const {
    cairo_surface_flush(surface_);
    return cairo_image_surface_get_data(surface_);
}

Pixel Bitmap::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return readPixel(data() + static_cast<std::size_t>(y) * stride(), x, format_);
}

Pixel Bitmap::readPixel(const std::uint8_t* row, int x, PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray8: {
            std::uint8_t g = row[x];
            return {g, g, g, 255};
        }
        case PixelFormat::Alpha8:
            return {0, 0, 0, row[x]};
        case PixelFormat::RGB24: {
            const std::uint8_t* p = row + x * 4;
            return {p[2], p[1], p[0], 255};
        }
        case PixelFormat::ARGB32: {
            const std::uint8_t* p = row + x * 4;
            unsigned a = p[3];
            if (a == 0) return {0, 0, 0, 0};
            if (a == 255) return {p[2], p[1], p[0], 255};
            auto un = [a](unsigned c) {
                return static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
            };
            return {un(p[2]), un(p[1]), un(p[0]), static_cast<std::uint8_t>(a)};
        }
    }
    return {};
}

void Bitmap::setPixel(int x, int y, const Pixel& px) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    std::uint8_t* row = data() + static_cast<std::size_t>(y) * stride();
    switch (format_) {
        case PixelFormat::Gray8:
            row[x] = luminance({px.r, px.g, px.b, 255});
            break;
        case PixelFormat::Alpha8:
            row[x] = px.a;
            break;
        case PixelFormat::RGB24: {
            std::uint8_t* p = row + x * 4;
            p[0] = px.b, p[1] = px.g, p[2] = px.r, p[3] = 0xff;
            break;
        }
        case PixelFormat::ARGB32: {
            std::uint8_t* p = row + x * 4;
            unsigned a = px.a;
            auto pm = [a](unsigned c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
            p[0] = pm(px.b), p[1] = pm(px.g), p[2] = pm(px.r), p[3] = px.a;
            break;
        }
    }
    cairo_surface_mark_dirty_rectangle(surface_, x, y, 1, 1);
}

void Bitmap::fill(const Pixel& p) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) setPixel(x, y, p);
}

std::shared_ptr<Bitmap> Bitmap::copy() const {
    auto out = std::make_shared<Bitmap>(width_, height_, format_);
    std::memcpy(out->data(), data(), static_cast<std::size_t>(stride()) * height_);
    cairo_surface_mark_dirty(out->surface_);
    return out;
}

std::shared_ptr<Bitmap> Bitmap::converted(PixelFormat f) const {
    if (f == format_) return copy();
    auto out = std::make_shared<Bitmap>(width_, height_, f);
    const std::uint8_t* src = data();
    std::uint8_t* dst = out->data();
    const int ss = stride(), ds = out->stride();
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* s = src + static_cast<std::size_t>(y) * ss;
        std::uint8_t* d = dst + static_cast<std::size_t>(y) * ds;
        for (int x = 0; x < width_; ++x) {
            // Read premultiplied (colour over black) straight from memory.
            std::uint8_t r, g, b, a;
            switch (format_) {
                case PixelFormat::ARGB32:
                    b = s[x * 4], g = s[x * 4 + 1], r = s[x * 4 + 2], a = s[x * 4 + 3];
                    break;
                case PixelFormat::RGB24:
                    b = s[x * 4], g = s[x * 4 + 1], r = s[x * 4 + 2], a = 255;
                    break;
                case PixelFormat::Gray8:
                    r = g = b = s[x], a = 255;
                    break;
                case PixelFormat::Alpha8:
                default:
                    r = g = b = 0, a = s[x];
                    break;
            }
            switch (f) {
                case PixelFormat::ARGB32:
                    d[x * 4] = b, d[x * 4 + 1] = g, d[x * 4 + 2] = r, d[x * 4 + 3] = a;
                    break;
                case PixelFormat::RGB24:
                    d[x * 4] = b, d[x * 4 + 1] = g, d[x * 4 + 2] = r, d[x * 4 + 3] = 255;
                    break;
                case PixelFormat::Gray8:
                    d[x] = static_cast<std::uint8_t>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
                    break;
                case PixelFormat::Alpha8:
                    d[x] = a;
                    break;
            }
        }
    }
    cairo_surface_mark_dirty(out->surface_);
    return out;
}

std::shared_ptr<Bitmap> Bitmap::cropped(const Rect& r) const {
    Rect c = r.integral().intersection(Rect(0, 0, width_, height_));
    if (c.isNull() || c.isEmpty()) return nullptr;
    const int x0 = static_cast<int>(c.minX()), y0 = static_cast<int>(c.minY());
    const int w = static_cast<int>(c.width()), h = static_cast<int>(c.height());
    auto out = std::make_shared<Bitmap>(w, h, format_);
    const int bpp = (format_ == PixelFormat::ARGB32 || format_ == PixelFormat::RGB24) ? 4 : 1;
    const std::uint8_t* src = data();
    std::uint8_t* dst = out->data();
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<std::size_t>(y) * out->stride(),
                    src + static_cast<std::size_t>(y0 + y) * stride() + static_cast<std::size_t>(x0) * bpp,
                    static_cast<std::size_t>(w) * bpp);
    cairo_surface_mark_dirty(out->surface_);
    return out;
}

std::shared_ptr<Bitmap> Bitmap::masked(const Bitmap& mask) const {
    std::shared_ptr<Bitmap> grey;
    const Bitmap* m = &mask;
    if (mask.format() == PixelFormat::RGB24) {
        grey = mask.converted(PixelFormat::Gray8);
        m = grey.get();
    }
    // Gray8 is held as an A8 surface, so painting through any of these masks takes its
    // grey (or alpha) as coverage.
    auto out = std::make_shared<Bitmap>(width_, height_, PixelFormat::ARGB32);
    cairo_t* cr = cairo_create(out->surface_);
    cairo_surface_t* src = paintableSurface();
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_t* maskPattern = cairo_pattern_create_for_surface(m->cairoSurface());
    cairo_pattern_set_extend(maskPattern, CAIRO_EXTEND_PAD);
    cairo_matrix_t scale;
    cairo_matrix_init_scale(&scale, static_cast<double>(m->width()) / width_,
                            static_cast<double>(m->height()) / height_);
    cairo_pattern_set_matrix(maskPattern, &scale);
    cairo_mask(cr, maskPattern);
    cairo_pattern_destroy(maskPattern);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    cairo_surface_flush(out->surface_);
    return out;
}

std::optional<ns::Data> Bitmap::pngData() const {
    return codec::encodePNG(*this);
}

std::optional<ns::Data> Bitmap::jpegData(double quality, int exifOrientation) const {
    return codec::encodeJPEG(*this, quality, exifOrientation);
}

bool Bitmap::writePNG(const std::string& path) const {
    auto bytes = pngData();
    if (!bytes) return false;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(f);
}

std::shared_ptr<Bitmap> Bitmap::decode(const ns::Data& bytes, int* exifOrientation) {
    if (exifOrientation) *exifOrientation = 1;
    if (codec::looksLikePNG(bytes)) return codec::decodePNG(bytes);
    if (codec::looksLikeJPEG(bytes)) return codec::decodeJPEG(bytes, exifOrientation);
    if (auto kind = codec::pixbufKindOf(bytes)) return codec::decodeWithPixbuf(bytes, *kind);
    return nullptr;
}

std::shared_ptr<Bitmap> Bitmap::readFile(const std::string& path, int* exifOrientation) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (exifOrientation) *exifOrientation = 1;
        return nullptr;
    }
    ns::Data bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return decode(bytes, exifOrientation);
}

cairo_surface_t* Bitmap::paintableSurface() const {
    if (format_ != PixelFormat::Gray8) return cairo_surface_reference(surface_);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_);
    const std::uint8_t* src = data();
    std::uint8_t* dst = cairo_image_surface_get_data(s);
    const int ds = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* sr = src + static_cast<std::size_t>(y) * stride();
        std::uint8_t* dr = dst + static_cast<std::size_t>(y) * ds;
        for (int x = 0; x < width_; ++x)
            dr[x * 4] = dr[x * 4 + 1] = dr[x * 4 + 2] = sr[x], dr[x * 4 + 3] = 255;
    }
    cairo_surface_mark_dirty(s);
    return s;
}

namespace {

// Where the upright picture's pixel (X, Y) is stored (W x H stored pixels) for an EXIF
// orientation: x = x0 + xX * X + xY * Y, and y likewise. 8 (turned left) shows the stored pixel
// (x, y) at (y, W - 1 - x), 6 (right) at (H - 1 - y, x), 5 at (y, x), 7 at (H - 1 - y, W - 1 - x).
struct StoredPixelOfExif {
    int x0, xX, xY, y0, yX, yY;
};

StoredPixelOfExif storedPixelOfExif(int exif, int W, int H) {
    switch (exif) {
        case 3: return {W - 1, -1, 0, H - 1, 0, -1};
        case 8: return {W - 1, 0, -1, 0, 1, 0};
        case 6: return {0, 0, 1, H - 1, -1, 0};
        case 2: return {W - 1, -1, 0, 0, 0, 1};
        case 4: return {0, 1, 0, H - 1, 0, -1};
        case 5: return {0, 0, 1, 0, 1, 0};
        case 7: return {W - 1, 0, -1, H - 1, -1, 0};
        default: return {0, 1, 0, 0, 0, 1};
    }
}

// Copies every pixel of the upright picture from where it is stored, in square tiles, so that
// both the rows written and the stored rows read stay in the cache whichever way the turn goes.
template <std::size_t kBytes>
void copyStoredUpright(const Bitmap& raw, Bitmap& out, const StoredPixelOfExif& m) {
    constexpr int kTile = 64;
    const std::uint8_t* src = raw.data();
    std::uint8_t* dst = out.data();
    const auto srcStride = static_cast<std::ptrdiff_t>(raw.stride());
    const auto dstStride = static_cast<std::ptrdiff_t>(out.stride());
    const auto bytes = static_cast<std::ptrdiff_t>(kBytes);
    const std::ptrdiff_t stepX = m.xX * bytes + m.yX * srcStride;
    const std::ptrdiff_t stepY = m.xY * bytes + m.yY * srcStride;
    const std::ptrdiff_t origin = m.x0 * bytes + m.y0 * srcStride;
    const int w = out.width(), h = out.height();
    for (int ty = 0; ty < h; ty += kTile) {
        const int yEnd = std::min(h, ty + kTile);
        for (int tx = 0; tx < w; tx += kTile) {
            const int xEnd = std::min(w, tx + kTile);
            for (int y = ty; y < yEnd; ++y) {
                std::uint8_t* row = dst + y * dstStride;
                std::ptrdiff_t from = origin + y * stepY + tx * stepX;
                for (int x = tx; x < xEnd; ++x, from += stepX) std::memcpy(row + x * bytes, src + from, kBytes);
            }
        }
    }
}

}  // namespace

std::shared_ptr<Bitmap> Bitmap::turnedUpright(const Bitmap& source, int exifOrientation) {
    if (exifOrientation < 2 || exifOrientation > 8) return nullptr;
    const Bitmap* stored = &source;
    const bool swaps = exifOrientation >= 5;
    const int w = swaps ? stored->height() : stored->width();
    const int h = swaps ? stored->width() : stored->height();
    // Every pixel is written below.
    auto out = std::make_shared<Bitmap>(w, h, stored->format(), uncleared);
    // A bitmap that could not be made at that size holds one pixel (see Bitmap).
    if (out->width() != w || out->height() != h) return out;
    const StoredPixelOfExif m = storedPixelOfExif(exifOrientation, stored->width(), stored->height());
    const bool wide = stored->format() == PixelFormat::ARGB32 || stored->format() == PixelFormat::RGB24;
    if (wide) {
        copyStoredUpright<4>(*stored, *out, m);
    } else {
        copyStoredUpright<1>(*stored, *out, m);
    }
    cairo_surface_mark_dirty(out->cairoSurface());
    return out;
}

}  // namespace cg
