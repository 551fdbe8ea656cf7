// The expired-password dialog over the main window, and the dialog parts it shares with the
// sign-in form.
#include "Classes/frame/VHPasswordChange.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/UserPassViewController.h"
#include "Classes/frame/VHLabel.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

namespace PasswordChangeDialog {

namespace {

// The frame is fixed at y 10 to 40, and both dialogs count on it: createContent puts its note at
// 50 and makeFailedDialog its message at 40. A long title may wrap, but nothing here makes the
// frame grow with it.
std::shared_ptr<ui::Label> makeTitleLabel(const std::string& text) {
    auto label = std::make_shared<ui::Label>(cg::Rect{kElementX, 10, kElementWidth, 30});
    label->setText(text);
    label->setTextColor(ui::Color::black());
    label->setFont(ui::Font::boldSystemFont(14));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(0);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// Without a text value the field is left as created, while an empty string is set like any other
// text. Later code finds the two fields by tag alone, so a tag must be used only once within a
// dialog.
std::shared_ptr<ui::TextField> makeField(int tag, double y, const std::weak_ptr<ui::TextFieldDelegate>& delegate,
                                         const std::optional<std::string>& text) {
    auto field = std::make_shared<ui::TextField>(cg::Rect{kElementX, y, kElementWidth, 30});
    field->setTag(tag);
    field->setBorderStyle(ui::TextBorderStyle::Bezel);
    field->setBackgroundColor(ui::Color::white());
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setSecureTextEntry(true);
    field->setDelegate(delegate);
    if (text) field->setText(*text);
    return field;
}

// Takes a localization key, unlike makeTitleLabel, which takes finished text. The height of 30
// matches the step by which createContent moves y on.
std::shared_ptr<ui::Label> makeLineLabel(const std::string& key, double y) {
    auto label = std::make_shared<ui::Label>(cg::Rect{kElementX, y, kElementWidth, 30});
    label->setText(ns::localizedString(key));
    label->setFont(ui::Font::systemFont(14));
    label->setNumberOfLines(1);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

}  // namespace

// Lays the parts out from top to bottom with y as the running lower edge, so a part added in
// between must move y on by its own height. For example, a note 46 high ends at 96; the labels and
// fields then start at 96, 126, 156 and 186, and y is left at 216.
std::shared_ptr<ui::Button> createContent(const std::string& title,
                                          const std::weak_ptr<ui::TextFieldDelegate>& fieldDelegate, bool prefill,
                                          std::function<void(ui::Button&)> onBackgroundTap) {
    auto content = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    content->setBackgroundColor(ui::Color::white());
    content->layer()->setCornerRadius(8);
    content->setClipsToBounds(true);
    // An empty function is allowed and leaves the background without a tap action.
    if (onBackgroundTap) {
        content->addTarget(
            nullptr,
            [tap = std::move(onBackgroundTap)](ui::Control& sender, ui::Event*) {
                tap(static_cast<ui::Button&>(sender));
            },
            ui::ControlEvent::TouchUpInside, "clickBackButton:");
    }
    content->addSubview(makeTitleLabel(title));

    auto note = VHLabel::createNewVHLabelBlackBig();
    note->setFont(ui::Font::systemFont(14));
    note->setTextAlignment(ui::TextAlignment::Left);
    note->setText(ns::localizedString("password_has_expired"));
    // Measures the height for this width, which the frame below then uses. Text and font have to
    // be set before this, since the measurement depends on both.
    note->setDefaultBoundAfterTextSet(kElementWidth);
    note->setFrame({kElementX, 50, kElementWidth, note->bounds().size.height});
    content->addSubview(note);
    double y = note->frame().maxY();

    // Both fields get the same text, so a dialog offered again passes the equality rule when it is
    // confirmed unchanged. Without prefill, or without a settings record, the value stays unset.
    std::optional<std::string> prefilled;
    if (prefill) {
        if (auto record = commonAppDelegate::configDefine()) prefilled = record->theNewPass().value_or("");
    }
    content->addSubview(makeLineLabel("message_new_password", y));
    y += 30;
    content->addSubview(makeField(kNewPasswordFieldTag, y, fieldDelegate, prefilled));
    y += 30;
    content->addSubview(makeLineLabel("message_new_password2", y));
    y += 30;
    content->addSubview(makeField(kConfirmPasswordFieldTag, y, fieldDelegate, prefilled));
    y += 30;

    const std::string policy = policyText();
    if (!policy.empty()) {
        auto label = VHLabel::createNewVHLabelBlackBig();
        label->setFont(ui::Font::systemFont(12));
        label->setText(policy);
        label->setDefaultBoundAfterTextSet(kElementWidth);
        const double height = label->bounds().size.height;
        label->setFrame({kElementX, y, kElementWidth, height});
        content->addSubview(label);
        // The 10 taken off here comes back in the content's height below, so the white area ends
        // flush with the policy label: from y 216, a label 40 high gives y 246 and a content
        // height of 256. Without a policy the 10 stays as a margin under the last field, for a
        // height of 226.
        y += height - 10;
    }
    content->setFrame({0, 0, kContentWidth, y + 10});
    return content;
}

void resignFields(ui::View& sender) {
    // The tap handler passes the content button, which itself holds the fields, so the search
    // starts one level above it. A sender with no superview is searched itself, and a tag that is
    // not found is skipped.
    ui::View* root = sender.superview() ? sender.superview().get() : &sender;
    for (int tag : {kNewPasswordFieldTag, kConfirmPasswordFieldTag}) {
        if (auto field = root->viewWithTag(tag)) field->resignFirstResponder();
    }
}

// Also gives an empty string when the view with that tag is not a text field; inputErrorKey then
// treats it as nothing typed.
std::string fieldText(const TessaraAlertView& dialog, int tag) {
    auto content = dialog.containerView();
    if (!content) return {};
    auto field = std::dynamic_pointer_cast<ui::TextField>(content->viewWithTag(tag));
    return field ? field->text() : std::string();
}

// The order decides which message appears when several rules are broken: "abc" against "abc " is a
// mismatch, while "abc " typed twice reaches the space rule. The empty checks must stay ahead of
// front() and back(), which need a non-empty string. Looking at one text for spaces is enough, as
// both are equal by then; spaces inside the password pass.
std::optional<std::string> inputErrorKey(const std::string& newPassword, const std::string& confirmation) {
    if (newPassword.empty()) return "message_please_input_new_password";
    if (confirmation.empty()) return "message_please_input_new_password2";
    if (newPassword != confirmation) return "message_wrong_new_password";
    if (newPassword.front() == ' ' || newPassword.back() == ' ') return "message_password_space_have";
    return std::nullopt;
}

std::shared_ptr<TessaraAlertView> makeFailedDialog(const std::string& message,
                                                   const std::weak_ptr<TessaraAlertViewDelegate>& delegate) {
    auto content = std::make_shared<ui::View>();
    content->setBackgroundColor(ui::Color::white());
    content->layer()->setCornerRadius(8);
    content->setClipsToBounds(true);
    auto title = makeTitleLabel(ns::localizedString("title_password_change_Error"));
    content->addSubview(title);
    auto text = VHLabel::createNewVHLabelBlackBig();
    text->setFont(ui::Font::systemFont(12));
    text->setText(message);
    text->setDefaultBoundAfterTextSet(kElementWidth);
    const double height = text->bounds().size.height;
    text->setFrame({kElementX, 40, kElementWidth, height});
    content->addSubview(text);
    // The title frame ends at 40, where the message starts. A message 40 high ends at 80 and the
    // content is 40 + 20 + 30 = 90 high, which leaves 10 below the text.
    content->setFrame({0, 0, kContentWidth, height + 20 + title->frame().size.height});

    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setContainerView(content);
    dialog->setButtonTitles({ns::localizedString("alert_ok")});
    dialog->setDelegate(delegate);
    // Both dialogs report to the same delegate method, which tells them apart by this tag.
    dialog->setTag(kFailedDialogTag);
    return dialog;
}

std::shared_ptr<TessaraAlertView> makeChangeDialog(const std::shared_ptr<ui::Button>& content,
                                                   const std::string& secondButtonKey,
                                                   const std::weak_ptr<TessaraAlertViewDelegate>& delegate) {
    auto dialog = std::make_shared<TessaraAlertView>();
    dialog->setContainerView(content);
    // The order of the titles matters: VHPasswordChange takes button 0 as the confirmation and
    // button 1 as the sign-out.
    dialog->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString(secondButtonKey)});
    dialog->setDelegate(delegate);
    dialog->setTag(kChangeDialogTag);
    return dialog;
}

std::string policyFailureMessage(const std::string& policy) {
    return ns::format("%@\n\n%@", ns::localizedString("password_not_follow_policy"), policy);
}

// Reads what was last put into the settings record, so the record has to be filled before
// requestChange is called. A missing record or value gives an empty string.
std::string typedNewPassword() {
    auto record = commonAppDelegate::configDefine();
    return record ? record->theNewPass().value_or("") : std::string();
}

// Does nothing without a settings record. keepSetting comes last so that it gets the record with
// both changes in it.
void keepChangedPassword(const std::string& newPassword) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    record->setUserPass(trimSpaces(newPassword));
    record->setStoreUserPassOnlyWhenAllowed(true);
    keepSetting(*record);
}

