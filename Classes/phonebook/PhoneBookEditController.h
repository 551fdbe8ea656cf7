#pragma once
// PhoneBookEditController: the contact editor, presented as a 540-point form sheet by the phone
// book screen, on which one contact is created, changed or viewed. It works on a copy of the
// contact (phoneInfo; phoneBookIndex "-1" for a new one) and writes it to the server only when
// Save is pressed.
//
// The form: a toolbar (cancel, the title by rights, the four photo buttons, save) over a scroll
// view that holds the caption table (one row per field: owner, card photo, sixteen input fields,
// group, share range, range control, edit-permission switch), the card photo and the input
// controls laid over the rows. Growing fields (CustomPhoneBookTextView) make their rows taller
// and push the fields below them down (layoutALLViews). The share range is a ShareRangeBlock of
// the contact kind: one department, no listing of its own; each range or department change
// chooses the contact's group anew (resetGroupInfo).
//
// PhoneBookEditController.cpp: the form, its layout and the keyboard flow.
// PhoneBookEditController+Saving.cpp: the record copy, the change test, cancel and save.
// PhoneBookEditController+ShareRange.cpp: the share-range block and the group choices by range.
// PhoneBookEditController+Group.cpp: the group picker, choosing a group, the inline group editor.
// PhoneBookEditController+Photo.cpp: the card photo's four buttons, the photo picker and the
// camera.
//
// Access modes (fixed when the form is built): full edit (the owner: canedit), contents edit
// (others with the owner's edit permission: the sharing, switch and group are disabled) and view
// only (every field, save and the photo buttons disabled; cancel stays). The photo buttons are
// enabled in both edit modes.
//
// The card photo: rotate (a quarter turn clockwise), album (the photo library's permission, then
// the photo picker popping over from the album button, one item), camera (the device's camera
// and its permission, then the camera screen) and remove (the placeholder card). A photo taken
// or picked is made upright and laid in landscape; one that is not a picture that can be read,
// or too large to be stored and shown again, is refused with an alert and changes nothing.
//
// Main thread only; held by std::shared_ptr. phoneView is held weakly; controls and observers
// call back through weak pointers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/ShareRangeBlock.h"
#include "Classes/frame/VHTableView.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/media/QMTImagePickerController.h"
#include "Classes/phonebook/CustomPhoneBookTextView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "platform/uikit/controls/TextField.h"

class PhoneBookItem;
class PhoneBookViewController;
class PhoneGroupEditController;
class PhoneGroupItem;
namespace ui {
class BarButtonItem;
class Image;
class ImageView;
class Label;
class ScrollView;
class Switch;
class Toolbar;
}  // namespace ui

