#include "platform/uikit/View.h"

#include "platform/uikit/TiledLayer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Animator.h"
#include "platform/uikit/MotionEffect.h"
#include "platform/uikit/Rendering.h"

namespace ui {
namespace {

View::GestureRecognizerHook& recognizerHook() {
    static View::GestureRecognizerHook hook = nullptr;
    return hook;
}

View::TraitCollectionHook& traitHook() {
    static View::TraitCollectionHook hook = nullptr;
    return hook;
}

// Views marked by setNeedsLayout(), laid out by one pass on the main run loop, each queued once
// until the pass takes it. A view that goes before the pass leaves an expired entry; expired
// entries are dropped before the list grows, since an entry's weak reference keeps the dead
// view's memory (made together with its reference count) until the pass, and code that builds
// many views between two passes (rows built while scrolling) would pile them up.
struct LayoutQueue {
    // The queued views in the order they were marked, and their weak references by address
    // (the reference tells the queued view from a later one made at the same address after it
    // went: then it has expired and is replaced, keeping the view's place).
    std::vector<const View*> order;
    std::unordered_map<const View*, std::weak_ptr<Responder>> queued;
    bool scheduled = false;

    bool contains(const View* view) const {
        auto it = queued.find(view);
        return it != queued.end() && !it->second.expired();
    }

    void add(const View* view, std::weak_ptr<Responder> weak) {
        auto [it, added] = queued.try_emplace(view);
        it->second = std::move(weak);
        if (!added) return;
        if (order.size() == order.capacity() && !order.empty()) {
            dropExpired();
            // Grown when most entries are live, so that a purge is paid for by many adds.
            if (order.size() > order.capacity() / 2) order.reserve(order.capacity() * 2);
        }
        order.push_back(view);
    }

