/*
 * Builds the contact editor's form and keeps it laid out while the person types. The constructor
 * fills a working copy of the record, and loadView makes the toolbar, the caption table, the input
 * fields, the share-range block and the card picture, then disables what the access mode forbids.
 * The inputs lie on the scroll view over the table and are addressed by their index in
 * editFields(). Each change in a growing field resets its height, after which layoutALLViews
 * reloads the table and stacks the fields again. The stored card photo is decoded on a worker and
 * dropped if the card has been changed meanwhile.
 */
#include "Classes/phonebook/PhoneBookEditController.h"

#include <algorithm>
#include <cmath>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "Classes/phonebook/PhoneBookEditRules.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Keyboard.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

using phonebook::editFields;

// The controls' column starts at x 160; the right-aligned captions end a gutter before it, so
// that a plain text beside its caption (the owner, bold like the caption, and the range, both
// after captions without a colon) does not read as one phrase with it.
constexpr double kContactControlX = 160;
constexpr double kContactCaptionGutter = 6;
// The width is 160 - 6 - 10 = 144, so a caption runs from x 10 to x 154 and leaves the gutter of 6
// before the controls.
const cg::Rect kContactCaptionFrame(10, 10, kContactControlX - kContactCaptionGutter - 10, 30);
// Texts shown beside a caption start where the one-line fields' texts do.
constexpr double kLabelX = kContactControlX + 6;

// A caption row; row 0 also shows the owner.
class PhoneBookEditCell : public ui::TableViewCell {
public:
    // The owner label is made only here, so a cell created without it never gets one later.
    PhoneBookEditCell(const std::string& identifier, bool withOwner)
        : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier) {
        setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        caption = std::make_shared<ui::Label>(kContactCaptionFrame);
        caption->setFont(ui::Font::boldSystemFont(16));
        caption->setBackgroundColor(ui::Color::clear());
        caption->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
        caption->setTextAlignment(ui::TextAlignment::Right);
        if (withOwner) {
            owner = std::make_shared<ui::Label>(cg::Rect(kLabelX, 10, 290, 30));
            owner->setFont(ui::Font::boldSystemFont(17));
            owner->setBackgroundColor(ui::Color::clear());
            owner->setLineBreakMode(ui::LineBreakMode::TruncatingMiddle);
            owner->setTextAlignment(ui::TextAlignment::Left);
        }
    }
    // Subviews go in once the cell is shared.
    void addLabels() {
        contentView()->addSubview(caption);
        if (owner) contentView()->addSubview(owner);
    }
    std::shared_ptr<ui::Label> caption;
    // Null in each cell that was not created for the owner row; check it before use.
    std::shared_ptr<ui::Label> owner;
};

// The control goes into the row only while it is in no view yet.
void placeInRow(ui::TableViewCell& cell, const std::shared_ptr<ui::View>& control, double x, std::optional<double> y,
                std::optional<double> height = std::nullopt) {
    // The table asks for its cells again at each reload, but these controls exist once. A control
    // that already has a superview stays where it was first placed, so neither its frame nor its
    // row is touched again.
    if (!control || control->superview()) return;
    cg::Rect frame = control->frame();
    const double h = height.value_or(frame.height());
    // Without a given y the control is centred in a row of kFieldStep: a control 20 high goes to
    // (kFieldStep - 20) / 2. Its width is kept.
    frame = cg::Rect(x, y.value_or((PhoneBookEditController::kFieldStep - h) / 2), frame.width(), h);
    control->setFrame(frame);
    cell.contentView()->addSubview(control);
}

// A record without an author name, or with an empty one, shows the full name from the
// configuration; with no configuration the owner stays blank.
std::string ownerName(const PhoneBookItem& record) {
    const auto author = record.authorname();
    if (author && !author->empty()) return *author;
    auto info = commonAppDelegate::configDefine();
    return info ? info->fullName().value_or("") : std::string();
}

// An empty field is measured as one line, so that its prompt shows whole.
double textHeight(const ui::TextView& view, double width, double maxHeight) {
    ui::TextAttributes attributes(view.font());
    // The height limit only bounds the measuring; the two callers pass different widths and limits
    // and turn the result into a field height by different rules.
    return ui::boundingRect(view.text().empty() ? std::string(" ") : view.text(), cg::Size(width, maxHeight),
                            ui::StringDrawingUsesLineFragmentOrigin | ui::StringDrawingUsesFontLeading, attributes)
        .height();
}

}  // namespace

