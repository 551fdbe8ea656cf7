/*
 * Provides what the annotation shapes share: the selection frame with its handles, the gestures
 * that move, stretch, scale or turn a shape, and readers for values stored as XML text. A press is
 * numbered 0 to 8 for a 3 x 3 grid of handles, row by row, 9 for the box itself and -1 for
 * nothing. The start call clears the gesture values and the move calls record them. During the
 * gesture drawInContext only previews the result on the frame, and exePoint maps a shape's points
 * to their new places. The end call clears the values again, so points must be mapped before it.
 */
#include "Classes/viewers/pageimage/PSDrawBaseView.h"

#include <cmath>
#include <limits>

#include "platform/foundation/NumberReading.h"
#include "platform/graphics/Context.h"

namespace {

// Marks a gesture value not yet captured. Exact comparison with it works because the marker is
// assigned, not computed.
constexpr double U = PSDrawBaseView::kUnset;

// Removes only the space character; tabs and line breaks stay in the text.
std::string withoutSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// Keeps empty parts, so the number of parts is always the number of commas plus one: "1,,2" gives
// three parts and an empty text gives one. The readers below rely on this when they check the
// count.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Single-precision distance and angle, as the gesture values are kept.
double distanceF(cg::Point a, cg::Point b) {
    auto dx = static_cast<float>(b.x - a.x);
    auto dy = static_cast<float>(b.y - a.y);
    return static_cast<double>(std::sqrt(dx * dx + dy * dy));
}

double angleF(cg::Point from, cg::Point to) {
    return static_cast<double>(std::atan2(static_cast<float>(to.y - from.y), static_cast<float>(to.x - from.x)));
}

}  // namespace

// The left and top edges belong to the rectangle, the right and bottom ones do not, so an empty
// rectangle contains no point.
bool psRectContainsPoint(const cg::Rect& r, cg::Point p) {
    return p.x >= r.origin.x && p.y >= r.origin.y && p.x < r.origin.x + r.size.width &&
           p.y < r.origin.y + r.size.height;
}

// Converting a double outside the 64-bit range is undefined in C++, so values are capped a little
// short of 2^63 (about 9.22e18) and NaN becomes 0.
std::int64_t psTruncate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

PSDrawBaseView::PSDrawBaseView() = default;

// Without a delegate the factor is 1, so handles and outline keep their basic sizes.
double PSDrawBaseView::sizeProportion() const {
    auto d = delegate_.lock();
    return d ? d->getSizeProportion() : 1.0;
}

cg::Rect PSDrawBaseView::delegateBounds() const {
    auto d = delegate_.lock();
    return d ? d->getViewBounds() : cg::Rect();
}

void PSDrawBaseView::askRedraw() const {
    if (auto d = delegate_.lock()) d->setViewNeedDisplay();
}

cg::Point PSDrawBaseView::moveShift() const {
    return {basePointMoveEnd_.x - basePointMoveStart_.x, basePointMoveEnd_.y - basePointMoveStart_.y};
}

// Gives the corner opposite the grabbed one, which stays put while scaling and turning. Status 8,
// the bottom right, falls to the default and gets the origin corner.
cg::Point PSDrawBaseView::fixedCorner(const cg::Rect& b, std::int32_t status) {
    const double x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    switch (status) {
        case 0: return {x + w, y + h};
        case 2: return {x, y + h};
        case 6: return {x + w, y};
        default: return {x, y};
    }
}

bool PSDrawBaseView::viewIsInRect(const cg::Rect&) const {
    return false;
}

std::optional<cg::Rect> PSDrawBaseView::paintedArea(const cg::Context& context) const {
    // A selected or pressed shape also paints its frame and handles, so its resting area would be
    // too small; no area is reported then.
    if (isSelected_ || currentPressStatus_ != -1) return std::nullopt;
    return restingPaintedArea(context);
}

std::optional<cg::Rect> PSDrawBaseView::restingPaintedArea(const cg::Context&) const {
    return std::nullopt;
}

cg::Rect PSDrawBaseView::getCurrentSelectRect() const {
    return {};
}

void PSDrawBaseView::writeXMLString(std::string*) const {}

void PSDrawBaseView::updateCurrentColorAndWidthBase(const std::optional<ui::Color>&, double) {}

