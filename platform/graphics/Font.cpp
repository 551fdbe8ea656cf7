#include "platform/graphics/Font.h"

#include <ostream>

#include "platform/graphics/TextEngine.h"

namespace ui {

namespace {

constexpr const char* kSystemName = ".SystemFont";
constexpr const char* kSystemBoldName = ".SystemFont-Bold";
constexpr const char* kSystemItalicName = ".SystemFont-Italic";

double sane(double size) {
    return size > 0 && size < 10000 ? size : Font::kSystemFontSize;
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

Font::Font() : name_(kSystemName) {}

Font Font::systemFont(double size) {
    return systemFont(size, FontWeight::Regular);
}
Font Font::boldSystemFont(double size) {
    return systemFont(size, FontWeight::Bold);
}

Font Font::italicSystemFont(double size) {
    Font f;
    f.name_ = kSystemItalicName;
    f.size_ = sane(size);
    f.italic_ = true;
    return f;
}

Font Font::systemFont(double size, FontWeight weight) {
    Font f;
    f.bold_ = weight == FontWeight::Bold;
    f.name_ = f.bold_ ? kSystemBoldName : kSystemName;
    f.size_ = sane(size);
    return f;
}

Font Font::named(const std::string& name, double size) {
    Font f;
    f.name_ = name.empty() ? kSystemName : name;
    f.size_ = sane(size);
    for (const char* w :
         {"Bold", "bold", "Heavy", "Black", "Semibold", "SemiBold", "-W6", "-W7", "-W8", "-W9"})
        if (contains(name, w)) f.bold_ = true;
    for (const char* s : {"Italic", "italic", "Oblique"})
        if (contains(name, s)) f.italic_ = true;
    return f;
}

// A name that asks for a mincho face ("HiraMinProN-W3", any name holding "HiraMin" or
// "Mincho") draws with IPA Mincho ahead of the fixed families; every other name keeps them.
std::string Font::familyName() const {
    const bool mincho = contains(name_, "HiraMin") || contains(name_, "Mincho");
    return mincho ? "IPAMincho,Liberation Sans,DejaVu Sans,IPAGothic" : "Liberation Sans,DejaVu Sans,IPAGothic";
}

Font Font::withSize(double size) const {
    Font f = *this;
    f.size_ = sane(size);
    return f;
}

double Font::ascender() const {
    return detail::TextEngine::shared().metrics(*this).ascent;
}
double Font::descender() const {
    return -detail::TextEngine::shared().metrics(*this).descent;
}
double Font::leading() const {
    return 0.0;
}

double Font::lineHeight() const {
    auto m = detail::TextEngine::shared().metrics(*this);
    return m.ascent + m.descent + leading();
}

double Font::capHeight() const {
    return detail::TextEngine::shared().metrics(*this).capHeight;
}
double Font::xHeight() const {
    return detail::TextEngine::shared().metrics(*this).xHeight;
}

std::string Font::pangoDescription() const {
    std::string d = familyName();
    if (bold_) d += " Bold";
    if (italic_) d += " Oblique";
    d += " " + std::to_string(size_) + "px";
    return d;
}

std::ostream& operator<<(std::ostream& os, const Font& f) {
    return os << "Font(" << f.fontName() << ", " << f.pointSize() << ")";
}

}  // namespace ui
