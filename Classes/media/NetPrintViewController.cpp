/*
 * Runs the form for registering one file for net print: a storage period chosen in a picker
 * dialog, an optional password, and a switch to agree to the rules that enables the register
 * button. loadView builds the controls once; refreshData copies the kept state into them and
 * refreshView positions them, so a change of state is followed by these two calls. The period and
 * the password setting are kept in members, while typed password text stays in its field until
 * checkPassword accepts it. createLink then copies what the request needs, dismisses the sheet and
 * sends the request through OverlayWrite. If that write is stopped, offerAgain can present the
 * same sheet with its fields as they were.
 */
#include "Classes/media/NetPrintViewController.h"

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/FieldRowClicks.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/media/SharingPickerDialog.h"
#include "Classes/media/SharingRules.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// The panels span x 40 to 500. Free text starts ten units inside that, from 50 to 490, in line
// with the row labels, which start at 10 within their panel.
constexpr double kPanelX = 40;
constexpr double kPanelWidth = 460;
constexpr double kTextX = 50;
constexpr double kTextWidth = 440;
constexpr double kRowHeight = 40;
constexpr double kGap = 20;
constexpr double kFileNameTop = 24;
constexpr double kFileNameHeight = 20;
constexpr double kInfoHeight = 36;
constexpr double kButtonHeight = 44;
constexpr double kValueWidth = 130;
constexpr double kSwitchWidth = 51;

}  // namespace

// The observer is registered only in loadView, so observing_ keeps a screen whose view was never
// loaded from removing one. A period dialog still open is closed too, as its answer is meant for
// this screen alone.
NetPrintViewController::~NetPrintViewController() {
    if (observing_) ns::NotificationCenter::defaultCenter().removeObserversFor(this);
    if (periodIOS7AlertView_) periodIOS7AlertView_->close();
}

// The button's title and the picker's rows both go through here, so the same number reads the same
// in both places.
std::string NetPrintViewController::periodString(std::uint64_t n) {
    return sharing::periodString(n);
}

// The label gets no frame here; refreshView places it, so a new row needs a line there as well.
std::shared_ptr<ui::Label> NetPrintViewController::rowLabel(const std::string& key,
                                                            const std::shared_ptr<ui::View>& panel) {
    auto label = VHLabel::createNewVHLabelBlackBig();
    label->setText(ns::localizedString(key));
    label->setNumberOfLines(1);
    panel->addSubview(label);
    return label;
}

