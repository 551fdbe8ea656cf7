/*
 * Shows a long list of sectioned rows with views for just the visible part, taking counts,
 * heights, cells and headers from a data source and a delegate. A load turns the counts and
 * heights into running offsets; each layout or scroll step finds the rows crossing the bounds,
 * sends the other cells to reuse pools and makes the missing ones. Row changes are recorded
 * between beginUpdates and endUpdates, checked against the new counts, and then used to renumber
 * cells, selection and press. Calls to the data source or delegate may change the table again, so
 * a generation counter is compared after them and stale work is dropped.
 */
#include "platform/uikit/scrolling/TableView.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Text.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/GestureRecognizer.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/PanGestureRecognizer.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "platform/uikit/scrolling/TableViewHeaderFooterView.h"
#include "platform/uikit/scrolling/TableViewSectionIndex.h"

namespace ui {

namespace {

// Serves twice: as the length of the fade of cells that appear in an animated update, and as the
// delay before performBatchUpdates reports success, so the completion comes when that fade is due
// to end.
constexpr double kFadeDuration = 0.25;
constexpr double kFooterTitleFontSize = 13.0;
// Reuse identifier of the header and footer views the table makes for section titles.
const char* const kTitleViewIdentifier = "ui.TableView.title";

// Exact comparison without a tolerance. Frames are recomputed from the same stored offsets on each
// pass, so an unmoved view gives the very same numbers.
bool sameRect(const cg::Rect& a, const cg::Rect& b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// Tiling runs at each scroll step and goes over every view that stays on screen, so a view whose
// frame is unchanged is left alone and setFrame is not called for it.
void setFrameIfChanged(View& view, const cg::Rect& frame) {
    if (!sameRect(view.frame(), frame)) view.setFrame(frame);
}

}  // namespace

// ====================================================================================== Impl

struct TableView::Impl {
    explicit Impl(TableView& t) : table(t) {}

    // A plain reference is enough because the table owns this object through impl_, and so
    // outlives it.
    TableView& table;

    // ------------------------------------------------------------------ model
    struct Section {
        long rows = 0;
        double top = 0;  // top of the header, content coordinates
        double headerHeight = 0;
        double footerHeight = 0;
        // Rows of 44 and 60 points give {0, 44, 104}. The values never go down, which the binary
        // search in forEachRowIn relies on, and the initial single 0 lets rowsHeight() read back()
        // in a section without rows.
        std::vector<double> rowOffsets{0.0};  // rows + 1 entries, from the first row's top
        std::string headerTitle;
        std::string footerTitle;
        std::shared_ptr<View> probedHeader;  // asked while measuring; shown first
        std::shared_ptr<View> probedFooter;

        // With top 100, a header of 28, rows adding up to 104 and a footer of 10, the rows start
        // at 128 and the section ends at 242, which is also the top of the next section.
        double rowsTop() const { return top + headerHeight; }
        double rowsHeight() const { return rowOffsets.back(); }
        double bottom() const { return rowsTop() + rowsHeight() + footerHeight; }
    };
    std::vector<Section> sections;
    std::vector<std::string> indexTitles;
    // Kept as a sum so that indexShown() can compare it with the minimum row count without going
    // over the sections on every cell frame.
    long totalRows = 0;
    double sectionsTop = 0;
    double contentHeight = 0;
    // No real width equals -1, so a table that was never measured cannot match its current width.
    // tile() measures again when the two differ, since heights from the delegate and wrapped
    // footer titles may depend on the width.
    double measuredWidth = -1;
    // Cleared when the data source or the delegate is replaced. The queries and the layout then
    // load on demand through ensureLoaded(), so several setters in a row cost one load.
    bool loaded = false;
    // Moves on whenever the rows change (a reload or an update). A layout pass that sees it
    // move under a data source or delegate call starts again from the new rows.
    unsigned long generation = 0;

    // ------------------------------------------------------------------ views on screen
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible;
    // Keyed by section number, so the entries are meaningful just for the current numbering.
    // applyUpdates() and reloadData() empty both maps before the sections are renumbered.
    std::map<long, std::shared_ptr<View>> headers;
    std::map<long, std::shared_ptr<View>> footers;
    std::shared_ptr<TableViewSectionIndex> indexView;
    // Cells that left the screen, by reuse identifier; the last one in is the first one out. A
    // cell must not be in a pool while it shows, otherwise the next dequeue would hand it to a
    // second row.
    std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewCell>>> cellPool;
    std::unordered_map<std::string, CellFactory> cellFactories;
    std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> viewPool;
    std::unordered_map<std::string, HeaderFooterFactory> viewFactories;
    // True just while applyUpdates() lays out an animated change, so cells that come in by
    // ordinary scrolling appear at full opacity at once.
    bool fadeNewCells = false;
    // Stops layoutVisible() from entering itself when a content size change, a scroll or a reload
    // happens in the middle of a pass. The running pass notices changed rows through the
    // generation and starts again.
    bool inLayout = false;

    // ------------------------------------------------------------------ selection and touches
    std::set<IndexPath> selected;
    // The one touch that may end in a selection. Further fingers are ignored until cancelPress()
    // releases it.
    std::shared_ptr<Touch> trackedTouch;
    std::optional<IndexPath> pressed;
    bool pressHighlighted = false;
    // The touch that closed a delete confirmation. It is remembered until it lifts or is cancelled
    // so that the same tap does not select the row under it as well.
    std::shared_ptr<Touch> dismissTouch;

    // ------------------------------------------------------------------ editing
    std::shared_ptr<PanGestureRecognizer> swipePan;
    // Handed from swipeShouldBegin(), which finds the row while the gesture is still being
    // decided, to swipeAction(), which opens the confirmation once the gesture has begun.
    std::optional<IndexPath> swipeCandidate;
    std::weak_ptr<TableViewCell> confirmationCell;
    std::optional<IndexPath> confirmationRow;
    // Tells whether the delegate heard willBeginEditing for this row. A confirmation opened by the
    // editing control skips that call, so its end must skip didEndEditing too.
    bool confirmationFromSwipe = false;
    // Views whose action is running when the table lets go of them (the confirmation button):
    // kept until the main run loop comes round again.
    std::vector<std::shared_ptr<View>> keepAlive;

    // ------------------------------------------------------------------ updates
    int updateDepth = 0;
    // Deleted and reloaded paths use the numbering from before the batch, inserted ones the
    // numbering after it; a move goes from an old place to a new one. Deleting rows 0 and 1 is
    // therefore {0, 1} and not 0 twice. The same holds for the sections below.
    std::vector<IndexPath> insertedRows, deletedRows, reloadedRows;
    std::vector<long> insertedSections, deletedSections, reloadedSections;
    std::vector<std::pair<IndexPath, IndexPath>> movedRows;
    std::vector<std::pair<long, long>> movedSections;
    bool updatesAnimated = false;
    // Lets performBatchUpdates() learn that the batch did not add up and ended in a full reload,
    // since applyUpdates() returns nothing.
    bool updateFellBack = false;

    // ------------------------------------------------------------------ helpers
    std::shared_ptr<TableViewDataSource> ds() const { return table.dataSource(); }
    std::shared_ptr<TableViewDelegate> dg() const { return table.tableDelegate(); }

    void ensureLoaded() {
        if (loaded) return;
        // A new data source or delegate: the views on screen belong to the old one.
        if (!visible.empty() || !headers.empty() || !footers.empty()) {
            // reloadData() first takes down the views on screen and then loads. The branch below
            // has no views to take down, so it reads the model without making cells.
            table.reloadData();
        } else {
            loadModel(nullptr);
        }
    }

    // Counts (read here unless given), titles and heights of everything.
    void loadModel(const std::vector<long>* counts) {
        // Set before the data source is asked for anything: a query it makes on the table from
        // inside these calls goes through ensureLoaded(), which would otherwise start loading
        // again without end.
        loaded = true;
        ++generation;
        auto source = ds();
        long n = 0;
        // applyUpdates() passes the counts its plan was checked against. Asking the data source a
        // second time could give other numbers, and the renumbered cells would then no longer fit
        // the sections.
        if (counts) {
            n = static_cast<long>(counts->size());
        } else if (source) {
            n = std::max(0L, source->numberOfSectionsInTableView(table));
        }
        // Starts from empty sections, so titles, heights and probed views of the previous load are
        // dropped and measure() fills everything in again. A negative count from the data source
        // is read as 0, here and for rows.
        sections.assign(static_cast<std::size_t>(n), Section{});
        totalRows = 0;
        for (long s = 0; s < n; ++s) {
            long rows = counts ? (*counts)[static_cast<std::size_t>(s)]
                               : std::max(0L, source->numberOfRowsInSection(table, s));
            sections[static_cast<std::size_t>(s)].rows = rows;
            totalRows += rows;
        }
        indexTitles = source ? source->sectionIndexTitlesForTableView(table) : std::vector<std::string>{};
        measure();
    }

    double width() const { return table.bounds().width(); }
    bool isGrouped() const { return table.style_ != TableViewStyle::Plain; }

    // Wraps the title at the table's width less a margin on both sides, never below 1 point, so a
    // table without a width still gives a positive box. The limit of 1e6 leaves the height
    // practically free, and rounding up keeps the last line from being cut by a fraction.
    double footerTitleHeight(const std::string& title) const {
        TextAttributes attrs(Font::systemFont(kFooterTitleFontSize));
        const double w = std::max(1.0, width() - 2 * kInsetGroupedMargin);
        const cg::Rect r = boundingRect(title, {w, 1e6}, StringDrawingUsesLineFragmentOrigin, attrs);
        return std::ceil(r.height());
    }

    // The first answer wins: a height of 0 or more from the delegate, then the table's own
    // setting, then the default for the style. nullopt or a negative height from the delegate
    // means no opinion. A plain section with neither title nor view gets 0, and with that no
    // header at all; a grouped one keeps its gap. The title is stored before any return because
    // makeSupplementary() needs it later.
    double headerHeightFor(long s, Section& sec, TableViewDataSource* source, TableViewDelegate* d) {
        sec.headerTitle = source ? source->titleForHeaderInSection(table, s) : std::string{};
        sec.probedHeader.reset();
        if (d) {
            if (auto h = d->heightForHeaderInSection(table, s); h && *h >= 0) return *h;
        }
        bool hasContent = !sec.headerTitle.empty();
        if (!hasContent && d) {
            sec.probedHeader = d->viewForHeaderInSection(table, s);
            hasContent = sec.probedHeader != nullptr;
            // Comes after hasContent is set, because it may clear the pointer it is given.
            releaseProbe(sec.probedHeader);
        }
        if (!isGrouped()) {
            if (!hasContent) return 0;
            return table.sectionHeaderHeight_ >= 0 ? table.sectionHeaderHeight_ : kPlainHeaderHeight;
        }
        if (table.sectionHeaderHeight_ >= 0) return table.sectionHeaderHeight_;
        const double h = hasContent ? kGroupedHeaderWithTitle : kGroupedHeaderWithoutTitle;
        return s == 0 ? h + kGroupedFirstHeaderExtra : h;
    }

