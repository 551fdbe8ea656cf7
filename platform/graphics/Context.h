#pragma once
// cg::Context: a drawing context over cairo, shaped like the platform's graphics context.
//
// Coordinates. Every context draws into pixels whose (0, 0) is the top-left pixel. The user
// space it starts with depends on how it was made:
//   - makeImage(size, scale, ...) — an image context, what views draw into and what
//     ui::Image::render uses: origin top-left, y down, one unit = `scale` pixels;
//   - makeBitmap(width, height, format) — a raw bitmap context: origin bottom-left, y up,
//     one unit = one pixel (the platform's bitmap contexts are like that, and code written
//     for them flips the axis itself when it wants y down).
// ctm() is the whole user-to-pixel transform (pixel space has y down).
//
// Images: drawImage(rect, bitmap) follows the platform's rule: the bitmap's top row goes to the
// rectangle's maxY in user space, so the picture is upright in a y-up space and upside down in
// a y-down one (which is why such code flips first). drawImageUpright() puts the top row at
// minY, upright in the y-down spaces of views; ui::Image::draw uses it.
//
// State: save()/restore() keep the transform, clip, colours, line settings, alpha, blend mode,
// masks, shadow and antialiasing. Drawing operations clear the current path, as on the platform.
//
// A context is not thread-safe; use one per thread. Text goes through ui::drawText (Text.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Path.h"

struct _cairo;

namespace cg {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class PathDrawingMode { Fill, EOFill, Stroke, FillStroke, EOFillStroke };
enum class InterpolationQuality { Default, None, Low, Medium, High };

enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    XOR,
    PlusDarker,
    PlusLighter,
};

class Context {
public:
    // An image context of `size` points at `scale` pixels per point (at least 1x1 pixel),
    // y down. It starts transparent; an opaque one (RGB24, no alpha) starts black.
    static std::unique_ptr<Context> makeImage(Size size, double scale = 1.0, bool opaque = false);
    // A raw bitmap context of width x height pixels, y up (see above). Gray8 and RGB24 are opaque.
    static std::unique_ptr<Context> makeBitmap(int width, int height,
                                               PixelFormat format = PixelFormat::ARGB32);
    // A context drawing onto a cairo context someone else owns (a window host, a PDF surface);
    // the user space is the one cairo has now. `scale` is what scale() answers.
    static std::unique_ptr<Context> wrap(_cairo* cr, double scale = 1.0);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // --- the target
    // Pixel size of the bitmap (0 for a wrapped context without an image target).
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    // The size in points the context was made with (pixels / scale).
    Size size() const { return size_; }
    PixelFormat format() const { return format_; }

    // --- state
    void save();
    void restore();
    // The depth of save() calls not yet restored.
    int saveDepth() const { return static_cast<int>(stack_.size()); }

    // --- transforms
    void translate(Float tx, Float ty);
    void scaleBy(Float sx, Float sy);
    void rotate(Float radians);
    void concat(const AffineTransform& t);
    AffineTransform ctm() const;
    // Maps between user space and pixels.
    Point userToDevice(Point p) const;
    Point deviceToUser(Point p) const;
    Rect userToDevice(const Rect& r) const;

    // --- clipping (each narrows the clip; only restore() widens it)
    void clipToRect(const Rect& r);
    void clipToRects(const std::vector<Rect>& rects);
    // Clips to the current path (non-zero rule) and clears the path.
    void clip();
    void eoClip();
    // Clips to the mask stretched over `r`: a Gray8 mask by its grey, any other by its alpha.
    // The mask's top row goes to r's maxY, like drawImage.
    void clipToMask(const Rect& r, const BitmapRef& mask);
    // The same with the top row at r's minY (y-down spaces).
    void clipToMaskUpright(const Rect& r, const BitmapRef& mask);
    // The clip's bounding box in user space.
    Rect clipBoundingBox() const;
    // Whether painting confined to `area` (user space) may change a pixel now: false only when
    // the area, grown by a pixel for antialiasing, misses the clip's bounding box and no shadow
    // is set (a shadow paints away from what casts it).
    bool mayPaintWithin(const Rect& area) const;

    // --- paint settings
    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setFillColor(double r, double g, double b, double a) { setFillColor(Color::rgba(r, g, b, a)); }
    void setStrokeColor(double r, double g, double b, double a) { setStrokeColor(Color::rgba(r, g, b, a)); }
    // The colours as set (dynamic colours resolve when used).
    const Color& fillColor() const;
    const Color& strokeColor() const;
    void setLineWidth(Float w);
    Float lineWidth() const;
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(Float limit);
    // How far from its path a stroke of `width` drawn now may paint, with the caps and joins
    // as set: half the width, more for square caps and mitred joins.
    Float strokeReach(Float width) const;
    // Dash lengths alternate on/off; an empty list draws solid lines.
    void setLineDash(Float phase, const std::vector<Float>& lengths);
    // Global alpha for everything drawn from now on (clamped to 0...1).
    void setAlpha(double alpha);
    double alpha() const;
    void setBlendMode(BlendMode mode);
    BlendMode blendMode() const;
    void setShouldAntialias(bool on);
    void setInterpolationQuality(InterpolationQuality q);
    // A shadow under everything drawn from now on: offset in user units (the platform's shadow
    // offset, positive height = down in y-down spaces), blur radius, colour. A clear colour or
    // setShadowNone() turns it off.
    void setShadow(Size offset, Float blur, const Color& color = Color::rgba(0, 0, 0, 1.0 / 3.0));
    void setShadowNone();

