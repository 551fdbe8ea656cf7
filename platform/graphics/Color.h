#pragma once
// ui::Color: the one colour type of the UI layer and the drawing context (cg::Color is the
// same type). A colour is a value: sRGB red, green, blue and alpha as doubles in 0...1, or a
// dynamic colour holding a light and a dark variant that resolves, each time it is used,
// against the appearance in effect (ui::currentUserInterfaceStyle(), Appearance.h).
//
// Components given outside 0...1 are clamped. Equality compares the variants exactly (a
// dynamic colour equals another only when both variants do).
//
// The system colours keep the platform's values; the ones that depend on the appearance
// (label, systemBackground, separator, systemBlue ...) are dynamic.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Appearance.h"

namespace ui {

struct RGBA {
    double r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const RGBA&) const = default;
};

class Color {
public:
    // Clear (all zero).
    constexpr Color() = default;

    // Components in 0...1 (the platform's colorWithRed:green:blue:alpha:).
    static Color rgba(double r, double g, double b, double a = 1.0);
    // Components in 0...255, alpha in 0...1.
    static Color rgb255(double r, double g, double b, double a = 1.0);
    // A grey (colorWithWhite:alpha:).
    static Color white(double white, double alpha = 1.0);
    // Hue, saturation, brightness in 0...1.
    static Color hsb(double hue, double saturation, double brightness, double alpha = 1.0);
    // 0xRRGGBB.
    static Color hex(std::uint32_t rgb, double alpha = 1.0);
    // "#RGB", "#RRGGBB" or "#RRGGBBAA" (the "#" is optional); std::nullopt for anything else.
    static std::optional<Color> fromHex(std::string_view text);
    // A colour with a variant for each appearance. Dynamic arguments are resolved first
    // (the light variant of `light`, the dark variant of `dark`).
    static Color dynamic(const Color& light, const Color& dark);

    bool isDynamic() const { return dynamic_; }
    // The static colour for the given style (Unspecified means Light).
    Color resolved(UserInterfaceStyle style) const;
    // The static colour for the appearance in effect on this thread.
    Color resolved() const { return resolved(currentUserInterfaceStyle()); }

    // Components resolved against the appearance in effect (getRed:green:blue:alpha:).
    RGBA components() const { return components(currentUserInterfaceStyle()); }
    RGBA components(UserInterfaceStyle style) const;
    double redComponent() const { return components().r; }
    double greenComponent() const { return components().g; }
    double blueComponent() const { return components().b; }
    double alphaComponent() const { return components().a; }
    // (r + g + b) / 3 of the resolved colour (getWhite:alpha:).
    double whiteComponent() const;

    // The same colour (both variants) with another alpha.
    Color withAlphaComponent(double alpha) const;
    // True when the resolved alpha is 0.
    bool isClear() const { return alphaComponent() <= 0.0; }
    // "#RRGGBB" or "#RRGGBBAA" when alpha < 1, of the resolved colour.
    std::string hexString() const;

    bool operator==(const Color& o) const = default;

    // --- system colours
    static Color black();
    static Color white();
    static Color clear();
    static Color gray();
    static Color lightGray();
    static Color darkGray();
    static Color red();
    static Color green();
    static Color blue();
    static Color yellow();
    static Color orange();
    static Color purple();
    static Color brown();
    static Color cyan();
    static Color magenta();
    static Color lightText();
    static Color darkText();

    static Color systemBlue();
    static Color systemRed();
    static Color systemGreen();
    static Color systemOrange();
    static Color systemYellow();
    static Color systemPink();
    static Color systemPurple();
    static Color systemTeal();
    static Color systemIndigo();
    static Color systemGray();
    static Color systemGray2();
    static Color systemGray3();
    static Color systemGray4();
    static Color systemGray5();
    static Color systemGray6();

    static Color label();
    static Color secondaryLabel();
    static Color tertiaryLabel();
    static Color quaternaryLabel();
    static Color placeholderText();
    static Color link();
    static Color separator();
    static Color opaqueSeparator();
    static Color systemFill();
    static Color secondarySystemFill();
    static Color systemBackground();
    static Color secondarySystemBackground();
    static Color tertiarySystemBackground();
    static Color systemGroupedBackground();
    static Color secondarySystemGroupedBackground();
    static Color tertiarySystemGroupedBackground();
    // The older name of systemGroupedBackground.
    static Color groupTableViewBackground() { return systemGroupedBackground(); }
    // The default tint of controls (systemBlue).
    static Color tint() { return systemBlue(); }

private:
    RGBA light_{};
    RGBA dark_{};
    bool dynamic_ = false;
};

std::ostream& operator<<(std::ostream& os, const Color& c);
std::ostream& operator<<(std::ostream& os, const RGBA& c);

}  // namespace ui

namespace cg {
using Color = ui::Color;
}  // namespace cg