    // Follows the same order as headerHeightFor(), except that a grouped footer without a set
    // height grows with its content: a title is measured at the current width, and a view counts
    // with the height of its frame unless the standard gap is larger.
    double footerHeightFor(long s, Section& sec, TableViewDataSource* source, TableViewDelegate* d) {
        sec.footerTitle = source ? source->titleForFooterInSection(table, s) : std::string{};
        sec.probedFooter.reset();
        if (d) {
            if (auto h = d->heightForFooterInSection(table, s); h && *h >= 0) return *h;
        }
        if (sec.footerTitle.empty() && d) sec.probedFooter = d->viewForFooterInSection(table, s);
        const bool hasContent = !sec.footerTitle.empty() || sec.probedFooter;
        // The height must be read before releaseProbe(), which sends a reusable view back to its
        // pool and clears the pointer.
        const double viewHeight = sec.probedFooter ? sec.probedFooter->frame().height() : 0;
        releaseProbe(sec.probedFooter);
        if (!isGrouped()) {
            if (!hasContent) return 0;
            return table.sectionFooterHeight_ >= 0 ? table.sectionFooterHeight_ : kPlainHeaderHeight;
        }
        if (table.sectionFooterHeight_ >= 0) return table.sectionFooterHeight_;
        if (!sec.footerTitle.empty()) return footerTitleHeight(sec.footerTitle) + kGroupedFooterTitlePadding;
        if (hasContent) return std::max(kGroupedFooterWithoutTitle, viewHeight);
        return kGroupedFooterWithoutTitle;
    }

    // A reusable view made only to learn whether a section has one goes straight back to its
    // pool (so that measuring many sections makes one view, not one each); the delegate is
    // asked again when the section shows. Other views are kept and shown first.
    void releaseProbe(std::shared_ptr<View>& probe) {
        // A plain view, or one without a reuse identifier, could not be found again in a pool, so
        // it stays in the section for makeSupplementary() to use.
        auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(probe);
        if (!hf || hf->reuseIdentifier().empty()) return;
        // A view that has a superview is showing somewhere, and pooling it would let another
        // section take it away from there.
        if (!hf->superview()) poolView(hf);
        probe.reset();
    }

    // The search keeps a view from being listed twice, which would let two sections dequeue the
    // same one. This can come up when a delegate hands out the same view repeatedly during one
    // measuring pass.
    void poolView(const std::shared_ptr<TableViewHeaderFooterView>& view) {
        auto& pool = viewPool[view->reuseIdentifier()];
        if (std::find(pool.begin(), pool.end(), view) == pool.end()) pool.push_back(view);
    }

    // Every height and position, for the current counts.
    void measure() {
        // Both are held for the whole pass, so an object owned elsewhere cannot go away between
        // two of the many calls below.
        auto source = ds();
        auto d = dg();
        measuredWidth = width();
        // The height of the table header view is read just here. Changing that view's frame later
        // does not move the sections until the next measuring.
        sectionsTop = table.tableHeaderView_ ? table.tableHeaderView_->frame().height() : 0;
        double y = sectionsTop;
        for (long s = 0; s < static_cast<long>(sections.size()); ++s) {
            Section& sec = sections[static_cast<std::size_t>(s)];
            sec.top = y;
            sec.headerHeight = headerHeightFor(s, sec, source.get(), d.get());
            sec.rowOffsets.resize(static_cast<std::size_t>(sec.rows) + 1);
            double rowY = 0;
            sec.rowOffsets[0] = 0;
            for (long r = 0; r < sec.rows; ++r) {
                // The table's row height is the starting value, an answer of 0 or more from the
                // delegate replaces it, and a negative result falls back to the default. A height
                // of 0 is accepted: the row keeps its number but forEachRowIn() passes over it, so
                // it gets no cell.
                double h = table.rowHeight_;
                if (d) {
                    if (auto asked = d->heightForRowAtIndexPath(table, {s, r}); asked && *asked >= 0)
                        h = *asked;
                }
                if (h < 0) h = kTableViewDefaultRowHeight;
                rowY += h;
                sec.rowOffsets[static_cast<std::size_t>(r) + 1] = rowY;
            }
            sec.footerHeight = footerHeightFor(s, sec, source.get(), d.get());
            y = sec.bottom();
        }
        contentHeight = y + (table.tableFooterView_ ? table.tableFooterView_->frame().height() : 0);
        applyContentSize();
    }

    // Skips the call when nothing changed, as setContentSize is virtual and may cause further
    // work. The content is as wide as the table, so the table does not scroll sideways without a
    // horizontal inset.
    void applyContentSize() {
        const cg::Size size{width(), contentHeight};
        const cg::Size old = table.contentSize();
        if (old.width != size.width || old.height != size.height) table.setContentSize(size);
    }

    // Has to hold before rowRect(), cellFrame() or placementFor() is called, since those index the
    // vectors without a check.
    bool validPath(const IndexPath& p) const {
        return p.section >= 0 && p.section < static_cast<long>(sections.size()) && p.row >= 0 &&
               p.row < sections[static_cast<std::size_t>(p.section)].rows;
    }

    // Spans the full width in every style and is meant for hit tests and scrolling. cellFrame()
    // narrows it to what the cell covers.
    cg::Rect rowRect(const IndexPath& p) const {
        const Section& sec = sections[static_cast<std::size_t>(p.section)];
        const double top = sec.rowsTop() + sec.rowOffsets[static_cast<std::size_t>(p.row)];
        const double h = sec.rowOffsets[static_cast<std::size_t>(p.row) + 1] -
                         sec.rowOffsets[static_cast<std::size_t>(p.row)];
        return {0, top, width(), h};
    }

    // The first section whose extent reaches below y (sections.size() when none).
    long sectionAtOrAfter(double y) const {
        // The bottoms never go down from one section to the next, so a binary search works. A
        // section that ends exactly at y is passed over: with bottoms 100, 250 and 250, y = 100
        // gives section 1 and y = 250 gives 3, meaning none.
        auto it = std::upper_bound(sections.begin(), sections.end(), y,
                                   [](double v, const Section& sec) { return v < sec.bottom(); });
        return static_cast<long>(it - sections.begin());
    }

    // The rows that intersect [minY, maxY), in order.
    template <class F>
    void forEachRowIn(double minY, double maxY, F&& f) const {
        // Within a section the first row is found by binary search too, so the cost depends on
        // what is visible and not on the size of the table. Both loops can stop at the first top
        // at or beyond maxY because the tops ascend.
        for (long s = sectionAtOrAfter(minY); s < static_cast<long>(sections.size()); ++s) {
            const Section& sec = sections[static_cast<std::size_t>(s)];
            if (sec.top >= maxY) break;
            const double base = sec.rowsTop();
            // First row whose bottom is below minY.
            auto it = std::upper_bound(sec.rowOffsets.begin() + 1, sec.rowOffsets.end(), minY - base);
            // The search starts at entry 1, the bottom of row 0, so the index found less one is
            // the row. With rows from 128, offsets {0, 44, 104} and minY 172, the search value is
            // 44, entry 2 is the first above it, and row 1 is the start; row 0 ends exactly at 172
            // and is left out. When nothing is found r equals rows and the loop does not run.
            for (long r = static_cast<long>(it - sec.rowOffsets.begin()) - 1; r < sec.rows; ++r) {
                const double top = base + sec.rowOffsets[static_cast<std::size_t>(r)];
                const double bottom = base + sec.rowOffsets[static_cast<std::size_t>(r) + 1];
                if (top >= maxY) break;
                // The first test drops rows without height, which cover nothing and would
                // otherwise get a cell.
                if (bottom > top && bottom > minY) f(IndexPath{s, r});
            }
        }
    }

    // Asks for the smallest range that still holds something: from y to the next representable
    // number. The row whose top is exactly y is found and the one that ends there is not, so a
    // point on a border belongs to one row. Points over a header or footer, or outside the width,
    // give nothing.
    std::optional<IndexPath> rowAtPoint(cg::Point p) const {
        if (p.x < 0 || p.x >= width()) return std::nullopt;
        std::optional<IndexPath> found;
        forEachRowIn(p.y, std::nextafter(p.y, std::numeric_limits<double>::infinity()),
                     [&](const IndexPath& ip) {
                         if (!found) found = ip;
                     });
        return found;
    }

    // ------------------------------------------------------------------ geometry of views
    bool indexShown() const {
        return !indexTitles.empty() && totalRows >= table.sectionIndexMinimumDisplayRowCount_;
    }

    // The row's vertical place with the sides taken in: by the margin on both sides in the inset
    // grouped style, and on the right by the index strip while it shows. A very narrow table ends
    // up with a width of 0, not a negative one.
    cg::Rect cellFrame(const IndexPath& p) const {
        cg::Rect r = rowRect(p);
        double left = 0;
        double w = width();
        if (table.style_ == TableViewStyle::InsetGrouped) {
            left = kInsetGroupedMargin;
            w -= 2 * kInsetGroupedMargin;
        }
        if (indexShown()) w -= kSectionIndexWidth;
        return {left, r.minY(), std::max(0.0, w), r.height()};
    }

    // The resting place in the content, which rectForHeaderInSection() reports too. On screen a
    // plain header may be further down; see floatingHeaderRect().
    cg::Rect headerRect(long s) const {
        const Section& sec = sections[static_cast<std::size_t>(s)];
        return {0, sec.top, width(), sec.headerHeight};
    }
    cg::Rect footerRect(long s) const {
        const Section& sec = sections[static_cast<std::size_t>(s)];
        return {0, sec.rowsTop() + sec.rowsHeight(), width(), sec.footerHeight};
    }

    // Where a header or footer shows now: in a plain table they float inside their section's
    // part of the visible area.
    cg::Rect floatingHeaderRect(long s) const {
        // Take a section from 100 to 242 with a header of 28. With the visible top at 150 the
        // header sits at 150. At 230 it is held at 214, so the end of the section pushes it out
        // upwards. At 50 it rests at its own place, 100. Grouped tables skip all this and the
        // header scrolls with its rows.
        cg::Rect r = headerRect(s);
        if (isGrouped()) return r;
        const Section& sec = sections[static_cast<std::size_t>(s)];
        const double visibleTop = table.contentOffset().y + table.adjustedContentInset().top;
        double y = std::max(r.minY(), visibleTop);
        y = std::min(y, sec.bottom() - r.height());
        r.origin.y = std::max(r.minY(), y);
        return r;
    }
    // The mirror image, held at the lower edge. With rows from 128, the footer resting at 232 and
    // 20 high, a visible bottom of 200 puts it at 180. At 140 it would be at 120, above the first
    // row, so it stops at 128.
    cg::Rect floatingFooterRect(long s) const {
        cg::Rect r = footerRect(s);
        if (isGrouped()) return r;
        const Section& sec = sections[static_cast<std::size_t>(s)];
        const double visibleBottom =
            table.contentOffset().y + table.bounds().height() - table.adjustedContentInset().bottom;
        double y = std::min(r.minY(), visibleBottom - r.height());
        y = std::max(y, sec.rowsTop());
        r.origin.y = std::min(r.minY(), y);
        return r;
    }

    // ------------------------------------------------------------------ cells
    TableViewCellEditingStyle editingStyleFor(const IndexPath& p) {
        // The data source can rule a row out before the delegate is asked. Without a delegate an
        // editable row offers deletion, and without a data source no row can be edited.
        auto source = ds();
        if (!source || !source->canEditRowAtIndexPath(table, p)) return TableViewCellEditingStyle::None;
        auto d = dg();
        return d ? d->editingStyleForRowAtIndexPath(table, p) : TableViewCellEditingStyle::Delete;
    }

