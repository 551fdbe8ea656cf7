#pragma once
// ui::PickerView: one or more spinning wheels (components) of rows, side by side; the row that
// rests in the horizontal band across the middle of a wheel is that component's selection.
//
// Data. The data source answers the number of components and of rows in each; the delegate
// answers the widths, the row height, and for each row a title or a view of its own. Both are
// held weakly (or as a plain pointer for an object that is its own data source or delegate).
// The picker asks for its data the first time it needs it (a query, a layout pass, a render)
// and again on reloadAllComponents / reloadComponent; until then a newly set data source or
// delegate is not asked anything.
//
// Look and size. Made with a zero frame the picker takes kDefaultSize (sizeThatFits answers it
// too). Rows are kDefaultRowHeight high unless the delegate says otherwise (the row height of a
// component is asked per component). The components stand side by side, kComponentSpacing apart
// and kComponentSpacing from the picker's sides: with widthForComponent the asked widths (the
// group is centred), otherwise the free width shared equally. Every component is a vertical
// wheel whose selected row sits in the middle band, (height - rowHeight) / 2 from the top (the
// row height of component 0 places the band's lines). The band is marked by two hairlines of
// selectionLineColor(), kSelectionLineWidth thick, across the picker just above and below it
// (always drawn; the showsSelectionIndicator flag is kept for callers). Titles are centred in
// titleFont(), in selectedTitleColor() inside the band and titleColor() above and below it, and
// truncated to the component's width. A row view of the delegate keeps its size when it has one
// (centred in the row, clipped to it) and fills the row when its size is zero.
//
// Rows are views laid out only while visible; a row view that scrolls out is kept and offered
// back to the delegate as reusingView for the next row that scrolls in (viewForRow).
//
// Spinning. A drag on a wheel scrolls it; a flick decelerates; either way the wheel comes to
// rest on a row (the end of the motion is moved to the nearest row). Then the row in the band is
// selected and the delegate gets didSelectRow(row, component), once per spin, also when the wheel
// came back to the row it started on. A tap on a row above or below the band scrolls that row
// into the band (animated) and selects it the same way; a tap on the row already in the band
// does nothing. Nothing spins while userInteractionEnabled is off.
//
// selectRow moves a wheel from code: selectedRowInComponent answers the new row at once, the
// wheel moves at once or over the scroll view's animation, and the delegate is not called. A row
// or component out of range is ignored.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/View.h"

namespace ui {

class PickerView;
class PickerWheel;

// Every method is optional; the defaults answer nothing (no components, no rows).
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& pickerView) {
        (void)pickerView;
        return 0;
    }
    virtual int numberOfRowsInComponent(PickerView& pickerView, int component) {
        (void)pickerView;
        (void)component;
        return 0;
    }
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // The width of a component; nullopt: the equal share.
    virtual std::optional<double> widthForComponent(PickerView& pickerView, int component) {
        (void)pickerView;
        (void)component;
        return std::nullopt;
    }
    // The height of the rows of a component; nullopt: kDefaultRowHeight.
    virtual std::optional<double> rowHeightForComponent(PickerView& pickerView, int component) {
        (void)pickerView;
        (void)component;
        return std::nullopt;
    }
    // The title of a row ("" and no view: an empty row).
    virtual std::string titleForRow(PickerView& pickerView, int row, int component) {
        (void)pickerView;
        (void)row;
        (void)component;
        return {};
    }
    // A view of its own for a row; nullptr: the title is shown. reusingView is a view this
    // delegate returned before for a row that has scrolled out of sight (or nullptr).
    virtual std::shared_ptr<View> viewForRow(PickerView& pickerView, int row, int component,
                                             std::shared_ptr<View> reusingView) {
        (void)pickerView;
        (void)row;
        (void)component;
        (void)reusingView;
        return nullptr;
    }
    // A wheel the person spun (or a row they tapped) came to rest on `row`.
    virtual void didSelectRow(PickerView& pickerView, int row, int component) {
        (void)pickerView;
        (void)row;
        (void)component;
    }
};