// ---------------------------------------------------------------- creation

std::shared_ptr<PhoneBookEditController> PhoneBookEditController::initWithPhoneBookItem(
    std::shared_ptr<PhoneBookItem> item) {
    // The editor must be owned by a shared_ptr: self() and the weak delegates and callbacks depend
    // on it.
    return std::make_shared<PhoneBookEditController>(std::move(item));
}

// Editing works on phoneInfo_, a separate record, so the item passed in does not follow each
// keystroke. A null item means a new contact: the working record stays as constructed and the
// index becomes kNewContact. An item without a key gets an empty index.
PhoneBookEditController::PhoneBookEditController(std::shared_ptr<PhoneBookItem> item)
    : phoneInfo_(std::make_shared<PhoneBookItem>()), phoneInfoOriginal_(std::move(item)) {
    setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    setPreferredContentSize({kFormWidth, kToolbarHeight + kScrollHeight});
    if (phoneInfoOriginal_) savePhoneBookInfo(*phoneInfoOriginal_, *phoneInfo_);
    phoneBookIndex_ = phoneInfoOriginal_ ? phoneInfoOriginal_->keyid().value_or("") : std::string(kNewContact);
    if (auto manager = commonAppDelegate::calDataManger()) {
        // The group list is narrowed to the record's range first, because the row looked up next
        // is a position in that list and would point to another group in a different one.
        manager->reRangePhoneGroupListByPhoneitem(phoneInfo_->shareRange(), phoneInfo_->shareTarget1().value_or(""));
        pickerRowIndex_ = manager->getPhoneGroupRowByIndex(phoneInfo_->groupIndex().value_or(""));
    }
}

PhoneBookEditController::~PhoneBookEditController() = default;

// Works only once a shared_ptr owns the editor, so it must not be called from the constructor.
std::shared_ptr<PhoneBookEditController> PhoneBookEditController::self() {
    return std::static_pointer_cast<PhoneBookEditController>(shared_from_this());
}

// With no configuration at hand, groups count as present.
bool PhoneBookEditController::hasGroup() const {
    auto config = commonAppDelegate::config();
    return !config || config->hasGroup();
}

// ---------------------------------------------------------------- the form

void PhoneBookEditController::loadView() {
    VHViewController::loadView();
    // Keeps layoutALLViews from running while the form is half built: a relayout asked for by the
    // share-range block before the flag is set again returns at once, as mainScroll_ may not exist
    // yet.
    isFrameOver_ = false;
    view()->setFrame(cg::Rect(0, 0, kFormWidth, kToolbarHeight + kScrollHeight));
    view()->setBackgroundColor(VHCommonUI::getToolBarColor());
    buildToolbar();

    editTableView_ = std::make_shared<VHTableView>(cg::Rect(0, 0, kFormWidth, kContentHeight));
    // The editor owns the table, so the table gets only weak references back; strong ones would
    // keep both alive for good.
    editTableView_->setDelegate(ns::weakSelf<ui::TableViewDelegate>(this));
    editTableView_->setDataSource(ns::weakSelf<ui::TableViewDataSource>(this));

    cardPicBtn_ = std::make_shared<ui::ImageView>(cg::Rect(0, 90, phonebook::kCardWidth, phonebook::kCardHeight));
    // The placeholder card (no photo of the contact's, never stored) until the card's photo is
    // decoded, and for good when there is none or it cannot be shown.
    cardPicBtn_->setImage(phonebook::fitToCard(cardImage_ ? cardImage_ : ui::Image::named("cardimage")));
    // Skipped once the person has changed the card, so that loading the view again does not bring
    // back a photo that was removed.
    if (!cardImage_ && !cardImageChanged_) decodeCardPhotoLater();

    // Must exist before loadAuthCtrl2, which writes the record's group name into it.
    groupSelectBtn_ = std::make_shared<ui::Label>(cg::Rect(0, 0, 290, 20));
    buildInputs();
    loadAuthCtrl2(phoneInfo_);
    // Comes after the inputs, the toolbar and the share-range controls are made, since it disables
    // them one by one.
    applyAccessMode();

    isFrameOver_ = true;
    // The table is as tall as all its rows together and mainScroll_ does the scrolling, so
    // captions and fields move as one.
    editTableView_->setScrollEnabled(false);
    mainScroll_ = std::make_shared<ui::ScrollView>(cg::Rect(0, kToolbarHeight, kFormWidth, kScrollHeight));
    mainScroll_->setContentSize({kFormWidth, kContentHeight});
    view()->addSubview(mainScroll_);
    editTableView_->setFrame(cg::Rect(0, kToolbarHeight, kFormWidth, kContentHeight));
    mainScroll_->addSubview(editTableView_);
    mainScroll_->addSubview(cardPicBtn_);
    double y = kFieldsStart;
    // The inputs become subviews of the scroll view, not of the cells, so a table reload leaves
    // their text alone. Being added after the table, they lie above it. The running y passes from
    // one call to the next.
    for (const auto& control : inputs_) createLabelAndField(control, y);
    // Segment 0 has no permission switch. Hiding it also takes its row away, because
    // numberOfRowsInSection counts by the switch's hidden state; the same holds for the group
    // label below.
    if (auto permission = permissionBtn()) permission->setHidden(segControl()->selectedSegmentIndex() == 0);
    groupSelectBtn_->setHidden(!hasGroup());
}

