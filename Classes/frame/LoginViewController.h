#pragma once
// LoginViewController: the full-screen splash shown over the main window while nobody is signed
// in: the background picture and one sign-in button, which presents the sign-in form (the
// application delegate's userIdView) as a form sheet. It holds no state of its own.
//
// Main thread only. The application delegate makes one splash at launch (its loginView).

#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "platform/graphics/Image.h"

namespace ui {
class Button;
class ImageView;
}

class LoginViewController : public VHViewController {
public:
    // Presented full screen wherever it is presented from.
    LoginViewController();
    ~LoginViewController() override;

    std::string className() const override { return "LoginViewController"; }
    void loadView() override;
    void viewDidAppear(bool animated) override;

    // "loginbk", else "Default-Landscape"; nullptr when neither is installed.
    static ui::ImagePtr backgroundImage();
    // The button's action: presents the sign-in form.
    void doLogin();

    const std::shared_ptr<ui::ImageView>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::Button>& loginButton() const { return loginButton_; }

private:
    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::Button> loginButton_;
};
