// The sign-in form: its layout, the length limits of its fields, the manual sign-in with its
// result table, the pre-fill, the reset link and its change-password dialog.
#include "Classes/frame/UserPassViewController.h"

#include "Classes/frame/FieldRowClicks.h"

#include <algorithm>
#include <cmath>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/KeyChainSave.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/CreateDeviceIDViewController.h"
#include "Classes/frame/LoginViewController.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/SignInAlerts.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHPasswordChange.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Toolbar.h"

namespace PCD = PasswordChangeDialog;

namespace {

// Content inside the panels starts at x 20 and is 500 wide, which leaves 20 free on either side
// (20 + 500 + 20 = 540).
constexpr double kFormWidth = 540;
// Labels, fields and FieldRowClicks share this height, so row i covers y from 40 * i to 40 * i +
// 40 in the fields panel.
constexpr double kUserPassRowHeight = 40;
constexpr double kPanelGap = 40;
constexpr std::int64_t kNewMemoInterface = 400;
constexpr const char* kLoginUpdateNotification = "LOGIN_UPDATE";
constexpr const char* kPasswordResetPath = "/password_reset.php";

// The combined field's placeholder: twenty spaces.
const std::string kCombinedPlaceholder(20, ' ');

// Dismisses the controller once its own presentation (or one above it) has ended: a sign-in can
// end while the form is still coming up. Then runs the completion.
void dismissWhenSettled(const std::shared_ptr<ui::ViewController>& controller, std::function<void()> completion) {
    // The whole chain of controllers presented above this one is checked, because one still coming
    // up anywhere in it is enough to wait. A null controller leaves the loop at once and goes
    // straight to the dismissal.
    bool busy = false;
    for (auto c = controller; c; c = c->presentedViewController())
        busy = busy || c->isBeingPresented();
    if (busy) {
        // The check is repeated every 0.05 s from the main queue instead of blocking it, since the
        // presentation needs that queue to finish. The closure holds the controller strongly until
        // then, and is mutable so that the completion can be moved on to the next attempt.
        ns::dispatch::after(0.05, ns::dispatch::mainQueue(), [controller, completion = std::move(completion)]() mutable {
            dismissWhenSettled(controller, std::move(completion));
        });
        return;
    }
    SafeModalViewControllerPresenter::dismiss(controller, true, std::move(completion));
}

void showNetworkError() {
    AlertView::alertWithTitle(ns::localizedString(StorageServiceLogic::kNetworkErrorTitle),
                              ns::localizedString(StorageServiceLogic::kNetworkErrorMessage));
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Shared functions

bool checkNetworkWithAlert() {
    if (CurrentNetworkStatus::reachable()) return true;
    showNetworkError();
    return false;
}

// Strips only the space character at both ends; tabs and inner spaces stay. For " a b " first is 1
// and last is 3, so substr(1, 3) gives "a b". A missing text stays missing and an empty one stays
// empty, so the caller can still tell the two apart.
std::optional<std::string> trimSpaces(const std::optional<std::string>& text) {
    if (!text || text->empty()) return text;
    const std::size_t first = text->find_first_not_of(' ');
    // A text of spaces alone has no first character to keep; without this line substr would be
    // called with npos and throw.
    if (first == std::string::npos) return std::string();
    const std::size_t last = text->find_last_not_of(' ');
    return text->substr(first, last - first + 1);
}

// ------------------------------------------------------------------------------------------------
// Layout

UserPassViewController::UserPassViewController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
}

UserPassViewController::~UserPassViewController() = default;

// The cast is unchecked, but it holds because the shared controller is this very object. Delegates
// and callbacks get weak pointers made from the result, so they do not keep the form alive.
std::shared_ptr<UserPassViewController> UserPassViewController::self() {
    return std::static_pointer_cast<UserPassViewController>(sharedController());
}

// Builds a field with the settings common to the form. plainText turns automatic capitals off for
// codes and ids; the password field passes false and gets its secure entry from the caller.
std::shared_ptr<ui::TextField> UserPassViewController::makeField(const std::string& placeholder,
                                                                 ui::ReturnKeyType returnKey, bool plainText) {
    auto field = std::make_shared<ui::TextField>();
    field->setPlaceholder(placeholder);
    field->setFont(ui::Font::systemFont(14));
    field->setContentVerticalAlignment(ui::ControlContentVerticalAlignment::Center);
    field->setTextAlignment(ui::TextAlignment::Left);
    field->setKeyboardType(ui::KeyboardType::ASCIICapable);
    field->setReturnKeyType(returnKey);
    if (plainText) field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    // With this controller as delegate, each field made here goes through the length limits, the
    // Return key chain and the keyboard notices below.
    field->setDelegate(std::weak_ptr<ui::TextFieldDelegate>(self()));
    return field;
}

// Adds a full-width panel for a single row. y is in the coordinates of backViewALLControls_, which
// must therefore exist before the first call.
std::shared_ptr<ui::View> UserPassViewController::addRowPanel(double y) {
    auto panel = VHBackView::createNewVHBackView(1);
    panel->setFrame({0, y, kFormWidth, 41});
    backViewALLControls_->addSubview(panel);
    return panel;
}

// Builds the form from top to bottom: `last` is the lowest panel so far, and each new panel takes
// its y from it. A panel added in between must update `last` too, or the next one overlaps it and
// the container's final height comes out wrong.
void UserPassViewController::loadView() {
    VHViewController::loadView();
    auto config = commonAppDelegate::config();
    view()->setBackgroundColor(VHCommonUI::getToolBarColor());
    setTitle(ns::localizedString("button_user_login"));

    // The bar: cancel, the title between two flexible spaces, an invisible twin of the cancel
    // item that keeps the title in the middle.
    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 0, view()->bounds().width(), ui::Toolbar::kHeight});
    toolbar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    // The handlers hold the form weakly. The form owns the views that own the handlers, so a
    // strong capture would be a cycle that never frees it.
    std::weak_ptr<UserPassViewController> weakSelf = self();
    auto cancel = std::make_shared<ui::BarButtonItem>(ns::localizedString("alert_cancel"),
                                                      ui::BarButtonItemStyle::Plain, [weakSelf](ui::BarButtonItem&) {
                                                          if (auto s = weakSelf.lock()) s->doCancel();
                                                      });
    auto title = std::make_shared<ui::BarButtonItem>(ns::localizedString("button_user_login"),
                                                     ui::BarButtonItemStyle::Plain);
    // Disabled, so that the title does not react to taps. A disabled item would normally be drawn
    // dimmed, which is why the text colour is set for both states below.
    title->setEnabled(false);
    for (auto state : {ui::ControlStates::Normal, ui::ControlStates::Disabled}) {
        title->setTitleTextAttributes(ui::TitleTextAttributes{std::nullopt, VHCommonUI::dynamicBlackColor()}, state);
    }
    auto balance = std::make_shared<ui::BarButtonItem>(ns::localizedString("alert_cancel"),
                                                       ui::BarButtonItemStyle::Plain);
    // The twin has the same text as the cancel item, hence the same width, and no action, so a tap
    // on the invisible item does nothing.
    balance->setTintColor(ui::Color::clear());
    toolbar_->setItems({cancel, ui::BarButtonItem::flexibleSpace(), title, ui::BarButtonItem::flexibleSpace(), balance});
    view()->addSubview(toolbar_);

    backgroundView_ = std::make_shared<ui::View>(cg::Rect{0, ui::Toolbar::kHeight, kFormWidth, 576});
    view()->addSubview(backgroundView_);
    // The height starts at 0 because the number of panels is not known yet; it is set at the end
    // of this method.
    backViewALLControls_ = std::make_shared<ui::View>(cg::Rect{0, 44, kFormWidth, 0});
    backgroundView_->addSubview(backViewALLControls_);

    buildFieldsPanel();
    // This is the fields panel that buildFieldsPanel has just added. The call must come first,
    // because back() on an empty list is undefined.
    std::shared_ptr<ui::View> last = backViewALLControls_->subviews().back();

    // The save-password option.
    auto optionPanel = addRowPanel(VHViewUtils::exeFrameYFromUpView(*last, kPanelGap));
    savePassword_ = OptionLabel::create({20, 4, 500, 32});
    savePassword_->imageLabel()->setText(ns::localizedString("button_login_info_save"));
    // The stored choice is set before the delegate is attached, so this initial value cannot be
    // reported back as a change made by the user.
    if (auto record = commonAppDelegate::configDefine()) savePassword_->setSelected(record->savePasswordClient());
    savePassword_->setDelegate(std::weak_ptr<OptionLabelDelegate>(self()));
    optionPanel->addSubview(savePassword_);
    last = optionPanel;

    // The sign-in button.
    auto signInPanel = addRowPanel(VHViewUtils::exeFrameYFromUpView(*last, kPanelGap));
    signInButton_ = ui::Button::make(ui::ButtonType::System);
    signInButton_->setFrame({20, 0, 500, 40});
    signInButton_->setTitle(ns::localizedString("button_user_login"), ui::ControlStates::Normal);
    signInButton_->addTarget(
        this,
        [weakSelf](ui::Control&, ui::Event*) {
            if (auto s = weakSelf.lock()) s->signIn();
        },
        ui::ControlEvent::TouchUpInside, "signIn:");
    signInPanel->addSubview(signInButton_);
    last = signInPanel;

    // The password-reset link.
    if (config && config->enablePasswordReset()) {
        // Without this permission passwordResetButton_ stays null and the sign-in panel remains
        // the last one, so the container ends below it.
        auto resetPanel = addRowPanel(VHViewUtils::exeFrameYFromUpView(*last, kPanelGap));
        passwordResetButton_ = ui::Button::make(ui::ButtonType::System);
        passwordResetButton_->setFrame({20, 0, 500, 40});
        passwordResetButton_->setTitle(ns::localizedString("passwordreset_button"), ui::ControlStates::Normal);
        passwordResetButton_->setTitleColor(ui::Color::red(), ui::ControlStates::Normal);
        passwordResetButton_->addTarget(
            this,
            [weakSelf](ui::Control&, ui::Event*) {
                if (auto s = weakSelf.lock()) s->clickButtonPasswordReset();
            },
            ui::ControlEvent::TouchUpInside, "clickButtonPasswordReset:");
        resetPanel->addSubview(passwordResetButton_);
        last = resetPanel;
    }
    cg::Rect all = backViewALLControls_->frame();
    // The container ends 16 below the last panel, whichever that is.
    all.size.height = last->frame().maxY() + 16;
    backViewALLControls_->setFrame(all);
}

