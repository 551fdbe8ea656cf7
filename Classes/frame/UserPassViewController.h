#pragma once
// UserPassViewController: the sign-in form, presented as a form sheet over the splash. It holds
// the company code, the user id, the password and the save-password option (one combined
// "user@company" field instead of the first two when the brand configuration asks for it),
// checks and trims the input, prepares the settings record, signs in synchronously through
// StorageServiceLogic::commonLogin (under the activity overlay, whose Cancel ends the wait) and
// turns the result code into the way to the main window, an alert, the device id screen or its
// own change-password dialog (expired password). It also offers a link to the login server's
// password-reset page.
//
// Length limits (counted in UTF-16 units): 30 for secure fields (the new-password fields of the
// change dialog too), the company and the password fields; 255 for the user id; 256 for the
// combined field. An over-long edit (typed or pasted) is cut to what fits and written into the
// field directly.
//
// The password reaches the protected store only while the user's save-password choice and the
// server's policy both allow it; otherwise the settings record keeps it in memory for this run.
//
// Also here: the two small functions other session screens share, checkNetworkWithAlert and
// trimSpaces.
//
// Main thread only. The application delegate makes one form at launch (its userIdView) and
// reuses it for every sign-in; viewWillAppear resets it each time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/OptionLabel.h"
#include "Classes/frame/SignInAlerts.h"
#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/TextField.h"

namespace ui {
class Toolbar;
class Button;
class View;
}

// True while the network is reachable; otherwise shows "Network Error" / "Can't connect to
// network." first and answers false.
bool checkNetworkWithAlert();
// Removes leading, then trailing U+0020 characters (tabs and line breaks stay); nullopt and ""
// come back unchanged, a text of spaces only becomes "".
std::optional<std::string> trimSpaces(const std::optional<std::string>& text);

class UserPassViewController : public VHViewController,
                               public ui::TextFieldDelegate,
                               public OptionLabelDelegate,
                               public TessaraAlertViewDelegate {
public:
    // Length limits of the fields, in UTF-16 units.
    static constexpr std::size_t kSecureFieldMaxLength = 30;
    static constexpr std::size_t kUserIdMaxLength = 255;
    static constexpr std::size_t kCombinedFieldMaxLength = 256;
    // Presented as a form sheet.
    UserPassViewController();
    ~UserPassViewController() override;

    std::string className() const override { return "UserPassViewController"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool disablesAutomaticKeyboardDismissal() const override { return false; }

    // --- text fields
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;

    // --- actions
    void doCancel();
    // The manual sign-in; ignored while one from this form is running.
    void signIn();
    void clickButtonPasswordReset();
    void optionLabelValueChanged(OptionLabel& label, bool selected) override;

    // --- the change-password dialog (expired password)
    // Opens the dialog; a non-null argument clears showEditedPass (re-opens pass none).
    void changePassword(const std::optional<std::string>& argument);
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;
    // Runs the change request under the activity overlay, whose Cancel ends it, and shows its
    // result; true only on success.
    bool doChangePassword();
    // The password the server took becomes the one kept (and the form's): after a change, and
    // after a stopped change the server made late.
    void keepChangedPassword(const std::string& newPassword);
    void showChangePasswordFailedDialog(const std::string& message);
    void alertViewTagDidDismissWithButtonIndex(int tag, std::int64_t buttonIndex);

    // --- parts, for the application and for tests
    const std::shared_ptr<ui::TextField>& userAndcompField() const { return userAndcompField_; }
    const std::shared_ptr<ui::TextField>& userField() const { return userField_; }
    const std::shared_ptr<ui::TextField>& compField() const { return compField_; }
    const std::shared_ptr<ui::TextField>& passwordField() const { return passwordField_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::View>& backViewALLControls() const { return backViewALLControls_; }
    const std::shared_ptr<OptionLabel>& savePassword() const { return savePassword_; }
    const std::shared_ptr<ui::Button>& signInButton() const { return signInButton_; }
    // nullptr unless the brand enables the reset link.
    const std::shared_ptr<ui::Button>& passwordResetButton() const { return passwordResetButton_; }
    bool isLogining() const { return isLogining_; }
    bool showEditedPass() const { return showEditedPass_; }
    const std::shared_ptr<TessaraAlertView>& changeAlertIOS7() const { return changeAlertIOS7_; }
    const std::shared_ptr<TessaraAlertView>& failedDialog() const { return failedDialog_; }

private:
    std::shared_ptr<UserPassViewController> self();
    void buildFieldsPanel();
    std::shared_ptr<ui::TextField> makeField(const std::string& placeholder, ui::ReturnKeyType returnKey,
                                             bool plainText);
    std::shared_ptr<ui::View> addRowPanel(double y);
    void resignAllFields();
    // Steps of signIn after the request: the result table, then the success steps.
    void handleSignInResult(std::int64_t result);
    void completeSignIn();

    std::shared_ptr<ui::TextField> userAndcompField_;
    std::shared_ptr<ui::TextField> userField_;
    std::shared_ptr<ui::TextField> compField_;
    std::shared_ptr<ui::TextField> passwordField_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::View> backViewALLControls_;
    std::shared_ptr<OptionLabel> savePassword_;
    std::shared_ptr<ui::Button> signInButton_;
    std::shared_ptr<ui::Button> passwordResetButton_;
    bool isLogining_ = false;
    bool showEditedPass_ = false;
    std::shared_ptr<TessaraAlertView> changeAlertIOS7_;
    std::shared_ptr<TessaraAlertView> failedDialog_;
    // The storage client's alerts of the sign-in request under way (SignInAlerts).
    std::vector<SignInAlerts::Alert> signInAlerts_;
};
