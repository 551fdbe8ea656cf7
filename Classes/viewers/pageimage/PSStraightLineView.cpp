/*
 * Keeps a line as two end points and hands them as a two-element list to the psshape helpers for
 * drawing, bounds, the band test and gestures. During a gesture psshape::draw transforms only what
 * it draws; the end step writes the new points back. The line also writes itself as an XML item
 * and can be rebuilt from one.
 */
#include "Classes/viewers/pageimage/PSStraightLineView.h"

#include "Classes/viewers/pageimage/PSShapeSupport.h"
#include "platform/graphics/Context.h"

void PSStraightLineView::drawInContext(cg::Context& ctx) {
    PSDrawBaseView::drawInContext(ctx);
    const bool empty = startPoint_.x == endPoint_.x && startPoint_.y == endPoint_.y;
    psshape::draw(*this, ctx, drawColor_, lineWidth_, empty, {startPoint_, endPoint_},
                  [](cg::Context& c, const std::vector<cg::Point>& p) {
                      // p may hold shifted or stretched ends, so the path is built from it and not
                      // from the members.
                      c.beginPath();
                      c.moveTo(p[0].x, p[0].y);
                      c.addLineTo(p[1].x, p[1].y);
                      c.strokePath();
                  });
}

std::optional<cg::Rect> PSStraightLineView::restingPaintedArea(const cg::Context& ctx) const {
    return psshape::strokedArea(ctx, drawColor_, lineWidth_, startPoint_.x == endPoint_.x && startPoint_.y == endPoint_.y, {startPoint_, endPoint_});
}

bool PSStraightLineView::viewIsInRect(const cg::Rect& rect) const {
    return psshape::allInRect(*this, {startPoint_, endPoint_}, rect);
}

cg::Rect PSStraightLineView::getCurrentSelectRect() const {
    // A level line from (10, 20) to (50, 20) gives a box of height 0.
    return psshape::boundingBox({startPoint_, endPoint_});
}

cg::Rect PSStraightLineView::getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const {
    return psshape::needDisplayRect(a, b, lineWidth_);
}

void PSStraightLineView::setPSSelectViewPressStatusUseEndPoint(cg::Point q) {
    std::vector<cg::Point> points{startPoint_, endPoint_};
    // Must run before the base's end step, which clears the gesture values read here. When the
    // value the press status needs is not set it answers false and the ends stay as they were.
    if (psshape::applyGesture(*this, q, points)) {
        startPoint_ = points[0];
        endPoint_ = points[1];
    }
    PSDrawBaseView::setPSSelectViewPressStatusUseEndPoint(q);
}

void PSStraightLineView::writeXMLString(std::string* xml) const {
    if (xml == nullptr) return;
    *xml += "<item type=\"line\">";
    psshape::appendColor(*xml, "color", drawColor_);
    psshape::appendWeight(*xml, lineWidth_);
    psshape::appendPoint(*xml, "start", startPoint_);
    psshape::appendPoint(*xml, "end", endPoint_);
    *xml += "</item>";
}

std::shared_ptr<PSStraightLineView> PSStraightLineView::parseFromXmlData(const ns::XmlNode& item) {
    if (!item) return nullptr;
    auto line = std::make_shared<PSStraightLineView>();
    // Unknown elements are skipped, a repeated one replaces the earlier, and a missing one leaves
    // the member at its default.
    for (const ns::XmlNode& child : item.childElements()) {
        const std::string name = child.name();
        if (name == "color") {
            // A malformed colour leaves the line without one, and it then draws nothing.
            line->drawColor_ = parsecolorFromXmlString(psshape::textOf(child));
        } else if (name == "weight") {
            line->lineWidth_ = parseweightFromXmlString(psshape::textOf(child));
        } else if (name == "start") {
            line->startPoint_ = parsePointFromXmlString(psshape::textOf(child));
        } else if (name == "end") {
            line->endPoint_ = parsePointFromXmlString(psshape::textOf(child));
        }
    }
    return line;
}

void PSStraightLineView::updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) {
    drawColor_ = color;
    lineWidth_ = width;
}