// Creates either the combined field or the separate company and user fields; the members of the
// other variant stay null. The rest of the class tells the variants apart by these null pointers,
// so both must never be filled. The password field exists in both.
void UserPassViewController::buildFieldsPanel() {
    auto config = commonAppDelegate::config();
    // Without a configuration the form falls back to separate fields.
    const bool oneField = config && config->loginViewUserAndCompInOneField();

    // Rows from the top: label key and field.
    std::vector<std::pair<std::string, std::shared_ptr<ui::TextField>>> rows;
    // The order of the pushes is the order on screen, and the loops below take a label and its
    // field by the same index.
    if (oneField) {
        userAndcompField_ = makeField(kCombinedPlaceholder, ui::ReturnKeyType::Next, true);
        rows.emplace_back("label_userid2", userAndcompField_);
    } else {
        compField_ = makeField(config ? config->companyCodeText().value_or("") : std::string(),
                               ui::ReturnKeyType::Next, true);
        userField_ = makeField(ns::localizedString("label_userid"), ui::ReturnKeyType::Next, true);
        rows.emplace_back("label_corporate_code", compField_);
        rows.emplace_back("label_userid2", userField_);
    }
    // The Go key goes with textFieldShouldReturn, which starts the sign-in from this field.
    passwordField_ = makeField(config ? config->loginViewPasswordPlaceholder().value_or("") : std::string(),
                               ui::ReturnKeyType::Go, false);
    passwordField_->setSecureTextEntry(true);
    rows.emplace_back("label_password2", passwordField_);

    auto panel = VHBackView::createNewVHBackView(static_cast<std::int64_t>(rows.size()));
    // The height is 40 for each row plus 1: two rows give 81 and three give 121. A further row
    // needs its own height here.
    panel->setFrame({0, 0, kFormWidth, oneField ? 81.0 : 121.0});
    backViewALLControls_->addSubview(panel);

    // Every label gets the width of the widest one.
    std::vector<std::shared_ptr<VHLabel>> labels;
    double widest = 0;
    for (const auto& row : rows) {
        auto label = VHLabel::createNewVHLabelBlackBig();
        label->setText(ns::localizedString(row.first));
        label->setTextAlignment(ui::TextAlignment::Right);
        label->setNumberOfLines(1);
        // Limited to the form's width before it is compared, then rounded up so that a fraction of
        // a point does not cut the text off.
        const double width = std::min(
            kFormWidth, VHViewUtils::exeTextWidth(label->text(), label->font(), ui::LineBreakMode::WordWrapping).width);
        widest = std::max(widest, std::ceil(width));
        labels.push_back(label);
    }
    const double gap = isNonJapaneseLanguage() ? 5 : 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double y = static_cast<double>(i) * kUserPassRowHeight;
        labels[i]->setFrame({20, y, widest, kUserPassRowHeight});
        panel->addSubview(labels[i]);
        // Label, gap and field together fill 500 whatever the language. With a widest label of 120
        // and a gap of 5 the field starts at 145, is 375 wide and ends at 520.
        rows[i].second->setFrame({20 + widest + gap, y, 500 - widest - gap, kUserPassRowHeight});
        panel->addSubview(rows[i].second);
    }
    // The fields are listed in row order, the same grid as the row height passed along with them,
    // and held weakly because the panel already owns them as subviews.
    std::vector<std::weak_ptr<ui::View>> fields;
    for (const auto& row : rows) fields.push_back(row.second);
    FieldRowClicks::install(panel, kUserPassRowHeight, std::move(fields));
}

