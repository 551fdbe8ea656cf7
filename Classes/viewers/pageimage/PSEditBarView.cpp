/*
 * Builds a row of eleven buttons and turns a tap into a chosen tool, a colour dialog or a call on
 * the viewer. initWithFrame runs build, which fills the button list in tag order and picks the
 * drag tool through the same handler that real taps use. That order matters, since the code here
 * indexes the list by tag. The dialog reads and changes the drawing settings kept in the bar.
 */
#include "Classes/viewers/pageimage/PSEditBarView.h"

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/PhotoShopDelegate.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"

namespace {

// Two equal names mark a button that never shows a chosen state; CreatePSEditBarButton compares
// them to decide.
struct ButtonPictures {
    const char* normal;
    const char* selected;
};

// In tag order.
constexpr ButtonPictures kPictures[PSEditBarView::kButtonCount] = {
    {"ps_colorbuton_text", "ps_colorbuton_text"},
    {"ps_drag_nor", "ps_drag_sel"},
    {"ps_select_nor", "ps_select_sel"},
    {"ps_moji_nor", "ps_moji_sel"},
    {"ps_line_nor", "ps_line_sel"},
    {"ps_curve_nor", "ps_curve_sel"},
    {"ps_rect_nor", "ps_rect_sel"},
    {"ps_undo", "ps_undo"},
    {"ps_redo", "ps_redo"},
    {"ps_save", "ps_save"},
    {"ps_trash", "ps_trash"},
};

// The first gap and the step of the built-in layout: eleven 48-point buttons over 1,024 points,
// the gap (1024 - 528) / 12 = 124 / 3 taken in single precision.
constexpr double kFirstGap = 41.33333206176758;
// The gap plus the button size: 41.33 + 48 = 89.33, so tag 10 starts at 934.67 and ends at 982.67,
// one gap short of 1,024.
constexpr double kStep = 89.33333206176758;
constexpr double kButtonSize = 48;

}  // namespace

std::shared_ptr<PSEditBarView> PSEditBarView::initWithFrame(const cg::Rect& frame) {
    auto bar = std::make_shared<PSEditBarView>(frame);
    bar->build();
    return bar;
}

PSEditBarView::PSEditBarView(const cg::Rect& frame) : ui::View(frame) {}

// No viewer is attached while this runs, so the closing click on the drag button only highlights
// it and sets editStatus_; the viewer gets no call.
void PSEditBarView::build() {
    setBackgroundColor(ui::Color::white(1.0, 0.5));
    psDrawColor_ = ui::Color::red();
    psDrawLineWidth_ = 3;
    psDrawTextSize_ = 20;
    auto config = commonAppDelegate::configDefine();
    psDrawTextType_ = config ? config->fontTypeSetting() : 0;
    psDrawTextBackColor_ = ui::Color::white();

    btnArray_.clear();
    for (int tag = 0; tag < kButtonCount; ++tag) {
        btnArray_.push_back(CreatePSEditBarButton(tag, kPictures[tag].normal, kPictures[tag].selected));
    }
    auto colorButton = btnArray_[ColorButton];
    const double w = colorButton->bounds().size.width, h = colorButton->bounds().size.height;
    // In a 48-point button this gives a strip at (4, 39), 40 wide and 6 high.
    auto swatch = std::make_shared<ui::View>(cg::Rect(w / 12, 13 * h / 16, 5 * w / 6, h / 8));
    swatch->setTag(kColorSwatchTag);
    swatch->setUserInteractionEnabled(false);
    swatch->layer()->setZPosition(1);  // above the button's picture, which the button lays out later
    colorButton->addSubview(swatch);
    refreshColorShowView();
    editStatus_ = 1;
    clickEditBtn(*btnArray_[DragButton]);
}