    // Depends on the row's neighbours as well as on the table, so configureCell() sets it again on
    // cells that stay on screen: after an insertion the former last row may no longer be the last.
    // The cell's own separator inset goes before the table's.
    TableViewCellPlacement placementFor(const IndexPath& p, const TableViewCell& cell) const {
        TableViewCellPlacement pl;
        pl.style = table.style_;
        pl.firstInSection = p.row == 0;
        pl.lastInSection = p.row == sections[static_cast<std::size_t>(p.section)].rows - 1;
        pl.separatorStyle = table.separatorStyle_;
        pl.separatorColor = table.separatorColor_;
        pl.separatorInset = cell.separatorInset().value_or(table.separatorInset_);
        return pl;
    }

    // The cell stores these closures, so strong pointers to itself or to the table would form a
    // cycle and keep both alive. The row is looked up when the action runs and not captured,
    // because the cell may by then show another row or have moved in an update.
    void wireCell(const std::shared_ptr<TableViewCell>& cell) {
        std::weak_ptr<Responder> weakTable = table.weak_from_this();
        std::weak_ptr<TableViewCell> weakCell = cell;
        cell->setEditingControlAction([weakTable, weakCell] {
            auto t = std::static_pointer_cast<TableView>(weakTable.lock());
            auto c = weakCell.lock();
            if (!t || !c) return;
            if (auto p = t->indexPathForCell(c.get())) t->impl_->showConfirmation(*p, false);
        });
        cell->setAccessoryButtonAction([weakTable, weakCell] {
            auto t = std::static_pointer_cast<TableView>(weakTable.lock());
            auto c = weakCell.lock();
            if (!t || !c) return;
            auto p = t->indexPathForCell(c.get());
            if (auto d = t->tableDelegate(); d && p) d->accessoryButtonTappedForRowWithIndexPath(*t, *p);
        });
    }

    void configureCell(TableViewCell& cell, const IndexPath& p) {
        setFrameIfChanged(cell, cellFrame(p));
        cell.setPlacement(placementFor(p, cell));
    }

    // The order matters: the row's cell is fetched, protected from double use, given its editing
    // state, and placed last, when no more calls to the data source or delegate follow. The
    // returned cell is never null, but if the generation moved it belongs to no row and the caller
    // has to drop it.
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& p) {
        const unsigned long gen = generation;
        auto source = ds();
        std::shared_ptr<TableViewCell> cell = source ? source->cellForRowAtIndexPath(table, p) : nullptr;
        if (cell) {
            // A cell the data source kept rather than dequeued may still sit in its pool: out of
            // it, so that no dequeue hands it out while it shows.
            if (auto pool = cellPool.find(cell->reuseIdentifier()); pool != cellPool.end()) {
                auto& cells = pool->second;
                cells.erase(std::remove(cells.begin(), cells.end(), cell), cells.end());
            }
            // One view cannot sit in two places. If the cell already shows another row, that row
            // keeps it and this one gets an empty default cell, so the layout stays complete.
            if (auto other = table.indexPathForCell(cell.get()); other && *other != p) {
                std::cerr << "TableView: the data source gave row " << p << " the cell of row " << *other
                          << "\n";
                cell.reset();
            }
        } else {
            std::cerr << "TableView: the data source gave no cell for row " << p << "\n";
        }
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default);
        // cellForRowAtIndexPath may have reloaded the table, in which case p must not be used in
        // further questions about the row.
        if (gen != generation) return cell;
        auto d = dg();
        const auto style = editingStyleFor(p);
        cell->setEditingStyle(style);
        if (d) {
            cell->setShouldIndentWhileEditing(d->shouldIndentWhileEditingRowAtIndexPath(table, p));
            // A level of 0 leaves the cell as it is, so an indentation that the data source set on
            // the cell itself is kept.
            if (long level = d->indentationLevelForRowAtIndexPath(table, p); level != 0) {
                cell->setIndentationLevel(level);
            }
        }
        cell->setEditing(table.editing_, false);
        wireCell(cell);
        // Reloaded or updated from the calls above: `p` may be gone; the caller drops the cell.
        if (gen != generation) return cell;
        configureCell(*cell, p);
        // The set of selected rows is the record and the cell just shows it. A row selected while
        // off screen gets its highlight here when it scrolls in.
        cell->setSelected(selected.count(p) > 0, false);
        return cell;
    }

    // A cell without an identifier is not pooled and goes away with its last reference. If the
    // delete button is showing, its action may be what led here, so the button is kept until the
    // run loop comes round.
    void enqueueCell(const std::shared_ptr<TableViewCell>& cell) {
        cell->removeFromSuperview();
        if (cell->isShowingDeleteConfirmation()) keep(cell->deleteConfirmationButton());
        if (!cell->reuseIdentifier().empty()) cellPool[cell->reuseIdentifier()].push_back(cell);
    }

    // Callers take the cell out of `visible` first. The cell goes into its pool last, after the
    // delegate has heard of it, so that a dequeue made from that call cannot return the very cell
    // being reported.
    void endDisplaying(const std::shared_ptr<TableViewCell>& cell, const IndexPath& p) {
        if (pressed && *pressed == p) cancelPress();
        if (confirmationRow && confirmationCell.lock() == cell) hideConfirmation();
        if (auto d = dg()) d->didEndDisplayingCell(table, *cell, p);
        enqueueCell(cell);
    }

    // New cells go in at the bottom, just above the background view if there is one. Headers,
    // footers and the index strip therefore stay in front of the cells without being raised after
    // each insertion.
    std::size_t cellInsertIndex() const {
        std::size_t i = 0;
        const auto& subs = table.subviews();
        if (table.backgroundView_ && !subs.empty() && subs.front() == table.backgroundView_) i = 1;
        return i;
    }

    // ------------------------------------------------------------------ header and footer views
    std::shared_ptr<TableViewHeaderFooterView> dequeueView(const std::string& id) {
        auto it = viewPool.find(id);
        if (it != viewPool.end() && !it->second.empty()) {
            // Only pooled views are prepared for reuse, as one fresh from the factory has no
            // earlier content. The result is null when the pool is empty and nothing is registered
            // under the identifier.
            auto v = it->second.back();
            it->second.pop_back();
            v->prepareForReuse();
            return v;
        }
        if (auto f = viewFactories.find(id); f != viewFactories.end() && f->second) return f->second(id);
        return nullptr;
    }

