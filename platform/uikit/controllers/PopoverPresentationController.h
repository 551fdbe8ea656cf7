#pragma once
// A popover: the presented view floats next to an anchor (a rectangle of a source view, or a
// bar button item) with an arrow pointing at it. The content size is the presented
// controller's preferred content size (320 x 480 when it has none). The arrow side is the
// first permitted one where the content fits (up, down, left, right: an "up" arrow puts the
// popover below the anchor); when none fits, the roomiest one, with the content shrunk. With
// no permitted direction (0) the popover is centred on the anchor, without an arrow. A tap
// outside dismisses it (animated) unless a delegate objects; touches on passthrough views go
// to them instead.

#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/uikit/controllers/PresentationController.h"

namespace ui {

class BarButtonItem;
class PopoverPresentationController;

// Bits of permittedArrowDirections (combine with |).
struct PopoverArrowDirection {
    static constexpr unsigned Up = 1u << 0;
    static constexpr unsigned Down = 1u << 1;
    static constexpr unsigned Left = 1u << 2;
    static constexpr unsigned Right = 1u << 3;
    static constexpr unsigned Any = Up | Down | Left | Right;
    static constexpr unsigned Unknown = ~0u;
};

class PopoverPresentationControllerDelegate : public AdaptivePresentationControllerDelegate {
public:
    virtual void prepareForPopoverPresentation(PopoverPresentationController& pc) { (void)pc; }
    virtual bool popoverPresentationControllerShouldDismissPopover(PopoverPresentationController& pc) {
        (void)pc;
        return true;
    }
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController& pc) {
        (void)pc;
    }
};

class PopoverPresentationController : public PresentationController {
public:
    explicit PopoverPresentationController(const std::shared_ptr<ViewController>& presented);
    ~PopoverPresentationController() override;

    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<View>& view) { sourceView_ = view; }
    // In the source view's coordinates; an empty rectangle means the source view's bounds.
    cg::Rect sourceRect() const { return sourceRect_; }
    void setSourceRect(const cg::Rect& rect) { sourceRect_ = rect; }
    std::shared_ptr<BarButtonItem> barButtonItem() const { return barButtonItem_; }
    void setBarButtonItem(const std::shared_ptr<BarButtonItem>& item) { barButtonItem_ = item; }
    unsigned permittedArrowDirections() const { return permittedArrowDirections_; }
    void setPermittedArrowDirections(unsigned directions) { permittedArrowDirections_ = directions; }
    // The side chosen at the last layout; Unknown before, or when there is no arrow.
    unsigned arrowDirection() const { return arrowDirection_; }
    std::optional<Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<Color>& color) { backgroundColor_ = color; }
    const std::vector<std::shared_ptr<View>>& passthroughViews() const { return passthroughViews_; }
    void setPassthroughViews(std::vector<std::shared_ptr<View>> views) {
        passthroughViews_ = std::move(views);
    }
    // Typed access to the delegate (also the adaptive delegate of the base class).
    void setPopoverDelegate(const std::shared_ptr<PopoverPresentationControllerDelegate>& delegate);
    std::shared_ptr<PopoverPresentationControllerDelegate> popoverDelegate() const;

    // The anchor in the container's (the window's) coordinates; nullopt without a source.
    std::optional<cg::Rect> anchorRect() const;

    cg::Rect frameOfPresentedViewInContainerView() const override;
    bool shouldRemovePresentersView() const override { return false; }
    void handleOutsideTap() override;

    static constexpr double kArrowHeight = 13;
    static constexpr double kMargin = 10;

protected:
    void layoutContainer() override;
    void prepareContainer() override;
    void animateIn(std::function<void()> done) override;
    void animateOut(std::function<void()> done) override;

private:
    friend class PresentationContainerView;
    struct Placement {
        cg::Rect frame;
        unsigned direction = PopoverArrowDirection::Unknown;
    };
    Placement place(const cg::Rect& bounds) const;
    bool isPassthroughPoint(cg::Point windowPoint) const;

    std::weak_ptr<View> sourceView_;
    cg::Rect sourceRect_;
    std::shared_ptr<BarButtonItem> barButtonItem_;
    unsigned permittedArrowDirections_ = PopoverArrowDirection::Any;
    mutable unsigned arrowDirection_ = PopoverArrowDirection::Unknown;
    std::optional<Color> backgroundColor_;
    std::vector<std::shared_ptr<View>> passthroughViews_;
    std::weak_ptr<PopoverPresentationControllerDelegate> popoverDelegate_;
    std::shared_ptr<View> arrowView_;
    std::shared_ptr<View> backgroundView_;
};

}  // namespace ui
