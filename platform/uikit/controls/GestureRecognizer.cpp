#include "platform/uikit/controls/GestureRecognizer.h"

#include <algorithm>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/TouchDispatcher.h"

namespace ui {
namespace {

bool isRecognizing(GestureRecognizerState s) {
    return s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed;
}

cg::Point centroid(const TouchSet& touches, const View* view) {
    if (touches.empty()) return {};
    double x = 0, y = 0;
    for (const auto& t : touches) {
        cg::Point p = t->locationInView(view);
        x += p.x;
        y += p.y;
    }
    auto n = static_cast<double>(touches.size());
    return {x / n, y / n};
}

}  // namespace

void GestureRecognizer::installViewHook() {
    static const bool installed = [] {
        View::setGestureRecognizerHook([](GestureRecognizer& r, View* v) { r.attachToView(v); });
        return true;
    }();
    (void)installed;
}

GestureRecognizer::GestureRecognizer() {
    installViewHook();
}

GestureRecognizer::GestureRecognizer(Action action) : GestureRecognizer() {
    if (action) actions_.push_back(Target{nullptr, std::move(action)});
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(const void* target, Action action) {
    if (action) actions_.push_back(Target{target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target) {
    if (target == nullptr) {
        actions_.clear();
        return;
    }
    actions_.erase(
        std::remove_if(actions_.begin(), actions_.end(), [&](const Target& t) { return t.target == target; }),
        actions_.end());
}

std::shared_ptr<View> GestureRecognizer::view() const {
    if (viewShared_) return view_.lock();
    if (viewRaw_ == nullptr) return nullptr;
    // Attached while the view was still being built (not yet held by a shared_ptr).
    auto self = const_cast<GestureRecognizer*>(this);
    auto weak = viewRaw_->weak_from_this();
    if (weak.expired()) return nullptr;
    self->view_ = std::static_pointer_cast<View>(weak.lock());
    self->viewShared_ = true;
    return view_.lock();
}

void GestureRecognizer::attachToView(View* view) {
    if (view == nullptr) {
        if (isRecognizing(state_))
            setState(GestureRecognizerState::Cancelled);
        else if (state_ == GestureRecognizerState::Possible && engaged_)
            setState(GestureRecognizerState::Failed);
        TouchDispatcher::shared().recognizerWithdrawn(*this);
        viewRaw_ = nullptr;
        view_.reset();
        viewShared_ = false;
        return;
    }
    viewRaw_ = view;
    auto weak = view->weak_from_this();
    viewShared_ = !weak.expired();
    view_ = viewShared_ ? std::static_pointer_cast<View>(weak.lock()) : std::weak_ptr<View>{};
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) {
        if (isRecognizing(state_))
            setState(GestureRecognizerState::Cancelled);
        else if (state_ == GestureRecognizerState::Possible && engaged_)
            setState(GestureRecognizerState::Failed);
        TouchDispatcher::shared().recognizerWithdrawn(*this);
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (!other || other.get() == this) return;
    for (const auto& w : requiredToFail_) {
        if (w.lock() == other) return;
    }
    requiredToFail_.push_back(other);
}

cg::Point GestureRecognizer::locationInView(const View* view) const {
    return centroid(touches_.empty() ? lastTouches_ : touches_, view);
}

cg::Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
    const TouchSet& set = touches_.empty() ? lastTouches_ : touches_;
    if (index >= set.size()) return {};
    return set[index]->locationInView(view);
}

bool GestureRecognizer::canPreventGestureRecognizer(const GestureRecognizer& other) const {
    (void)other;
    return true;
}

bool GestureRecognizer::canBePreventedByGestureRecognizer(const GestureRecognizer& other) const {
    (void)other;
    return true;
}

bool GestureRecognizer::shouldRequireFailureOfGestureRecognizer(const GestureRecognizer& other) const {
    (void)other;
    return false;
}

bool GestureRecognizer::shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer& other) const {
    (void)other;
    return false;
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

void GestureRecognizer::touchesMoved(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

void GestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

void GestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

void GestureRecognizer::reset() {}

void GestureRecognizer::ignoreTouch(const std::shared_ptr<Touch>& touch, Event* event) {
    (void)event;
    if (touch) TouchDispatcher::shared().recognizerIgnoredTouch(*this, touch);
}

void GestureRecognizer::setState(GestureRecognizerState state) {
    TouchDispatcher::shared().recognizerRequestedState(*this, state);
}

void GestureRecognizer::sendActions() {
    auto keep = weak_from_this().lock();
    auto due = actions_;  // an action may add or remove actions
    for (const auto& t : due) t.action(*this);
}

}  // namespace ui
