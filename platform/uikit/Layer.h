#pragma once
// A layer: the rectangle that is drawn. Every view has one (its backing layer, whose
// geometry is the view's); plain layers are added as sublayers to draw more.
//
// Geometry: `bounds` is the layer's own coordinate space; `position` is where its anchor
// point lies in the superlayer (the anchor point is given in unit coordinates of the bounds,
// (0.5, 0.5) by default, and is also the point transforms turn about); `frame` is the
// bounding box of the transformed bounds in the superlayer. The superlayer's
// sublayerTransform applies to all its sublayers, about the superlayer's anchor point.
//
// Drawing order of a layer: shadow, background (rounded by cornerRadius), contents image,
// drawInContext (the view's drawRect for a view's layer), then the sublayers sorted by
// zPosition (stable, so equal zPosition keeps the sublayer order), then the border on top.
// masksToBounds clips contents and sublayers to the rounded bounds. opacity applies to the
// layer and its sublayers as a group. 3-D transforms with perspective (m34) are projected
// onto the screen plane.
//
// Values read here are the model values. presentation() gives the values on screen while
// animations run (see View::animate).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Path.h"

namespace cg {
class Context;
}

namespace ui {

class View;

// Where the contents image goes in the bounds. As on the platform (whose layers count y
// upwards), Top and Bottom name the edges the other way round: Top puts the image at the
// bottom edge of the view, Bottom at the top edge, and likewise for the corners.
enum class ContentsGravity {
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    Resize,
    ResizeAspect,
    ResizeAspectFill
};

// The values of a layer that animations move, plus the ones drawing needs.
struct LayerState {
    cg::Rect bounds;
    cg::Point position;
    cg::Point anchorPoint{0.5, 0.5};
    double zPosition = 0;
    cg::Transform3D transform;
    cg::Transform3D sublayerTransform;
    double opacity = 1;
    bool hidden = false;
    bool masksToBounds = false;
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::rgba(0, 0, 0, 1);
    Color shadowColor = Color::rgba(0, 0, 0, 1);
    double shadowOpacity = 0;
    cg::Size shadowOffset{0, -3};
    double shadowRadius = 3;

    // The bounding box of the transformed bounds around position.
    cg::Rect frame() const;
    // Maps a point of the layer's bounds space to its superlayer's (without the superlayer's
    // sublayerTransform).
    cg::Transform3D toSuperlayer() const;
};

// The properties an animation can move.
enum class LayerProperty {
    Bounds,
    Position,
    AnchorPoint,
    ZPosition,
    Transform,
    SublayerTransform,
    Opacity,
    BackgroundColor,
    CornerRadius,
    BorderWidth,
    BorderColor,
    ShadowColor,
    ShadowOpacity,
    ShadowOffset,
    ShadowRadius
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // ---------------------------------------------------------------- geometry
    cg::Rect bounds() const { return model_.bounds; }
    void setBounds(const cg::Rect& bounds);
    cg::Point position() const { return model_.position; }
    void setPosition(cg::Point position);
    // Changing the anchor point keeps the position, so the layer moves.
    cg::Point anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(cg::Point anchor);
    cg::Rect frame() const { return model_.frame(); }
    // Sets position and bounds size so that the layer covers `frame` (with a transform, the
    // size is the frame's size brought back through the transform).
    void setFrame(const cg::Rect& frame);
    double zPosition() const { return model_.zPosition; }
    void setZPosition(double z);
    cg::Transform3D transform() const { return model_.transform; }
    void setTransform(const cg::Transform3D& t);
    cg::AffineTransform affineTransform() const { return model_.transform.affine(); }
    void setAffineTransform(const cg::AffineTransform& t) { setTransform(cg::Transform3D::makeAffine(t)); }
    cg::Transform3D sublayerTransform() const { return model_.sublayerTransform; }
    void setSublayerTransform(const cg::Transform3D& t);

