/*
 * Draws a block of text lines over an optional background, and handles its hit testing, dragging
 * and XML form. Drawing is the step that settles the size: it measures the text, or takes the kept
 * measurement, and stores the block in currentSize_, which selection, hit testing and writing then
 * read. A drag shows as a translation while it lasts and is added to startPt_ when it ends. A
 * layer read from XML starts with the size of its stored corners, until its first draw replaces it
 * with a measured one.
 */
#include "Classes/viewers/pageimage/PSTextShowLayer.h"

#include <cmath>
#include <optional>

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/PSShapeSupport.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/xml/XmlText.h"

namespace {

// Splits at each '\n' and keeps empty pieces: "a\n\nb" gives "a", "", "b", and "a\n" gives "a",
// "". Empty text still gives one empty line, so the block keeps the height of one line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (true) {
        auto nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

bool fontTypesEnabled() {
    // Without a config the answer is no.
    auto config = commonAppDelegate::config();
    return config && config->isEnableFontType();
}

}  // namespace

ui::Font PSTextShowLayer::fontFor(std::int64_t fontType, double size) {
    return fontType == 0 ? ui::Font::systemFont(size) : ui::Font::named(kMinchoFontName, size);
}

cg::Size PSTextShowLayer::measureText(const std::string& text, const ui::Font& font) {
    const ui::TextAttributes attrs(font);
    double width = 0, height = 0;
    for (const std::string& line : linesOf(text)) {
        cg::Size size = line.empty() ? cg::Size() : ui::sizeWithAttributes(line, attrs);
        // An empty line is not measured and would have height 0; the font's line height stands in,
        // so blank lines keep their room.
        if (size.height == 0) size.height = font.lineHeight();
        width = std::max(width, size.width);
        height += size.height;
    }
    return {width, height};
}

// The font is not part of the cache key, so it has to be the one made from textFontType_ and
// textFontSize_, as drawInContext does. The reference points into measured_ and holds only until
// the next measurement replaces it.
const PSTextShowLayer::Measured& PSTextShowLayer::measured(const ui::Font& font) {
    const std::string text = text_.value_or(std::string());
    if (measured_ && measured_->text == text && measured_->fontType == textFontType_ &&
        measured_->fontSize == textFontSize_) {
        return *measured_;
    }
    Measured m;
    m.text = text;
    m.fontType = textFontType_;
    m.fontSize = textFontSize_;
    m.lines = linesOf(text);
    double width = 0, height = 0;
    const ui::TextAttributes measuring(font);
    for (const std::string& line : m.lines) {
        cg::Size size = line.empty() ? cg::Size() : ui::sizeWithAttributes(line, measuring);
        if (size.height == 0) size.height = font.lineHeight();
        m.heights.push_back(size.height);
        width = std::max(width, size.width);
        height += size.height;
    }
    m.block = {width, height};
    measured_ = std::move(m);
    return *measured_;
}

std::optional<cg::Rect> PSTextShowLayer::restingPaintedArea(const cg::Context&) const {
    // A size set by setCurrentSize or read from XML differs from the measured block, or has none
    // to compare with, and gives no area either. startPt_ is not compared because it only places
    // the area and does not change its size.
    if (!measured_ || measured_->text != text_.value_or(std::string()) || measured_->fontType != textFontType_ ||
        measured_->fontSize != textFontSize_ || measured_->block != currentSize_) {
        return std::nullopt;
    }
    const double margin = std::fabs(textFontSize_) + 1;
    return cg::Rect(startPt_, currentSize_).insetBy(-margin, -margin);
}

void PSTextShowLayer::drawInContext(cg::Context& ctx) {
    const ui::Font font = fontFor(textFontType_, textFontSize_);
    const Measured& m = measured(font);
    const std::vector<std::string>& lines = m.lines;
    const std::vector<double>& heights = m.heights;
    // Stored before the base class draws, so that getCurrentSelectRect already answers with the
    // size of the current text during that call.
    currentSize_ = m.block;

    PSDrawBaseView::drawInContext(ctx);

    // The save and restore pair keeps the drag translation and the fill colour from reaching
    // whatever is drawn next.
    ctx.save();
    if (currentPressStatus() == 9) {
        const cg::Point shift = moveShift();
        ctx.translate(shift.x, shift.y);
    }
    if (backColor_) {
        ctx.setFillColor(*backColor_);
        ctx.fillRect(cg::Rect(startPt_, currentSize_));
    }
    if (textColor_) {
        ui::TextAttributes attrs(font, *textColor_);
        attrs.alignment = ui::TextAlignment::Left;
        double y = startPt_.y;
        // Lines and heights were filled together, one height for each line. Empty lines draw
        // nothing but still move y down.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].empty()) ui::drawText(ctx, lines[i], cg::Point(startPt_.x, y), attrs);
            y += heights[i];
        }
    }
    ctx.restore();
}

cg::Rect PSTextShowLayer::getCurrentSelectRect() const {
    return {startPt_, currentSize_};
}

