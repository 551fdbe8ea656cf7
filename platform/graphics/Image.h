#pragma once
// ui::Image: an immutable image of the UI layer — a bitmap (cg::Bitmap) with a scale, an
// orientation, cap insets for resizable drawing and a rendering mode; a named image may also
// hold a dark variant, picked by the appearance in effect when it is drawn or asked for.
// Images are shared as ui::ImagePtr (std::shared_ptr<const Image>); nullptr stands for "no
// image" wherever the platform answers nil.
//
// size() is in points: the bitmap's pixel size, turned by the orientation (Left/Right swap
// width and height), divided by the scale.
//
// Orientation numbering is the platform's (0 Up ... 7 RightMirrored), not EXIF's. A JPEG's
// EXIF orientation becomes the image's orientation when it is decoded (EXIF 1->Up, 3->Down,
// 8->Left, 6->Right, 2->UpMirrored, 4->DownMirrored, 5->LeftMirrored, 7->RightMirrored), and
// jpegData() writes it back the same way. pngData() writes the pixels as they appear (the
// orientation applied), since PNG has no place for it.
//
// Named images are looked up in the resources folder (resourcesDirectory(), by default the
// repository's Resources/), at the top and in "images/": "name" tries name.png, name@2x.png,
// name@3x.png, name.jpg, in that order ("name.ext" only that file); "@2x"/"@3x" set the scale.
// When "name_dark" is found too, the image holds both and resolves against the appearance.
// Named images are cached until clearNamedCache().

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace cg {
class Context;
enum class BlendMode;
}  // namespace cg

namespace ui {

enum class ImageOrientation {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};
enum class ImageResizingMode { Tile, Stretch };
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

// EXIF orientation (1...8, anything else as 1) to the platform's and back.
ImageOrientation imageOrientationFromExif(int exif);
int exifFromImageOrientation(ImageOrientation o);

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    // --- making images
    static ImagePtr withBitmap(cg::BitmapRef bitmap, double scale = 1.0,
                               ImageOrientation orientation = ImageOrientation::Up);
    // PNG, JPEG, GIF (its first frame), BMP or TIFF bytes; nullptr when they do not decode.
    static ImagePtr fromData(const ns::Data& bytes, double scale = 1.0);
    // A file; a name ending in "@2x"/"@3x" before the extension sets the scale.
    static ImagePtr fromFile(const std::string& path);
    static ImagePtr named(const std::string& name);
    // An image that is `light` in the light appearance and `dark` in the dark one.
    static ImagePtr withAppearanceVariants(ImagePtr light, ImagePtr dark);
    // Draws into a new image context of `size` points (origin top-left, y down) and answers its
    // image (the platform's image renderer and begin/get/end image context).
    static ImagePtr render(cg::Size size, double scale, bool opaque,
                           const std::function<void(cg::Context&)>& draw);

    static std::string resourcesDirectory();
    // Another folder for named images (tests); "" restores the default. Clears the cache.
    static void setResourcesDirectory(const std::string& dir);
    static void clearNamedCache();

    // --- properties (of the variant for the appearance in effect)
    cg::Size size() const;
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // The pixels, unturned by the orientation (the platform's image reference).
    const cg::BitmapRef& bitmap() const;
    // Pixel size as drawn (orientation applied).
    int pixelWidth() const;
    int pixelHeight() const;
    // The pixel at (x, y) of the image as drawn (orientation applied, pixel coordinates).
    cg::Pixel pixelAt(int x, int y) const;

    bool hasAppearanceVariants() const { return dark_ != nullptr; }
    // The plain image (one without variants) for the style: itself when it has no variants.
    const Image& resolved(UserInterfaceStyle style) const;
    const Image& resolved() const { return resolved(currentUserInterfaceStyle()); }

    // --- derived images
    // Drawn nine-part: the corners keep their size, the edges stretch (or tile) along one axis,
    // the middle along both. Insets are in points.
    ImagePtr resizable(const EdgeInsets& capInsets,
                       ImageResizingMode mode = ImageResizingMode::Stretch) const;
    // The older form: the left cap is leftCapWidth points, the right cap width - leftCapWidth - 1
    // (a one-point middle column stretches), the same for top and bottom; 0 means no caps on that axis.
    ImagePtr stretchable(int leftCapWidth, int topCapHeight) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    ImageResizingMode resizingMode() const { return resizingMode_; }
    bool isResizable() const { return capInsets_ != EdgeInsets{} || resizable_; }
    int leftCapWidth() const { return static_cast<int>(capInsets_.left); }
    int topCapHeight() const { return static_cast<int>(capInsets_.top); }

    ImagePtr withRenderingMode(ImageRenderingMode mode) const;
    ImageRenderingMode renderingMode() const { return renderingMode_; }
    // The shape of the image (its alpha) filled with `color`.
    ImagePtr tinted(const Color& color) const;
    // The same pixels with another scale and orientation.
    ImagePtr withOrientation(ImageOrientation o) const;
    ImagePtr withScale(double scale) const;
    // The pixels turned upright (orientation Up), same scale.
    ImagePtr normalized() const;
    // Upright and at most `maxSide` points a side, its proportions kept, drawn at `scale` pixels a
    // point: itself (upright, at its own scale) when no side is larger. For keeping a small
    // picture of a large one, whose pixels then go. Any thread.
    ImagePtr scaledToFit(double maxSide, double scale) const;
    // The same counted in pixels (scale 1): at most `maxPixelSide` pixels a side.
    ImagePtr scaledToFit(int maxPixelSide) const;

    // --- drawing (the variant for the appearance in effect)
    // The image stretched into `r` (nine-part when resizable), upright in a y-down space.
    void draw(cg::Context& ctx, const cg::Rect& r) const;
    void draw(cg::Context& ctx, const cg::Rect& r, cg::BlendMode mode, double alpha) const;
    // At its own size with its top-left corner at `p`.
    void draw(cg::Context& ctx, cg::Point p) const;
    // The same on the current context (ui::graphicsGetCurrentContext); nothing without one.
    void drawInRect(const cg::Rect& r) const;
    void drawAtPoint(cg::Point p) const;

    // --- encoding
    std::optional<ns::Data> pngData() const;
    // Quality 0...1; the orientation goes into the EXIF block.
    std::optional<ns::Data> jpegData(double quality) const;

    // For make_shared; use the factories.
    struct Private {};
    Image(Private, cg::BitmapRef bitmap, double scale, ImageOrientation orientation);

private:
    void drawResolved(cg::Context& ctx, const cg::Rect& r) const;
    // A copy changed by `change`, applied to each variant of an image that has them.
    template <typename F>
    ImagePtr derive(F change) const;
    void drawNinePart(cg::Context& ctx, const cg::Rect& r) const;

    cg::BitmapRef bitmap_;
    double scale_;
    ImageOrientation orientation_;
    EdgeInsets capInsets_;
    bool resizable_ = false;
    ImageResizingMode resizingMode_ = ImageResizingMode::Stretch;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    // An image with appearance variants holds both as plain images (its own fields are the light one's).
    std::shared_ptr<const Image> light_;
    std::shared_ptr<const Image> dark_;
    mutable cg::BitmapRef upright_;  // the oriented pixels, made on demand
};

}  // namespace ui
