#include "platform/uikit/controllers/PopoverPresentationController.h"

#include <algorithm>

#include "platform/graphics/Context.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/BarButtonItem.h"

namespace ui {

namespace {

constexpr double kCornerRadius = 13;

// The triangle between the popover and its anchor, pointing at the anchor.
class PopoverArrowView : public View {
public:
    PopoverArrowView() { setBackgroundColor(std::nullopt); }
    unsigned direction = PopoverArrowDirection::Up;
    Color fill = Color::white(1);

    void drawRect(cg::Context& ctx, const cg::Rect& rect) override {
        (void)rect;
        cg::Rect b = bounds();
        ctx.setFillColor(fill);
        ctx.beginPath();
        switch (direction) {
            case PopoverArrowDirection::Up:
                ctx.moveTo(b.minX(), b.maxY());
                ctx.addLineTo(b.midX(), b.minY());
                ctx.addLineTo(b.maxX(), b.maxY());
                break;
            case PopoverArrowDirection::Down:
                ctx.moveTo(b.minX(), b.minY());
                ctx.addLineTo(b.midX(), b.maxY());
                ctx.addLineTo(b.maxX(), b.minY());
                break;
            case PopoverArrowDirection::Left:
                ctx.moveTo(b.maxX(), b.minY());
                ctx.addLineTo(b.minX(), b.midY());
                ctx.addLineTo(b.maxX(), b.maxY());
                break;
            default:
                ctx.moveTo(b.minX(), b.minY());
                ctx.addLineTo(b.maxX(), b.midY());
                ctx.addLineTo(b.minX(), b.maxY());
                break;
        }
        ctx.closePath();
        ctx.fillPath();
    }
};

}  // namespace

PopoverPresentationController::PopoverPresentationController(const std::shared_ptr<ViewController>& presented)
    : PresentationController(presented, ModalPresentationStyle::Popover) {}

PopoverPresentationController::~PopoverPresentationController() = default;

void PopoverPresentationController::setPopoverDelegate(
    const std::shared_ptr<PopoverPresentationControllerDelegate>& delegate) {
    popoverDelegate_ = delegate;
    delegate_ = delegate;
}

std::shared_ptr<PopoverPresentationControllerDelegate> PopoverPresentationController::popoverDelegate()
    const {
    if (auto d = popoverDelegate_.lock()) return d;
    return std::dynamic_pointer_cast<PopoverPresentationControllerDelegate>(delegate_.lock());
}

std::optional<cg::Rect> PopoverPresentationController::anchorRect() const {
    auto target = container_ ? container_.get() : nullptr;
    if (barButtonItem_) {
        // The view the bar made for the item, once it is in a window.
        if (auto itemView = barButtonItem_->view(); itemView && itemView->windowView()) {
            return itemView->convertRectToView(itemView->bounds(), target);
        }
    }
    auto source = sourceView_.lock();
    if (!source) return std::nullopt;
    // No rectangle given: the whole source view.
    cg::Rect r = sourceRect_ == cg::Rect::zero() ? source->bounds() : sourceRect_;
    return source->convertRectToView(r, target);
}

PopoverPresentationController::Placement PopoverPresentationController::place(const cg::Rect& b) const {
    cg::Size content{320, 480};
    if (auto vc = presented_.lock()) {
        cg::Size p = vc->preferredContentSize();
        if (p.width > 0) content.width = p.width;
        if (p.height > 0) content.height = p.height;
    }
    const double minX = b.minX() + kMargin, maxX = b.maxX() - kMargin;
    const double minY = b.minY() + kMargin, maxY = b.maxY() - kMargin;
    content.width = std::min(content.width, maxX - minX);
    content.height = std::min(content.height, maxY - minY);

    auto clampX = [&](double x, double w) { return std::clamp(x, minX, std::max(minX, maxX - w)); };
    auto clampY = [&](double y, double h) { return std::clamp(y, minY, std::max(minY, maxY - h)); };

    std::optional<cg::Rect> anchorOpt = anchorRect();
    cg::Rect anchor = anchorOpt ? *anchorOpt : cg::Rect(b.midX() - 1, b.midY() - 1, 2, 2);
    unsigned permitted = permittedArrowDirections_ & PopoverArrowDirection::Any;
    if (permitted == 0 || !anchorOpt) {
        double x = clampX(anchor.midX() - content.width / 2, content.width);
        double y = clampY(anchor.midY() - content.height / 2, content.height);
        return {{x, y, content.width, content.height}, PopoverArrowDirection::Unknown};
    }

    struct Candidate {
        unsigned direction;
        double availW, availH;
    };
    const Candidate candidates[] = {
        {PopoverArrowDirection::Up, maxX - minX, maxY - (anchor.maxY() + kArrowHeight)},
        {PopoverArrowDirection::Down, maxX - minX, (anchor.minY() - kArrowHeight) - minY},
        {PopoverArrowDirection::Left, maxX - (anchor.maxX() + kArrowHeight), maxY - minY},
        {PopoverArrowDirection::Right, (anchor.minX() - kArrowHeight) - minX, maxY - minY},
    };
    const Candidate* chosen = nullptr;
    const Candidate* roomiest = nullptr;
    for (const auto& c : candidates) {
        if (!(permitted & c.direction)) continue;
        if (c.availW >= content.width && c.availH >= content.height) {
            chosen = &c;
            break;
        }
        auto area = [&](const Candidate& k) {
            return std::max(0.0, std::min(k.availW, content.width)) *
                   std::max(0.0, std::min(k.availH, content.height));
        };
        if (!roomiest || area(c) > area(*roomiest)) roomiest = &c;
    }
    if (!chosen) chosen = roomiest;
    cg::Size s{std::max(0.0, std::min(content.width, chosen->availW)),
               std::max(0.0, std::min(content.height, chosen->availH))};
    cg::Rect frame;
    switch (chosen->direction) {
        case PopoverArrowDirection::Up:
            frame = {clampX(anchor.midX() - s.width / 2, s.width), anchor.maxY() + kArrowHeight, s.width,
                     s.height};
            break;
        case PopoverArrowDirection::Down:
            frame = {clampX(anchor.midX() - s.width / 2, s.width), anchor.minY() - kArrowHeight - s.height,
                     s.width, s.height};
            break;
        case PopoverArrowDirection::Left:
            frame = {anchor.maxX() + kArrowHeight, clampY(anchor.midY() - s.height / 2, s.height), s.width,
                     s.height};
            break;
        default:
            frame = {anchor.minX() - kArrowHeight - s.width, clampY(anchor.midY() - s.height / 2, s.height),
                     s.width, s.height};
            break;
    }
    return {frame, chosen->direction};
}

cg::Rect PopoverPresentationController::frameOfPresentedViewInContainerView() const {
    cg::Rect b = container_ ? container_->bounds() : Screen::main().bounds();
    Placement p = place(b);
    arrowDirection_ = p.direction;
    return p.frame;
}

void PopoverPresentationController::prepareContainer() {
    backgroundView_ = std::make_shared<View>();
    backgroundView_->setUserInteractionEnabled(false);
    backgroundView_->layer()->setCornerRadius(kCornerRadius);
    backgroundView_->layer()->setShadowOpacity(0.25);
    backgroundView_->layer()->setShadowRadius(12);
    backgroundView_->layer()->setShadowOffset({0, 4});
    container_->addSubview(backgroundView_);
    auto arrow = std::make_shared<PopoverArrowView>();
    arrow->setUserInteractionEnabled(false);
    arrowView_ = arrow;
    container_->addSubview(arrowView_);
}

void PopoverPresentationController::layoutContainer() {
    if (!container_) return;
    cg::Rect frame = frameOfPresentedViewInContainerView();
    Color fill = backgroundColor_.value_or(Color::systemBackground());
    if (auto view = presentedView(); view && view->superview() == container_) {
        view->setFrame(frame);
        view->layer()->setCornerRadius(kCornerRadius);
        view->setClipsToBounds(true);
    }
    if (backgroundView_) {
        backgroundView_->setFrame(frame);
        backgroundView_->setBackgroundColor(fill);
    }
    if (auto arrow = std::dynamic_pointer_cast<PopoverArrowView>(arrowView_)) {
        auto anchorOpt = anchorRect();
        arrow->fill = fill;
        arrow->setHidden(arrowDirection_ == PopoverArrowDirection::Unknown || !anchorOpt);
        if (!arrow->isHidden()) {
            cg::Rect a = *anchorOpt;
            const double base = 2 * kArrowHeight;
            arrow->direction = arrowDirection_;
            switch (arrowDirection_) {
                case PopoverArrowDirection::Up:
                    arrow->setFrame({std::clamp(a.midX() - kArrowHeight, frame.minX() + kCornerRadius,
                                                frame.maxX() - kCornerRadius - base),
                                     frame.minY() - kArrowHeight, base, kArrowHeight});
                    break;
                case PopoverArrowDirection::Down:
                    arrow->setFrame({std::clamp(a.midX() - kArrowHeight, frame.minX() + kCornerRadius,
                                                frame.maxX() - kCornerRadius - base),
                                     frame.maxY(), base, kArrowHeight});
                    break;
                case PopoverArrowDirection::Left:
                    arrow->setFrame({frame.minX() - kArrowHeight,
                                     std::clamp(a.midY() - kArrowHeight, frame.minY() + kCornerRadius,
                                                frame.maxY() - kCornerRadius - base),
                                     kArrowHeight, base});
                    break;
                default:
                    arrow->setFrame({frame.maxX(),
                                     std::clamp(a.midY() - kArrowHeight, frame.minY() + kCornerRadius,
                                                frame.maxY() - kCornerRadius - base),
                                     kArrowHeight, base});
                    break;
            }
            arrow->setNeedsDisplay();
        }
    }
}

void PopoverPresentationController::animateIn(std::function<void()> done) {
    auto container = container_;
    if (!container) {
        done();
        return;
    }
    container->setAlpha(0);
    View::animate(
        kTransitionDuration, [container] { container->setAlpha(1); },
        [done = std::move(done)](bool) { done(); });
}

void PopoverPresentationController::animateOut(std::function<void()> done) {
    auto container = container_;
    if (!container) {
        done();
        return;
    }
    View::animate(
        kTransitionDuration, [container] { container->setAlpha(0); },
        [done = std::move(done)](bool) { done(); });
}

bool PopoverPresentationController::isPassthroughPoint(cg::Point windowPoint) const {
    for (const auto& v : passthroughViews_) {
        if (!v || !v->windowView()) continue;
        cg::Point local = v->convertPointFromView(windowPoint, nullptr);
        if (v->pointInside(local, nullptr)) return true;
    }
    return false;
}

void PopoverPresentationController::handleOutsideTap() {
    auto presented = presented_.lock();
    if (!presented || presented->transitionInFlight_ || presented->isBeingDismissed()) return;
    auto self = std::static_pointer_cast<PopoverPresentationController>(shared_from_this());
    auto popoverDelegate = this->popoverDelegate();
    if (popoverDelegate && !popoverDelegate->popoverPresentationControllerShouldDismissPopover(*this)) return;
    auto adaptive = delegate_.lock();
    if (adaptive && adaptive != popoverDelegate && !adaptive->presentationControllerShouldDismiss(*this))
        return;
    if (presented->isModalInPresentation()) {
        if (adaptive) adaptive->presentationControllerDidAttemptToDismiss(*this);
        return;
    }
    if (adaptive) adaptive->presentationControllerWillDismiss(*this);
    auto presenter = presenting_.lock();
    if (!presenter) return;
    presenter->dismissViewController(true, [self] {
        if (auto d = self->popoverDelegate()) d->popoverPresentationControllerDidDismissPopover(*self);
        auto adaptive = self->delegate_.lock();
        if (adaptive) adaptive->presentationControllerDidDismiss(*self);
        if (auto handler = std::move(self->outsideDismissHandler_)) handler();
    });
}

}  // namespace ui