std::int32_t PSDrawBaseView::getPSSelectViewPressStatus(cg::Point q) const {
    if (!isSelected_) return -1;
    const cg::Rect box = getCurrentSelectRect();
    const double s = 24.0 * sizeProportion();
    const double x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    // Handles come before the box because they overlap it; where they overlap each other on a
    // small box, the lowest number wins. For a box of 100 x 50 at the origin, handle 5 is centred
    // on (100, 25).
    for (int k : {0, 1, 2, 3, 5, 6, 7, 8}) {
        const double gx = x + w * (k % 3) / 2.0;
        const double gy = y + h * (k / 3) / 2.0;
        if (psRectContainsPoint(cg::Rect(gx - s / 2, gy - s / 2, s, s), q)) return k;
    }
    // The box is widened by half a handle on each side, so it reaches as far out as the handles
    // do.
    if (psRectContainsPoint(cg::Rect(x - s / 2, y - s / 2, w + s, h + s), q)) return 9;
    return -1;
}

void PSDrawBaseView::drawInContext(cg::Context& ctx) {
    if (!isSelected_) return;
    const cg::Rect box = getCurrentSelectRect();
    const std::int32_t status = currentPressStatus_;
    double x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    double handle = 24.0 * sizeProportion();
    double outline = 3.0 * sizeProportion();

    ctx.save();
    if (status == 9) {
        const cg::Point shift = moveShift();
        ctx.translate(shift.x, shift.y);
    } else if (status == 1 && baseLineY_ != U) {
        // Stretches from the fixed bottom edge to the finger. A box with y = 100 and h = 50 has
        // its base line at 150; with the finger at 80 the distance is -70, so d = -70, y = 80 and
        // h = 70.
        const double d = h * baseLineHBei_ / baseLineH_;
        y = baseLineY_ + d;
        h = -d;
    } else if (status == 7 && baseLineY_ != U) {
        y = baseLineY_;
        h = h * baseLineHBei_ / baseLineH_;
    } else if (status == 3 && baseLineX_ != U) {
        const double d = w * baseLineWBei_ / baseLineW_;
        x = baseLineX_ + d;
        w = -d;
    } else if (status == 5 && baseLineX_ != U) {
        x = baseLineX_;
        w = w * baseLineWBei_ / baseLineW_;
    } else if (isCornerStatus(status) && basePointCenter_.x != U && baseDisScale_ != 0) {
        // The fixed corner becomes the origin before scaling and turning, so both happen around
        // it. A scale of 0 is kept out by the condition above because the handle sizes are divided
        // by it.
        const cg::Point fixed = fixedCorner(box, status);
        ctx.translate(fixed.x, fixed.y);
        ctx.scaleBy(baseDisScale_, baseDisScale_);
        ctx.rotate(baseAngleRotate_);
        // Lays the box out from the fixed corner at (0, 0). For status 0 that is the bottom right
        // corner, so the box extends to -w and -h; for status 2 only y is negative.
        x = (status == 0 || status == 6) ? -w : 0;
        y = (status == 0 || status == 2) ? -h : 0;
        // The squares keep their size on screen.
        handle /= baseDisScale_;
        outline /= baseDisScale_;
    }

    ctx.setFillColor(0.8, 0.8, 0.8, 0.3);
    ctx.beginPath();
    ctx.addRect(cg::Rect(x, y, w, h));
    ctx.fillPath();

    ctx.setStrokeColor(0.5, 0.5, 0.5, 1.0);
    ctx.setLineWidth(outline);
    ctx.beginPath();
    // A shape may ask for the middle row alone. The loops also draw the centre square, which is no
    // handle of its own in getPSSelectViewPressStatus.
    const int firstRow = drawsOnlyMiddleHandleRow() ? 1 : 0;
    const int lastRow = drawsOnlyMiddleHandleRow() ? 1 : 2;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col <= 2; ++col) {
            const double gx = x + w * col / 2.0;
            const double gy = y + h * row / 2.0;
            ctx.addRect(cg::Rect(gx - handle / 2, gy - handle / 2, handle, handle));
        }
    }
    ctx.strokePath();
    ctx.restore();
}

// Leaves the two move points alone: the start call sets them for status 9 and the end call resets
// them.
void PSDrawBaseView::resetGestureValues() {
    baseLineY_ = baseLineH_ = baseLineX_ = baseLineW_ = U;
    baseLineHBei_ = baseLineWBei_ = 0;
    basePointCenter_ = basePointStart_ = maxFloatPoint_;
    basePointMoved_ = cg::Point();
    baseDisOld_ = baseDisScale_ = baseAngleOld_ = baseAngleRotate_ = 0;
}

void PSDrawBaseView::setPSSelectViewPressStatusUseStartPoint(cg::Point q) {
    resetGestureValues();
    // currentPressStatus_ must be set before this call. Equal start and end points mean a shift of
    // zero until the first accepted move; the other gestures take their base values from the box
    // on the first move.
    if (currentPressStatus_ == 9) basePointMoveStart_ = basePointMoveEnd_ = q;
}