void NetPrintViewController::loadView() {
    VHViewController::loadView();
    setTitle(ns::localizedString("word_print_set"));
    mainScroll_ = std::make_shared<ui::ScrollView>(view()->bounds());
    mainScroll_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    mainScroll_->setBackgroundColor(VHCommonUI::getToolBarColor());
    view()->addSubview(mainScroll_);

    fileNameLabel_ = VHLabel::createNewVHLabelGraySmall();
    fileNameLabel_->setText(ns::localizedFormat("custom_file_name_is", fileName_));
    fileNameLabel_->setNumberOfLines(1);
    mainScroll_->addSubview(fileNameLabel_);

    // Made with its largest number of rows; refreshView cuts it to two while no password is asked
    // for.
    backView1_ = VHBackView::createNewVHBackView(3);
    mainScroll_->addSubview(backView1_);
    daysLabel_ = rowLabel("word_file_save_days_is", backView1_);
    daysBtn_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    daysBtn_->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    daysBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
    // The screen owns its controls and the controls own their handlers, so each handler is wrapped
    // in ns::weakly: a strong pointer back to the screen would make a cycle that keeps both alive.
    daysBtn_->addTarget(
        this, ns::weakly(this, [](NetPrintViewController& self, ui::Control&, ui::Event*) { self.selectPeriod(); }),
        ui::ControlEvent::TouchUpInside, "selectPeriod");
    backView1_->addSubview(daysBtn_);
    passSetLabel_ = rowLabel("word_password_set_is", backView1_);
    passSetSwitch_ = std::make_shared<ui::Switch>();
    passSetSwitch_->addTarget(
        this,
        ns::weakly(this, [](NetPrintViewController& self, ui::Control&, ui::Event*) { self.switchNeedPasswordClick(); }),
        ui::ControlEvent::ValueChanged, "switchNeedPasswordClick");
    backView1_->addSubview(passSetSwitch_);
    passLabel_ = rowLabel("word_password_is", backView1_);
    passField_ = std::make_shared<ui::TextField>();
    passField_->setPlaceholder(ns::localizedString("word_password"));
    passField_->setKeyboardType(ui::KeyboardType::NumberPad);
    passField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    passField_->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
    backView1_->addSubview(passField_);
    // Its caption beside it takes a click for it (the rows above hold no field).
    FieldRowClicks::install(backView1_, kRowHeight, {{}, {}, passField_});

    infoLabel1_ = VHLabel::createNewVHLabelGraySmall();
    infoLabel1_->setText(ns::localizedString("message_saving_day_is_tomorrow"));
    infoLabel1_->setNumberOfLines(2);
    mainScroll_->addSubview(infoLabel1_);
    infoLabel2_ = VHLabel::createNewVHLabelGraySmall();
    infoLabel2_->setText(ns::localizedString("message_password_set_donot_forget"));
    infoLabel2_->setNumberOfLines(2);
    mainScroll_->addSubview(infoLabel2_);

    backView2_ = VHBackView::createNewVHBackView(2);
    mainScroll_->addSubview(backView2_);
    agreeLabel_ = rowLabel("word_agree_rule", backView2_);
    agreeSwitch_ = std::make_shared<ui::Switch>();
    agreeSwitch_->addTarget(
        this, ns::weakly(this, [](NetPrintViewController& self, ui::Control&, ui::Event*) { self.clickAgreeSwitch(); }),
        ui::ControlEvent::ValueChanged, "clickAgreeSwitch");
    backView2_->addSubview(agreeSwitch_);
    agreeBtn_ = std::make_shared<ui::Button>(ui::ButtonType::System);
    agreeBtn_->setTitle(ns::localizedString("word_use_rule"), ui::ControlStates::Normal);
    agreeBtn_->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    agreeBtn_->addTarget(
        this,
        ns::weakly(this, [](NetPrintViewController& self, ui::Control&, ui::Event*) { self.agreementButtonClicked(); }),
        ui::ControlEvent::TouchUpInside, "agreementButtonClicked");
    backView2_->addSubview(agreeBtn_);

    cancelBtn_ = VHButton::createNewVHButtonRed();
    cancelBtn_->setTitle(ns::localizedString("alert_cancel"), ui::ControlStates::Normal);
    cancelBtn_->addTarget(
        this, ns::weakly(this, [](NetPrintViewController& self, ui::Control&, ui::Event*) { self.cancel(); }),
        ui::ControlEvent::TouchUpInside, "cancel");
    mainScroll_->addSubview(cancelBtn_);
    OKBtn_ = VHButton::createNewVHButtonDefault();
    OKBtn_->setTitle(ns::localizedString("word_netprint_register"), ui::ControlStates::Normal);
    OKBtn_->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    OKBtn_->setTitleColor(ui::Color::gray(), ui::ControlStates::Disabled);
    OKBtn_->addTarget(
        this, ns::weakly(this, [](NetPrintViewController& self, ui::Control&, ui::Event*) { self.createLink(); }),
        ui::ControlEvent::TouchUpInside, "createLink");
    mainScroll_->addSubview(OKBtn_);

    // One picker serves every opening of the period dialog: selectPeriod hands it over, and the
    // dialog's answer is read back from it.
    periodPickerView_ = std::make_shared<ui::PickerView>();
    periodPickerView_->setDataSource(ns::weakSelf<ui::PickerViewDataSource>(this));
    periodPickerView_->setDelegate(ns::weakSelf<ui::PickerViewDelegate>(this));
    periodPickerView_->setShowsSelectionIndicator(true);

    // Bound to passField_ as the sender, so edits in other text fields do not reach
    // textFieldTextDidChange. passField_ must therefore exist before this call.
    ns::NotificationCenter::defaultCenter().addObserverFor(
        this, ui::TextFieldTextDidChangeNotification, passField_.get(),
        ns::weakly(this, [](NetPrintViewController& self, const ns::Notification&) { self.textFieldTextDidChange(); }));
    observing_ = true;
}

