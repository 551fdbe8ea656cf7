#pragma once
// VHPasswordChange: the expired-password dialog over the main window, opened by the application
// delegate when an automatic sign-in answers that the password must be changed. The user enters
// the new password twice; the request goes out with StorageServiceLogic::commonChangePassword and
// its result becomes a message, a re-opened dialog (pre-filled with the password just sent) or
// the next automatic sign-in. The second button signs the user out (after a question, and a
// second one while uploads are queued).
//
// isPasswordChanging is set from the delegate's opening until the flow ends, including while the
// user is between a dialog and its follow-up alert, so the re-sign-in loop stays out meanwhile.
// forceClose (the forced sign-out) closes whatever the flow shows and clears it.
//
// PasswordChangeDialog holds the parts both owners of this dialog (this class and the sign-in
// form) build alike: the dialog's content, the failure dialog and the input rules.
//
// Threading: main thread, except isPasswordChanging and showEditedPass, which are atomics the
// re-sign-in loop reads from its thread. The delegate owns one instance (its passwordChange).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/TessaraAlertView.h"
#include "platform/uikit/controls/TextField.h"

namespace ui {
class AlertController;
class Button;
}

namespace PasswordChangeDialog {

constexpr int kChangeDialogTag = 1100;
constexpr int kNewPasswordFieldTag = 1001;
constexpr int kConfirmPasswordFieldTag = 1002;
constexpr int kFailedDialogTag = 1201;
constexpr int kSuccessFollowUp = 1004;
constexpr int kRepeatedPasswordFollowUp = 1005;
constexpr int kSignOutFollowUp = 1006;
constexpr int kInputErrorFollowUp = 1200;
constexpr int kPendingUploadsFollowUp = 1500;
constexpr double kContentWidth = 284;
constexpr double kElementWidth = 260;
constexpr double kElementX = 12;

// The content of the change dialog: a white rounded button (a tap on it runs onBackgroundTap)
// with the title, the expiry note, the two secure fields (tags 1001 / 1002, whose delegate is
// fieldDelegate) and, when the company has one, the password policy text. With prefill the
// fields show the settings record's theNewPass.
std::shared_ptr<ui::Button> createContent(const std::string& title,
                                          const std::weak_ptr<ui::TextFieldDelegate>& fieldDelegate, bool prefill,
                                          std::function<void(ui::Button&)> onBackgroundTap);
// Makes the two fields of the dialog in `sender`'s superview resign (hides the keyboard).
void resignFields(ui::View& sender);
// The text of a field of the dialog ("" when absent).
std::string fieldText(const TessaraAlertView& dialog, int tag);
// The message key of the first input rule the two texts break; none when they pass.
std::optional<std::string> inputErrorKey(const std::string& newPassword, const std::string& confirmation);
// The failure dialog (tag 1201): title "title_password_change_Error", the message and one button
// "alert_ok", reported to `delegate`. Shown by the caller.
std::shared_ptr<TessaraAlertView> makeFailedDialog(const std::string& message,
                                                   const std::weak_ptr<TessaraAlertViewDelegate>& delegate);
// The change dialog with its content and the two buttons, reported to `delegate`, tag 1100.
std::shared_ptr<TessaraAlertView> makeChangeDialog(const std::shared_ptr<ui::Button>& content,
                                                   const std::string& secondButtonKey,
                                                   const std::weak_ptr<TessaraAlertViewDelegate>& delegate);
// The message of the failure dialog for a policy text ("password_not_follow_policy", an empty
// line, the policy).
std::string policyFailureMessage(const std::string& policy);
// The company's password policy text ("" when there is none).
std::string policyText();
// The new password typed for the change under way (the settings record's theNewPass).
std::string typedNewPassword();
// The password the server took becomes the one kept (as typed, without surrounding spaces, and
// stored where the person and the server allow it): after a change, and after a stopped change
// the server made late.
void keepChangedPassword(const std::string& newPassword);
// The change request of the flow under way (its typed passwords in the settings record), made
// under the overlay, whose Cancel ends it: the server's result, or none when the Cancel stopped it.
// What became of a stopped change is said once the server's answer tells: not made, offerAgain()
// (the dialog offered again with the password typed); made after all, the typed password is the
// one kept, then made(it) (the flow goes on as after a change).
[[nodiscard]] std::optional<std::int64_t> requestChange(std::function<void()> offerAgain,
                                                        std::function<void(const std::string&)> made);
// The orientation the dialogs are shown in.
ui::InterfaceOrientation currentOrientation();

}  // namespace PasswordChangeDialog

class VHPasswordChange : public TessaraAlertViewDelegate,
                         public ui::TextFieldDelegate,
                         public std::enable_shared_from_this<VHPasswordChange> {
public:
    // The sign-out question's answers (follow-up 1006) and the pending-uploads answers (1500).
    static constexpr std::int64_t kAnswerSignOut = 0;
    static constexpr std::int64_t kAnswerBack = 1;
    static constexpr std::int64_t kAnswerYes = 0;
    static constexpr std::int64_t kAnswerNo = 1;

    VHPasswordChange() = default;
    ~VHPasswordChange() override;

    // Opens the dialog; false (and nothing opened) without network. A non-null argument clears
    // showEditedPass.
    bool changePassword(const std::optional<std::string>& argument);
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    // Runs the change request and shows its result; true only on success.
    bool doChangePassword();
    void showChangePasswordFailedDialog(const std::string& message);
    void alertViewTagDidDismissWithButtonIndex(int tag, std::int64_t buttonIndex);
    void clickBackButton(ui::View& sender);
    // Closes the dialogs and the last alert of the flow and ends it (forced sign-out).
    void forceClose();

    bool isPasswordChanging() const { return isPasswordChanging_.load(); }
    void setIsPasswordChanging(bool v) { isPasswordChanging_.store(v); }
    bool showEditedPass() const { return showEditedPass_.load(); }
    void setShowEditedPass(bool v) { showEditedPass_.store(v); }
    const std::shared_ptr<TessaraAlertView>& alertChangePassIOS7() const { return alertChangePassIOS7_; }
    const std::shared_ptr<ui::AlertController>& currentAlertView() const { return currentAlertView_; }
    const std::shared_ptr<TessaraAlertView>& alertChangeNewPassFail() const { return alertChangeNewPassFail_; }

private:
    void showInputError(const std::string& messageKey);

    std::atomic<bool> isPasswordChanging_{false};
    std::atomic<bool> showEditedPass_{false};
    std::shared_ptr<TessaraAlertView> alertChangePassIOS7_;
    std::shared_ptr<ui::AlertController> currentAlertView_;
    std::shared_ptr<TessaraAlertView> alertChangeNewPassFail_;
};
