#pragma once
// AppearanceColors: the colours of the application that follow the light and dark appearance,
// for the layers below the frame (the facade's formatters) and for the frame's VHCommonUI, which
// hands them on. A class of static members only.
//
// Threading: any thread; a dynamic colour resolves against the appearance in effect where it is
// used.

#include "platform/graphics/Color.h"

class AppearanceColors {
public:
    AppearanceColors() = delete;

    // True from system version 13 on: the appearance-dependent colours resolve against the
    // interface style; before that they are the light ones.
    static bool supportsDarkMode();
    // Light components in the light (and unspecified) appearance, dark ones in the dark
    // appearance; 0-255 components, the light alpha for both.
    static ui::Color createiOS13UIColor(int lightR, int lightG, int lightB, double lightA, int darkR,
                                        int darkG, int darkB, double darkA);
    // Black in the light appearance, white in the dark one.
    static ui::Color dynamicBlackColor();
};