    void dropExpired() {
        std::erase_if(queued, [](const auto& entry) { return entry.second.expired(); });
        std::erase_if(order, [this](const View* v) { return !queued.count(v); });
    }
};

LayoutQueue& layoutQueue() {
    static LayoutQueue q;
    return q;
}

void runLayoutPass() {
    auto& q = layoutQueue();
    q.scheduled = false;
    auto order = std::move(q.order);
    auto queued = std::move(q.queued);
    q.order.clear();
    q.queued.clear();
    std::vector<std::shared_ptr<View>> roots;
    for (const View* marked : order) {
        auto v = std::static_pointer_cast<View>(queued[marked].lock());
        if (!v) continue;
        while (auto s = v->superview()) v = s;
        if (std::find(roots.begin(), roots.end(), v) == roots.end()) roots.push_back(v);
    }
    for (auto& r : roots) r->layoutIfNeeded();
}

ContentsGravity gravityFor(ViewContentMode mode) {
    // Layers name top and bottom the y-up way (see ContentsGravity).
    switch (mode) {
        case ViewContentMode::ScaleToFill:
        case ViewContentMode::Redraw:
            return ContentsGravity::Resize;
        case ViewContentMode::ScaleAspectFit:
            return ContentsGravity::ResizeAspect;
        case ViewContentMode::ScaleAspectFill:
            return ContentsGravity::ResizeAspectFill;
        case ViewContentMode::Center:
            return ContentsGravity::Center;
        case ViewContentMode::Top:
            return ContentsGravity::Bottom;
        case ViewContentMode::Bottom:
            return ContentsGravity::Top;
        case ViewContentMode::Left:
            return ContentsGravity::Left;
        case ViewContentMode::Right:
            return ContentsGravity::Right;
        case ViewContentMode::TopLeft:
            return ContentsGravity::BottomLeft;
        case ViewContentMode::TopRight:
            return ContentsGravity::BottomRight;
        case ViewContentMode::BottomLeft:
            return ContentsGravity::TopLeft;
        case ViewContentMode::BottomRight:
            return ContentsGravity::TopRight;
    }
    return ContentsGravity::Resize;
}

// Spreads `delta` over the flexible parts of one axis in proportion to their sizes (evenly
// when they are all zero). Returns the changes of the leading margin and of the size.
std::pair<double, double> distribute(double delta, bool flexLead, bool flexSize, bool flexTrail, double lead,
                                     double size, double trail) {
    int count = int(flexLead) + int(flexSize) + int(flexTrail);
    if (count == 0 || delta == 0) return {0, 0};
    double pl = flexLead ? std::max(0.0, lead) : 0;
    double ps = flexSize ? std::max(0.0, size) : 0;
    double pt = flexTrail ? std::max(0.0, trail) : 0;
    double total = pl + ps + pt;
    if (total <= 0) {
        double share = delta / count;
        return {flexLead ? share : 0, flexSize ? share : 0};
    }
    return {delta * pl / total, delta * ps / total};
}

}  // namespace

View::View() : View(cg::Rect{}, nullptr) {}

View::View(const cg::Rect& frame) : View(frame, nullptr) {}

View::View(const cg::Rect& frame, std::shared_ptr<Layer> layer)
    : layer_(layer ? std::move(layer) : std::make_shared<Layer>()) {
    layer_->setFrame(frame);
    layer_->attachView(this);
}

View::~View() {
    for (auto& r : recognizers_) {
        if (recognizerHook() && r) recognizerHook()(*r, nullptr);
    }
    for (auto& s : subviews_) {
        s->superview_.reset();
        s->layer_->detach();
    }
    layer_->attachView(nullptr);
}

// ---------------------------------------------------------------- geometry

cg::Rect View::frame() const {
    return layer_->frame();
}
void View::setFrame(const cg::Rect& frame) {
    layer_->setFrame(frame);
}
cg::Rect View::bounds() const {
    return layer_->bounds();
}
void View::setBounds(const cg::Rect& bounds) {
    layer_->setBounds(bounds);
}
cg::Point View::center() const {
    return layer_->position();
}
void View::setCenter(cg::Point center) {
    layer_->setPosition(center);
}
cg::AffineTransform View::transform() const {
    return layer_->affineTransform();
}
void View::setTransform(const cg::AffineTransform& t) {
    layer_->setAffineTransform(t);
}

std::shared_ptr<View> View::viewWithTag(int tag) {
    if (tag_ == tag) return sharedView();
    for (auto& s : subviews_) {
        if (auto v = s->viewWithTag(tag)) return v;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the tree

std::shared_ptr<View> View::windowView() const {
    for (const View* v = this; v != nullptr;) {
        if (v->isWindow()) return std::const_pointer_cast<View>(v->sharedView());
        auto s = v->superview_.lock();
        v = s.get();
    }
    return nullptr;
}

bool View::isDescendantOfView(const View* view) const {
    if (view == nullptr) return false;
    for (const View* v = this; v != nullptr;) {
        if (v == view) return true;
        auto s = v->superview_.lock();
        v = s.get();
    }
    return false;
}

void View::notifyWillMoveToWindow(View* newWindow) {
    willMoveToWindow(newWindow);
    auto subs = subviews_;
    for (auto& s : subs) s->notifyWillMoveToWindow(newWindow);
}

void View::notifyDidMoveToWindow() {
    didMoveToWindow();
    auto subs = subviews_;
    for (auto& s : subs) s->notifyDidMoveToWindow();
}

void View::notifyTintChanged() {
    tintColorDidChange();
    for (auto& s : subviews_) {
        if (!s->tintColor_) s->notifyTintChanged();
    }
}

void View::insertSubviewAt(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    auto keep = view;
    if (view->superview_.lock().get() == this) {
        // Only the order changes.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        auto old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (old < index) --index;
    } else {
        std::shared_ptr<View> oldWindow = view->windowView();
        std::shared_ptr<View> newWindow = windowView();
        Color oldTint = view->tintColor();
        view->willMoveToSuperview(this);
        if (oldWindow != newWindow) view->notifyWillMoveToWindow(newWindow.get());
        if (auto old = view->superview()) {
            old->willRemoveSubview(view.get());
            auto& list = old->subviews_;
            list.erase(std::remove(list.begin(), list.end(), view), list.end());
            old->setNeedsLayout();
        }
        view->layer_->detach();
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        view->superview_ = std::static_pointer_cast<View>(shared_from_this());
        // The layer goes below the layer of the subview that now follows it.
        if (index + 1 < subviews_.size()) {
            layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_);
        } else {
            layer_->addSublayer(view->layer_);
        }
        view->setNeedsLayout();
        setNeedsLayout();
        if (oldWindow != newWindow) view->notifyDidMoveToWindow();
        view->didMoveToSuperview();
        didAddSubview(view.get());
        if (!view->tintColor_ && view->tintColor() != oldTint) view->notifyTintChanged();
        return;
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    if (index + 1 < subviews_.size()) {
        layer_->insertSublayerBelow(view->layer_, subviews_[index + 1]->layer_);
    } else {
        layer_->addSublayer(view->layer_);
    }
}

void View::addSubview(const std::shared_ptr<View>& view) {
    insertSubviewAt(view, std::numeric_limits<std::size_t>::max());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    insertSubviewAt(view, index);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end() || view == sibling) {
        addSubview(view);
        return;
    }
    insertSubviewAt(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end() || view == sibling) {
        insertSubviewAt(view, 0);
        return;
    }
    insertSubviewAt(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::detachFromSuperview(bool notify) {
    auto super = superview();
    if (!super) return;
    auto keep = weak_from_this().lock();
    std::shared_ptr<View> oldWindow = windowView();
    if (notify) {
        // The first responder does not stay in a view that leaves.
        if (auto first = Responder::currentFirstResponder()) {
            if (auto fv = std::dynamic_pointer_cast<View>(first); fv && fv->isDescendantOfView(this)) {
                fv->resignFirstResponder();
            }
        }
        super->willRemoveSubview(this);
        willMoveToSuperview(nullptr);
        if (oldWindow) notifyWillMoveToWindow(nullptr);
    }
    auto& list = super->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }),
               list.end());
    layer_->detach();
    superview_.reset();
    layer_->removeAllAnimationsInTree();
    super->setNeedsLayout();
    if (notify) {
        if (oldWindow) notifyDidMoveToWindow();
        didMoveToSuperview();
    }
}

void View::removeFromSuperview() {
    detachFromSuperview(true);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.push_back(view);
    layer_->addSublayer(view->layer_);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), view);
    layer_->insertSublayer(view->layer_, 0);
}

