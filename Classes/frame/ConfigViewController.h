#pragma once
// ConfigViewController: the settings screen, third tab of the left column. It shows the user's
// own switches (reference entries in the calendar's log lists, automatic file lock, page-flick PDF
// viewer), each written into the settings record and saved the moment it changes, and the account
// actions: reset of the upload folders, binder sort order, default font of PDF notes, password
// change, device id creation and sign-out. Which rows are shown follows the brand configuration,
// the server policy in the settings record and the session settings, and the server's version;
// the screen re-reads them each time the main window shows it and when a policy notification
// arrives. It keeps nothing of its own beyond its controls and the state of the password dialog.
//
// The password change (its dialog, the input limit, the request and the answers that bring the
// dialog back or sign out after the third wrong current password) is in
// ConfigViewController+PasswordChange.cpp.
//
// Threading: main thread, except the policy observers, which are called on the storage client's
// request threads (and "uploadSetClearBtnReset" also on worker threads) and move their work to the
// main thread before touching a control. Ownership: held by std::shared_ptr like every controller;
// blocks queued for the main thread hold it weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/TabScreenViewController.h"
#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/UploadCategorySelectionDialogRenew.h"
#include "platform/uikit/controls/TextField.h"

class ConfigInfo;
class VHBackView;
class VHButton;
class VHLabel;
namespace ui {
class Button;
class ScrollView;
class Switch;
class TextField;
class View;
}  // namespace ui

class ConfigViewController : public TabScreenViewController,
                             public ui::TextFieldDelegate,
                             public TessaraAlertViewDelegate,
                             public UploadCategorySelectionDialogRenewDelegate {
public:
    // Posted by the application delegate when the calendar policy changes.
    static constexpr const char* kDisableCalendarChanged = "NOTIFICATION_DISABLE_CALENDAR_CHANGED";
    // Tags of the screen's alerts, answered by alertViewTag().
    static constexpr std::int64_t kLogoutAlertTag = 1;
    static constexpr std::int64_t kInputErrorAlertTag = 2;
    static constexpr std::int64_t kWrongCurrentPasswordAlertTag = 3;
    static constexpr std::int64_t kRepeatedPasswordAlertTag = 4;
    static constexpr std::int64_t kPolicyFailureAlertTag = 5;
    // Sheet of the binder sort order (actionSheetTag).
    static constexpr std::int64_t kBinderSortSheetTag = 1;
    // The user-input limits of the password fields (text units of the field's string).
    static constexpr std::size_t kSecureFieldLimit = 30;
    static constexpr std::size_t kPlainFieldLimit = 256;
    // Wrong current passwords in a row (counted over the screen's life) that sign the user out.
    static constexpr std::int64_t kWrongPasswordSignOutCount = 3;

    // Takes the settings record of the facade and registers the policy observers.
    ConfigViewController();
    ~ConfigViewController() override;

    std::string className() const override { return "ConfigViewController"; }

    void loadView() override;
    // The main window shows this tab (or signed in automatically with it selected).
    void doManualWillAppear() override;
    void doManualWillDisAppear() override { record("doManualWillDisAppear"); }
    void refreshStyle() override { record("refreshStyle"); }
    void startAnimatingNotification() override { record("startAnimatingNotification"); }

    // refreshData then refreshView.
    void updateTableView();
    // Values and visibility of the rows and buttons.
    void refreshData();
    // Layout of the visible controls.
    void refreshView();
    // Enables the reset button exactly while at least one upload folder is set.
    void uploadSetClearBtnReset();
    // refreshData and refreshView later on the main thread (not waiting).
    void uploadSettingViewController();

    // ---- control actions
    void logFilterSwitchChanged();
    void autoFileLockSwitchChanged();
    void pdfSwitch();
    void uploadSetClear();
    void selectBinderSortType();
    void clickSelectDefaultFontType();
    // sender: the settings button; nullptr when the dialog is reopened by an answer.
    void changePassword(const std::shared_ptr<ui::View>& sender);
    void createDeviceID();
    void doLogout();

    // "word_sort_type" followed by the text of the current order (the heading alone for an
    // unknown order).
    std::string SortBinderTypeTitle() const;
    // Answer of the binder sort sheet: index 0, 1, 2 or -1 (cancel).
    void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex);
    // Answers of the screen's alerts (sign-out confirmation, password failures).
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    // Buttons of the note-font picker, the password dialog and the policy-failure dialog.
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    // ---- upload-folder reset dialog
    void reSetTessaraAlertView(std::shared_ptr<TessaraAlertView> dialog) override;
    ui::InterfaceOrientation getViewControllerInterfaceOrientation() override;

    // ---- password change
    // The content panel of the password dialog for that title.
    std::shared_ptr<ui::View> createAlertView(const std::string& title, TessaraAlertView& dialog);
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    // Ends editing in the three fields of the panel.
    void clickBackButton();
    // Sends the change; true when the server accepted it, none when the activity overlay's
    // Cancel stopped it (said).
    std::optional<bool> doChangePassword(OverlayWrite::AfterStop afterStopped);
    // The dialog shown when the new password breaks the company's password policy.
    void showChangePasswordFailedDialog(const std::string& text);

    // ---- state and controls (read by tests and the main window)
    const std::shared_ptr<ConfigInfo>& info() const { return info_; }
    const std::shared_ptr<ui::ScrollView>& mainScroll() const { return mainScroll_; }
    const std::shared_ptr<VHBackView>& backView2() const { return backView2_; }
    const std::shared_ptr<VHBackView>& backView3() const { return backView3_; }
    const std::shared_ptr<VHBackView>& backView4() const { return backView4_; }
    const std::shared_ptr<ui::Switch>& logFilterSwitch() const { return logFilterSwitch_; }
    const std::shared_ptr<ui::Switch>& autoFileLockSwitch() const { return autoFileLockSwitch_; }
    const std::shared_ptr<ui::Switch>& pdfSwitchControl() const { return pdfSwitch_; }
    const std::shared_ptr<VHButton>& uploadSetClearBtn() const { return uploadSetClearBtn_; }
    const std::shared_ptr<VHButton>& binderSortTypeButton() const { return binderSortTypeButton_; }
    const std::shared_ptr<VHButton>& fontTypeButton() const { return fontTypeButton_; }
    const std::shared_ptr<VHButton>& changePasswordButton() const { return changePasswordButton_; }
    const std::shared_ptr<VHButton>& createDeviceIDButton() const { return createDeviceIDButton_; }
    const std::shared_ptr<VHButton>& logoutButton() const { return logoutButton_; }
    const std::shared_ptr<TessaraAlertView>& uploadSetClearIOS7AlertView() const {
        return uploadSetClearIOS7AlertView_;
    }
    const std::shared_ptr<TessaraAlertView>& changeAlertIOS7() const { return changeAlertIOS7_; }
    // The three fields of the open password dialog (nullptr when none is open).
    std::shared_ptr<ui::TextField> passwordField(int index) const;
    bool passwordChanging() const { return passwordChanging_; }
    bool showEditedPass() const { return showEditedPass_; }
    void setShowEditedPass(bool v) { showEditedPass_ = v; }
    std::int64_t changePasswordCurrentIncorrectNum() const { return changePasswordCurrentIncorrectNum_; }

