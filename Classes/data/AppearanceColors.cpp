/*
 * Builds colours from 0-255 components and pairs a light with a dark one where the system supports
 * appearances. dynamicBlackColor() goes through createiOS13UIColor(), which asks
 * supportsDarkMode() at each call.
 */
#include "Classes/data/AppearanceColors.h"

#include <cstdlib>
#include <string>

#include "platform/uikit/controllers/Device.h"

namespace {

// Dividing by 255.0f avoids integer division, which would turn 128 into 0 instead of about 0.502.
ui::Color fixed255(int r, int g, int b, double a = 1.0) {
    return ui::Color::rgba(static_cast<float>(r / 255.0f), static_cast<float>(g / 255.0f),
                           static_cast<float>(b / 255.0f), a);
}

}  // namespace

bool AppearanceColors::supportsDarkMode() {
    const std::string version = ui::Device::current().systemVersion();
    // atoi() stops at the first dot, so "13.4.1" gives 13 and passes; an empty text gives 0.
    return std::atoi(version.c_str()) >= 13;
}

ui::Color AppearanceColors::createiOS13UIColor(int lightR, int lightG, int lightB, double lightA, int darkR,
                                               int darkG, int darkB, double darkA) {
    (void)darkA;  // the light alpha applies in both appearances
    ui::Color light = fixed255(lightR, lightG, lightB, lightA);
    if (!supportsDarkMode()) return light;
    return ui::Color::dynamic(light, fixed255(darkR, darkG, darkB, lightA));
}

ui::Color AppearanceColors::dynamicBlackColor() {
    return createiOS13UIColor(0, 0, 0, 1, 255, 255, 255, 1);
}
