// The main window's activity overlay: nested shows and hides, the progress timer and the cancel
// button; and the uncounted overlay inside a given view.
#include <cmath>

#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHActivityLabel.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

// Runs the main window's single waiting overlay, built here once and hidden until it is needed.
// The first showActivitor sets the text, puts the overlay on top and starts a timer that copies
// the current command's progress into the label; further shows only raise a count. The matching
// hideActivitor calls lower it, and the last one reaches forceHideActivitor, which takes
// everything down. The close button goes there directly. Overlays inside a given view are outside
// the count and are kept hidden while the main one is up.
void VarnholtHDSplitViewController::buildActivityOverlay() {
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    activityBack_ = std::make_shared<ui::View>(cg::Rect{0, 0, kScreenWidth, kScreenHeight});
    activityBack_->setBackgroundColor(ui::Color::clear());
    activityBack_->setHidden(true);
    auto dim = std::make_shared<ui::View>(cg::Rect{0, 0, kScreenWidth, kScreenHeight});
    dim->setBackgroundColor(ui::Color::white(0, 0.5));
    activityBack_->addSubview(dim);
    activityDim_ = dim;

    activityLabel_ = VHActivityLabel::initNewVHActivityLabel();
    activityLabel_->sizeToFit();
    activityLabel_->setCenter({kScreenWidth / 2, kScreenHeight / 2});
    dim->addSubview(activityLabel_);

    closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    closeButton_->setFrame({587, 332, 50, 50});
    closeButton_->setBackgroundImage(ui::Image::named("btn_camera_close.png"), ui::ControlStates::Normal);
    closeButton_->addTarget(
        this,
        [weakSelf](ui::Control&, ui::Event*) {
            if (auto self = weakSelf.lock()) self->doCancel();
        },
        ui::ControlEvent::TouchDown, "doCancel:");
    dim->addSubview(closeButton_);
    view()->addSubview(activityBack_);
}

void VarnholtHDSplitViewController::showActivitor() {
    showActivitor(ns::localizedString("word_loading"));
}

// Text and position are set only by the show that opens the overlay; a nested show leaves the
// first text standing. Every call must be paired with a hideActivitor: after two shows the first
// hide leaves the count at 1 and the overlay up, and the second closes it.
void VarnholtHDSplitViewController::showActivitor(const std::string& text) {
    // The overlay's views are used below without null checks, so the view has to be loaded first.
    loadViewIfNeeded();
    if (activityCount_ == 0) {
        startTimer();
        activityLabel_->setText(text);
        activityTitle_ = text;
        // Over everything the window shows, sheets presented over the main window too: a wait
        // started from a sheet (the print numbers' delete) has its close button in sight. While a
        // full-screen one covers the main window (the sign-in splash and its form), the window is
        // found through the screens presented over it.
        std::shared_ptr<ui::View> window = view()->windowView();
        for (auto shown = presentedViewController(); !window && shown; shown = shown->presentedViewController()) {
            // viewIfLoaded keeps the search from loading a screen's view merely to ask for its
            // window.
            if (const auto& shownView = shown->viewIfLoaded()) window = shownView->windowView();
        }
        if (window && window.get() != view().get())
            window->addSubview(activityBack_);
        else
            view()->bringSubviewToFront(activityBack_);
        // The new text changes the label's size, so it is measured again and centred by hand: a
        // label 200 wide starts at (kScreenWidth - 200) / 2.
        activityLabel_->sizeToFit();
        const cg::Size size = activityLabel_->frame().size;
        activityLabel_->setFrame(
            {(kScreenWidth - size.width) / 2, (kScreenHeight - size.height) / 2, size.width, size.height});
        if (activityBack_->isHidden()) {
            // Read only while opening, so a caller that wants the button must set the flag before
            // the show.
            closeButton_->setHidden(!showActivityCloseButton_);
            activityBack_->setHidden(false);
            // Has to follow setHidden(false), because it reads the overlay's hidden state to
            // decide about the others.
            placeSubViewOverlays();
            // In place at once (it takes the touches), seen after the reveal delay.
            activityDim_->setAlpha(0);
            // A reveal left over from an earlier show would end this one's delay too soon.
            if (revealTimer_ != 0) ns::RunLoop::main().cancelTimer(revealTimer_);
            std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
                std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
            revealTimer_ = ns::RunLoop::main().performAfter(kOverlayRevealDelay, [weakSelf] {
                auto self = weakSelf.lock();
                if (!self) return;
                // The timer has fired, so its id is cleared and later code does not cancel a dead
                // one.
                self->revealTimer_ = 0;
                self->activityDim_->setAlpha(1);
            });
        }
    }
    ++activityCount_;
}

