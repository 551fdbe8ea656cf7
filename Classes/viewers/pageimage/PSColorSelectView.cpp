/*
 * Shows a modal panel for picking a colour by angle and a line width by slider, and passes both on
 * when the middle disc is tapped. The factory builds the controls, then setDelegate fills in the
 * starting values, and from then on touches and slider changes update the state that drawRect
 * paints. A touch is sorted into a region when it begins, and that region is remembered until it
 * ends, because only a touch that ends where it began can close the dialog. Drawing and hit
 * testing share one centre, so a change to the geometry has to be made in both.
 */
#include "Classes/viewers/pageimage/PSColorSelectView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/Slider.h"

namespace {
// Turns an angle in radians into a position counted in eighths of a turn: pi/2 becomes 2, a full
// turn becomes 8.
constexpr double kSectorsPerRadian = 4.0 / M_PI;
}

// getColorFromCGPoint reads entry index + 1 as well as entry index, so the repeated ninth entry
// lets the last sector blend back to white without a wrap-around.
const std::array<std::array<double, 3>, 9>& PSColorSelectView::keyColors() {
    static const std::array<std::array<double, 3>, 9> keys{{
        {1, 1, 1},  // white
        {1, 0, 1},  // magenta
        {0, 0, 1},  // blue
        {0, 1, 1},  // cyan
        {0, 1, 0},  // green
        {1, 1, 0},  // yellow
        {1, 0, 0},  // red
        {0, 0, 0},  // black
        {1, 1, 1},  // white again
    }};
    return keys;
}

// The build step runs after make_shared, so the view already has a shared owner when it registers
// itself as the slider's target. A view made with the constructor alone has a null label and
// slider, which setDelegate and updateLayout dereference.
std::shared_ptr<PSColorSelectView> PSColorSelectView::initWithFrame(const cg::Rect& frame) {
    auto view = std::make_shared<PSColorSelectView>(frame);
    view->build();
    return view;
}

PSColorSelectView::PSColorSelectView(const cg::Rect& frame) : ui::View(frame) {}

void PSColorSelectView::build() {
    dialogWidth_ = 300;
    dialogHeight_ = 380;
    setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    setOpaque(false);
    // If the image is not found, imgBack_ stays null and drawRect leaves the panel out.
    if (auto panel = ui::Image::named("default-panel")) imgBack_ = panel->stretchable(16, 16);
    imgColorSelect_ = ui::Image::named("color_select_panel");

    linewidthLabel_ = std::make_shared<ui::Label>();
    linewidthLabel_->setBackgroundColor(ui::Color::clear());
    linewidthLabel_->setTextColor(ui::Color::white());
    linewidthLabel_->setFont(ui::Font::systemFont(20));
    linewidthLabel_->setTextAlignment(ui::TextAlignment::Center);
    lineWidthSelectSlider_ = std::make_shared<ui::Slider>();
    lineWidthSelectSlider_->setMinimumValue(0);
    lineWidthSelectSlider_->setMaximumValue(20);
    lineWidthSelectSlider_->addTarget(this, ns::weakly(this, [](PSColorSelectView& self, ui::Control& sender, ui::Event*) {
                                          self.updateSliderValue(static_cast<ui::Slider&>(sender));
                                      }),
                                      ui::ControlEvent::ValueChanged);
    addSubview(linewidthLabel_);
    addSubview(lineWidthSelectSlider_);
    // Has to follow the creation of both controls, since it sets their frames without a null
    // check.
    updateLayout();
    currentClickStatus_ = None;
}

cg::Rect PSColorSelectView::dialogRect() const {
    const cg::Rect b = bounds();
    return {b.origin.x + (b.size.width - dialogWidth_) / 2, b.origin.y + (b.size.height - dialogHeight_) / 2,
            dialogWidth_, dialogHeight_};
}

// Half the width is used on both axes because the wheel fills the top square of the dialog. In
// bounds of 320 x 480 the 300 x 380 dialog starts at (10, 50), so the centre is (160, 200).
cg::Point PSColorSelectView::computedCenter() const {
    const cg::Rect d = dialogRect();
    return {d.origin.x + dialogWidth_ / 2, d.origin.y + dialogWidth_ / 2};
}

void PSColorSelectView::updateLayout() {
    const cg::Rect d = dialogRect();
    const double W = dialogWidth_, H = dialogHeight_;
    // Two equal rows share what lies below the wheel, less 20 at the bottom: (380 - 300 - 20) / 2
    // = 30 each.
    const double rowHeight = (H - W - 20) / 2;
    linewidthLabel_->setFrame({d.origin.x + 20, d.origin.y + W, W - 40, rowHeight});
    lineWidthSelectSlider_->setFrame({d.origin.x + 20, d.origin.y + W + rowHeight, W - 40, rowHeight});
    setNeedsDisplay();
}