// Adds the button to the view but not to btnArray_; build does that, in tag order.
std::shared_ptr<PSEditBarButton> PSEditBarView::CreatePSEditBarButton(int tag, const std::string& imgNormal,
                                                                     const std::string& imgSelected) {
    auto button = std::make_shared<PSEditBarButton>();
    button->setImage(ui::Image::named(imgNormal), ui::ControlStates::Normal);
    button->setImage(ui::Image::named(imgSelected), ui::ControlStates::Selected);
    button->setCanSelectedPS(imgNormal != imgSelected);
    button->setTag(tag);
    button->setFrame(cg::Rect(kFirstGap + tag * kStep, 0, kButtonSize, kButtonSize));
    addSubview(button);
    // The callback holds the bar weakly, so the bar and its buttons do not keep each other alive.
    // The cast holds because this target is set on PSEditBarButton objects only.
    button->addTarget(this, ns::weakly(this, [](PSEditBarView& self, ui::Control& sender, ui::Event*) {
                          self.clickEditBtn(static_cast<PSEditBarButton&>(sender));
                      }),
                      ui::ControlEvent::TouchUpInside, "clickEditBtn:");
    return button;
}

void PSEditBarView::updateLayout() {
    // Eleven buttons leave twelve gaps, both ends included: a width of 768 gives (768 - 528) / 12
    // = 20, and tag 1 lands at 88.
    const double gap = (bounds().size.width - kButtonCount * kButtonSize) / 12.0;
    for (const auto& button : btnArray_) {
        button->setFrame(cg::Rect(gap + button->tag() * (gap + kButtonSize), 0, kButtonSize, kButtonSize));
    }
}

void PSEditBarView::clickEditBtn(PSEditBarButton& button) {
    // Tool buttons exclude one another; a tap on colour, undo or save skips this block and leaves
    // the chosen tool lit.
    if (button.canSelectedPS()) {
        for (const auto& each : btnArray_) {
            if (each->canSelectedPS()) each->setSelected(false);
        }
        button.setSelected(true);
    }
    auto viewer = psDelegate();
    const int tag = button.tag();
    switch (tag) {
        case ColorButton: {
            auto host = superview();
            if (!host) break;
            auto dialog = PSColorSelectView::initWithFrame(cg::Rect(cg::Point{0, 0}, host->bounds().size));
            dialog->setDelegate(ns::weakSelf<PSColorSelectViewDelegate>(this));
            if (viewer && !viewer->canShowLineWidthSelected()) dialog->ChangeToOnlyColorSelectViewForOnlySelectText();
            host->addSubview(dialog);
            break;
        }
        case DragButton:
            editStatus_ = 1;
            if (viewer) {
                viewer->scrollCanMove();
                viewer->unselectedPSInfo();
            }
            break;
        case SelectButton:
        case TextButton:
        case LineButton:
        case CurveButton:
        case RectangleButton:
            // Tags 2 to 6 double as editStatus_ values, so renumbering the tags changes the stored
            // tool as well.
            editStatus_ = tag;
            if (viewer) viewer->scrollCannotMove();
            break;
        case UndoButton:
            if (viewer) viewer->undoStep();
            break;
        case RedoButton:
            if (viewer) viewer->redoStep();
            break;
        case SaveButton:
            if (viewer) viewer->savePSInfo();
            break;
        case DeleteButton:
            if (viewer) viewer->deleteCurrentSelectedView();
            break;
        default:
            break;
    }
}

void PSEditBarView::refreshColorShowView() {
    // Before build has run there is no button to index.
    if (btnArray_.empty()) return;
    if (auto swatch = btnArray_[ColorButton]->viewWithTag(kColorSwatchTag)) swatch->setBackgroundColor(psDrawColor_);
}

// Unlike setPsDrawColor, this also repaints the swatch.
void PSEditBarView::setPSColorSelectViewColor(const ui::Color& color) {
    psDrawColor_ = color;
    refreshColorShowView();
}

void PSEditBarView::changeSelectedImageColorAndWidth() {
    if (auto viewer = psDelegate()) viewer->changeSelectedImageColorAndWidthPS();
}
