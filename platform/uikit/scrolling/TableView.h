#pragma once
// ui::TableView: a vertical list of rows grouped in sections, drawn by reusable cells.
//
// Model. reloadData() asks the data source for the number of sections and of rows in each, and
// the delegate for every row, header and footer height at once (estimated heights are kept but
// not used: every height is computed exactly). The content is laid out top to bottom:
//     tableHeaderView, then for each section: header, rows, footer; then tableFooterView.
// contentSize is (width, total height). The table's counts (numberOfSections(),
// numberOfRowsInSection()) are the ones read at the last reload or update, not the data
// source's.
//
// Standard heights (used when the delegate answers nullopt and the table's value is automatic):
//   rows              rowHeight (44)
//   Plain             a section header is 28 when it has a title or a view, else 0; footers alike.
//   Grouped / Inset   a header with a title 38 (55 for the first section: 17 more above it),
//                     without a title 18 (35 for the first section); a header view without a
//                     title counts as a title. A footer with a title is the title's height
//                     (13 pt text wrapped to the width less 2 x 20) + 16, without one 17.
//                     A footer view without a title takes its own height, at least 17.
// An explicit sectionHeaderHeight / sectionFooterHeight (>= 0) replaces the standard height (in a
// plain table only for sections with a title or a view). The delegate's height wins over both.
// The delegate's header or footer view is asked for while measuring only when the height is
// automatic and there is no title; a reusable header-footer view made then goes straight back
// to its pool (the delegate is asked again when the section shows), any other is shown first.
//
// Styles. Plain: white background, cells full width, section headers float: a header sticks
// to the top of the visible area while its section is under it and is pushed up by the next
// header. Grouped: the grouped background (RGB 242 242 247), cells full width, headers scroll
// with the content. InsetGrouped: as Grouped, with cells inset 20 points on each side (the cell
// draws its rounded first and last rows from its placement). Separator lines below the last
// row of a plain table (in the empty space) are not drawn.
//
// Tiling. Cells exist only for rows that intersect the visible bounds. Layout runs in
// layoutSubviews and whenever the content offset changes. A cell about to show gets its frame,
// placement, selected and editing state, then willDisplayCell; a cell that leaves gets
// didEndDisplayingCell, is removed from the table and goes to the pool of its reuse identifier.
// dequeueReusableCellWithIdentifier hands out a pooled cell (after prepareForReuse). Cells are
// direct subviews of the table, below the section headers and footers, which are below the
// section index strip.
//
// Updates. insert/delete/reload/move of rows and sections, alone or between beginUpdates /
// endUpdates (or in performBatchUpdates), are checked against the data source's new counts:
// new count = old count + inserted - deleted (moves in and out counted too). A mismatch is a
// programming error; where the platform raises, this table writes one line to stderr and
// falls back to reloadData. The model (cells, frames, content size) is final at once; inserted
// and reloaded cells fade in (0.25 s) unless the animation is None.
//
// Selection. A tap on a row (delivered through the scroll view's delayed content touches)
// highlights it on touch down (shouldHighlight, then the cell's setHighlighted, didHighlight);
// on lift: didUnhighlight, willSelectRow (nullopt cancels, another path redirects), in single
// selection willDeselectRow/didDeselectRow of the row selected before, the cell's
// setSelected(true), didSelectRow. A tap on the selected row in single selection selects it
// again (willSelect/didSelect). With multiple selection a tap on a selected row deselects it
// (willDeselect/didDeselect). No selection while allowsSelection is off, nor while editing
// unless allowsSelectionDuringEditing. A drag that scrolls cancels the highlight and selects
// nothing. Controls inside cells keep their taps. selectRowAtIndexPath / deselectRowAtIndexPath
// call no delegate method.
//
// Editing. canEditRowAtIndexPath answers false by default (a data source that deletes rows
// must answer true). A leftward horizontal drag on an editable row whose editing style is
// Delete (outside editing mode) shows the cell's delete confirmation: willBeginEditingRow,
// then showDeleteConfirmation(titleForDeleteConfirmationButton). Tapping the button calls
// commitEditingStyle(Delete, path) and then didEndEditingRow; a tap elsewhere in the table or a
// scroll hides it (didEndEditingRow) and selects nothing. setEditing(true) puts every visible
// and later cell in editing with its editing style (None for rows that cannot be edited); a tap
// on the editing control shows the confirmation. Reordering rows by dragging is not supported
// (moveRowAtIndexPath moves a row in code).
//
// Cells as they appear get their editing style (None for rows that cannot be edited), the
// delegate's shouldIndentWhileEditing and, when it is not 0, its indentation level (a level the
// data source set on the cell is kept otherwise).
//
// Scrolling to a row (scrollToRowAtIndexPath) in a plain table keeps the row below its
// section's floating header: Top puts the row right under the header. The offset is clamped to
// the scrollable range.
//
// Section index. When sectionIndexTitlesForTableView is not empty and the table has at least
// sectionIndexMinimumDisplayRowCount rows, a strip 16 points wide at the right edge of the
// visible area shows the titles (small bold, sectionIndexColor or the tint). A tap or a drag on
// it asks sectionForSectionIndexTitle and scrolls, without animation, so that the section's
// header is at the top. Cells are narrowed by the strip's width.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableViewTypes.h"

