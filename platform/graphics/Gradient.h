#pragma once
// cg::Gradient: colours at locations 0...1, drawn by cg::Context as a linear or radial blend.
// Colours are resolved (dynamic colours) when the gradient is drawn.

#include <vector>

#include "platform/graphics/Color.h"

namespace cg {

class Gradient {
public:
    struct Stop {
        double location;
        Color color;
    };

    Gradient() = default;
    // Colours spread evenly from 0 to 1 when `locations` is empty; otherwise one location per colour.
    Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    const std::vector<Stop>& stops() const { return stops_; }
    bool isEmpty() const { return stops_.empty(); }

private:
    std::vector<Stop> stops_;
};

// Whether a gradient paints beyond its start and end (the platform's gradient drawing options).
enum GradientDrawingOptions : unsigned {
    GradientDrawsBeforeStartLocation = 1u << 0,
    GradientDrawsAfterEndLocation = 1u << 1,
};

}  // namespace cg
