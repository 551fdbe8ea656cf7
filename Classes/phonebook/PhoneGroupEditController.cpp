// The group editor: the form, its share range, the limits, the change test, cancel and save.
#include "Classes/phonebook/PhoneGroupEditController.h"


#include <cmath>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/data/RecordPaths.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/FieldRowClicks.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/phonebook/PhoneBookEditController.h"
#include "Classes/phonebook/PhoneGroupRules.h"
#include "Classes/phonebook/PhoneGroupViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// An absent text reads as empty, so a group without a name or comment matches an untouched, empty
// field when isContentsChanged compares the two.
std::string phoneGroupEditText(const std::optional<std::string>& value) {
    return value.value_or("");
}

// The group kind of the share-range block.
ShareRangeVariant groupVariant(bool overContactEditor) {
    ShareRangeVariant variant;
    variant.listsShareFolder = true;
    variant.maxIndex = 1;
    variant.labelSource = ShareRangeVariant::LabelSource::RangeDetail;
    variant.anchor = ShareRangeVariant::Anchor::CentredSquareArrowLeft;
    variant.layout = ShareRangeVariant::Layout::PanelRows;
    // The picked department against the stored one: another department is a change.
    variant.comparedTargets = 0;
    variant.comparesChosenDepartments = true;
    variant.comparesFirstChosenOnly = true;
    // The one setting here that depends on the opener: it is true for the form sheet and false
    // over the contact editor.
    variant.listingShowsActivity = !overContactEditor;
    variant.doneRewritesLabel = false;
    return variant;
}

std::shared_ptr<VHLabel> caption(const char* key, ui::TextAlignment alignment) {
    auto label = VHLabel::createNewVHLabelBlackBig();
    label->setText(ns::localizedString(key));
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

std::shared_ptr<PhoneGroupEditController> PhoneGroupEditController::initWithPhoneGroupItem(
    const std::shared_ptr<PhoneGroupItem>& group) {
    return std::make_shared<PhoneGroupEditController>(group);
}

PhoneGroupEditController::PhoneGroupEditController(const std::shared_ptr<PhoneGroupItem>& group)
    : phoneGroupInfo_(std::make_shared<PhoneGroupItem>()) {
    // A null group is what marks the form as a new one. The flag is fixed here and later decides
    // the write target and the create argument of the upload.
    isNewCreate_ = group == nullptr;
    if (group) {
        // Works on a deep copy, since saveAction writes the typed values into this record before
        // the server has answered; the opener's own group must not follow them.
        phoneGroupInfo_->copyObjectDeep(*group);
    } else if (auto config = commonAppDelegate::config()) {
        // A new group starts with the person range's label as its detail; without a configuration
        // the detail stays as the fresh record has it.
        phoneGroupInfo_->setSharerangedetail(config->shareRangePerson());
    }
}

PhoneGroupEditController::~PhoneGroupEditController() = default;

std::shared_ptr<PhoneGroupEditController> PhoneGroupEditController::self() {
    // The unchecked cast holds because sharedController() is asked on this very object. Callers
    // use the result to keep the editor alive while they take its view off the screen or wait.
    return std::static_pointer_cast<PhoneGroupEditController>(sharedController());
}

std::shared_ptr<VHSegmentedControl> PhoneGroupEditController::segControl() const {
    // Null until loadAuthCtrl has made the block, as are the two getters below; callers that may
    // run earlier test the result.
    return shareRange_ ? shareRange_->segControl() : nullptr;
}

std::shared_ptr<ui::Label> PhoneGroupEditController::authLabel() const {
    return shareRange_ ? shareRange_->authLabel() : nullptr;
}

std::shared_ptr<ui::Switch> PhoneGroupEditController::permissionBtn() const {
    return shareRange_ ? shareRange_->permissionBtn() : nullptr;
}

// ---------------------------------------------------------------- the form

void PhoneGroupEditController::loadView() {
    // The order matters: the line panel must exist before the fields and the share block are added
    // to it, and applyRights comes last because it switches the fields, the range control and the
    // Save item that the earlier steps create.
    VHViewController::loadView();
    opened_ = std::make_shared<PhoneGroupItem>();
    opened_->copyObjectDeep(*phoneGroupInfo_);
    view()->setFrame({0, 0, kFormWidth, 620});
    view()->setBackgroundColor(VHCommonUI::getToolBarColor());
    buildToolbar();

    backView_ = std::make_shared<ui::ScrollView>(cg::Rect(0, 40, kFormWidth, 580));
    backViewLines_ = VHBackView::createNewVHBackView(4);
    // 177 points are four rows of 44 and one point more; shareRangePanelRows sets the same height
    // again, or 221 for five rows.
    backViewLines_->setFrame({0, kRowHeight, kFormWidth, 177});
    backView_->addSubview(backViewLines_);
    view()->addSubview(backView_);

    buildFields();
    loadAuthCtrl(phoneGroupInfo_);
    applyRights();
}

void PhoneGroupEditController::buildToolbar() {
    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect(0, 0, kFormWidth, 40));
    // The item belongs to the toolbar, which this controller owns, so its action refers back
    // weakly; a strong reference would form a cycle and the editor would never be freed.
    cancelItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](PhoneGroupEditController& self, ui::BarButtonItem&) { self.cancelAction(); }));
    // The title is a bar button used as a plain text. It is disabled so that it takes no taps, and
    // it gets the same colour for the normal and the disabled state so that it does not turn grey.
    titleItem_ = std::make_shared<ui::BarButtonItem>(ns::localizedString(phonebook::groupEditorTitleKey(*phoneGroupInfo_)),
                                                     ui::BarButtonItemStyle::Plain);
    titleItem_->setWidth(310);
    const ui::TitleTextAttributes titleLook{std::nullopt, VHCommonUI::dynamicBlackColor()};
    titleItem_->setTitleTextAttributes(titleLook, ui::ControlStates::Normal);
    titleItem_->setTitleTextAttributes(titleLook, ui::ControlStates::Disabled);
    titleItem_->setEnabled(false);
    saveItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_save"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](PhoneGroupEditController& self, ui::BarButtonItem&) { self.saveAction(); }));
    toolbar_->setItems(
        {cancelItem_, ui::BarButtonItem::flexibleSpace(), titleItem_, ui::BarButtonItem::flexibleSpace(), saveItem_});
    view()->addSubview(toolbar_);
}