void PSDrawBaseView::setPSSelectViewPressStatusUseMovePoint(cg::Point q) {
    const cg::Rect box = getCurrentSelectRect();
    const double x = box.origin.x, y = box.origin.y, w = box.size.width, h = box.size.height;
    const std::int32_t status = currentPressStatus_;
    switch (status) {
        case 0:
        case 2:
        case 6:
        case 8: {
            // The base is captured once per gesture, so later moves are measured against the same
            // corner, distance and angle.
            if (basePointCenter_.x == U) {
                const cg::Point fixed = fixedCorner(box, status);
                const cg::Point grabbed = status == 0   ? cg::Point(x, y)
                                          : status == 2 ? cg::Point(x + w, y)
                                          : status == 6 ? cg::Point(x, y + h)
                                                        : cg::Point(x + w, y + h);
                const double distance = distanceF(fixed, grabbed);
                // A box of one point has no scale to start from: the gesture is ignored.
                if (distance != 0) {
                    basePointCenter_ = fixed;
                    basePointStart_ = grabbed;
                    baseDisOld_ = distance;
                    baseAngleOld_ = angleF(fixed, grabbed);
                }
            }
            if (basePointCenter_.x != U) {
                basePointMoved_ = q;
                // Ratio of the finger's distance to the original diagonal: a 30 x 40 box has a
                // diagonal of 50, so a finger 100 away from the fixed corner gives a scale of 2.
                baseDisScale_ = static_cast<double>(static_cast<float>(distanceF(basePointCenter_, q)) /
                                                    static_cast<float>(baseDisOld_));
                baseAngleRotate_ = static_cast<double>(static_cast<float>(angleF(basePointCenter_, q)) -
                                                       static_cast<float>(baseAngleOld_));
            }
            break;
        }
        case 1:
        case 7:
            // A box without height is not captured, because drawInContext and exePoint divide by
            // baseLineH_. The case for the width below follows the same rule.
            if (baseLineY_ == U && h != 0) {
                baseLineY_ = status == 1 ? y + h : y;
                baseLineH_ = h;
            }
            // Signed distance from the fixed edge to the finger, negative when the finger is above
            // it.
            if (baseLineY_ != U) baseLineHBei_ = q.y - baseLineY_;
            break;
        case 3:
        case 5:
            if (baseLineX_ == U && w != 0) {
                baseLineX_ = status == 3 ? x + w : x;
                baseLineW_ = w;
            }
            if (baseLineX_ != U) baseLineWBei_ = q.x - baseLineX_;
            break;
        case 9:
            if (basePointMoveStart_.x != U) {
                const cg::Rect r = getMoveNeedInRect();
                const cg::Point e = basePointMoveEnd_;
                // Refuses a point only if it is outside the allowed area and further out than the
                // last accepted one, so a finger already outside can come back. With a right limit
                // of 390 and a press at 395, 397 is refused and 392 accepted. A refusal drops the
                // whole point, both x and y.
                const bool refused = (q.x < r.origin.x && q.x < e.x) ||
                                     (q.x > r.origin.x + r.size.width && q.x > e.x) ||
                                     (q.y < r.origin.y && q.y < e.y) ||
                                     (q.y > r.origin.y + r.size.height && q.y > e.y);
                if (!refused) basePointMoveEnd_ = q;
            }
            break;
        default:
            return;  // 4, -1 and others: nothing, no redraw
    }
    askRedraw();
}

void PSDrawBaseView::setPSSelectViewPressStatusUseEndPoint(cg::Point) {
    resetGestureValues();
    basePointMoveStart_ = basePointMoveEnd_ = maxFloatPoint_;
}

// Tells exePoint whether its base values exist. After a press on a handle without any move they do
// not, and points stay where they are; for status 9 the start call is enough.
bool PSDrawBaseView::gestureValueIsSet() const {
    switch (currentPressStatus_) {
        case 0:
        case 2:
        case 6:
        case 8: return basePointCenter_.x != U;
        case 1:
        case 7: return baseLineY_ != U;
        case 3:
        case 5: return baseLineX_ != U;
        case 9: return basePointMoveStart_.x != U;
        default: return false;
    }
}

