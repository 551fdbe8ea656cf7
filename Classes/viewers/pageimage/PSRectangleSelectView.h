#pragma once
// PSRectangleSelectView: the rubber band of the select tool, from the touch-down point to the
// finger. While a band is dragged it is the last element of the page's item list, so the
// drawing layer draws it above the items; it is never an annotation item of its own: it is
// never selected, never hit, never inside a band and writes nothing into the annotation XML.
// Main thread only; the delegate (the canvas) is held weakly.

#include "Classes/viewers/pageimage/PSDrawBaseView.h"

class PSRectangleSelectView : public PSDrawBaseView {
public:
    PSRectangleSelectView() = default;

    // The rectangle spanned by start and end.
    cg::Rect getDrawRect() const;
    // Its outline, dark grey, 3 x p wide.
    void drawInContext(cg::Context& context) override;
    // The union of a and b grown by 3 x p.
    cg::Rect getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const;

    bool viewIsInRect(const cg::Rect&) const override { return false; }
    std::int32_t getPSSelectViewPressStatus(cg::Point) const override { return -1; }

    cg::Point startPoint() const { return startPoint_; }
    void setStartPoint(cg::Point p) { startPoint_ = p; }
    cg::Point endPoint() const { return endPoint_; }
    void setEndPoint(cg::Point p) { endPoint_ = p; }

private:
    cg::Point startPoint_;
    cg::Point endPoint_;
};
