/*
 * Builds a dialog panel around a content view, animates it in and out, and keeps it placed as the
 * keyboard and the orientation change. show creates the panel through createContainerView, which
 * also sets the shared button and separator heights that addButtonsToView and
 * reSetTessaraViewFrame read. After that, the keyboard lift, the custom rotation and the open and
 * close scaling all work through the panel's one transform, so each step either builds on the
 * current value or resets it first. Button taps go through the delegate and the callback, and
 * close takes the view tree apart once its animation ends.
 */
#include "Classes/frame/TessaraAlertView.h"

#include <cmath>
#include <numbers>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/GradientLayer.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/MotionEffect.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace {
// Shared by all dialogs and holding the values of the panel built last: 50 and 1 with buttons, 0
// and 0 without.
double gButtonHeight = 0;
double gSeparatorHeight = 0;
}  // namespace

double TessaraAlertView::buttonHeight() { return gButtonHeight; }
double TessaraAlertView::separatorHeight() { return gSeparatorHeight; }

ui::Color TessaraAlertView::borderColor() { return VHCommonUI::createiOS13UIColor(198, 198, 198, 1, 72, 72, 72, 1); }

// The outer stops are equal, so the shading runs to the middle colour and back again.
std::vector<ui::Color> TessaraAlertView::gradientColors() {
    return {VHCommonUI::createiOS13UIColor(218, 218, 218, 1, 52, 52, 52, 1),
            VHCommonUI::createiOS13UIColor(233, 233, 233, 1, 39, 39, 39, 1),
            VHCommonUI::createiOS13UIColor(218, 218, 218, 1, 52, 52, 52, 1)};
}

TessaraAlertView::TessaraAlertView(const std::shared_ptr<ui::View>& parentView)
    : ui::View(parentView ? parentView->frame() : VHCommonUI::getMainScreenBounds()), parentView_(parentView) {}

TessaraAlertView::~TessaraAlertView() { ns::NotificationCenter::defaultCenter().removeObserversFor(this); }

// The dialog can't hold a weak pointer to itself from its constructor, so a flag stands for that
// case. The returned raw pointer doesn't prolong the delegate's life; another owner must keep it
// alive during use.
TessaraAlertViewDelegate* TessaraAlertView::delegate() const {
    if (delegateIsSelf_) return const_cast<TessaraAlertView*>(this);
    return delegate_.lock().get();
}

void TessaraAlertView::setDelegate(std::weak_ptr<TessaraAlertViewDelegate> delegate) {
    // Any call ends the self-closing default, even one with an empty pointer: delegate() is then
    // null, and a button tap only runs onButtonTouchUpInside.
    delegateIsSelf_ = false;
    delegate_ = std::move(delegate);
}

void TessaraAlertView::show(ui::InterfaceOrientation orientation) {
    show(orientation, commonAppDelegate::rootViewWindow());
}

void TessaraAlertView::show(ui::InterfaceOrientation orientation, const std::shared_ptr<ui::Window>& window) {
    keyBoardShowRetainCount_ = 0;
    initOrientation_ = orientation;
    dialogView_ = createContainerView();
    dialogView_->setTag(kDialogViewTag);
    // Read before the 1.3 scale is applied below, because a view's frame reflects its transform
    // and would give an enlarged height to keyboardShowUpLength.
    const cg::Rect panel = dialogView_->frame();
    // A panel taller than the screen has a negative top, and converting that to an unsigned type
    // is undefined. A 700 high panel on a 600 high screen starts at -50 and is stored as 0.
    dialogInitTop_ = static_cast<std::uint64_t>(std::max(0.0, panel.origin.y));
    dialogViewInitHeight_ = panel.size.height;
    if (useMotionEffects_) applyMotionEffects();

    // Start state of the opening animation: half opaque and 1.3 times the size, brought to full
    // opacity and normal size below.
    dialogView_->layer()->setOpacity(0.5);
    dialogView_->setTransform(cg::AffineTransform::makeScale(1.3, 1.3));
    setBackgroundColor(ui::Color::clear());

    addSubview(dialogView_);
    // A parent view takes precedence over the window. With neither, the dialog is built but
    // attached to nothing.
    if (parentView_) {
        parentView_->addSubview(sharedView());
    } else {
        const cg::Rect f = frame();
        setFrame({0, 0, f.size.width, f.size.height});
        if (window) window->addSubview(sharedView());
    }
    auto panelView = dialogView_;
    auto self = sharedView();
    // The block captures shared pointers, so the dialog and its panel outlive the call that
    // started the animation.
    ui::View::animate(0.2, [self, panelView] {
        self->setBackgroundColor(ui::Color::black().withAlphaComponent(0.4));
        panelView->layer()->setOpacity(1);
        panelView->setTransform(cg::AffineTransform::makeScale(1, 1));
    });
}