// An ordinary appearance starts from a blank form: period row 0, no password, rules not agreed to.
// When offerAgain has set keepFieldsOnce_, the reset is skipped for that one appearance and the
// flag is used up, so the next one starts blank again.
void NetPrintViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (keepFieldsOnce_) {
        keepFieldsOnce_ = false;
    } else {
        period_ = 0;
        needPassword_ = false;
        password_.clear();
        passField_->setText("");
        agreeSwitch_->setOn(false);
    }
    // Both calls are needed in either case: the first puts the members into the controls, the
    // second shows or hides the password row to match needPassword_.
    refreshData();
    refreshView();
}

// Overwrites the field with password_, so text typed but not yet accepted by checkPassword is lost
// if this is called in between. The agree switch is the exception to the direction of copying: it
// has no member behind it, and the register button follows the switch itself.
void NetPrintViewController::refreshData() {
    daysBtn_->setTitle(periodString(period_), ui::ControlStates::Normal);
    passSetSwitch_->setOn(needPassword_);
    passField_->setText(password_);
    OKBtn_->setEnabled(agreeSwitch_->isOn());
}

// Lays the form out from top to bottom, with y as the top of the next block. Without a password
// the first panel is at 64 and 81 high, the first note at 165 and the second panel at 221. With
// one, the panel is 121 high, the notes are at 205 and 261, and the second panel moves to 317.
// Call it whenever needPassword_ changes.
void NetPrintViewController::refreshView() {
    // The password row is the last of the panel, so dropping it leaves the positions of the two
    // rows above unchanged.
    const double rows = needPassword_ ? 3 : 2;
    backView1_->changeNumber(static_cast<std::int64_t>(rows));
    passLabel_->setHidden(!needPassword_);
    passField_->setHidden(!needPassword_);

    double y = kFileNameTop;
    fileNameLabel_->setFrame({kTextX, y, kTextWidth, kFileNameHeight});
    y += kFileNameHeight + kGap;
    backView1_->setFrame({kPanelX, y, kPanelWidth, rows * kRowHeight + 1});
    // Leaves 310 for the label, from 10 to 320, where the 130 wide value button begins; it ends at
    // 450, ten short of the panel's edge. The switches and the password field end at 450 too.
    const double labelWidth = kPanelWidth - 20 - kValueWidth;
    daysLabel_->setFrame({10, 0, labelWidth, kRowHeight});
    daysBtn_->setFrame({kPanelWidth - 10 - kValueWidth, 5, kValueWidth, 30});
    passSetLabel_->setFrame({10, kRowHeight, labelWidth, kRowHeight});
    passSetSwitch_->setFrame({kPanelWidth - 10 - kSwitchWidth, kRowHeight + 5, kSwitchWidth, 31});
    passLabel_->setFrame({10, 2 * kRowHeight, 160, kRowHeight});
    passField_->setFrame({180, 2 * kRowHeight + 5, kPanelWidth - 190, 30});
    y += backView1_->frame().height() + kGap;
    infoLabel1_->setFrame({kTextX, y, kTextWidth, kInfoHeight});
    y += kInfoHeight + kGap;
    // The reminder of the password only while one is asked for.
    infoLabel2_->setHidden(!needPassword_);
    infoLabel2_->setFrame({kTextX, y, kTextWidth, kInfoHeight});
    // A hidden note still gets a frame, but y moves past it only when it is shown, so the second
    // panel closes the gap.
    if (needPassword_) y += kInfoHeight + kGap;
    backView2_->setFrame({kPanelX, y, kPanelWidth, 2 * kRowHeight + 1});
    agreeLabel_->setFrame({10, 0, kPanelWidth - 30 - kSwitchWidth, kRowHeight});
    agreeSwitch_->setFrame({kPanelWidth - 10 - kSwitchWidth, 5, kSwitchWidth, 31});
    agreeBtn_->setFrame({10, kRowHeight, kPanelWidth - 20, kRowHeight});
    y += backView2_->frame().height() + kGap;
    // Two buttons of 220 with a gap of 20 fill the panel's width: 40 to 260 and 280 to 500.
    const double buttonWidth = (kPanelWidth - kGap) / 2;
    cancelBtn_->setFrame({kPanelX, y, buttonWidth, kButtonHeight});
    OKBtn_->setFrame({kPanelX + buttonWidth + kGap, y, buttonWidth, kButtonHeight});
    y += kButtonHeight + 40;
    // The final y includes 40 of space under the buttons: 406 without the password row and 502
    // with it. This is what lets a short window scroll down to them.
    mainScroll_->setContentSize({mainScroll_->frame().width(), y});
}