cg::Point PSDrawBaseView::exePoint(cg::Point q) const {
    if (!gestureValueIsSet()) return q;
    switch (currentPressStatus_) {
        case 0:
        case 2:
        case 6:
        case 8: {
            const cg::Point c = basePointCenter_, s = basePointStart_, m = basePointMoved_;
            // Product of the distances from the fixed corner to the finger and to the grabbed
            // corner. Dividing the dot and cross products by it gives the cosine and sine of the
            // turn. With c = (0,0), s = (30,40) and m = (60,80), n is 5000, the cosine 1 and the
            // sine 0, so s lands on (60,80), under the finger.
            const double n = baseDisScale_ * baseDisOld_ * baseDisOld_;
            // A finger on the fixed corner collapses the item to that corner.
            if (n == 0) return c;
            const double cosA = ((m.x - c.x) * (s.x - c.x) + (m.y - c.y) * (s.y - c.y)) / n;
            const double sinA = ((m.y - c.y) * (s.x - c.x) - (m.x - c.x) * (s.y - c.y)) / n;
            const double u = baseDisScale_ * (q.x - c.x);
            const double v = baseDisScale_ * (q.y - c.y);
            return {c.x + u * cosA - v * sinA, c.y + u * sinA + v * cosA};
        }
        case 1: return {q.x, q.y + (baseLineY_ - q.y) * (baseLineHBei_ + baseLineH_) / baseLineH_};
        case 7: return {q.x, q.y + (baseLineY_ - q.y) * (baseLineH_ - baseLineHBei_) / baseLineH_};
        case 3: return {q.x + (baseLineX_ - q.x) * (baseLineWBei_ + baseLineW_) / baseLineW_, q.y};
        case 5: return {q.x + (baseLineX_ - q.x) * (baseLineW_ - baseLineWBei_) / baseLineW_, q.y};
        case 9: {
            const cg::Point shift = moveShift();
            return {q.x + shift.x, q.y + shift.y};
        }
        default: return q;
    }
}

cg::Rect PSDrawBaseView::getMoveNeedInRect() const {
    const cg::Rect b = delegateBounds();
    // The margin is a fortieth of the shorter side, 10 for bounds of 400 x 800; getBorderRect uses
    // the same margin.
    const double m = std::min(b.size.width, b.size.height) / 40.0;
    return {b.origin.x + m, b.origin.y + m, b.size.width - 2 * m, b.size.height - 2 * m};
}

// Extends a rectangle far beyond the bounds on each side where it reaches into the margin. In
// bounds of 400 x 800, x = 5 with w = 100 becomes x = -3995 with w = 4100.
cg::Rect PSDrawBaseView::getBorderRect(const cg::Rect& r) const {
    const cg::Rect b = delegateBounds();
    const double W = b.size.width, H = b.size.height;
    const double m = std::min(W, H) / 40.0;
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    if (x < m) {
        x -= 10 * W;
        w += 10 * W;
    }
    if (y < m) {
        y -= 10 * H;
        h += 10 * H;
    }
    // The steps above moved x and widened w by the same amount, so x + w is still the original
    // right edge; the same holds for the bottom.
    if (x + w > W - m) w += 10 * W;
    if (y + h > H - m) h += 10 * H;
    return {x, y, w, h};
}

// ---------------------------------------------------------------- value readers

std::optional<ui::Color> PSDrawBaseView::parsecolorFromXmlString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    auto parts = splitAtCommas(withoutSpaces(*text));
    // Exactly four parts are needed, with alpha first: "255,255,0,0" is opaque red. Any other
    // count yields no colour.
    if (parts.size() != 4) return std::nullopt;
    const float a = static_cast<float>(ns::intValue(parts[0])) / 255.0f;
    const float r = static_cast<float>(ns::intValue(parts[1])) / 255.0f;
    const float g = static_cast<float>(ns::intValue(parts[2])) / 255.0f;
    const float b = static_cast<float>(ns::intValue(parts[3])) / 255.0f;
    return ui::Color::rgba(r, g, b, a);
}

double PSDrawBaseView::parseweightFromXmlString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return 0;
    return ns::intValue(withoutSpaces(*text));
}

// Spaces are kept here, unlike in the colour, weight and point readers.
std::string PSDrawBaseView::parseTextFromXmlString(const std::optional<std::string>& text) {
    return text.value_or(std::string());
}

std::int64_t PSDrawBaseView::parseIntegerFromXmlString(const std::optional<std::string>& text) {
    if (!text) return 0;
    return ns::integerValue(*text);
}

cg::Point PSDrawBaseView::parsePointFromXmlString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    auto parts = splitAtCommas(withoutSpaces(*text));
    // Text without exactly two parts gives (0, 0), which a caller cannot tell from a real point at
    // the origin.
    if (parts.size() != 2) return {};
    return {static_cast<double>(ns::intValue(parts[0])), static_cast<double>(ns::intValue(parts[1]))};
}