void PhoneBookEditController::buildToolbar() {
    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect(0, 0, kFormWidth, kToolbarHeight));
    // The editor holds its toolbar items, so their actions reach it through weak references and do
    // nothing once it is gone.
    cancelItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("alert_cancel"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](PhoneBookEditController& self, ui::BarButtonItem&) { self.cancelAction(); }));
    const auto mode = phonebook::accessMode(phoneInfo_->canedit(), phoneInfo_->editpermission());
    titleItem_ = std::make_shared<ui::BarButtonItem>(ns::localizedString(phonebook::editTitleKey(mode)),
                                                     ui::BarButtonItemStyle::Plain);
    const ui::TitleTextAttributes titleLook{std::nullopt, VHCommonUI::dynamicBlackColor()};
    titleItem_->setTitleTextAttributes(titleLook, ui::ControlStates::Normal);
    // The title is a disabled item, so that it cannot be pressed; giving the disabled state the
    // same colour keeps it from looking greyed out.
    titleItem_->setTitleTextAttributes(titleLook, ui::ControlStates::Disabled);
    titleItem_->setEnabled(false);
    // The photo buttons: rotate, album, camera, remove. Created disabled; the access mode
    // enables them where the contact may be changed.
    using PhotoAction = void (PhoneBookEditController::*)();
    // The order matters: buttonAlbum_ and the toolbar below pick these buttons by position, with
    // the album at index 1.
    const std::pair<const char*, PhotoAction> photoButtons[] = {
        {"ic_menu_rotate", &PhoneBookEditController::leftClick},
        {"ic_menu_gallery", &PhoneBookEditController::albumClickStep1},
        {"ic_menu_camera", &PhoneBookEditController::deviceAction},
        {"exit", &PhoneBookEditController::deleteClick},
    };
    // Emptied first, so that building the toolbar again does not leave old buttons at the
    // positions used below.
    photoItems_.clear();
    for (const auto& [image, buttonAction] : photoButtons) {
        // A copy for the closure: structured bindings cannot be captured by every compiler we use.
        const auto action = buttonAction;
        auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        button->setFrame(cg::Rect(0, 0, 36, 36));
        button->setBackgroundImage(ui::Image::named(image), ui::ControlStates::Normal);
        button->addTarget(this,
                          ns::weakly(this, [action](PhoneBookEditController& self, ui::Control&, ui::Event*) {
                              (self.*action)();
                          }),
                          ui::ControlEvent::TouchUpInside);
        photoItems_.push_back(std::make_shared<ui::BarButtonItem>(button));
    }
    enablePhotoItems(false);
    buttonAlbum_ = photoItems_[1];
    saveItem_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_save"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](PhoneBookEditController& self, ui::BarButtonItem&) { self.saveAction(); }));
    toolbar_->setItems({cancelItem_, ui::BarButtonItem::flexibleSpace(), titleItem_, ui::BarButtonItem::flexibleSpace(),
                        photoItems_[0], photoItems_[1], photoItems_[2], photoItems_[3],
                        ui::BarButtonItem::flexibleSpace(), saveItem_});
    view()->addSubview(toolbar_);
}