// ------------------------------------------------------------------------------------------------
// Fields

bool UserPassViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                    const std::string& replacement) {
    // Returning true lets the field apply the edit itself; false means the edit was refused or has
    // already been applied here in a shortened form. An edit over the limit is thus cut rather
    // than rejected: with a limit of 10, 8 units present and 5 inserted, newLength is 13, the
    // excess is 3, and the first 2 units of the insert go in.
    std::size_t limit = 0;
    // The fields of the change-password dialog share this delegate but are not members of this
    // class, so they are recognised by their secure entry. Members that were never created are
    // null and match no field.
    if (field.isSecureTextEntry() || &field == compField_.get() || &field == passwordField_.get()) {
        limit = kSecureFieldMaxLength;
    } else if (&field == userField_.get()) {
        limit = kUserIdMaxLength;
    } else if (&field == userAndcompField_.get()) {
        limit = kCombinedFieldMaxLength;
    } else {
        return true;
    }
    // The range counts UTF-16 units, so text and replacement are converted before any arithmetic;
    // byte positions would be off as soon as a character takes more than one byte.
    const std::u16string current = ns::toUtf16(field.text());
    // A position past the end is left to the field. The check also keeps the unsigned subtraction
    // in the next line from wrapping round.
    if (range.location > current.size()) return true;
    const std::size_t replaced = std::min(range.length, current.size() - range.location);
    std::u16string insert = ns::toUtf16(replacement);
    const std::size_t newLength = current.size() - replaced + insert.size();
    // An edit that shortens the text passes even while it is still too long, since setText can put
    // in a text above the limit and the user must be able to delete from it: going from 12 to 11
    // units with a limit of 10 is allowed.
    if (newLength < current.size() || newLength <= limit) return true;

    // Cut the replacement by the excess, then by one more unit at a time until the text fits; a
    // cut never splits a surrogate pair.
    const std::size_t excess = newLength - limit;
    // The excess can be larger than the insert when the text was already over the limit; the
    // insert then becomes empty instead of the size wrapping round.
    insert.resize(insert.size() > excess ? insert.size() - excess : 0);
    std::u16string edited;
    while (true) {
        // A high surrogate at the end has lost its low half to the cut, so it goes as well. With a
        // limit of 10 and 9 units present, a two-unit emoji is cut to its first half, which is
        // dropped here, and nothing is inserted.
        if (!insert.empty() && insert.back() >= 0xD800 && insert.back() <= 0xDBFF) insert.pop_back();
        edited = current.substr(0, range.location) + insert + current.substr(range.location + replaced);
        if (edited.size() <= limit) break;
        // Nothing is left to cut and the rest is still too long, so the edit is refused and the
        // text stays as it was.
        if (insert.empty()) return false;
        insert.pop_back();
    }
    if (edited == current) return false;
    // The shortened text is set here, and false is returned afterwards so that the field does not
    // apply the full replacement on top of it.
    field.setText(ns::fromUtf16(edited));
    return false;
}

