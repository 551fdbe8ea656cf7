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
// A folder of 100,000 entries has thousands of pages, so the strip makes only the buttons in and
// near the visible part, makes the others as they scroll into reach and drops those far out of
// it. Positions, titles, the selection, the content size and the marks are those of a strip with
// every button made; pageButton(i) makes a page's button on demand.
//
// Threading: main thread only. Ownership: held by std::shared_ptr like every view; the delegate
// is held weakly.

#include <cstdint>
#include <map>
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
    ~PageSelectScrollView() override;

    // Rebuilds the buttons from tabItems and selectedTabIndex.
    void refreshView();
    // Makes the buttons in and near the visible part of the strip and drops those far from it;
    // called by the strip's scroll view whenever its offset moves.
    void loadButtonsInReach();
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

    // The number of pages the strip shows (tabItems as of the last refreshView).
    std::size_t pageCount() const { return shownItems_.size(); }
    // The button of page `index`, made now if it is not (nullptr past the last page).
    std::shared_ptr<ui::Button> pageButton(std::size_t index);
    // Every page button in tag order, each made now if it is not (inspection and tests: for a
    // long strip this makes them all).
    std::vector<std::shared_ptr<ui::Button>> pageButtons();
    // The page buttons that exist now, in tag order.
    std::vector<std::shared_ptr<ui::Button>> madePageButtons() const;

private:
    std::shared_ptr<ui::Button> makePageButton(std::size_t index);
    void dropPageButtons();

    std::int64_t selectedTabIndex_ = 0;
    std::vector<std::string> tabItems_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::weak_ptr<PageSelectScrollViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> overFlowLeftView_;
    std::shared_ptr<ui::ImageView> overFlowRightView_;
    std::shared_ptr<ui::ImageView> backView_;
    double btnWidth_ = 64;
    // What the buttons show: the titles and selection of the last refreshView or tap, so that a
    // button made later matches those made with it even when the setters stored new values.
    std::vector<std::string> shownItems_;
    std::int64_t shownSelected_ = 0;
    std::map<std::size_t, std::shared_ptr<ui::Button>> madeButtons_;
};
