#pragma once
// The title look some controls and bar items take per control state (the platform's
// title-text attribute dictionaries: a font and a foreground colour). Unset parts keep the
// control's own.

#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace ui {

struct TitleTextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;

    bool operator==(const TitleTextAttributes&) const = default;
};

}  // namespace ui
