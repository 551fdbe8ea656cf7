#pragma once
// PSTextShowLayer: the text annotation item, a block of lines left-aligned from startPt in one
// font, size and colour over a background rectangle that fits the text exactly. It can only be
// moved: its side handles and its body both answer the move status.
//
// Fonts: type 0 is the system font (gothic), any other type the mincho face "HiraMinProN-W3";
// measuring and drawing use the same font. Main thread only (see PSDrawBaseView).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/viewers/pageimage/PSDrawBaseView.h"
#include "platform/graphics/Font.h"

namespace ns {
class XmlNode;
}

class PSTextShowLayer : public PSDrawBaseView {
public:
    static constexpr const char* kMinchoFontName = "HiraMinProN-W3";

    PSTextShowLayer() = default;

    // Measures the block (currentSize), then draws selection, background and lines.
    void drawInContext(cg::Context& context) override;
    cg::Rect getCurrentSelectRect() const override;
    bool viewIsInRect(const cg::Rect& rect) const override;
    // 9 on the side squares or the body (widened to the handle size), else -1.
    std::int32_t getPSSelectViewPressStatus(cg::Point q) const override;
    void setPSSelectViewPressStatusUseEndPoint(cg::Point q) override;
    void writeXMLString(std::string* xml) const override;
    static std::shared_ptr<PSTextShowLayer> parseFromXmlData(const ns::XmlNode& item);
    // The text colour only; the width is ignored and the background stays.
    void updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double width) override;
    bool drawsOnlyMiddleHandleRow() const override { return true; }

    // The font of a type and size, and the block size of a text in it (lines never wrapped;
    // an empty line counts with the font's line height).
    static ui::Font fontFor(std::int64_t fontType, double size);
    static cg::Size measureText(const std::string& text, const ui::Font& font);

    cg::Point startPt() const { return startPt_; }
    void setStartPt(cg::Point p) { startPt_ = p; }
    const std::optional<ui::Color>& backColor() const { return backColor_; }
    void setBackColor(std::optional<ui::Color> c) { backColor_ = std::move(c); }
    const std::optional<ui::Color>& textColor() const { return textColor_; }
    void setTextColor(std::optional<ui::Color> c) { textColor_ = std::move(c); }
    double textFontSize() const { return textFontSize_; }
    void setTextFontSize(double size) { textFontSize_ = size; }
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }
    std::int64_t textFontType() const { return textFontType_; }
    void setTextFontType(std::int64_t type) { textFontType_ = type; }
    cg::Size currentSize() const { return currentSize_; }
    void setCurrentSize(cg::Size size) { currentSize_ = size; }

protected:
    // The block as last measured, grown by a font size for glyphs that reach past their lines;
    // nothing while the text, its font or its size changed since it was drawn.
    std::optional<cg::Rect> restingPaintedArea(const cg::Context& context) const override;

private:
    // The measured lines of the text: kept until the text, the font type or the size change.
    struct Measured {
        std::string text;
        std::int64_t fontType = 0;
        double fontSize = 0;
        std::vector<std::string> lines;
        std::vector<double> heights;
        cg::Size block;
    };
    const Measured& measured(const ui::Font& font);

    std::optional<Measured> measured_;
    cg::Point startPt_;
    std::optional<ui::Color> backColor_;
    std::optional<ui::Color> textColor_;
    double textFontSize_ = 6;
    std::optional<std::string> text_;
    std::int64_t textFontType_ = 0;
    cg::Size currentSize_;
};
