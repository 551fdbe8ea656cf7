#include "platform/uikit/controls/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"

namespace ui {
namespace {

constexpr double kPadding = 8;
constexpr double kCornerRadius = 4;
constexpr double kSegmentTitleFontSize = 13;

}  // namespace

SegmentedControl::SegmentedControl() : Control(cg::Rect{}) {
    setOpaque(false);
}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : SegmentedControl() {
    for (const auto& t : titles) insertSegmentWithTitle(t, segments_.size());
    cg::Size s = sizeThatFits({0, 0});
    setFrame({0, 0, s.width, s.height});
}

SegmentedControl::SegmentedControl(const std::vector<ImagePtr>& images) : SegmentedControl() {
    for (const auto& i : images) insertSegmentWithImage(i, segments_.size());
    cg::Size s = sizeThatFits({0, 0});
    setFrame({0, 0, s.width, s.height});
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::changed() {
    setNeedsDisplay();
    setNeedsLayout();
}

// ---------------------------------------------------------------- segments

void SegmentedControl::insert(Segment s, std::size_t index) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index), std::move(s));
    if (selected_ != NoSegment && static_cast<std::size_t>(selected_) >= index) ++selected_;
    changed();
}

void SegmentedControl::insertSegmentWithTitle(const std::string& title, std::size_t index, bool animated) {
    (void)animated;
    Segment s;
    s.title = title;
    insert(std::move(s), index);
}

void SegmentedControl::insertSegmentWithImage(ImagePtr image, std::size_t index, bool animated) {
    (void)animated;
    Segment s;
    s.image = std::move(image);
    insert(std::move(s), index);
}

void SegmentedControl::removeSegmentAtIndex(std::size_t index, bool animated) {
    (void)animated;
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
    if (selected_ == static_cast<std::int64_t>(index)) {
        selected_ = NoSegment;
    } else if (selected_ > static_cast<std::int64_t>(index)) {
        --selected_;
    }
    changed();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = NoSegment;
    changed();
}

void SegmentedControl::setTitle(const std::optional<std::string>& title, std::size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].title = title;
    if (title) segments_[index].image = nullptr;
    changed();
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(std::size_t index) const {
    return index < segments_.size() ? segments_[index].title : std::nullopt;
}

void SegmentedControl::setImage(ImagePtr image, std::size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].image = std::move(image);
    if (segments_[index].image) segments_[index].title.reset();
    changed();
}

ImagePtr SegmentedControl::imageForSegmentAtIndex(std::size_t index) const {
    return index < segments_.size() ? segments_[index].image : nullptr;
}

void SegmentedControl::setWidth(double width, std::size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].width = std::max(0.0, width);
    changed();
}

double SegmentedControl::widthForSegmentAtIndex(std::size_t index) const {
    return index < segments_.size() ? segments_[index].width : 0;
}

void SegmentedControl::setContentOffset(cg::Size offset, std::size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].offset = offset;
    changed();
}

cg::Size SegmentedControl::contentOffsetForSegmentAtIndex(std::size_t index) const {
    return index < segments_.size() ? segments_[index].offset : cg::Size{};
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, std::size_t index) {
    if (index >= segments_.size()) return;
    segments_[index].enabled = enabled;
    changed();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(std::size_t index) const {
    return index < segments_.size() && segments_[index].enabled;
}

// ---------------------------------------------------------------- selection

void SegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
    if (index < NoSegment || index >= static_cast<std::int64_t>(segments_.size())) return;
    if (selected_ == index) return;
    selected_ = index;
    setNeedsDisplay();
}

void SegmentedControl::setMomentary(bool on) {
    momentary_ = on;
    setNeedsDisplay();
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool on) {
    apportions_ = on;
    changed();
}

// ---------------------------------------------------------------- look

void SegmentedControl::setTitleTextAttributes(const std::optional<TitleTextAttributes>& attributes,
                                              ControlState state) {
    titleAttributes_[state] = attributes;
    changed();
}

std::optional<TitleTextAttributes> SegmentedControl::titleTextAttributesForState(ControlState state) const {
    auto it = titleAttributes_.find(state);
    if (it != titleAttributes_.end() && it->second) return it->second;
    it = titleAttributes_.find(ControlStates::Normal);
    if (it != titleAttributes_.end()) return it->second;
    return std::nullopt;
}

void SegmentedControl::setSelectedSegmentTintColor(const std::optional<Color>& color) {
    selectedTint_ = color;
    setNeedsDisplay();
}

Font SegmentedControl::titleFont(ControlState state) const {
    auto attrs = titleTextAttributesForState(state);
    if (attrs && attrs->font) return *attrs->font;
    return Font::systemFont(kSegmentTitleFontSize);
}

double SegmentedControl::contentWidth(const Segment& s) const {
    if (s.image) return s.image->size().width;
    if (s.title) return sizeWithFont(*s.title, titleFont(ControlStates::Normal)).width;
    return 0;
}

std::vector<cg::Rect> SegmentedControl::segmentFrames() const {
    std::vector<cg::Rect> out;
    if (segments_.empty()) return out;
    const cg::Rect b = bounds();
    double fixed = 0, autoContent = 0;
    int autoCount = 0;
    for (const auto& s : segments_) {
        if (s.width > 0) {
            fixed += s.width;
        } else {
            ++autoCount;
            autoContent += contentWidth(s) + 2 * kPadding;
        }
    }
    const double rest = std::max(0.0, b.width() - fixed);
    double x = b.minX();
    for (const auto& s : segments_) {
        double w = s.width;
        if (w <= 0) {
            if (apportions_ && autoContent > 0) {
                w = rest * (contentWidth(s) + 2 * kPadding) / autoContent;
            } else {
                w = rest / autoCount;
            }
        }
        out.push_back({x, b.minY(), w, b.height()});
        x += w;
    }
    return out;
}