    std::shared_ptr<View> makeSupplementary(long s, bool header) {
        Section& sec = sections[static_cast<std::size_t>(s)];
        // The view found while measuring is handed over once. When the section scrolls out and in
        // again this is empty and the delegate is asked anew.
        std::shared_ptr<View> view = header ? std::move(sec.probedHeader) : std::move(sec.probedFooter);
        if (header)
            sec.probedHeader.reset();
        else
            sec.probedFooter.reset();
        auto d = dg();
        // A view from the delegate goes before the section title, which is used to build a
        // standard view if the delegate gives none. The generation is noted before the delegate
        // call because that call may replace the section that `sec` refers to.
        const unsigned long gen = generation;
        if (!view && d)
            view = header ? d->viewForHeaderInSection(table, s) : d->viewForFooterInSection(table, s);
        // The delegate reloaded or updated the table: `sec` may be gone, the caller starts over.
        if (gen != generation) return view;
        const std::string& title = header ? sec.headerTitle : sec.footerTitle;
        if (!view && !title.empty()) {
            auto hf = dequeueView(kTitleViewIdentifier);
            if (!hf) hf = std::make_shared<TableViewHeaderFooterView>(kTitleViewIdentifier);
            // A title view comes back from another section with that section's title.
            hf->textLabel()->setText(title);
            view = hf;
        }
        if (!view) return nullptr;
        if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view)) {
            hf->setTableStyle(table.style_, header);
            // A header view from the delegate with an empty label takes the section title; text
            // the delegate has set itself is left alone.
            if (!title.empty() && hf->textLabel() && hf->textLabel()->text().empty())
                hf->textLabel()->setText(title);
        }
        return view;
    }

    void recycleSupplementary(const std::shared_ptr<View>& view) {
        view->removeFromSuperview();
        if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(view)) {
            if (!hf->reuseIdentifier().empty()) poolView(hf);
        }
    }

    void recycleAllSupplementary() {
        for (auto& [s, v] : headers) recycleSupplementary(v);
        for (auto& [s, v] : footers) recycleSupplementary(v);
        headers.clear();
        footers.clear();
    }

    // Puts the view in front of the cells but behind the index strip, which has to stay on top to
    // receive its touches.
    void addAboveCells(const std::shared_ptr<View>& view) {
        if (indexView && indexView->superview().get() == &table) {
            table.insertSubviewBelow(view, indexView);
        } else {
            table.addSubview(view);
        }
    }

    // False when the rows changed under a delegate call (the views placed so far stay).
    bool layoutSupplementary(const cg::Rect& visibleRect) {
        // All wanted frames are worked out before place() starts calling the delegate, so a change
        // made from there cannot disturb this loop over the sections.
        std::map<long, cg::Rect> wantHeaders, wantFooters;
        const long n = static_cast<long>(sections.size());
        for (long s = sectionAtOrAfter(visibleRect.minY()); s < n; ++s) {
            const Section& sec = sections[static_cast<std::size_t>(s)];
            if (sec.top >= visibleRect.maxY()) break;
            if (sec.headerHeight > 0) {
                const cg::Rect r = floatingHeaderRect(s);
                // The floating place is tested and not the resting one: a plain header whose own
                // place has scrolled out above still counts while its section's rows are visible.
                if (r.maxY() > visibleRect.minY() && r.minY() < visibleRect.maxY()) wantHeaders[s] = r;
            }
            if (sec.footerHeight > 0) {
                const cg::Rect r = floatingFooterRect(s);
                if (r.maxY() > visibleRect.minY() && r.minY() < visibleRect.maxY()) wantFooters[s] = r;
            }
        }
        // The footers are not attempted once placing the headers found the rows changed; their
        // section numbers would be out of date.
        return place(headers, wantHeaders, true) && place(footers, wantFooters, false);
    }

    // First recycles what is no longer wanted, then moves what stays and makes what is missing.
    // Recycling first lets a header that just left serve the section coming in during the same
    // pass.
    bool place(std::map<long, std::shared_ptr<View>>& shown, const std::map<long, cg::Rect>& want,
               bool header) {
        const unsigned long gen = generation;
        for (auto it = shown.begin(); it != shown.end();) {
            if (!want.count(it->first)) {
                recycleSupplementary(it->second);
                it = shown.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [s, r] : want) {
            auto it = shown.find(s);
            if (it != shown.end()) {
                setFrameIfChanged(*it->second, r);
                continue;
            }
            auto view = makeSupplementary(s, header);
            // A view made for a section that may no longer exist goes back to its pool without
            // having been shown, and the false result makes layoutVisible() start the pass again.
            if (gen != generation) {
                if (view) recycleSupplementary(view);
                return false;
            }
            // A section can have a height without having a view or a title, as in a grouped table.
            // Its space then stays empty.
            if (!view) continue;
            view->setFrame(r);
            if (auto d = dg()) {
                if (header)
                    d->willDisplayHeaderView(table, *view, s);
                else
                    d->willDisplayFooterView(table, *view, s);
            }
            if (gen != generation) {
                recycleSupplementary(view);
                return false;
            }
            addAboveCells(view);
            shown[s] = view;
        }
        // A floating header lies over the cells of its section: keep the headers above them.
        return true;
    }

    // ------------------------------------------------------------------ tiling
    // A data source or delegate may reload or update the table from the calls made while
    // tiling; the pass then starts again from the new rows. A few passes at most: one that
    // still changes the rows leaves the rest to the next layout.
    static constexpr int kMaxTilingPasses = 4;

    // Repeats tile() until a pass ends without the rows having changed, four times at most. A
    // delegate that reloads on each call would otherwise keep the table here for good; the rest is
    // left to the next layout. A call made while a pass runs returns at once.
    void layoutVisible() {
        if (inLayout) return;
        inLayout = true;
        bool done = false;
        for (int pass = 0; pass < kMaxTilingPasses && !done; ++pass) done = tile();
        inLayout = false;
        if (!done) table.setNeedsLayout();
    }

    // False when the rows changed under a data source or delegate call.
    bool tile() {
        ensureLoaded();
        // Taken after ensureLoaded(), because loading moves the generation itself and the pass
        // would otherwise count as disturbed from the start.
        const unsigned long gen = generation;
        if (measuredWidth != width()) measure();
        const cg::Rect b = table.bounds();

        if (table.backgroundView_) {
            setFrameIfChanged(*table.backgroundView_, b);
            // cellInsertIndex() recognises the background view by its place at the front of the
            // list, so it has to be there before any cell is inserted.
            if (table.subviews().empty() || table.subviews().front() != table.backgroundView_) {
                table.insertSubview(table.backgroundView_, 0);
            }
        }
        if (auto& h = table.tableHeaderView_) {
            setFrameIfChanged(*h, {0, 0, width(), h->frame().height()});
        }
        if (auto& f = table.tableFooterView_) {
            // The view ends where the content ends. contentHeight already includes its height, so
            // subtracting that gives the bottom of the last section.
            setFrameIfChanged(*f, {0, contentHeight - f->frame().height(), width(), f->frame().height()});
        }

        // The index strip first: it narrows the cells.
        if (indexShown()) {
            if (!indexView) {
                // Made on first need and dropped when the strip is no longer shown. Its action
                // holds the table weakly, since the table owns the strip.
                indexView = std::make_shared<TableViewSectionIndex>(cg::Rect{0, 0, kSectionIndexWidth, 1});
                std::weak_ptr<Responder> weakTable = table.weak_from_this();
                indexView->setAction([weakTable](long index, const std::string& title) {
                    if (auto t = std::static_pointer_cast<TableView>(weakTable.lock())) {
                        t->impl_->jumpToIndexTitle(index, title);
                    }
                });
            }
            indexView->setTitles(indexTitles);
            indexView->setTitleColor(table.sectionIndexColor_);
            indexView->setBackgroundColor(table.sectionIndexBackgroundColor_);
            // The origin follows the bounds, so the strip stands still on screen while the content
            // moves under it.
            setFrameIfChanged(*indexView,
                              {b.maxX() - kSectionIndexWidth, b.minY(), kSectionIndexWidth, b.height()});
            if (table.subviews().empty() || table.subviews().back() != indexView) table.addSubview(indexView);
        } else if (indexView) {
            indexView->removeFromSuperview();
            indexView.reset();
        }

        // Rows.
        std::vector<IndexPath> want;
        // The paths come out in ascending order, first by section and then by row, which the
        // binary search below needs.
        forEachRowIn(b.minY(), b.maxY(), [&](const IndexPath& p) { want.push_back(p); });
        // Out of `visible` before the delegate hears of them: it may reload from there.
        std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> leaving;
        for (auto it = visible.begin(); it != visible.end();) {
            if (!std::binary_search(want.begin(), want.end(), it->first)) {
                leaving.emplace_back(it->first, it->second);
                it = visible.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [p, cell] : leaving) endDisplaying(cell, p);
        if (gen != generation) return false;
        for (const IndexPath& p : want) {
            auto it = visible.find(p);
            if (it != visible.end()) {
                // A cell that stays may have new neighbours, a new width or a new position after
                // an update, so its frame and placement are renewed although its content is not
                // asked for again.
                configureCell(*it->second, p);
                continue;
            }
            auto cell = makeCell(p);
            if (gen != generation) {
                // Made for a row that has moved or gone meanwhile; never shown.
                enqueueCell(cell);
                return false;
            }
            // Visible while the delegate hears of it, so that a reload or an update made from
            // willDisplayCell ends it or moves it with its row like any other shown cell.
            visible[p] = cell;
            if (auto d = dg()) d->willDisplayCell(table, *cell, p);
            // If the delegate reloaded, the cell has already been pooled and must not be added
            // again. If an update merely moved its row, indexPathForCell() still finds it, and it
            // is added here before the pass starts over and places it.
            if (gen == generation || table.indexPathForCell(cell.get())) {
                table.insertSubview(cell, cellInsertIndex());
                // The cell starts invisible and fades in. Should it be recycled before that ends,
                // dequeueReusableCellWithIdentifier() sets its opacity back to 1.
                if (fadeNewCells && View::areAnimationsEnabled()) {
                    cell->setAlpha(0);
                    View::animate(kFadeDuration, [cell] { cell->setAlpha(1); });
                }
            }
            if (gen != generation) return false;
        }

        // Headers and footers come after the rows, so the delegate hears of new cells before it
        // hears of new header views.
        return layoutSupplementary(b);
    }

    // ------------------------------------------------------------------ section index
    void jumpToIndexTitle(long index, const std::string& title) {
        auto source = ds();
        // The data source translates a title into a section because the strip may list more or
        // fewer titles than there are sections. Without a data source the index itself counts as
        // the section, and a number out of range does nothing.
        const long s = source ? source->sectionForSectionIndexTitle(table, title, index) : index;
        if (s < 0 || s >= static_cast<long>(sections.size())) return;
        // Puts the section's top just below the top inset: a top of 1200 with an inset of 64 gives
        // the offset 1136. The clamp then stops at the end of the content for the last sections.
        // There is no animation, so the table keeps up with a finger sliding along the strip.
        const double y = sections[static_cast<std::size_t>(s)].top - table.adjustedContentInset().top;
        cg::Point target = table.clampedContentOffset({table.contentOffset().x, y});
        table.setContentOffset(target, false);
    }

    // ------------------------------------------------------------------ selection
    bool selectionAllowedNow() const {
        return table.editing_ ? table.allowsSelectionDuringEditing_ : table.allowsSelection_;
    }
    bool multipleNow() const {
        return table.editing_ ? table.allowsMultipleSelectionDuringEditing_ : table.allowsMultipleSelection_;
    }

    // Keeps the record and the visible cell in step and calls no delegate. Selection from code
    // uses it directly, while taps reach it through userSelect() and userDeselect(), which add the
    // delegate calls.
    void setCellSelected(const IndexPath& p, bool on, bool animated) {
        if (on)
            selected.insert(p);
        else
            selected.erase(p);
        if (auto it = visible.find(p); it != visible.end()) it->second->setSelected(on, animated);
    }

    // The delegate may answer with another row or with none, which refuses. A row that is not
    // selected is ignored, so didDeselect is reported just for a real change.
    void userDeselect(const IndexPath& p) {
        auto d = dg();
        std::optional<IndexPath> target =
            d ? d->willDeselectRowAtIndexPath(table, p) : std::optional<IndexPath>(p);
        if (!target || !selected.count(*target)) return;
        setCellSelected(*target, false, false);
        if (d) d->didDeselectRowAtIndexPath(table, *target);
    }

    // With multiple selection a tap on a selected row takes it out again. With single selection
    // such a tap does not deselect: the row stays selected and didSelect is sent once more.
    void userSelect(const IndexPath& tapped) {
        auto d = dg();
        if (multipleNow() && selected.count(tapped)) {
            userDeselect(tapped);
            return;
        }
        // A delegate that reloads or updates the table from these calls leaves the paths here
        // naming other rows, or none: the tap then selects nothing.
        const unsigned long gen = generation;
        std::optional<IndexPath> target =
            d ? d->willSelectRowAtIndexPath(table, tapped) : std::optional<IndexPath>(tapped);
        if (!target || !validPath(*target) || gen != generation) return;
        if (!multipleNow()) {
            // A copy, because userDeselect() removes entries from the set while this loop runs.
            // The delegate may refuse a deselection, and that row then stays selected beside the
            // new one.
            const std::vector<IndexPath> before(selected.begin(), selected.end());
            for (const IndexPath& p : before) {
                if (p != *target) userDeselect(p);
                if (gen != generation) return;
            }
        }
        setCellSelected(*target, true, false);
        if (d) d->didSelectRowAtIndexPath(table, *target);
    }

    // Ends a press for any reason, a completed tap included, so touchesEnded() copies the row
    // first. The press is cleared before the delegate hears of it, so a reload from that call
    // finds nothing left to cancel.
    void cancelPress() {
        if (pressed && pressHighlighted) {
            const IndexPath p = *pressed;
            if (auto it = visible.find(p); it != visible.end()) it->second->setHighlighted(false, false);
            pressed.reset();
            if (auto d = dg()) d->didUnhighlightRowAtIndexPath(table, p);
        }
        pressed.reset();
        pressHighlighted = false;
        trackedTouch.reset();
    }

    // ------------------------------------------------------------------ delete confirmation
    void keep(const std::shared_ptr<View>& view) {
        if (!view) return;
        // The first view of a batch schedules the clearing and later ones join it, so one pass of
        // the run loop releases them all.
        const bool first = keepAlive.empty();
        keepAlive.push_back(view);
        if (first) {
            std::weak_ptr<Responder> weakTable = table.weak_from_this();
            ns::RunLoop::main().perform([weakTable] {
                if (auto t = std::static_pointer_cast<TableView>(weakTable.lock()))
                    t->impl_->keepAlive.clear();
            });
        }
    }

    // The stored cell counts just while it still shows its button inside this table. A cell that
    // was recycled or closed itself gives null, and the table then behaves as if no confirmation
    // were open.
    std::shared_ptr<TableViewCell> confirmationCellNow() const {
        auto cell = confirmationCell.lock();
        if (cell && cell->isShowingDeleteConfirmation() && cell->superview().get() == &table) return cell;
        return nullptr;
    }

    // Opens the delete button on a visible row, one at a time: a confirmation on another row is
    // closed first, and asking again for the same row does nothing. A row without a cell on screen
    // is ignored, as there is nothing to show the button in.
    void showConfirmation(const IndexPath& p, bool fromSwipe) {
        auto it = visible.find(p);
        if (it == visible.end()) return;
        if (confirmationRow && *confirmationRow != p) hideConfirmation();
        if (confirmationCellNow() && confirmationRow == p) return;
        auto cell = it->second;
        auto d = dg();
        if (fromSwipe && d) d->willBeginEditingRowAtIndexPath(table, p);
        const std::string title =
            d ? d->titleForDeleteConfirmationButtonForRowAtIndexPath(table, p) : "Delete";
        confirmationCell = cell;
        confirmationRow = p;
        confirmationFromSwipe = fromSwipe;
        std::weak_ptr<Responder> weakTable = table.weak_from_this();
        std::weak_ptr<TableViewCell> weakCell = cell;
        // The button's action gets the cell and not the row number, so that commitDelete() can
        // find the row the cell stands for at the time of the tap.
        cell->showDeleteConfirmation(title, [weakTable, weakCell] {
            auto t = std::static_pointer_cast<TableView>(weakTable.lock());
            if (t) t->impl_->commitDelete(weakCell.lock());
        });
    }

    // Ends the confirmation without deleting (a tap elsewhere, a scroll).
    void hideConfirmation() {
        // Does nothing without an open confirmation, so callers need not check. The state is
        // copied and cleared before the delegate call, so a nested call from there ends at once
        // and didEndEditing is sent a single time.
        if (!confirmationRow) return;
        const IndexPath p = *confirmationRow;
        const bool fromSwipe = confirmationFromSwipe;
        if (auto cell = confirmationCell.lock(); cell && cell->isShowingDeleteConfirmation()) {
            keep(cell->deleteConfirmationButton());
            cell->hideDeleteConfirmation(true);
        }
        confirmationCell.reset();
        confirmationRow.reset();
        confirmationFromSwipe = false;
        if (fromSwipe) {
            if (auto d = dg()) d->didEndEditingRowAtIndexPath(table, p);
        }
    }

    void commitDelete(const std::shared_ptr<TableViewCell>& cell) {
        if (!confirmationRow) return;
        // The cell's present row is preferred, as rows may have been inserted above since the
        // button appeared. The stored row is the fallback when the cell is gone or no longer
        // visible.
        std::optional<IndexPath> p = cell ? table.indexPathForCell(cell.get()) : std::nullopt;
        if (!p) p = confirmationRow;
        const bool fromSwipe = confirmationFromSwipe;
        // Cleared before the data source deletes the row. That deletion takes the cell off screen,
        // and endDisplaying() would otherwise find an open confirmation and send didEndEditing a
        // second time.
        confirmationCell.reset();
        confirmationRow.reset();
        confirmationFromSwipe = false;
        // The button's own action is running: it stays alive until the run loop comes round.
        if (cell && cell->isShowingDeleteConfirmation()) {
            keep(cell->deleteConfirmationButton());
            keep(cell);
            cell->hideDeleteConfirmation(false);
        }
        if (auto source = ds()) source->commitEditingStyle(table, TableViewCellEditingStyle::Delete, *p);
        if (fromSwipe) {
            // The path is the one from before the deletion; by now it may name the following row
            // or none at all.
            if (auto d = dg()) d->didEndEditingRowAtIndexPath(table, *p);
        }
    }

    // ------------------------------------------------------------------ swipe recognizer
    // The swipe-to-delete pan begins only for a leftward, mainly horizontal first movement on
    // a row that can be deleted; otherwise it fails and leaves the drag to the scroll views.
    struct SwipeGate : GestureRecognizerDelegate {
        explicit SwipeGate(Impl& i) : impl(i) {}
        bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override {
            (void)recognizer;
            return impl.swipeShouldBegin();
        }
        Impl& impl;
    };
    std::shared_ptr<SwipeGate> swipeGate;

    // Decides from the first movement: (-12, 5) is a swipe, (-8, 9) is mainly vertical and (10, 0)
    // goes the wrong way. A row qualifies if it has a cell on screen and its editing style is
    // Delete. While the whole table is in editing mode the swipe is off, since the editing
    // controls take its place.
    bool swipeShouldBegin() {
        swipeCandidate.reset();
        if (table.editing_) return false;
        const cg::Point t = swipePan->translationInView(&table);
        if (!(t.x < 0 && std::fabs(t.x) > std::fabs(t.y))) return false;
        const cg::Point now = swipePan->locationInView(&table);
        // Goes back to where the finger came down, so the row under the first contact is meant
        // even if the finger has drifted. At (180, 300) after moving (-12, 5) the start is (192,
        // 295).
        const cg::Point start{now.x - t.x, now.y - t.y};
        if (indexView && indexView->superview() && indexView->frame().contains(start)) return false;
        auto p = rowAtPoint({start.x, start.y});
        if (!p || !visible.count(*p)) return false;
        if (editingStyleFor(*p) != TableViewCellEditingStyle::Delete) return false;
        swipeCandidate = p;
        return true;
    }

    void swipeAction(GestureRecognizer& recognizer) {
        // Later states of the same gesture find no candidate left, so one swipe opens one
        // confirmation.
        if (recognizer.state() != GestureRecognizerState::Began || !swipeCandidate) return;
        const IndexPath p = *swipeCandidate;
        swipeCandidate.reset();
        // The finger also highlighted the row when it came down. Ending that press here keeps the
        // lift from selecting the row.
        cancelPress();
        showConfirmation(p, true);
    }

    // ------------------------------------------------------------------ updates
    void clearPendingUpdates() {
        // updateDepth is left alone on purpose of the open groups: a reload between beginUpdates
        // and endUpdates drops what was recorded so far, and the outer endUpdates then finds
        // nothing to apply.
        insertedRows.clear();
        deletedRows.clear();
        reloadedRows.clear();
        insertedSections.clear();
        deletedSections.clear();
        reloadedSections.clear();
        movedRows.clear();
        movedSections.clear();
        updatesAnimated = false;
    }

    bool hasPendingUpdates() const {
        return !insertedRows.empty() || !deletedRows.empty() || !reloadedRows.empty() ||
               !insertedSections.empty() || !deletedSections.empty() || !reloadedSections.empty() ||
               !movedRows.empty() || !movedSections.empty();
    }

    // Where each new section and row comes from. nullopt marks a fresh one (inserted or
    // reloaded). Fills `error` and answers false when the changes do not add up.
    struct Plan {
        std::vector<long> counts;                                   // new row counts
        std::vector<std::vector<std::optional<IndexPath>>> source;  // per new section, per row
    };

    // Works in two rounds, sections first and then the rows of each section that survives.
    // Explicit inserts and moves claim their new places, and what is left of the old ones fills
    // the gaps in order. The data source is asked for its new counts while `sections` still holds
    // the old ones, so this has to run before loadModel().
    bool plan(Plan& out, std::string& error) {
        auto src = ds();
        const long oldN = static_cast<long>(sections.size());
        const long newN = src ? std::max(0L, src->numberOfSectionsInTableView(table)) : 0;
        std::ostringstream err;

        // Sections: -1 inserted, -2 free, >= 0 the old section.
        std::vector<long> fromOld(static_cast<std::size_t>(newN), -2);
        std::set<long> deletedS(deletedSections.begin(), deletedSections.end());
        std::set<long> reloadedS(reloadedSections.begin(), reloadedSections.end());
        std::set<long> movedOutS;
        for (long s : deletedSections) {
            if (s < 0 || s >= oldN) {
                err << "deleting section " << s << " of " << oldN;
                error = err.str();
                return false;
            }
        }
        for (long s : reloadedSections) {
            if (s < 0 || s >= oldN) {
                err << "reloading section " << s << " of " << oldN;
                error = err.str();
                return false;
            }
        }
        // A new place can be claimed once. Out of range or already taken gives false, which also
        // catches two inserts, or an insert and a move, with the same target.
        auto claim = [&](long s, long value) {
            if (s < 0 || s >= newN || fromOld[static_cast<std::size_t>(s)] != -2) return false;
            fromOld[static_cast<std::size_t>(s)] = value;
            return true;
        };
        for (long s : insertedSections) {
            if (!claim(s, -1)) {
                err << "inserting section " << s << " with " << newN << " sections after the update";
                error = err.str();
                return false;
            }
        }
        for (auto [from, to] : movedSections) {
            if (from < 0 || from >= oldN || deletedS.count(from) || !claim(to, from)) {
                err << "moving section " << from << " to " << to;
                error = err.str();
                return false;
            }
            movedOutS.insert(from);
        }
        // With three old sections, section 0 deleted and one inserted at 2, the survivors are 1
        // and 2. They take the free places 0 and 1, and the new order reads {1, 2, inserted}.
        std::vector<long> survivors;
        for (long s = 0; s < oldN; ++s) {
            if (!deletedS.count(s) && !movedOutS.count(s)) survivors.push_back(s);
        }
        {
            std::size_t next = 0;
            for (long s = 0; s < newN; ++s) {
                if (fromOld[static_cast<std::size_t>(s)] != -2) continue;
                if (next >= survivors.size()) break;
                fromOld[static_cast<std::size_t>(s)] = survivors[next++];
            }
            // The total is taken from the lists as recorded, so a section listed twice for
            // deletion counts twice and the batch is refused. The second test makes sure that each
            // survivor found a place. Moves do not change the total.
            const long expected =
                oldN + static_cast<long>(insertedSections.size()) - static_cast<long>(deletedSections.size());
            if (expected != newN || next != survivors.size()) {
                err << "the number of sections after the update (" << newN << ") must be " << oldN << " + "
                    << insertedSections.size() << " inserted - " << deletedSections.size() << " deleted";
                error = err.str();
                return false;
            }
        }

        out.counts.assign(static_cast<std::size_t>(newN), 0);
        out.source.assign(static_cast<std::size_t>(newN), {});
        std::vector<long> newOfOld(static_cast<std::size_t>(oldN), -1);
        for (long s = 0; s < newN; ++s) {
            // The new counts are asked for once and travel with the plan into loadModel(), so the
            // check and the loaded model use the same numbers.
            long rows = src ? std::max(0L, src->numberOfRowsInSection(table, s)) : 0;
            out.counts[static_cast<std::size_t>(s)] = rows;
            out.source[static_cast<std::size_t>(s)].assign(static_cast<std::size_t>(rows), std::nullopt);
            const long os = fromOld[static_cast<std::size_t>(s)];
            if (os >= 0) newOfOld[static_cast<std::size_t>(os)] = s;
        }

        // Rows, per surviving section that is not reloaded.
        auto rowOpsValid = [&](const IndexPath& p, long oldRows) { return p.row >= 0 && p.row < oldRows; };
        // Sets, unlike the section lists above: a row named twice for deletion counts once in the
        // sum below.
        std::map<long, std::set<long>> deletedR, reloadedR, movedOutR;
        std::map<long, std::vector<std::pair<long, IndexPath>>> pinned;  // new section -> (row, source)
        for (const IndexPath& p : deletedRows) {
            if (p.section < 0 || p.section >= oldN ||
                !rowOpsValid(p, sections[static_cast<std::size_t>(p.section)].rows)) {
                err << "deleting row " << p << " that does not exist";
                error = err.str();
                return false;
            }
            deletedR[p.section].insert(p.row);
        }
        for (const IndexPath& p : reloadedRows) {
            if (p.section < 0 || p.section >= oldN ||
                !rowOpsValid(p, sections[static_cast<std::size_t>(p.section)].rows)) {
                err << "reloading row " << p << " that does not exist";
                error = err.str();
                return false;
            }
            reloadedR[p.section].insert(p.row);
        }
        for (auto [from, to] : movedRows) {
            if (from.section < 0 || from.section >= oldN ||
                !rowOpsValid(from, sections[static_cast<std::size_t>(from.section)].rows) || to.section < 0 ||
                to.section >= newN) {
                err << "moving row " << from << " to " << to;
                error = err.str();
                return false;
            }
            movedOutR[from.section].insert(from.row);
            // Just the target section is checked so far. Whether the row fits is tested further
            // down together with the inserts, once all claims on that section are known. The path
            // {-1, -1} marks an insert, which has no source.
            pinned[to.section].push_back({to.row, from});
        }
        std::map<long, long> insertedCount;
        for (const IndexPath& p : insertedRows) {
            if (p.section < 0 || p.section >= newN) {
                err << "inserting row " << p << " into a section that does not exist";
                error = err.str();
                return false;
            }
            insertedCount[p.section]++;
            pinned[p.section].push_back({p.row, IndexPath{-1, -1}});
        }

        for (long s = 0; s < newN; ++s) {
            const long os = fromOld[static_cast<std::size_t>(s)];
            // Rows moved into such a section lose their old cell as well, because its slots all
            // stay without a source.
            if (os < 0 || reloadedS.count(os)) continue;  // fresh: whatever the data source says
            auto& slots = out.source[static_cast<std::size_t>(s)];
            const long newRows = out.counts[static_cast<std::size_t>(s)];
            std::vector<bool> taken(static_cast<std::size_t>(newRows), false);
            long pinnedCount = 0;
            for (auto& [row, from] : pinned[s]) {
                if (row < 0 || row >= newRows || taken[static_cast<std::size_t>(row)]) {
                    err << "inserting or moving a row to " << IndexPath{s, row} << " in a section of "
                        << newRows << " rows";
                    error = err.str();
                    return false;
                }
                taken[static_cast<std::size_t>(row)] = true;
                // A row that comes from a deleted or reloaded section keeps its place in the count
                // but is treated as new, so its cell is asked for again.
                if (from.section >= 0 && !reloadedS.count(from.section) && !deletedS.count(from.section)) {
                    slots[static_cast<std::size_t>(row)] = from;
                }
                ++pinnedCount;
            }
            const long oldRows = sections[static_cast<std::size_t>(os)].rows;
            const long kept =
                oldRows - static_cast<long>(deletedR[os].size()) - static_cast<long>(movedOutR[os].size());
            // With 5 rows, 2 deleted and 1 inserted, 3 are kept and the data source must now
            // report 4. Any other number means that its data and the recorded changes disagree,
            // and the message spells out the sum.
            if (kept + pinnedCount != newRows) {
                const long movedIn = pinnedCount - insertedCount[s];
                err << "the number of rows in section " << s << " after the update (" << newRows
                    << ") must be " << oldRows << " + " << insertedCount[s] << " inserted - "
                    << deletedR[os].size() << " deleted + " << movedIn << " moved in - "
                    << movedOutR[os].size() << " moved out";
                error = err.str();
                return false;
            }
            // The remaining rows fill the unclaimed slots in their old order. With 4 rows, row 1
            // deleted and one inserted at 0, old rows 0, 2 and 3 go to 1, 2 and 3. The count check
            // above guarantees enough free slots. A reloaded row uses up its slot but leaves it
            // without a source, so it gets a new cell in the same place.
            long next = 0;
            for (long r = 0; r < oldRows; ++r) {
                if (deletedR[os].count(r) || movedOutR[os].count(r)) continue;
                while (next < newRows && taken[static_cast<std::size_t>(next)]) ++next;
                if (!reloadedR[os].count(r)) slots[static_cast<std::size_t>(next)] = IndexPath{os, r};
                ++next;
            }
        }
        return true;
    }

    // Turns the recorded changes into a new model while keeping the cells, the selection, the
    // press and the confirmation of the rows that survive. Nothing recorded means nothing to do,
    // so an empty group costs no layout.
    void applyUpdates() {
        if (!hasPendingUpdates()) return;
        // Read now because clearPendingUpdates() resets it. The lists are cleared before the
        // delegate is called further down, so changes recorded from there belong to a new batch.
        const bool animated = updatesAnimated;
        Plan pl;
        std::string error;
        const bool ok = loaded && plan(pl, error);
        clearPendingUpdates();
        if (!ok) {
            // A batch that does not add up is not applied in part: everything is read again from
            // the data source, at the price of losing the selection.
            updateFellBack = true;
            if (loaded) std::cerr << "TableView: invalid update (" << error << "); reloading all data\n";
            table.reloadData();
            return;
        }
        // Old path -> new path for what survives.
        std::map<IndexPath, IndexPath> moved;
        // Just the rows that show, are selected or have the confirmation open need their new
        // number. The map stays small even when the table has thousands of rows.
        std::set<IndexPath> interesting;
        for (auto& [p, c] : visible) interesting.insert(p);
        for (const IndexPath& p : selected) interesting.insert(p);
        if (confirmationRow) interesting.insert(*confirmationRow);
        for (long s = 0; s < static_cast<long>(pl.source.size()); ++s) {
            const auto& rows = pl.source[static_cast<std::size_t>(s)];
            for (long r = 0; r < static_cast<long>(rows.size()); ++r) {
                if (rows[static_cast<std::size_t>(r)] &&
                    interesting.count(*rows[static_cast<std::size_t>(r)])) {
                    moved[*rows[static_cast<std::size_t>(r)]] = IndexPath{s, r};
                }
            }
        }

        // The finger stays on its row when rows above it come or go: the press takes the new
        // number, or ends if the row was deleted or reloaded.
        if (pressed && !moved.count(*pressed))
            cancelPress();
        else if (pressed)
            pressed = moved[*pressed];
        if (confirmationRow) {
            if (auto it = moved.find(*confirmationRow); it != moved.end()) {
                confirmationRow = it->second;
            } else {
                hideConfirmation();
            }
        }

        std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
        std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> gone;
        for (auto& [p, c] : visible) {
            if (auto it = moved.find(p); it != moved.end())
                kept[it->second] = c;
            else
                gone.push_back({p, c});
        }
        std::set<IndexPath> newSelection;
        for (const IndexPath& p : selected) {
            if (auto it = moved.find(p); it != moved.end()) newSelection.insert(it->second);
        }

        // Section numbers may have shifted and titles may have changed, so header and footer views
        // are all returned to their pools and made again by the layout below.
        recycleAllSupplementary();
        loadModel(&pl.counts);
        visible = std::move(kept);
        selected = std::move(newSelection);
        // Reported under the old paths, and after the new rows are in place, so a delegate that
        // queries the table from here sees the state after the update.
        for (auto& [p, c] : gone) endDisplaying(c, p);

        // Applies to cells made in the pass below. Cells that survived are given their new frames
        // by configureCell() and do not fade.
        fadeNewCells = animated;
        layoutVisible();
        fadeNewCells = false;
    }

    // Wraps each single change in its own group. Alone it takes the depth from 0 to 1 and back and
    // is applied at once; inside an open group it is just recorded. One animated change makes the
    // whole batch animated.
    void queueUpdate(bool animated, const std::function<void()>& record) {
        ensureLoaded();
        table.beginUpdates();
        record();
        if (animated) updatesAnimated = true;
        table.endUpdates();
    }
};

// ====================================================================================== TableView

TableView::TableView(const cg::Rect& frame, TableViewStyle style)
    : ScrollView(frame), impl_(std::make_unique<Impl>(*this)), style_(style) {
    separatorColor_ = Color::rgb255(200, 199, 204);
    View::setBackgroundColor(standardBackgroundColor(style));
    // A table with few rows can still be pulled down and springs back, although its content is not
    // larger than the view.
    setAlwaysBounceVertical(true);
    impl_->swipePan =
        std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) { impl_->swipeAction(r); });
    impl_->swipePan->setName("TableView.swipeToDelete");
    impl_->swipePan->setMaximumNumberOfTouches(1);
    impl_->swipeGate = std::make_shared<Impl::SwipeGate>(*impl_);
    impl_->swipePan->setDelegate(impl_->swipeGate);
    addGestureRecognizer(impl_->swipePan);
}

