/*
 * Draws, stores and reads back a curve held as a list of points. Drawing, bounds and hit tests
 * hand that list to the psshape helpers, while a finished gesture goes through them to the points
 * themselves. The XML writer and parser use the same element names, and the order of the elements
 * is the order of the points.
 */
#include "Classes/viewers/pageimage/PSCurveView.h"

#include "Classes/viewers/pageimage/PSShapeSupport.h"
#include "platform/graphics/Context.h"

void PSCurveView::drawInContext(cg::Context& ctx) {
    // The selection frame is painted first, so the curve lies on top of it.
    PSDrawBaseView::drawInContext(ctx);
    psshape::draw(*this, ctx, drawColor_, lineWidth_, pointArray_.size() < 2, pointArray_,
                  [](cg::Context& c, const std::vector<cg::Point>& p) {
                      c.beginPath();
                      drawCurveFromPointArray(c, p);
                      c.strokePath();
                  });
}

void PSCurveView::drawCurveFromPointArray(cg::Context& ctx, const std::vector<cg::Point>& pts) {
    if (pts.size() < 2) return;
    ctx.moveTo(pts[0].x, pts[0].y);
    // Points (0,0), (10,0), (10,10) give a straight piece to (5,0), then a bend with control
    // (10,0) to (10,5). Each midpoint lies on the line between its neighbouring control points, so
    // the pieces join without a kink. The path ends at the midpoint of the last pair.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const cg::Point mid{(pts[i].x + pts[i + 1].x) / 2, (pts[i].y + pts[i + 1].y) / 2};
        ctx.addQuadCurveTo(pts[i].x, pts[i].y, mid.x, mid.y);
    }
}

std::optional<cg::Rect> PSCurveView::restingPaintedArea(const cg::Context& ctx) const {
    // Passes the same colour, width, point-count test and points as drawInContext; keep the two
    // calls in step.
    return psshape::strokedArea(ctx, drawColor_, lineWidth_, pointArray_.size() < 2, pointArray_);
}

bool PSCurveView::viewIsInRect(const cg::Rect& rect) const {
    return psshape::allInRect(*this, pointArray_, rect);
}

cg::Rect PSCurveView::getCurrentSelectRect() const {
    return psshape::boundingBox(pointArray_);
}

cg::Rect PSCurveView::getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const {
    return psshape::needDisplayRect(a, b, lineWidth_);
}

void PSCurveView::setPSSelectViewPressStatusUseEndPoint(cg::Point q) {
    // Must come before the base call, which wipes the gesture values.
    psshape::applyGesture(*this, q, pointArray_);
    PSDrawBaseView::setPSSelectViewPressStatusUseEndPoint(q);
}

void PSCurveView::writeXMLString(std::string* xml) const {
    if (xml == nullptr) return;
    *xml += "<item type=\"curvilinear\">";
    psshape::appendColor(*xml, "color", drawColor_);
    psshape::appendWeight(*xml, lineWidth_);
    for (std::size_t i = 0; i < pointArray_.size(); ++i) {
        // The index is tested first, so a single point is written as a start without an end.
        const char* name = i == 0 ? "start" : i + 1 == pointArray_.size() ? "end" : "middle";
        psshape::appendPoint(*xml, name, pointArray_[i]);
    }
    *xml += "</item>";
}

std::shared_ptr<PSCurveView> PSCurveView::parseFromXmlData(const ns::XmlNode& item) {
    if (!item) return nullptr;
    auto curve = std::make_shared<PSCurveView>();
    // The three point names are treated alike and other elements are skipped. Without a weight
    // element the default width of 3 stays, and without a usable colour drawColor_ is empty.
    for (ns::XmlNode child = item.firstChild(); child; child = child.next()) {
        if (!child.isElement()) continue;
        const std::string name = child.name();
        if (name == "color") {
            curve->drawColor_ = parsecolorFromXmlString(psshape::textOf(child));
        } else if (name == "weight") {
            curve->lineWidth_ = parseweightFromXmlString(psshape::textOf(child));
        } else if ((name == "start" || name == "middle" || name == "end") && curve->pointArray_.size() < kMaxPoints) {
            curve->pointArray_.push_back(parsePointNSValueFromXmlString(psshape::textOf(child)));
        }
    }
    return curve;
}

void PSCurveView::updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) {
    drawColor_ = color;
    lineWidth_ = width;
}