std::int64_t SegmentedControl::segmentIndexAtPoint(cg::Point point) const {
    auto frames = segmentFrames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].contains(point)) return static_cast<std::int64_t>(i);
    }
    return NoSegment;
}

cg::Size SegmentedControl::sizeThatFits(cg::Size size) const {
    (void)size;
    double widest = 0;
    for (const auto& s : segments_) widest = std::max(widest, contentWidth(s) + 2 * kPadding);
    double w = 0;
    for (const auto& s : segments_) {
        if (s.width > 0) {
            w += s.width;
        } else {
            w += apportions_ ? contentWidth(s) + 2 * kPadding : widest;
        }
    }
    return {std::ceil(w), kHeight};
}

void SegmentedControl::drawRect(cg::Context& context, const cg::Rect& rect) {
    (void)rect;
    const cg::Rect b = bounds().insetBy(0.5, 0.5);
    const Color tint = tintColor();
    const Color selectedFill = selectedTint_.value_or(tint);
    auto frames = segmentFrames();
    context.save();
    if (!isEnabled()) context.setAlpha(0.5);
    context.addRoundedRect(b, kCornerRadius);
    context.clip();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto idx = static_cast<std::int64_t>(i);
        bool selected = !momentary_ && idx == selected_;
        bool highlighted = idx == highlightedSegment_;
        if (selected) {
            context.setFillColor(selectedFill);
            context.fillRect(frames[i]);
        } else if (highlighted) {
            context.setFillColor(tint.withAlphaComponent(0.2));
            context.fillRect(frames[i]);
        }
        ControlState st = selected      ? ControlStates::Selected
                          : highlighted ? ControlStates::Highlighted
                                        : ControlStates::Normal;
        if (!segments_[i].enabled || !isEnabled()) st = ControlStates::Disabled;
        auto attrs = titleTextAttributesForState(st);
        Color ink = selected ? Color::white() : tint;
        if (st == ControlStates::Disabled) ink = tint.withAlphaComponent(0.3);
        if (attrs && attrs->foregroundColor) ink = *attrs->foregroundColor;
        const auto& seg = segments_[i];
        cg::Rect cell = frames[i].offsetBy(seg.offset.width, seg.offset.height);
        if (seg.image) {
            ImagePtr img = seg.image;
            if (img->renderingMode() != ImageRenderingMode::AlwaysOriginal) img = img->tinted(ink);
            cg::Size s = img->size();
            img->draw(context,
                      cg::Rect{cell.midX() - s.width / 2, cell.midY() - s.height / 2, s.width, s.height});
        } else if (seg.title) {
            TextAttributes a(titleFont(st), ink);
            a.alignment = TextAlignment::Center;
            a.lineBreakMode = LineBreakMode::TruncatingTail;
            a.maximumNumberOfLines = 1;
            const double h = a.font.lineHeight();
            drawText(context, *seg.title, cg::Rect{cell.minX() + 2, cell.midY() - h / 2, cell.width() - 4, h},
                     a);
        }
    }
    context.restore();
    context.save();
    if (!isEnabled()) context.setAlpha(0.5);
    context.setStrokeColor(tint);
    context.setLineWidth(1);
    context.addRoundedRect(b, kCornerRadius);
    context.strokePath();
    for (std::size_t i = 1; i < frames.size(); ++i) {
        double x = std::round(frames[i].minX()) + 0.5;
        context.strokeLineSegments({{x, b.minY()}, {x, b.maxY()}});
    }
    context.restore();
}

// ---------------------------------------------------------------- tracking

bool SegmentedControl::beginTracking(Touch& touch, Event* event) {
    (void)event;
    std::int64_t i = segmentIndexAtPoint(touch.locationInView(this));
    highlightedSegment_ = i != NoSegment && segments_[static_cast<std::size_t>(i)].enabled ? i : NoSegment;
    setNeedsDisplay();
    return true;
}

bool SegmentedControl::continueTracking(Touch& touch, Event* event) {
    (void)event;
    std::int64_t i = segmentIndexAtPoint(touch.locationInView(this));
    std::int64_t h = i != NoSegment && segments_[static_cast<std::size_t>(i)].enabled ? i : NoSegment;
    if (h != highlightedSegment_) {
        highlightedSegment_ = h;
        setNeedsDisplay();
    }
    return true;
}

void SegmentedControl::endTracking(Touch* touch, Event* event) {
    highlightedSegment_ = NoSegment;
    setNeedsDisplay();
    if (!touch) return;
    std::int64_t i = segmentIndexAtPoint(touch->locationInView(this));
    if (i == NoSegment || !segments_[static_cast<std::size_t>(i)].enabled) return;
    if (i == selected_ && !momentary_) return;
    auto keep = weak_from_this().lock();
    selected_ = i;
    sendActionsForControlEvents(ControlEvent::ValueChanged | ControlEvent::PrimaryActionTriggered, event);
}

void SegmentedControl::cancelTracking(Event* event) {
    (void)event;
    highlightedSegment_ = NoSegment;
    setNeedsDisplay();
}

bool SegmentedControl::preventsGestureRecognizer(const GestureRecognizer& recognizer) const {
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&recognizer);
    return tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

}  // namespace ui
