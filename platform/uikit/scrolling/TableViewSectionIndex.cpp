/*
 * Shows a column of section titles and turns touches on it into calls of the action. Touch events
 * and the strip's own pan both feed report(), which maps the point to a title and calls the action
 * only when the title differs from lastReported_. Drawing and hit testing share rectForTitle(), so
 * what is drawn and what is reported stay aligned.
 */
#include "platform/uikit/scrolling/TableViewSectionIndex.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"

namespace ui {

namespace {
constexpr double kTitleHeight = 14.0;
constexpr double kFontSize = 11.0;
}  // namespace

TableViewSectionIndex::TableViewSectionIndex(const cg::Rect& frame) : View(frame) {
    setBackgroundColor(std::nullopt);
    pan_ = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) {
        const auto state = r.state();
        // Forgets the last title so that a new drag reports the one it starts on, even if it was
        // reported before.
        if (state == GestureRecognizerState::Began) lastReported_.reset();
        if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
            report(r.locationInView(this));
        }
    });
    addGestureRecognizer(pan_);
}

TableViewSectionIndex::~TableViewSectionIndex() = default;

void TableViewSectionIndex::setTitles(const std::vector<std::string>& titles) {
    if (titles == titles_) return;
    titles_ = titles;
    setNeedsDisplay();
}

void TableViewSectionIndex::setTitleColor(const std::optional<Color>& color) {
    titleColor_ = color;
    setNeedsDisplay();
}

cg::Rect TableViewSectionIndex::rectForTitle(long index) const {
    const cg::Rect b = bounds();
    const auto n = static_cast<double>(titles_.size());
    if (n == 0) return cg::Rect::zero();
    // Titles shrink when they don't fit: 26 titles in 500 points get 14 each and start at 68,
    // while in 260 points they get 10 each and start at 0. The index isn't range-checked.
    const double h = std::min(kTitleHeight, b.height() / n);
    const double top = b.minY() + (b.height() - h * n) / 2;
    return {b.minX(), top + h * static_cast<double>(index), b.width(), h};
}

std::optional<long> TableViewSectionIndex::indexAtPoint(cg::Point point) const {
    if (titles_.empty()) return std::nullopt;
    const cg::Rect first = rectForTitle(0);
    // A strip without height would divide by zero below, so it answers the first title.
    if (first.height() <= 0) return 0L;
    // With 26 titles in 500 points, y = 100 gives 2; y = 20 gives -4, which the clamp turns into
    // 0.
    const long i = static_cast<long>(std::floor((point.y - first.minY()) / first.height()));
    return std::clamp(i, 0L, static_cast<long>(titles_.size()) - 1);
}

void TableViewSectionIndex::report(cg::Point point) {
    const auto index = indexAtPoint(point);
    // Moves within one title stop here, so a drag calls the action once per title entered.
    if (!index || index == lastReported_) return;
    lastReported_ = index;
    if (action_) action_(*index, titles_[static_cast<std::size_t>(*index)]);
}

void TableViewSectionIndex::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    TextAttributes attrs(Font::boldSystemFont(kFontSize), titleColor_.value_or(tintColor()));
    attrs.alignment = TextAlignment::Center;
    attrs.maximumNumberOfLines = 1;
    attrs.lineBreakMode = LineBreakMode::Clipping;
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        const cg::Rect r = rectForTitle(static_cast<long>(i));
        const double lineHeight = attrs.font.lineHeight();
        // When the slot is lower than the line, the offset is negative and the text overhangs
        // equally above and below.
        const cg::Rect textRect{r.minX(), r.minY() + (r.height() - lineHeight) / 2, r.width(), lineHeight};
        drawText(context, titles_[i], textRect, attrs);
    }
}

void TableViewSectionIndex::touchesBegan(const TouchSet& touches, Event* event) {
    (void)event;
    if (touches.empty()) return;
    // Every touch down reports, so that tapping the same title again scrolls again.
    lastReported_.reset();
    report(touches.front()->locationInView(this));
}

void TableViewSectionIndex::touchesMoved(const TouchSet& touches, Event* event) {
    (void)event;
    if (!touches.empty()) report(touches.front()->locationInView(this));
}

// Nothing to undo when a touch ends or is cancelled: lastReported_ is reset by the next touch down
// or pan start.
void TableViewSectionIndex::touchesEnded(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

void TableViewSectionIndex::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)touches;
    (void)event;
}

}  // namespace ui