// One control is made for each entry of editFields(), in the same order. The field constants,
// fieldOf and the length limits all rely on that shared index, so no entry may be skipped or added
// out of turn.
void PhoneBookEditController::buildInputs() {
    inputs_.clear();
    for (const auto& field : editFields()) {
        // The field table holds a pointer to the record's getter, called here on the working copy.
        const auto text = (phoneInfo_.get()->*field.get)();
        if (field.growing) {
            auto growingField = createCustomPhoneBookTextView(ns::localizedString(field.prompt), text);
            // Replaces the Done key that createCustomPhoneBookTextView sets by default.
            growingField->setReturnKeyType(field.returnKey);
            inputs_.push_back(growingField);
            continue;
        }
        auto line = std::make_shared<ui::TextField>(cg::Rect(0, 0, 100, 20));
        line->setText(text.value_or(""));
        line->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
        line->setReturnKeyType(field.returnKey);
        line->setPlaceholder(ns::localizedString(field.prompt));
        line->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        line->setKeyboardType(field.keyboard);
        inputs_.push_back(line);
    }
}

std::shared_ptr<CustomPhoneBookTextView> PhoneBookEditController::createCustomPhoneBookTextView(
    const std::string& prompt, const std::optional<std::string>& text) {
    // Only a starting frame: createLabelAndField puts the field in its column, and the text's
    // height sets the final size.
    auto view = CustomPhoneBookTextView::create(cg::Rect(169, 6.5, 277, 37));
    view->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    view->setFont(ui::Font::systemFont(17));
    view->infoLabel()->setText(prompt);
    view->setReturnKeyType(ui::ReturnKeyType::Done);
    view->setText(text && !text->empty() ? *text : std::string());
    // The prompt is a label of its own over the text, so its visibility has to follow the text
    // wherever the text is set.
    view->infoLabel()->setHidden(!view->text().empty());
    view->setDelegate(ns::weakSelf<ui::TextViewDelegate>(this));
    view->setCmDelegate(ns::weakSelf<CustomPhoneBookTextViewDelegate>(this));
    // The field grows with its text instead of scrolling inside itself.
    view->setScrollEnabled(false);
    return view;
}

// Places one control at the running y and moves y on by kFieldStep for the next. From y 200 a
// growing field starts at 208 and a one-line field at 215, and both leave y at 200 + kFieldStep.
void PhoneBookEditController::createLabelAndField(const std::shared_ptr<ui::View>& control, double& y) {
    if (std::dynamic_pointer_cast<CustomPhoneBookTextView>(control)) {
        control->setFrame(cg::Rect(kContactControlX, y + 8, 290, 30));
        control->setBackgroundColor(ui::Color::clear());
    } else {
        control->setFrame(cg::Rect(165, y + 15, 290, 30));
    }
    mainScroll_->addSubview(control);
    y += kFieldStep;
}

void PhoneBookEditController::enablePhotoItems(bool enabled) {
    for (const auto& item : photoItems_) {
        item->setEnabled(enabled);
        if (auto button = item->customView()) {
            // The button inside the item carries the action itself, so it is switched together
            // with the item, and dimmed to show it.
            if (auto control = std::dynamic_pointer_cast<ui::Control>(button)) control->setEnabled(enabled);
            button->setAlpha(enabled ? 1.0 : 0.35);
        }
    }
}

// Narrows the form in steps. FullEdit leaves all as built, including the range control that
// loadAuthCtrl2 locks for a new contact. A mode between the two locks only range, permission and
// group. ViewOnly also locks the fields and saving. Apart from the photo buttons nothing is
// enabled again here, so it expects freshly built controls.
void PhoneBookEditController::applyAccessMode() {
    const auto mode = phonebook::accessMode(phoneInfo_->canedit(), phoneInfo_->editpermission());
    enablePhotoItems(mode != phonebook::AccessMode::ViewOnly);
    if (mode == phonebook::AccessMode::FullEdit) return;
    if (auto control = segControl()) control->setEnabled(false);
    if (auto permission = permissionBtn()) permission->setEnabled(false);
    groupSelectBtn_->setEnabled(false);
    if (mode != phonebook::AccessMode::ViewOnly) return;
    for (const auto& control : inputs_) {
        if (auto line = std::dynamic_pointer_cast<ui::TextField>(control)) line->setEnabled(false);
        if (auto growingField = std::dynamic_pointer_cast<CustomPhoneBookTextView>(control))
            growingField->setEditable(false);
    }
    saveItem_->setEnabled(false);
}