// Moves the focus along the rows: company, user, password, or combined field, password. Return in
// the password field starts the sign-in. A field of the change-password dialog matches none of the
// branches and only gives up the keyboard.
bool UserPassViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    if (&field == userAndcompField_.get()) {
        passwordField_->becomeFirstResponder();
    } else if (&field == compField_.get()) {
        userField_->becomeFirstResponder();
    } else if (&field == userField_.get()) {
        passwordField_->becomeFirstResponder();
    } else if (&field == passwordField_.get()) {
        signIn();
    }
    return false;
}

// Serves the form's fields and the dialog's alike. The dialog is told about the keyboard only
// while changeAlertIOS7_ holds one; this must stay paired with textFieldShouldEndEditing.
bool UserPassViewController::textFieldShouldBeginEditing(ui::TextField&) {
    if (changeAlertIOS7_) changeAlertIOS7_->keyboardWillShow();
    return true;
}

bool UserPassViewController::textFieldShouldEndEditing(ui::TextField&) {
    if (changeAlertIOS7_) changeAlertIOS7_->keyboardWillHide();
    return true;
}

// The choice goes into the record as soon as it is toggled, not at sign-in, so viewWillAppear
// reads the latest one.
void UserPassViewController::optionLabelValueChanged(OptionLabel&, bool selected) {
    if (auto record = commonAppDelegate::configDefine()) record->setSavePasswordClient(selected);
}

void UserPassViewController::resignAllFields() {
    for (const auto& field : {userAndcompField_, userField_, compField_, passwordField_}) {
        if (field) field->resignFirstResponder();
    }
}

// ------------------------------------------------------------------------------------------------
// Appearance

void UserPassViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    // Each appearance starts afresh: the typed text is wiped, then the record's values are filled
    // in, then the configuration's auto-fill values where a field is still empty.
    isLogining_ = false;
    for (const auto& field : {userAndcompField_, userField_, compField_, passwordField_}) {
        if (field) field->setText(std::string());
    }
    auto record = commonAppDelegate::configDefine();
    // Without a record the auto-fill below is skipped as well, and the fields stay empty.
    if (!record) return;
    if (savePassword_) savePassword_->setSelected(record->savePasswordClient());
    if (record->savePasswordClient()) {
        const std::string user = record->userName().value_or("");
        const std::string company = record->companyCode().value_or("");
        // The combined text is built only when both parts are known: user "taro" and company
        // "acme" give "taro@acme". signIn takes it apart at the last '@', so a user id that
        // contains one survives the round trip.
        if (userAndcompField_)
            userAndcompField_->setText(!user.empty() && !company.empty() ? ns::format("%@@%@", user, company) : "");
        if (userField_) userField_->setText(user);
        if (compField_) compField_->setText(company);
        // The password needs two permissions, the user's choice checked above and the server's
        // flag here; user id and company code need only the first.
        if (record->savePasswordServer() && passwordField_) passwordField_->setText(record->userPass().value_or(""));
    }
    if (auto config = commonAppDelegate::config()) {
        std::string company, user, password;
        config->queryAutoFillComp(company, user, password);
        // The auto-fill counts only as a complete set; if one of the three values is missing, none
        // is used.
        if (!company.empty() && !user.empty() && !password.empty()) {
            // Values already filled in from the record win, because only empty fields are touched.
            // The null check lets the same four calls serve both form variants.
            auto fill = [](const std::shared_ptr<ui::TextField>& field, const std::string& value) {
                if (field && field->text().empty()) field->setText(value);
            };
            fill(compField_, company);
            fill(userField_, user);
            fill(passwordField_, password);
            fill(userAndcompField_, ns::format("%@@%@", user, company));
        }
    }
}

void UserPassViewController::doCancel() {
    SafeModalViewControllerPresenter::dismiss(sharedController(), true);
}