namespace ui {

class TableView;
class TableViewCell;
class TableViewHeaderFooterView;

// The table's source of sections, rows and cells. Every method but numberOfRowsInSection and
// cellForRowAtIndexPath is optional.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;

    virtual long numberOfSectionsInTableView(TableView& tableView) {
        (void)tableView;
        return 1;
    }
    virtual long numberOfRowsInSection(TableView& tableView, long section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;
    // "" = no title.
    virtual std::string titleForHeaderInSection(TableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return {};
    }
    virtual std::string titleForFooterInSection(TableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return {};
    }

    // False by default: a data source that lets rows be deleted answers true.
    virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return false;
    }
    virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                    const IndexPath& indexPath) {
        (void)tableView;
        (void)style;
        (void)indexPath;
    }
    // Kept for screens that declare them; rows are not reordered by dragging.
    virtual bool canMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return false;
    }
    virtual void moveRowAtIndexPath(TableView& tableView, const IndexPath& from, const IndexPath& to) {
        (void)tableView;
        (void)from;
        (void)to;
    }

    // Empty = no section index.
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& tableView) {
        (void)tableView;
        return {};
    }
    virtual long sectionForSectionIndexTitle(TableView& tableView, const std::string& title, long index) {
        (void)tableView;
        (void)title;
        return index;
    }
};

// Every method is optional; the defaults answer "use the table's value".
class TableViewDelegate : public ScrollViewDelegate {
public:
    // ---------------------------------------------------------------- heights (nullopt: the table's)
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }
    virtual std::optional<double> heightForFooterInSection(TableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return std::nullopt;
    }

    // ---------------------------------------------------------------- header and footer views
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return nullptr;
    }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return nullptr;
    }

    // ---------------------------------------------------------------- display
    virtual void willDisplayCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {
        (void)tableView;
        (void)cell;
        (void)indexPath;
    }
    virtual void didEndDisplayingCell(TableView& tableView, TableViewCell& cell, const IndexPath& indexPath) {
        (void)tableView;
        (void)cell;
        (void)indexPath;
    }
    virtual void willDisplayHeaderView(TableView& tableView, View& view, long section) {
        (void)tableView;
        (void)view;
        (void)section;
    }
    virtual void willDisplayFooterView(TableView& tableView, View& view, long section) {
        (void)tableView;
        (void)view;
        (void)section;
    }

    // ---------------------------------------------------------------- highlight and selection
    virtual bool shouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return true;
    }
    virtual void didHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual void didUnhighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    // The row to select instead (default: the same); nullopt cancels.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView,
                                                              const IndexPath& indexPath) {
        (void)tableView;
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tableView,
                                                                const IndexPath& indexPath) {
        (void)tableView;
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }

    // ---------------------------------------------------------------- editing
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView,
                                                                    const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return "Delete";
    }
    virtual void willBeginEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    // The row whose editing ended; after a delete, the path the deleted row had.
    virtual void didEndEditingRowAtIndexPath(TableView& tableView,
                                             const std::optional<IndexPath>& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return true;
    }
    virtual long indentationLevelForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
        (void)tableView;
        (void)indexPath;
        return 0;
    }
};

