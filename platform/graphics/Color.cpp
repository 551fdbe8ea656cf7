#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

namespace ui {

namespace {

double clamp01(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

Color both(double r, double g, double b, double a, double dr, double dg, double db, double da) {
    return Color::dynamic(Color::rgb255(r, g, b, a), Color::rgb255(dr, dg, db, da));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Color Color::rgba(double r, double g, double b, double a) {
    Color c;
    c.light_ = RGBA{clamp01(r), clamp01(g), clamp01(b), clamp01(a)};
    c.dark_ = c.light_;
    return c;
}

Color Color::rgb255(double r, double g, double b, double a) {
    return rgba(r / 255.0, g / 255.0, b / 255.0, a);
}

Color Color::white(double w, double a) {
    return rgba(w, w, w, a);
}

Color Color::hsb(double h, double s, double v, double a) {
    h = clamp01(h), s = clamp01(s), v = clamp01(v);
    double hh = (h >= 1.0 ? 0.0 : h) * 6.0;
    int i = static_cast<int>(std::floor(hh));
    double f = hh - i;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0:
            return rgba(v, t, p, a);
        case 1:
            return rgba(q, v, p, a);
        case 2:
            return rgba(p, v, t, a);
        case 3:
            return rgba(p, q, v, a);
        case 4:
            return rgba(t, p, v, a);
        default:
            return rgba(v, p, q, a);
    }
}

Color Color::hex(std::uint32_t rgb, double alpha) {
    return rgb255((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, alpha);
}

std::optional<Color> Color::fromHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::vector<int> d;
    for (char ch : text) {
        int v = hexDigit(ch);
        if (v < 0) return std::nullopt;
        d.push_back(v);
    }
    if (d.size() == 3) return rgb255(d[0] * 17, d[1] * 17, d[2] * 17);
    if (d.size() == 6 || d.size() == 8) {
        double a = d.size() == 8 ? (d[6] * 16 + d[7]) / 255.0 : 1.0;
        return rgb255(d[0] * 16 + d[1], d[2] * 16 + d[3], d[4] * 16 + d[5], a);
    }
    return std::nullopt;
}

Color Color::dynamic(const Color& light, const Color& dark) {
    Color c;
    c.light_ = light.light_;
    c.dark_ = dark.dark_;
    c.dynamic_ = c.light_ != c.dark_;
    return c;
}

Color Color::resolved(UserInterfaceStyle style) const {
    Color c;
    c.light_ = c.dark_ = components(style);
    return c;
}

RGBA Color::components(UserInterfaceStyle style) const {
    return style == UserInterfaceStyle::Dark ? dark_ : light_;
}

double Color::whiteComponent() const {
    RGBA c = components();
    return (c.r + c.g + c.b) / 3.0;
}

Color Color::withAlphaComponent(double alpha) const {
    Color c = *this;
    c.light_.a = c.dark_.a = clamp01(alpha);
    return c;
}

std::string Color::hexString() const {
    RGBA c = components();
    auto byte = [](double v) { return static_cast<int>(std::lround(v * 255.0)); };
    char buf[16];
    if (c.a < 1.0)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    return buf;
}

// ---------------------------------------------------------------- system colours

Color Color::black() {
    return rgba(0, 0, 0);
}
Color Color::white() {
    return rgba(1, 1, 1);
}
Color Color::clear() {
    return rgba(0, 0, 0, 0);
}
Color Color::gray() {
    return white(0.5);
}
Color Color::lightGray() {
    return white(2.0 / 3.0);
}
Color Color::darkGray() {
    return white(1.0 / 3.0);
}
Color Color::red() {
    return rgba(1, 0, 0);
}
Color Color::green() {
    return rgba(0, 1, 0);
}
Color Color::blue() {
    return rgba(0, 0, 1);
}
Color Color::yellow() {
    return rgba(1, 1, 0);
}
Color Color::orange() {
    return rgba(1, 0.5, 0);
}
Color Color::purple() {
    return rgba(0.5, 0, 0.5);
}
Color Color::brown() {
    return rgba(0.6, 0.4, 0.2);
}
Color Color::cyan() {
    return rgba(0, 1, 1);
}
Color Color::magenta() {
    return rgba(1, 0, 1);
}
Color Color::lightText() {
    return white(1, 0.6);
}
Color Color::darkText() {
    return black();
}

Color Color::systemBlue() {
    return both(0, 122, 255, 1, 10, 132, 255, 1);
}
Color Color::systemRed() {
    return both(255, 59, 48, 1, 255, 69, 58, 1);
}
Color Color::systemGreen() {
    return both(52, 199, 89, 1, 48, 209, 88, 1);
}
Color Color::systemOrange() {
    return both(255, 149, 0, 1, 255, 159, 10, 1);
}
Color Color::systemYellow() {
    return both(255, 204, 0, 1, 255, 214, 10, 1);
}
Color Color::systemPink() {
    return both(255, 45, 85, 1, 255, 55, 95, 1);
}
Color Color::systemPurple() {
    return both(175, 82, 222, 1, 191, 90, 242, 1);
}
Color Color::systemTeal() {
    return both(90, 200, 250, 1, 100, 210, 255, 1);
}
Color Color::systemIndigo() {
    return both(88, 86, 214, 1, 94, 92, 230, 1);
}
Color Color::systemGray() {
    return rgb255(142, 142, 147);
}
Color Color::systemGray2() {
    return both(174, 174, 178, 1, 99, 99, 102, 1);
}
Color Color::systemGray3() {
    return both(199, 199, 204, 1, 72, 72, 74, 1);
}
Color Color::systemGray4() {
    return both(209, 209, 214, 1, 58, 58, 60, 1);
}
Color Color::systemGray5() {
    return both(229, 229, 234, 1, 44, 44, 46, 1);
}
Color Color::systemGray6() {
    return both(242, 242, 247, 1, 28, 28, 30, 1);
}

Color Color::label() {
    return both(0, 0, 0, 1, 255, 255, 255, 1);
}
Color Color::secondaryLabel() {
    return both(60, 60, 67, 0.6, 235, 235, 245, 0.6);
}
Color Color::tertiaryLabel() {
    return both(60, 60, 67, 0.3, 235, 235, 245, 0.3);
}
Color Color::quaternaryLabel() {
    return both(60, 60, 67, 0.18, 235, 235, 245, 0.16);
}
Color Color::placeholderText() {
    return both(60, 60, 67, 0.3, 235, 235, 245, 0.3);
}
Color Color::link() {
    return both(0, 122, 255, 1, 9, 132, 255, 1);
}
Color Color::separator() {
    return both(60, 60, 67, 0.29, 84, 84, 88, 0.6);
}
Color Color::opaqueSeparator() {
    return both(198, 198, 200, 1, 56, 56, 58, 1);
}
Color Color::systemFill() {
    return both(120, 120, 128, 0.2, 120, 120, 128, 0.36);
}
Color Color::secondarySystemFill() {
    return both(120, 120, 128, 0.16, 120, 120, 128, 0.32);
}
Color Color::systemBackground() {
    return both(255, 255, 255, 1, 0, 0, 0, 1);
}
Color Color::secondarySystemBackground() {
    return both(242, 242, 247, 1, 28, 28, 30, 1);
}
Color Color::tertiarySystemBackground() {
    return both(255, 255, 255, 1, 44, 44, 46, 1);
}
Color Color::systemGroupedBackground() {
    return both(242, 242, 247, 1, 0, 0, 0, 1);
}
Color Color::secondarySystemGroupedBackground() {
    return both(255, 255, 255, 1, 28, 28, 30, 1);
}
Color Color::tertiarySystemGroupedBackground() {
    return both(242, 242, 247, 1, 44, 44, 46, 1);
}

std::ostream& operator<<(std::ostream& os, const RGBA& c) {
    return os << "rgba(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

std::ostream& operator<<(std::ostream& os, const Color& c) {
    if (!c.isDynamic()) return os << c.components(UserInterfaceStyle::Light);
    return os << "dynamic(" << c.components(UserInterfaceStyle::Light) << " / "
              << c.components(UserInterfaceStyle::Dark) << ")";
}

}  // namespace ui
