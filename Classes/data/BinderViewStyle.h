#pragma once
// BinderViewStyle: the width of the right-hand column of the binder and chat room tabs (the memo
// lists, the chat lists and their history screens) for one column layout of the main window:
// 381 points beside the left column (style 0), 703 with the left column hidden (style 1), 0 for
// any other style.
//
// The application delegate stores a new one in the data manager (currentBinderViewStyle) at
// launch and whenever the left column is shown or hidden; the screens read it there. Fixed when
// made, so it may be read from any thread. Shared as std::shared_ptr<const BinderViewStyle>.
#include <cstdint>

class BinderViewStyle {
public:
    // The width of the style (initWithStyle).
    explicit BinderViewStyle(std::int64_t style);

    std::int64_t binderViewWidth() const { return binderViewWidth_; }

private:
    std::int64_t binderViewWidth_ = 0;
};