// ---------------------------------------------------------------- actions

void NetPrintViewController::selectPeriod() {
    // The pointer also serves as the mark that a dialog is open, so a second tap does not stack
    // another one. The dialog's button handler resets it, which allows the next opening.
    if (periodIOS7AlertView_) return;
    periodIOS7AlertView_ =
        SharingPickerDialog::make(kPeriodDialogTag, ns::localizedString("word_file_save_days"), periodPickerView_,
                                  static_cast<int>(period_), ns::weakSelf<TessaraAlertViewDelegate>(this));
    periodIOS7AlertView_->show(ui::Application::sharedApplication().statusBarOrientation());
}

// Button 0 takes over the picker's row; another button leaves period_ and the title as they were.
// The dialog is closed in either case, and also when its tag is not the period dialog's.
void NetPrintViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    if (dialog.tag() == kPeriodDialogTag) {
        periodIOS7AlertView_.reset();
        if (buttonIndex == 0) {
            // The row is clamped before the cast because a negative one would wrap: -1 would
            // become 18446744073709551615 as an unsigned 64-bit period.
            period_ = static_cast<std::uint64_t>(std::max(periodPickerView_->selectedRowInComponent(0), 0));
            daysBtn_->setTitle(periodString(period_), ui::ControlStates::Normal);
            periodPickerView_->removeFromSuperview();
        }
    }
    dialog.close();
}

// Switching off drops an accepted password, so switching on again shows an empty field.
void NetPrintViewController::switchNeedPasswordClick() {
    needPassword_ = passSetSwitch_->isOn();
    if (!needPassword_) password_.clear();
    refreshData();
    refreshView();
}

void NetPrintViewController::clickAgreeSwitch() {
    OKBtn_->setEnabled(agreeSwitch_->isOn());
}

// Each step of the chain is tested because the next is reached through it; without a configuration
// there is no base address, and the tap does nothing.
void NetPrintViewController::agreementButtonClicked() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    auto config = storage ? storage->config() : nullptr;
    if (!config) return;
    ui::Application::sharedApplication().openURL(ns::format("%@/Web/NetPrint/licence.html", config->authenticationUrl()));
}

// Dismisses the navigation controller around this screen, or the screen itself when it is not
// inside one.
void NetPrintViewController::dismissSheet() {
    auto sheet = navigationController();
    SafeModalViewControllerPresenter::dismiss(sheet ? std::static_pointer_cast<ui::ViewController>(sheet)
                                                    : sharedController(),
                                              true);
}

void NetPrintViewController::offerAgain(const std::shared_ptr<ui::ViewController>& host) {
    auto sheet = navigationController();
    if (!host || !sheet) return;
    // Must be set before presenting, since viewWillAppear reads it and would otherwise blank the
    // form. With no host or no sheet the flag stays unset, so a later ordinary appearance is not
    // affected.
    keepFieldsOnce_ = true;
    StorageServiceLogic::presentViewControllerMust(host, sheet, true, {});
}

void NetPrintViewController::cancel() {
    dismissSheet();
}

// Reads the field rather than password_ and stores the text only when it passes, so createLink can
// use password_ after a true result. On failure it alerts and password_ keeps its former value.
bool NetPrintViewController::checkPassword() {
    if (!needPassword_) return true;
    const std::string text = passField_->text();
    if (sharing::isFourDigitPassword(text)) {
        password_ = text;
        return true;
    }
    AlertView::alertWithTitle(ns::localizedString("message_please_set_password"), std::nullopt,
                              ns::localizedString("alert_ok"));
    return false;
}