void TessaraAlertView::close() {
    // Done here and not left to the destructor, because the closing animation keeps the dialog
    // alive for a while and notifications could still reach it.
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    auto self = std::static_pointer_cast<TessaraAlertView>(sharedView());
    auto panel = dialogView_;
    if (panel) {
        panel->setTransform(panel->transform().scaled(1, 1));
        panel->layer()->setOpacity(1);
    }
    ui::View::animate(
        0.2,
        [self, panel] {
            self->setBackgroundColor(ui::Color::clear());
            if (panel) {
                // Scales the current transform instead of setting a new one, so a lifted or
                // rotated panel shrinks from where it stands.
                panel->setTransform(panel->transform().scaled(0.6, 0.6));
                panel->layer()->setOpacity(0);
            }
        },
        [self](bool) {
            // Works on a copy of the list, since removeFromSuperview changes the dialog's own list
            // during the loop.
            const auto subviews = self->subviews();
            for (const auto& view : subviews) view->removeFromSuperview();
            self->removeFromSuperview();
        });
}

void TessaraAlertView::tessaradialogButtonTouchUpInside(ui::Button& button) {
    // Holds the dialog until both calls are done, as the delegate or the callback may drop the
    // last other reference to it.
    auto keep = sharedView();
    const std::int64_t index = button.tag();
    // The delegate comes first, so with the default delegate close() has already begun when the
    // callback runs.
    if (auto* d = delegate()) d->tessaradialogButtonTouchUpInside(*this, index);
    if (onButtonTouchUpInside) onButtonTouchUpInside(*this, index);
}

void TessaraAlertView::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    (void)buttonIndex;
    dialog.close();
}

std::shared_ptr<ui::View> TessaraAlertView::createContainerView() {
    const bool hasButtons = !buttonTitles_.empty();
    // Set before anything is measured: the panel height, the separator position and
    // addButtonsToView all depend on these two values.
    gButtonHeight = hasButtons ? 50 : 0;
    gSeparatorHeight = hasButtons ? 1 : 0;
    if (!containerView_) containerView_ = std::make_shared<ui::View>(cg::Rect{0, 0, 300, 150});

    const cg::Size content = containerView_->frame().size;
    const double width = content.width;
    // The default 300 x 150 content with buttons gives 150 + 50 + 1 = 201. On a 320 x 480 screen
    // the panel's origin is then (10, 139.5).
    const double height = content.height + gButtonHeight + gSeparatorHeight;
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    setFrame({0, 0, screen.size.width, screen.size.height});
    auto panel = std::make_shared<ui::View>(
        cg::Rect{(screen.size.width - width) / 2, (screen.size.height - height) / 2, width, height});

    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame(panel->bounds());
    gradient->setColors(gradientColors());
    gradient->setCornerRadius(7);
    // Index 0 puts the gradient behind the other layers, and reSetTessaraViewFrame looks for it at
    // the front of the sublayer list.
    panel->layer()->insertSublayer(gradient, 0);
    panel->layer()->setCornerRadius(7);
    panel->layer()->setBorderWidth(1);
    panel->layer()->setBorderColor(borderColor().resolved());
    panel->layer()->setShadowRadius(12);
    panel->layer()->setShadowOpacity(0.1);
    panel->layer()->setShadowOffset({-6, -6});

    // Sits directly below the content: in a 201 high panel, 201 - 50 - 1 = 150. Without buttons
    // its height is 0.
    auto separator = std::make_shared<ui::View>(
        cg::Rect{0, height - gButtonHeight - gSeparatorHeight, width, gSeparatorHeight});
    separator->setBackgroundColor(borderColor());
    panel->addSubview(separator);
    panel->addSubview(containerView_);
    addButtonsToView(*panel);
    return panel;
}