void PhoneBookEditController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (auto manager = commonAppDelegate::calDataManger()) manager->refreshShareFolder(false);
    // Heights come before layoutALLViews, which stacks the fields by their frames. One-line fields
    // in this span give null from growing() and are passed over.
    for (int field = phonebook::kMail1; field < phonebook::kFieldCount; ++field) {
        if (auto view = growing(field)) resetCustomTextViewIOS7InitUse(*view);
    }
    layoutALLViews();
    if (phoneBookIndex_ == kNewContact) fixValue();
}

// ---------------------------------------------------------------- growing fields and layout

void PhoneBookEditController::resetCustomTextViewIOS7InitUse(CustomPhoneBookTextView& view) {
    const std::string& text = view.text();
    // This first fit measures against the content width less 10, while resetCustomTextViewIOS7
    // uses the frame's width. Empty text and a trailing line break are passed on separately, as
    // the measured height alone does not tell them apart from other text.
    const double h = textHeight(view, view.contentSize().width - 10, 10000);
    const bool endsWithBreak = !text.empty() && text.back() == '\n';
    cg::Rect frame = view.frame();
    frame.size.height = phonebook::firstGrowingHeight(h, text.empty(), endsWithBreak);
    view.setFrame(frame);
}

// The fit after each change. It sets only the height; the caller must run layoutALLViews
// afterwards, or the fields below would overlap or leave a gap.
void PhoneBookEditController::resetCustomTextViewIOS7(CustomPhoneBookTextView& view) {
    const double h = textHeight(view, view.frame().width(), 1000);
    cg::Rect frame = view.frame();
    frame.size.height = phonebook::changedGrowingHeight(h);
    view.setFrame(frame);
}

// Moves only the second view, and reads the first one's current frame, so a chain of calls has to
// go from top to bottom.
void PhoneBookEditController::refreshTextView1(const ui::View& first, ui::View& second) {
    cg::Rect frame = second.frame();
    frame.origin.y = first.frame().maxY() + phonebook::kFieldGap;
    second.setFrame(frame);
}

// Brings table, fields and scroll area in line with the current field heights, which must be set
// beforehand. It returns early until loadView has finished and all inputs exist.
void PhoneBookEditController::layoutALLViews() {
    if (!isFrameOver_ || inputs_.size() != static_cast<std::size_t>(phonebook::kFieldCount)) return;
    // Remembers which growing field has the keyboard, since the reload may take it away; it is
    // handed back right after. The plain pointer stays valid because inputs_ owns the view.
    CustomPhoneBookTextView* keyboard = nullptr;
    for (int field = phonebook::kMail1; field < phonebook::kFieldCount && !keyboard; ++field) {
        auto view = growing(field);
        if (view && view->isFirstResponder()) keyboard = view;
    }
    editTableView_->reloadData();
    if (keyboard && !keyboard->isFirstResponder()) keyboard->becomeFirstResponder();

    using namespace phonebook;
    auto at = [this](int field) -> ui::View& { return *inputs_[static_cast<std::size_t>(field)]; };
    // The field at kMail1 stays put and the others hang from it. If its frame starts at 300 and is
    // 60 high, the next one starts at 360 + phonebook::kFieldGap, and so on down.
    refreshTextView1(at(kMail1), at(kMail2));
    refreshTextView1(at(kMail2), at(kMail3));
    auto below = [&](int above, int field, double gap) {
        cg::Rect frame = at(field).frame();
        frame.origin.y = at(above).frame().maxY() + gap;
        at(field).setFrame(frame);
    };
    below(kMail3, kPostalCode, kPostalCodeGap);
    below(kPostalCode, kAddress, kAddressGap);
    // Each field from kCompany to kMemo hangs from the one before it in inputs_, so the loop
    // depends on the order of the field constants.
    for (int field = kCompany; field <= kMemo; ++field) refreshTextView1(at(field - 1), at(field));

    // The table's height is the sum of its rows, and rows of growing fields take their height from
    // the field's frame. The scroll content follows, so that the last field can still be scrolled
    // to.
    double height = 0;
    const long rows = numberOfRowsInSection(*editTableView_, 0);
    for (long row = 0; row < rows; ++row) height += getheightForRowAtIndexPath({0, row});
    cg::Rect frame = editTableView_->frame();
    frame.size.height = height;
    editTableView_->setFrame(frame);
    mainScroll_->setContentSize({frame.width(), height + kContentBelowTable});
}