void PSColorSelectView::setDelegate(std::weak_ptr<PSColorSelectViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    // If the delegate is already gone, the present colour and width stay, and the controls are
    // still brought in line with them.
    if (auto d = delegate_.lock()) {
        currentLineWidth_ = d->PSColorSelectViewLineWidth();
        currentColor_ = d->PSColorSelectViewColor();
    }
    setWidthLabel();
    // Puts the knob in the middle of its step, so that widthForSliderValue gives the same width
    // back: 5 is set as 4.5, which truncates to 4 and becomes 5 again.
    lineWidthSelectSlider_->setValue(static_cast<float>(currentLineWidth_ - 0.5));
    setNeedsDisplay();
}

void PSColorSelectView::setWidthLabel() {
    linewidthLabel_->setText(ns::format("%ld", static_cast<long>(currentLineWidth_)));
}

// Making height equal to width is also the signal by which drawRect omits the preview line. It
// leaves no Inside strip either: the cancel area now starts right at the lower edge of the wheel
// square.
void PSColorSelectView::ChangeToOnlyColorSelectView() {
    dialogHeight_ = dialogWidth_;
    setBackgroundColor(ui::Color::clear());
    linewidthLabel_->setHidden(true);
    lineWidthSelectSlider_->setHidden(true);
    updateLayout();
}

void PSColorSelectView::ChangeToOnlyColorSelectViewForOnlySelectText() {
    dialogHeight_ = dialogWidth_;
    linewidthLabel_->setHidden(true);
    lineWidthSelectSlider_->setHidden(true);
    updateLayout();
}

// Maps the slider's range of 0 to 20 onto whole widths from 1 to 20: 0.9 gives 1, 4.5 gives 5, and
// the end stop 20 would give 21 but is capped.
double PSColorSelectView::widthForSliderValue(float value) {
    const double width = std::trunc(static_cast<double>(value)) + 1;
    return std::min(width, 20.0);
}

void PSColorSelectView::updateSliderValue(ui::Slider& slider) {
    currentLineWidth_ = widthForSliderValue(slider.value());
    setWidthLabel();
    setNeedsDisplay();
}

void PSColorSelectView::drawRect(cg::Context& ctx, const cg::Rect&) {
    const cg::Rect d = dialogRect();
    const double W = dialogWidth_, H = dialogHeight_;
    if (imgBack_) imgBack_->draw(ctx, d);
    // Keeps the centre that was really painted. The hit tests use it from now on, so touches match
    // the picture on screen even if the bounds change before the next drawing; until the first
    // drawing they compute the centre instead.
    circleCenter_ = computedCenter();
    centerDrawn_ = true;
    const cg::Point c = circleCenter_;
    if (imgColorSelect_) imgColorSelect_->draw(ctx, cg::Point(c.x - 200, c.y - 200));

    ctx.setFillColor(0.16, 0.16, 0.16, 1);
    ctx.fillEllipseInRect({c.x - 80, c.y - 80, 160, 160});
    // Pressed state of the OK disc: a stroke of 8 on radius 52 covers 48 to 56, leaving a dark gap
    // around the disc of radius 40.
    if (currentClickStatus_ == OkButton) {
        ctx.setStrokeColor(currentColor_);
        ctx.setLineWidth(8);
        ctx.strokeEllipseInRect({c.x - 52, c.y - 52, 104, 104});
    }
    ctx.setFillColor(currentColor_);
    ctx.fillEllipseInRect({c.x - 40, c.y - 40, 80, 80});

    if (H != W) {
        const double w = currentLineWidth_;
        // Vertical middle of the label row, 15 below the wheel square at the default size, so the
        // line runs behind the number, whose background is clear.
        const double y = d.origin.y + W + (H - W - 20) / 4;
        ctx.save();
        ctx.setStrokeColor(currentColor_);
        ctx.setLineWidth(w);
        ctx.setLineCap(cg::LineCap::Round);
        ctx.beginPath();
        // Round caps add half the width at each end, so the ends are pulled in by w / 2 and the
        // painted line keeps the same length at every width.
        ctx.moveTo(d.origin.x + 22 + w / 2, y);
        ctx.addLineTo(d.origin.x + W - 22 - w / 2, y);
        ctx.strokePath();
        ctx.restore();
    }
}