// Both checks come before the dismissal, so a bad password or a missing network leaves the sheet
// open with its fields untouched.
void NetPrintViewController::createLink() {
    if (!checkPassword()) return;
    if (!CurrentNetworkStatus::reachable()) {
        AlertView::alertWithTitle(std::string(StorageServiceLogic::kNetworkErrorTitle),
                                  std::string(StorageServiceLogic::kNetworkErrorMessage));
        return;
    }
    // The request goes out after the sheet has gone: the facade's alert then shows over the window.
    const std::string uk = uk_;
    const std::string password = needPassword_ ? password_ : std::string();
    // The period is sent as the picker's row number, counted from zero: the fourth row gives "3".
    const std::string day = ns::format("%lu", static_cast<unsigned long>(period_));
    // The sheet and its presenter are read before dismissSheet, because a dismissed controller no
    // longer has a presenter to be offered on again.
    auto sheet = navigationController();
    std::shared_ptr<ui::ViewController> host = sheet ? sheet->presentingViewController() : nullptr;
    // Held, with its sheet, until the stopped registration's outcome is known: the sheet that has
    // gone is offered again as it was left (password and period) when the server did not make it.
    auto self = std::static_pointer_cast<NetPrintViewController>(sharedController());
    std::shared_ptr<ui::ViewController> keptSheet = sheet;
    dismissSheet();
    // Stopped by the overlay's Cancel: the registrations' list asks the server when it is next
    // shown, and what became of the registration is said once the server's answer tells.
    const bool done = OverlayWrite::here([&] { StorageServiceLogic::netPrint(uk, password, day); },
                                         {.offerAgain = [self, keptSheet, host] {
                                             (void)keptSheet;
                                             self->offerAgain(host);
                                         },
                                          .targets = {"/NETPRINT/" + uk}});
    if (!done) {
        if (auto manager = commonAppDelegate::calDataManger()) manager->setNetprintArrayNeedRefresh(true);
    }
}

// ---------------------------------------------------------------- picker

int NetPrintViewController::numberOfComponentsInPickerView(ui::PickerView&) {
    return 1;
}

int NetPrintViewController::numberOfRowsInComponent(ui::PickerView&, int) {
    // Rows run from 0 to 7, and so do the values the picker can give period_.
    return 8;
}

std::string NetPrintViewController::titleForRow(ui::PickerView&, int row, int) {
    return periodString(static_cast<std::uint64_t>(std::max(row, 0)));
}

// The row's text comes from titleForRow, so both picker callbacks agree; the view to reuse is
// passed on to rowView.
std::shared_ptr<ui::View> NetPrintViewController::viewForRow(ui::PickerView& pickerView, int row, int component,
                                                             std::shared_ptr<ui::View> reusingView) {
    return SharingPickerDialog::rowView(titleForRow(pickerView, row, component), std::move(reusingView));
}

// ---------------------------------------------------------------- password field

bool NetPrintViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                    const std::string& replacement) {
    const bool isPassword = &field == passField_.get();
    const std::size_t limit = isPassword ? kPasswordLength : kOtherFieldLength;
    if (isPassword) {
        const std::size_t current = ns::utf16Length(field.text());
        // The clamp keeps the subtraction below from wrapping when the range is longer than the
        // text. With four units in the field, replacing one by two gives 4 - 1 + 2 = 5.
        const std::size_t replaced = std::min<std::size_t>(range.length, current);
        const std::size_t newLength = current - replaced + ns::utf16Length(replacement);
        if (newLength > limit) field.resignFirstResponder();
    }
    return TextLimit::shouldChange(field, range, replacement, limit);
}

// Puts the keypad away as soon as the password has its full length. Only the length is tested
// here; whether it is made of digits is left to checkPassword.
void NetPrintViewController::textFieldTextDidChange() {
    if (ns::utf16Length(passField_->text()) == kPasswordLength) passField_->resignFirstResponder();
}
