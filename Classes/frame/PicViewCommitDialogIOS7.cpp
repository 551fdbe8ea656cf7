/*
 * Builds and lays out a modal form for a short title and a longer comment, and keeps typed text
 * within its limits. init() makes the object and then its views; show() lays them out for the
 * device before the base class puts the dialog on screen, and each draw repeats that layout. Edits
 * arrive through the delegate and target callbacks, which drive the base's keyboard lift, cut the
 * text and resize the title field. The dialog keeps no copy of the text: the two inputs hold it.
 */
#include "Classes/frame/PicViewCommitDialogIOS7.h"

#include <algorithm>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace {

// The content's design, before the tablet scaling.
constexpr double kContentWidth = 280;
constexpr double kContentHeight = 200;
constexpr double kInputX = 10;
constexpr double kInputWidth = 263;
constexpr cg::Rect kInnerLabelFrame{0, 10, 262, 30};
// The tablet scaling of the content.
constexpr double kPadScaleX = 1.7;
constexpr double kPadScaleY = 1.5;
// These are 280 x 1.7 and 200 x 1.5 written out: layoutDialog assigns them instead of multiplying
// the current size, so repeated layouts do not make the content grow.
constexpr double kPadContentWidth = 476;
constexpr double kPadContentHeight = 300;
// The title field: its text's width plus the padding, at least the minimum.
constexpr double kTitlePadding = 20;
constexpr double kPhoneTitleMinimum = 263;
// 447.1 is 263 x 1.7, and the height of 45 below is 30 x 1.5. The title field is a child of the
// scroller, not of the content, so the scaling loop does not reach it and it needs tablet sizes of
// its own.
constexpr double kPadTitleMinimum = 447.1;
constexpr double kPhoneTitleHeight = 30;
constexpr double kPadTitleHeight = 45;
constexpr double kPadFontSize = 18;
// A screen whose longer side is at most this is a small phone.
constexpr double kSmallScreenSide = 481;

}  // namespace

// Two steps, because the weak references to the dialog that build() hands out need a shared owner,
// which does not exist yet while the constructor runs.
std::shared_ptr<PicViewCommitDialogIOS7> PicViewCommitDialogIOS7::init() {
    auto dialog = std::make_shared<PicViewCommitDialogIOS7>();
    dialog->build();
    return dialog;
}

// Leaves the view members null; setTitle, setIsReadOnly and the layout rely on build() having
// filled them.
PicViewCommitDialogIOS7::PicViewCommitDialogIOS7() = default;

