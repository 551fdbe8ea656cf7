#pragma once
// WebPublishViewController: the web-link form of one stored file: the days the link is valid
// and the downloads it allows, each chosen in a picker dialog over the range the brand and the
// server's policy give, then "create", which has the server publish the file with an access
// password and, on success, shows the result (WebPublishResultViewController) in the same sheet.
// The start values and maxima come from the policy each time the form is about to appear; a
// start value outside its range is taken into it.
//
// WebPublishNavigationController is the navigation controller of its sheet.
//
// Main thread only. Made by the media module's factory for the file menu.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/frame/TessaraAlertView.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/media/SharingRules.h"
#include "platform/uikit/scrolling/PickerView.h"

class VHBackView;
class VHButton;
class VHLabel;
namespace ui {
class Button;
class Label;
class ScrollView;
}  // namespace ui

class WebPublishViewController : public VHViewController,
                                 public ui::PickerViewDataSource,
                                 public ui::PickerViewDelegate,
                                 public TessaraAlertViewDelegate {
public:
    static constexpr int kPeriodDialogTag = 1;
    static constexpr int kTimesDialogTag = 2;

    WebPublishViewController();
    ~WebPublishViewController() override;
    std::string className() const override { return "WebPublishViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void refreshData();
    void refreshView();
    void selectPeriod();
    void selectTimes();
    void createLink();
    void cancel();
    void tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) override;

    int numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    int numberOfRowsInComponent(ui::PickerView& pickerView, int component) override;
    std::string titleForRow(ui::PickerView& pickerView, int row, int component) override;
    std::shared_ptr<ui::View> viewForRow(ui::PickerView& pickerView, int row, int component,
                                         std::shared_ptr<ui::View> reusingView) override;

    // The pickers' ranges from the brand configuration.
    static sharing::PickerRange periodRange();
    static sharing::PickerRange timesRange();

    const std::string& fileUrl() const { return fileUrl_; }
    void setFileUrl(const std::string& url) { fileUrl_ = url; }
    std::uint64_t period() const { return period_; }
    std::uint64_t times() const { return times_; }
    bool needPassword() const { return needPassword_; }

    const std::shared_ptr<ui::ScrollView>& mainScroll() const { return mainScroll_; }
    const std::shared_ptr<ui::Button>& buttonPeriod() const { return buttonPeriod_; }
    const std::shared_ptr<ui::Button>& buttonTimes() const { return buttonTimes_; }
    const std::shared_ptr<VHButton>& buttonCreate() const { return buttonCreate_; }
    const std::shared_ptr<VHButton>& buttonCancel() const { return buttonCancel_; }
    const std::shared_ptr<VHBackView>& backView() const { return backView_; }
    const std::shared_ptr<ui::PickerView>& periodPickerView() const { return periodPickerView_; }
    const std::shared_ptr<ui::PickerView>& timesPickerView() const { return timesPickerView_; }
    const std::shared_ptr<TessaraAlertView>& periodIOS7AlertView() const { return periodIOS7AlertView_; }
    const std::shared_ptr<TessaraAlertView>& timesIOS7AlertView() const { return timesIOS7AlertView_; }

private:
    std::shared_ptr<ui::Label> rowLabel(const std::string& key);
    std::shared_ptr<ui::Button> valueButton(void (WebPublishViewController::*action)(), const char* name);

    std::string fileUrl_;
    std::uint64_t period_ = 0;
    std::uint64_t times_ = 0;
    bool needPassword_ = true;
    std::shared_ptr<ui::PickerView> periodPickerView_;
    std::shared_ptr<ui::PickerView> timesPickerView_;
    std::shared_ptr<TessaraAlertView> periodIOS7AlertView_;
    std::shared_ptr<TessaraAlertView> timesIOS7AlertView_;
    std::shared_ptr<VHLabel> lab1_;
    std::shared_ptr<VHLabel> lab2_;
    std::shared_ptr<ui::Label> lab3_;
    std::shared_ptr<ui::Label> lab4_;
    std::shared_ptr<VHLabel> lab5_;
    std::shared_ptr<ui::Button> buttonPeriod_;
    std::shared_ptr<ui::Button> buttonTimes_;
    std::shared_ptr<VHButton> buttonCreate_;
    std::shared_ptr<VHButton> buttonCancel_;
    std::shared_ptr<VHBackView> backView_;
    std::shared_ptr<ui::ScrollView> mainScroll_;
};

class WebPublishNavigationController : public VHNavigationController {
public:
    using VHNavigationController::VHNavigationController;
};
