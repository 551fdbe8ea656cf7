#pragma once
// The wheel of one picker component: a vertical scroll view whose content is the rows, one
// rowHeight apart, with insets that let the first and the last row reach the middle band. Only
// the visible rows have views; views that scroll out are kept for reuse. The wheel is its own
// scroll delegate: it moves the end of every drag or flick to a row, and when a motion the
// person started has come to rest it tells the picker which row is in the band.
//
// Private to PickerView. Main thread only.

#include <map>
#include <memory>
#include <vector>

#include "platform/uikit/scrolling/ScrollView.h"

namespace ui {

class Label;
class PickerView;
class TapGestureRecognizer;

class PickerWheel : public ScrollView, private ScrollViewDelegate {
public:
    // `picker` owns the wheel (as a subview) and detaches it before it goes away.
    explicit PickerWheel(PickerView* picker);
    ~PickerWheel() override;

    void detachFromPicker() { picker_ = nullptr; }

    // New row count and height: every row view goes back to the reuse pools and the content
    // is rebuilt (the offset is left to the caller).
    void reloadRows(int rows, double rowHeight);
    // Sets the insets for the current height and the offset for `row` when the wheel is at
    // rest (a motion under way keeps going).
    void placeAtRow(int row);
    // Moves the wheel to `row` from code: no didSelectRow at the end.
    void showRow(int row, bool animated);

    int rows() const { return rows_; }
    double rowHeight() const { return rowHeight_; }
    double offsetForRow(int row) const;
    // The row nearest to the band at offset y, clamped to the rows (-1 without rows).
    int rowAtOffset(double y) const;
    // The row in the band now.
    int rowInBand() const { return rowAtOffset(contentOffset().y); }
    // The view showing the row (delegate view or title label), nullptr when not visible.
    std::shared_ptr<View> viewForRow(int row) const;
    // True while a drag, deceleration or snap the person started has not yet come to rest.
    bool isInUserMotion() const { return userMotion_ || isTracking(); }

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void setFrame(const cg::Rect& frame) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Row {
        std::shared_ptr<View> cell;     // the row's clipping container
        std::shared_ptr<View> content;  // the delegate's view or the title label
        bool isLabel = false;
    };

    // ScrollViewDelegate (the wheel's own).
    void scrollViewWillBeginDragging(ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ScrollView& scrollView, cg::Point velocity,
                                   cg::Point* targetContentOffset) override;
    void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) override;

    void tapped(GestureRecognizer& recognizer);
    // A user motion ended: snap to the nearest row (animated when far off), or report it.
    void settle();
    void restIfIdle();
    void updateInsets();
    void layoutRows();
    void recycle(int row);
    void recycleAll();
    Row makeRow(int row);
    void placeRow(int row, Row& entry);

    PickerView* picker_;
    std::shared_ptr<TapGestureRecognizer> tap_;
    std::map<int, Row> visible_;
    std::vector<std::shared_ptr<View>> reusableViews_;
    std::vector<std::shared_ptr<Label>> reusableLabels_;
    std::vector<std::shared_ptr<View>> reusableCells_;
    int rows_ = 0;
    double rowHeight_ = 32;
    int bandRow_ = -1;  // the row drawn in the band colours
    bool userMotion_ = false;
    bool layingOut_ = false;
};

}  // namespace ui