void PicViewCommitDialogIOS7::build() {
    const bool pad = commonAppDelegate::isIPad();
    keyboardDefaultTopPad = 18.0;
    const cg::Size screen = VHCommonUI::getMainScreenBounds().size;
    // Taking the longer side makes the test independent of how the device is held: 320 x 480 and
    // 480 x 320 both count as small.
    if (std::max(screen.width, screen.height) <= kSmallScreenSide) keyboardDefaultTopPhone = -2.0;
    isReadOnly_ = false;

    auto content = std::make_shared<ui::View>(cg::Rect{0, 0, kContentWidth, kContentHeight});
    innerLabel_ = std::make_shared<ui::Label>(kInnerLabelFrame);
    innerLabel_->setBackgroundColor(ui::Color::clear());
    innerLabel_->setTextAlignment(ui::TextAlignment::Center);
    innerLabel_->setFont(ui::Font::boldSystemFont(18));
    // No automatic resizing: the label keeps the frame layoutDialog gives it when the content view
    // changes size.
    innerLabel_->setAutoresizingMask(0);
    content->addSubview(innerLabel_);

    // The whole dialog sits higher than the middle, above the on-screen keyboard.
    setTransform(cg::AffineTransform::makeTranslation(0, pad ? -186 : -97.5));

    titleScrollView_ = std::make_shared<ui::ScrollView>();
    titleScrollView_->setDirectionalLockEnabled(true);
    titleScrollView_->setDelegate(ns::weakSelf<ui::ScrollViewDelegate>(this));
    titleField_ = std::make_shared<ui::TextField>();
    titleField_->setContentVerticalAlignment(ui::ControlContentVerticalAlignment::Center);
    titleField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    titleField_->setTag(0);
    titleField_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    titleField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    titleField_->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
    titleField_->setPlaceholder(ns::localizedString("message_please_input_title"));
    // The cast in the handler holds because it is registered on a text field only. The
    // should-change callback runs before an edit, so the limit has to be applied from this event,
    // which follows it.
    titleField_->addTarget(this,
                           ns::weakly(this,
                                      [](PicViewCommitDialogIOS7& self, ui::Control& sender, ui::Event*) {
                                          self.TextFieldEditingChangedNotification(
                                              static_cast<ui::TextField&>(sender));
                                      }),
                           ui::ControlEvent::EditingChanged, "TextFieldEditingChangedNotification:");
    if (pad) titleField_->setFont(ui::Font::systemFont(kPadFontSize));
    titleScrollView_->addSubview(titleField_);
    content->addSubview(titleScrollView_);

    // This field only supplies the border and the placeholder; its tag lets
    // textFieldShouldBeginEditing tell it from the title field, whose tag is 0.
    commitField_ = std::make_shared<ui::TextField>();
    commitField_->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    commitField_->setTag(kCommitFieldTag);
    commitField_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    commitField_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    commitField_->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
    commitField_->setPlaceholder(ns::localizedString("message_please_input_comment"));
    commitField_->setContentVerticalAlignment(ui::ControlContentVerticalAlignment::Center);
    if (pad) commitField_->setFont(ui::Font::systemFont(kPadFontSize));

    txtView_ = std::make_shared<ui::TextView>();
    txtView_->setReturnKeyType(ui::ReturnKeyType::Default);
    txtView_->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    txtView_->setBackgroundColor(ui::Color::clear());
    txtView_->setDelegate(ns::weakSelf<ui::TextViewDelegate>(this));
    // Copies the title field's font, so that both inputs match; on a tablet the title font must
    // therefore be set before this line.
    txtView_->setFont(titleField_->font());
    // As a child of the field, the text view is placed in the field's own coordinates, which is
    // why layoutDialog gives it the field's bounds and not its frame.
    commitField_->addSubview(txtView_);
    content->addSubview(commitField_);
    setContainerView(content);
}

void PicViewCommitDialogIOS7::setTitle(const std::string& title) { innerLabel_->setText(title); }

void PicViewCommitDialogIOS7::show(ui::InterfaceOrientation orientation) {
    show(orientation, commonAppDelegate::rootViewWindow());
}

void PicViewCommitDialogIOS7::show(ui::InterfaceOrientation orientation, const std::shared_ptr<ui::Window>& window) {
    layoutDialog();
    // Shown, the dialog covers the screen exactly: the lift it was built with gives way to the
    // base's keyboard lift, which brings the panel to the keyboard top while an input is edited
    // (both at once would push the panel off the screen).
    setTransform(cg::AffineTransform::identity());
    TessaraAlertView::show(orientation, window);
}

// The lock is put on the two controls themselves; the begin-editing callbacks do not look at the
// flag. Needs the views, so call it after init().
void PicViewCommitDialogIOS7::setIsReadOnly(bool readOnly) {
    isReadOnly_ = readOnly;
    titleField_->setEnabled(!readOnly);
    txtView_->setEditable(!readOnly);
}

// Starts from the design frames each time and only then scales them, so running it again gives the
// same result. A subview added to the content must also get its design frame here, or on a tablet
// each layout would enlarge it again.
void PicViewCommitDialogIOS7::layoutDialog() {
    const auto& content = containerView();
    if (!content) return;
    const bool pad = commonAppDelegate::isIPad();
    const double contentHeight = content->frame().height();
    double titleY = 50;
    double commentY = 85;
    double commentHeight = 110;
    // The two special heights are matched exactly. At the built height of 200 neither applies: the
    // title spans y 50 to 80 and the comment y 85 to 195.
    if (!pad && contentHeight == 267.3) {
        titleY = 34;
        commentY = 69;
    }
    if (contentHeight == 280) commentHeight = 126;
    titleScrollView_->setFrame({kInputX, titleY, kInputWidth, 30});
    commitField_->setFrame({kInputX, commentY, kInputWidth, commentHeight});
    txtView_->setFrame(commitField_->bounds());
    sizeTitleFieldToText();
    innerLabel_->setFrame(kInnerLabelFrame);
    if (!pad) return;

    // For example, the title scroller at (10, 50), 263 x 30, becomes (17, 75), 447.1 x 45, and the
    // comment field at (10, 85), 263 x 110, becomes (17, 127.5), 447.1 x 165.
    for (const auto& sub : content->subviews()) {
        if (std::dynamic_pointer_cast<ui::ImageView>(sub)) continue;
        const cg::Rect f = sub->frame();
        sub->setFrame({f.origin.x * kPadScaleX, f.origin.y * kPadScaleY, f.size.width * kPadScaleX,
                       f.size.height * kPadScaleY});
    }
    // The text view is not a direct child of the content, so the loop passed it by; it has to be
    // fitted again to the enlarged field.
    txtView_->setFrame(commitField_->bounds());
    const cg::Rect c = content->frame();
    content->setFrame({c.origin.x, c.origin.y, kPadContentWidth, kPadContentHeight});
}