bool PSTextShowLayer::viewIsInRect(const cg::Rect& rect) const {
    // Two opposite corners are enough for an upright rectangle, so a block that is only partly
    // inside is not taken.
    const cg::Rect band = getBorderRect(rect);
    return psRectContainsPoint(band, startPt_) &&
           psRectContainsPoint(band, {startPt_.x + currentSize_.width, startPt_.y + currentSize_.height});
}

std::int32_t PSTextShowLayer::getPSSelectViewPressStatus(cg::Point q) const {
    if (!isSelected()) return -1;
    const double s = 24.0 * sizeProportion();
    // A copy, so widening it below changes the touch area and leaves the drawn block alone.
    cg::Rect box = getCurrentSelectRect();
    const double midY = box.origin.y + box.size.height / 2;
    if (psRectContainsPoint({box.origin.x - s / 2, midY - s / 2, s, s}, q) ||
        psRectContainsPoint({box.origin.x + box.size.width - s / 2, midY - s / 2, s, s}, q)) {
        return 9;
    }
    // Widens evenly around the centre: with s = 24, a box 10 wide at x = 100 moves left by 7 and
    // covers 93 to 117, still centred on 105.
    if (box.size.width < s) {
        box.origin.x -= (s - box.size.width) / 2;
        box.size.width = s;
    }
    if (box.size.height < s) {
        box.origin.y -= (s - box.size.height) / 2;
        box.size.height = s;
    }
    return psRectContainsPoint(box, q) ? 9 : -1;
}

void PSTextShowLayer::setPSSelectViewPressStatusUseEndPoint(cg::Point q) {
    // The end point is first passed on as a last move, then the shift is read and added to
    // startPt_, and only then does the base class handle the end of the touch.
    PSDrawBaseView::setPSSelectViewPressStatusUseMovePoint(q);
    if (currentPressStatus() == 9 && basePointMoveStart().x != kUnset) {
        const cg::Point shift = moveShift();
        startPt_ = {startPt_.x + shift.x, startPt_.y + shift.y};
    }
    PSDrawBaseView::setPSSelectViewPressStatusUseEndPoint(q);
}

void PSTextShowLayer::writeXMLString(std::string* xml) const {
    if (xml == nullptr) return;
    const double x = startPt_.x, y = startPt_.y;
    // The right and bottom corners are built from these values and not from the exact size, so
    // parseFromXmlData gets back the size as psTruncate left it.
    const auto tw = static_cast<double>(psTruncate(currentSize_.width));
    const auto th = static_cast<double>(psTruncate(currentSize_.height));
    const double ascender = ui::Font::systemFont(textFontSize_).ascender();
    *xml += "<item type=\"text\">";
    psshape::appendColor(*xml, "color", textColor_);
    psshape::appendWeight(*xml, textFontSize_);
    *xml += "<text>" + ns::xmlCDataSection(text_.value_or(std::string())) + "</text>";
    psshape::appendPoint(*xml, "start", {x, static_cast<double>(psTruncate(y)) + ascender});
    psshape::appendPoint(*xml, "lefttop", {x, y});
    psshape::appendPoint(*xml, "righttop", {x + tw, y});
    psshape::appendPoint(*xml, "rightbottom", {x + tw, y + th});
    psshape::appendPoint(*xml, "leftbottom", {x, y + th});
    psshape::appendColor(*xml, "bgcolor", backColor_);
    // With the option off the type is left out, and the text read back gets type 0.
    if (fontTypesEnabled()) *xml += "<font>" + std::to_string(textFontType_) + "</font>";
    *xml += "</item>";
}

std::shared_ptr<PSTextShowLayer> PSTextShowLayer::parseFromXmlData(const ns::XmlNode& item) {
    if (!item) return nullptr;
    auto layer = std::make_shared<PSTextShowLayer>();
    // The size is the right-bottom corner against the left-top one, whichever comes first.
    std::optional<cg::Point> rightBottom;
    // Elements may come in any order, and unknown ones are skipped. "start" and the other two
    // corners are among these, since "lefttop" and "rightbottom" already fix the place and the
    // size.
    for (const ns::XmlNode& child : item.childElements()) {
        const std::string name = child.name();
        if (name == "color") {
            layer->textColor_ = parsecolorFromXmlString(psshape::textOf(child));
        } else if (name == "weight") {
            layer->textFontSize_ = parseweightFromXmlString(psshape::textOf(child));
        } else if (name == "text") {
            layer->text_ = parseTextFromXmlString(child.text());
        } else if (name == "lefttop") {
            layer->startPt_ = parsePointFromXmlString(psshape::textOf(child));
        } else if (name == "rightbottom") {
            rightBottom = parsePointFromXmlString(psshape::textOf(child));
        } else if (name == "bgcolor") {
            layer->backColor_ = parsecolorFromXmlString(psshape::textOf(child));
        } else if (name == "font") {
            layer->textFontType_ = parseIntegerFromXmlString(psshape::textOf(child));
        }
    }
    if (rightBottom)
        layer->currentSize_ = {rightBottom->x - layer->startPt_.x, rightBottom->y - layer->startPt_.y};
    return layer;
}

// With no colour the lines are not drawn at all, while the background still is.
void PSTextShowLayer::updateCurrentColorAndWidthBase(const std::optional<ui::Color>& color, double) {
    textColor_ = color;
}