std::string policyText() {
    return StorageServiceLogic::getPasswordPolicyContent().value_or("");
}

ui::InterfaceOrientation currentOrientation() {
    return ui::Application::sharedApplication().statusBarOrientation();
}

// A stopped request becomes nullopt, so the caller cannot mistake the initial 0 for a server
// result. The two callbacks serve the stopped case; after a normal return the caller acts on the
// result itself, which includes keeping the password.
std::optional<std::int64_t> requestChange(std::function<void()> offerAgain,
                                          std::function<void(const std::string&)> made) {
    std::int64_t result = 0;
    // Copied before the request starts, so that a late answer keeps the password this request was
    // made for, even if the record holds another one by then.
    const std::string newPassword = typedNewPassword();
    if (!OverlayWrite::here(ns::localizedString("word_password_changing"),
                            [&] { result = StorageServiceLogic::commonChangePassword(false); },
                            {.offerAgain = std::move(offerAgain),
                             .showMade =
                                 [newPassword, made = std::move(made)] {
                                     // Kept whatever became of the screen: the next sign-in uses it.
                                     keepChangedPassword(newPassword);
                                     // Called after the password is kept, because it may go
                                     // straight on to a sign-in, as the callback from
                                     // doChangePassword does. It may be empty.
                                     if (made) made(newPassword);
                                 }}))
        return std::nullopt;
    return result;
}

}  // namespace PasswordChangeDialog

