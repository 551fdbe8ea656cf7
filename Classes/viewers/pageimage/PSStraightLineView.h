#pragma once
// PSStraightLineView: a straight line annotation from startPoint to endPoint.
// Drawn out by the canvas with both ends at the touch-down point and the second end following
// the finger. Main thread only (see PSDrawBaseView).

#include <memory>
#include <optional>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"

namespace ns {
class XmlNode;
}

class PSStraightLineView : public PSDrawBaseView {
public:
    PSStraightLineView() = default;

    void drawInContext(cg::Context& context) override;
    bool viewIsInRect(const cg::Rect& rect) const override;
    cg::Rect getCurrentSelectRect() const override;
    // The area to redraw when the box changes from a to b: their union grown by lineWidth.
    cg::Rect getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const;
    void setPSSelectViewPressStatusUseEndPoint(cg::Point q) override;
    void writeXMLString(std::string* xml) const override;
    // The item of an "item" element of type "line"; nullptr for a null element.
    static std::shared_ptr<PSStraightLineView> parseFromXmlData(const ns::XmlNode& item);
    void updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) override;

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    const std::optional<ui::Color>& drawColor() const { return drawColor_; }
    void setDrawColor(std::optional<ui::Color> c) { drawColor_ = std::move(c); }
    cg::Point startPoint() const { return startPoint_; }
    void setStartPoint(cg::Point p) { startPoint_ = p; }
    cg::Point endPoint() const { return endPoint_; }
    void setEndPoint(cg::Point p) { endPoint_ = p; }

protected:
    std::optional<cg::Rect> restingPaintedArea(const cg::Context& context) const override;

private:
    double lineWidth_ = 3;
    std::optional<ui::Color> drawColor_;
    cg::Point startPoint_;
    cg::Point endPoint_;
};