void PhoneGroupEditController::buildFields() {
    // Both inputs share this setup. The delegate is this controller, which is how the length
    // limits and the Done key reach them.
    auto field = [this](double y, const std::optional<std::string>& value, const char* placeholder) {
        auto input = std::make_shared<ui::TextField>(cg::Rect(kFieldX, y, 370, 24));
        input->setText(phoneGroupEditText(value));
        input->setReturnKeyType(ui::ReturnKeyType::Done);
        input->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        input->setPlaceholder(ns::localizedString(placeholder));
        input->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
        backViewLines_->addSubview(input);
        return input;
    };
    // Rows are 44 high and the inputs 24, so an input starts 10 below its row's top: 0 + 10 = 10
    // for the name, 44 + 10 = 54 for the comment.
    groupNameTextField_ = field(10, phoneGroupInfo_->groupName(), "message_please_group_name");
    groupDetailTextField_ = field(54, phoneGroupInfo_->groupDetail(), "message_please_input_comment");
    FieldRowClicks::install(backViewLines_, kRowHeight, {groupNameTextField_, groupDetailTextField_});
}

void PhoneGroupEditController::loadAuthCtrl(const std::shared_ptr<PhoneGroupItem>& record) {
    // The variant reads isFromPhoneBookEditView_ at this moment, so an opener has to set the flag
    // before the view loads; setting it later leaves the block with the other listing setting.
    shareRange_ = ShareRangeBlock::create(ns::weakSelf<ShareRangeHost>(this), groupVariant(isFromPhoneBookEditView_));
    shareRange_->loadAuthCtrl(record);
    auto label = shareRange_->authLabel();
    label->setFrame({kFieldX, 88, 300, kRowHeight});
    backViewLines_->addSubview(label);
    auto control = shareRange_->segControl();
    const cg::Size size = control->frame().size;
    // The fourth row starts at 3 × 44 = 132 and the control is centred in it. A control 29 high
    // gives floor(15 / 2) = 7, so y is 139; rounding down keeps the position on whole points.
    control->setFrame({kFieldX, 132 + std::floor((kRowHeight - size.height) / 2), size.width, size.height});
    backViewLines_->addSubview(control);

    auto permission = shareRange_->permissionBtn();
    const cg::Size switchSize = permission->frame().size;
    // Same centring in the fifth row, which starts at 4 × 44 = 176. This row is shown with the
    // ranges other than 0.
    permission->setFrame({kSwitchX, 176 + std::floor((kRowHeight - switchSize.height) / 2), switchSize.width,
                          switchSize.height});
    backViewLines_->addSubview(permission);

    // The right-aligned captions end a gutter before their controls, whose texts start at their
    // left edge: "Sharing" (no colon) and its range's text would otherwise read as one phrase.
    constexpr double kCaptionWidth = kFieldX - 12;
    auto place = [this](const std::shared_ptr<VHLabel>& label, const cg::Rect& frame) {
        label->setFrame(frame);
        backViewLines_->addSubview(label);
    };
    groupNameTextFieldLabel_ = caption("word_group_is", ui::TextAlignment::Right);
    place(groupNameTextFieldLabel_, {0, 10, kCaptionWidth, 24});
    groupDetailTextFieldLabel_ = caption("word_comment_is", ui::TextAlignment::Right);
    place(groupDetailTextFieldLabel_, {0, 54, kCaptionWidth, 24});
    authLabelLabel_ = caption("word_share_range_is", ui::TextAlignment::Right);
    place(authLabelLabel_, {0, 88, kCaptionWidth, kRowHeight});
    permissionBtnLabel_ = caption("word_other_user_can_edit", ui::TextAlignment::Left);
    // Takes the switch's own top and height, so caption and switch stay level whatever size the
    // switch has.
    place(permissionBtnLabel_, {10, permission->frame().origin.y, kSwitchX, switchSize.height});

    // The panel follows the range the form opens with.
    shareRangePanelRows(control->selectedSegmentIndex() == 0 ? 4 : 5);
}

