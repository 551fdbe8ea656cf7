#pragma once
// NetPrintViewController: the net-print registration form of one stored file: the keep days
// (0 to 7, chosen in a picker dialog), an optional password of four digits, the terms (the
// agreement switch enables the register button; the terms page opens in the browser) and the
// register button, which closes the sheet and has the facade register the file (the facade
// shows the outcome). The form starts afresh each time it is shown, but for the showing again
// after a registration the activity overlay's Cancel stopped, which keeps what was chosen and
// typed.
//
// NetPrintVHNavigationController is its sheet's navigation controller: it lets code take the
// keyboard away while the sheet is shown.
//
// Main thread only. Made by the media module's factory for the file menu; lives while its sheet
// is shown.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/PickerView.h"

class VHBackView;
class VHButton;
class VHLabel;
namespace ui {
class Button;
class Label;
class ScrollView;
class Switch;
}  // namespace ui

class NetPrintViewController : public VHViewController,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate,
                               public ui::TextFieldDelegate,
                               public TessaraAlertViewDelegate {
public:
    static constexpr int kPeriodDialogTag = 1;
    static constexpr std::size_t kPasswordLength = 4;
    static constexpr std::size_t kOtherFieldLength = 256;

    NetPrintViewController() = default;
    ~NetPrintViewController() override;
    std::string className() const override { return "NetPrintViewController"; }

    static std::string periodString(std::uint64_t n);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    void selectPeriod();
    void switchNeedPasswordClick();
    void clickAgreeSwitch();
    void agreementButtonClicked();
    void cancel();
    bool checkPassword();
    void createLink();
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    int numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    int numberOfRowsInComponent(ui::PickerView& pickerView, int component) override;
    std::string titleForRow(ui::PickerView& pickerView, int row, int component) override;
    std::shared_ptr<ui::View> viewForRow(ui::PickerView& pickerView, int row, int component,
                                         std::shared_ptr<ui::View> reusingView) override;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    void textFieldTextDidChange();
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
    void refreshData();
    void refreshView();

    // --- state
    const std::string& uk() const { return uk_; }
    void setUk(const std::string& uk) { uk_ = uk; }
    const std::string& fileName() const { return fileName_; }
    void setFileName(const std::string& name) { fileName_ = name; }
    std::uint64_t period() const { return period_; }
    bool needPassword() const { return needPassword_; }
    const std::string& password() const { return password_; }

    // --- controls
    const std::shared_ptr<ui::ScrollView>& mainScroll() const { return mainScroll_; }
    const std::shared_ptr<VHLabel>& fileNameLabel() const { return fileNameLabel_; }
    const std::shared_ptr<ui::Button>& daysBtn() const { return daysBtn_; }
    const std::shared_ptr<ui::Switch>& passSetSwitch() const { return passSetSwitch_; }
    const std::shared_ptr<ui::TextField>& passField() const { return passField_; }
    const std::shared_ptr<ui::Switch>& agreeSwitch() const { return agreeSwitch_; }
    const std::shared_ptr<ui::Button>& agreeBtn() const { return agreeBtn_; }
    const std::shared_ptr<VHButton>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<VHButton>& OKBtn() const { return OKBtn_; }
    const std::shared_ptr<VHBackView>& backView1() const { return backView1_; }
    const std::shared_ptr<VHBackView>& backView2() const { return backView2_; }
    const std::shared_ptr<ui::PickerView>& periodPickerView() const { return periodPickerView_; }
    const std::shared_ptr<TessaraAlertView>& periodIOS7AlertView() const { return periodIOS7AlertView_; }

private:
    std::shared_ptr<ui::Label> rowLabel(const std::string& key, const std::shared_ptr<ui::View>& panel);
    void dismissSheet();
    // The sheet shown again over `host`, as it was left (a stopped registration).
    void offerAgain(const std::shared_ptr<ui::ViewController>& host);

    std::string uk_;
    std::string fileName_;
    std::uint64_t period_ = 0;
    bool needPassword_ = false;
    std::string password_;
    bool keepFieldsOnce_ = false;  // the next showing keeps the fields (offerAgain)

    std::shared_ptr<ui::PickerView> periodPickerView_;
    std::shared_ptr<TessaraAlertView> periodIOS7AlertView_;
    std::shared_ptr<ui::ScrollView> mainScroll_;
    std::shared_ptr<VHLabel> fileNameLabel_;
    std::shared_ptr<ui::Label> daysLabel_;
    std::shared_ptr<ui::Label> passSetLabel_;
    std::shared_ptr<ui::Label> passLabel_;
    std::shared_ptr<VHLabel> infoLabel1_;
    std::shared_ptr<VHLabel> infoLabel2_;
    std::shared_ptr<ui::Label> agreeLabel_;
    std::shared_ptr<ui::Button> daysBtn_;
    std::shared_ptr<ui::Button> agreeBtn_;
    std::shared_ptr<VHButton> cancelBtn_;
    std::shared_ptr<VHButton> OKBtn_;
    std::shared_ptr<ui::Switch> passSetSwitch_;
    std::shared_ptr<ui::Switch> agreeSwitch_;
    std::shared_ptr<ui::TextField> passField_;
    std::shared_ptr<VHBackView> backView1_;
    std::shared_ptr<VHBackView> backView2_;
    bool observing_ = false;
};

class NetPrintVHNavigationController : public VHNavigationController {
public:
    using VHNavigationController::VHNavigationController;
    bool disablesAutomaticKeyboardDismissal() const override { return false; }
};