namespace PCD = PasswordChangeDialog;

VHPasswordChange::~VHPasswordChange() = default;

// Builds a fresh dialog each time. The follow-ups set showEditedPass_ first and pass nullopt,
// which leaves the flag as they set it, so it decides here whether the fields are filled.
bool VHPasswordChange::changePassword(const std::optional<std::string>& argument) {
    if (!checkNetworkWithAlert()) return false;
    if (argument) showEditedPass_.store(false);
    // The content's tap handler holds only a weak reference: this object owns the dialog, and a
    // strong one would form a cycle that keeps both alive.
    std::weak_ptr<VHPasswordChange> weakSelf = weak_from_this();
    auto content = PCD::createContent(ns::localizedString("message_password_change"), weakSelf, showEditedPass_.load(),
                                      [weakSelf](ui::Button& sender) {
                                          if (auto self = weakSelf.lock()) self->clickBackButton(sender);
                                      });
    alertChangePassIOS7_ = PCD::makeChangeDialog(content, "word_sign_out", weakSelf);
    alertChangePassIOS7_->show(PCD::currentOrientation());
    return true;
}

void VHPasswordChange::clickBackButton(ui::View& sender) {
    PCD::resignFields(sender);
}

// The dialog has to be told about the keyboard here and in textFieldShouldEndEditing. Both answer
// true even when no dialog is held, so editing is never refused.
bool VHPasswordChange::textFieldShouldBeginEditing(ui::TextField&) {
    if (alertChangePassIOS7_) alertChangePassIOS7_->keyboardWillShow();
    return true;
}

