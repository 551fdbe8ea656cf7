#include "Classes/viewers/pageimage/PSShapeSupport.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/graphics/Context.h"

namespace psshape {

void draw(PSDrawBaseView& item, cg::Context& ctx, const std::optional<ui::Color>& color, double lineWidth,
          bool empty, const std::vector<cg::Point>& points, const PathFn& strokeShape) {
    if (!color || empty) return;
    const std::int32_t status = item.currentPressStatus();
    ctx.save();
    ctx.setStrokeColor(*color);
    ctx.setLineWidth(lineWidth);
    if (status == 9) {
        const cg::Point shift = item.moveShift();
        ctx.translate(shift.x, shift.y);
        strokeShape(ctx, points);
    } else if (status == 1 || status == 7 || status == 3 || status == 5) {
        // Held on an edge of a box without extent in that direction: the box alone is drawn.
        if (item.gestureValueIsSet()) {
            std::vector<cg::Point> moved;
            moved.reserve(points.size());
            for (cg::Point p : points) moved.push_back(item.exePoint(p));
            strokeShape(ctx, moved);
        }
    } else if (PSDrawBaseView::isCornerStatus(status) && item.gestureValueIsSet()) {
        const double scale = item.baseDisScale();
        // At scale 0 the item is collapsed onto the fixed corner: nothing to see.
        if (scale != 0) {
            ctx.setLineWidth(lineWidth / scale);
            const cg::Point fixed = PSDrawBaseView::fixedCorner(item.getCurrentSelectRect(), status);
            ctx.translate(fixed.x, fixed.y);
            ctx.scaleBy(scale, scale);
            ctx.rotate(item.baseAngleRotate());
            const cg::Point c = item.basePointCenter();
            std::vector<cg::Point> relative;
            relative.reserve(points.size());
            for (cg::Point p : points) relative.emplace_back(p.x - c.x, p.y - c.y);
            strokeShape(ctx, relative);
        }
    } else {
        strokeShape(ctx, points);
    }
    ctx.restore();
}

std::optional<cg::Rect> strokedArea(const cg::Context& context, const std::optional<ui::Color>& color,
                                    double lineWidth, bool empty, const std::vector<cg::Point>& points) {
    if (!color || empty || points.empty()) return std::nullopt;
    // Curves through the points stay inside their box: each segment's ends and control point
    // are points of the list or midpoints of two of them.
    const double reach = context.strokeReach(lineWidth);
    return boundingBox(points).insetBy(-reach, -reach);
}

cg::Rect boundingBox(const std::vector<cg::Point>& points) {
    if (points.empty()) return {};
    double minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (cg::Point p : points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

cg::Rect needDisplayRect(const cg::Rect& a, const cg::Rect& b, double lw) {
    const double left = std::min(a.origin.x, b.origin.x) - lw;
    const double top = std::min(a.origin.y, b.origin.y) - lw;
    const double right = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width) + lw;
    const double bottom = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height) + lw;
    return {left, top, right - left, bottom - top};
}

bool allInRect(const PSDrawBaseView& item, const std::vector<cg::Point>& points, const cg::Rect& rect) {
    const cg::Rect band = item.getBorderRect(rect);
    return std::all_of(points.begin(), points.end(), [&](cg::Point p) { return psRectContainsPoint(band, p); });
}

bool applyGesture(PSDrawBaseView& item, cg::Point liftPoint, std::vector<cg::Point>& points) {
    item.PSDrawBaseView::setPSSelectViewPressStatusUseMovePoint(liftPoint);
    if (!item.gestureValueIsSet()) return false;
    std::vector<cg::Point> moved;
    moved.reserve(points.size());
    for (cg::Point p : points) moved.push_back(item.exePoint(p));
    points = std::move(moved);
    return true;
}

void appendColor(std::string& xml, const char* name, const std::optional<ui::Color>& color) {
    // An item without a colour (read from a document with a malformed one) writes none, so
    // that it reads back without a colour as well.
    if (!color) return;
    xml += "<";
    xml += name;
    xml += ">255,";
    xml += std::to_string(psTruncate(color->redComponent() * 255));
    xml += ",";
    xml += std::to_string(psTruncate(color->greenComponent() * 255));
    xml += ",";
    xml += std::to_string(psTruncate(color->blueComponent() * 255));
    xml += "</";
    xml += name;
    xml += ">";
}

void appendWeight(std::string& xml, double width) {
    xml += "<weight>" + std::to_string(psTruncate(width)) + "</weight>";
}

void appendPoint(std::string& xml, const char* name, cg::Point p) {
    // Written as the reader takes it back: a whole number within an int's range (past it a
    // coordinate would read back as the bound, and a save and a reload would move the item).
    const auto readable = [](double v) {
        return std::clamp<std::int64_t>(psTruncate(v), std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
    };
    xml += "<";
    xml += name;
    xml += ">" + std::to_string(readable(p.x)) + "," + std::to_string(readable(p.y)) + "</";
    xml += name;
    xml += ">";
}

std::optional<std::string> textOf(const ns::XmlNode& node) {
    return node.content();
}

}  // namespace psshape
