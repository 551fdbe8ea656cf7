/*
 * Holds an annotation's outline as four corner points and leaves the geometry to the psshape
 * helpers, which work on a vector copy of the corners. Drawing, hit testing and the selection box
 * read such a copy. A gesture changes one, and the stored corners are replaced only if the helper
 * reports success. Writing and parsing use the same child element names, so a saved item can be
 * read back.
 */
#include "Classes/viewers/pageimage/PSStraightRectView.h"

#include "Classes/viewers/pageimage/PSShapeSupport.h"
#include "platform/graphics/Context.h"

void PSStraightRectView::drawInContext(cg::Context& ctx) {
    PSDrawBaseView::drawInContext(ctx);
    const bool empty = points_[0].x == points_[2].x || points_[0].y == points_[2].y;
    psshape::draw(*this, ctx, drawColor_, lineWidth_, empty, pointList(),
                  [](cg::Context& c, const std::vector<cg::Point>& p) {
                      // Four segments, each stroked on its own; round caps close the corners.
                      for (std::size_t i = 0; i < 4; ++i) {
                          // The modulo closes the outline: for i = 3 the end index is 4 % 4 = 0,
                          // so the last segment runs from corner 3 back to corner 0.
                          const cg::Point a = p[i], b = p[(i + 1) % 4];
                          c.beginPath();
                          c.moveTo(a.x, a.y);
                          c.addLineTo(b.x, b.y);
                          c.strokePath();
                      }
                  });
}

std::optional<cg::Rect> PSStraightRectView::restingPaintedArea(const cg::Context& ctx) const {
    // These arguments mirror the ones drawInContext passes to psshape::draw; change both together,
    // or the reported area no longer matches what is painted.
    return psshape::strokedArea(ctx, drawColor_, lineWidth_, points_[0].x == points_[2].x || points_[0].y == points_[2].y, pointList());
}

bool PSStraightRectView::viewIsInRect(const cg::Rect& rect) const {
    return psshape::allInRect(*this, pointList(), rect);
}

cg::Rect PSStraightRectView::getCurrentSelectRect() const {
    return psshape::boundingBox(pointList());
}

cg::Rect PSStraightRectView::getNeedDisplayRect(const cg::Rect& a, const cg::Rect& b) const {
    return psshape::needDisplayRect(a, b, lineWidth_);
}

void PSStraightRectView::setPSSelectViewPressStatusUseEndPoint(cg::Point q) {
    std::vector<cg::Point> points = pointList();
    // applyGesture runs before the base class handles q, so it sees the item as the previous touch
    // left it. If it returns false, the edited copy is dropped.
    if (psshape::applyGesture(*this, q, points)) {
        for (std::size_t i = 0; i < 4; ++i) points_[i] = points[i];
    }
    PSDrawBaseView::setPSSelectViewPressStatusUseEndPoint(q);
}

void PSStraightRectView::writeXMLString(std::string* xml) const {
    if (xml == nullptr) return;
    *xml += "<item type=\"rect\">";
    psshape::appendColor(*xml, "color", drawColor_);
    psshape::appendWeight(*xml, lineWidth_);
    psshape::appendPoint(*xml, "lefttop", points_[0]);
    psshape::appendPoint(*xml, "righttop", points_[1]);
    psshape::appendPoint(*xml, "rightbottom", points_[2]);
    psshape::appendPoint(*xml, "leftbottom", points_[3]);
    *xml += "</item>";
}

std::shared_ptr<PSStraightRectView> PSStraightRectView::parseFromXmlData(const ns::XmlNode& item) {
    // Children may come in any order and unknown names are skipped. A missing child leaves its
    // default, such as width 3 or no color, and a repeated one overwrites the earlier value.
    if (!item) return nullptr;
    auto rect = std::make_shared<PSStraightRectView>();
    for (const ns::XmlNode& child : item.childElements()) {
        const std::string name = child.name();
        if (name == "color") {
            rect->drawColor_ = parsecolorFromXmlString(psshape::textOf(child));
        } else if (name == "weight") {
            rect->lineWidth_ = parseweightFromXmlString(psshape::textOf(child));
        } else if (name == "lefttop") {
            rect->points_[0] = parsePointFromXmlString(psshape::textOf(child));
        } else if (name == "righttop") {
            rect->points_[1] = parsePointFromXmlString(psshape::textOf(child));
        } else if (name == "rightbottom") {
            rect->points_[2] = parsePointFromXmlString(psshape::textOf(child));
        } else if (name == "leftbottom") {
            rect->points_[3] = parsePointFromXmlString(psshape::textOf(child));
        }
    }
    return rect;
}

void PSStraightRectView::updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) {
    drawColor_ = color;
    lineWidth_ = width;
}