class PhoneBookEditController : public VHViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public ui::TextFieldDelegate,
                                public ui::TextViewDelegate,
                                public CustomPhoneBookTextViewDelegate,
                                public ShareRangeHost,
                                public QMTImagePickerControllerDelegate,
                                public ui::ImagePickerControllerDelegate {
public:
    static constexpr double kFormWidth = 540;
    static constexpr double kToolbarHeight = 40;
    static constexpr double kScrollHeight = 580;
    static constexpr double kContentHeight = 1519;
    static constexpr double kFieldsStart = 387;
    static constexpr double kFieldStep = 50;
    static constexpr double kContentBelowTable = 250;
    static constexpr double kFlipDuration = 0.22;
    static constexpr const char* kFlipAnimation = "contentsTextView Flip";
    static constexpr const char* kNewContact = "-1";
    static constexpr const char* kImageShowAnimation = "IMAGE SHOW";
    static constexpr double kImageShowDuration = 0.2;
    static constexpr double kPickerWidth = 320;
    static constexpr double kPickerHeight = 480;

    // The editor of a contact (copied into the working copy); nullptr: a new, empty contact.
    static std::shared_ptr<PhoneBookEditController> initWithPhoneBookItem(std::shared_ptr<PhoneBookItem> item);
    explicit PhoneBookEditController(std::shared_ptr<PhoneBookItem> item);
    ~PhoneBookEditController() override;
    std::string className() const override { return "PhoneBookEditController"; }

    // ---- form (PhoneBookEditController.cpp)
    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<CustomPhoneBookTextView> createCustomPhoneBookTextView(const std::string& prompt,
                                                                           const std::optional<std::string>& text);
    // Places the control at the running offset of the form and moves the offset on by 50.
    void createLabelAndField(const std::shared_ptr<ui::View>& control, double& y);
    void resetCustomTextViewIOS7InitUse(CustomPhoneBookTextView& view);
    void resetCustomTextViewIOS7(CustomPhoneBookTextView& view);
    // The second view's top to the first one's bottom + 13.
    static void refreshTextView1(const ui::View& first, ui::View& second);
    void layoutALLViews() override;
    double getheightForRowAtIndexPath(const ui::IndexPath& indexPath) const;
    void releaseKeyboard();
    static void contentSizeToFit(ui::TextView& view);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& view) override;
    void textViewDidBeginEditing(ui::TextView& view) override;

    // ---- saving (PhoneBookEditController+Saving.cpp)
    // Copies the editor's fields of a contact, source first.
    static void savePhoneBookInfo(const PhoneBookItem& source, PhoneBookItem& target);
    bool isContentsChanged() const;
    void cancelAction();
    // Closes the editor for button index 0 (the discard confirmation); other indices do nothing.
    void alertViewTag(int tag, std::int64_t buttonIndex);
    void saveAction();
    // True, after an alert, when the company switched the phone book and its groups off.
    bool checkDisabled();
    // The share-range label of a new contact, before the editor is shown.
    void fixValue();

    // ---- share range and group (PhoneBookEditController+ShareRange.cpp)
    void loadAuthCtrl2(const std::shared_ptr<PhoneBookItem>& record);
    // The label from the chosen department rows (the contact kind has none) and the last one's id.
    std::optional<std::string> onChgAuthDone2();
    // The group choices of the selected range (and department), row 0 chosen. Always true.
    bool resetGroupInfo(const std::optional<std::string>& target);
    std::shared_ptr<ui::ViewController> shareRangePresenter() override;
    void shareRangeRelayout() override;
    void shareRangeTargetChanged(const std::optional<std::string>& folderId) override;

    // ---- the contact's group (PhoneBookEditController+Group.cpp)
    // The group row was tapped: the group picker pops over from the anchor.
    void selectGroup(ui::View& anchor);
    // Takes a row of the choices (the picker's OK); the create-new row creates a group inline.
    void selectOver(std::int64_t row);
    // Chooses the first group of that exact name (the phone book's new contact from a group).
    void selectOverWithName(const std::string& groupName);
    // The inline group editor stored this group, or (nullptr) was cancelled: the choice before
    // the create-new row comes back.
    void selectOveride(const std::shared_ptr<PhoneGroupItem>& group);
    // Lays the group editor over the form for a new group of the contact's range.
    void addGroup();
    // Reads all groups again and rebuilds the choices of the selected range.
    void refreshPhoneGroup();
    const std::shared_ptr<PhoneGroupEditController>& currentEditView() const { return currentEditView_; }
    // ---- card photo
    // A new photo (picked, taken, rotated: stored at the next save) or, with nullptr, the
    // placeholder card (stored as no photo). Either counts as a changed photo.
    void setCardImage(std::shared_ptr<const ui::Image> image);
    // Decodes the contact's stored photo and pads it to the card off the main thread; the card
    // shows it when it comes, unless the photo was changed meanwhile.
    void decodeCardPhotoLater();

    // ---- the photo's buttons, the photo picker and the camera (PhoneBookEditController+Photo.cpp)
    // Rotate: the photo a quarter turn clockwise (nothing while the card shows the placeholder).
    void leftClick();
    // Album: by the photo library's permission, asks, refuses or opens the picker.
    void albumClickStep1();
    // Opens the photo picker (one item) as a popover from the album button.
    void albumClickStep2();
    // Camera: by the camera's presence and permission, refuses or opens the camera screen; not
    // asked yet, the person is asked first (as the album's camera does).
    void deviceAction();
    // The camera screen, presented from the editor (afterCurrent: once what the editor shows
    // now, the permission prompt, has gone).
    void presentCamera(bool afterCurrent);
    // Remove: the placeholder card.
    void deleteClick();
    // A photo made upright, as step 5 takes it: portrait turned, shown fitted, marked changed.
    // False (and an alert, nothing changed) for a picture beyond the card's bounds.
    bool takeUprightPhoto(const std::shared_ptr<const ui::Image>& upright);
    static std::shared_ptr<const ui::Image> fitToCard(const std::shared_ptr<const ui::Image>& image);
    static std::shared_ptr<const ui::Image> rotateImage(const std::shared_ptr<const ui::Image>& image,
                                                        std::int64_t orient);

    void qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) override;
    void qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) override;
    void qmtImagePickerControllerWillFinish(AssetTablePicker& grid) override;
    void imagePickerController(ui::ImagePickerController& picker, const ui::ImagePickerMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    // The photo picker while it is shown (or exporting), the camera screen while it is shown.
    const std::shared_ptr<QMTImagePickerController>& photoPicker() const { return photoPicker_; }
    const std::shared_ptr<ui::ImagePickerController>& cameraPicker() const { return cameraPicker_; }

    // ---- state
    const std::shared_ptr<PhoneBookItem>& phoneInfo() const { return phoneInfo_; }
    const std::shared_ptr<PhoneBookItem>& phoneInfoOriginal() const { return phoneInfoOriginal_; }
    const std::string& phoneBookIndex() const { return phoneBookIndex_; }
    std::shared_ptr<PhoneBookViewController> phoneView() const { return phoneView_.lock(); }
    void setPhoneView(std::weak_ptr<PhoneBookViewController> screen) { phoneView_ = std::move(screen); }
    std::int64_t pickerRowIndex() const { return pickerRowIndex_; }
    const std::optional<std::string>& oldGroupName() const { return oldGroupName_; }
    bool isFrameOver() const { return isFrameOver_; }
    bool cardImageChanged() const { return cardImageChanged_; }
    // The photo itself (upright, unpadded); nullptr while the card shows the placeholder.
    const std::shared_ptr<const ui::Image>& cardImage() const { return cardImage_; }

    // ---- controls (tests and the screen inspector)
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::ScrollView>& mainScroll() const { return mainScroll_; }
    const std::shared_ptr<VHTableView>& editTableView() const { return editTableView_; }
    const std::shared_ptr<ui::ImageView>& cardPicBtn() const { return cardPicBtn_; }
    const std::shared_ptr<ui::Label>& groupSelectBtn() const { return groupSelectBtn_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }
    const std::shared_ptr<ui::BarButtonItem>& saveItem() const { return saveItem_; }
    const std::shared_ptr<ui::BarButtonItem>& titleItem() const { return titleItem_; }
    const std::shared_ptr<ui::BarButtonItem>& buttonAlbum() const { return buttonAlbum_; }
    // rotate, album, camera, delete
    const std::vector<std::shared_ptr<ui::BarButtonItem>>& photoItems() const { return photoItems_; }
    const std::shared_ptr<ShareRangeBlock>& shareRange() const { return shareRange_; }
    std::shared_ptr<VHSegmentedControl> segControl() const;
    std::shared_ptr<ui::Label> authLabel() const;
    std::shared_ptr<ui::Switch> permissionBtn() const;
    // The sixteen input controls in the order of the field table (a text field or a growing field).
    const std::vector<std::shared_ptr<ui::View>>& inputControls() const { return inputs_; }
    std::shared_ptr<ui::View> inputControl(int field) const;
    // The control's text (one-line or growing).
    std::string inputText(int field) const;
    void setInputText(int field, const std::string& text);

private:
    std::shared_ptr<PhoneBookEditController> self();
    void buildToolbar();
    void buildInputs();
    void applyAccessMode();
    bool hasGroup() const;
    int fieldOf(const ui::View& control) const;
    CustomPhoneBookTextView* growing(int field) const;
    void moveKeyboardTo(int field);
    void keepAboveKeyboard(const ui::View& control);
    void closeEditor();
    // The group name of a row of the data manager's choices; none past the end.
    std::optional<std::string> groupNameAt(std::int64_t row) const;
    void showGroup(std::int64_t row);
    // The department the contact is in now: the one chosen in the form, else the stored one.
    std::optional<std::string> contactDepartment() const;
    void writeFormIntoRecord();
    void reportSaveResult(std::int64_t result);
    void enablePhotoItems(bool enabled);
    // The camera gone: the empty screen presented and dismissed at once, as after every camera.
    void afterCameraDismissed();
    void releasePhotoPicker();

    std::shared_ptr<PhoneBookItem> phoneInfo_;
    std::shared_ptr<PhoneBookItem> phoneInfoOriginal_;
    std::string phoneBookIndex_;
    // What a new contact's save changes while it has no key (its Save again waits for a stopped
    // one of this form, another form's does not): made at its first save, dropped with the form.
    std::string newContactTarget_;
    std::weak_ptr<PhoneBookViewController> phoneView_;
    std::int64_t pickerRowIndex_ = 0;
    std::optional<std::string> oldGroupName_;
    bool isFrameOver_ = false;
    bool isPopViewShowing_ = false;
    std::shared_ptr<const ui::Image> cardImage_;
    bool cardImageChanged_ = false;

    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::ScrollView> mainScroll_;
    std::shared_ptr<VHTableView> editTableView_;
    std::shared_ptr<ui::ImageView> cardPicBtn_;
    std::shared_ptr<ui::Label> groupSelectBtn_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
    std::shared_ptr<ui::BarButtonItem> saveItem_;
    std::shared_ptr<ui::BarButtonItem> titleItem_;
    std::shared_ptr<ui::BarButtonItem> buttonAlbum_;
    std::vector<std::shared_ptr<ui::BarButtonItem>> photoItems_;
    std::vector<std::shared_ptr<ui::View>> inputs_;
    std::shared_ptr<ShareRangeBlock> shareRange_;
    std::shared_ptr<PhoneGroupEditController> currentEditView_;
    std::shared_ptr<QMTImagePickerController> photoPicker_;
    std::shared_ptr<ui::ImagePickerController> cameraPicker_;
    ns::ObserverToken authDoneObserver_;
};