TableView::~TableView() {
    // Cells may still run actions that point back here; cut them loose.
    for (auto& [p, c] : impl_->visible) {
        c->setEditingControlAction({});
        c->setAccessoryButtonAction({});
    }
}

Color TableView::standardBackgroundColor(TableViewStyle style) {
    return style == TableViewStyle::Plain ? Color::white() : Color::rgb255(242, 242, 247);
}

// ---------------------------------------------------------------- data source and delegate

std::shared_ptr<TableViewDataSource> TableView::dataSource() const {
    // Wraps the plain pointer in a shared_ptr that owns nothing, so callers handle both kinds
    // alike. It does not keep the object alive, so it must not be stored beyond the call.
    if (selfDataSource_)
        return std::shared_ptr<TableViewDataSource>(std::shared_ptr<TableViewDataSource>{}, selfDataSource_);
    return dataSource_.lock();
}

// Loads nothing yet. The next layout or query reads the new source through ensureLoaded(). Setting
// either kind of data source drops the other, so one is in force at a time.
void TableView::setDataSource(const std::weak_ptr<TableViewDataSource>& dataSource) {
    selfDataSource_ = nullptr;
    dataSource_ = dataSource;
    impl_->loaded = false;
    setNeedsLayout();
}

void TableView::setDataSource(TableViewDataSource* self) {
    dataSource_.reset();
    selfDataSource_ = self;
    impl_->loaded = false;
    setNeedsLayout();
}

