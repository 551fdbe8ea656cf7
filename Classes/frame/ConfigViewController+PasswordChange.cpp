// The password change of the settings screen: the dialog with its three secure fields, the input
// limit, the checks before any request, the request itself and the answers, four of which bring
// the dialog back (empty after an input error or a wrong current password, filled in again after
// a policy failure or a repeated password). The third wrong current password signs the user out
// instead, the same way as the screen's sign-out button.

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/ConfigViewController.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/UserPassViewController.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextField.h"

namespace {

// The panel is the inner width with kInnerX on both sides: 12 + 260 + 12 = 284. Change these three
// together.
constexpr double kPanelWidth = 284;
constexpr double kInnerX = 12;
constexpr double kInnerWidth = 260;
constexpr double kLineHeight = 30;
constexpr double kPanelBottomMargin = 10;
constexpr double kCornerRadius = 8;
// The button text of the failure alerts, the same in every language.
constexpr const char* kOkButton = "OK";

// In the order of passwordFields_: 0 current, 1 new, 2 confirmation. passwordDialogButton reads
// the fields by these indexes.
const char* const kFieldLabelKeys[3] = {"message_current_password", "message_new_password", "message_new_password2"};

std::shared_ptr<ui::Label> makeTitleLabel(const std::string& title, const ui::Color& color) {
    // Takes up y 10 to 40; the first field label and the body of the policy failure dialog both
    // start at 40 because of it.
    auto label = std::make_shared<ui::Label>(cg::Rect{kInnerX, 10, kInnerWidth, kLineHeight});
    label->setText(title);
    label->setFont(ui::Font::boldSystemFont(14));
    label->setTextColor(color);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// A label of `text` in system font 12, 260 wide at (12, y), as high as its text.
std::shared_ptr<VHLabel> makeWrappedText(const std::string& text, double y) {
    auto label = std::make_shared<VHLabel>(cg::Rect{kInnerX, y, kInnerWidth, 0});
    label->setFont(ui::Font::systemFont(12));
    label->setNumberOfLines(0);
    label->setBackgroundColor(ui::Color::clear());
    label->setText(text);
    // The height can be measured only once the font, the line count and the text are set, so the
    // label starts with height 0 and gets its real frame last.
    label->setFrame({kInnerX, y, kInnerWidth, label->textHeight()});
    return label;
}

bool beginsOrEndsWithBlank(const std::string& text) {
    // Tests for the space character alone, at the two ends; blanks inside the text pass. The empty
    // check has to come first, since front() and back() need at least one character.
    return !text.empty() && (text.front() == ' ' || text.back() == ' ');
}

}  // namespace

// ---------------------------------------------------------------- the dialog

std::shared_ptr<ui::TextField> ConfigViewController::passwordField(int index) const {
    // passwordFields_ still holds the last fields after the dialog is dropped, so changeAlertIOS7_
    // decides whether they count as open.
    if (!changeAlertIOS7_ || index < 0 || index > 2) return nullptr;
    return passwordFields_[index];
}

std::shared_ptr<ui::View> ConfigViewController::createAlertView(const std::string& title, TessaraAlertView& dialog) {
    (void)dialog;
    // The panel is itself a button, so a tap beside the fields reaches clickBackButton and ends
    // the editing.
    auto panel = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    panel->layer()->setCornerRadius(kCornerRadius);
    panel->setClipsToBounds(true);
    panel->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    panel->addTarget(
        this, [this](ui::Control&, ui::Event*) { clickBackButton(); }, ui::ControlEvent::TouchUpInside,
        "clickBackButton");
    panel->addSubview(makeTitleLabel(title, VHCommonUI::dynamicBlackColor()));

    std::weak_ptr<ui::TextFieldDelegate> fieldDelegate = self();
    double y = 10 + kLineHeight;
    // Each pass takes 60 points, a label and then its field. Starting from 40, the fields sit at y
    // 70, 130 and 190, y ends at 220 and the panel is 230 high.
    for (int i = 0; i < 3; ++i) {
        auto label = VHLabel::createNewVHLabelBlackBig();
        label->setFrame({kInnerX, y, kInnerWidth, kLineHeight});
        label->setFont(ui::Font::systemFont(14));
        label->setNumberOfLines(1);
        label->setTextAlignment(ui::TextAlignment::Left);
        label->setText(ns::localizedString(kFieldLabelKeys[i]));
        panel->addSubview(label);
        y += kLineHeight;

        auto field = std::make_shared<ui::TextField>(cg::Rect{kInnerX, y, kInnerWidth, kLineHeight});
        field->setBorderStyle(ui::TextBorderStyle::Bezel);
        field->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        field->setSecureTextEntry(true);
        field->setDelegate(fieldDelegate);
        panel->addSubview(field);
        // Building a new panel replaces the previous dialog's fields here, which is why
        // passwordDialogButton works on its own copies.
        passwordFields_[i] = field;
        y += kLineHeight;
    }
    panel->setFrame({0, 0, kPanelWidth, y + kPanelBottomMargin});
    return panel;
}

void ConfigViewController::changePassword(const std::shared_ptr<ui::View>& sender) {
    if (!checkNetworkWithAlert()) return;
    // A non-null sender means a fresh start with empty fields. reopenPasswordDialog passes null,
    // so the choice it has just stored in showEditedPass_ stays in force.
    if (sender) showEditedPass_ = false;
    // A missing info_ counts as not being allowed to change the password. Past this check info_ is
    // known to be set, and the prefill below relies on that.
    if (!info_ || !info_->enabledChangePassword()) {
        AlertView::alertWithTitle(ns::localizedString("title_password_change_Error"),
                                  ns::localizedString("message_cannot_change_password"));
        return;
    }

    auto dialog = std::make_shared<TessaraAlertView>();
    auto panel = createAlertView(ns::localizedString("message_password_change"), *dialog);
    // The company's password policy, from the server versions that send one.
    auto config = commonAppDelegate::config();
    const auto version = config ? config->currentServerVersion() : std::nullopt;
    // A substring test, so "2.2.1" matches too; an unknown version shows no policy.
    if (version && version->find("2.2") != std::string::npos) {
        const auto policy = StorageServiceLogic::getPasswordPolicyContent();
        if (policy && !policy->empty()) {
            // The policy text starts right under the third field, at 220, and the panel is resized
            // to end with it: a text 45 high makes the panel 265 high.
            const double top = passwordFields_[2]->frame().maxY();
            auto text = makeWrappedText(*policy, top);
            panel->addSubview(text);
            panel->setFrame({0, 0, kPanelWidth, text->frame().maxY()});
        }
    }
    dialog->setContainerView(panel);
    dialog->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
    dialog->setDelegate(self());
    // Has to be set before the dialog shows: passwordField() and the two editing hooks do nothing
    // while it is null.
    changeAlertIOS7_ = dialog;
    if (showEditedPass_) {
        // These are the values passwordDialogButton stored before its request. The confirmation is
        // filled from the new password as well, since the two were equal when they passed the
        // checks.
        passwordFields_[0]->setText(info_->oldPass().value_or(""));
        passwordFields_[1]->setText(info_->theNewPass().value_or(""));
        passwordFields_[2]->setText(info_->theNewPass().value_or(""));
    }
    dialog->show(getViewControllerInterfaceOrientation());
}

bool ConfigViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    (void)field;
    // The dialog hears about the keyboard through the fields' editing hooks, this one and
    // textFieldShouldEndEditing; neither refuses the edit.
    if (changeAlertIOS7_) changeAlertIOS7_->keyboardWillShow();
    return true;
}

