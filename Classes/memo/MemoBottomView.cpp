/*
 * Lays out a bar of four buttons in one row and keeps them in left-to-right order. The constructor
 * stores the type as the tag, make then builds the buttons from it, and reSetFrameAutoReSize
 * repacks the insert bar from the titles, so it has to be called after the owner has set them.
 */
#include "Classes/memo/MemoBottomView.h"

#include "Classes/frame/VHViewUtils.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

MemoBottomView::MemoBottomView(const cg::Rect& frame, int type) : ui::View(frame) {
    // type() reads this tag back, so giving the bar another tag later would change how it is laid
    // out.
    setTag(type);
    setBackgroundColor(ui::Color::clear());
}

std::shared_ptr<MemoBottomView> MemoBottomView::make(const cg::Rect& frame, int type) {
    auto bar = std::make_shared<MemoBottomView>(frame, type);
    bar->initialization(frame);
    return bar;
}

void MemoBottomView::initialization(const cg::Rect& frame) {
    const double q = frame.width() / 4;
    const double w = q - 1;
    const double h = frame.height();
    std::array<cg::Rect, 4> frames;
    if (type() == kTypeInsert) {
        // Each left button gives up a third of its width to a right one, with one point between
        // neighbours. For a width of 1024: q 256, w 255, t 85, so the buttons span 0-170, 171-341,
        // 342-682 and 683-1024.
        const double t = w / 3;
        frames = {cg::Rect{0, 0, w - t, h}, cg::Rect{q - t, 0, w - t, h}, cg::Rect{2 * q - 2 * t, 0, w + t, h},
                  cg::Rect{3 * q - t, 0, w + t + 1, h}};
    } else {
        frames = {cg::Rect{0, 0, w, h}, cg::Rect{q, 0, w, h}, cg::Rect{2 * q, 0, w, h}, cg::Rect{3 * q, 0, w + 1, h}};
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto button = std::make_shared<ui::Button>(frames[i]);
        button->setTitleColor(appTintColor(), ui::ControlStates::Normal);
        button->setTitleColor(ui::Color::gray(), ui::ControlStates::Highlighted);
        button->setAdjustsImageWhenHighlighted(true);
        button->setReversesTitleShadowWhenHighlighted(true);
        // Tag and array slot are the same index, which is what lets button(tag) find it.
        button->setTag(static_cast<int>(i));
        addSubview(button);
        buttons_[i] = button;
    }
}

void MemoBottomView::reSetFrameAutoReSize() {
    if (type() != kTypeInsert) return;
    const double h = bounds().height();
    const auto fitted = [h](const std::shared_ptr<ui::Button>& button) {
        const auto title = button->titleForState(ui::ControlStates::Normal).value_or("");
        const double width =
            VHViewUtils::exeTextWidth(title, button->titleLabel()->font(), ui::LineBreakMode::WordWrapping).width + 20;
        return cg::Rect{0, 0, width, h};
    };
    // Worked from right to left, because each x comes from the neighbour already placed. With a
    // width of 1024 and three titles 60 wide, each button is 80 wide and they start at 904, 824
    // and 744.
    cg::Rect midRight = fitted(buttons_[2]);
    midRight.origin.x = bounds().width() - 40 - midRight.width();
    cg::Rect midLeft = fitted(buttons_[1]);
    midLeft.origin.x = midRight.minX() - midLeft.width();
    cg::Rect left = fitted(buttons_[0]);
    left.origin.x = midLeft.minX() - left.width();
    buttons_[0]->setFrame(left);
    buttons_[1]->setFrame(midLeft);
    buttons_[2]->setFrame(midRight);
}
