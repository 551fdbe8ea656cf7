/*
 * Lays out one spinning wheel per component side by side, with two thin lines framing the selected
 * row. Counts, widths and row heights are pulled from the data source and delegate and cached in
 * components_. Replacing either one only clears loaded_ and asks for layout; the next query or
 * layout pass then runs load(). Selection flows two ways: selectRow() stores a row and moves the
 * wheel, while a wheel that comes to rest calls wheelDidSettle(), which stores its row and tells
 * the delegate.
 */
#include "platform/uikit/scrolling/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/scrolling/PickerViewWheel.h"

namespace ui {

namespace {

// The default size applies only when both sides are zero; a frame with one zero side is kept as
// given. The origin survives either way.
cg::Rect pickerFrame(const cg::Rect& frame) {
    if (frame.size.width == 0 && frame.size.height == 0) return {frame.origin, PickerView::kDefaultSize};
    return frame;
}

}  // namespace

PickerView::PickerView() : PickerView(cg::Rect{}) {}

// The lines are only created here; placeLines() adds them to the view. They take no touches, so a
// touch on a line can reach what lies beneath.
PickerView::PickerView(const cg::Rect& frame) : View(pickerFrame(frame)) {
    topLine_ = std::make_shared<View>();
    bottomLine_ = std::make_shared<View>();
    for (auto* line : {&topLine_, &bottomLine_}) {
        (*line)->setBackgroundColor(selectionLineColor());
        (*line)->setUserInteractionEnabled(false);
    }
}

// Wheels are shared objects built with a raw pointer to this picker and may outlive it, so each is
// detached first.
PickerView::~PickerView() {
    for (auto& c : components_) c.wheel->detachFromPicker();
}

// ---------------------------------------------------------------- data source and delegate

std::shared_ptr<PickerViewDataSource> PickerView::dataSource() const {
    return dataSource_.lock();
}

// At most one of the weak and raw sources is set, because each setter clears the other.
// components_ stays as it is until the next load, so selected rows can carry over.
void PickerView::setDataSource(const std::weak_ptr<PickerViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    selfDataSource_ = nullptr;
    loaded_ = false;
    setNeedsLayout();
}

// A raw pointer keeps nothing alive: the object must last as long as it is set here. Null leaves
// no source, and the next load then gives zero components.
void PickerView::setDataSource(PickerViewDataSource* self) {
    dataSource_.reset();
    selfDataSource_ = self;
    loaded_ = false;
    setNeedsLayout();
}

std::shared_ptr<PickerViewDelegate> PickerView::delegate() const {
    return delegate_.lock();
}

void PickerView::setDelegate(const std::weak_ptr<PickerViewDelegate>& delegate) {
    delegate_ = delegate;
    selfDelegate_ = nullptr;
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(PickerViewDelegate* self) {
    delegate_.reset();
    selfDelegate_ = self;
    loaded_ = false;
    setNeedsLayout();
}

PickerViewDelegate* PickerView::currentDelegate() const {
    if (selfDelegate_) return selfDelegate_;
    return delegate_.lock().get();
}

// ---------------------------------------------------------------- loading

void PickerView::ensureLoaded() const {
    // A const query may be the first to need the data, hence the cast. loading_ stops a source or
    // delegate that queries the picker from inside a callback from starting a second load.
    if (!loaded_ && !loading_) const_cast<PickerView*>(this)->load();
}

void PickerView::load() {
    loading_ = true;
    auto keepSource = dataSource_.lock();
    PickerViewDataSource* source = selfDataSource_ ? selfDataSource_ : keepSource.get();
    int count = source ? std::max(0, source->numberOfComponentsInPickerView(*this)) : 0;

    // Surplus wheels go from the end, so the remaining ones keep their index and selected row:
    // going from three components to two leaves 0 and 1 in place.
    while (static_cast<int>(components_.size()) > count) {
        components_.back().wheel->detachFromPicker();
        components_.back().wheel->removeFromSuperview();
        components_.pop_back();
    }
    while (static_cast<int>(components_.size()) < count) {
        Component c;
        c.wheel = std::make_shared<PickerWheel>(this);
        // Inserting at the component's own index puts a new wheel below the selection lines
        // already in the view.
        insertSubview(c.wheel, components_.size());
        components_.push_back(std::move(c));
    }
    for (int i = 0; i < count; ++i) loadComponent(i);
    // loaded_ must be set before placing: frameForComponent() calls ensureLoaded(), which would
    // otherwise start load() again without end.
    loaded_ = true;
    loading_ = false;
    placeComponents();
    placeLines();
}

void PickerView::loadComponent(int component) {
    auto keepSource = dataSource_.lock();
    auto keepDelegate = delegate_.lock();
    PickerViewDataSource* source = selfDataSource_ ? selfDataSource_ : keepSource.get();
    PickerViewDelegate* delegate = selfDelegate_ ? selfDelegate_ : keepDelegate.get();

    Component& c = components_[static_cast<std::size_t>(component)];
    c.rows = source ? std::max(0, source->numberOfRowsInComponent(*this, component)) : 0;
    c.width = delegate ? delegate->widthForComponent(*this, component) : std::nullopt;
    std::optional<double> height =
        delegate ? delegate->rowHeightForComponent(*this, component) : std::nullopt;
    // A missing, zero or negative height falls back to the default.
    c.rowHeight = height && *height > 0 ? *height : kDefaultRowHeight;
    // A selection past the new end moves to the last row: 7 becomes 4 when five rows remain. Zero
    // rows are handled apart because std::clamp needs an upper bound that is not below the lower
    // one.
    c.selected = c.rows == 0 ? 0 : std::clamp(c.selected, 0, c.rows - 1);
    c.wheel->reloadRows(c.rows, c.rowHeight);
}

void PickerView::reloadAllComponents() {
    loaded_ = false;
    load();
}

void PickerView::reloadComponent(int component) {
    if (!loaded_) {
        load();
        return;
    }
    if (component < 0 || component >= static_cast<int>(components_.size())) return;
    loadComponent(component);
    // Every wheel is placed again, since a new width for one component shifts the others.
    placeComponents();
    placeLines();
}

// ---------------------------------------------------------------- layout

cg::Rect PickerView::frameForComponent(int component) const {
    ensureLoaded();
    int n = static_cast<int>(components_.size());
    if (component < 0 || component >= n) return {};
    cg::Rect b = bounds();
    double given = 0;
    int shared = 0;
    for (const auto& c : components_) {
        if (c.width) {
            given += std::max(0.0, *c.width);
        } else {
            ++shared;
        }
    }
    // The n + 1 gaps include both margins. Supposing a spacing of 5, a view 320 wide and three
    // components, the first given 100: 200 is free, so the others get 100 each. The total is 310,
    // x starts at 5, and component 1 sits at 110.
    double free = b.size.width - (n + 1) * kComponentSpacing - given;
    double share = shared > 0 ? std::max(0.0, free / shared) : 0;
    auto widthOf = [&](const Component& c) { return c.width ? std::max(0.0, *c.width) : share; };
    double total = (n - 1) * kComponentSpacing;
    for (const auto& c : components_) total += widthOf(c);
    // Centring also covers given widths that do not fill the view; if they exceed it, x turns
    // negative and the row overhangs both sides equally.
    double x = (b.size.width - total) / 2;
    for (int i = 0; i < component; ++i)
        x += widthOf(components_[static_cast<std::size_t>(i)]) + kComponentSpacing;
    return {x, 0, widthOf(components_[static_cast<std::size_t>(component)]), b.size.height};
}

cg::Rect PickerView::selectionBandForComponent(int component) const {
    ensureLoaded();
    // An index out of range gets the default height, so placeLines() can ask for component 0 even
    // when there are none.
    double h = kDefaultRowHeight;
    if (component >= 0 && component < static_cast<int>(components_.size())) {
        h = components_[static_cast<std::size_t>(component)].rowHeight;
    }
    cg::Rect b = bounds();
    return {0, (b.size.height - h) / 2, b.size.width, h};
}

void PickerView::placeComponents() {
    for (int i = 0; i < static_cast<int>(components_.size()); ++i) {
        Component& c = components_[static_cast<std::size_t>(i)];
        c.wheel->setFrame(frameForComponent(i));
        c.wheel->placeAtRow(c.selected);
    }
}

void PickerView::placeLines() {
    cg::Rect band = selectionBandForComponent(0);
    double w = kSelectionLineWidth;
    // Just outside the band, so that they never cover the selected row.
    topLine_->setFrame({0, band.origin.y - w, band.size.width, w});
    bottomLine_->setFrame({0, band.origin.y + band.size.height, band.size.width, w});
    // The lines stay on top of the wheels.
    for (const auto& line : {topLine_, bottomLine_}) {
        if (line->superview().get() == this) {
            bringSubviewToFront(line);
        } else {
            addSubview(line);
        }
    }
}

// A cleared loaded_ takes effect here if no query came sooner. Placing runs even when nothing was
// loaded, because the bounds may have changed.
void PickerView::layoutSubviews() {
    ensureLoaded();
    placeComponents();
    placeLines();
}

cg::Size PickerView::sizeThatFits(cg::Size size) const {
    (void)size;
    return kDefaultSize;
}

std::shared_ptr<View> PickerView::hitTest(cg::Point point, Event* event) {
    auto hit = View::hitTest(point, event);
    // Only a hit on the picker itself is redirected; a hit inside a wheel, or none at all, is
    // returned as it is.
    if (hit.get() != this) return hit;
    // A touch between two wheels or in a margin goes to the nearest wheel.
    std::shared_ptr<View> nearest;
    double best = 0;
    for (const auto& c : components_) {
        cg::Rect f = c.wheel->frame();
        double d = point.x < f.origin.x ? f.origin.x - point.x
                                        : std::max(0.0, point.x - (f.origin.x + f.size.width));
        // The distance is horizontal only, and zero within a wheel's width. The strict comparison
        // gives a tie to the earlier component.
        if (!nearest || d < best) {
            nearest = c.wheel;
            best = d;
        }
    }
    // Touches farther away than one spacing stay with the picker, as do those whose nearest wheel
    // has interaction disabled; the next nearest is not tried.
    if (nearest && nearest->isUserInteractionEnabled() && best <= kComponentSpacing) return nearest;
    return hit;
}

// ---------------------------------------------------------------- queries

int PickerView::numberOfComponents() const {
    ensureLoaded();
    return static_cast<int>(components_.size());
}

int PickerView::numberOfRowsInComponent(int component) const {
    ensureLoaded();
    if (component < 0 || component >= static_cast<int>(components_.size())) return 0;
    return components_[static_cast<std::size_t>(component)].rows;
}

cg::Size PickerView::rowSizeForComponent(int component) const {
    ensureLoaded();
    if (component < 0 || component >= static_cast<int>(components_.size())) return {};
    return {frameForComponent(component).size.width,
            components_[static_cast<std::size_t>(component)].rowHeight};
}

std::shared_ptr<View> PickerView::viewForRow(int row, int component) const {
    ensureLoaded();
    if (component < 0 || component >= static_cast<int>(components_.size())) return nullptr;
    return components_[static_cast<std::size_t>(component)].wheel->viewForRow(row);
}

// ---------------------------------------------------------------- selection

void PickerView::selectRow(int row, int component, bool animated) {
    ensureLoaded();
    if (component < 0 || component >= static_cast<int>(components_.size())) return;
    Component& c = components_[static_cast<std::size_t>(component)];
    if (row < 0 || row >= c.rows) return;
    // The row is stored before the wheel moves, so selectedRowInComponent() reports it at once,
    // even during an animation. A row out of range was ignored above, not clamped.
    c.selected = row;
    c.wheel->showRow(row, animated);
}

int PickerView::selectedRowInComponent(int component) const {
    ensureLoaded();
    if (component < 0 || component >= static_cast<int>(components_.size())) return -1;
    const Component& c = components_[static_cast<std::size_t>(component)];
    // An empty component stores 0 as its selection, so the row count decides whether to report -1.
    return c.rows == 0 ? -1 : c.selected;
}

int PickerView::componentIndex(const PickerWheel& wheel) const {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (components_[i].wheel.get() == &wheel) return static_cast<int>(i);
    }
    return -1;
}

void PickerView::wheelDidSettle(PickerWheel& wheel, int row) {
    int component = componentIndex(wheel);
    if (component < 0 || row < 0) return;
    Component& c = components_[static_cast<std::size_t>(component)];
    // A row that no longer exists after a reload is dropped.
    if (row >= c.rows) return;
    // Stored before the delegate is called, so that a delegate asking for the selection gets the
    // new row.
    c.selected = row;
    auto self = sharedView();  // the delegate may drop the picker
    auto keepDelegate = delegate_.lock();
    PickerViewDelegate* delegate = selfDelegate_ ? selfDelegate_ : keepDelegate.get();
    // This call stays last: the delegate may reload the picker and shrink components_, which would
    // leave c dangling.
    if (delegate) delegate->didSelectRow(*this, row, component);
}

}  // namespace ui