bool ConfigViewController::textFieldShouldEndEditing(ui::TextField& field) {
    (void)field;
    if (changeAlertIOS7_) changeAlertIOS7_->keyboardWillHide();
    return true;
}

void ConfigViewController::clickBackButton() {
    // Asks each field in turn because the focused one is not tracked. The entries are null until a
    // dialog has been built.
    for (const auto& field : passwordFields_) {
        if (field) field->endEditing(true);
    }
}

bool ConfigViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                  const std::string& replacement) {
    // Chosen by the field's secure flag at the moment of the edit; the dialog's fields are created
    // secure and so get kSecureFieldLimit.
    const std::size_t limit = field.isSecureTextEntry() ? kSecureFieldLimit : kPlainFieldLimit;
    return TextLimit::shouldChange(field, range, replacement, limit);
}

// ---------------------------------------------------------------- buttons and the request

void ConfigViewController::passwordDialogButton(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    // The request lets other events run, so a second tap can arrive before the first is done; it
    // is dropped here. Each way out below must clear passwordChanging_, through finish() or
    // directly, or the dialog's buttons would stay dead.
    if (passwordChanging_) return;
    passwordChanging_ = true;
    // Keeps the dialog and its fields alive while the answer is handled.
    auto open = changeAlertIOS7_;
    std::shared_ptr<ui::TextField> fields[3] = {passwordFields_[0], passwordFields_[1], passwordFields_[2]};
    auto finish = [&] {
        dialog.close();
        // Forgets the dialog only if it is still the current one, so that a new dialog opened in
        // the meantime is not lost.
        if (changeAlertIOS7_ == open) changeAlertIOS7_.reset();
        passwordChanging_ = false;
    };
    // Index 0 is the OK title given first to setButtonTitles; another index closes the dialog
    // without checking or storing anything.
    if (buttonIndex != 0) {
        finish();
        return;
    }

    const std::string current = fields[0] ? fields[0]->text() : std::string();
    const std::string newPassword = fields[1] ? fields[1]->text() : std::string();
    const std::string confirmation = fields[2] ? fields[2]->text() : std::string();
    const char* failure = nullptr;
    // The first failing check wins. A new password "b " confirmed as "b" is reported as a
    // mismatch; only when both are "b " does the blank check speak. The current password is tested
    // for being empty and nothing else.
    if (current.empty())
        failure = "message_please_input_current_password";
    else if (newPassword.empty())
        failure = "message_please_input_new_password";
    else if (confirmation.empty())
        failure = "message_please_input_new_password2";
    else if (newPassword != confirmation)
        failure = "message_wrong_new_password";
    else if (beginsOrEndsWithBlank(newPassword))
        failure = "message_password_space_have";

    if (failure) {
        // Closes before the alert appears, so an answer that brings the dialog back finds
        // passwordChanging_ cleared and no old dialog in changeAlertIOS7_.
        finish();
        showPasswordAlert("title_password_change_Error", std::string(failure), kInputErrorAlertTag);
        return;
    }
    if (info_) {
        // Stored before the request, because doChangePassword is given no passwords as arguments
        // and a dialog reopened with the edited values reads them from info_.
        info_->setOldPass(current);
        info_->setTheNewPass(newPassword);
    }
    // The request keeps the run loop turning: the dialog stays (taps ignored) until it ends,
    // hidden meanwhile so that it does not cover the overlay's Cancel.
    dialog.setHidden(true);
    // Stopped by the overlay's Cancel, what became of the change is said once the server's answer
    // tells; made after all, the new password is the one kept and the dialog closes.
    std::weak_ptr<ConfigViewController> weak = self();
    std::weak_ptr<TessaraAlertView> weakDialog = open;
    // Can run after this method has returned, so it holds a copy of the password and weak
    // pointers, not references to locals as finish does. If the screen is gone it does nothing; if
    // only the dialog is gone, the new password is still kept.
    auto madeLate = [weak, weakDialog, newPassword] {
        auto s = weak.lock();
        if (!s) return;
        if (s->info_) {
            s->info_->setUserPass(newPassword);
            keepSetting(*s->info_);
        }
        if (auto shown = weakDialog.lock()) {
            shown->close();
            if (s->changeAlertIOS7_ == shown) s->changeAlertIOS7_.reset();
        }
    };
    const auto changed = doChangePassword({.showMade = madeLate});
    if (!changed) {
        // Stopped by the overlay's Cancel: the dialog shows again with what was typed, and the
        // password kept stays the one it was.
        dialog.setHidden(false);
        // finish() would close the dialog that is to stay, so only the guard is released, and the
        // buttons work again.
        passwordChanging_ = false;
        return;
    }
    // A refused change leaves the kept password alone. In both cases finish() closes this dialog,
    // and a retry gets a newly built one.
    if (*changed && info_) {
        info_->setUserPass(newPassword);
        keepSetting(*info_);
    }
    finish();
}

