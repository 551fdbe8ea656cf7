/*
 * Shows a long row of page buttons while keeping only those near the scroll offset alive.
 * refreshView copies the stored titles and selection into shownItems_ and shownSelected_, drops
 * the old buttons and sizes the content. loadButtonsInReach then makes the buttons around the
 * visible part through makePageButton, and runs again from PageStripScrollView whenever the offset
 * moves. madeButtons_, keyed by page index, is what these steps share. A tap reaches btnClick,
 * which updates both the stored and the shown selection before it calls the delegate.
 */
#include "Classes/frame/PageSelectScrollView.h"

#include <algorithm>
#include <cmath>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// The image, stretched between fixed caps of `left` and `right` points.
ui::ImagePtr stretchable(const std::string& name, double left, double right) {
    auto image = VHCommonUI::createDarkModeImage(name);
    return image ? image->resizable(ui::EdgeInsets{0, left, 0, right}) : nullptr;
}

// The strip's scroll view: tells the strip whenever its offset moves, so that the buttons coming
// into reach are made as the strip scrolls.
class PageStripScrollView final : public ui::ScrollView {
public:
    PageStripScrollView(const cg::Rect& frame, PageSelectScrollView* strip) : ui::ScrollView(frame), strip_(strip) {}
    // The strip is going away (an owner may still hold its scroll view).
    void detachStrip() { strip_ = nullptr; }

protected:
    void contentOffsetDidChange() override {
        if (strip_) strip_->loadButtonsInReach();
    }

private:
    // Not owned. The strip's destructor clears it through detachStrip(), so an offset change after
    // that does nothing.
    PageSelectScrollView* strip_;
};

// The pages [first, last) of `count` buttons of width `width` after a margin of `margin` whose
// buttons meet the span [from, to] of the content; every page when the width is not positive.
std::pair<std::size_t, std::size_t> pageStripPagesMeeting(double from, double to, double margin, double width,
                                                          std::size_t count) {
    // Written as a negated comparison so that a NaN width also takes this way out, before the
    // divisions below.
    if (!(width > 0)) return {0, count};
    const double n = static_cast<double>(count);
    // With margin 10 and width 64, the span 0 to 640 gives floor(-10 / 64) = -1, clamped to 0, and
    // floor(630 / 64) + 1 = 10, so pages 0 to 9. The clamping is done on doubles because
    // converting a negative one to size_t is undefined.
    const double first = std::clamp(std::floor((from - margin) / width), 0.0, n);
    const double last = std::clamp(std::floor((to - margin) / width) + 1, 0.0, n);
    if (!(last > first)) return {0, 0};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

}  // namespace

PageSelectScrollView::PageSelectScrollView(const cg::Rect& frame) : ui::View(frame) {
    const cg::Rect strip{0, 0, frame.width(), kHeight};
    backView_ = std::make_shared<ui::ImageView>(strip);
    backView_->setImage(stretchable("PageSelectScrollViewBackground", 4, 4));

    // The scroll view may call back from here on; shownItems_ is still empty, so
    // loadButtonsInReach returns at once.
    scrollView_ = std::make_shared<PageStripScrollView>(strip, this);
    scrollView_->setBackgroundColor(ui::Color::clear());

    overFlowLeftView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, kMarkWidth, kHeight});
    overFlowLeftView_->setImage(VHCommonUI::createDarkModeImage("PageNumberOverFlowLeft"));
    overFlowLeftView_->setHidden(true);

    overFlowRightView_ = std::make_shared<ui::ImageView>(
        cg::Rect{backView_->frame().width() - kMarkWidth, 0, kMarkWidth, kHeight});
    overFlowRightView_->setImage(VHCommonUI::createDarkModeImage("PageNumberOverFlowRight"));
    overFlowRightView_->setHidden(true);
}

