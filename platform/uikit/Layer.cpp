#include "platform/uikit/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/uikit/Animator.h"
#include "platform/uikit/Transaction.h"
#include "platform/uikit/LayerRenderer.h"
#include "platform/uikit/View.h"

namespace ui {
namespace {

// Drops what a layer's transform does with z: layers are flattened into their superlayer's
// plane, so only the map of the z = 0 plane onto the screen plane matters. The result
// composes exactly with concatenated().
cg::Transform3D flatten(cg::Transform3D t) {
    t.m13 = t.m23 = t.m43 = 0;
    t.m31 = t.m32 = t.m34 = 0;
    t.m33 = 1;
    return t;
}

// The inverse of a flattened transform on the plane (a 3x3 homography inverse).
std::optional<cg::Point> unproject(const cg::Transform3D& t, cg::Point p) {
    // [x y 1] * H = [X Y W] with H = [[m11 m12 m14] [m21 m22 m24] [m41 m42 m44]].
    double h[3][3] = {{t.m11, t.m12, t.m14}, {t.m21, t.m22, t.m24}, {t.m41, t.m42, t.m44}};
    double det = h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
                 h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                 h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
    if (std::fabs(det) < 1e-12) return std::nullopt;
    double inv[3][3];
    inv[0][0] = (h[1][1] * h[2][2] - h[1][2] * h[2][1]) / det;
    inv[0][1] = (h[0][2] * h[2][1] - h[0][1] * h[2][2]) / det;
    inv[0][2] = (h[0][1] * h[1][2] - h[0][2] * h[1][1]) / det;
    inv[1][0] = (h[1][2] * h[2][0] - h[1][0] * h[2][2]) / det;
    inv[1][1] = (h[0][0] * h[2][2] - h[0][2] * h[2][0]) / det;
    inv[1][2] = (h[0][2] * h[1][0] - h[0][0] * h[1][2]) / det;
    inv[2][0] = (h[1][0] * h[2][1] - h[1][1] * h[2][0]) / det;
    inv[2][1] = (h[0][1] * h[2][0] - h[0][0] * h[2][1]) / det;
    inv[2][2] = (h[0][0] * h[1][1] - h[0][1] * h[1][0]) / det;
    double x = p.x * inv[0][0] + p.y * inv[1][0] + inv[2][0];
    double y = p.x * inv[0][1] + p.y * inv[1][1] + inv[2][1];
    double w = p.x * inv[0][2] + p.y * inv[1][2] + inv[2][2];
    if (std::fabs(w) < 1e-12) return std::nullopt;
    return cg::Point{x / w, y / w};
}

cg::Rect mapRect(const cg::Transform3D& t, const cg::Rect& r) {
    if (r.isNull()) return r;
    return t.apply(r);
}

cg::Rect unmapRect(const cg::Transform3D& t, const cg::Rect& r) {
    if (r.isNull()) return r;
    cg::Point corners[4] = {
        {r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    cg::Rect out = cg::Rect::null();
    for (auto c : corners) {
        auto p = unproject(t, c);
        if (!p) return cg::Rect::null();
        out = out.unionWith(cg::Rect{*p, {0, 0}});
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- LayerState

cg::Transform3D LayerState::toSuperlayer() const {
    cg::Point anchor{bounds.origin.x + anchorPoint.x * bounds.size.width,
                     bounds.origin.y + anchorPoint.y * bounds.size.height};
    return cg::Transform3D::makeTranslation(-anchor.x, -anchor.y, 0)
        .concatenated(transform)
        .concatenated(cg::Transform3D::makeTranslation(position.x, position.y, zPosition));
}

cg::Rect LayerState::frame() const {
    if (transform.isIdentity()) {
        return {position.x - anchorPoint.x * bounds.size.width,
                position.y - anchorPoint.y * bounds.size.height, bounds.size.width, bounds.size.height};
    }
    return flatten(toSuperlayer()).apply(bounds);
}

// ---------------------------------------------------------------- Layer

Layer::Layer() = default;

Layer::~Layer() {
    // Nothing of the layer is used once it goes; its groups still end (finished = false).
    if (!running_.empty()) Animator::shared().remove(*this);
    for (auto& s : sublayers_) s->superlayer_.reset();
}

Layer::Value Layer::read(const LayerState& s, LayerProperty p) {
    switch (p) {
        case LayerProperty::Bounds:
            return s.bounds;
        case LayerProperty::Position:
            return s.position;
        case LayerProperty::AnchorPoint:
            return s.anchorPoint;
        case LayerProperty::ZPosition:
            return s.zPosition;
        case LayerProperty::Transform:
            return s.transform;
        case LayerProperty::SublayerTransform:
            return s.sublayerTransform;
        case LayerProperty::Opacity:
            return s.opacity;
        case LayerProperty::BackgroundColor:
            return s.backgroundColor;
        case LayerProperty::CornerRadius:
            return s.cornerRadius;
        case LayerProperty::BorderWidth:
            return s.borderWidth;
        case LayerProperty::BorderColor:
            return s.borderColor;
        case LayerProperty::ShadowColor:
            return s.shadowColor;
        case LayerProperty::ShadowOpacity:
            return s.shadowOpacity;
        case LayerProperty::ShadowOffset:
            return s.shadowOffset;
        case LayerProperty::ShadowRadius:
            return s.shadowRadius;
    }
    return 0.0;
}

void Layer::write(LayerState& s, LayerProperty p, const Value& v) {
    switch (p) {
        case LayerProperty::Bounds:
            s.bounds = std::get<cg::Rect>(v);
            break;
        case LayerProperty::Position:
            s.position = std::get<cg::Point>(v);
            break;
        case LayerProperty::AnchorPoint:
            s.anchorPoint = std::get<cg::Point>(v);
            break;
        case LayerProperty::ZPosition:
            s.zPosition = std::get<double>(v);
            break;
        case LayerProperty::Transform:
            s.transform = std::get<cg::Transform3D>(v);
            break;
        case LayerProperty::SublayerTransform:
            s.sublayerTransform = std::get<cg::Transform3D>(v);
            break;
        case LayerProperty::Opacity:
            s.opacity = std::get<double>(v);
            break;
        case LayerProperty::BackgroundColor:
            s.backgroundColor = std::get<std::optional<Color>>(v);
            break;
        case LayerProperty::CornerRadius:
            s.cornerRadius = std::get<double>(v);
            break;
        case LayerProperty::BorderWidth:
            s.borderWidth = std::get<double>(v);
            break;
        case LayerProperty::BorderColor:
            s.borderColor = std::get<Color>(v);
            break;
        case LayerProperty::ShadowColor:
            s.shadowColor = std::get<Color>(v);
            break;
        case LayerProperty::ShadowOpacity:
            s.shadowOpacity = std::get<double>(v);
            break;
        case LayerProperty::ShadowOffset:
            s.shadowOffset = std::get<cg::Size>(v);
            break;
        case LayerProperty::ShadowRadius:
            s.shadowRadius = std::get<double>(v);
            break;
    }
}

namespace {
std::atomic<std::uint64_t> gChangeCount{0};
}

std::uint64_t Layer::changeCount() {
    return gChangeCount.load(std::memory_order_relaxed);
}

void Layer::noteChange() {
    gChangeCount.fetch_add(1, std::memory_order_relaxed);
}

void Layer::change(LayerProperty property, const Value& to) {
    Value from = read(model_, property);
    if (from == to) return;
    noteChange();
    Animator& animator = Animator::shared();
    // A view's layer animates inside an animation block, a plain layer inside an explicit
    // transaction whose actions are on; otherwise the change is made at once.
    if (view_ != nullptr && animator.shouldAnimate()) {
        Value shown = read(presentation(), property);
        write(model_, property, to);
        animator.record(*this, property, shown, to);
    } else if (view_ == nullptr && Transaction::animatesPlainLayers()) {
        Value shown = read(presentation(), property);
        write(model_, property, to);
        animator.recordInTransaction(*this, property, shown, to);
    } else {
        animator.remove(*this, property);
        write(model_, property, to);
    }
}

void Layer::setBounds(const cg::Rect& bounds) {
    cg::Size old = model_.bounds.size;
    change(LayerProperty::Bounds, bounds);
    if (old != bounds.size) {
        if (needsDisplayOnBoundsChange_) setNeedsDisplay();
        if (view_ != nullptr) view_->boundsSizeChanged(old, bounds.size);
    }
}

void Layer::setPosition(cg::Point position) {
    change(LayerProperty::Position, position);
}

void Layer::setAnchorPoint(cg::Point anchor) {
    change(LayerProperty::AnchorPoint, anchor);
}

void Layer::setFrame(const cg::Rect& frameIn) {
    cg::Rect frame = frameIn.standardized();
    cg::Size size = frame.size;
    if (!model_.transform.isIdentity()) {
        // The bounds that the transform turns into a box of this size.
        cg::AffineTransform linear = model_.transform.affine();
        linear.tx = linear.ty = 0;
        if (linear.isInvertible()) size = linear.inverted().apply(cg::Rect{{0, 0}, frame.size}).size;
    }
    cg::Point position{frame.origin.x + model_.anchorPoint.x * frame.size.width,
                       frame.origin.y + model_.anchorPoint.y * frame.size.height};
    setPosition(position);
    setBounds({model_.bounds.origin, size});
}

void Layer::setZPosition(double z) {
    change(LayerProperty::ZPosition, z);
}
void Layer::setTransform(const cg::Transform3D& t) {
    change(LayerProperty::Transform, t);
}
void Layer::setSublayerTransform(const cg::Transform3D& t) {
    change(LayerProperty::SublayerTransform, t);
}
void Layer::setHidden(bool hidden) {
    if (model_.hidden != hidden) noteChange();
    model_.hidden = hidden;
}
void Layer::setOpacity(double opacity) {
    change(LayerProperty::Opacity, std::clamp(opacity, 0.0, 1.0));
}
void Layer::setMasksToBounds(bool masks) {
    if (model_.masksToBounds != masks) noteChange();
    model_.masksToBounds = masks;
}
void Layer::setBackgroundColor(const std::optional<Color>& color) {
    change(LayerProperty::BackgroundColor, color);
}
void Layer::setCornerRadius(double radius) {
    change(LayerProperty::CornerRadius, radius);
}
void Layer::setBorderWidth(double width) {
    change(LayerProperty::BorderWidth, width);
}
void Layer::setBorderColor(const Color& color) {
    change(LayerProperty::BorderColor, color);
}
void Layer::setShadowColor(const Color& color) {
    change(LayerProperty::ShadowColor, color);
}
void Layer::setShadowOpacity(double opacity) {
    change(LayerProperty::ShadowOpacity, std::clamp(opacity, 0.0, 1.0));
}
void Layer::setShadowOffset(cg::Size offset) {
    change(LayerProperty::ShadowOffset, offset);
}
void Layer::setShadowRadius(double radius) {
    change(LayerProperty::ShadowRadius, radius);
}

// ---------------------------------------------------------------- the tree

void Layer::detach() {
    auto super = superlayer_.lock();
    if (!super) return;
    auto& list = super->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& l) { return l.get() == this; }),
               list.end());
    superlayer_.reset();
    noteChange();
}

void Layer::insertAt(const std::shared_ptr<Layer>& layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    // A layer cannot go below itself.
    for (auto s = superlayer(); s; s = s->superlayer()) {
        if (s == layer) return;
    }
    auto keep = layer;
    if (layer->superlayer().get() == this) {
        auto it = std::find(sublayers_.begin(), sublayers_.end(), layer);
        auto old = static_cast<std::size_t>(it - sublayers_.begin());
        sublayers_.erase(it);
        if (old < index) --index;
    } else {
        layer->detach();
    }
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->superlayer_ = weak_from_this();
    noteChange();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    insertAt(layer, sublayers_.size() + 1);
}

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
    insertAt(layer, index);
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    if (it == sublayers_.end() || layer == sibling) {
        addSublayer(layer);
        return;
    }
    insertAt(layer, static_cast<std::size_t>(it - sublayers_.begin()) + 1);
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const std::shared_ptr<Layer>& sibling) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), sibling);
    if (it == sublayers_.end() || layer == sibling) {
        insertAt(layer, 0);
        return;
    }
    insertAt(layer, static_cast<std::size_t>(it - sublayers_.begin()));
}

