/*
 * Maps a layout style to a column width once, at construction.
 */
#include "Classes/data/BinderViewStyle.h"

BinderViewStyle::BinderViewStyle(std::int64_t style) {
    if (style == 0)
        binderViewWidth_ = 381;
    else if (style == 1)
        binderViewWidth_ = 703;
}
