#pragma once
// PSCurveView: a free-hand curve annotation through its sampled points, drawn as quadratic
// segments through the midpoints of neighbouring points. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"

namespace ns {
class XmlNode;
}

class PSCurveView : public PSDrawBaseView {
public:
    PSCurveView() = default;

    void drawInContext(cg::Context& context) override;
    // Adds the curve path of the points (n >= 2): move to p1, then for each i a quadratic
    // segment with control point p_i ending at the midpoint of p_i and p_i+1.
    static void drawCurveFromPointArray(cg::Context& context, const std::vector<cg::Point>& ptArray);
    bool viewIsInRect(const cg::Rect& rect) const override;
    cg::Rect getCurrentSelectRect() const override;
    cg::Rect getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const;
    void setPSSelectViewPressStatusUseEndPoint(cg::Point q) override;
    void writeXMLString(std::string* xml) const override;
    // Points read for one curve: the ones past it are left out (a stroke drawn by hand has a few
    // hundred; a document's curve of millions took gigabytes).
    static constexpr std::size_t kMaxPoints = 20000;
    static std::shared_ptr<PSCurveView> parseFromXmlData(const ns::XmlNode& item);
    void updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) override;

    std::vector<cg::Point>& pointArray() { return pointArray_; }
    const std::vector<cg::Point>& pointArray() const { return pointArray_; }
    void setPointArray(std::vector<cg::Point> points) { pointArray_ = std::move(points); }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    const std::optional<ui::Color>& drawColor() const { return drawColor_; }
    void setDrawColor(std::optional<ui::Color> c) { drawColor_ = std::move(c); }

protected:
    std::optional<cg::Rect> restingPaintedArea(const cg::Context& context) const override;

private:
    std::vector<cg::Point> pointArray_;
    double lineWidth_ = 3;
    std::optional<ui::Color> drawColor_;
};