void TessaraAlertView::addButtonsToView(ui::View& panel) {
    if (buttonTitles_.empty()) return;
    // The titles share the full width: two on a 300 wide panel get 150 each, the second starting
    // at x = 150.
    const double width = panel.bounds().width() / static_cast<double>(buttonTitles_.size());
    const double top = panel.bounds().height() - gButtonHeight;
    for (std::size_t i = 0; i < buttonTitles_.size(); ++i) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setFrame({static_cast<double>(i) * width, top, width, gButtonHeight});
        // The tag is the only link from a tapped button back to its title index; the touch handler
        // passes it on as buttonIndex.
        button->setTag(static_cast<int>(i));
        button->setTitle(buttonTitles_[i], ui::ControlStates::Normal);
        button->setTitleColor(ui::Color::rgba(0, 0.5, 1, 1), ui::ControlStates::Normal);
        button->setTitleColor(ui::Color::rgba(0.2, 0.2, 0.2, 0.5), ui::ControlStates::Highlighted);
        button->titleLabel()->setFont(ui::Font::boldSystemFont(14));
        button->layer()->setCornerRadius(7);
        button->addTarget(
            this, [this](ui::Control& sender, ui::Event*) { tessaradialogButtonTouchUpInside(static_cast<ui::Button&>(sender)); },
            ui::ControlEvent::TouchUpInside, "tessaradialogButtonTouchUpInside:");
        panel.addSubview(button);
    }
}

void TessaraAlertView::keyboardWillShow() {
    // Counting absorbs a focus change between two fields: show, show, hide gives 1, 2, 1, and the
    // panel stays lifted until the last hide brings the count to 0.
    ++keyBoardShowRetainCount_;
    if (keyBoardShowRetainCount_ != 1 || !dialogView_) return;
    auto panel = dialogView_;
    const double lift = keyboardShowUpLength();
    ui::View::animate(0.2, [panel, lift] { panel->setTransform(panel->transform().translated(0, -lift)); });
}

void TessaraAlertView::keyboardWillHide() {
    --keyBoardShowRetainCount_;
    if (keyBoardShowRetainCount_ != 0 || !dialogView_) return;
    auto panel = dialogView_;
    // The distance is worked out afresh, so it cancels the lift only if the view size, the top
    // margins and the hardware keyboard state are the same as when the keyboard appeared.
    const double lift = keyboardShowUpLength();
    ui::View::animate(0.2, [panel, lift] { panel->setTransform(panel->transform().translated(0, lift)); });
}

void TessaraAlertView::TransFormWhenKeyboardShow() {
    // Adds a lift to the current transform, so callers reset the transform first; otherwise a
    // second lift would pile on top of the first.
    if (keyBoardShowRetainCount_ > 0 && dialogView_) {
        dialogView_->setTransform(dialogView_->transform().translated(0, -keyboardShowUpLength()));
    }
}

double TessaraAlertView::keyboardShowUpLength() const {
    // An attached hardware keyboard covers nothing: the dialog stays where it is.
    if (ui::Keyboard::isHardwareKeyboard()) return 0;
    const cg::Size size = frame().size;
    double side = 0;
    double top = 0;
    if (commonAppDelegate::isIPad()) {
        side = size.width < size.height ? size.width : size.height;
        top = keyboardDefaultTopPad;
    } else {
        side = size.width > size.height ? size.width : size.height;
        top = keyboardDefaultTopPhone;
    }
    // Half the free space is the top of a centred panel; subtracting the margin gives the distance
    // to move. For a 201 high panel on a 320 x 480 phone: (480 - 201) / 2 - 20 = 119.5, which
    // takes the top from 139.5 to 20. A 768 x 1024 tablet uses its shorter side: (768 - 201) / 2 -
    // 88 = 195.5. A panel too tall for the margin gives a negative result and moves down.
    return (side - dialogViewInitHeight_) / 2 - top;
}