void Layer::replaceSublayer(const std::shared_ptr<Layer>& old, const std::shared_ptr<Layer>& replacement) {
    auto it = std::find(sublayers_.begin(), sublayers_.end(), old);
    if (it == sublayers_.end() || !replacement || old == replacement) return;
    auto index = static_cast<std::size_t>(it - sublayers_.begin());
    old->detach();
    insertAt(replacement, index);
}

void Layer::removeFromSuperlayer() {
    detach();
}

// ---------------------------------------------------------------- drawing

void Layer::drawInContext(cg::Context& context) {
    if (view_ != nullptr) view_->drawRect(context, model_.bounds);
}

void Layer::drawOwnContent(cg::Context& context, const LayerState& state) {
    (void)context;
    (void)state;
}

void Layer::setNeedsDisplay() {
    needsDisplay_ = true;
    noteChange();
}

void Layer::setNeedsDisplayInRect(const cg::Rect& rect) {
    (void)rect;
    needsDisplay_ = true;
    noteChange();
}

void Layer::renderInContext(cg::Context& context) {
    LayerRenderer::renderContents(*this, context);
}

// ---------------------------------------------------------------- coordinates

cg::Transform3D Layer::transformToSuperlayer() const {
    cg::Transform3D t = model_.toSuperlayer();
    if (auto super = superlayer()) {
        const LayerState& s = super->model_;
        if (!s.sublayerTransform.isIdentity()) {
            cg::Point a{s.bounds.origin.x + s.anchorPoint.x * s.bounds.size.width,
                        s.bounds.origin.y + s.anchorPoint.y * s.bounds.size.height};
            t = t.concatenated(cg::Transform3D::makeTranslation(-a.x, -a.y, 0))
                    .concatenated(s.sublayerTransform)
                    .concatenated(cg::Transform3D::makeTranslation(a.x, a.y, 0));
        }
    }
    return flatten(t);
}