void UserPassViewController::clickButtonPasswordReset() {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    const std::string host = defaults->stringForKey(StorageServiceConfig::kLoginServerIPKey).value_or("");
    const std::string port = defaults->stringForKey(StorageServiceConfig::kLoginServerPortKey).value_or("");
    // Tested before the character checks, because all_of is true for an empty string and would let
    // a missing host or port pass.
    if (host.empty() || port.empty()) {
        AlertView::alertWithTitle(ns::localizedString("title_authserver_address_setting_error"),
                                  ns::localizedString("message_authserver_address_setting_error"));
        return;
    }
    // The host and port come from the settings file; only a plain host name or address and a
    // number make an address, so they cannot turn the link into another one.
    const bool hostIsPlain = std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
    const bool portIsNumber = std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!hostIsPlain || !portIsNumber) {
        AlertView::alertWithTitle(ns::localizedString("title_authserver_address_setting_error"),
                                  ns::localizedString("message_authserver_address_setting_error"));
        return;
    }
    const std::string url = "https://" + host + ":" + port + kPasswordResetPath;
    auto& application = ui::Application::sharedApplication();
    if (application.canOpenURL(url)) application.openURL(url);
}

// ------------------------------------------------------------------------------------------------
// The manual sign-in

void UserPassViewController::signIn() {
    // The sign-in can be started by the button, by the Go key and by the follow-up of a password
    // change. The flag stays set until the end, so a second start in between returns at once.
    if (isLogining_) return;
    isLogining_ = true;
    // Holds the form until the method ends, since completeSignIn starts its dismissal and members
    // are still used after that.
    auto keep = self();
    auto config = commonAppDelegate::config();
    auto record = commonAppDelegate::configDefine();
    auto manager = commonAppDelegate::calDataManger();

    // What the previous session left.
    if (config) {
        // Cleared before the request so that a policy or version from the previous server cannot
        // be taken for this one's.
        config->setCurrentPasswordPolicy(std::nullopt);
        config->setCurrentServerVersion(std::nullopt);
    }
    if (manager) manager->setUseNewMemoUIFlag(kNewMemoInterface);
    if (record) record->setDisableShare(false);
    if (appDelegate && appDelegate->varnholtSplitViewController)
        appDelegate->varnholtSplitViewController->changeMemoViewController();
    resignAllFields();

    // Company code, user id and password must be plain ASCII.
    std::vector<std::shared_ptr<ui::TextField>> checked;
    if (userAndcompField_) checked = {userAndcompField_, passwordField_};
    else checked = {userField_, compField_, passwordField_};
    for (const auto& field : checked) {
        // The test stands before the sign-out below, so a refused text does not end the existing
        // session. The flag must be cleared on this way out, otherwise the form would ignore every
        // later attempt.
        if (StorageServiceLogic::isZenKakuString(field->text())) {
            AlertView::alertWithTitle(ns::localizedString("message_can_not_use_multibyte_char"));
            isLogining_ = false;
            return;
        }
    }

    // From here to the end there is no early return: this flag, the blocked view, the overlay and
    // the held alerts are each undone further down. A return added in between would have to undo
    // them all.
    StorageServiceLogic::setisLogining(true);
    VarnholtHDAppDelegate::setloginStatusChecked(false);
    if (manager) manager->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);
    view()->setUserInteractionEnabled(false);
    // The sign-out of the session before and the sign-in wait under the activity overlay, whose
    // Cancel ends them (a server that takes the connection and never answers holds the request for
    // its whole time). A cancelled sign-in leaves the form as it was typed, nobody signed in.
    auto wait = OverlayWait::start();
    {
        // The scope covers just the sign-out. The sign-in below opens another one on the same
        // cancel object, so a Cancel pressed during the sign-out stops the sign-in too.
        RequestCancelScope cancelScope(wait->cancel());
        StorageServiceLogic::commonLogout();
    }
    // What the storage client says meanwhile (the kept uploads sent) is shown once the sign-in
    // has ended, over the screen it leaves up.
    SignInAlerts::hold();

    // This value stays if there is no record to sign in with. handleSignInResult has no case for
    // it, so it ends in the default branch.
    std::int64_t result = CloudServiceResult::kNotRun;
    if (record) {
        // Copies taken before the record is overwritten. They serve the test for another account
        // and the return to the old company code after a refusal.
        const auto storedCompany = record->companyCode();
        const auto storedUser = record->userName();
        // The stored account is the starting point, so a combined text without '@' signs in with
        // the company and user kept before.
        std::optional<std::string> company = storedCompany;
        std::optional<std::string> user = storedUser;
        if (userAndcompField_) {
            const std::string text = userAndcompField_->text();
            // The last '@' separates the two: "a@b@acme" gives user "a@b" and company "acme".
            if (const std::size_t at = text.rfind('@'); at != std::string::npos) {
                company = trimBlanks(text.substr(at + 1));
                user = trimBlanks(text.substr(0, at));
            }
        } else {
            company = trimBlanks(compField_->text());
            user = trimBlanks(userField_->text());
        }
        // commonLogin is given no account, so the record must hold company, user and password
        // before it is called.
        record->setCompanyCode(company);
        record->setUserName(user);

        // Another account: forget the previous one's choices.
        if (!(storedCompany && storedUser && *storedCompany == company && *storedUser == user)) {
            // The account is the same only if both stored values exist and match exactly,
            // including case. On a first sign-in nothing is stored, so the choices are reset then
            // too. A folder set to nullopt makes the category upload into its default folder.
            record->setDefaultPicSizeSelectedIndex(1);
            record->setDefaultRedirectSave(false);
            record->setUploadFolderOfAlbum(std::nullopt);
            record->setUploadFolderOfMemo(std::nullopt);
            record->setUploadFolderOfRecorder(std::nullopt);
            record->setUploadFolderOfFvrt(std::nullopt);
            RestStorageServiceAdaptor::clearACLInfo();
            record->setSortType(0);
            record->setFontTypeSetting(0);
        }
        // The policy defaults the server's answer may override.
        record->setEnableMail(true);
        record->setEnabledChangePassword(true);
        record->setDisableAcceptFileFromOtherApp(false);
        record->setDisableSendFileToOtherApp(false);
        record->setWebPublishMaxFileSize(512);
        record->setWebPublishMaxDay(90);
        record->setWebPublishMaxCount(100);
        record->setWebPublishInitDay(2);
        record->setWebPublishInitCount(3);
        record->setEnablePDFViewer(false);

        // The password is sent as typed, without surrounding spaces; it is stored only where the
        // user's choice and the server's policy allow it (see ConfigInfo).
        record->setUserPass(trimSpaces(passwordField_->text()));
        // Must precede keepSetting, so that this write already obeys the rule.
        record->setStoreUserPassOnlyWhenAllowed(true);
        keepSetting(*record);

        std::shared_ptr<StorageServiceConfig> storageConfig;
        if (auto client = commonAppDelegate::cloudSrv(); client && client->storage())
            storageConfig = client->storage()->config();
        // Marks the request as started by hand. It is set only around the call and cleared
        // whatever the result, so that later requests do not carry it.
        if (storageConfig) storageConfig->setIsPressButtonLogin(true);
        {
            // Once cancelled, the wait's cancel answers every later request of it at once.
            RequestCancelScope cancelScope(wait->cancel());
            result = StorageServiceLogic::commonLogin(false);
        }
        if (storageConfig) storageConfig->setIsPressButtonLogin(false);
        // A company code the servers never accepted (a refused or failed sign-in, a cancelled
        // one) is not kept for the next start: the one kept before comes back. An answer that
        // accepted the account (signed in, a password to change, a device to register) or none
        // at all (no network: the session goes on offline with the account typed) keeps it.
        namespace R = CloudServiceResult;
        const bool accepted = result == R::kSuccess || result == R::kPasswordMustChange || result == R::kNotAuthorized ||
                              result == R::kNetworkUnreachable;
        // Only the company code goes back; the user name stays as typed. With "acme" stored and
        // "acmx" refused, the record returns to "acme" and is kept a second time, because the
        // first keepSetting has already written "acmx". The form's field still shows what was
        // typed.
        if (!accepted && company != storedCompany) {
            record->setCompanyCode(storedCompany);
            keepSetting(*record);
        }
    }
    // What the storage client said during the request: signed in, shown over the main window once
    // it is up (completeSignIn); otherwise over the form, now.
    signInAlerts_ = SignInAlerts::take();
    // The overlay is ended and the view released before the result is handled, because that can
    // put alerts, a dialog or another controller over the form, which the user must be able to
    // answer.
    wait->finish();
    view()->setUserInteractionEnabled(true);

    handleSignInResult(result);
    // After a success completeSignIn has already taken the alerts out of the member, so this list
    // is empty and nothing is shown twice. For the other results they appear here, after the
    // result's own message.
    SignInAlerts::showAll(std::exchange(signInAlerts_, {}));

    if (appDelegate) appDelegate->checkLoginStatus();
    StorageServiceLogic::setisLogining(false);
    isLogining_ = false;
}

