#pragma once
// PSStraightRectView: a four-cornered annotation. The corners are independent points in
// drawing order (1 "lefttop", 2 "righttop", 3 "rightbottom", 4 "leftbottom" in the XML); after
// a rotation or a stretch they form whatever quadrilateral the transforms made. Drawn out by
// the canvas from point 1 (touch-down) to point 3 (under the finger). Main thread only.

#include <array>
#include <memory>
#include <optional>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"

namespace ns {
class XmlNode;
}

class PSStraightRectView : public PSDrawBaseView {
public:
    PSStraightRectView() = default;

    // Direct access to the four corners while the item is drawn out.
    std::array<cg::Point, 4>& getpoints() { return points_; }
    const std::array<cg::Point, 4>& points() const { return points_; }

    void drawInContext(cg::Context& context) override;
    bool viewIsInRect(const cg::Rect& rect) const override;
    cg::Rect getCurrentSelectRect() const override;
    cg::Rect getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const;
    void setPSSelectViewPressStatusUseEndPoint(cg::Point q) override;
    void writeXMLString(std::string* xml) const override;
    static std::shared_ptr<PSStraightRectView> parseFromXmlData(const ns::XmlNode& item);
    void updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) override;

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    const std::optional<ui::Color>& drawColor() const { return drawColor_; }
    void setDrawColor(std::optional<ui::Color> c) { drawColor_ = std::move(c); }

protected:
    std::optional<cg::Rect> restingPaintedArea(const cg::Context& context) const override;

private:
    std::vector<cg::Point> pointList() const { return {points_.begin(), points_.end()}; }

    std::array<cg::Point, 4> points_{};
    double lineWidth_ = 3;
    std::optional<ui::Color> drawColor_;
};
