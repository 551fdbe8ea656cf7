#pragma once
// PhoneGroupEditController: the group editor, on which one phone-book group is created, changed
// or shown: its name, its comment, its share range with one department, and whether other users
// may edit it. It works on a copy of the group (phoneGroupInfo) and writes it with one request
// when Save is pressed.
//
// Two openers: the group list presents it as a 540-point form sheet (a save reloads the list's
// groups once the sheet has gone); the contact editor lays its view over its own form
// (isFromPhoneBookEditView; the range is the contact's; a save reloads the contact editor's
// group choices and chooses the new group, Cancel gives the previous choice back at once).
//
// Rights, fixed when the form is built: the owner (canedit) changes everything; a user with the
// owner's edit permission changes name and comment only; anyone else only looks (fields, range,
// switch and Save disabled). A standard group (noDelete) keeps its name.
//
// The share range is a ShareRangeBlock of the group kind: its own "/SHAREFOLDER" listing, one
// department, the record's sharerangedetail as the label, the picker from the middle of the
// control, and the form's panel of 4 rows (5 with the switch) following the range.
//
// Main thread only; held by std::shared_ptr. The openers are held weakly; controls and
// observers call back through weak pointers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/frame/ShareRangeBlock.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/TextField.h"

class PhoneGroupItem;
class PhoneGroupViewController;
class PhoneBookEditController;
class VHBackView;
class VHLabel;
namespace ui {
class BarButtonItem;
class Label;
class ScrollView;
class Switch;
class Toolbar;
}  // namespace ui

class PhoneGroupEditController : public VHViewController, public ui::TextFieldDelegate, public ShareRangeHost {
public:
    static constexpr double kFormWidth = 540;
    static constexpr double kRowHeight = 44;
    static constexpr double kFieldX = 120;
    static constexpr double kSwitchX = 426;

    // The editor of a group (deep-copied into the working record); nullptr: a new group.
    static std::shared_ptr<PhoneGroupEditController> initWithPhoneGroupItem(const std::shared_ptr<PhoneGroupItem>& group);
    explicit PhoneGroupEditController(const std::shared_ptr<PhoneGroupItem>& group);
    ~PhoneGroupEditController() override;
    std::string className() const override { return "PhoneGroupEditController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool isContentsChanged() const;
    void cancelAction();
    void saveAction();
    // The discard confirmation: button 0 closes the editor; the tag is not looked at.
    void alertViewTag(int tag, std::int64_t buttonIndex);
    // Over the contact editor: the range label (and switch) of the contact's range.
    void fixValue();

    // ShareRangeHost
    std::shared_ptr<ui::ViewController> shareRangePresenter() override;
    void shareRangePanelRows(int rows) override;

    // ---- state
    bool isFromPhoneBookEditView() const { return isFromPhoneBookEditView_; }
    void setIsFromPhoneBookEditView(bool on) { isFromPhoneBookEditView_ = on; }
    bool isNewCreate() const { return isNewCreate_; }
    const std::shared_ptr<PhoneGroupItem>& phoneGroupInfo() const { return phoneGroupInfo_; }
    std::shared_ptr<PhoneGroupViewController> phoneGroupView() const { return phoneGroupView_.lock(); }
    void setPhoneGroupView(std::weak_ptr<PhoneGroupViewController> list) { phoneGroupView_ = std::move(list); }
    std::shared_ptr<PhoneBookEditController> phoneEditView() const { return phoneEditView_.lock(); }
    void setPhoneEditView(std::weak_ptr<PhoneBookEditController> editor) { phoneEditView_ = std::move(editor); }

    // ---- controls (tests and the screen inspector)
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& saveItem() const { return saveItem_; }
    const std::shared_ptr<ui::BarButtonItem>& titleItem() const { return titleItem_; }
    const std::shared_ptr<ui::ScrollView>& backView() const { return backView_; }
    const std::shared_ptr<VHBackView>& backViewLines() const { return backViewLines_; }
    const std::shared_ptr<ui::TextField>& groupNameTextField() const { return groupNameTextField_; }
    const std::shared_ptr<ui::TextField>& groupDetailTextField() const { return groupDetailTextField_; }
    const std::shared_ptr<VHLabel>& permissionBtnLabel() const { return permissionBtnLabel_; }
    const std::shared_ptr<ShareRangeBlock>& shareRange() const { return shareRange_; }
    std::shared_ptr<VHSegmentedControl> segControl() const;
    std::shared_ptr<ui::Label> authLabel() const;
    std::shared_ptr<ui::Switch> permissionBtn() const;

private:
    std::shared_ptr<PhoneGroupEditController> self();
    void buildToolbar();
    void buildFields();
    void loadAuthCtrl(const std::shared_ptr<PhoneGroupItem>& record);
    void applyRights();
    void releaseKeyboard();
    void discard();
    void reportSaved();

    bool isFromPhoneBookEditView_ = false;
    bool isNewCreate_ = true;
    std::weak_ptr<PhoneGroupViewController> phoneGroupView_;
    std::weak_ptr<PhoneBookEditController> phoneEditView_;
    std::shared_ptr<PhoneGroupItem> phoneGroupInfo_;
    // What a new group's save changes while it has no key (see PhoneBookEditController's).
    std::string newGroupTarget_;
    // The rights of the group as opened (the working record may be dropped meanwhile).
    std::shared_ptr<PhoneGroupItem> opened_;

    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    std::shared_ptr<ui::BarButtonItem> titleItem_;
    std::shared_ptr<ui::ScrollView> backView_;
    std::shared_ptr<VHBackView> backViewLines_;
    std::shared_ptr<VHLabel> groupNameTextFieldLabel_;
    std::shared_ptr<VHLabel> groupDetailTextFieldLabel_;
    std::shared_ptr<VHLabel> authLabelLabel_;
    std::shared_ptr<VHLabel> permissionBtnLabel_;
    std::shared_ptr<ui::TextField> groupNameTextField_;
    std::shared_ptr<ui::TextField> groupDetailTextField_;
    std::shared_ptr<ShareRangeBlock> shareRange_;
};