void TessaraAlertView::willAnimateRotationToInterfaceOrientationForTessara() {
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    setFrame(screen);
    if (auto panel = viewWithTag(kDialogViewTag)) {
        // Takes the size from the bounds, which a transform doesn't alter, and resets the
        // transform before setting the frame, because a frame is not reliable on a transformed
        // view. The lift is put back at the end.
        const cg::Size size = panel->bounds().size;
        panel->setTransform(cg::AffineTransform::identity());
        panel->setFrame({(screen.size.width - size.width) / 2, (screen.size.height - size.height) / 2, size.width,
                         size.height});
    }
    TransFormWhenKeyboardShow();
}

void TessaraAlertView::willAnimateRotationToInterfaceOrientationForCustom(ui::InterfaceOrientation orientation) {
    if (!dialogView_) return;
    dialogView_->setTransform(cg::AffineTransform::identity());
    // The angle is relative to the orientation at show time: base undoes that one and delta
    // applies the new one. Shown and still in LandscapeRight: -90 + 90 = 0. Shown in LandscapeLeft
    // and turned upside down: -270 + 180 = -90 degrees.
    double base = 0;
    switch (initOrientation_) {
    case ui::InterfaceOrientation::LandscapeLeft: base = -270; break;
    case ui::InterfaceOrientation::LandscapeRight: base = -90; break;
    case ui::InterfaceOrientation::PortraitUpsideDown: base = -180; break;
    default: base = 0; break;
    }
    double delta = 0;
    switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown: delta = 180; break;
    case ui::InterfaceOrientation::LandscapeRight: delta = 90; break;
    case ui::InterfaceOrientation::LandscapeLeft: delta = 270; break;
    default: delta = 0; break;
    }
    dialogView_->setTransform(cg::AffineTransform::makeRotation((base + delta) * std::numbers::pi / 180.0));
    TransFormWhenKeyboardShow();
}

// Fits the panel to a content view whose height has changed, keeping x and width and centring it
// vertically again. Content grown from 150 to 200 gives a 251 high panel, with the separator at
// 200 and the buttons at 201.
void TessaraAlertView::reSetTessaraViewFrame() {
    if (!dialogView_ || !containerView_) return;
    const double height = containerView_->frame().height() + gButtonHeight + gSeparatorHeight;
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    const cg::Rect old = dialogView_->frame();
    dialogView_->setFrame({old.origin.x, (screen.size.height - height) / 2, old.size.width, height});
    for (const auto& sub : dialogView_->subviews()) {
        cg::Rect f = sub->frame();
        if (std::dynamic_pointer_cast<ui::Button>(sub)) {
            sub->setFrame({f.origin.x, height - gButtonHeight, f.size.width, f.size.height});
        } else if (f.size.height == gSeparatorHeight) {
            sub->setFrame({f.origin.x, height - gButtonHeight - gSeparatorHeight, f.size.width, f.size.height});
        }
    }
    const auto& sublayers = dialogView_->layer()->sublayers();
    if (!sublayers.empty()) {
        // The gradient's frame was set by hand when the panel was built, so it has to be given the
        // new bounds here.
        if (auto gradient = std::dynamic_pointer_cast<ui::GradientLayer>(sublayers.front())) {
            gradient->setFrame(dialogView_->bounds());
        }
    }
}

// Groups both axes so that tilting the device shifts the panel's centre by up to 10 points either
// way, horizontally and vertically.
void TessaraAlertView::applyMotionEffects() {
    if (!dialogView_) return;
    auto horizontal = std::make_shared<ui::InterpolatingMotionEffect>(
        "center.x", ui::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    horizontal->setMinimumRelativeValue(-10);
    horizontal->setMaximumRelativeValue(10);
    auto vertical = std::make_shared<ui::InterpolatingMotionEffect>(
        "center.y", ui::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    vertical->setMinimumRelativeValue(-10);
    vertical->setMaximumRelativeValue(10);
    auto group = std::make_shared<ui::MotionEffectGroup>();
    group->setMotionEffects({horizontal, vertical});
    dialogView_->addMotionEffect(group);
}