bool VHPasswordChange::textFieldShouldEndEditing(ui::TextField&) {
    if (alertChangePassIOS7_) alertChangePassIOS7_->keyboardWillHide();
    return true;
}

// The alert is held in currentAlertView_ so that forceClose can dismiss it. Its OK leads to
// kInputErrorFollowUp, which opens the dialog again with empty fields; the index -1 is not looked
// at there.
void VHPasswordChange::showInputError(const std::string& messageKey) {
    std::weak_ptr<VHPasswordChange> weakSelf = weak_from_this();
    currentAlertView_ = AlertView::alertWithTitle(
        ns::localizedString("title_password_change_Error"), ns::localizedString(messageKey), std::vector<std::string>{}, std::vector<AlertView::Block>{},
        std::string("OK"), [weakSelf] {
            if (auto self = weakSelf.lock()) self->alertViewTagDidDismissWithButtonIndex(PCD::kInputErrorFollowUp, -1);
        });
}

void VHPasswordChange::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    // Holds a reference for the whole call, since resetting the member below may drop the last
    // other one while dialog is still in use.
    auto keep = std::static_pointer_cast<TessaraAlertView>(dialog.sharedView());
    if (dialog.tag() == PCD::kFailedDialogTag) {
        dialog.close();
        alertChangeNewPassFail_.reset();
        // Set before changePassword, which reads it while building the fields, so the rejected
        // password is shown again for editing.
        showEditedPass_.store(true);
        changePassword(std::nullopt);
        return;
    }
    if (dialog.tag() != PCD::kChangeDialogTag) return;
    std::weak_ptr<VHPasswordChange> weakSelf = weak_from_this();
    if (buttonIndex == 0) {
        // The texts are read before the dialog is closed, as they live only in its fields.
        const std::string newPassword = PCD::fieldText(dialog, PCD::kNewPasswordFieldTag);
        const std::string confirmation = PCD::fieldText(dialog, PCD::kConfirmPasswordFieldTag);
        dialog.setUserInteractionEnabled(false);
        if (auto key = PCD::inputErrorKey(newPassword, confirmation)) {
            showInputError(*key);
        } else if (auto record = commonAppDelegate::configDefine()) {
            // The request takes its passwords from the settings record, so both go in before
            // doChangePassword: the password kept so far becomes the old one, the typed one the
            // new.
            record->setOldPass(record->userPass());
            record->setTheNewPass(newPassword);
            // Out of the way of the overlay's Cancel while the request waits; closed after it.
            dialog.setHidden(true);
            // True comes only with a success answered while the overlay was waiting. A change made
            // after a Cancel is kept by requestChange instead.
            if (doChangePassword()) PCD::keepChangedPassword(newPassword);
        }
        dialog.close();
        // The member is cleared only if it still names this dialog, so one opened in the meantime
        // stays held.
        if (alertChangePassIOS7_.get() == &dialog) alertChangePassIOS7_.reset();
        return;
    }
    if (buttonIndex == 1) {
        // Nothing is signed out yet. Both answers arrive in alertViewTagDidDismissWithButtonIndex
        // under kSignOutFollowUp, told apart by the index; Cancel opens the change dialog again.
        currentAlertView_ = AlertView::alertWithTitle(
            ns::localizedString("warning"), ns::localizedString("remind_sign_out"), ns::localizedString("word_sign_out"),
            [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->alertViewTagDidDismissWithButtonIndex(PCD::kSignOutFollowUp, kAnswerSignOut);
            },
            ns::localizedString("alert_cancel"),
            [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->alertViewTagDidDismissWithButtonIndex(PCD::kSignOutFollowUp, kAnswerBack);
            });
        dialog.close();
        if (alertChangePassIOS7_.get() == &dialog) alertChangePassIOS7_.reset();
    }
}