    // --- paths
    void beginPath();
    void moveTo(Float x, Float y);
    void addLineTo(Float x, Float y);
    void addQuadCurveTo(Float cpx, Float cpy, Float x, Float y);
    void addCurveTo(Float cp1x, Float cp1y, Float cp2x, Float cp2y, Float x, Float y);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, Float radius);
    void addEllipseInRect(const Rect& r);
    // The platform's context arc (see Path.h for the direction of `clockwise`).
    void addArc(Float x, Float y, Float radius, Float startAngle, Float endAngle, bool clockwise);
    // A tangent arc from the current point toward (x1, y1) then (x2, y2).
    void addArcToPoint(Float x1, Float y1, Float x2, Float y2, Float radius);
    void addLines(const std::vector<Point>& points);
    void addPath(const Path& path);
    void closePath();
    bool isPathEmpty() const;
    Point currentPoint() const;
    // The current path in user space.
    Path currentPath() const;
    Rect pathBoundingBox() const;

    // --- painting (each clears the current path)
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(PathDrawingMode mode);
    void fillRect(const Rect& r);
    void fillRects(const std::vector<Rect>& rects);
    void strokeRect(const Rect& r);
    void strokeRect(const Rect& r, Float width);
    // Sets the pixels of the rectangle to transparent (ignores blend mode and alpha).
    void clearRect(const Rect& r);
    void fillEllipseInRect(const Rect& r);
    void strokeEllipseInRect(const Rect& r);
    // Pairs of points, each pair a separate segment.
    void strokeLineSegments(const std::vector<Point>& points);

    void drawLinearGradient(const Gradient& g, Point start, Point end, unsigned options = 0);
    void drawRadialGradient(const Gradient& g, Point startCenter, Float startRadius, Point endCenter,
                            Float endRadius, unsigned options = 0);

    // See above for the direction of the rows.
    void drawImage(const Rect& r, const BitmapRef& image);
    void drawImageUpright(const Rect& r, const BitmapRef& image);
    // The part `source` (pixels of the image) stretched into r, upright (nine-part images, layer
    // contents rects). With tileScale > 0 the part is repeated over r instead, each copy
    // source.size / tileScale units large, starting at r's top-left corner.
    void drawImageUprightPart(const Rect& r, const BitmapRef& image, const Rect& source,
                              double tileScale = 0);
    // Tiles the image over the clip (one tile = r), rows as in drawImage.
    void drawTiledImage(const Rect& r, const BitmapRef& image);

    // --- results
    // A copy of the pixels (CGBitmapContextCreateImage); nullptr for a wrapped context.
    BitmapRef makeBitmapImage() const;
    // The pixel at (x, y) in pixel coordinates (top-left origin); transparent outside.
    Pixel pixelAt(int x, int y) const;
    // The pixel under a point of the current user space.
    Pixel pixelAtPoint(Point p) const;
    std::optional<ns::Data> pngData() const;
    bool writePNG(const std::string& path) const;

    // The underlying cairo context (for the text and view renderers). Keep the cairo state
    // balanced; settings changed through it are not seen by this object's getters.
    _cairo* cairo() const { return cr_; }
    // Finishes pending drawing on the target (also done by every result getter).
    void flush() const;

    // Runs `paint` (which draws through cairo()) with this context's alpha, blend mode, masks
    // and shadow applied, as every painting operation does. For the text renderer.
    template <typename F>
    void paint(F&& paintFn) {
        beginPaint();
        paintFn();
        endPaint();
    }

private:
    struct Mask {
        BitmapRef bitmap;
        AffineTransform deviceToMask;  // maps pixels of the target to the mask's pixels
        AffineTransform ctm;           // the ctm when the mask was set
        int filter = 0;                // the cairo filter for scaling it
    };
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1.0;
        BlendMode blend = BlendMode::Normal;
        std::vector<std::shared_ptr<const Mask>> masks;
        bool shadow = false;
        Size shadowOffset;
        Float shadowBlur = 0;
        Color shadowColor;
        InterpolationQuality interpolation = InterpolationQuality::Default;
    };

    Context(_cairo_surface* surface, _cairo* cr, bool ownsCairo, double scale, Size size, PixelFormat format);

    void setSourceColor(const Color& c);
    void beginPaint();
    void endPaint();
    void applyMaskAndShadow();
    void fillCurrent(bool evenOdd);
    void strokeCurrent();
    void drawGradient(const Gradient& g, bool radial, Point p0, Float r0, Point p1, Float r1,
                      unsigned options);
    void drawBitmap(const Rect& r, const BitmapRef& image, bool flipped);
    void clipToMaskImpl(const Rect& r, const BitmapRef& mask, bool flipped);

    _cairo_surface* surface_;  // the target when this context made it (owned), else nullptr
    _cairo* cr_;
    bool ownsCairo_;
    bool baseFlipped_ = false;  // a raw bitmap context (y up)
    double scale_;
    Size size_;
    PixelFormat format_;
    State state_;
    std::vector<State> stack_;
    int paintDepth_ = 0;
    bool painting_ = false;
};

}  // namespace cg
