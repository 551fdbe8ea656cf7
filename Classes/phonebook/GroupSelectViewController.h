#pragma once
// GroupSelectViewController: the contact's group picker, a one-wheel picker in a 320 x 250
// popover from the contact editor's group row. Its rows are the data manager's group choices
// (phoneGroupArray, the create-new row last); OK hands the wheel's row to the contact editor
// (selectOver) and closes, Cancel only closes. It lives for one choice.
//
// Main thread only. The contact editor and the phone book screen are held weakly.

#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/scrolling/PickerView.h"

class PhoneBookEditController;
class PhoneBookViewController;
class PhoneGroupItem;
class VHButton;

class GroupSelectViewController : public VHViewController,
                                  public ui::PickerViewDataSource,
                                  public ui::PickerViewDelegate {
public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 250;

    GroupSelectViewController() = default;
    std::string className() const override { return "GroupSelectViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

    int numberOfComponentsInPickerView(ui::PickerView& pickerView) override;
    int numberOfRowsInComponent(ui::PickerView& pickerView, int component) override;
    std::string titleForRow(ui::PickerView& pickerView, int row, int component) override;
    std::shared_ptr<ui::View> viewForRow(ui::PickerView& pickerView, int row, int component,
                                         std::shared_ptr<ui::View> reusingView) override;
    std::optional<double> widthForComponent(ui::PickerView& pickerView, int component) override;
    void didSelectRow(ui::PickerView& pickerView, int row, int component) override;

    void groupSelected();
    void cancelSelect();

    std::int64_t groupIndex() const { return groupIndex_; }
    void setGroupIndex(std::int64_t row) { groupIndex_ = row; }
    std::shared_ptr<PhoneBookEditController> phoneEditView() const { return phoneEditView_.lock(); }
    void setPhoneEditView(std::weak_ptr<PhoneBookEditController> editor) { phoneEditView_ = std::move(editor); }
    std::shared_ptr<PhoneBookViewController> phoneView() const { return phoneView_.lock(); }
    void setPhoneView(std::weak_ptr<PhoneBookViewController> screen) { phoneView_ = std::move(screen); }
    // Kept for an opener that hands one over; the rows always come from the data manager.
    const std::vector<std::shared_ptr<PhoneGroupItem>>& groupInfo() const { return groupInfo_; }
    void setGroupInfo(std::vector<std::shared_ptr<PhoneGroupItem>> groups) { groupInfo_ = std::move(groups); }

    const std::shared_ptr<ui::PickerView>& groupPickerView() const { return groupPickerView_; }
    const std::shared_ptr<VHButton>& groupOK() const { return groupOK_; }
    const std::shared_ptr<VHButton>& groupCancel() const { return groupCancel_; }

private:
    void selectCurrentRow();

    std::int64_t groupIndex_ = 0;
    std::weak_ptr<PhoneBookEditController> phoneEditView_;
    std::weak_ptr<PhoneBookViewController> phoneView_;
    std::vector<std::shared_ptr<PhoneGroupItem>> groupInfo_;
    std::shared_ptr<ui::PickerView> groupPickerView_;
    std::shared_ptr<VHButton> groupOK_;
    std::shared_ptr<VHButton> groupCancel_;
};