void PhoneGroupEditController::applyRights() {
    // Read from the working record once, while the view loads. Over the contact editor,
    // viewWillAppear afterwards disables the range control even where these rights allow sharing.
    const auto rights = phonebook::groupEditorRights(*phoneGroupInfo_);
    groupNameTextField_->setEnabled(rights.name);
    groupDetailTextField_->setEnabled(rights.comment);
    if (auto control = segControl()) control->setEnabled(rights.sharing);
    if (auto permission = permissionBtn()) permission->setEnabled(rights.sharing);
    saveItem_->setEnabled(rights.save);
}

void PhoneGroupEditController::shareRangePanelRows(int rows) {
    // Does nothing until loadView has made the panel. The checks further down cover a call that
    // comes while loadAuthCtrl is still building the switch row.
    if (!backViewLines_) return;
    // Four rows means no switch; another count is laid out as five. The switch and its caption are
    // hidden together with their row, since they would otherwise stand below the shortened panel.
    const bool withSwitch = rows != 4;
    backViewLines_->changeNumber(rows);
    backViewLines_->setFrame({0, kRowHeight, kFormWidth, withSwitch ? 221.0 : 177.0});
    if (auto permission = permissionBtn()) permission->setHidden(!withSwitch);
    if (permissionBtnLabel_) permissionBtnLabel_->setHidden(!withSwitch);
}

std::shared_ptr<ui::ViewController> PhoneGroupEditController::shareRangePresenter() {
    // Over the contact editor this form is just a view laid on the other controller's view, so the
    // contact editor has to present the picker. If it is gone, the form presents for itself.
    if (isFromPhoneBookEditView_) {
        if (auto editor = phoneEditView()) return editor;
    }
    return self();
}

void PhoneGroupEditController::viewWillAppear(bool animated) {
    if (isFromPhoneBookEditView_) {
        // The range belongs to the contact here, so it cannot be changed in this form. This must
        // come after applyRights, which may have enabled the control, and is repeated on each
        // appearance.
        if (auto control = segControl()) control->setEnabled(false);
        fixValue();
    }
    VHViewController::viewWillAppear(animated);
}

