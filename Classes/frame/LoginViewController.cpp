// The sign-in splash.
#include "Classes/frame/LoginViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/UserPassViewController.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"

LoginViewController::LoginViewController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
}

LoginViewController::~LoginViewController() = default;

ui::ImagePtr LoginViewController::backgroundImage() {
    // Looked up on each call, so the second picture is tried only when the first lookup gives
    // null.
    if (auto image = ui::Image::named("loginbk")) return image;
    return ui::Image::named("Default-Landscape");
}

void LoginViewController::loadView() {
    VHViewController::loadView();
    backgroundView_ = std::make_shared<ui::ImageView>(view()->bounds());
    backgroundView_->setImage(backgroundImage());
    backgroundView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    // Touches must be let through here because the sign-in button is a subview of this picture;
    // with interaction off, it would get no taps.
    backgroundView_->setUserInteractionEnabled(true);
    view()->addSubview(backgroundView_);

    loginButton_ = ui::Button::make(ui::ButtonType::System);
    // Fixed coordinates, centred on a 1024-wide view: 412 + 200 + 412 = 1024. No resizing mask is
    // set for the button, unlike the picture.
    loginButton_->setFrame({412, 600, 200, 45});
    loginButton_->setTitle(ns::localizedString("button_user_login"), ui::ControlStates::Normal);
    loginButton_->setBackgroundColor(ui::Color::white());
    loginButton_->layer()->setBorderWidth(1);
    loginButton_->layer()->setBorderColor(ui::Color::darkGray());
    // The controller owns the button, and the button owns this handler, so a strong capture would
    // keep both alive for good. A tap after the controller is gone does nothing.
    std::weak_ptr<LoginViewController> weakSelf = std::static_pointer_cast<LoginViewController>(sharedController());
    loginButton_->addTarget(
        this,
        [weakSelf](ui::Control&, ui::Event*) {
            if (auto self = weakSelf.lock()) self->doLogin();
        },
        ui::ControlEvent::TouchUpInside, "doLogin");
    backgroundView_->addSubview(loginButton_);
}

void LoginViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    auto config = commonAppDelegate::config();
    // Checked on each appearance, not just the first; without a configuration or an application
    // delegate the panels stay as they are.
    if (config && config->showRightPanelOnlyInitially() && appDelegate) appDelegate->initShowRightPanelOnly();
}

void LoginViewController::doLogin() {
    // Without a form the tap is silently ignored. The same form object is presented each time, so
    // its style is set before presenting.
    if (!appDelegate || !appDelegate->userIdView) return;
    auto form = appDelegate->userIdView;
    form->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    SafeModalViewControllerPresenter::present(sharedController(), form, true);
}
