/*
 * Turns a scroll view into one spinning column of rows: it maps offsets to row numbers, keeps
 * views for just the rows in sight, and brings a finished spin to rest on a row. An offset change
 * comes back through contentOffsetDidChange to layoutRows, which recycles rows that left and makes
 * those that came in. Drag ends, taps and animation ends lead to settle, which either animates the
 * rest of the way or reports the row to the picker. userMotion_ links these steps: it stays set
 * until the person's motion has settled, so that moves made from code end without a report.
 */
#include "platform/uikit/scrolling/PickerViewWheel.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/scrolling/PickerView.h"

namespace ui {

namespace {

// An end of motion this close to a row is set exactly without an animation.
constexpr double kSnapTolerance = 0.5;

}  // namespace

PickerWheel::PickerWheel(PickerView* picker) : picker_(picker) {
    // The wheel is its own delegate, handed over as a plain pointer: it holds no shared reference
    // to itself.
    setDelegate(static_cast<ScrollViewDelegate*>(this));
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
    // With one row the offset range is empty; this still lets the wheel be dragged and spring
    // back.
    setAlwaysBounceVertical(true);
    setDecelerationRate(ScrollViewDecelerationRate::Fast);
    setScrollsToTop(false);
    setClipsToBounds(true);
    setBackgroundColor(std::nullopt);
}

PickerWheel::~PickerWheel() = default;

// ---------------------------------------------------------------- rows and offsets

double PickerWheel::offsetForRow(int row) const {
    // With a top inset of 92 and rows 32 high, row 0 rests at offset -92 and row 3 at 96 - 92 = 4.
    return row * rowHeight_ - contentInset().top;
}

// Inverse of offsetForRow, rounded to the nearest row: with inset 92 and height 32, offset 20
// gives 112 / 32 = 3.5, so row 4. Offsets beyond the ends give the first or last row.
int PickerWheel::rowAtOffset(double y) const {
    if (rows_ <= 0) return -1;
    double r = std::round((y + contentInset().top) / rowHeight_);
    return static_cast<int>(std::clamp(r, 0.0, static_cast<double>(rows_ - 1)));
}

void PickerWheel::reloadRows(int rows, double rowHeight) {
    if (!tap_) {
        // Added here rather than in the constructor: the recognizer tracks its view through the
        // view's shared pointer, which does not exist during construction.
        tap_ = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& r) { tapped(r); });
        addGestureRecognizer(tap_);
    }
    // Runs before the count and height change, so no row laid out under the old values stays in
    // visible_.
    recycleAll();
    rows_ = std::max(0, rows);
    rowHeight_ = rowHeight > 0 ? rowHeight : PickerView::kDefaultRowHeight;
    // No row counts as coloured now, so layoutRows sets the label colours afresh once it knows the
    // band row.
    bandRow_ = -1;
    setContentSize({bounds().size.width, rows_ * rowHeight_});
    updateInsets();
    layoutRows();
}

// Pads both ends so that the end rows reach the middle: a wheel 216 high with rows of 32 gets (216
// - 32) / 2 = 92. Rows taller than the wheel get no padding.
void PickerWheel::updateInsets() {
    double pad = std::max(0.0, (bounds().size.height - rowHeight_) / 2);
    EdgeInsets in = contentInset();
    if (in.top != pad || in.bottom != pad) setContentInset({pad, 0, pad, 0});
}

void PickerWheel::setFrame(const cg::Rect& frame) {
    // The base call comes first because the insets and the visible range are computed from the new
    // bounds.
    ScrollView::setFrame(frame);
    setContentSize({frame.size.width, rows_ * rowHeight_});
    updateInsets();
    layoutRows();
}

void PickerWheel::placeAtRow(int row) {
    updateInsets();
    // Setting the offset would stop the running motion and drop its end callback, and settle would
    // not be reached through it.
    if (isInUserMotion() || isAnimatingScroll()) return;
    double y = offsetForRow(std::max(0, row));
    if (contentOffset() != cg::Point{0, y}) setContentOffset({0, y});
    // Needed even when the offset already matched, since then no contentOffsetDidChange arrives.
    layoutRows();
}

void PickerWheel::showRow(int row, bool animated) {
    // Cleared first, so that a spin under way is abandoned unreported and the end of this
    // animation does not reach settle. The row is used as given, without clamping.
    userMotion_ = false;
    updateInsets();
    setContentOffset({0, offsetForRow(row)}, animated);
    layoutRows();
}

// ---------------------------------------------------------------- row views

