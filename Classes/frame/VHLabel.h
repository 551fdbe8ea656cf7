#pragma once
// VHLabel: the application's label with its two factory looks (grey small, black big) and
// helpers that size the label to its text. Main thread only.

#include <memory>

#include "platform/uikit/controls/Label.h"

class VHLabel : public ui::Label {
public:
    VHLabel() = default;
    explicit VHLabel(const cg::Rect& frame) : ui::Label(frame) {}

    // System font 14, 111,113,121 / 165,167,173; zero frame, any number of lines, clear.
    static std::shared_ptr<VHLabel> createNewVHLabelGraySmall();
    // System font 17, black / white; zero frame, any number of lines, clear.
    static std::shared_ptr<VHLabel> createNewVHLabelBlackBig();

    // The height of the text in the label's font at its current width.
    double textHeight() const;
    // Bounds: origin 0, the width, the text height at that width + 12.
    void setDefaultBoundAfterTextSet(double width);
    // Bounds: origin 0, the measured width and height (at most that wide) + 12 in height.
    void setMinBoundAfterTextSet(double width);
};