std::shared_ptr<TableViewDelegate> TableView::tableDelegate() const {
    if (selfDelegate_)
        return std::shared_ptr<TableViewDelegate>(std::shared_ptr<TableViewDelegate>{}, selfDelegate_);
    return delegate_.lock();
}

void TableView::setDelegate(const std::weak_ptr<TableViewDelegate>& delegate) {
    selfDelegate_ = nullptr;
    delegate_ = delegate;
    // The scroll view gets the same object for its own callbacks, so a table has a single delegate
    // and a separate scroll view delegate would be replaced here.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
    impl_->loaded = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* self) {
    delegate_.reset();
    selfDelegate_ = self;
    ScrollView::setDelegate(static_cast<ScrollViewDelegate*>(self));
    impl_->loaded = false;
    setNeedsLayout();
}

// ---------------------------------------------------------------- metrics and appearance

void TableView::setRowHeight(double height) {
    // A negative value means the default height here, while the header and footer setters below
    // store it and let the style decide. Each of the three reloads a loaded table, which also
    // clears the selection.
    rowHeight_ = height < 0 ? kTableViewDefaultRowHeight : height;
    if (impl_->loaded) reloadData();
}

void TableView::setSectionHeaderHeight(double height) {
    sectionHeaderHeight_ = height;
    if (impl_->loaded) reloadData();
}

void TableView::setSectionFooterHeight(double height) {
    sectionFooterHeight_ = height;
    if (impl_->loaded) reloadData();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    separatorStyle_ = style;
    // Separators do not affect heights, so the visible cells are restyled without a reload. Cells
    // made later read the new value through placementFor().
    for (auto& [p, c] : impl_->visible) c->setPlacement(impl_->placementFor(p, *c));
}

void TableView::setSeparatorColor(const Color& color) {
    separatorColor_ = color;
    for (auto& [p, c] : impl_->visible) c->setPlacement(impl_->placementFor(p, *c));
}

void TableView::setSeparatorInset(const EdgeInsets& inset) {
    separatorInset_ = inset;
    for (auto& [p, c] : impl_->visible) c->setPlacement(impl_->placementFor(p, *c));
}

void TableView::setBackgroundView(const std::shared_ptr<View>& view) {
    if (backgroundView_ == view) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (view) {
        view->setFrame(bounds());
        // Goes to the very back, where cellInsertIndex() looks for it when it decides how far down
        // new cells may go.
        insertSubview(view, 0);
    }
}

