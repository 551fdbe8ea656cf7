/*
 * Fills in the layout metrics once, in the constructor: literals per style first, then the values
 * derived from them.
 */
#include "Classes/data/FinderViewStyle.h"

namespace {
// The bottom of the display area, under the top toolbar.
constexpr std::int64_t kDisplayBottom = 660;
}  // namespace

FinderViewStyle::FinderViewStyle(std::int64_t style) : styleType_(style) {
    switch (style) {
        case kBesideLeftColumn:
            findViewWidth_ = 702;
            toolBarHeight_ = 44;
            columnViewFontSize_ = 12;
            columnViewRowHeight_ = 30;
            segmentWidth_ = 150;
            break;
        case kFullWidth:
            findViewWidth_ = 1024;
            toolBarHeight_ = 60;
            columnViewFontSize_ = 18;
            columnViewRowHeight_ = 50;
            segmentWidth_ = 200;
            break;
        // Returning here skips the derived metrics below, which would otherwise give an unknown
        // style a height of 660.
        default:
            return;
    }
    // Style 0 gives 660 - 44 = 616, style 1 gives 660 - 60 = 600.
    findViewHeight_ = kDisplayBottom - toolBarHeight_;
    bottomToolBarTop_ = kDisplayBottom;
    intervalWidth_ = 10;
}