bool VHPasswordChange::doChangePassword() {
    namespace R = CloudServiceResult;
    std::weak_ptr<VHPasswordChange> weakSelf = weak_from_this();
    // Stopped by the overlay's Cancel: the flow goes on and nobody is signed out until the
    // server's answer tells what became of the change. Not made: once the alert is closed the
    // dialog is offered again with the password just typed (unless a forced sign-out ended the
    // flow meanwhile). Made after all: the flow goes on as after a change.
    const auto answered = PCD::requestChange(
        [weakSelf] {
            auto self = weakSelf.lock();
            if (!self || !self->isPasswordChanging()) return;
            self->showEditedPass_.store(true);
            self->changePassword(std::nullopt);
        },
        [weakSelf](const std::string&) {
            auto self = weakSelf.lock();
            if (self && self->isPasswordChanging()) self->alertViewTagDidDismissWithButtonIndex(PCD::kSuccessFollowUp, 0);
        });
    // isPasswordChanging_ stays set here, and the callbacks above rely on that: they do nothing
    // once it is cleared.
    if (!answered) return false;
    const std::int64_t result = *answered;
    // A result either ends the flow by clearing isPasswordChanging_, or leaves it set because an
    // alert or dialog shown here carries on. Success, a reused password and a refusal with a
    // policy text are the ones that carry on. A new case has to choose one of the two, as the flag
    // keeps the automatic sign-in out.
    switch (result) {
        case R::kSuccess:
            // The flow goes on from the button of this alert, which starts the sign-in through
            // kSuccessFollowUp.
            currentAlertView_ = AlertView::alertWithTitle(
                ns::localizedString("message_password_change"), ns::localizedString("message_password_changed"),
                ns::localizedString("button_user_login"),
                [weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->alertViewTagDidDismissWithButtonIndex(PCD::kSuccessFollowUp, 0);
                },
                std::nullopt, {});
            return true;
        case R::kNetworkUnreachable:
            AlertView::alertWithTitle(ns::localizedString(StorageServiceLogic::kNetworkErrorTitle),
                                      ns::localizedString(StorageServiceLogic::kNetworkErrorMessage));
            isPasswordChanging_.store(false);
            return false;
        // These results end the flow without a message from here.
        case R::kCancelled:
        case R::kNotFound:
        case R::kPasswordChangeRefused:
        case R::kNotAuthorized:
        case R::kForbidden:
            isPasswordChanging_.store(false);
            return false;
        case R::kInvalidArgument: {
            // With a policy text the user can correct the password, so the failure dialog shows
            // the policy and its button opens the change dialog again. Without one there is only a
            // general message, and the flow ends.
            const std::string policy = PCD::policyText();
            if (policy.empty()) {
                AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
                isPasswordChanging_.store(false);
            } else {
                showChangePasswordFailedDialog(PCD::policyFailureMessage(policy));
            }
            return false;
        }
        case R::kClientError:
            AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
            isPasswordChanging_.store(false);
            return false;
        case R::kPasswordReused:
            // The flow stays open: OK leads to kRepeatedPasswordFollowUp, which offers the dialog
            // again with the typed password.
            currentAlertView_ = AlertView::alertWithTitle(
                ns::localizedString("title_password_change_Error"), ns::localizedString("cannot_rpt_prev_pass"), std::vector<std::string>{}, std::vector<AlertView::Block>{}, std::string("OK"), [weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->alertViewTagDidDismissWithButtonIndex(PCD::kRepeatedPasswordFollowUp, -1);
                });
            return false;
        default:
            // Any other result ends the flow, with a message only when the last error code is 2.
            isPasswordChanging_.store(false);
            if (StorageServiceLogic::getLastErrorCode() == 2) {
                AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
            }
            return false;
    }
}

// The button of this dialog comes back through tessaradialogButtonTouchUpInside with
// kFailedDialogTag, not through the alert follow-ups.
void VHPasswordChange::showChangePasswordFailedDialog(const std::string& message) {
    alertChangeNewPassFail_ = PCD::makeFailedDialog(message, weak_from_this());
    alertChangeNewPassFail_->show(PCD::currentOrientation());
}

