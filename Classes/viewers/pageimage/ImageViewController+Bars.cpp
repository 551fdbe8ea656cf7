// The page viewer's bars: the navigation bar and the thumbnail strip hide together 5 s after
// the last use and come back on a single tap; the fix button keeps them up, and so does a dialog
// or sheet shown over the viewer: its closing, and a page move it made, count as a use, so the bar
// is still there to go on with.
#include "Classes/viewers/pageimage/ImageViewController.h"

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationBar.h"

void ImageViewController::rescheduleHideNavigationBar() {
    // Cancelling first leaves at most one hide pending, so each use restarts the full delay. The
    // name and the empty value must match those passed to performAfter, or the old request would
    // survive.
    ns::DelayedPerform::cancelPrevious(this, kHideNavigationBarName, ns::Value());
    auto self = std::static_pointer_cast<ImageViewController>(sharedController());
    ns::DelayedPerform::performAfter(self, kHideNavigationBarName, ns::Value(), kHideDelay,
                                     [](ImageViewController& viewer, const ns::Value&) { viewer.hideNavigationBar(); });
}

void ImageViewController::presentViewController(const std::shared_ptr<ui::ViewController>& controller,
                                                bool animated, std::function<void()> completion) {
    // Set before presenting and cleared only in hideNavigationBar, so the hold outlasts the dialog
    // itself.
    barsHeldByDialog_ = true;
    VHViewController::presentViewController(controller, animated, std::move(completion));
}

void ImageViewController::hideNavigationBar() {
    const bool underDialog = presentedViewController() != nullptr;
    // While one of these holds, the hide is put off by another full delay. The first attempt after
    // a dialog closes still finds the flag set, clears it and waits once more; the attempt after
    // that can hide.
    if (isRotating_ || thumbViewActing_ || selectPageActing_ || barFixed_ || underDialog || barsHeldByDialog_) {
        barsHeldByDialog_ = underDialog;
        rescheduleHideNavigationBar();
        return;
    }
    // The status is 0 when the bars are shown, 1 when hidden and 2 while they move.
    // isWillNavBarShowStatus_ holds the end state of the move: 1 for hidden, 0 for shown.
    if (navBarShowStatus_.load() != 0) return;
    isWillNavBarShowStatus_ = 1;
    setNeedsStatusBarAppearanceUpdate();
    navBarShowStatus_ = 2;
    // Saved before the animation because the frames take their final values as soon as it starts.
    // rootViewWillHitTest needs the old places to test touches and to put the bars back.
    navigationBarHidFrom_ = navigationBar_->frame();
    thumbStripHidFrom_.reset();
    if (imageThumbView_) thumbStripHidFrom_ = imageThumbView_->frame();
    // Numbers this hide so that its completion can tell whether the hide was called off meanwhile.
    const std::uint64_t round = ++barsHideRound_;
    ui::View::setAnimationsEnabled(true);
    std::weak_ptr<ImageViewController> weak = std::static_pointer_cast<ImageViewController>(sharedController());
    ui::View::animate(
        kHideDuration, 0, ui::ViewAnimationOptions::None,
        [this] {
            cg::Rect bar = navigationBar_->frame();
            bar.origin.y -= bar.size.height;
            navigationBar_->setFrame(bar);
            navigationBar_->setAlpha(0);
            if (imageThumbView_) {
                cg::Rect strip = imageThumbView_->frame();
                if (auto parent = imageThumbView_->superview()) strip.origin.y = parent->bounds().maxY();
                imageThumbView_->setFrame(strip);
                imageThumbView_->setAlpha(0);
            }
        },
        [weak, round](bool) {
            auto self = weak.lock();
            // A cancelled hide also reaches its completion; without the round check it would mark
            // the restored bars as hidden.
            if (self && self->barsHideRound_ == round) self->navBarShowStatus_ = 1;
        });
}

