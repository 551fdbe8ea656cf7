#pragma once
// The band a popover's arrow takes at the top of its content on systems above 12.9: 13 points
// (0 on older systems, whose arrow lies outside the content). A menu shown in a popover starts
// its rows below the band, and its popover holds the band and every row, so that the last row is
// not cut. Main thread (reads the settings).

#include <algorithm>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/graphics/Geometry.h"

inline double popoverArrowBand() {
    constexpr float kArrowInsideVersion = 12.9f;
    return systemVersionFloat() > kArrowInsideVersion ? 13 : 0;
}

// The preferred content size an opener gave for the rows alone, grown where needed to hold the
// band and rows of that height.
inline cg::Size popoverSizeHoldingRows(cg::Size preferred, double rowsHeight) {
    const double band = popoverArrowBand();
    if (band <= 0 || preferred.height <= 0 || rowsHeight <= 0) return preferred;
    return {preferred.width, std::max(preferred.height, band + rowsHeight)};
}
