#pragma once
// MemoBottomView: the four-button bar of the binder memo editor: the operations bar (type 0:
// four equal buttons) and the insert bar (type 1: two narrower buttons on the left, two wider
// ones on the right; reSetFrameAutoReSize then fits the left three to their titles and packs
// them against a point 40 before the right edge). The buttons carry the tags 0 to 3 from left
// to right; the bar's own tag is its type. The owner sets the titles and the actions.
//
// Main thread only.

#include <array>
#include <memory>

#include "platform/uikit/View.h"

namespace ui {
class Button;
}

class MemoBottomView : public ui::View {
public:
    static constexpr int kTypeOperations = 0;
    static constexpr int kTypeInsert = 1;

    // The bar with its four buttons (made once the bar is held, as subviews need).
    static std::shared_ptr<MemoBottomView> make(const cg::Rect& frame, int type);
    MemoBottomView(const cg::Rect& frame, int type);

    int type() const { return tag(); }
    const std::shared_ptr<ui::Button>& btnLeft() const { return buttons_[0]; }
    const std::shared_ptr<ui::Button>& btnMidLeft() const { return buttons_[1]; }
    const std::shared_ptr<ui::Button>& btnMidRight() const { return buttons_[2]; }
    const std::shared_ptr<ui::Button>& btnRight() const { return buttons_[3]; }
    const std::shared_ptr<ui::Button>& button(std::size_t tag) const { return buttons_.at(tag); }

    // Type 1 only: the left three buttons fitted to their titles (plus 20) and packed to end
    // 40 points before the right edge; the right button stays where it is.
    void reSetFrameAutoReSize();

private:
    void initialization(const cg::Rect& frame);

    std::array<std::shared_ptr<ui::Button>, 4> buttons_;
};
