#pragma once
// What the three shape kinds (line, rectangle, curve) share: the drawing frame of a gesture,
// the bounding box, the redraw area, the rubber-band test and the writing of XML values.
// Internal to the annotation items.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"
#include "platform/xml/XmlDocument.h"

namespace psshape {

using PathFn = std::function<void(cg::Context&, const std::vector<cg::Point>&)>;

// Draws the shape of `points` in the frame of the item's press status (move shift, stretched
// points, corner transform with the stroke width kept on screen), after the selection box.
// Nothing when there is no colour or the shape is empty.
void draw(PSDrawBaseView& item, cg::Context& ctx, const std::optional<ui::Color>& color, double lineWidth,
          bool empty, const std::vector<cg::Point>& points, const PathFn& strokeShape);

// What a shape of `points` stroked at `lineWidth` outside a gesture can touch in `context`
// (its points' box grown by the stroke's reach); nothing when it draws nothing (no colour, an
// empty shape), which costs nothing to draw.
std::optional<cg::Rect> strokedArea(const cg::Context& context, const std::optional<ui::Color>& color,
                                    double lineWidth, bool empty, const std::vector<cg::Point>& points);

// The bounding box of the points; the zero rectangle for none.
cg::Rect boundingBox(const std::vector<cg::Point>& points);
// The union of a and b grown by lineWidth on every side.
cg::Rect needDisplayRect(const cg::Rect& a, const cg::Rect& b, double lineWidth);
// Every point in the item's widened rubber band.
bool allInRect(const PSDrawBaseView& item, const std::vector<cg::Point>& points, const cg::Rect& rect);

// The item's points after the end of its gesture: the base's move step with the lift point,
// then the points transformed when the value the status needs is set. Answers whether they
// changed; the caller then runs the base's end step.
bool applyGesture(PSDrawBaseView& item, cg::Point liftPoint, std::vector<cg::Point>& points);

// XML values.
void appendColor(std::string& xml, const char* name, const std::optional<ui::Color>& color);
void appendWeight(std::string& xml, double width);
// A point as whole numbers within an int's range, as the reader takes it back.
void appendPoint(std::string& xml, const char* name, cg::Point p);
// The text of a child element, or nothing for an element without content.
std::optional<std::string> textOf(const ns::XmlNode& node);

}  // namespace psshape
