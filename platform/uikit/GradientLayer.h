#pragma once
// A layer that fills its (rounded) bounds with a linear gradient between two points given in
// unit coordinates of the bounds: (0.5, 0) to (0.5, 1), top to bottom, by default.

#include <vector>

#include "platform/graphics/Color.h"
#include "platform/uikit/Layer.h"

namespace ui {

class GradientLayer : public Layer {
public:
    GradientLayer() = default;

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors) {
        colors_ = std::move(colors);
        setNeedsDisplay();  // a change of what the layer shows
    }
    // One location (0...1) per colour; empty: spread evenly.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations) {
        locations_ = std::move(locations);
        setNeedsDisplay();  // a change of what the layer shows
    }
    cg::Point startPoint() const { return start_; }
    void setStartPoint(cg::Point p) {
        start_ = p;
        setNeedsDisplay();  // a change of what the layer shows
    }
    cg::Point endPoint() const { return end_; }
    void setEndPoint(cg::Point p) {
        end_ = p;
        setNeedsDisplay();  // a change of what the layer shows
    }

protected:
    void drawOwnContent(cg::Context& context, const LayerState& state) override;

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    cg::Point start_{0.5, 0};
    cg::Point end_{0.5, 1};
};

}  // namespace ui