void View::exchangeSubview(std::size_t index1, std::size_t index2) {
    if (index1 >= subviews_.size() || index2 >= subviews_.size() || index1 == index2) return;
    auto& layers = layer_->sublayers_;
    auto l1 = std::find(layers.begin(), layers.end(), subviews_[index1]->layer_);
    auto l2 = std::find(layers.begin(), layers.end(), subviews_[index2]->layer_);
    if (l1 != layers.end() && l2 != layers.end()) std::iter_swap(l1, l2);
    std::swap(subviews_[index1], subviews_[index2]);
}

void View::setViewControllerLinks(std::weak_ptr<ViewController> controller,
                                  std::weak_ptr<Responder> asResponder) {
    viewController_ = std::move(controller);
    viewControllerResponder_ = std::move(asResponder);
}

// ---------------------------------------------------------------- appearance

bool View::isHidden() const {
    return layer_->isHidden();
}
void View::setHidden(bool hidden) {
    layer_->setHidden(hidden);
}
double View::alpha() const {
    return layer_->opacity();
}
void View::setAlpha(double alpha) {
    layer_->setOpacity(alpha);
}
std::optional<Color> View::backgroundColor() const {
    return layer_->backgroundColor();
}
void View::setBackgroundColor(const std::optional<Color>& color) {
    layer_->setBackgroundColor(color);
}
bool View::clipsToBounds() const {
    return layer_->masksToBounds();
}
void View::setClipsToBounds(bool clips) {
    layer_->setMasksToBounds(clips);
}