    // ---------------------------------------------------------------- appearance
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool hidden);
    double opacity() const { return model_.opacity; }
    void setOpacity(double opacity);
    bool masksToBounds() const { return model_.masksToBounds; }
    void setMasksToBounds(bool masks);
    std::optional<Color> backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const std::optional<Color>& color);
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(double width);
    Color borderColor() const { return model_.borderColor; }
    void setBorderColor(const Color& color);
    Color shadowColor() const { return model_.shadowColor; }
    void setShadowColor(const Color& color);
    double shadowOpacity() const { return model_.shadowOpacity; }
    void setShadowOpacity(double opacity);
    cg::Size shadowOffset() const { return model_.shadowOffset; }
    void setShadowOffset(cg::Size offset);
    double shadowRadius() const { return model_.shadowRadius; }
    void setShadowRadius(double radius);
    // The shape of the shadow in the bounds space; nullopt: the layer's rounded bounds.
    const std::optional<cg::Path>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<cg::Path> path) {
        shadowPath_ = std::move(path);
        noteChange();
    }

    // The contents image, drawn under drawInContext and the sublayers.
    const ImagePtr& contents() const { return contents_; }
    void setContents(ImagePtr image) {
        contents_ = std::move(image);
        noteChange();
    }
    ContentsGravity contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(ContentsGravity gravity) {
        contentsGravity_ = gravity;
        noteChange();
    }
    // Points per contents pixel: the image's own scale is used when this is 0.
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) {
        contentsScale_ = scale;
        noteChange();
    }

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // Scales the time of the layer's animations (2: twice as fast; 0 holds them where they are).
    double speed() const { return speed_; }
    void setSpeed(double speed) { speed_ = speed; }
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool on) { needsDisplayOnBoundsChange_ = on; }

    // ---------------------------------------------------------------- the tree
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    // A layer that has another superlayer is moved. index is clamped.
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling);
    void replaceSublayer(const std::shared_ptr<Layer>& old, const std::shared_ptr<Layer>& replacement);
    void removeFromSuperlayer();

    // The view this is the backing layer of (nullptr for a plain layer).
    View* view() const { return view_; }

    // ---------------------------------------------------------------- drawing
    // Draws the layer's own content; coordinates are the bounds. The default draws the view's
    // drawRect for a view's layer and nothing otherwise.
    virtual void drawInContext(cg::Context& context);
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const cg::Rect& rect);
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    // Draws the layer and its sublayers (presentation values) into `context`, whose current
    // coordinates are this layer's bounds space.
    void renderInContext(cg::Context& context);

    // A count of the changes to what any layer of the process shows (model values, contents,
    // the tree, setNeedsDisplay); a window host compares it with the count it last drew at
    // to redraw only when something changed. Animations in progress change what is shown
    // without counting (Animator::runningCount() tells). Main thread only.
    static std::uint64_t changeCount();

    // ---------------------------------------------------------------- coordinates
    // Between this layer's bounds space and another layer's of the same tree (nullptr: the
    // root layer). Includes transforms, perspective and sublayer transforms.
    cg::Point convertPointToLayer(cg::Point p, const Layer* layer) const;
    cg::Point convertPointFromLayer(cg::Point p, const Layer* layer) const;
    cg::Rect convertRectToLayer(const cg::Rect& r, const Layer* layer) const;
    cg::Rect convertRectFromLayer(const cg::Rect& r, const Layer* layer) const;
    // The transform from this layer's bounds space to the superlayer's bounds space
    // (including the superlayer's sublayerTransform).
    cg::Transform3D transformToSuperlayer() const;
    // The same, from this layer to the root of its tree.
    cg::Transform3D transformToRoot() const;

    // True when the point (in bounds space) lies in the bounds.
    virtual bool containsPoint(cg::Point p) const;
    // The frontmost visible layer of this subtree under the point, given in the superlayer's
    // coordinates; sublayers are tried by descending zPosition, then front to back.
    std::shared_ptr<Layer> hitTest(cg::Point pointInSuperlayer);

    // ---------------------------------------------------------------- animations
    // The values on screen now (the model values when nothing runs).
    LayerState presentation() const;
    const LayerState& model() const { return model_; }
    bool hasAnimations() const;
    // Ends every running animation of this layer (their completions get finished = false);
    // the layer shows its model values.
    void removeAllAnimations();
    // Same for this layer and every layer below it.
    void removeAllAnimationsInTree();

protected:
    // Subclasses (a gradient layer) draw their own look here, after the background.
    virtual void drawOwnContent(cg::Context& context, const LayerState& state);

private:
    friend class View;
    friend class Animator;
    friend class LayerRenderer;

    struct Running;  // one animated property
    using Value =
        std::variant<double, cg::Point, cg::Size, cg::Rect, cg::Transform3D, std::optional<Color>, Color>;

    // Every model change goes through here: it records the animation when one is open.
    void change(LayerProperty property, const Value& to);
    static Value read(const LayerState& state, LayerProperty property);
    static void write(LayerState& state, LayerProperty property, const Value& value);
    void attachView(View* view) { view_ = view; }
    static void noteChange();
    void insertAt(const std::shared_ptr<Layer>& layer, std::size_t index);
    void detach();

    LayerState model_;
    std::optional<cg::Path> shadowPath_;
    ImagePtr contents_;
    ContentsGravity contentsGravity_ = ContentsGravity::Resize;
    double contentsScale_ = 0;
    std::string name_;
    double speed_ = 1;
    bool needsDisplayOnBoundsChange_ = false;
    bool needsDisplay_ = true;
    std::weak_ptr<Layer> superlayer_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    View* view_ = nullptr;
    std::vector<std::shared_ptr<Running>> running_;
};

}  // namespace ui
