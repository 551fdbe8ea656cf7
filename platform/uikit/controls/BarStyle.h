#pragma once
// The look of toolbars and navigation bars.

namespace ui {

enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

}  // namespace ui
