#pragma once
// VHTabBarView: the custom bar of text tabs along the top edge of a column of the main window
// (the column's own platform tab bar is hidden). One button per title, tagged with its index and
// holding one title label tagged 8888; the selected tab is drawn light on the grey bar. A tap asks
// the delegate first and, when accepted, selects and recolours the tab before it reports it.
// Tabs are never removed, only hidden (showOrHideButton), so an index always equals the position
// of the column's screen. The right bar switches between the split layout (704 wide, bold 12) and
// the full-width layout (1024 wide, bold 18). Views the owner puts on the bar carry the tag 8889
// and are left alone by every layout here. The bar's own tag tells the delegate which bar speaks.
//
// Main thread only. The delegate is not owned (weak).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/uikit/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class VHTabBarViewDelegate {
public:
    virtual ~VHTabBarViewDelegate() = default;
    // May the tab at `index` of the bar tagged `tag` be chosen?
    virtual bool canClickVHTabBarView(std::int64_t tag, std::int64_t index) = 0;
    // The tab at `index` was chosen (already selected on the bar).
    virtual void clickVHTabBarView(std::int64_t tag, std::int64_t index) = 0;
};

class VHTabBarView : public ui::View {
public:
    static constexpr int kTitleLabelTag = 8888;
    static constexpr int kForeignViewTag = 8889;
    static constexpr double kBarHeight = 46;
    static constexpr double kSmallWidth = 704;
    static constexpr double kBigWidth = 1024;

    // selectedIndex 0, the background view made, coloured and added.
    static std::shared_ptr<VHTabBarView> initWithFrame(const cg::Rect& frame);
    explicit VHTabBarView(const cg::Rect& frame);
    ~VHTabBarView() override;

    std::int64_t selectedIndex() const { return selectedIndex_; }
    // Stores the index and recolours every tab; the delegate is not told.
    void setSelectedIndex(std::int64_t index);

    std::weak_ptr<VHTabBarViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<VHTabBarViewDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<ui::View>& imgView() const { return imgView_; }

    // One tab button per title, laid out from x 11 (called once, right after creation).
    void setButtonStringArray(const std::vector<std::string>& titles);
    // The action of every tab button.
    void clickTabBar(ui::Button& button);
    // Hides or shows one tab; the changed tab and the visible ones after it close up or make room.
    void showOrHideButton(std::int64_t index, bool willShow);
    void rightBarChangeToBig();
    void rightBarChangeToSmall();

    // The tab buttons (tag not 8889), in subview order.
    std::vector<std::shared_ptr<ui::Button>> tabButtons() const;
    // The tab button of `index`, nullptr when none.
    std::shared_ptr<ui::Button> tabButton(std::int64_t index) const;
    // The title of the tab at `index` ("" when none).
    std::string tabTitle(std::int64_t index) const;

    // Width of a tab for a title: measured width rounded half up, plus `padding`.
    static double tabWidth(const std::string& title, const ui::Font& font, double padding);
    // The measured width rounded half up (whole part, plus 1 at a fraction of 0.5 or more).
    static double roundHalfUp(double width);

private:
    static std::shared_ptr<ui::Label> titleLabelOf(const ui::Button& button);
    void relayout(double barWidth, const ui::Font& font, double padding, double firstX);

    std::int64_t selectedIndex_ = 0;
    std::weak_ptr<VHTabBarViewDelegate> delegate_;
    std::shared_ptr<ui::View> imgView_;
};
