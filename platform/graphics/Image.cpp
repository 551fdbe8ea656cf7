#include "platform/graphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/graphics/Context.h"
#include "platform/graphics/GraphicsContext.h"

namespace ui {

namespace fs = std::filesystem;

ImageOrientation imageOrientationFromExif(int exif) {
    switch (exif) {
        case 3:
            return ImageOrientation::Down;
        case 8:
            return ImageOrientation::Left;
        case 6:
            return ImageOrientation::Right;
        case 2:
            return ImageOrientation::UpMirrored;
        case 4:
            return ImageOrientation::DownMirrored;
        case 5:
            return ImageOrientation::LeftMirrored;
        case 7:
            return ImageOrientation::RightMirrored;
        default:
            return ImageOrientation::Up;
    }
}

int exifFromImageOrientation(ImageOrientation o) {
    switch (o) {
        case ImageOrientation::Up:
            return 1;
        case ImageOrientation::Down:
            return 3;
        case ImageOrientation::Left:
            return 8;
        case ImageOrientation::Right:
            return 6;
        case ImageOrientation::UpMirrored:
            return 2;
        case ImageOrientation::DownMirrored:
            return 4;
        case ImageOrientation::LeftMirrored:
            return 5;
        case ImageOrientation::RightMirrored:
            return 7;
    }
    return 1;
}

namespace {

cg::BitmapRef orient(const cg::BitmapRef& raw, ImageOrientation o) {
    if (!raw || o == ImageOrientation::Up) return raw;
    auto turned = cg::Bitmap::turnedUpright(*raw, exifFromImageOrientation(o));
    return turned ? cg::BitmapRef(std::move(turned)) : raw;
}

double scaleFromPath(const fs::path& p) {
    const std::string stem = p.stem().string();
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2.0;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3.0;
    return 1.0;
}

struct NamedState {
    std::mutex mutex;
    std::string directory;  // "" = the default
    std::map<std::string, ImagePtr> cache;
};

NamedState& named() {
    static NamedState* s = new NamedState;  // kept for the life of the process
    return *s;
}

// The first file for `name` under dir (at the top, then in images/).
std::optional<fs::path> findImageFile(const fs::path& dir, const std::string& name) {
    std::vector<std::string> candidates;
    const fs::path asked(name);
    if (asked.has_extension()) {
        candidates.push_back(name);
    } else {
        for (const char* suffix : {".png", "@2x.png", "@3x.png", ".jpg", ".jpeg"})
            candidates.push_back(name + suffix);
    }
    for (const fs::path& base : {dir, dir / "images"}) {
        for (const std::string& c : candidates) {
            std::error_code ec;
            fs::path p = base / c;
            if (fs::is_regular_file(p, ec)) return p;
        }
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- making

Image::Image(Private, cg::BitmapRef bitmap, double scale, ImageOrientation orientation)
    : bitmap_(std::move(bitmap)),
      scale_(scale > 0 && std::isfinite(scale) ? scale : 1.0),
      orientation_(orientation),
      upright_(orient(bitmap_, orientation)) {}

ImagePtr Image::withBitmap(cg::BitmapRef bitmap, double scale, ImageOrientation orientation) {
    if (!bitmap) return nullptr;
    return std::make_shared<const Image>(Private{}, std::move(bitmap), scale, orientation);
}

ImagePtr Image::fromData(const ns::Data& bytes, double scale) {
    int exif = 1;
    auto bmp = cg::Bitmap::decode(bytes, &exif);
    if (!bmp) return nullptr;
    return withBitmap(std::move(bmp), scale, imageOrientationFromExif(exif));
}

ImagePtr Image::fromFile(const std::string& path) {
    int exif = 1;
    auto bmp = cg::Bitmap::readFile(path, &exif);
    if (!bmp) return nullptr;
    return withBitmap(std::move(bmp), scaleFromPath(path), imageOrientationFromExif(exif));
}

std::string Image::resourcesDirectory() {
    std::lock_guard lock(ui::named().mutex);
    if (!ui::named().directory.empty()) return ui::named().directory;
#ifdef CC_RESOURCES_DIR
    return CC_RESOURCES_DIR;
#else
    return "Resources";
#endif
}

void Image::setResourcesDirectory(const std::string& dir) {
    std::lock_guard lock(ui::named().mutex);
    ui::named().directory = dir;
    ui::named().cache.clear();
}

void Image::clearNamedCache() {
    std::lock_guard lock(ui::named().mutex);
    ui::named().cache.clear();
}

ImagePtr Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string dir = resourcesDirectory();
    {
        std::lock_guard lock(ui::named().mutex);
        auto it = ui::named().cache.find(name);
        if (it != ui::named().cache.end()) return it->second;
    }
    auto lightPath = findImageFile(dir, name);
    if (!lightPath) return nullptr;
    ImagePtr light = fromFile(lightPath->string());
    if (!light) return nullptr;
    const fs::path asked(name);
    const std::string darkName =
        asked.has_extension()
            ? (asked.parent_path() / (asked.stem().string() + "_dark" + asked.extension().string())).string()
            : name + "_dark";
    ImagePtr result = light;
    if (auto darkPath = findImageFile(dir, darkName)) {
        if (ImagePtr dark = fromFile(darkPath->string())) result = withAppearanceVariants(light, dark);
    }
    std::lock_guard lock(ui::named().mutex);
    ui::named().cache[name] = result;
    return result;
}

ImagePtr Image::withAppearanceVariants(ImagePtr light, ImagePtr dark) {
    if (!light) return dark;
    if (!dark) return light;
    auto plainLight = std::make_shared<Image>(light->resolved(UserInterfaceStyle::Light));
    auto plainDark = std::make_shared<Image>(dark->resolved(UserInterfaceStyle::Dark));
    auto img = std::make_shared<Image>(*plainLight);
    img->light_ = std::move(plainLight);
    img->dark_ = std::move(plainDark);
    return img;
}

ImagePtr Image::render(cg::Size size, double scale, bool opaque,
                       const std::function<void(cg::Context&)>& draw) {
    if (!(scale > 0)) scale = 1.0;
    auto ctx = cg::Context::makeImage(size, scale, opaque);
    struct Current {
        explicit Current(cg::Context& c) { graphicsPushContext(c); }
        ~Current() { graphicsPopContext(); }
    } current(*ctx);
    if (draw) draw(*ctx);
    return withBitmap(ctx->makeBitmapImage(), scale);
}

// ---------------------------------------------------------------- properties

const Image& Image::resolved(UserInterfaceStyle style) const {
    if (!dark_) return *this;
    return style == UserInterfaceStyle::Dark ? *dark_ : *light_;
}

cg::Size Image::size() const {
    const Image& r = resolved();
    return {r.upright_->width() / r.scale_, r.upright_->height() / r.scale_};
}

const cg::BitmapRef& Image::bitmap() const {
    return resolved().bitmap_;
}
int Image::pixelWidth() const {
    return resolved().upright_->width();
}
int Image::pixelHeight() const {
    return resolved().upright_->height();
}
cg::Pixel Image::pixelAt(int x, int y) const {
    return resolved().upright_->pixelAt(x, y);
}

// ---------------------------------------------------------------- derived images

template <typename F>
ImagePtr Image::derive(F change) const {
    auto img = std::make_shared<Image>(*this);
    change(*img);
    if (dark_) {
        auto light = std::make_shared<Image>(*light_);
        auto dark = std::make_shared<Image>(*dark_);
        change(*light);
        change(*dark);
        img->light_ = std::move(light);
        img->dark_ = std::move(dark);
    }
    return img;
}

ImagePtr Image::resizable(const EdgeInsets& capInsets, ImageResizingMode mode) const {
    return derive([&](Image& img) {
        img.capInsets_ = capInsets;
        img.resizingMode_ = mode;
        img.resizable_ = true;
    });
}

ImagePtr Image::stretchable(int leftCapWidth, int topCapHeight) const {
    const cg::Size s = resolved(UserInterfaceStyle::Light).size();
    EdgeInsets caps;
    if (leftCapWidth > 0) {
        caps.left = leftCapWidth;
        caps.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        caps.top = topCapHeight;
        caps.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    return resizable(caps, ImageResizingMode::Stretch);
}

ImagePtr Image::withRenderingMode(ImageRenderingMode mode) const {
    return derive([&](Image& img) { img.renderingMode_ = mode; });
}

namespace {

cg::BitmapRef tintBitmap(const cg::BitmapRef& upright, const Color& color, UserInterfaceStyle style) {
    auto out = std::make_shared<cg::Bitmap>(upright->width(), upright->height(), cg::PixelFormat::ARGB32);
    cairo_t* cr = cairo_create(out->cairoSurface());
    RGBA c = color.components(style);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    if (upright->hasAlpha())
        cairo_mask_surface(cr, upright->cairoSurface(), 0, 0);
    else
        cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out->cairoSurface());
    return out;
}

}  // namespace

ImagePtr Image::tinted(const Color& color) const {
    auto tint = [&](Image& img, UserInterfaceStyle style) {
        img.bitmap_ = img.upright_ = tintBitmap(img.upright_, color, style);
        img.orientation_ = ImageOrientation::Up;
    };
    if (!dark_ && !color.isDynamic())
        return derive([&](Image& img) { tint(img, UserInterfaceStyle::Light); });
    // One variant per appearance: the image's own and the colour's.
    auto light = std::make_shared<Image>(resolved(UserInterfaceStyle::Light));
    auto dark = std::make_shared<Image>(resolved(UserInterfaceStyle::Dark));
    light->light_ = light->dark_ = dark->light_ = dark->dark_ = nullptr;
    tint(*light, UserInterfaceStyle::Light);
    tint(*dark, UserInterfaceStyle::Dark);
    auto img = std::make_shared<Image>(*light);
    img->light_ = std::move(light);
    img->dark_ = std::move(dark);
    return img;
}

ImagePtr Image::withOrientation(ImageOrientation o) const {
    return derive([&](Image& img) {
        img.orientation_ = o;
        img.upright_ = orient(img.bitmap_, o);
    });
}

ImagePtr Image::withScale(double scale) const {
    const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    return derive([&](Image& img) { img.scale_ = s; });
}

ImagePtr Image::normalized() const {
    return derive([&](Image& img) {
        img.bitmap_ = img.upright_;
        img.orientation_ = ImageOrientation::Up;
    });
}

ImagePtr Image::scaledToFit(double maxSide, double scale) const {
    const cg::Size points = size();
    const double side = std::max(1.0, maxSide);
    if (points.width <= side && points.height <= side) return normalized();
    const double factor = side / std::max(points.width, points.height);
    const cg::Size drawn{std::max(1.0, std::round(points.width * factor)),
                         std::max(1.0, std::round(points.height * factor))};
    return render(drawn, scale, false, [&](cg::Context& ctx) { draw(ctx, cg::Rect{0, 0, drawn.width, drawn.height}); });
}

ImagePtr Image::scaledToFit(int maxPixelSide) const {
    // Counted in pixels: the same pixels at scale 1 make a point a pixel.
    return withScale(1.0)->scaledToFit(static_cast<double>(maxPixelSide), 1.0);
}

// ---------------------------------------------------------------- drawing

void Image::draw(cg::Context& ctx, const cg::Rect& r) const {
    resolved().drawResolved(ctx, r);
}

void Image::draw(cg::Context& ctx, const cg::Rect& r, cg::BlendMode mode, double alpha) const {
    ctx.save();
    ctx.setBlendMode(mode);
    ctx.setAlpha(ctx.alpha() * alpha);
    draw(ctx, r);
    ctx.restore();
}

void Image::draw(cg::Context& ctx, cg::Point p) const {
    draw(ctx, cg::Rect(p, size()));
}

void Image::drawInRect(const cg::Rect& r) const {
    if (cg::Context* ctx = graphicsGetCurrentContext()) draw(*ctx, r);
}

void Image::drawAtPoint(cg::Point p) const {
    if (cg::Context* ctx = graphicsGetCurrentContext()) draw(*ctx, p);
}

void Image::drawResolved(cg::Context& ctx, const cg::Rect& r) const {
    if (r.isNull() || r.isEmpty()) return;
    if (isResizable())
        drawNinePart(ctx, r.standardized());
    else
        ctx.drawImageUpright(r, upright_);
}

void Image::drawNinePart(cg::Context& ctx, const cg::Rect& r) const {
    const double pw = upright_->width(), ph = upright_->height();
    // Caps in pixels of the image, limited to the image.
    double L = std::max(0.0, capInsets_.left * scale_), R = std::max(0.0, capInsets_.right * scale_);
    double T = std::max(0.0, capInsets_.top * scale_), B = std::max(0.0, capInsets_.bottom * scale_);
    if (L + R > pw) {
        const double f = pw / (L + R);
        L *= f, R *= f;
    }
    if (T + B > ph) {
        const double f = ph / (T + B);
        T *= f, B *= f;
    }
    // Caps in the destination keep their size unless the destination is too small for them.
    double dl = L / scale_, dr = R / scale_, dt = T / scale_, db = B / scale_;
    if (dl + dr > r.width()) {
        const double f = r.width() / (dl + dr);
        dl *= f, dr *= f;
    }
    if (dt + db > r.height()) {
        const double f = r.height() / (dt + db);
        dt *= f, db *= f;
    }
    const double sx[4] = {0, L, pw - R, pw};
    const double sy[4] = {0, T, ph - B, ph};
    const double dx[4] = {r.minX(), r.minX() + dl, r.maxX() - dr, r.maxX()};
    const double dy[4] = {r.minY(), r.minY() + dt, r.maxY() - db, r.maxY()};
    const bool tile = resizingMode_ == ImageResizingMode::Tile;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const cg::Rect src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            const cg::Rect dst(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
            if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) continue;
            const bool tilePart = tile && (i == 1 || j == 1);
            ctx.drawImageUprightPart(dst, upright_, src, tilePart ? scale_ : 0.0);
        }
    }
}

// ---------------------------------------------------------------- encoding

std::optional<ns::Data> Image::pngData() const {
    return resolved().upright_->pngData();
}

std::optional<ns::Data> Image::jpegData(double quality) const {
    const Image& r = resolved();
    return r.bitmap_->jpegData(quality, exifFromImageOrientation(r.orientation_));
}

}  // namespace ui