// Turns the result into a login status and the next step. Only a success closes the form. A
// cancelled request and a password that must be changed leave the signed-out status set by signIn;
// the other failures switch to signed in offline.
void UserPassViewController::handleSignInResult(std::int64_t result) {
    namespace R = CloudServiceResult;
    auto manager = commonAppDelegate::calDataManger();
    auto signedInOffline = [&manager] {
        if (manager) manager->setLoginStatusForLogOut(CalendarDataManager::kSignedInOffline);
    };
    switch (result) {
        case R::kSuccess:
            completeSignIn();
            break;
        case R::kNetworkUnreachable:
            signedInOffline();
            showNetworkError();
            break;
        case R::kCancelled:
            break;
        case R::kPasswordMustChange:
            // Only the presence of the argument counts: it makes changePassword start with
            // showEditedPass_ off. The text itself is not read.
            changePassword(std::string("showEditedPass"));
            break;
        case R::kClientError:
            signedInOffline();
            AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
            break;
        case R::kNotAuthorized: {
            signedInOffline();
            // The device registration comes up over the form, which stays open beneath it.
            auto deviceId = std::make_shared<CreateDeviceIDViewController>();
            deviceId->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            presentViewController(deviceId, true);
            break;
        }
        case R::kNoServerConnection:
            signedInOffline();
            AlertView::alertWithTitle(ns::localizedString("title_storageserver_address_setting_error"),
                                      ns::localizedString("message_storageserver_address_setting_error"));
            break;
        // Any result not named above, including a sign-in that never ran, is reported as a problem
        // with the authentication server's settings.
        default:
            signedInOffline();
            AlertView::alertWithTitle(ns::localizedString("title_authserver_address_setting_error"),
                                      ns::localizedString("message_authserver_address_setting_error"));
            break;
    }
}

