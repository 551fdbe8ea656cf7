#pragma once
// VHViewUtils: class-method helpers for text metrics and stacked layout, and the application's
// tint colour appTintColor (55/255, 135/255, 247/255; no dark variant).
//
// Main thread only (text metrics and views).

#include <memory>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Text.h"

namespace ui {
class View;
class SearchBar;
}

// The one tint colour of bars, bar buttons, plain button titles and some label texts.
ui::Color appTintColor();

class VHViewUtils {
public:
    VHViewUtils() = delete;

    // The view's frame origin y plus its frame height plus the gap.
    static double exeFrameYFromUpView(const ui::View& view, double addHeight);
    // The text's bounding size in the font within width x 10000 (line-fragment origin and font
    // leading); the mode takes no part.
    static cg::Size exeTextHeight(const std::string& text, double width, const ui::Font& font,
                                  ui::LineBreakMode mode);
    // The same within 10000 x 10000.
    static cg::Size exeTextWidth(const std::string& text, const ui::Font& font, ui::LineBreakMode mode);
    // Enables the first button among the bar's subviews (or its first subview's subviews).
    static void enableUISearchBarCancelButton(ui::View& searchBar);
    // Diagnostic aid: writes the view's picture as PNG to "<home>/0.png"; answers the path
    // written, empty when writing failed.
    static std::string savelocal(ui::View& view, const std::string& homeFolder);
};