class PickerView : public View {
public:
    static constexpr cg::Size kDefaultSize{320, 216};
    static constexpr double kDefaultRowHeight = 32;
    static constexpr double kComponentSpacing = 5;
    static constexpr double kTitleFontSize = 21;
    static constexpr double kSelectionLineWidth = 0.5;
    static Font titleFont() { return Font::systemFont(kTitleFontSize); }
    static Color selectedTitleColor() { return Color::black(); }
    static Color titleColor() { return Color::white(0.6); }
    static Color selectionLineColor() { return Color::white(0.78); }

    PickerView();
    // A zero-sized frame becomes kDefaultSize at the same origin.
    explicit PickerView(const cg::Rect& frame);
    ~PickerView() override;

    // ---------------------------------------------------------------- data
    std::shared_ptr<PickerViewDataSource> dataSource() const;
    void setDataSource(const std::weak_ptr<PickerViewDataSource>& dataSource);
    void setDataSource(PickerViewDataSource* self);
    std::shared_ptr<PickerViewDelegate> delegate() const;
    void setDelegate(const std::weak_ptr<PickerViewDelegate>& delegate);
    void setDelegate(PickerViewDelegate* self);

    // Asks for everything again: components, rows, widths, heights, rows' titles and views.
    // Selections of components that remain are kept (clamped to the new row counts).
    void reloadAllComponents();
    // Asks for the rows of one component again; its selection is kept, clamped to the new count.
    void reloadComponent(int component);

    int numberOfComponents() const;
    int numberOfRowsInComponent(int component) const;
    // The size of one row of the component (its width and row height); zero when out of range.
    cg::Size rowSizeForComponent(int component) const;
    // The view that shows the row now (the delegate's view, or the label with its title), or
    // nullptr when the row is not on screen.
    std::shared_ptr<View> viewForRow(int row, int component) const;

    // ---------------------------------------------------------------- selection
    void selectRow(int row, int component, bool animated);
    // -1 when the component has no rows or does not exist.
    int selectedRowInComponent(int component) const;

    bool showsSelectionIndicator() const { return showsSelectionIndicator_; }
    void setShowsSelectionIndicator(bool on) { showsSelectionIndicator_ = on; }

    // ---------------------------------------------------------------- geometry
    // Where a component's wheel stands, in the picker's coordinates (zero when out of range).
    cg::Rect frameForComponent(int component) const;
    // The middle band, in the picker's coordinates, for the component's row height.
    cg::Rect selectionBandForComponent(int component) const;

    // ---------------------------------------------------------------- view
    cg::Size sizeThatFits(cg::Size size) const override;
    void layoutSubviews() override;
    std::shared_ptr<View> hitTest(cg::Point point, Event* event) override;

private:
    friend class PickerWheel;

    struct Component {
        std::shared_ptr<PickerWheel> wheel;
        int rows = 0;
        int selected = 0;
        double rowHeight = kDefaultRowHeight;
        std::optional<double> width;  // the delegate's answer
    };

    void ensureLoaded() const;
    void load();
    void loadComponent(int component);
    void placeComponents();
    void placeLines();
    // Called by a wheel when the person's motion came to rest on `row`.
    void wheelDidSettle(PickerWheel& wheel, int row);
    int componentIndex(const PickerWheel& wheel) const;
    // The delegate as a plain pointer; a caller keeps delegate() alive while it uses it.
    PickerViewDelegate* currentDelegate() const;

    std::weak_ptr<PickerViewDataSource> dataSource_;
    PickerViewDataSource* selfDataSource_ = nullptr;
    std::weak_ptr<PickerViewDelegate> delegate_;
    PickerViewDelegate* selfDelegate_ = nullptr;

    std::vector<Component> components_;
    std::shared_ptr<View> topLine_;
    std::shared_ptr<View> bottomLine_;
    bool loaded_ = false;
    bool loading_ = false;
    bool showsSelectionIndicator_ = false;
};

}  // namespace ui