// Runs after an accepted sign-in. Closing the form can take a while, so everything that needs the
// main window waits in the dismissal's completion, while the notification and the flag at the end
// do not wait for it.
void UserPassViewController::completeSignIn() {
    // A push-token removal that failed at an earlier sign-out is sent again first.
    const ns::Value pending = KeyChainSave::readKey(KeyChainSave::kPushUnregistInfoKey);
    if (const auto* entries = pending.asDictionary(); entries && !entries->empty()) {
        if (appDelegate) appDelegate->sendPushUnregistInfo();
        // Removed as soon as the request has been handed over, so the next sign-in does not send
        // it again.
        KeyChainSave::deleteKey(KeyChainSave::kPushUnregistInfoKey);
    }
    if (auto manager = commonAppDelegate::calDataManger())
        manager->setLoginStatus(CalendarDataManager::kSignedInOnline, false);
    if (appDelegate) appDelegate->registPushNotification(ui::Application::sharedApplication());

    std::weak_ptr<VarnholtHDAppDelegate> weakDelegate = appDelegate;
    // The storage client's alerts of the sign-in, said over the main window once it is up.
    auto said = std::make_shared<std::vector<SignInAlerts::Alert>>(std::exchange(signInAlerts_, {}));
    dismissWhenSettled(sharedController(), [weakDelegate, said] {
        auto delegate = weakDelegate.lock();
        // Without the application delegate there is no main window to open, but the alerts are
        // still shown rather than lost.
        if (!delegate) return SignInAlerts::showAll(*said);
        auto splash = delegate->loginView;
        // The splash is marked as gone before the main window starts its manual login, and the
        // alerts come last so that they lie on top of it.
        auto showMainWindow = [weakDelegate, said] {
            auto d = weakDelegate.lock();
            if (d) {
                d->setLoginSplashPresented(false);
                if (d->varnholtSplitViewController) d->varnholtSplitViewController->doManualLogin();
            }
            SignInAlerts::showAll(*said);
        };
        // The splash is dismissed only after the form has gone, one dismissal at a time. If it is
        // not presented there is nothing to wait for, and the main window is opened directly.
        if (splash && splash->presentingViewController()) {
            SafeModalViewControllerPresenter::dismiss(splash, true, showMainWindow);
        } else {
            showMainWindow();
        }
    });
    ns::NotificationCenter::defaultCenter().post(kLoginUpdateNotification);
    if (appDelegate) appDelegate->setIsLoginView(false);
}

// ------------------------------------------------------------------------------------------------
// The change-password dialog

void UserPassViewController::changePassword(const std::optional<std::string>& argument) {
    // Without a network the change cannot be sent, so the user gets the network alert instead of a
    // dialog.
    if (!checkNetworkWithAlert()) return;
    // An argument means a first offer, which starts clean. On nullopt the flag stays as the caller
    // set it: true after a refused password, so that the new one typed is offered again, and false
    // after an input error.
    if (argument) showEditedPass_ = false;
    std::weak_ptr<UserPassViewController> weakSelf = self();
    auto content = PCD::createContent(ns::localizedString("message_password_change"),
                                      std::weak_ptr<ui::TextFieldDelegate>(self()), showEditedPass_,
                                      [](ui::Button& sender) { PCD::resignFields(sender); });
    // The member keeps the dialog reachable for the keyboard notices above; it is released when
    // the dialog closes.
    changeAlertIOS7_ = PCD::makeChangeDialog(content, "alert_cancel", std::weak_ptr<TessaraAlertViewDelegate>(self()));
    changeAlertIOS7_->show(PCD::currentOrientation());
}

void UserPassViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    // Both objects are held for the whole call, since closing the dialog and resetting the members
    // can drop the last other reference while `dialog` and this form are still in use.
    auto keepDialog = dialog.sharedView();
    auto keep = self();
    if (dialog.tag() == PCD::kFailedDialogTag) {
        // Any button of the failure dialog leads back to the change dialog. The old dialog is
        // closed and released first, so the two are not up together.
        dialog.close();
        failedDialog_.reset();
        showEditedPass_ = true;
        changePassword(std::nullopt);
        return;
    }
    if (dialog.tag() != PCD::kChangeDialogTag) return;
    if (buttonIndex == 0) {
        const std::string newPassword = PCD::fieldText(dialog, PCD::kNewPasswordFieldTag);
        const std::string confirmation = PCD::fieldText(dialog, PCD::kConfirmPasswordFieldTag);
        // Input that fails the local check is never sent. The dialog closes at the end of this
        // method, and a new one opens through kInputErrorFollowUp once the alert is answered.
        if (auto key = PCD::inputErrorKey(newPassword, confirmation)) {
            std::weak_ptr<UserPassViewController> weakSelf = self();
            AlertView::alertWithTitle(ns::localizedString("title_password_change_Error"), ns::localizedString(*key),
                                      std::vector<std::string>{}, std::vector<AlertView::Block>{}, std::string("OK"), [weakSelf] {
                                          if (auto s = weakSelf.lock())
                                              s->alertViewTagDidDismissWithButtonIndex(PCD::kInputErrorFollowUp, -1);
                                      });
        } else if (auto record = commonAppDelegate::configDefine()) {
            record->setOldPass(passwordField_->text());
            record->setTheNewPass(newPassword);
            // Out of the way of the overlay's Cancel while the request waits; closed after it.
            dialog.setHidden(true);
            // The new password is kept only after a confirmed change. A false result covers
            // refusals and also a cancelled request whose outcome is still open; that one is
            // settled later by the callbacks in doChangePassword.
            if (doChangePassword()) keepChangedPassword(newPassword);
        }
    }
    // Either button closes the dialog; cancel leaves the form as it is, nobody signed in.
    dialog.close();
    // A retry may have stored a newer dialog in the member by now; the comparison makes sure only
    // the dialog being closed is released.
    if (changeAlertIOS7_.get() == &dialog) changeAlertIOS7_.reset();
}