// Every alert the flow continues from ends here, with a tag for the question and an index for the
// answer. The answered alert is released first, because a branch may store the next one in the
// same member.
void VHPasswordChange::alertViewTagDidDismissWithButtonIndex(int tag, std::int64_t buttonIndex) {
    currentAlertView_.reset();
    std::weak_ptr<VHPasswordChange> weakSelf = weak_from_this();
    switch (tag) {
        case PCD::kSuccessFollowUp: {
            StorageServiceLogic::setisLogining(true);
            // The login status is set only when this sign-in succeeds. The flags are cleared
            // either way, isPasswordChanging_ last, so the flow counts as running until the
            // sign-in has returned.
            if (StorageServiceLogic::commonLogin(true) == CloudServiceResult::kSuccess) {
                if (auto manager = commonAppDelegate::calDataManger())
                    manager->setLoginStatus(CalendarDataManager::kSignedInOnline, true);
            }
            StorageServiceLogic::setisLogining(false);
            isPasswordChanging_.store(false);
            break;
        }
        case PCD::kRepeatedPasswordFollowUp:
        case PCD::kFailedDialogTag:
            showEditedPass_.store(true);
            changePassword(std::nullopt);
            break;
        case PCD::kInputErrorFollowUp:
            // Unlike the other ways back to the dialog, a broken input rule starts with empty
            // fields: the texts just typed never reached the settings record.
            showEditedPass_.store(false);
            changePassword(std::nullopt);
            break;
        case PCD::kSignOutFollowUp:
            // Any answer other than kAnswerSignOut counts as going back.
            if (buttonIndex != kAnswerSignOut) {
                showEditedPass_.store(true);
                changePassword(std::nullopt);
                break;
            }
            // With items still queued, a second question comes before the sign-out, and the flow
            // stays open until it is answered. With none, the sign-out happens at once and ends
            // the flow.
            if (!StorageServiceLogic::itemsOfSignedInAccount().empty()) {
                currentAlertView_ = AlertView::alertWithTitle(
                    ns::localizedString("alert"), StorageServiceLogic::signOutDeletesUploadsQuestion(),
                    ns::localizedString("button_delete_uploads_sign_out"),
                    [weakSelf] {
                        if (auto self = weakSelf.lock())
                            self->alertViewTagDidDismissWithButtonIndex(PCD::kPendingUploadsFollowUp, kAnswerYes);
                    },
                    ns::localizedString("alert_no"),
                    [weakSelf] {
                        if (auto self = weakSelf.lock())
                            self->alertViewTagDidDismissWithButtonIndex(PCD::kPendingUploadsFollowUp, kAnswerNo);
                    });
            } else {
                commonAppDelegate::forceLogout();
                isPasswordChanging_.store(false);
            }
            break;
        case PCD::kPendingUploadsFollowUp:
            // Only an explicit yes deletes the queued uploads; any other answer returns to the
            // change dialog.
            if (buttonIndex == kAnswerYes) {
                commonAppDelegate::forceLogoutDeletingUploads();
                isPasswordChanging_.store(false);
            } else {
                showEditedPass_.store(true);
                changePassword(std::nullopt);
            }
            break;
        default:
            break;
    }
}

// Each member may be empty, as the flow can be stopped at any stage. Clearing isPasswordChanging_
// also makes the callbacks of a stopped request do nothing if its answer arrives later.
void VHPasswordChange::forceClose() {
    if (alertChangePassIOS7_) alertChangePassIOS7_->close();
    alertChangePassIOS7_.reset();
    if (alertChangeNewPassFail_) alertChangeNewPassFail_->close();
    alertChangeNewPassFail_.reset();
    isPasswordChanging_.store(false);
    // Moved into a local first, so the member is already empty while the alert is dismissed and
    // the alert stays alive until the call returns.
    if (auto alert = std::move(currentAlertView_)) {
        currentAlertView_.reset();
        alert->dismissViewController(true);
    }
}