// The show is counted when the delay has run out, not at the call, and is dropped if the
// controller is gone by then.
void VarnholtHDSplitViewController::showActivitorDelay() {
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    ns::RunLoop::main().performAfter(kShowDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->showActivitor();
    });
}

void VarnholtHDSplitViewController::showActivitorWithCancelButton() {
    showActivitorWithCancelButton(ns::localizedString("word_loading"));
}

void VarnholtHDSplitViewController::showActivitorWithCancelButton(const std::string& text) {
    // Set ahead of showActivitor, which reads it while opening; it stays set until
    // forceHideActivitor clears it.
    showActivityCloseButton_ = true;
    showActivitor(text);
    // Over an overlay already up (a screen's own show around the wait) the Cancel shows too.
    if (!activityBack_->isHidden()) closeButton_->setHidden(false);
}

void VarnholtHDSplitViewController::showActivitorLoadingWithCancelButton() {
    showActivitorWithCancelButton(ns::localizedString("word_proc_loading"));
}

void VarnholtHDSplitViewController::hideActivitor() {
    if (!activityBack_) return;
    // A surplus hide with nothing up ends here, which keeps the count from going below zero.
    if (activityCount_ == 0 && activityBack_->isHidden()) return;
    if (--activityCount_ > 0) return;
    // With the count at 0 but the overlay still visible, the decrement gives -1; this brings it
    // back to 0.
    activityCount_ = 0;
    forceHideActivitor();
}

// Closes the overlay whatever the count is. The count itself is left alone, so after a cancel the
// shows still open are settled by their own hideActivitor calls.
void VarnholtHDSplitViewController::forceHideActivitor() {
    if (!activityBack_) return;
    // A filled bar stays visible for a moment; the main run loop keeps turning meanwhile.
    if (activityLabel_->progress() > 0) ns::RunLoop::current().runUntil(ns::now() + kFilledBarPause);
    stopTimer();
    activityTitle_.reset();
    activityBack_->setHidden(true);
    // A wait shorter than the reveal delay ends here without the dimmed layer having been seen.
    if (revealTimer_ != 0) ns::RunLoop::main().cancelTimer(revealTimer_);
    revealTimer_ = 0;
    showActivityCloseButton_ = false;
    placeSubViewOverlays();
}

// Keeps the in-view overlays opposite to the main one: hidden while it is up, visible again once
// it is down. Call it after each change of activityBack_'s hidden state. The list holds weak
// references, so entries that are gone or out of their view are dropped in passing.
void VarnholtHDSplitViewController::placeSubViewOverlays() {
    const bool mainUp = activityBack_ && !activityBack_->isHidden();
    std::erase_if(subViewOverlays_, [mainUp](const std::weak_ptr<ui::View>& weak) {
        auto overlay = weak.lock();
        if (!overlay || !overlay->superview()) return true;  // removed by its owner
        overlay->setHidden(mainUp);
        return false;
    });
}

// Sets the bar directly; while a current command exists, the next timer tick overwrites the value
// with that command's progress.
void VarnholtHDSplitViewController::setActivitor(float progress) {
    loadViewIfNeeded();
    activityLabel_->setProgress(progress);
}

void VarnholtHDSplitViewController::startTimer() {
    // A second repeating timer would overwrite the stored id, and the first could then no longer
    // be cancelled.
    if (refreshTimer_) return;
    std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
        std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
    refreshTimer_ = ns::RunLoop::main().addTimer(kProgressInterval, true, [weakSelf] {
        if (auto self = weakSelf.lock()) self->changePercent();
    });
}

void VarnholtHDSplitViewController::stopTimer() {
    if (refreshTimer_) ns::RunLoop::main().cancelTimer(refreshTimer_);
    refreshTimer_ = 0;
    // Forgetting the command keeps the next overlay from starting with this one's progress.
    commonAppDelegate::setCurrentCmd(nullptr);
    if (activityLabel_) activityLabel_->setProgress(-1);
}