Color View::tintColor() const {
    for (const View* v = this; v != nullptr;) {
        if (v->tintColor_) return *v->tintColor_;
        auto s = v->superview_.lock();
        v = s.get();
    }
    return Color::systemBlue();
}

void View::setTintColor(const std::optional<Color>& color) {
    if (color == tintColor_) return;
    Color before = tintColor();
    tintColor_ = color;
    if (tintColor() != before) notifyTintChanged();
}

void View::setContentMode(ViewContentMode mode) {
    contentMode_ = mode;
    layer_->setContentsGravity(gravityFor(mode));
}

// ---------------------------------------------------------------- input

std::shared_ptr<View> View::hitTest(cg::Point point, Event* event) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    auto subs = subviews_;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        cg::Point p = (*it)->convertPointFromView(point, this);
        if (auto hit = (*it)->hitTest(p, event)) return hit;
    }
    return sharedView();
}

bool View::pointInside(cg::Point point, Event* event) {
    (void)event;
    return bounds().contains(point);
}

TraitCollection View::traitCollection() const {
    if (auto hook = traitHook()) {
        for (const View* v = this; v;) {
            if (auto answer = hook(*v)) return *answer;
            auto super = v->superview_.lock();
            v = super.get();  // the tree holds it meanwhile
        }
    }
    // No controllers linked: the system appearance on a regular pad.
    TraitCollection t;
    t.userInterfaceStyle = systemUserInterfaceStyle();
    t.horizontalSizeClass = UserInterfaceSizeClass::Regular;
    t.verticalSizeClass = UserInterfaceSizeClass::Regular;
    t.userInterfaceIdiom = UserInterfaceIdiom::Pad;
    t.displayScale = 1;
    return t;
}

void View::setTraitCollectionHook(TraitCollectionHook hook) {
    traitHook() = hook;
}

void View::setGestureRecognizerHook(GestureRecognizerHook hook) {
    recognizerHook() = hook;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizers_.push_back(recognizer);
    if (recognizerHook()) recognizerHook()(*recognizer, this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    auto keep = *it;
    recognizers_.erase(it);
    if (recognizerHook()) recognizerHook()(*keep, nullptr);
}

void View::addMotionEffect(const std::shared_ptr<MotionEffect>& effect) {
    if (effect && std::find(motionEffects_.begin(), motionEffects_.end(), effect) == motionEffects_.end()) {
        motionEffects_.push_back(effect);
    }
}

void View::removeMotionEffect(const std::shared_ptr<MotionEffect>& effect) {
    motionEffects_.erase(std::remove(motionEffects_.begin(), motionEffects_.end(), effect),
                         motionEffects_.end());
}

std::shared_ptr<Responder> View::nextResponder() const {
    if (auto vc = viewControllerResponder_.lock()) return vc;
    return superview();
}

bool View::endEditing(bool force) {
    auto first = Responder::currentFirstResponder();
    auto fv = std::dynamic_pointer_cast<View>(first);
    if (!fv || !fv->isDescendantOfView(this)) return true;
    if (!force) return fv->resignFirstResponder();
    setResignationForced(true);
    fv->resignFirstResponder();
    // A subclass that still refuses loses the first responder all the same.
    if (fv->isFirstResponder()) fv->Responder::resignFirstResponder();
    setResignationForced(false);
    return !fv->isFirstResponder();
}

// ---------------------------------------------------------------- layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    auto& q = layoutQueue();
    if (!q.contains(this)) {
        auto self = weak_from_this();
        if (self.expired()) return;
        q.add(this, std::move(self));
    }
    if (!q.scheduled) {
        q.scheduled = true;
        ns::RunLoop::main().perform(runLayoutPass);
    }
}

