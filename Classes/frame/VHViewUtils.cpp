/*
 * Measures text, works out positions for stacked views, enables a search bar's button and saves a
 * view's picture. The functions keep no state, and both text measures share one bounding-box call,
 * so a change to its options alters tab widths as well.
 */
#include "Classes/frame/VHViewUtils.h"

#include <cstdio>
#include <filesystem>

#include "platform/uikit/View.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/Button.h"

ui::Color appTintColor() { return ui::Color::rgba(55.0f / 255.0f, 135.0f / 255.0f, 247.0f / 255.0f, 1.0); }

double VHViewUtils::exeFrameYFromUpView(const ui::View& view, double addHeight) {
    const cg::Rect frame = view.frame();
    // A view at y 10 with height 30 and a gap of 8 puts the next one at 48.
    return frame.origin.y + frame.size.height + addHeight;
}

cg::Size VHViewUtils::exeTextHeight(const std::string& text, double width, const ui::Font& font,
                                    ui::LineBreakMode mode) {
    (void)mode;
    ui::TextAttributes attrs(font);
    return ui::boundingRect(text, {width, 10000},
                            ui::StringDrawingUsesLineFragmentOrigin | ui::StringDrawingUsesFontLeading, attrs)
        .size;
}

cg::Size VHViewUtils::exeTextWidth(const std::string& text, const ui::Font& font, ui::LineBreakMode mode) {
    return exeTextHeight(text, 10000, font, mode);
}

void VHViewUtils::enableUISearchBarCancelButton(ui::View& searchBar) {
    auto subviews = searchBar.subviews();
    // Once a first subview exists, only its children are searched, not the bar's other subviews or
    // anything deeper.
    if (!subviews.empty() && subviews.front()) subviews = subviews.front()->subviews();
    for (const auto& view : subviews) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) {
            button->setEnabled(true);
            return;
        }
    }
}

std::string VHViewUtils::savelocal(ui::View& view, const std::string& homeFolder) {
    auto image = view.snapshotImage(ui::Screen::main().scale());
    if (!image) return {};
    auto png = image->pngData();
    if (!png) return {};
    const std::string path = (std::filesystem::path(homeFolder) / "0.png").string();
    // The file name is fixed and this mode truncates, so each call replaces the previous picture.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return {};
    const bool ok = std::fwrite(png->data(), 1, png->size(), file) == png->size();
    std::fclose(file);
    return ok ? path : std::string{};
}
