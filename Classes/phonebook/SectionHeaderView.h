#pragma once
// SectionHeaderView: the expandable section header of the group list: an image button (only
// when the brand has groups), a title button and a separator line. The header changes neither
// its image nor isExpand by itself: its owner sets the frame, sectionIndex, the image, the
// title and its action, and toggles isExpand. A tap on the image button tells the delegate with
// the title button, so the owner finds the header as that button's superview either way.
//
// Main thread only. The delegate is held weakly; the owner outlives its headers.

#include <cstdint>
#include <memory>

#include "platform/uikit/View.h"

namespace ui {
class Button;
}

class SectionHeaderViewDelegate {
public:
    virtual ~SectionHeaderViewDelegate() = default;
    virtual void clickExpandButton(ui::Button& button) = 0;
};

class SectionHeaderView : public ui::View {
public:
    // The header with its parts (make it through create(): the parts need the shared view).
    static std::shared_ptr<SectionHeaderView> create(const cg::Rect& frame = {});
    explicit SectionHeaderView(const cg::Rect& frame);

    void initLayout();
    void clickimgBtn(ui::Button& sender);

    const std::shared_ptr<ui::Button>& imgBtn() const { return imgBtn_; }
    const std::shared_ptr<ui::Button>& expandButton() const { return expandButton_; }
    std::int64_t sectionIndex() const { return sectionIndex_; }
    void setSectionIndex(std::int64_t index) { sectionIndex_ = index; }
    bool isExpand() const { return isExpand_; }
    void setIsExpand(bool on) { isExpand_ = on; }
    std::shared_ptr<SectionHeaderViewDelegate> delegateSHV() const { return delegate_.lock(); }
    void setDelegateSHV(std::weak_ptr<SectionHeaderViewDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    std::shared_ptr<ui::Button> imgBtn_;
    std::shared_ptr<ui::Button> expandButton_;
    std::int64_t sectionIndex_ = 0;
    bool isExpand_ = false;
    std::weak_ptr<SectionHeaderViewDelegate> delegate_;
};