void View::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    auto subs = subviews_;
    for (auto& s : subs) {
        if (s->superview_.lock().get() == this) s->layoutIfNeeded();
    }
}

cg::Size View::sizeThatFits(cg::Size size) const {
    (void)size;
    return bounds().size;
}

void View::sizeToFit() {
    cg::Size s = sizeThatFits(bounds().size);
    cg::Rect f = frame();
    setFrame({f.origin, s});
}

void View::boundsSizeChanged(cg::Size oldSize, cg::Size newSize) {
    setNeedsLayout();
    if (contentMode_ == ViewContentMode::Redraw) setNeedsDisplay();
    if (autoresizesSubviews_) {
        auto subs = subviews_;
        for (auto& s : subs) s->autoresize(oldSize, newSize);
    }
}

void View::autoresize(cg::Size oldSuper, cg::Size newSuper) {
    unsigned m = autoresizingMask_;
    if (m == ViewAutoresizing::None) return;
    cg::Rect f = frame();
    auto [dx, dw] = distribute(newSuper.width - oldSuper.width, m & ViewAutoresizing::FlexibleLeftMargin,
                               m & ViewAutoresizing::FlexibleWidth, m & ViewAutoresizing::FlexibleRightMargin,
                               f.minX(), f.width(), oldSuper.width - f.maxX());
    auto [dy, dh] =
        distribute(newSuper.height - oldSuper.height, m & ViewAutoresizing::FlexibleTopMargin,
                   m & ViewAutoresizing::FlexibleHeight, m & ViewAutoresizing::FlexibleBottomMargin, f.minY(),
                   f.height(), oldSuper.height - f.maxY());
    if (dx == 0 && dw == 0 && dy == 0 && dh == 0) return;
    setFrame({f.minX() + dx, f.minY() + dy, std::max(0.0, f.width() + dw), std::max(0.0, f.height() + dh)});
}

// ---------------------------------------------------------------- drawing

void View::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)context;
    (void)rect;
}

void View::setNeedsDisplay() {
    // A tiled backing layer drops its tiles.
    if (auto* tiled = dynamic_cast<TiledLayer*>(layer_.get())) {
        tiled->setNeedsDisplay();
        return;
    }
    layer_->setNeedsDisplay();
}
void View::setNeedsDisplayInRect(const cg::Rect& rect) {
    if (auto* tiled = dynamic_cast<TiledLayer*>(layer_.get())) {
        tiled->setNeedsDisplayInRect(rect);
        return;
    }
    layer_->setNeedsDisplayInRect(rect);
}
bool View::needsDisplay() const {
    return layer_->needsDisplay();
}

ImagePtr View::snapshotImage(double scale) {
    return renderViewToImage(*this, scale);
}

// ---------------------------------------------------------------- coordinates

namespace {

const Layer* targetLayer(const View& self, const View* view) {
    if (view != nullptr) return view->layer().get();
    auto w = self.windowView();
    return w ? w->layer().get() : nullptr;
}

}  // namespace

cg::Point View::convertPointToView(cg::Point point, const View* view) const {
    return layer_->convertPointToLayer(point, targetLayer(*this, view));
}

cg::Point View::convertPointFromView(cg::Point point, const View* view) const {
    return layer_->convertPointFromLayer(point, targetLayer(*this, view));
}

cg::Rect View::convertRectToView(const cg::Rect& rect, const View* view) const {
    return layer_->convertRectToLayer(rect, targetLayer(*this, view));
}

cg::Rect View::convertRectFromView(const cg::Rect& rect, const View* view) const {
    return layer_->convertRectFromLayer(rect, targetLayer(*this, view));
}

// ---------------------------------------------------------------- animations