cg::Transform3D Layer::transformToRoot() const {
    cg::Transform3D t;
    for (const Layer* l = this; l->superlayer(); l = l->superlayer().get()) {
        t = t.concatenated(l->transformToSuperlayer());
    }
    return t;
}

cg::Point Layer::convertPointToLayer(cg::Point p, const Layer* layer) const {
    cg::Point inRoot = transformToRoot().apply(p);
    if (layer == nullptr) return inRoot;
    return unproject(layer->transformToRoot(), inRoot).value_or(inRoot);
}

cg::Point Layer::convertPointFromLayer(cg::Point p, const Layer* layer) const {
    cg::Point inRoot = layer ? layer->transformToRoot().apply(p) : p;
    return unproject(transformToRoot(), inRoot).value_or(inRoot);
}

cg::Rect Layer::convertRectToLayer(const cg::Rect& r, const Layer* layer) const {
    cg::Rect inRoot = mapRect(transformToRoot(), r);
    if (layer == nullptr) return inRoot;
    return unmapRect(layer->transformToRoot(), inRoot);
}

cg::Rect Layer::convertRectFromLayer(const cg::Rect& r, const Layer* layer) const {
    cg::Rect inRoot = layer ? mapRect(layer->transformToRoot(), r) : r;
    return unmapRect(transformToRoot(), inRoot);
}

bool Layer::containsPoint(cg::Point p) const {
    return model_.bounds.contains(p);
}

std::shared_ptr<Layer> Layer::hitTest(cg::Point pointInSuperlayer) {
    if (model_.hidden || model_.opacity <= 0) return nullptr;
    auto local = unproject(transformToSuperlayer(), pointInSuperlayer);
    if (!local) return nullptr;
    bool inside = containsPoint(*local);
    if (!inside && model_.masksToBounds) return nullptr;
    // Front to back: the highest zPosition first, later sublayers before earlier ones.
    std::vector<std::shared_ptr<Layer>> order = sublayers_;
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a->model_.zPosition < b->model_.zPosition; });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (auto hit = (*it)->hitTest(*local)) return hit;
    }
    return inside ? shared_from_this() : nullptr;
}

// ---------------------------------------------------------------- animations

LayerState Layer::presentation() const {
    return Animator::shared().presentation(*this);
}

bool Layer::hasAnimations() const {
    return !running_.empty();
}

void Layer::removeAllAnimations() {
    Animator::shared().remove(*this);
}

void Layer::removeAllAnimationsInTree() {
    removeAllAnimations();
    for (auto& s : sublayers_) s->removeAllAnimationsInTree();
}

}  // namespace ui