void ImageViewController::rootViewWillHitTest(cg::Point point) {
    // Acts only during a hide: a touch where a bar was when the hide began brings both back at
    // once. A touch elsewhere lets the hide go on.
    if (navBarShowStatus_.load() != 2 || isWillNavBarShowStatus_.load() != 1) return;
    const bool onBar = navigationBarHidFrom_.contains(point);
    const bool onStrip = thumbStripHidFrom_ && imageThumbView_ && thumbStripHidFrom_->contains(point);
    if (!onBar && !onStrip) return;
    // Must come before the animations are removed, since removing them can run the completion of
    // the hide.
    ++barsHideRound_;
    navigationBar_->layer()->removeAllAnimations();
    navigationBar_->setFrame(navigationBarHidFrom_);
    navigationBar_->setAlpha(1);
    if (imageThumbView_ && thumbStripHidFrom_) {
        imageThumbView_->layer()->removeAllAnimations();
        imageThumbView_->setFrame(*thumbStripHidFrom_);
        imageThumbView_->setAlpha(1);
    }
    isWillNavBarShowStatus_ = 0;
    navBarShowStatus_ = 0;
    setNeedsStatusBarAppearanceUpdate();
    rescheduleHideNavigationBar();
}

void ImageViewController::showNavigationBar() {
    // Restarted before the status check, so a call while the bars are already up still counts as a
    // use.
    rescheduleHideNavigationBar();
    if (navBarShowStatus_.load() != 1) return;
    isWillNavBarShowStatus_ = 0;
    setNeedsStatusBarAppearanceUpdate();
    navBarShowStatus_ = 2;
    ui::View::setAnimationsEnabled(true);
    std::weak_ptr<ImageViewController> weak = std::static_pointer_cast<ImageViewController>(sharedController());
    ui::View::animate(
        kShowDuration, 0, ui::ViewAnimationOptions::None,
        [this] {
            cg::Rect bar = navigationBar_->frame();
            // Undoes the shift made by the hide. The status check above ensures it is applied once
            // per hide; a second time would push the bar too low.
            bar.origin.y += bar.size.height;
            navigationBar_->setFrame(bar);
            navigationBar_->setAlpha(1);
            if (imageThumbView_) {
                cg::Rect strip = imageThumbView_->frame();
                if (auto parent = imageThumbView_->superview()) {
                    // Computed from the parent's bottom edge, not from the saved frame, so a
                    // change of layout or tool bar while hidden is taken into account. With no
                    // inset, a parent 800 high and a strip 72 high give 728, or 680 with the tool
                    // bar showing.
                    strip.origin.y = parent->bounds().maxY() - strip.size.height - bottomInset();
                }
                if (!psEditBarView_->isHidden()) strip.origin.y -= kToolBarHeight + bottomInset();
                imageThumbView_->setFrame(strip);
                imageThumbView_->setAlpha(1);
            }
        },
        [weak](bool) {
            // No round check is needed here, as a touch calls off only a hide.
            if (auto self = weak.lock()) self->navBarShowStatus_ = 0;
        });
}

void ImageViewController::toggleNavigationBarShowStatus() {
    // While the bars are moving the status is 2 and the call is ignored. Hiding still passes the
    // checks in hideNavigationBar, so fixed bars stay up.
    const int status = navBarShowStatus_.load();
    if (status == 1) {
        showNavigationBar();
    } else if (status == 0) {
        hideNavigationBar();
    }
}

void ImageViewController::fixBar(ui::BarButtonItem& button) {
    // Uses the value before the flip: bars not yet fixed get the Done style, and the next line
    // makes them fixed.
    button.setStyle(barFixed_ ? ui::BarButtonItemStyle::Plain : ui::BarButtonItemStyle::Done);
    barFixed_ = !barFixed_;
    refreshButtonItemForIOS7();
    // After a release the bars get a full delay before they hide.
    rescheduleHideNavigationBar();
}

void ImageViewController::refreshButtonItemForIOS7() {
    if (barButtonItemFixBar_) barButtonItemFixBar_->setTintColor(barFixed_ ? ui::Color::white() : buttonBlue());
}

void ImageViewController::refreshPDFNoteItemForIOS7() {
    if (barButtonItemPhotoEditBar_) {
        barButtonItemPhotoEditBar_->setTintColor(isPSEditing_ ? ui::Color::white() : buttonBlue());
    }
}