// Null for an index out of range and for a one-line field, so callers can run over a mixed span of
// fields. The pointer does not own the view.
CustomPhoneBookTextView* PhoneBookEditController::growing(int field) const {
    if (field < 0 || static_cast<std::size_t>(field) >= inputs_.size()) return nullptr;
    return dynamic_cast<CustomPhoneBookTextView*>(inputs_[static_cast<std::size_t>(field)].get());
}

std::shared_ptr<ui::View> PhoneBookEditController::inputControl(int field) const {
    if (field < 0 || static_cast<std::size_t>(field) >= inputs_.size()) return nullptr;
    return inputs_[static_cast<std::size_t>(field)];
}

// Reads what stands in the control, not the record; an unknown index gives an empty string.
std::string PhoneBookEditController::inputText(int field) const {
    auto control = inputControl(field);
    if (auto line = std::dynamic_pointer_cast<ui::TextField>(control)) return line->text();
    if (auto view = std::dynamic_pointer_cast<ui::TextView>(control)) return view->text();
    return {};
}

// Setting a growing field also switches its prompt, but neither the length limit nor the field's
// height is applied here.
void PhoneBookEditController::setInputText(int field, const std::string& text) {
    auto control = inputControl(field);
    if (auto line = std::dynamic_pointer_cast<ui::TextField>(control)) line->setText(text);
    if (auto view = std::dynamic_pointer_cast<CustomPhoneBookTextView>(control)) {
        view->setText(text);
        view->infoLabel()->setHidden(!text.empty());
    }
}

// Compares addresses, not contents; -1 marks a control that is not one of the inputs, and callers
// must test for it before indexing.
int PhoneBookEditController::fieldOf(const ui::View& control) const {
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        if (inputs_[i].get() == &control) return static_cast<int>(i);
    }
    return -1;
}

void PhoneBookEditController::releaseKeyboard() {
    for (const auto& control : inputs_) {
        if (control->isFirstResponder()) control->resignFirstResponder();
    }
}

void PhoneBookEditController::contentSizeToFit(ui::TextView& view) { view.setContentInset({6, 0, 0, 0}); }

// ---------------------------------------------------------------- caption table

long PhoneBookEditController::numberOfRowsInSection(ui::TableView&, long) {
    const auto permission = permissionBtn();
    // Counts by what is visible now, so whoever hides or shows the switch or the group label has
    // to have the table reloaded.
    return phonebook::editRowCount(permission && !permission->isHidden(), !groupSelectBtn_->isHidden());
}

double PhoneBookEditController::getheightForRowAtIndexPath(const ui::IndexPath& indexPath) const {
    // The group row may be absent, so the table's row number is turned into the logical row first;
    // cells, heights and clicks on fields have to use the same conversion to agree.
    const int row = phonebook::logicalEditRow(static_cast<int>(indexPath.row), hasGroup());
    const auto field = phonebook::fieldOfRow(row);
    const auto view = field ? growing(*field) : nullptr;
    return phonebook::editRowHeight(row, view ? view->frame().height() : 0);
}

std::optional<double> PhoneBookEditController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    return getheightForRowAtIndexPath(indexPath);
}