void PicViewCommitDialogIOS7::drawRect(cg::Context& context, const cg::Rect& rect) {
    layoutDialog();
    TessaraAlertView::drawRect(context, rect);
}

// Both inputs are asked, since the touch does not tell which one is being edited.
void PicViewCommitDialogIOS7::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    (void)touches;
    (void)event;
    titleField_->resignFirstResponder();
    txtView_->resignFirstResponder();
}

// Cuts first and measures afterwards, so the field gets the width of the text that is kept. Text
// within the limit is not written back.
void PicViewCommitDialogIOS7::TextFieldEditingChangedNotification(ui::TextField& sender) {
    if (ns::utf16Length(sender.text()) > kTitleLimit) sender.setText(TextLimit::prefix(sender.text(), kTitleLimit));
    // The field follows the text as it is now (the should-change answer saw it before the edit).
    if (&sender == titleField_.get()) sizeTitleFieldToText();
}

bool PicViewCommitDialogIOS7::textFieldShouldBeginEditing(ui::TextField& field) {
    // Refused before the keyboard lift starts: the comment is typed into the text view lying
    // inside this field.
    if (field.tag() == kCommitFieldTag) return false;
    keyboardWillShow();
    return true;
}

bool PicViewCommitDialogIOS7::textFieldShouldEndEditing(ui::TextField& field) {
    (void)field;
    keyboardWillHide();
    return true;
}

// Runs before the edit is applied, so the width computed here is that of the old text;
// TextFieldEditingChangedNotification corrects it afterwards.
bool PicViewCommitDialogIOS7::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                     const std::string& replacement) {
    (void)range;
    (void)replacement;
    if (&field == titleField_.get()) sizeTitleFieldToText();
    return true;
}

bool PicViewCommitDialogIOS7::textViewShouldBeginEditing(ui::TextView& view) {
    (void)view;
    keyboardWillShow();
    return true;
}

bool PicViewCommitDialogIOS7::textViewShouldEndEditing(ui::TextView& view) {
    (void)view;
    keyboardWillHide();
    return true;
}

void PicViewCommitDialogIOS7::textViewDidChange(ui::TextView& view) {
    // The placeholder belongs to the field behind the transparent text view, so it must be blanked
    // by hand or it would show through the typed text. The cut below cannot empty the text, so the
    // choice made here stays right.
    commitField_->setPlaceholder(view.text().empty() ? ns::localizedString("message_please_input_comment") : "");
    if (ns::utf16Length(view.text()) > kCommentLimit) view.setText(TextLimit::prefix(view.text(), kCommentLimit));
}

// The scroller keeps its fixed width and only its content grows. On a phone, text 100 points wide
// gives 120 and is raised to 263, which fills the scroller; text 300 wide gives 320, and the extra
// 57 points can be reached by scrolling.
void PicViewCommitDialogIOS7::sizeTitleFieldToText() {
    const bool pad = commonAppDelegate::isIPad();
    double width = ui::sizeWithFont(titleField_->text(), titleField_->font()).width + kTitlePadding;
    if (!pad && width <= 262) width = kPhoneTitleMinimum;
    if (pad && width <= 445.4) width = kPadTitleMinimum;
    titleField_->setFrame({0, 0, width, pad ? kPadTitleHeight : kPhoneTitleHeight});
    titleScrollView_->setContentSize(titleField_->frame().size);
}