void PhoneGroupEditController::fixValue() {
    auto control = segControl();
    auto config = commonAppDelegate::config();
    if (!control) return;
    switch (control->selectedSegmentIndex()) {
        // Range 1 needs a current department. Its share folder name becomes the label and the
        // panel grows to five rows. A missing manager gives an empty department, so the manager is
        // known to exist inside the branch.
        case 1: {
            auto manager = commonAppDelegate::calDataManger();
            const std::string depart =
                manager ? phoneGroupEditText(manager->currentBranchDepartName()) : std::string();
            if (!depart.empty()) {
                authLabel()->setText(manager->getShareFolderName(depart));
                shareRangePanelRows(5);
            } else {
                // Through the control's action: the form follows range 0.
                control->setSelectedSegmentIndex(0);
            }
            break;
        }
        case 0:
            // Ranges 0 and 2 have fixed labels from the configuration; without one the label keeps
            // its text.
            if (config) authLabel()->setText(config->shareRangePerson());
            break;
        case 2:
            if (config) authLabel()->setText(config->shareRangeCompany());
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- typing

bool PhoneGroupEditController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                      const std::string& replacement) {
    // The field is recognised by its address; one that is neither the name nor the comment keeps
    // the general limit.
    std::size_t limit = phonebook::kGroupOtherFieldLimit;
    if (&field == groupNameTextField_.get()) limit = phonebook::kGroupNameLimit;
    if (&field == groupDetailTextField_.get()) limit = phonebook::kGroupCommentLimit;
    return TextLimit::shouldChange(field, range, replacement, limit);
}

bool PhoneGroupEditController::textFieldShouldReturn(ui::TextField& field) {
    // Done just closes the keyboard; saving is left to the Save item.
    field.resignFirstResponder();
    return true;
}

void PhoneGroupEditController::releaseKeyboard() {
    if (groupNameTextField_) groupNameTextField_->resignFirstResponder();
    if (groupDetailTextField_) groupDetailTextField_->resignFirstResponder();
}

// ---------------------------------------------------------------- change test and cancel

bool PhoneGroupEditController::isContentsChanged() const {
    // Without a working record (dropped by cancelling) or before the form is built there is
    // nothing to lose, so the answer is no.
    if (!phoneGroupInfo_ || !groupNameTextField_) return false;
    const auto& record = *phoneGroupInfo_;
    if (groupDetailTextField_->text() != phoneGroupEditText(record.groupDetail())) return true;
    if (groupNameTextField_->text() != phoneGroupEditText(record.groupName())) return true;
    // The record's number is reduced to yes or no before comparing, because the switch knows no
    // other values.
    if (shareRange_ && shareRange_->isPermission() != (record.editpermission() != 0)) return true;
    // The range is not compared for a standard group or for a user who is not the owner. Name,
    // comment and switch are compared before this point, so their changes still count.
    if (record.noDelete()) return false;
    if (record.canedit() == 0) return false;
    return shareRange_ && shareRange_->isShareRangeChanged();
}

void PhoneGroupEditController::cancelAction() {
    releaseKeyboard();
    if (isFromPhoneBookEditView_) {
        // Over the contact editor nothing was stored yet: the form goes at once and the contact
        // editor takes its previous choice back.
        phoneGroupInfo_.reset();
        // Taking the view away may drop the last outside reference to this controller; the local
        // one keeps it alive until the function returns.
        auto keep = self();
        if (auto editor = phoneEditView()) editor->selectOveride(nullptr);
        view()->removeFromSuperview();
        return;
    }
    if (!isContentsChanged()) {
        discard();
        return;
    }
    // The alert holds the editor weakly: if the editor is gone when the button is pressed, nothing
    // happens. The cancel button has no handler, so the form stays as it is.
    std::weak_ptr<PhoneGroupEditController> weak = self();
    AlertView::alertWithTitle(
        ns::localizedString("menu_file_edit"), ns::localizedString("message_question_destory_editing_group"),
        ns::localizedString("button_destory"),
        [weak] {
            if (auto editor = weak.lock()) editor->alertViewTag(0, 0);
        },
        ns::localizedString("alert_cancel"), nullptr);
}

void PhoneGroupEditController::alertViewTag(int tag, std::int64_t buttonIndex) {
    (void)tag;
    if (buttonIndex == 0) discard();
}

void PhoneGroupEditController::discard() {
    auto manager = commonAppDelegate::calDataManger();
    // With an edit index of -1 the working record is dropped before the sheet closes. From then on
    // saveAction returns early and isContentsChanged answers no, even while the dismissal is still
    // running.
    if (manager && manager->currentEditGroupIndex() == -1) phoneGroupInfo_.reset();
    SafeModalViewControllerPresenter::dismiss(self(), true);
}

// ---------------------------------------------------------------- save

void PhoneGroupEditController::saveAction() {
    releaseKeyboard();
    // The record is gone once the form was cancelled or discarded, so a late press of Save writes
    // nothing.
    if (!phoneGroupInfo_) return;
    if (groupNameTextField_->text().empty()) {
        AlertView::alertWithTitle(ns::localizedString("menu_file_edit"), ns::localizedString("message_please_group_name"));
        return;
    }
    // The main window's overlay is the one box of the save, with the close button that stops it.
    commonAppDelegate::showActivitor2(ns::localizedString("word_saving"));

    // This is the working record itself, not another copy. The local pointer keeps it alive for
    // the upload even if discard resets the member while the request runs.
    auto record = phoneGroupInfo_;
    record->setGroupName(groupNameTextField_->text());
    record->setGroupDetail(groupDetailTextField_->text());
    // A save by a user who is not the owner is marked with shareedit 1 before the range data is
    // written.
    if (record->canedit() == 0) record->setShareedit(1);
    if (shareRange_) shareRange_->saveAuthInfo(*record);
    if (auto permission = permissionBtn()) record->setEditpermission(permission->isOn() ? 1 : 0);
    // Keeps the editor while the request turns the run loop (the saving layer's close button
    // may end the presentation meanwhile).
    auto keep = self();
    std::int64_t result = 0;
    // A new group has no key to name its record by, so a draft target is made once and kept in the
    // member. A second Save after a failure then uses the same target instead of making another.
    if (isNewCreate_ && newGroupTarget_.empty()) newGroupTarget_ = OverlayWrite::draftTarget("/PHONEBOOKGROUP/");
    const std::string target =
        isNewCreate_ ? newGroupTarget_ : "/PHONEBOOKGROUP/" + recordKeySegment(record->keyid().value_or(""));
    std::weak_ptr<PhoneGroupEditController> weak = keep;
    // Used both for the relist and after a stop. It looks the editor up weakly, then its list;
    // when the contact editor opened the form and no list is set, it does nothing.
    auto readGroups = [weak] {
        auto editor = weak.lock();
        if (auto groups = editor ? editor->phoneGroupView() : nullptr) groups->refreshPhoneGroupBackGround();
    };
    // Two answers come back: done tells whether the wait ran to its end, result holds what the
    // upload returned. The result is looked at only when done is true.
    const bool done = OverlayWrite::here([&] { result = StorageServiceLogic::uploadPhoneBookGroup(record, isNewCreate_); },
                                         {.showMade = [weak] {
                                              // Saved after all: the editor closes as on a save.
                                              if (auto editor = weak.lock()) editor->reportSaved();
                                          },
                                          .relist = readGroups,
                                          .what = record->groupName().value_or(""),
                                          .targets = {target}});

    // Taken down on every path before the branches, so the failure alert does not appear together
    // with the saving box.
    commonAppDelegate::hideActivitor();
    if (!done) {
        // Stopped by the overlay's Cancel: the editor stays open with what was typed until the
        // server's answer tells what became of the save (said then); the groups are read as the
        // server has them now.
        readGroups();
        return;
    }
    // 1 is the sole value taken as success; the initial 0 would count as a failure.
    if (result != 1) {
        // The editor stays open with the fields as typed; Save may be pressed again.
        AlertView::alertWithTitle(ns::localizedString("warning"), ns::localizedString("update_phonebookgroup_failed"));
        return;
    }
    reportSaved();
}

void PhoneGroupEditController::reportSaved() {
    if (isFromPhoneBookEditView_) {
        // As in cancelAction, this keeps the controller alive after its view is removed. The
        // contact editor reloads its groups first and is then given the saved record to select.
        auto keep = self();
        view()->removeFromSuperview();
        if (auto editor = phoneEditView()) {
            editor->refreshPhoneGroup();
            editor->selectOveride(phoneGroupInfo_);
        }
        return;
    }
    // The list is copied out of the member so that the completion needs nothing from this editor,
    // which may be destroyed once the sheet is gone.
    std::weak_ptr<PhoneGroupViewController> list = phoneGroupView_;
    SafeModalViewControllerPresenter::dismiss(self(), true, [list] {
        if (auto groups = list.lock()) groups->refreshPhoneGroupBackGround();
    });
}