void View::animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    Animator::Settings s;
    s.duration = duration;
    s.delay = delay;
    s.options = options;
    s.curve = ViewAnimationOptions::curveOf(options);
    if (options & ViewAnimationOptions::Repeat) s.repeatCount = std::numeric_limits<double>::infinity();
    s.autoreverses = (options & ViewAnimationOptions::Autoreverse) != 0;
    s.beginsFromCurrentState = (options & ViewAnimationOptions::BeginFromCurrentState) != 0;
    s.completion = std::move(completion);
    Animator& a = Animator::shared();
    a.open(std::move(s));
    if (animations) animations();
    a.commit();
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion) {
    animate(duration, 0, ViewAnimationOptions::None, animations, std::move(completion));
}

void View::transition(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                      unsigned options, std::function<void(bool)> completion) {
    if (options & ViewAnimationOptions::ShowHideTransitionViews) {
        if (from) from->setHidden(true);
        if (to) to->setHidden(false);
    } else if (from) {
        if (auto super = from->superview()) {
            auto& subs = super->subviews();
            auto index = static_cast<std::size_t>(std::find(subs.begin(), subs.end(), from) - subs.begin());
            from->removeFromSuperview();
            if (to) super->insertSubview(to, index);
        }
    }
    Animator::shared().wait(Animator::shared().isEnabled() ? duration : 0, std::move(completion));
}

void View::transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
                              const std::function<void()>& animations, std::function<void(bool)> completion) {
    (void)view;
    // The content change is shown by the transition, not animated property by property.
    Animator& a = Animator::shared();
    bool animated = (options & ViewAnimationOptions::AllowAnimatedContent) != 0;
    if (!animated) a.pushDisabled();
    if (animations) animations();
    if (!animated) a.popDisabled();
    a.wait(a.isEnabled() ? duration : 0, std::move(completion));
}

void View::beginAnimations(const std::string& animationID, void* context) {
    Animator::Settings s;
    s.animationID = animationID;
    s.context = context;
    Animator::shared().open(std::move(s));
}

void View::commitAnimations() {
    Animator::shared().commit();
}

void View::setAnimationDuration(double seconds) {
    if (auto* s = Animator::shared().current()) s->duration = seconds;
}

void View::setAnimationDelay(double seconds) {
    if (auto* s = Animator::shared().current()) s->delay = seconds;
}

void View::setAnimationCurve(ViewAnimationCurve curve) {
    if (auto* s = Animator::shared().current()) s->curve = curve;
}

void View::setAnimationRepeatCount(double count) {
    if (auto* s = Animator::shared().current()) s->repeatCount = count;
}

void View::setAnimationRepeatAutoreverses(bool on) {
    if (auto* s = Animator::shared().current()) s->autoreverses = on;
}

void View::setAnimationBeginsFromCurrentState(bool on) {
    if (auto* s = Animator::shared().current()) s->beginsFromCurrentState = on;
}

void View::setAnimationDelegate(const std::weak_ptr<AnimationDelegate>& delegate) {
    if (auto* s = Animator::shared().current()) s->delegate = delegate;
}

void View::setAnimationWillStartSelector(std::function<void(const std::string&, void*)> handler) {
    if (auto* s = Animator::shared().current()) s->willStart = std::move(handler);
}

void View::setAnimationDidStopSelector(std::function<void(const std::string&, bool, void*)> handler) {
    if (auto* s = Animator::shared().current()) s->didStop = std::move(handler);
}

void View::setAnimationsEnabled(bool on) {
    Animator::shared().setEnabled(on);
}
bool View::areAnimationsEnabled() {
    return Animator::shared().isEnabled();
}

void View::performWithoutAnimation(const std::function<void()>& actions) {
    Animator& a = Animator::shared();
    a.pushDisabled();
    if (actions) actions();
    a.popDisabled();
}

}  // namespace ui