std::shared_ptr<ui::TableViewCell> PhoneBookEditController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
    using namespace phonebook;
    const int row = logicalEditRow(static_cast<int>(indexPath.row), hasGroup());
    const std::string identifier = editRowIdentifier(row);
    auto cell = std::dynamic_pointer_cast<PhoneBookEditCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell) {
        cell = std::make_shared<PhoneBookEditCell>(identifier, row == kOwnerRow);
        cell->addLabels();
    }
    // Cells are reused and the permission row widens its caption to 250, so the common frame is
    // set again each time.
    cell->caption->setFrame(kContactCaptionFrame);
    if (const auto field = fieldOfRow(row)) {
        cell->caption->setText(ns::localizedString(editFields()[static_cast<std::size_t>(*field)].caption));
        return cell;
    }
    switch (row) {
        case kOwnerRow:
            cell->caption->setText(ns::localizedString("word_owner_is2"));
            if (cell->owner) cell->owner->setText(ownerName(*phoneInfo_));
            break;
        case kCardRow: cell->caption->setText(""); break;
        case kGroupRow:
            cell->caption->setText(ns::localizedString("word_group_is2"));
            placeInRow(*cell, groupSelectBtn_, kLabelX, std::nullopt);
            break;
        case kShareLabelRow:
            cell->caption->setText(ns::localizedString("word_share_range_is2"));
            // The label gets a fixed y and height, the same as the caption's, so both stand on one
            // line.
            placeInRow(*cell, authLabel(), kLabelX, 10, 30);
            break;
        case kSegmentRow:
            cell->caption->setText("");
            placeInRow(*cell, segControl(), kContactControlX, std::nullopt);
            break;
        case kPermissionRow:
            cell->caption->setText(ns::localizedString("word_other_user_can_edit"));
            cell->caption->setFrame(cg::Rect(10, 10, 250, 30));
            if (auto permission = permissionBtn()) {
                permission->setBackgroundColor(ui::Color::clear());
                placeInRow(*cell, permission, 411, std::nullopt);
            }
            break;
        default: break;
    }
    return cell;
}

void PhoneBookEditController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    // A click on a field's row beside the field (its caption, the room right of it) takes the
    // field, as a click on the field itself does: the keys that follow go where the person aimed.
    const int row = phonebook::logicalEditRow(static_cast<int>(indexPath.row), hasGroup());
    if (const auto field = phonebook::fieldOfRow(row)) {
        if (auto control = inputControl(*field); control && control->canBecomeFirstResponder() && !control->isHidden())
            control->becomeFirstResponder();
        return;
    }
    // The group picker opens only for an editable record and a visible group label. This test uses
    // the table's own row number; without groups the label is hidden, so whatever row stands at
    // that position does not open the picker.
    if (phoneInfo_->canedit() == 0 || indexPath.row != phonebook::kGroupRow || groupSelectBtn_->isHidden()) return;
    if (auto cell = tableView.cellForRowAtIndexPath(indexPath)) selectGroup(*cell);
}

// ---------------------------------------------------------------- typing

bool PhoneBookEditController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                     const std::string& replacement) {
    // A field that is not among the inputs has no length limit here and takes any change.
    const int index = fieldOf(field);
    if (index < 0) return true;
    return TextLimit::shouldChange(field, range, replacement,
                                   editFields()[static_cast<std::size_t>(index)].maxLength);
}

bool PhoneBookEditController::textViewShouldChangeTextInRange(ui::TextView& view, ns::Range range,
                                                              const std::string& replacement) {
    const int index = fieldOf(view);
    if (index < 0) return true;
    // Only a lone line break counts as the Return key; pasted text that merely contains one goes
    // on to the length limit. The break is refused even when there is no next field to move to.
    if (replacement == "\n" && phonebook::returnMovesOn(index)) {
        if (const auto next = phonebook::nextFieldOnReturn(index)) moveKeyboardTo(*next);
        return false;
    }
    // Called on each change as well, so that a field that has grown or been scrolled away comes
    // back into view while typing.
    textViewDidBeginEditing(view);
    const auto edit = phonebook::limitEdit(view.text(), range, replacement,
                                           editFields()[static_cast<std::size_t>(index)].maxLength);
    // When the limit yields a text of its own, it is put in here, and accept tells the view
    // whether to apply the typed change itself.
    if (edit.replacedText) {
        view.setText(*edit.replacedText);
        // A text set in code tells no delegate: the field follows it here.
        textViewDidChange(view);
    }
    return edit.accept;
}

void PhoneBookEditController::textViewDidChange(ui::TextView& view) {
    auto* field = dynamic_cast<CustomPhoneBookTextView*>(&view);
    if (!field) return;
    field->infoLabel()->setHidden(!field->text().empty());
    // The height has to be set before the layout, which reads it for the fields below and for the
    // table's row.
    resetCustomTextViewIOS7(*field);
    layoutALLViews();
}