class TableView : public ScrollView {
public:
    // Standard section header and footer heights (see the top of this file).
    static constexpr double kPlainHeaderHeight = 28.0;
    static constexpr double kGroupedHeaderWithTitle = 38.0;
    static constexpr double kGroupedHeaderWithoutTitle = 18.0;
    static constexpr double kGroupedFirstHeaderExtra = 17.0;
    static constexpr double kGroupedFooterWithoutTitle = 17.0;
    static constexpr double kGroupedFooterTitlePadding = 16.0;
    static constexpr double kInsetGroupedMargin = 20.0;
    static constexpr double kSectionIndexWidth = 16.0;

    explicit TableView(const cg::Rect& frame, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    // ---------------------------------------------------------------- data source and delegate
    // Held weakly. The raw-pointer setters are for an object that is its own data source or
    // delegate and outlives the table. setDelegate also makes it the scroll view's delegate.
    std::shared_ptr<TableViewDataSource> dataSource() const;
    void setDataSource(const std::weak_ptr<TableViewDataSource>& dataSource);
    void setDataSource(TableViewDataSource* self);
    std::shared_ptr<TableViewDelegate> tableDelegate() const;
    void setDelegate(const std::weak_ptr<TableViewDelegate>& delegate);
    void setDelegate(TableViewDelegate* self);

    // ---------------------------------------------------------------- metrics
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // kTableViewAutomaticDimension (the default): the standard heights.
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double height);
    // Kept, not used (heights are always computed exactly).
    double estimatedRowHeight() const { return estimatedRowHeight_; }
    void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
    double estimatedSectionHeaderHeight() const { return estimatedSectionHeaderHeight_; }
    void setEstimatedSectionHeaderHeight(double height) { estimatedSectionHeaderHeight_ = height; }
    double estimatedSectionFooterHeight() const { return estimatedSectionFooterHeight_; }
    void setEstimatedSectionFooterHeight(double height) { estimatedSectionFooterHeight_ = height; }

