#pragma once
// ui::Font: a font of the UI layer, a value (family, weight, slant, size in points).
//
// Every font draws with the same fixed families so that text measures the same on every
// machine: "Liberation Sans" for Latin (the width of the usual sans-serif system faces, so
// that labels sized for them hold their texts), "DejaVu Sans" for the scripts and symbols it
// lacks, and "IPAGothic" for Chinese and Japanese characters, chosen through fontconfig.
// Named fonts keep the name they were asked for (fontName()) but draw with these families: a
// name containing "Bold", "Heavy", "Black", "Semibold" or a Hiragino weight W6 and above draws
// bold, "Italic" or "Oblique" draws slanted. A size of 0 or less means the system size (17).
//
// Metrics come from the fonts themselves, unhinted, in points (1 point = 1 pixel at scale 1):
//   ascender() > 0, descender() < 0, lineHeight() = ascender - descender + leading.

#include <iosfwd>
#include <string>

namespace ui {

enum class FontWeight { Regular, Bold };

class Font {
public:
    static constexpr double kSystemFontSize = 17.0;

    // The system font at 17 points.
    Font();
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    static Font systemFont(double size, FontWeight weight);
    // fontWithName:size: with the fallback described above.
    static Font named(const std::string& name, double size);

    // The name it was made with; the system font answers ".SystemFont" / ".SystemFont-Bold".
    const std::string& fontName() const { return name_; }
    // The family list handed to fontconfig ("Liberation Sans,DejaVu Sans,IPAGothic").
    std::string familyName() const;
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    Font withSize(double size) const;

    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;
    double capHeight() const;
    double xHeight() const;

    bool operator==(const Font& o) const = default;

    // A pango font description string for this font ("Liberation Sans,DejaVu Sans,IPAGothic Bold 17px").
    std::string pangoDescription() const;

private:
    std::string name_;
    double size_ = kSystemFontSize;
    bool bold_ = false;
    bool italic_ = false;
};

std::ostream& operator<<(std::ostream& os, const Font& f);

}  // namespace ui