// The form's field is updated as well as the stored password, because the sign-in that follows
// reads the field and would otherwise send the old one.
void UserPassViewController::keepChangedPassword(const std::string& newPassword) {
    passwordField_->setText(newPassword);
    PCD::keepChangedPassword(newPassword);
}

// Sends the change and reports the outcome; true means the server confirmed it, and the caller
// then keeps the new password. Whatever comes after an alert continues through
// alertViewTagDidDismissWithButtonIndex, and the callbacks hold the form weakly because it may be
// gone by then.
bool UserPassViewController::doChangePassword() {
    namespace R = CloudServiceResult;
    std::weak_ptr<UserPassViewController> weakSelf = self();
    // Stopped by the overlay's Cancel: nobody is signed in and the password kept stays the one
    // typed until the server's answer tells what became of the change. Not made: once the alert is
    // closed the dialog is offered again with the new password typed. Made after all: the new
    // password is the one kept (and shown), and the sign-in goes on with it as after a change.
    const auto answered = PCD::requestChange(
        [weakSelf] {
            auto s = weakSelf.lock();
            // This can run long after the request, so the dialog is offered again only while the
            // form is still on screen.
            if (!s || !s->presentingViewController()) return;
            s->showEditedPass_ = true;
            s->changePassword(std::nullopt);
        },
        [weakSelf](const std::string& kept) {
            auto s = weakSelf.lock();
            if (!s) return;
            // The field gets the password now in force even if the form is no longer presented;
            // the sign-in goes on only if it is.
            s->passwordField_->setText(kept);
            if (s->presentingViewController()) s->alertViewTagDidDismissWithButtonIndex(PCD::kSuccessFollowUp, 0);
        });
    // An empty answer means the request was cancelled before its result was known. No alert is
    // shown here, because the two callbacks above take over.
    if (!answered) return false;
    const std::int64_t result = *answered;
    switch (result) {
        case R::kSuccess:
            AlertView::alertWithTitle(ns::localizedString("message_password_change"),
                                      ns::localizedString("message_password_changed"),
                                      ns::localizedString("button_user_login"),
                                      [weakSelf] {
                                          if (auto s = weakSelf.lock())
                                              s->alertViewTagDidDismissWithButtonIndex(PCD::kSuccessFollowUp, 0);
                                      },
                                      std::nullopt, {});
            return true;
        case R::kNetworkUnreachable:
            showNetworkError();
            return false;
        // These results close the dialog with no alert from this method and leave the form as it
        // was.
        case R::kCancelled:
        case R::kNotFound:
        case R::kPasswordChangeRefused:
        case R::kNotAuthorized:
        case R::kForbidden:
            return false;
        case R::kInvalidArgument: {
            // If the server's password rules are known, the failure dialog shows them and leads
            // back to another try. Otherwise a plain alert is shown, which does not reopen the
            // change dialog.
            const std::string policy = PCD::policyText();
            if (policy.empty()) {
                AlertView::alertWithTitle(ns::localizedString("message_error_bad_requst_400"));
            } else {
                showChangePasswordFailedDialog(PCD::policyFailureMessage(policy));
            }
            return false;
        }
        case R::kClientError:
            AlertView::alertWithTitle(ns::localizedString("message_network_error_ex_css"));
            return false;
        case R::kPasswordReused:
            // Once this alert is answered, the change dialog opens again through
            // kRepeatedPasswordFollowUp.
            AlertView::alertWithTitle(ns::localizedString("title_password_change_Error"),
                                      ns::localizedString("cannot_rpt_prev_pass"), std::vector<std::string>{}, std::vector<AlertView::Block>{}, std::string("OK"),
                                      [weakSelf] {
                                          if (auto s = weakSelf.lock())
                                              s->alertViewTagDidDismissWithButtonIndex(PCD::kRepeatedPasswordFollowUp,
                                                                                       -1);
                                      });
            return false;
        default:
            AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("get_folder_failed"));
            return false;
    }
}

void UserPassViewController::showChangePasswordFailedDialog(const std::string& message) {
    // The dialog's button comes back to tessaradialogButtonTouchUpInside, which recognises it by
    // kFailedDialogTag and offers the change again.
    failedDialog_ = PCD::makeFailedDialog(message, std::weak_ptr<TessaraAlertViewDelegate>(self()));
    failedDialog_->show(PCD::currentOrientation());
}

// Decides what follows a closed alert by its tag alone; the button index is ignored, so callers
// pass 0 or -1. A new follow-up needs its own case here, since unknown tags do nothing.
void UserPassViewController::alertViewTagDidDismissWithButtonIndex(int tag, std::int64_t) {
    switch (tag) {
        case PCD::kSuccessFollowUp:
            // A full sign-in with the password now in the form's field, so the status, the
            // sign-out and the alerts are handled as for one started by the button.
            signIn();
            break;
        case PCD::kRepeatedPasswordFollowUp:
        case PCD::kFailedDialogTag:
            showEditedPass_ = true;
            changePassword(std::nullopt);
            break;
        case PCD::kInputErrorFollowUp:
            // After an input error the dialog starts without the rejected entry, unlike the branch
            // above.
            showEditedPass_ = false;
            changePassword(std::nullopt);
            break;
        default:
            break;
    }
}