    // ---------------------------------------------------------------- appearance
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(const EdgeInsets& inset);
    bool cellLayoutMarginsFollowReadableWidth() const { return followsReadableWidth_; }
    void setCellLayoutMarginsFollowReadableWidth(bool on) { followsReadableWidth_ = on; }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const std::shared_ptr<View>& view);
    // The table's background colour for a style: white, or the grouped grey.
    static Color standardBackgroundColor(TableViewStyle style);

    // ---------------------------------------------------------------- section index
    // nullopt: the tint colour / clear.
    std::optional<Color> sectionIndexColor() const { return sectionIndexColor_; }
    void setSectionIndexColor(const std::optional<Color>& color);
    std::optional<Color> sectionIndexBackgroundColor() const { return sectionIndexBackgroundColor_; }
    void setSectionIndexBackgroundColor(const std::optional<Color>& color);
    long sectionIndexMinimumDisplayRowCount() const { return sectionIndexMinimumDisplayRowCount_; }
    void setSectionIndexMinimumDisplayRowCount(long count);
    // The strip while shown (nullptr otherwise), in the table's coordinates.
    std::shared_ptr<View> sectionIndexView() const;
    // The titles shown by the strip (empty while it is hidden).
    std::vector<std::string> sectionIndexTitles() const;

    // ---------------------------------------------------------------- selection settings
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on);
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on);
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on);
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool on);
    bool remembersLastFocusedIndexPath() const { return remembersLastFocusedIndexPath_; }
    void setRemembersLastFocusedIndexPath(bool on) { remembersLastFocusedIndexPath_ = on; }

    // ---------------------------------------------------------------- editing
    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);
    // The row showing its delete confirmation, if any.
    std::optional<IndexPath> indexPathForRowShowingDeleteConfirmation() const;

    // ---------------------------------------------------------------- data
    void reloadData();
    void reloadSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation);
    void insertSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    void deleteSections(const std::vector<long>& sections, TableViewRowAnimation animation);
    void moveRowAtIndexPath(const IndexPath& from, const IndexPath& to);
    void moveSection(long from, long to);
    // Changes between these are applied together at endUpdates (calls nest).
    void beginUpdates();
    void endUpdates();
    // beginUpdates, updates(), endUpdates; the completion runs from the main run loop once the
    // update animations ended (true) or at once after a fallback reload (false).
    void performBatchUpdates(const std::function<void()>& updates,
                             std::function<void(bool finished)> completion = {});

    // ---------------------------------------------------------------- reuse
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;
    using HeaderFooterFactory =
        std::function<std::shared_ptr<TableViewHeaderFooterView>(const std::string& reuseIdentifier)>;
    // A pooled cell, else one made by the registered factory, else nullptr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // Always a cell: pooled, else made by the registered factory. Without a registration this
    // is a programming error: a Default cell with the identifier is made and a line written to
    // stderr.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                     const IndexPath& indexPath);
    void registerCellClass(const std::string& identifier, CellFactory factory);
    void registerHeaderFooterViewClass(const std::string& identifier, HeaderFooterFactory factory);
    // Pooled or made by the registered factory; nullptr when neither.
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(
        const std::string& identifier);

    // ---------------------------------------------------------------- queries
    long numberOfSections() const;
    long numberOfRowsInSection(long section) const;
    // Content coordinates. Out of range: Rect::zero() (the platform's answer for a bad section;
    // a bad row is a programming error there).
    cg::Rect rectForSection(long section) const;
    cg::Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    cg::Rect rectForHeaderInSection(long section) const;
    cg::Rect rectForFooterInSection(long section) const;
    // Point and rect in content coordinates (the table's bounds coordinates).
    std::optional<IndexPath> indexPathForRowAtPoint(cg::Point point) const;
    std::vector<IndexPath> indexPathsForRowsInRect(const cg::Rect& rect) const;
    // The visible cell of the row, else nullptr.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // In row order.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The header/footer view shown for the section (a TableViewHeaderFooterView made for a title
    // or returned by the delegate), nullptr when not visible or not such a view.
    std::shared_ptr<TableViewHeaderFooterView> headerViewForSection(long section) const;
    std::shared_ptr<TableViewHeaderFooterView> footerViewForSection(long section) const;
    // Any view shown as the section's header/footer (including a delegate's plain View).
    std::shared_ptr<View> visibleHeaderViewForSection(long section) const;
    std::shared_ptr<View> visibleFooterViewForSection(long section) const;

    // ---------------------------------------------------------------- scrolling
    // None: the least move that shows the row (nothing when it is fully visible).
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    void scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated);

    // ---------------------------------------------------------------- selection
    // No delegate calls. nullopt deselects all. A position other than None scrolls to the row.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    // In index path order.
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // ---------------------------------------------------------------- view
    void setFrame(const cg::Rect& frame) override;
    void setBounds(const cg::Rect& bounds) override;
    void layoutSubviews() override;
    void setBackgroundColor(const std::optional<Color>& color) override;
    std::shared_ptr<View> hitTest(cg::Point point, Event* event) override;
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    bool touchesShouldCancelInContentView(View* view) override;

protected:
    void contentOffsetDidChange() override;

private:
    struct Impl;
    friend struct Impl;

    std::unique_ptr<Impl> impl_;
    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    TableViewDataSource* selfDataSource_ = nullptr;
    std::weak_ptr<TableViewDelegate> delegate_;
    TableViewDelegate* selfDelegate_ = nullptr;

    double rowHeight_ = kTableViewDefaultRowHeight;
    double sectionHeaderHeight_ = kTableViewAutomaticDimension;
    double sectionFooterHeight_ = kTableViewAutomaticDimension;
    double estimatedRowHeight_ = kTableViewAutomaticDimension;
    double estimatedSectionHeaderHeight_ = kTableViewAutomaticDimension;
    double estimatedSectionFooterHeight_ = kTableViewAutomaticDimension;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_;
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::optional<Color> sectionIndexColor_;
    std::optional<Color> sectionIndexBackgroundColor_;
    long sectionIndexMinimumDisplayRowCount_ = 0;
    bool followsReadableWidth_ = false;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool remembersLastFocusedIndexPath_ = false;
    bool editing_ = false;
};

}  // namespace ui