// Blends linearly between the two key colours around the angle. At 22.5 degrees s is 0.5, halfway
// from white to magenta, giving (1, 0.5, 1). Distance from the centre plays no part.
ui::Color PSColorSelectView::getColorFromCGPoint(cg::Point p) const {
    const cg::Point c = centerDrawn_ ? circleCenter_ : computedCenter();
    double theta = static_cast<double>(std::atan2(static_cast<float>(p.y - c.y), static_cast<float>(p.x - c.x)));
    if (theta < 0) theta += 2 * M_PI;
    const double s = theta * kSectorsPerRadian;
    // Rounding can put the angle on a full turn after the wrap: the sector stays within 0..7
    // and the fraction below 1.
    int index = static_cast<int>(s);
    double fraction = s - index;
    // A tiny negative angle can wrap to a full turn and give s = 8. Index 7 with a fraction just
    // under 1 then yields practically white and keeps index + 1 inside the table.
    if (index >= 8 || index < 0 || !(fraction >= 0 && fraction < 1)) {
        index = std::clamp(index, 0, 7);
        fraction = std::clamp(s - index, 0.0, std::nextafter(1.0, 0.0));
    }
    const auto& keys = keyColors();
    const auto& a = keys[static_cast<std::size_t>(index)];
    const auto& b = keys[static_cast<std::size_t>(index) + 1];
    return ui::Color::rgba(a[0] + fraction * (b[0] - a[0]), a[1] + fraction * (b[1] - a[1]),
                           a[2] + fraction * (b[2] - a[2]), 1);
}

bool PSColorSelectView::isInOKButton(cg::Point p) const {
    const cg::Point c = centerDrawn_ ? circleCenter_ : computedCenter();
    // 1600 is 40 squared, the radius of the disc painted in drawRect; the two must change
    // together.
    return (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) <= 1600;
}

bool PSColorSelectView::isInColorSelect(cg::Point p) const {
    const cg::Point c = centerDrawn_ ? circleCenter_ : computedCenter();
    const double half = dialogWidth_ / 2;
    return c.x - half < p.x && p.x < c.x + half && c.y - half < p.y && p.y < c.y + half;
}

bool PSColorSelectView::isInCancelArea(cg::Point p) const {
    const cg::Point c = centerDrawn_ ? circleCenter_ : computedCenter();
    const double half = dialogWidth_ / 2;
    // Left, right and top are the edges of the wheel square, but the bottom is that of the whole
    // dialog. These edges count as outside, while isInColorSelect excludes them, so no point is in
    // both.
    return p.x <= c.x - half || p.x >= c.x + half || p.y <= c.y - half || p.y >= c.y - half + dialogHeight_;
}

// The OK disc has to be tested first because it lies within the colour square. What remains as
// Inside is the strip below the wheel, where a tap does nothing.
std::int32_t PSColorSelectView::getClickStatusFromCGPoint(cg::Point p) const {
    if (isInOKButton(p)) return OkButton;
    if (isInColorSelect(p)) return ColorArea;
    if (isInCancelArea(p)) return Cancel;
    return Inside;
}

void PSColorSelectView::touchesBegan(const ui::TouchSet& touches, ui::Event*) {
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    currentClickStatus_ = None;
    currentClickStatus_ = getClickStatusFromCGPoint(p);
    if (currentClickStatus_ == ColorArea) {
        currentColor_ = getColorFromCGPoint(p);
        setNeedsDisplay();
    } else if (currentClickStatus_ == OkButton) {
        setNeedsDisplay();
    }
}

void PSColorSelectView::touchesMoved(const ui::TouchSet& touches, ui::Event*) {
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    // Both the start and the present position must be in the colour area, so sliding across the OK
    // disc or out of the square keeps the last colour.
    if (currentClickStatus_ == ColorArea && getClickStatusFromCGPoint(p) == ColorArea) {
        currentColor_ = getColorFromCGPoint(p);
        setNeedsDisplay();
    }
}

void PSColorSelectView::touchesEnded(const ui::TouchSet& touches, ui::Event*) {
    finishTouch(touches);
}

void PSColorSelectView::touchesCancelled(const ui::TouchSet& touches, ui::Event*) {
    finishTouch(touches);
}

// Acts only when the touch ends in the region it began in, so a finger can slide off the OK disc
// or back into the dialog to change its mind.
void PSColorSelectView::finishTouch(const ui::TouchSet& touches) {
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    const std::int32_t status = currentClickStatus_;
    const std::int32_t end = getClickStatusFromCGPoint(p);
    // Cleared before anything else happens, so the next drawing shows no pressed ring.
    currentClickStatus_ = None;
    if (end != status) {
        if (status == OkButton) setNeedsDisplay();  // the ring goes
        return;
    }
    if (status == Cancel) {
        removeFromSuperview();
    } else if (status == OkButton) {
        auto keepAlive = sharedView();  // removing it from its superview may release it
        // Without a living delegate the choice is dropped, but the dialog still closes.
        if (auto d = delegate_.lock()) {
            d->setPSColorSelectViewColor(currentColor_);
            d->setPSColorSelectViewLineWidth(currentLineWidth_);
            d->changeSelectedImageColorAndWidth();
        }
        removeFromSuperview();
    }
}
