#pragma once
// FinderViewStyle: the layout metrics of the file browser for one column layout of the main
// window, in points. Style 0 is the layout beside the left column (the browser 702 wide), style 1
// the full-width layout with the left column hidden (1024 wide); any other style number keeps
// every metric at 0 and only remembers the number.
//
// The application delegate makes one whenever the left column is shown or hidden (and a style-0
// one at launch) and stores it in the data manager (currentFinderViewStyle); the screens read it
// there at each use and keep no copy. The values are fixed when the record is made, so a record
// may be read from any thread. Shared as std::shared_ptr<const FinderViewStyle>.
#include <cstdint>

class FinderViewStyle {
public:
    static constexpr std::int64_t kBesideLeftColumn = 0;
    static constexpr std::int64_t kFullWidth = 1;

    // The metrics of the style (initWithStyle).
    explicit FinderViewStyle(std::int64_t style);

    // The style number given to the constructor.
    std::int64_t styleType() const { return styleType_; }
    // Width of the browser area and of every display view.
    std::int64_t findViewWidth() const { return findViewWidth_; }
    // Height of the top toolbar.
    std::int64_t toolBarHeight() const { return toolBarHeight_; }
    // Height of the display area: 660 less the toolbar height.
    std::int64_t findViewHeight() const { return findViewHeight_; }
    // Top of the bottom toolbar, before the status-bar offset.
    std::int64_t bottomToolBarTop() const { return bottomToolBarTop_; }
    // Font size and row height of the column display.
    std::int64_t columnViewFontSize() const { return columnViewFontSize_; }
    std::int64_t columnViewRowHeight() const { return columnViewRowHeight_; }
    // Width of the style control; the other toolbar controls are fractions of it.
    std::int64_t segmentWidth() const { return segmentWidth_; }
    // Gap between two toolbar controls.
    std::int64_t intervalWidth() const { return intervalWidth_; }

private:
    std::int64_t styleType_ = 0;
    std::int64_t findViewWidth_ = 0;
    std::int64_t toolBarHeight_ = 0;
    std::int64_t findViewHeight_ = 0;
    std::int64_t bottomToolBarTop_ = 0;
    std::int64_t columnViewFontSize_ = 0;
    std::int64_t columnViewRowHeight_ = 0;
    std::int64_t segmentWidth_ = 0;
    std::int64_t intervalWidth_ = 0;
};