// Three outcomes: nullopt when the overlay was stopped, true when the password was changed, false
// when it was not. The failure messages are shown here, so the caller has only the dialog and the
// kept password to deal with.
std::optional<bool> ConfigViewController::doChangePassword(OverlayWrite::AfterStop afterStopped) {
    std::int64_t result = 0;
    if (!OverlayWrite::here(ns::localizedString("word_password_changing"),
                            [&] { result = StorageServiceLogic::commonChangePassword(true); }, std::move(afterStopped)))
        return std::nullopt;

    switch (result) {
        case 1:
            AlertView::alertWithTitle(ns::localizedString("message_password_change"),
                                      ns::localizedString("message_password_changed"));
            return true;
        case 3:
            AlertView::alertWithTitle(ns::localizedString(StorageServiceLogic::kNetworkErrorTitle),
                                      ns::localizedString(StorageServiceLogic::kNetworkErrorMessage));
            return false;
        // These four answer false with no alert from here.
        case 4:
        case 15:
        case 16:
        case 21:
            return false;
        case 9:
            // Counted before the alert is shown, so that reopenPasswordDialog, when it runs after
            // the answer, already sees the new total.
            ++changePasswordCurrentIncorrectNum_;
            showPasswordAlert("title_password_change_Error", std::string("message_wrong_current_password"),
                              kWrongCurrentPasswordAlertTag);
            return false;
        case 26: {
            const auto policy = StorageServiceLogic::getPasswordPolicyContent();
            // With a policy text the failure gets its own dialog, whose button reports
            // kPolicyFailureAlertTag. Without one a plain alert is shown that carries no tag, so
            // its answer leads nowhere further.
            if (policy && !policy->empty()) {
                showChangePasswordFailedDialog(
                    ns::format("%@\n\n%@", ns::localizedString("password_not_follow_policy"), *policy));
            } else {
                AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
            }
            return false;
        }
        case 27:
            AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
            return false;
        case 31:
            showPasswordAlert("title_password_change_Error", std::string("cannot_rpt_prev_pass"),
                              kRepeatedPasswordAlertTag);
            return false;
        // Also takes 0, the value `result` starts with.
        default:
            AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
            return false;
    }
}