// A control that is not an input moves nothing, and the answer is false in each case, so Return
// only moves the keyboard.
bool PhoneBookEditController::textFieldShouldReturn(ui::TextField& field) {
    const int index = fieldOf(field);
    if (index >= 0) {
        if (const auto next = phonebook::nextFieldOnReturn(index)) moveKeyboardTo(*next);
    }
    return false;
}

void PhoneBookEditController::moveKeyboardTo(int field) {
    if (auto control = inputControl(field)) control->becomeFirstResponder();
}

bool PhoneBookEditController::textFieldShouldBeginEditing(ui::TextField& field) {
    keepAboveKeyboard(field);
    return true;
}

void PhoneBookEditController::textViewDidBeginEditing(ui::TextView& view) { keepAboveKeyboard(view); }

void PhoneBookEditController::keepAboveKeyboard(const ui::View& control) {
    if (!mainScroll_) return;
    // The inputs are direct subviews of mainScroll_, so their frames and the content offset share
    // one coordinate system and can be compared without converting.
    const cg::Rect frame = control.frame();
    const cg::Point offset = mainScroll_->contentOffset();
    // A desktop's keyboard covers nothing: a field the pointer clicked is in view and stays
    // where it is (the next click lands where the person aims); only one outside the form's
    // visible part (reached with Return) is scrolled in.
    const double visible = ui::Keyboard::isHardwareKeyboard() ? mainScroll_->bounds().height()
                                                              : phonebook::kVisibleFormHeight;
    const double overshoot = phonebook::scrollOvershoot(frame.minY(), frame.height(), offset.y, visible);
    // Scrolls only downwards, and not for less than a point: an overshoot of 40 at offset 100
    // leads to 140, while 0.5 or a negative value leaves the form still.
    if (overshoot < 1) return;
    ui::View::beginAnimations(kFlipAnimation);
    ui::View::setAnimationDuration(kFlipDuration);
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::Linear);
    mainScroll_->setContentOffset(cg::Point(offset.x, offset.y + overshoot));
    ui::View::commitAnimations();
}

// ---------------------------------------------------------------- card photo

void PhoneBookEditController::decodeCardPhotoLater() {
    std::string text = phoneInfo_->image().value_or("");
    if (text.empty()) return;
    // The worker gets a weak reference and its own copy of the text, so it neither keeps a closed
    // editor alive nor reads the record from another thread.
    std::weak_ptr<PhoneBookEditController> weak = self();
    // The photo is padded to the card on the worker too (a camera's photo makes a canvas of many
    // megapixels), with the fill of the screen's appearance as it is now.
    const ui::Color fill = VHCommonUI::dynamicWhiteColor().resolved();
    ns::dispatch::globalAsync([weak, text = std::move(text), fill] {
        auto photo = phonebook::decodeCardImage(text);
        // A photo that cannot be decoded leaves the placeholder on the card.
        if (!photo) return;
        auto card = phonebook::fitToCard(photo, {phonebook::kCardWidth, phonebook::kCardHeight}, fill);
        // The editor and its views are touched only on the main thread, so the finished images
        // travel back there.
        ns::dispatch::mainAsync([weak, photo = std::move(photo), card = std::move(card)] {
            auto editor = weak.lock();
            // A photo taken, turned or removed meanwhile is the one the card keeps.
            if (!editor || editor->cardImageChanged_) return;
            // The photo itself is kept and the padded card is only shown. The fields are set
            // directly because setCardImage would mark the card as changed by the person.
            editor->cardImage_ = photo;
            if (editor->cardPicBtn_) editor->cardPicBtn_->setImage(card);
        });
    });
}

void PhoneBookEditController::setCardImage(std::shared_ptr<const ui::Image> image) {
    // Set for a removal too, so that a decode still under way cannot put the old photo back.
    cardImageChanged_ = true;
    if (image) {
        cardImage_ = std::move(image);
        if (cardPicBtn_) cardPicBtn_->setImage(phonebook::fitToCard(cardImage_));
        return;
    }
    // The placeholder card, shown as it is.
    cardImage_ = nullptr;
    if (cardPicBtn_) cardPicBtn_->setImage(ui::Image::named("cardimage"));
}