PageSelectScrollView::~PageSelectScrollView() {
    // The member is declared as the base class, hence the cast to reach detachStrip().
    if (auto scroller = std::dynamic_pointer_cast<PageStripScrollView>(scrollView_)) scroller->detachStrip();
}

std::shared_ptr<PageSelectScrollView> PageSelectScrollView::create(const cg::Rect& frame) {
    auto strip = std::make_shared<PageSelectScrollView>(frame);
    // Added from back to front: the overflow marks come last so that they lie over the buttons.
    strip->addSubview(strip->backView_);
    strip->addSubview(strip->scrollView_);
    strip->addSubview(strip->overFlowLeftView_);
    strip->addSubview(strip->overFlowRightView_);
    return strip;
}

// The caller ensures that the index is below shownItems_.size() and has no button yet: the index
// is not checked here, and emplace would keep the old entry while the new button was already in
// the scroll view.
std::shared_ptr<ui::Button> PageSelectScrollView::makePageButton(std::size_t index) {
    auto button = VHButton::createNewVHButtonPageSelect();
    button->setTitle(shownItems_[index], ui::ControlStates::Normal);
    // Page 3 at width 64 starts at 10 + 3 * 64 = 202. The width is not among the shown copies, so
    // a changed btnWidth_ needs a refreshView to place old and new buttons alike.
    button->setFrame({kMargin + static_cast<double>(index) * btnWidth_, 0, btnWidth_, kHeight});
    // The tag carries the page index to btnClick, which has nothing else to tell the pages apart.
    button->setTag(static_cast<int>(index));
    button->addTarget(
        this, [this](ui::Control& sender, ui::Event*) { btnClick(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside, "btnClick:");
    button->setEnabled(static_cast<std::int64_t>(index) != shownSelected_);
    scrollView_->addSubview(button);
    madeButtons_.emplace(index, button);
    return button;
}

// A button made here far from the visible part does not last: the next loadButtonsInReach removes
// it if it lies outside the range kept.
std::shared_ptr<ui::Button> PageSelectScrollView::pageButton(std::size_t index) {
    if (index >= shownItems_.size()) return nullptr;
    if (auto made = madeButtons_.find(index); made != madeButtons_.end()) return made->second;
    return makePageButton(index);
}

std::vector<std::shared_ptr<ui::Button>> PageSelectScrollView::pageButtons() {
    std::vector<std::shared_ptr<ui::Button>> buttons;
    buttons.reserve(shownItems_.size());
    for (std::size_t i = 0; i < shownItems_.size(); ++i) buttons.push_back(pageButton(i));
    return buttons;
}

std::vector<std::shared_ptr<ui::Button>> PageSelectScrollView::madePageButtons() const {
    std::vector<std::shared_ptr<ui::Button>> buttons;
    buttons.reserve(madeButtons_.size());
    for (const auto& [index, button] : madeButtons_) buttons.push_back(button);
    return buttons;
}

void PageSelectScrollView::dropPageButtons() {
    // Iterates over a copy, because removing a view changes the scroll view's own list.
    for (const auto& view : std::vector(scrollView_->subviews())) view->removeFromSuperview();
    madeButtons_.clear();
}

void PageSelectScrollView::loadButtonsInReach() {
    if (shownItems_.empty()) return;
    // Made: the visible part and one strip width to each side; kept until three widths away, so
    // that scrolling back and forth does not make the same buttons again and again.
    const cg::Rect visible = scrollView_->bounds();
    // At least four buttons wide, so that a very narrow or still zero-width strip makes some
    // buttons too.
    const double width = std::max(visible.width(), 4 * btnWidth_);
    const double left = visible.origin.x;
    // For a strip 320 wide at offset 1000 with buttons of 64, the kept span is 40 to 2280, pages 0
    // to 35. The span made below is 680 to 1640, pages 10 to 25, while pages 15 to 20 are visible.
    // The gap between both ranges is what stops buttons at the edge from being made and dropped in
    // turn.
    const auto [keepFirst, keepLast] =
        pageStripPagesMeeting(left - 3 * width, left + 4 * width, kMargin, btnWidth_, shownItems_.size());
    for (auto it = madeButtons_.begin(); it != madeButtons_.end();) {
        if (it->first >= keepFirst && it->first < keepLast) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        // erase gives the next entry, as the erased iterator can no longer be advanced.
        it = madeButtons_.erase(it);
    }
    const auto [first, last] =
        pageStripPagesMeeting(left - width, left + 2 * width, kMargin, btnWidth_, shownItems_.size());
    for (std::size_t i = first; i < last; ++i) {
        if (!madeButtons_.contains(i)) makePageButton(i);
    }
}

void PageSelectScrollView::refreshView() {
    // The parts get their new width first, since the offset limit and the buttons in reach are
    // worked out from the scroll view's bounds. The height stays kHeight whatever the strip's own
    // frame has.
    const cg::Rect strip{0, 0, frame().width(), kHeight};
    backView_->setFrame(strip);
    scrollView_->setFrame(strip);
    overFlowRightView_->setFrame({backView_->frame().width() - kMarkWidth, 0, kMarkWidth, kHeight});

    // The old buttons must go before loading: loadButtonsInReach makes missing indexes only and
    // would keep a button with its former title and state.
    dropPageButtons();
    shownItems_ = tabItems_;
    shownSelected_ = selectedTabIndex_;
    if (shownItems_.empty()) {
        scrollView_->setContentSize({128, kHeight});
        return;
    }
    scrollView_->setContentSize({btnWidth_ * static_cast<double>(shownItems_.size()) + 2 * kMargin, kHeight});
    // A strip scrolled far along a long list and refilled with a short one would show nothing.
    const double lastOffset = std::max(0.0, scrollView_->contentSize().width - scrollView_->bounds().width());
    // Ten pages of 64 give a content width of 660; in a strip of 320 the last offset is 340, so an
    // offset of 1000 moves back to 340. A smaller offset is kept, and the strip does not jump on a
    // refresh.
    if (scrollView_->contentOffset().x > lastOffset) scrollView_->setContentOffset({lastOffset, 0});
    // Called even if the offset was just moved, because without a move nothing else would make the
    // buttons; those already made are skipped.
    loadButtonsInReach();
    reSetOverFlowView();
}

// With content 660 wide in a frame of 320, 340 points are hidden: offset 0 shows the right mark
// alone, 100 shows both and 340 the left alone. Content that fits never shows the right mark.
void PageSelectScrollView::reSetOverFlowView() {
    const double offset = scrollView_->contentOffset().x;
    overFlowLeftView_->setHidden(!(offset > 0));
    const double hiddenWidth = scrollView_->contentSize().width - frame().width();
    overFlowRightView_->setHidden(offset >= hiddenWidth || hiddenWidth <= 0);
}

void PageSelectScrollView::btnClick(ui::Button& sender) {
    // Tests the stored entries, not the shown ones: once the owner has emptied them, a tap on a
    // button still on screen selects nothing and the delegate is not told.
    if (tabItems_.empty()) {
        scrollView_->setContentSize({128, kHeight});
        return;
    }
    selectedTabIndex_ = sender.tag();
    shownSelected_ = selectedTabIndex_;
    // Updating the existing buttons is enough, as makePageButton compares later ones with
    // shownSelected_.
    for (const auto& [index, button] : madeButtons_) button->setEnabled(button->tag() != selectedTabIndex_);
    reSetOverFlowView();
    // Comes last, so that the delegate reads the new selection and may call refreshView, which
    // drops the buttons, with no work left here that depends on them.
    if (auto delegate = delegatePageSelectScrollView()) delegate->pageSelectScrollViewClicked();
}

void PageSelectScrollView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // On a tablet the height decides at each call and overrides an earlier setHidden.
    if (commonAppDelegate::isIPad()) setHidden(frame.height() <= 0);
}