private:
    struct SwitchRow {
        std::shared_ptr<VHBackView> panel;
        std::shared_ptr<VHLabel> label;
        std::shared_ptr<ui::Switch> control;
    };
    std::shared_ptr<ConfigViewController> self() {
        return std::static_pointer_cast<ConfigViewController>(sharedController());
    }
    SwitchRow makeSwitchRow(const std::string& key, void (ConfigViewController::*action)());
    std::shared_ptr<VHButton> makeButton(bool red, const std::string& key, std::function<void()> action);
    // Runs the member on the main thread while this screen lives; waits for it when asked.
    void performOnMain(void (ConfigViewController::*member)(), bool wait);
    void observe(const char* name, void (ConfigViewController::*member)(), bool wait);
    // The password dialog's parts.
    void passwordDialogButton(TessaraAlertView& dialog, std::int64_t buttonIndex);
    void policyDialogButton(TessaraAlertView& dialog);
    void showPasswordAlert(const std::string& titleKey, const std::optional<std::string>& messageKey,
                           std::optional<std::int64_t> answerTag);
    // Brings the dialog back after a failure (or signs out after the third wrong password).
    void reopenPasswordDialog(bool withEditedValues);

    std::shared_ptr<ConfigInfo> info_;
    // Expires with the screen; blocks queued for the main thread check it before running.
    std::shared_ptr<char> alive_ = std::make_shared<char>();

    std::shared_ptr<ui::ScrollView> mainScroll_;
    std::shared_ptr<VHLabel> logShowLabel_;
    std::shared_ptr<ui::Switch> logFilterSwitch_;
    std::shared_ptr<VHBackView> backView2_;
    std::shared_ptr<VHLabel> autoLogLabel_;
    std::shared_ptr<ui::Switch> autoFileLockSwitch_;
    std::shared_ptr<VHBackView> backView3_;
    std::shared_ptr<VHLabel> pdfFlickLabel_;
    std::shared_ptr<ui::Switch> pdfSwitch_;
    std::shared_ptr<VHBackView> backView4_;
    std::shared_ptr<VHButton> uploadSetClearBtn_;
    std::shared_ptr<VHButton> binderSortTypeButton_;
    std::shared_ptr<VHButton> fontTypeButton_;
    std::shared_ptr<VHButton> changePasswordButton_;
    std::shared_ptr<VHButton> createDeviceIDButton_;
    std::shared_ptr<VHButton> logoutButton_;
    std::shared_ptr<TessaraAlertView> uploadSetClearIOS7AlertView_;

    // The note-font picker while it is open.
    std::shared_ptr<TessaraAlertView> fontPicker_;
    // Password dialog state.
    std::shared_ptr<TessaraAlertView> changeAlertIOS7_;
    std::shared_ptr<ui::TextField> passwordFields_[3];
    std::shared_ptr<TessaraAlertView> policyFailureDialog_;
    bool passwordChanging_ = false;
    bool showEditedPass_ = false;
    std::int64_t changePasswordCurrentIncorrectNum_ = 0;
};