std::shared_ptr<View> PickerWheel::viewForRow(int row) const {
    auto it = visible_.find(row);
    return it == visible_.end() ? nullptr : it->second.content;
}

void PickerWheel::contentOffsetDidChange() {
    layoutRows();
}

void PickerWheel::layoutRows() {
    if (layingOut_) return;  // a delegate's view may move things while it is asked
    layingOut_ = true;
    // This empty range stands when there are no rows or no height, and then all row views are
    // recycled.
    int first = 0, last = -1;
    if (rows_ > 0 && bounds().size.height > 0) {
        cg::Rect b = bounds();
        // At offset 4 with height 216 and rows of 32, first is 0 and last is ceil(220 / 32) - 1 =
        // 6. The ceil minus one leaves out a row that merely touches the bottom edge.
        first = std::max(0, static_cast<int>(std::floor(b.origin.y / rowHeight_)));
        last =
            std::min(rows_ - 1, static_cast<int>(std::ceil((b.origin.y + b.size.height) / rowHeight_)) - 1);
    }
    for (auto it = visible_.begin(); it != visible_.end();) {
        int row = it->first;
        // Stepped on before recycle erases the entry, which would invalidate an iterator still
        // pointing at it.
        ++it;
        if (row < first || row > last) recycle(row);
    }
    int band = rowInBand();
    for (int row = first; row <= last; ++row) {
        auto it = visible_.find(row);
        if (it == visible_.end()) it = visible_.emplace(row, makeRow(row)).first;
        placeRow(row, it->second);
    }
    if (band != bandRow_) {
        bandRow_ = band;
        for (auto& [row, entry] : visible_) {
            if (!entry.isLabel) continue;
            static_cast<Label&>(*entry.content)
                .setTextColor(row == band ? PickerView::selectedTitleColor() : PickerView::titleColor());
        }
    }
    layingOut_ = false;
}

PickerWheel::Row PickerWheel::makeRow(int row) {
    Row entry;
    if (!reusableCells_.empty()) {
        entry.cell = std::move(reusableCells_.back());
        reusableCells_.pop_back();
    } else {
        entry.cell = std::make_shared<View>();
        entry.cell->setClipsToBounds(true);
        entry.cell->setUserInteractionEnabled(false);  // taps and drags belong to the wheel
        entry.cell->setBackgroundColor(std::nullopt);
    }
    int component = picker_ ? picker_->componentIndex(*this) : -1;
    // Holds a shared reference for the calls below, as currentDelegate gives just a plain pointer.
    auto keepDelegate = picker_ ? picker_->delegate() : nullptr;
    PickerViewDelegate* delegate = picker_ ? picker_->currentDelegate() : nullptr;
    if (delegate) {
        std::shared_ptr<View> reusing;
        if (!reusableViews_.empty()) {
            reusing = std::move(reusableViews_.back());
            reusableViews_.pop_back();
        }
        entry.content = delegate->viewForRow(*picker_, row, component, reusing);
        // An offered view that the delegate did not use goes back to the pool; one it returned is
        // now in this row.
        if (reusing && entry.content != reusing) reusableViews_.push_back(std::move(reusing));
    }
    if (!entry.content) {
        std::shared_ptr<Label> label;
        if (!reusableLabels_.empty()) {
            label = std::move(reusableLabels_.back());
            reusableLabels_.pop_back();
        } else {
            label = std::make_shared<Label>();
            label->setFont(PickerView::titleFont());
            label->setTextAlignment(TextAlignment::Center);
            label->setLineBreakMode(LineBreakMode::TruncatingTail);
            label->setBackgroundColor(std::nullopt);
        }
        label->setText(delegate ? delegate->titleForRow(*picker_, row, component) : std::string());
        // bandRow_ may still name the previous band row here; layoutRows recolours the labels
        // afterwards if it changed.
        label->setTextColor(row == bandRow_ ? PickerView::selectedTitleColor() : PickerView::titleColor());
        entry.content = label;
        entry.isLabel = true;
    }
    entry.content->removeFromSuperview();
    entry.cell->addSubview(entry.content);
    addSubview(entry.cell);
    return entry;
}