void TableView::setTableHeaderView(const std::shared_ptr<View>& view) {
    if (tableHeaderView_ == view) return;
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = view;
    if (view) insertSubview(view, impl_->cellInsertIndex());
    if (impl_->loaded) {
        // The header view's height shifts every section, so the supplementary views are rebuilt,
        // all positions are measured anew and the visible part is tiled at once. The footer view
        // below lies after the last section and needs no such rebuilding.
        impl_->recycleAllSupplementary();
        impl_->measure();
        impl_->layoutVisible();
    }
}

void TableView::setTableFooterView(const std::shared_ptr<View>& view) {
    if (tableFooterView_ == view) return;
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = view;
    if (view) insertSubview(view, impl_->cellInsertIndex());
    if (impl_->loaded) {
        impl_->measure();
        impl_->layoutVisible();
    }
}

void TableView::setBackgroundColor(const std::optional<Color>& color) {
    ScrollView::setBackgroundColor(color);
}

void TableView::setSectionIndexColor(const std::optional<Color>& color) {
    sectionIndexColor_ = color;
    // The value is stored as well because the strip may not exist yet; tile() passes it on when it
    // makes one.
    if (impl_->indexView) impl_->indexView->setTitleColor(color);
}

void TableView::setSectionIndexBackgroundColor(const std::optional<Color>& color) {
    sectionIndexBackgroundColor_ = color;
    if (impl_->indexView) impl_->indexView->setBackgroundColor(color);
}

void TableView::setSectionIndexMinimumDisplayRowCount(long count) {
    sectionIndexMinimumDisplayRowCount_ = count;
    setNeedsLayout();
}

std::shared_ptr<View> TableView::sectionIndexView() const {
    return impl_->indexView;
}

std::vector<std::string> TableView::sectionIndexTitles() const {
    // Reports what the strip shows, so the result is empty while the table has too few rows for
    // it, even if the data source supplies titles.
    return impl_->indexView ? impl_->indexView->titles() : std::vector<std::string>{};
}

// ---------------------------------------------------------------- selection settings

void TableView::setAllowsSelection(bool on) {
    allowsSelection_ = on;
    // Clears the selection without delegate calls. During editing another setting decides about
    // selection, so it is left alone then.
    if (!on && !editing_) selectRowAtIndexPath(std::nullopt, false, TableViewScrollPosition::None);
}

void TableView::setAllowsMultipleSelection(bool on) {
    // Selected rows are not reduced here when this is turned off. The next selection in single
    // mode goes over the others and deselects them.
    allowsMultipleSelection_ = on;
}

void TableView::setAllowsSelectionDuringEditing(bool on) {
    allowsSelectionDuringEditing_ = on;
}

void TableView::setAllowsMultipleSelectionDuringEditing(bool on) {
    allowsMultipleSelectionDuringEditing_ = on;
}

// ---------------------------------------------------------------- editing

void TableView::setEditing(bool editing, bool animated) {
    if (editing == editing_) return;
    // Both belong to the old mode and are ended before the flag changes. The flag itself is set
    // before the rows are asked about, so cells made by a reload on the way already start in the
    // new mode.
    impl_->hideConfirmation();
    impl_->cancelPress();
    editing_ = editing;
    // The data source and the delegate are asked on the way and may reload or update the rows:
    // work from a copy and skip cells that no longer show their row (new ones come in editing).
    const std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> shown(impl_->visible.begin(),
                                                                                  impl_->visible.end());
    auto stillShown = [&](const IndexPath& p, const std::shared_ptr<TableViewCell>& c) {
        auto now = impl_->visible.find(p);
        return now != impl_->visible.end() && now->second == c;
    };
    for (const auto& [p, c] : shown) {
        if (!stillShown(p, c)) continue;
        const TableViewCellEditingStyle style = impl_->editingStyleFor(p);
        // Checked again because editingStyleFor() calls the data source and the delegate, and
        // either may have given this cell to another row or to the pool.
        if (!stillShown(p, c)) continue;
        c->setEditingStyle(style);
        c->setEditing(editing, animated);
    }
}

std::optional<IndexPath> TableView::indexPathForRowShowingDeleteConfirmation() const {
    if (!impl_->confirmationCellNow()) return std::nullopt;
    return impl_->confirmationRow;
}

// ---------------------------------------------------------------- data

void TableView::reloadData() {
    // Order counts here: press and confirmation end first, then the cells and headers go to their
    // pools, and after that the new rows are read. The delegate hears didEndDisplaying under the
    // old paths. Open confirmation and selection are dropped without telling it.
    Impl& im = *impl_;
    im.cancelPress();
    if (im.confirmationRow) {
        if (auto cell = im.confirmationCell.lock(); cell && cell->isShowingDeleteConfirmation()) {
            im.keep(cell->deleteConfirmationButton());
        }
        im.confirmationCell.reset();
        im.confirmationRow.reset();
        im.confirmationFromSwipe = false;
    }
    im.clearPendingUpdates();
    // `visible` is emptied before the delegate is called, so a nested reload from there does not
    // report the same cells twice.
    auto old = std::move(im.visible);
    im.visible.clear();
    for (auto& [p, c] : old) im.endDisplaying(c, p);
    im.recycleAllSupplementary();
    im.selected.clear();
    im.loadModel(nullptr);
    // Rows that now end above the scroll position would leave the table looking empty with
    // nothing to scroll back to.
    bringOffsetBackWithinContent();
    // A table without a size makes no cells yet; a later layout does it once there is a frame.
    if (bounds().width() > 0 && bounds().height() > 0) im.layoutVisible();
}

void TableView::reloadSections(const std::vector<long>& sections, TableViewRowAnimation animation) {
    // Section and row numbers given to the reload and delete calls mean the state before the
    // batch, those given to the insert calls the state after it. An animation kind is not told
    // apart further: anything but None fades the new cells in.
    impl_->queueUpdate(animation != TableViewRowAnimation::None, [&] {
        impl_->reloadedSections.insert(impl_->reloadedSections.end(), sections.begin(), sections.end());
    });
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    impl_->queueUpdate(animation != TableViewRowAnimation::None, [&] {
        impl_->reloadedRows.insert(impl_->reloadedRows.end(), paths.begin(), paths.end());
    });
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    impl_->queueUpdate(animation != TableViewRowAnimation::None, [&] {
        impl_->insertedRows.insert(impl_->insertedRows.end(), paths.begin(), paths.end());
    });
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation animation) {
    impl_->queueUpdate(animation != TableViewRowAnimation::None, [&] {
        impl_->deletedRows.insert(impl_->deletedRows.end(), paths.begin(), paths.end());
    });
}

void TableView::insertSections(const std::vector<long>& sections, TableViewRowAnimation animation) {
    impl_->queueUpdate(animation != TableViewRowAnimation::None, [&] {
        impl_->insertedSections.insert(impl_->insertedSections.end(), sections.begin(), sections.end());
    });
}

void TableView::deleteSections(const std::vector<long>& sections, TableViewRowAnimation animation) {
    impl_->queueUpdate(animation != TableViewRowAnimation::None, [&] {
        impl_->deletedSections.insert(impl_->deletedSections.end(), sections.begin(), sections.end());
    });
}

void TableView::moveRowAtIndexPath(const IndexPath& from, const IndexPath& to) {
    // Counts as unanimated by itself, but new cells still fade if another change in the same group
    // asked for animation.
    impl_->queueUpdate(false, [&] { impl_->movedRows.push_back({from, to}); });
}

void TableView::moveSection(long from, long to) {
    impl_->queueUpdate(false, [&] { impl_->movedSections.push_back({from, to}); });
}

void TableView::beginUpdates() {
    // Loads before the caller changes its data. The plan compares the old counts with the new
    // ones, and a first load after the change would see the new rows twice: once as old and once
    // as inserted.
    impl_->ensureLoaded();
    ++impl_->updateDepth;
}

void TableView::endUpdates() {
    // An end without a begin is ignored. With nested groups just the outermost end applies the
    // changes, all of them together.
    if (impl_->updateDepth == 0) return;
    if (--impl_->updateDepth > 0) return;
    impl_->applyUpdates();
}

void TableView::performBatchUpdates(const std::function<void()>& updates,
                                    std::function<void(bool)> completion) {
    impl_->updateFellBack = false;
    beginUpdates();
    if (updates) updates();
    // Read before endUpdates(), which clears the flag when it applies the batch.
    const bool animated = impl_->updatesAnimated;
    endUpdates();
    if (!completion) return;
    if (impl_->updateFellBack) {
        // The failure is reported at once, before this method returns. Success goes through the
        // main run loop, after 0.25 s for an animated batch and without a delay otherwise.
        completion(false);
        return;
    }
    ns::RunLoop::main().performAfter(animated ? kFadeDuration : 0.0, [completion] { completion(true); });
}

// ---------------------------------------------------------------- reuse

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = impl_->cellPool.find(identifier);
    if (it != impl_->cellPool.end() && !it->second.empty()) {
        auto cell = it->second.back();
        it->second.pop_back();
        // Lets the cell drop its old content before the data source fills it. The opacity is set
        // back because the cell may have been recycled in the middle of a fade.
        cell->prepareForReuse();
        cell->setAlpha(1);
        return cell;
    }
    if (auto f = impl_->cellFactories.find(identifier); f != impl_->cellFactories.end() && f->second) {
        return f->second(identifier);
    }
    return nullptr;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                            const IndexPath& indexPath) {
    // Unlike the form above this one never returns null: an unknown identifier gives a default
    // cell, which carries the identifier and so is pooled under it later. A valid row also gives
    // the cell its final frame, so its content can be laid out at the right width early.
    if (auto cell = dequeueReusableCellWithIdentifier(identifier)) {
        if (impl_->validPath(indexPath)) cell->setFrame(impl_->cellFrame(indexPath));
        return cell;
    }
    std::cerr << "TableView: no cell registered for the identifier \"" << identifier << "\"\n";
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    if (impl_->validPath(indexPath)) cell->setFrame(impl_->cellFrame(indexPath));
    return cell;
}

void TableView::registerCellClass(const std::string& identifier, CellFactory factory) {
    // Registering the same identifier again replaces the factory. Cells already in the pool were
    // made by the earlier one and are still handed out first.
    impl_->cellFactories[identifier] = std::move(factory);
}

void TableView::registerHeaderFooterViewClass(const std::string& identifier, HeaderFooterFactory factory) {
    impl_->viewFactories[identifier] = std::move(factory);
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
    return impl_->dequeueView(identifier);
}

// ---------------------------------------------------------------- queries

long TableView::numberOfSections() const {
    // Queries may come before the first layout, so they load on demand. The data source can
    // therefore be called from a const method.
    impl_->ensureLoaded();
    return static_cast<long>(impl_->sections.size());
}

long TableView::numberOfRowsInSection(long section) const {
    impl_->ensureLoaded();
    if (section < 0 || section >= static_cast<long>(impl_->sections.size())) return 0;
    return impl_->sections[static_cast<std::size_t>(section)].rows;
}

cg::Rect TableView::rectForSection(long section) const {
    impl_->ensureLoaded();
    if (section < 0 || section >= static_cast<long>(impl_->sections.size())) return cg::Rect::zero();
    const auto& sec = impl_->sections[static_cast<std::size_t>(section)];
    // Covers header, rows and footer in their resting places; an unknown section gives the zero
    // rect.
    return {0, sec.top, impl_->width(), sec.bottom() - sec.top};
}