// Takes localization keys, not finished texts. When the alert is answered, the tag goes to
// alertViewTag as button 0, which decides what follows; without a tag the alert just closes. The
// screen is held weakly, so an answer that comes after it is gone has no effect.
void ConfigViewController::showPasswordAlert(const std::string& titleKey, const std::optional<std::string>& messageKey,
                                             std::optional<std::int64_t> answerTag) {
    std::weak_ptr<ConfigViewController> weak = self();
    const std::optional<std::string> message =
        messageKey ? std::optional<std::string>(ns::localizedString(*messageKey)) : std::nullopt;
    AlertView::alertWithTitle(
        ns::localizedString(titleKey), message, kOkButton,
        [weak, answerTag] {
            auto self = weak.lock();
            if (self && answerTag) self->alertViewTag(*answerTag, 0);
        },
        std::nullopt, {});
}

void ConfigViewController::showChangePasswordFailedDialog(const std::string& text) {
    auto dialog = std::make_shared<TessaraAlertView>();
    auto panel = std::make_shared<ui::View>(cg::Rect{0, 0, kPanelWidth, 0});
    panel->layer()->setCornerRadius(kCornerRadius);
    panel->setBackgroundColor(ui::Color::white());
    panel->addSubview(makeTitleLabel(ns::localizedString("title_password_change_Error"), ui::Color::black()));
    auto body = makeWrappedText(text, 40);
    panel->addSubview(body);
    // The panel starts with height 0 and gets its size once the body is measured: a text 100 high
    // gives 40 + 100 + 10 = 150.
    panel->setFrame({0, 0, kPanelWidth, body->frame().maxY() + kPanelBottomMargin});
    dialog->setContainerView(panel);
    dialog->setButtonTitles({ns::localizedString("alert_ok")});
    dialog->setDelegate(self());
    // Kept apart from changeAlertIOS7_, because passwordDialogButton is still running and its
    // finish() drops the password dialog right after this one is shown.
    policyFailureDialog_ = dialog;
    dialog->show(getViewControllerInterfaceOrientation());
}

void ConfigViewController::policyDialogButton(TessaraAlertView& dialog) {
    dialog.close();
    // May release the dialog, so `dialog` must not be used after this. Both steps come before
    // alertViewTag, which can go on to open another dialog.
    policyFailureDialog_.reset();
    alertViewTag(kPolicyFailureAlertTag, 0);
}

void ConfigViewController::reopenPasswordDialog(bool withEditedValues) {
    // Checked on each reopening, whatever the reason for it. Below the limit, the null sender
    // keeps changePassword from clearing the flag set here.
    if (changePasswordCurrentIncorrectNum_ < kWrongPasswordSignOutCount) {
        showEditedPass_ = withEditedValues;
        changePassword(nullptr);
        return;
    }
    // Reset before signing out, so that later attempts on this screen count from zero again.
    changePasswordCurrentIncorrectNum_ = 0;
    doLogout();
}
