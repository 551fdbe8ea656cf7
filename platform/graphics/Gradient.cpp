#include "platform/graphics/Gradient.h"

#include <algorithm>

namespace cg {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations) {
    const std::size_t n = colors.size();
    stops_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double loc;
        if (locations.size() == n)
            loc = locations[i];
        else
            loc = n == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(n - 1);
        stops_.push_back({std::clamp(loc, 0.0, 1.0), colors[i]});
    }
    std::stable_sort(stops_.begin(), stops_.end(),
                     [](const Stop& a, const Stop& b) { return a.location < b.location; });
}

}  // namespace cg