cg::Rect TableView::rectForRowAtIndexPath(const IndexPath& indexPath) const {
    impl_->ensureLoaded();
    if (!impl_->validPath(indexPath)) return cg::Rect::zero();
    return impl_->rowRect(indexPath);
}

cg::Rect TableView::rectForHeaderInSection(long section) const {
    impl_->ensureLoaded();
    if (section < 0 || section >= static_cast<long>(impl_->sections.size())) return cg::Rect::zero();
    return impl_->headerRect(section);
}

cg::Rect TableView::rectForFooterInSection(long section) const {
    impl_->ensureLoaded();
    if (section < 0 || section >= static_cast<long>(impl_->sections.size())) return cg::Rect::zero();
    return impl_->footerRect(section);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(cg::Point point) const {
    impl_->ensureLoaded();
    return impl_->rowAtPoint(point);
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const cg::Rect& rect) const {
    impl_->ensureLoaded();
    std::vector<IndexPath> out;
    // Rows span the full width, so the horizontal extent just decides between all and none. A null
    // rect is tested first because its edges mean nothing.
    if (rect.isNull() || rect.maxX() <= 0 || rect.minX() >= impl_->width()) return out;
    impl_->forEachRowIn(rect.minY(), rect.maxY(), [&](const IndexPath& p) { out.push_back(p); });
    return out;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    // Knows just the cells on screen. A valid row that is scrolled out gives null, and no cell is
    // made for it.
    auto it = impl_->visible.find(indexPath);
    return it == impl_->visible.end() ? nullptr : it->second;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    // A linear search, short because it covers the visible cells. The pointer is compared and not
    // followed, so null or a foreign cell simply gives nothing.
    for (const auto& [p, c] : impl_->visible) {
        if (c.get() == cell) return p;
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    out.reserve(impl_->visible.size());
    for (const auto& [p, c] : impl_->visible) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    out.reserve(impl_->visible.size());
    for (const auto& [p, c] : impl_->visible) out.push_back(p);
    return out;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::headerViewForSection(long section) const {
    return std::dynamic_pointer_cast<TableViewHeaderFooterView>(visibleHeaderViewForSection(section));
}

std::shared_ptr<TableViewHeaderFooterView> TableView::footerViewForSection(long section) const {
    return std::dynamic_pointer_cast<TableViewHeaderFooterView>(visibleFooterViewForSection(section));
}

std::shared_ptr<View> TableView::visibleHeaderViewForSection(long section) const {
    auto it = impl_->headers.find(section);
    return it == impl_->headers.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::visibleFooterViewForSection(long section) const {
    auto it = impl_->footers.find(section);
    return it == impl_->footers.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- scrolling

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
    // Take a view 480 high without insets, a plain header of 28 and a row from 1000 to 1044. Top
    // gives 972, so the row starts right below the floating header; Bottom gives 564; Middle gives
    // 1022 - 28 - 226 = 768, centred in the 452 points the header leaves free. None moves just if
    // the row is partly hidden: at offset 600 the free area runs from 628 to 1080 and nothing
    // happens.
    impl_->ensureLoaded();
    if (!impl_->validPath(indexPath)) {
        std::cerr << "TableView: scrolling to row " << indexPath << " that does not exist\n";
        return;
    }
    const cg::Rect row = impl_->rowRect(indexPath);
    const EdgeInsets inset = adjustedContentInset();
    // In a plain table the section's header floats over the top of the visible area.
    const double covered = style_ == TableViewStyle::Plain
                               ? impl_->sections[static_cast<std::size_t>(indexPath.section)].headerHeight
                               : 0;
    const double visibleTop = contentOffset().y + inset.top + covered;
    const double visibleHeight = bounds().height() - inset.top - inset.bottom - covered;
    double y = contentOffset().y;
    auto top = [&] { return row.minY() - inset.top - covered; };
    auto bottom = [&] { return row.maxY() - bounds().height() + inset.bottom; };
    switch (position) {
        case TableViewScrollPosition::Top:
            y = top();
            break;
        case TableViewScrollPosition::Middle:
            y = row.midY() - inset.top - covered - visibleHeight / 2;
            break;
        case TableViewScrollPosition::Bottom:
            y = bottom();
            break;
        case TableViewScrollPosition::None:
            if (row.minY() < visibleTop) {
                y = top();
            } else if (row.maxY() > visibleTop + visibleHeight) {
                y = bottom();
            }
            break;
    }
    // Rows near either end cannot reach the asked position, so the target is limited to the range.
    // If that is where the table already is, no scroll starts and no end of an animation is
    // reported.
    const cg::Point target = clampedContentOffset({contentOffset().x, y});
    if (target.y != contentOffset().y || target.x != contentOffset().x) setContentOffset(target, animated);
}

void TableView::scrollToNearestSelectedRow(TableViewScrollPosition position, bool animated) {
    if (impl_->selected.empty()) return;
    // The selected row nearest to the middle of the visible area.
    const double mid = bounds().midY();
    // The first selected row serves as the fallback, and with two at equal distance the earlier
    // one wins because the comparison is strict.
    IndexPath best = *impl_->selected.begin();
    double bestDistance = std::numeric_limits<double>::max();
    for (const IndexPath& p : impl_->selected) {
        if (!impl_->validPath(p)) continue;
        const double d = std::fabs(impl_->rowRect(p).midY() - mid);
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    scrollToRowAtIndexPath(best, position, animated);
}

// ---------------------------------------------------------------- selection

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
    impl_->ensureLoaded();
    if (!indexPath) {
        // Copied because setCellSelected() changes the set being walked. Selecting from code,
        // clearing included, calls no delegate; nil as the path clears everything.
        const std::vector<IndexPath> all(impl_->selected.begin(), impl_->selected.end());
        for (const IndexPath& p : all) impl_->setCellSelected(p, false, animated);
        return;
    }
    if (!impl_->validPath(*indexPath)) return;
    if (!impl_->multipleNow()) {
        const std::vector<IndexPath> all(impl_->selected.begin(), impl_->selected.end());
        for (const IndexPath& p : all) {
            if (p != *indexPath) impl_->setCellSelected(p, false, animated);
        }
    }
    impl_->setCellSelected(*indexPath, true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*indexPath, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    if (impl_->selected.count(indexPath)) impl_->setCellSelected(indexPath, false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (impl_->selected.empty()) return std::nullopt;
    // The first selected row in table order, not the one chosen last.
    return *impl_->selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {impl_->selected.begin(), impl_->selected.end()};
}

// ---------------------------------------------------------------- view

void TableView::setFrame(const cg::Rect& frame) {
    ScrollView::setFrame(frame);
    // Just the width matters to the measuring. The layout is requested and not run here, and
    // tile() then finds the width changed and measures again.
    if (impl_->loaded && impl_->measuredWidth != bounds().width()) setNeedsLayout();
}

void TableView::setBounds(const cg::Rect& b) {
    const cg::Size old = bounds().size;
    ScrollView::setBounds(b);
    // A bounds change that merely moves the origin is a scroll, which contentOffsetDidChange()
    // handles; asking for a layout there as well would do the work twice.
    if (impl_->loaded && (old.width != b.size.width || old.height != b.size.height)) setNeedsLayout();
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    impl_->layoutVisible();
}

void TableView::contentOffsetDidChange() {
    // Dragging closes an open confirmation, while a scroll started from code leaves it open.
    if (impl_->confirmationRow && (isDragging() || isTracking())) impl_->hideConfirmation();
    // Tiles at once and not at the next layout, so no gap shows at the edge while scrolling.
    // Before the first load there is nothing to place, and the pending layout does the loading.
    if (impl_->loaded) impl_->layoutVisible();
}

std::shared_ptr<View> TableView::hitTest(cg::Point point, Event* event) {
    auto hit = ScrollView::hitTest(point, event);
    if (!hit) return hit;
    // While a delete confirmation shows, a touch anywhere else in the table only hides it.
    if (auto cell = impl_->confirmationCellNow()) {
        // The button itself keeps its touches. Any other hit is redirected to the table, so a
        // control inside a cell does not react; touchesBegan() then closes the confirmation.
        const auto& button = cell->deleteConfirmationButton();
        if (button && hit->isDescendantOfView(button.get())) return hit;
        return sharedView();
    }
    return hit;
}

bool TableView::touchesShouldCancelInContentView(View* view) {
    // A finger sliding along the strip moves the table, and a drag recognised at the same time
    // must not take the touch away from it.
    if (impl_->indexView && view && view->isDescendantOfView(impl_->indexView.get())) return false;
    return ScrollView::touchesShouldCancelInContentView(view);
}

void TableView::touchesBegan(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& im = *impl_;
    for (const auto& touch : touches) {
        if (im.confirmationRow) {
            // Remembered so that its lift is swallowed in touchesEnded(): this tap closes the
            // confirmation and does nothing else.
            im.dismissTouch = touch;
            im.hideConfirmation();
            continue;
        }
        if (im.trackedTouch || im.dismissTouch) continue;
        if (!im.selectionAllowedNow()) continue;
        const auto p = im.rowAtPoint(touch->locationInView(this));
        if (!p) continue;
        auto it = im.visible.find(*p);
        auto hitView = touch->view();
        // The position alone is not enough, because a plain header may float over the row. The
        // view that was hit must lie inside that row's cell, otherwise a tap on the header would
        // select the row beneath it.
        if (it == im.visible.end() || !hitView || !hitView->isDescendantOfView(it->second.get())) continue;
        auto d = tableDelegate();
        if (d && !d->shouldHighlightRowAtIndexPath(*this, *p)) continue;
        // The press is recorded before the delegate is told, so a reload from that call can find
        // and cancel it.
        im.trackedTouch = touch;
        im.pressed = p;
        im.pressHighlighted = true;
        it->second->setHighlighted(true, false);
        if (d) d->didHighlightRowAtIndexPath(*this, *p);
    }
}

void TableView::touchesMoved(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& im = *impl_;
    for (const auto& touch : touches) {
        if (touch != im.trackedTouch || !im.pressed) continue;
        // Leaving the row ends the press for good: the touch is forgotten too, and sliding back
        // does not highlight the row again. The validity test comes first because rowRect() needs
        // an existing row.
        if (!im.validPath(*im.pressed) || !im.rowRect(*im.pressed).contains(touch->locationInView(this))) {
            im.cancelPress();
        }
    }
}

void TableView::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& im = *impl_;
    for (const auto& touch : touches) {
        if (touch == im.dismissTouch) {
            im.dismissTouch.reset();
            continue;
        }
        if (touch != im.trackedTouch || !im.pressed) continue;
        const IndexPath p = *im.pressed;
        // The highlight goes before the selection comes. The row is tested again afterwards
        // because the unhighlight call may have reloaded the table.
        im.cancelPress();
        if (im.selectionAllowedNow() && im.validPath(p)) im.userSelect(p);
    }
}

void TableView::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& im = *impl_;
    for (const auto& touch : touches) {
        if (touch == im.dismissTouch) im.dismissTouch.reset();
        // A drag or pinch took the touch over, so the press ends without a selection.
        if (touch == im.trackedTouch) im.cancelPress();
    }
}

}  // namespace ui
