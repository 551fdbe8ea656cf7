#pragma once
// PageSelectScrollView: a horizontal strip, 40 points high, of equally wide page buttons (10
// points of margin at each end) that scrolls sideways when they do not fit. The selected entry's
// button is disabled, which shows it highlighted. Marks at the left and right ends tell that
// buttons lie beyond the visible part; they are brought up to date after refreshView and after
// a tap only, not while scrolling. A tap selects the button's entry and tells the delegate,
// which reads selectedTabIndex.
//
// Owners set btnWidth (default 64) and the delegate once, then, whenever the entries or the
// selection change, setTabItems, setSelectedTabIndex and refreshView: the setters only store.
// setFrame moves the strip without laying the buttons out again; on a tablet a frame of height
// 0 or less hides the strip and a positive height shows it.
//
// Make it with create(): the parts are added to the strip once it is shared.
//
// Threading: main thread only. Ownership: held by std::shared_ptr like every view; the delegate
// is held weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {
class Button;
class ImageView;
class ScrollView;
}  // namespace ui

class PageSelectScrollViewDelegate {
public:
    virtual ~PageSelectScrollViewDelegate() = default;
    virtual void pageSelectScrollViewClicked() = 0;
};

class PageSelectScrollView : public ui::View {
public:
    static constexpr double kHeight = 40;
    static constexpr double kMargin = 10;
    static constexpr double kMarkWidth = 32;

    // The strip with btnWidth 64, its background, scroll view and hidden marks.
    static std::shared_ptr<PageSelectScrollView> create(const cg::Rect& frame);
    explicit PageSelectScrollView(const cg::Rect& frame);

    // Rebuilds the buttons from tabItems and selectedTabIndex.
    void refreshView();
    // Shows or hides the overflow marks for the current scroll position.
    void reSetOverFlowView();
    // The action of every page button.
    void btnClick(ui::Button& sender);
    void setFrame(const cg::Rect& frame) override;

    std::int64_t selectedTabIndex() const { return selectedTabIndex_; }
    void setSelectedTabIndex(std::int64_t index) { selectedTabIndex_ = index; }
    const std::vector<std::string>& tabItems() const { return tabItems_; }
    void setTabItems(std::vector<std::string> titles) { tabItems_ = std::move(titles); }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    std::shared_ptr<PageSelectScrollViewDelegate> delegatePageSelectScrollView() const {
        return delegate_.lock();
    }
    void setDelegatePageSelectScrollView(std::weak_ptr<PageSelectScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<ui::ImageView>& overFlowLeftView() const { return overFlowLeftView_; }
    const std::shared_ptr<ui::ImageView>& overFlowRightView() const { return overFlowRightView_; }
    const std::shared_ptr<ui::ImageView>& backView() const { return backView_; }
    double btnWidth() const { return btnWidth_; }
    void setBtnWidth(double width) { btnWidth_ = width; }

    // The page buttons in the scroll view, in tag order.
    std::vector<std::shared_ptr<ui::Button>> pageButtons() const;

private:
    std::int64_t selectedTabIndex_ = 0;
    std::vector<std::string> tabItems_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::weak_ptr<PageSelectScrollViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> overFlowLeftView_;
    std::shared_ptr<ui::ImageView> overFlowRightView_;
    std::shared_ptr<ui::ImageView> backView_;
    double btnWidth_ = 64;
};