void PickerWheel::placeRow(int row, Row& entry) {
    double w = bounds().size.width;
    entry.cell->setFrame({0, row * rowHeight_, w, rowHeight_});
    if (entry.isLabel) {
        entry.content->setFrame({0, 0, w, rowHeight_});
        return;
    }
    // A view of 100 by 20 in a row of 310 by 32 is placed at (105, 6); one with no size takes the
    // whole row.
    cg::Rect f = entry.content->frame();
    if (f.size.width <= 0 && f.size.height <= 0) {
        entry.content->setFrame({0, 0, w, rowHeight_});
    } else {
        entry.content->setFrame(
            {(w - f.size.width) / 2, (rowHeight_ - f.size.height) / 2, f.size.width, f.size.height});
    }
}

void PickerWheel::recycle(int row) {
    auto it = visible_.find(row);
    if (it == visible_.end()) return;
    Row entry = std::move(it->second);
    visible_.erase(it);
    entry.content->removeFromSuperview();
    entry.cell->removeFromSuperview();
    if (entry.isLabel) {
        reusableLabels_.push_back(std::static_pointer_cast<Label>(entry.content));
    } else {
        reusableViews_.push_back(std::move(entry.content));
    }
    reusableCells_.push_back(std::move(entry.cell));
}

void PickerWheel::recycleAll() {
    while (!visible_.empty()) recycle(visible_.begin()->first);
}

// ---------------------------------------------------------------- motion

void PickerWheel::scrollViewWillBeginDragging(ScrollView& scrollView) {
    (void)scrollView;
    userMotion_ = true;
}

void PickerWheel::scrollViewWillEndDragging(ScrollView& scrollView, cg::Point velocity,
                                            cg::Point* targetContentOffset) {
    (void)scrollView;
    (void)velocity;
    // The end point written here is where the deceleration stops, so a flick slows down right onto
    // a row: a projected 20 becomes row 4, offset 36 (inset 92, height 32).
    if (!targetContentOffset || rows_ <= 0) return;
    targetContentOffset->x = 0;
    targetContentOffset->y = offsetForRow(rowAtOffset(targetContentOffset->y));
}

void PickerWheel::scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {
    (void)scrollView;
    // Without a deceleration no later end callback would come, so the wheel settles now.
    if (!willDecelerate) settle();
}

void PickerWheel::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    (void)scrollView;
    settle();
}

void PickerWheel::scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {
    (void)scrollView;
    // Animations started by showRow end here too; their flag is clear, so they are not reported.
    if (userMotion_) settle();
}

void PickerWheel::settle() {
    // Also reached without a drag, so it is set here; otherwise the end of the snap below would be
    // ignored.
    userMotion_ = true;
    if (rows_ <= 0) {
        userMotion_ = false;
        return;
    }
    int row = rowInBand();
    double target = offsetForRow(row);
    double y = contentOffset().y;
    if (std::abs(y - target) > kSnapTolerance || contentOffset().x != 0) {
        // Comes back here from scrollViewDidEndScrollingAnimation.
        setContentOffset({0, target}, true);
        return;
    }
    if (y != target) setContentOffset({0, target});
    // Cleared before the report, so that code answering it can move the wheel as one that has
    // finished its spin.
    userMotion_ = false;
    if (picker_) picker_->wheelDidSettle(*this, row);
}

void PickerWheel::tapped(GestureRecognizer& recognizer) {
    if (rows_ <= 0 || isDragging()) return;
    if (userMotion_) {
        // The finger stopped a spinning wheel: it comes to rest on the nearest row, wherever
        // the finger was.
        settle();
        return;
    }
    // The wheel's own coordinates include the offset, so y is a place in the content: y = 100 with
    // rows of 32 is row 3.
    double y = recognizer.locationInView(this).y;
    int row = static_cast<int>(std::floor(y / rowHeight_));
    if (row < 0 || row >= rows_) return;
    double target = offsetForRow(row);
    if (std::abs(contentOffset().y - target) <= kSnapTolerance) return;  // the row in the band
    userMotion_ = true;
    setContentOffset({0, target}, true);
}

// A touch that stopped a deceleration and lifted without a drag or a tap leaves the wheel
// between rows; it still has to come to rest on one.
void PickerWheel::restIfIdle() {
    // A deceleration or animation still running settles through its own end callback; settling
    // here would cut it short.
    if (userMotion_ && !isTracking() && !isDragging() && !isDecelerating() && !isAnimatingScroll()) settle();
}

void PickerWheel::touchesEnded(const TouchSet& touches, Event* event) {
    ScrollView::touchesEnded(touches, event);
    restIfIdle();
}

void PickerWheel::touchesCancelled(const TouchSet& touches, Event* event) {
    ScrollView::touchesCancelled(touches, event);
    restIfIdle();
}

}  // namespace ui