// Timer tick. Without a current command the label stays as it is.
void VarnholtHDSplitViewController::changePercent() {
    auto command = commonAppDelegate::object()->currentCmd();
    if (!command || !activityLabel_) return;
    const float progress = command->progress();
    const std::string title = activityTitle_.value_or(std::string());
    // Nothing has been reported yet, so the plain title is shown instead of "0%".
    if (progress == 0) {
        activityLabel_->setText(title);
        activityLabel_->setProgress(-1);
        return;
    }
    activityLabel_->setProgress(progress);
    // Cut, not rounded: 0.427 gives 42 and the text "42% " plus the title, and 0.999 still gives
    // 99, so 100 appears only when the command is complete.
    const auto percent = static_cast<long>(std::trunc(static_cast<double>(progress) * 100.0));
    activityLabel_->setText(ns::format("%ld%% %@", percent, title));
}

void VarnholtHDSplitViewController::doCancel() {
    // The waits with a cancel of their own (the phone book's and the calendar's reads) end by it;
    // otherwise the process's flag ends the request waited for. Raised with such waits live, the
    // flag would be left up, to end the next request of someone else.
    if (!OverlayWait::cancelAll()) requestCancelFlag.store(true);
    // Closes at once, without waiting for the callers' hides.
    forceHideActivitor();
}

// Returns the cover, which the caller keeps and hands to hideActivitorInSubView; this class holds
// it only weakly, and the given view keeps it alive. Sizes come from the view's bounds at the time
// of the call.
std::shared_ptr<ui::View> VarnholtHDSplitViewController::showActivitorInSubView(
    const std::shared_ptr<ui::View>& view, const std::string& text, bool isHaveClose) {
    const double w = view->bounds().width();
    const double h = view->bounds().height();
    auto cover = std::make_shared<ui::View>(cg::Rect{0, 0, w, h});
    cover->setBackgroundColor(ui::Color::white(0, 0.5));
    cover->setUserInteractionEnabled(true);
    // A provisional frame; the final one is set below, once the text has been measured.
    auto box = std::make_shared<ui::View>(cg::Rect{w / 2 - 103, h / 2 - 30, 206, 50});
    box->setBackgroundColor(ui::Color::white(0, 0.7));
    box->layer()->setCornerRadius(10);
    cover->addSubview(box);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame({10, 5, 40, 40});
    spinner->startAnimating();
    box->addSubview(spinner);
    auto label = std::make_shared<ui::Label>(cg::Rect{50, 10, 160, 30});
    label->setText(text);
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::Center);
    box->addSubview(label);
    // Must come before placeSubViewOverlays, which drops covers that have no superview.
    view->addSubview(cover);
    // Never a second box beside the main overlay's.
    subViewOverlays_.push_back(cover);
    placeSubViewOverlays();
    label->sizeToFit();
    const cg::Size fitted = label->frame().size;
    label->setFrame({50, (50 - fitted.height) / 2, fitted.width, fitted.height});
    // The box follows the text: a label 90 wide ends at 140, making the box 150 wide, and in a
    // view 400 wide it starts at 125.
    const double boxWidth = label->frame().maxX() + 10;
    box->setFrame({(w - boxWidth) / 2, (h - 50) / 2, boxWidth, 50});
    if (isHaveClose) {
        std::weak_ptr<VarnholtHDSplitViewController> weakSelf =
            std::static_pointer_cast<VarnholtHDSplitViewController>(sharedController());
        auto close = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        // Placed from the view's centre, not from the box: a view of 400 by 300 puts it at 270,
        // 100.
        close->setFrame({w / 2 + 70, h / 2 - 50, 40, 40});
        close->setBackgroundImage(ui::Image::named("btn_camera_close"), ui::ControlStates::Normal);
        close->addTarget(
            this,
            [weakSelf](ui::Control&, ui::Event*) {
                // Cancels the wait as the main button does; the cover itself goes when its owner
                // hides it.
                if (auto self = weakSelf.lock()) self->doCancel();
            },
            ui::ControlEvent::TouchDown, "doCancel:");
        cover->addSubview(close);
    }
    return cover;
}

// The list entry is not removed here; the next placeSubViewOverlays finds the cover without a
// superview and erases it.
void VarnholtHDSplitViewController::hideActivitorInSubView(const std::shared_ptr<ui::View>& overlay) {
    if (overlay) overlay->removeFromSuperview();
}
