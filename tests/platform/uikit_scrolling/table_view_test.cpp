/*
 * Drives a TableView through its public calls and simulated touches, covering loading, tiling,
 * reuse, section geometry, selection, editing, batch updates, callbacks that change the table, and
 * scrolling. One recorder object is both data source and delegate: it serves rows from vectors of
 * strings and logs the calls the tests care about. A test fills the recorder, builds the table,
 * acts, then compares the log, the cells and the rectangles. Data must change before the table is
 * told of it, because the table reads the counts back and compares. Most expected numbers follow
 * from 44-point rows in a 320 by 480 frame.
 */
#include "platform/uikit/scrolling/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/LongPressGestureRecognizer.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "platform/uikit/scrolling/TableViewHeaderFooterView.h"
#include "platform/uikit/scrolling/TableViewSectionIndex.h"
#include "tests/platform/uikit_scrolling/ScrollingFixture.h"

namespace {

using ui::IndexPath;
using ui::TableView;
using ui::TableViewCell;

// Writes a path as section.row, so {1, 2} gives "1.2". Log entries end in this form, and the
// expected strings in the tests are spelled to match it.
std::string str(const IndexPath& p) {
    return std::to_string(p.section) + "." + std::to_string(p.row);
}

// A data source and delegate that keeps its rows as strings and writes down what it is asked.
class TableRecorder : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Rows by section. The table never sees this vector directly, so after an edit here a test
    // must call a matching update or reloadData before it looks at the table.
    std::vector<std::vector<std::string>> data;
    // Calls in the order they came, one string each. Tests clear it just before the action they
    // measure, so that entries from loading do not mix with the ones they compare.
    std::vector<std::string> log;
    // Sparse settings keyed by section or path. A missing key means the recorder gives no title,
    // height or view, and the table falls back to its own standard.
    std::map<long, std::string> headerTitles, footerTitles;
    std::map<IndexPath, double> rowHeights;
    std::map<long, double> headerHeights;
    std::map<long, std::shared_ptr<ui::View>> headerViews;
    // Keyed by path and not by row content: once 0.2 is deleted, the row that moves up into 0.2
    // counts as editable too.
    std::set<IndexPath> editable;
    std::vector<std::string> indexTitles;
    // When set, willSelect answers with this path whatever row was tapped. It stays in force until
    // a test resets it.
    std::optional<IndexPath> redirectSelection;
    bool cancelSelection = false;
    bool refuseHighlight = false;
    bool deleteOnCommit = true;
    long rowHeightCalls = 0;
    // Counts cells built because the pool had none to give. If it stays flat while new rows
    // appear, cells are being reused.
    long cellsMade = 0;
    // Runs at the end of cellForRowAtIndexPath, after the text is set. Tests use it to add
    // controls to a cell or to change the table in the middle of tiling.
    std::function<void(TableViewCell&, const IndexPath&)> configure;
    // When set, this replaces headerViews entirely, even when it returns null. A null answer still
    // lets the table build a header from the section's title.
    std::function<std::shared_ptr<ui::View>(TableView&, long)> makeHeader;
    // Run from the display callbacks (after they are logged).
    std::function<void(TableView&, const IndexPath&)> onWillDisplay, onDidEndDisplaying;
    // Run after the entry is logged, so the log keeps the right order even when the callback
    // deletes the row or reloads the table.
    std::function<void(TableView&, const IndexPath&)> onDidSelect, onDidDeselect;

    // Replaces all the data: fill({2, 3}) gives "row 0.0", "row 0.1" and then "row 1.0" to "row
    // 1.2". The text names the path a row was born with, so after a delete or move it still tells
    // which row a cell shows.
    void fill(std::vector<long> counts) {
        data.clear();
        for (std::size_t s = 0; s < counts.size(); ++s) {
            data.emplace_back();
            for (long r = 0; r < counts[s]; ++r)
                data.back().push_back("row " + std::to_string(s) + "." + std::to_string(r));
        }
    }
    // The entries that start with `prefix`.
    std::vector<std::string> with(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : log) {
            // Matches on the start of the entry only, so a short prefix gathers a family: "will"
            // takes in willSelect and willDeselect, and "willDisplay" also takes in
            // willDisplayHeader. Tests with headers need the longer prefix to tell them apart.
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }

    // ---------------------------------------------------------------- data source
    long numberOfSectionsInTableView(TableView&) override {
        log.push_back("sections");
        return static_cast<long>(data.size());
    }
    long numberOfRowsInSection(TableView&, long section) override {
        log.push_back("rows " + std::to_string(section));
        // Indexes without a check, so the table must ask only about sections that exist in the
        // current data.
        return static_cast<long>(data[static_cast<std::size_t>(section)].size());
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        log.push_back("cell " + str(p));
        // A path outside the data is logged as a "bad cell" and answered with a blank cell. A
        // table that tiles from a stale model thus fails an expectation instead of reading past
        // the end of a vector.
        if (p.section < 0 || p.section >= static_cast<long>(data.size()) || p.row < 0 ||
            p.row >= static_cast<long>(data[static_cast<std::size_t>(p.section)].size())) {
            log.push_back("bad cell " + str(p));
            return std::make_shared<TableViewCell>();
        }
        // Asks the pool first and builds a cell only when it is empty. The identifier given to the
        // new cell has to be the one asked for here, or the cell could never be found again.
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(ui::TableViewCellStyle::Default, "Row");
            ++cellsMade;
        }
        // Set on every call, since a cell from the pool still carries the text of the row it
        // showed before.
        cell->textLabel()->setText(
            data[static_cast<std::size_t>(p.section)][static_cast<std::size_t>(p.row)]);
        // Kept last because the callback may shrink data. By now the row's text has been read, so
        // the subscripts above are not evaluated against a shorter vector.
        if (configure) configure(*cell, p);
        return cell;
    }
    std::string titleForHeaderInSection(TableView&, long s) override {
        auto it = headerTitles.find(s);
        return it == headerTitles.end() ? "" : it->second;
    }
    std::string titleForFooterInSection(TableView&, long s) override {
        auto it = footerTitles.find(s);
        return it == footerTitles.end() ? "" : it->second;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Only records a question about a row past the end; the answer still comes from the
        // editable set. The entry starts with "bad cell" so that the same prefix search finds it.
        if (p.section >= static_cast<long>(data.size()) ||
            p.row >= static_cast<long>(data[static_cast<std::size_t>(p.section)].size())) {
            log.push_back("bad cell (can edit) " + str(p));
        }
        return editable.count(p) > 0;
    }
    void commitEditingStyle(TableView& table, ui::TableViewCellEditingStyle style,
                            const IndexPath& p) override {
        log.push_back(std::string("commit ") +
                      (style == ui::TableViewCellEditingStyle::Delete ? "delete " : "? ") + str(p));
        if (!deleteOnCommit) return;
        // The row leaves the data before the table hears of the delete. With six rows the table
        // expects 6 - 1 = 5 and finds 5; told first, it would still find 6 and the update would
        // not add up.
        auto& rows = data[static_cast<std::size_t>(p.section)];
        rows.erase(rows.begin() + p.row);
        table.deleteRowsAtIndexPaths({p}, ui::TableViewRowAnimation::Automatic);
    }
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
    long sectionForSectionIndexTitle(TableView&, const std::string& title, long index) override {
        log.push_back("index " + title + " " + std::to_string(index));
        // Maps title n to section n, so index tests need one title per section in the same order.
        return index;
    }

    // ---------------------------------------------------------------- delegate
    std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath& p) override {
        // Counted before the lookup, so rows that get no height of their own are included in the
        // number.
        ++rowHeightCalls;
        auto it = rowHeights.find(p);
        if (it == rowHeights.end()) return std::nullopt;
        return it->second;
    }
    std::optional<double> heightForHeaderInSection(TableView&, long s) override {
        auto it = headerHeights.find(s);
        if (it == headerHeights.end()) return std::nullopt;
        return it->second;
    }
    std::shared_ptr<ui::View> viewForHeaderInSection(TableView& table, long s) override {
        // The function wins over the map, and its result is returned as it is, without falling
        // through to headerViews.
        if (makeHeader) return makeHeader(table, s);
        auto it = headerViews.find(s);
        return it == headerViews.end() ? nullptr : it->second;
    }
    void willDisplayCell(TableView& table, TableViewCell&, const IndexPath& p) override {
        log.push_back("willDisplay " + str(p));
        if (onWillDisplay) onWillDisplay(table, p);
    }
    void didEndDisplayingCell(TableView& table, TableViewCell&, const IndexPath& p) override {
        log.push_back("didEndDisplaying " + str(p));
        if (onDidEndDisplaying) onDidEndDisplaying(table, p);
    }
    void willDisplayHeaderView(TableView&, ui::View&, long s) override {
        log.push_back("willDisplayHeader " + std::to_string(s));
    }
    bool shouldHighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("shouldHighlight " + str(p));
        return !refuseHighlight;
    }
    void didHighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("didHighlight " + str(p));
    }
    void didUnhighlightRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("didUnhighlight " + str(p));
    }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("willSelect " + str(p));
        // Cancelling is looked at before redirecting, so a test may switch cancelSelection on
        // while redirectSelection is still set.
        if (cancelSelection) return std::nullopt;
        return redirectSelection ? redirectSelection : std::optional<IndexPath>(p);
    }
    void didSelectRowAtIndexPath(TableView& table, const IndexPath& p) override {
        // Looks at the cell before logging, which puts the order into the log: the "(cell
        // selected)" suffix shows that the cell's state had already changed when the delegate was
        // called. A row that is off screen has no cell and gets no suffix.
        auto cell = table.cellForRowAtIndexPath(p);
        log.push_back("didSelect " + str(p) + (cell && cell->isSelected() ? " (cell selected)" : ""));
        if (onDidSelect) onDidSelect(table, p);
    }
    std::optional<IndexPath> willDeselectRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("willDeselect " + str(p));
        return p;
    }
    void didDeselectRowAtIndexPath(TableView& table, const IndexPath& p) override {
        log.push_back("didDeselect " + str(p));
        if (onDidDeselect) onDidDeselect(table, p);
    }
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override {
        return "Remove";
    }
    void willBeginEditingRowAtIndexPath(TableView&, const IndexPath& p) override {
        log.push_back("willBeginEditing " + str(p));
    }
    void didEndEditingRowAtIndexPath(TableView&, const std::optional<IndexPath>& p) override {
        // The path is optional, so the row may no longer have one when editing ends; that case is
        // logged as "none".
        log.push_back("didEndEditing " + (p ? str(*p) : std::string("none")));
    }
};

// Holds the recorder and the table under test, and adds helpers that turn rows into touch points
// and check the tiling. The root view and the timing helpers settle, wait and waitUntil are
// inherited.
class TableViewTest : public uitest::ScrollingTest {
protected:
    // Builds a table around the current rec, so a test that wants another recorder must assign rec
    // first. The table member is set before the layout at the end, which lets callbacks made
    // during that first layout use it. When it returns, the visible cells exist. An earlier table
    // stays in root unless the test removes it.
    std::shared_ptr<TableView> makeTable(ui::TableViewStyle style = ui::TableViewStyle::Plain,
                                         cg::Rect frame = {0, 0, 320, 480}) {
        table = std::make_shared<TableView>(frame, style);
        table->setDataSource(rec);
        table->setDelegate(rec);
        root->addSubview(table);
        table->layoutIfNeeded();
        return table;
    }
    std::vector<std::string> visibleRows() const {
        std::vector<std::string> out;
        for (const auto& p : table->indexPathsForVisibleRows()) out.push_back(str(p));
        return out;
    }
    // The centre of a row in the table's coordinates.
    cg::Point rowCentre(const IndexPath& p) const { return table->rectForRowAtIndexPath(p).center(); }
    // Taps in the table's content coordinates: for row 0.1 of a plain table without headers that
    // is (160, 66). The row should be on screen, since the point moves with the content.
    void tapRow(const IndexPath& p) { ui::TestInput::tap(table, rowCentre(p)); }
    // The table shows one cell per row that meets its bounds, at the row, with the data
    // source's text (for rows in `rows`, all when empty), each cell a subview once and no other
    // cells among its subviews.
    void expectTiledFromTheData(const std::string& what, const std::set<long>& rows = {}) {
        EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<long>(rec->data[0].size())) << what;
        // Compares the rows the table says it shows with the rows its geometry puts inside the
        // bounds, so a stale list is caught even when its cells look right.
        EXPECT_EQ(table->indexPathsForVisibleRows(), table->indexPathsForRowsInRect(table->bounds())) << what;
        std::set<TableViewCell*> shown;
        for (const auto& p : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(p);
            // A failed ASSERT leaves this helper but not the test that called it, so the caller's
            // next checks still run.
            ASSERT_NE(cell, nullptr) << what;
            // insert reports false in second when the pointer is already in the set, which is how
            // one cell serving two rows is noticed.
            EXPECT_TRUE(shown.insert(cell.get()).second) << what << ": one cell for two rows at " << str(p);
            EXPECT_EQ(cell->superview(), table) << what << " " << str(p);
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(p)) << what << " " << str(p);
            if (rows.empty() || rows.count(p.row)) {
                EXPECT_EQ(cell->textLabel()->text(), rec->data[0][static_cast<std::size_t>(p.row)])
                    << what << " " << str(p);
            }
        }
        // The reverse check: a cell that lost its row but was not taken out of the view tree would
        // draw over others, and the loop above could not see it.
        for (const auto& sub : table->subviews()) {
            if (auto cell = std::dynamic_pointer_cast<TableViewCell>(sub)) {
                EXPECT_TRUE(shown.count(cell.get())) << what << ": a cell left behind";
            }
        }
        // The message is built only when the check fails. The list then has at least one entry, so
        // front() has something to return.
        EXPECT_TRUE(rec->with("bad cell").empty()) << what << ": " << rec->with("bad cell").front();
    }

    // Held by the base type so that a test can put in a subclass that overrides some answers. It
    // is declared before table, so at teardown the fixture lets go of the table first.
    std::shared_ptr<TableRecorder> rec = std::make_shared<TableRecorder>();
    std::shared_ptr<TableView> table;
};

// ====================================================================================== model

TEST_F(TableViewTest, LoadingAsksEveryCountAndHeightButMakesCellsOnlyForVisibleRows) {
    rec->fill({1000});
    // One odd height moves the rows below it, so a table that just multiplied the row number by 44
    // would fail here.
    rec->rowHeights[{0, 3}] = 100;
    makeTable();

    // Sections and rows are asked for once and heights once per row, even though only ten cells
    // are made. Asking again on each layout would make long tables slow, and these counts would
    // rise.
    EXPECT_EQ(rec->with("sections").size(), 1u);
    EXPECT_EQ(rec->with("rows").size(), 1u);
    EXPECT_EQ(rec->rowHeightCalls, 1000);
    // Rows 0-2 (132), row 3 (100), then 44-point rows down to 480: rows 4..9 (y 232..496).
    const std::vector<std::string> expected{"0.0", "0.1", "0.2", "0.3", "0.4",
                                            "0.5", "0.6", "0.7", "0.8", "0.9"};
    EXPECT_EQ(visibleRows(), expected);
    EXPECT_EQ(rec->with("cell").size(), expected.size());
    // 999 rows of 44 are 43956, plus the one row of 100 gives 44056. The height covers the whole
    // content, not just the part with cells.
    EXPECT_EQ(table->contentSize(), (cg::Size{320, 999 * 44.0 + 100}));
    EXPECT_EQ(table->numberOfSections(), 1);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1000);

    // Cells are the table's own subviews, at their rows' frames and full width.
    for (const auto& cell : table->visibleCells()) {
        auto p = table->indexPathForCell(cell.get());
        ASSERT_TRUE(p);
        EXPECT_EQ(cell->superview(), table);
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(*p));
    }
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->frame(), (cg::Rect{0, 132, 320, 100}));
    // Row 10 starts at 496, below the 480-point bounds. Asking for its cell answers null and does
    // not make one.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10}), nullptr);
}

TEST_F(TableViewTest, ScrollingReusesTheCellsThatLeftAndReportsDisplayChanges) {
    rec->fill({1000});
    makeTable();
    std::set<TableViewCell*> firstCells;
    for (const auto& c : table->visibleCells()) firstCells.insert(c.get());
    // 480 / 44 is about 10.9, so row 10 (440 to 484) is cut by the bottom edge and still needs a
    // cell, which makes eleven.
    ASSERT_EQ(firstCells.size(), 11u);  // 480 / 44: rows 0..10

    rec->log.clear();
    // The bounds become 132 to 612. Row 2 ends exactly at 132 and counts as gone; row 13 runs from
    // 572 to 616 and is partly in view.
    table->setContentOffset({0, 44 * 3});  // rows 0-2 leave, rows 11-13 come
    table->layoutIfNeeded();
    EXPECT_EQ(
        rec->with("didEndDisplaying"),
        (std::vector<std::string>{"didEndDisplaying 0.0", "didEndDisplaying 0.1", "didEndDisplaying 0.2"}));
    EXPECT_EQ(rec->with("willDisplay"),
              (std::vector<std::string>{"willDisplay 0.11", "willDisplay 0.12", "willDisplay 0.13"}));
    // Still eleven: the three cells that left must reach the pool before the three new rows ask
    // for theirs. In the other order the recorder would have built three more.
    EXPECT_EQ(rec->cellsMade, 11);
    for (long r = 11; r <= 13; ++r) {
        auto cell = table->cellForRowAtIndexPath({0, r});
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(firstCells.count(cell.get())) << "row " << r << " did not reuse a cell";
        EXPECT_EQ(cell->textLabel()->text(), "row 0." + std::to_string(r));
    }

    // A long way down: still no more cells than one screen needs, made once.
    for (double y = 0; y < 44 * 990; y += 200) table->setContentOffset({0, y});
    // At an uneven offset a screen can cut a row at both ends. At y = 200 it shows rows 4 to 15,
    // which is twelve cells, so the limit of 13 leaves one to spare.
    EXPECT_LE(rec->cellsMade, 13);
    EXPECT_EQ(table->visibleCells().size(), table->indexPathsForRowsInRect(table->bounds()).size());
    EXPECT_EQ(table->indexPathsForVisibleRows().front(),
              table->indexPathForRowAtPoint({10, table->contentOffset().y}));
    // Looks for cells that stayed in the view tree without a row after the long scroll.
    for (const auto& sub : table->subviews()) {
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(sub)) {
            EXPECT_TRUE(table->indexPathForCell(cell.get()));
        }
    }
    // Without a pooled cell the plain dequeue answers nullptr.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), nullptr);
}

TEST_F(TableViewTest, RegisteredFactoryMakesCellsWhenThePoolIsEmpty) {
    rec->fill({3});
    makeTable();
    int made = 0;
    // The factory gets the identifier as an argument and passes it on to the cell, so that the
    // cell can later go back to the pool it was asked from.
    table->registerCellClass("Made", [&](const std::string& id) {
        ++made;
        return std::make_shared<TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    });
    auto cell = table->dequeueReusableCellWithIdentifier("Made", {0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(cell->reuseIdentifier(), "Made");
    EXPECT_EQ(cell->style(), ui::TableViewCellStyle::Subtitle);
    // The form that takes a path also gives the cell its row's frame before handing it over.
    EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath({0, 1}));
    // The first cell is still held by the test and was not returned to the pool, so this request
    // has to go to the factory again. It also shows that the form without a path uses a registered
    // factory.
    EXPECT_NE(table->dequeueReusableCellWithIdentifier("Made"), nullptr);
    EXPECT_EQ(made, 2);

    // Nothing registered: still a cell, and one line on stderr about the mistake.
    testing::internal::CaptureStderr();
    auto fallback = table->dequeueReusableCellWithIdentifier("Unknown", {0, 0});
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->reuseIdentifier(), "Unknown");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST_F(TableViewTest, GroupedGeometryAndPointQueries) {
    rec->fill({2, 3});
    rec->headerTitles[1] = "Second";
    makeTable(ui::TableViewStyle::Grouped);
    // Section 0: header 35 (no title, first), rows 35..123, footer 17 -> 140.
    // Section 1: header 38 (title) 140..178, rows 178..310, footer 17 -> 327.
    EXPECT_EQ(table->rectForHeaderInSection(0), (cg::Rect{0, 0, 320, 35}));
    // Row 0.1 starts one row below the 35-point header: 35 + 44 = 79. In section 1 the rows start
    // at 178, so row 1.2 is at 178 + 88 = 266.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), (cg::Rect{0, 79, 320, 44}));
    EXPECT_EQ(table->rectForFooterInSection(0), (cg::Rect{0, 123, 320, 17}));
    // A section's rectangle includes its header and footer: 38 + 3 * 44 + 17 = 187.
    EXPECT_EQ(table->rectForSection(1), (cg::Rect{0, 140, 320, 187}));
    EXPECT_EQ(table->rectForHeaderInSection(1), (cg::Rect{0, 140, 320, 38}));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 2}), (cg::Rect{0, 266, 320, 44}));
    EXPECT_EQ(table->contentSize().height, 327);
    // A section number past the end gives the zero rectangle and not an error.
    EXPECT_EQ(table->rectForSection(5), cg::Rect::zero());

    struct Case {
        cg::Point point;
        std::optional<IndexPath> row;
    };
    const Case cases[] = {
        {{10, 34.9}, std::nullopt},   // first header
        {{10, 35}, IndexPath{0, 0}},  // a row's top edge is inside it
        {{10, 79}, IndexPath{0, 1}},  // ... and its bottom edge belongs to the next
        {{319, 122}, IndexPath{0, 1}}, {{10, 130}, std::nullopt},  // footer
        {{10, 178}, IndexPath{1, 0}},  {{10, 400}, std::nullopt},  // below the content
        {{-1, 40}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table->indexPathForRowAtPoint(c.point), c.row) << c.point.x << "," << c.point.y;
    }
    // The strip from y 100 to 200 cuts row 0.1 (79 to 123) and row 1.0 (178 to 222). The footer
    // and header between them take part in the geometry but give no paths.
    EXPECT_EQ(table->indexPathsForRowsInRect({0, 100, 320, 100}), (std::vector<IndexPath>{{0, 1}, {1, 0}}));
    // The grouped background and the header the table made for the title.
    EXPECT_EQ(table->backgroundColor(), ui::Color::rgb255(242, 242, 247));
    auto header = table->headerViewForSection(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->textLabel()->text(), "Second");
    EXPECT_EQ(header->frame(), table->rectForHeaderInSection(1));
    // Section 0 keeps 35 points of space above its rows, but without a title no view is made to
    // fill it.
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
}

TEST_F(TableViewTest, StandardSectionHeights) {
    struct Case {
        ui::TableViewStyle style;
        long section;
        bool title;
        double header;
    };
    // In grouped style a title adds 20 points: 35 becomes 55 for the first section, and 18 becomes
    // 38 for a later one. Plain sections take 28 with a title and nothing without.
    const Case cases[] = {
        {ui::TableViewStyle::Plain, 0, false, 0},        {ui::TableViewStyle::Plain, 1, true, 28},
        {ui::TableViewStyle::Grouped, 0, false, 35},     {ui::TableViewStyle::Grouped, 0, true, 55},
        {ui::TableViewStyle::Grouped, 1, false, 18},     {ui::TableViewStyle::Grouped, 1, true, 38},
        {ui::TableViewStyle::InsetGrouped, 1, true, 38},
    };
    for (const auto& c : cases) {
        // Each case starts with a new recorder, since a title left over from the case before would
        // change the heights.
        rec = std::make_shared<TableRecorder>();
        rec->fill({1, 1});
        if (c.title) rec->headerTitles[c.section] = "Title";
        makeTable(c.style);
        EXPECT_EQ(table->rectForHeaderInSection(c.section).height(), c.header)
            << static_cast<int>(c.style) << " section " << c.section << " title " << c.title;
        // Takes the table out of root so that the next case does not build on top of it.
        table->removeFromSuperview();
    }

    // Footers: a title takes its text plus 16 (more lines, more height); none takes 17; plain
    // footers without a title take nothing.
    rec = std::make_shared<TableRecorder>();
    rec->fill({1, 1, 1});
    rec->footerTitles[0] = "Short";
    // Twenty sentences are far too long for one line at this width, so the footer has to wrap and
    // grow.
    for (int i = 0; i < 20; ++i) rec->footerTitles[1] += "Files shared with you appear here. ";
    makeTable(ui::TableViewStyle::Grouped);
    const double oneLine = table->rectForFooterInSection(0).height();
    // The height of a text line depends on the font, so it is held to a range: 16 points of
    // padding plus 10 to 25 of text.
    EXPECT_GT(oneLine, 16 + 10);
    EXPECT_LT(oneLine, 16 + 25);
    EXPECT_GT(table->rectForFooterInSection(1).height(), oneLine + 10);
    EXPECT_EQ(table->rectForFooterInSection(2).height(), 17);

    // The delegate's heights and an explicit table value win.
    rec = std::make_shared<TableRecorder>();
    rec->fill({1, 1});
    rec->headerHeights[1] = 50;
    makeTable(ui::TableViewStyle::Grouped);
    // Set after the table has loaded, so the geometry has to be worked out again without a
    // reloadData. Section 0 gets the table's 10, while section 1 keeps the delegate's 50.
    table->setSectionHeaderHeight(10);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 10);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 50);
}

TEST_F(TableViewTest, InsetGroupedCellsAreInsetAndKnowTheirPlacement) {
    rec->fill({3});
    makeTable(ui::TableViewStyle::InsetGrouped);
    auto first = table->cellForRowAtIndexPath({0, 0});
    auto middle = table->cellForRowAtIndexPath({0, 1});
    auto last = table->cellForRowAtIndexPath({0, 2});
    // Guards the dereferences below; all three rows fit on the screen and must have cells.
    ASSERT_TRUE(first && middle && last);
    // Cells lose 20 points on each side, 320 - 40 = 280, and start below the 35-point header space
    // of the first section.
    EXPECT_EQ(first->frame(), (cg::Rect{20, 35, 280, 44}));
    EXPECT_EQ(first->placement().style, ui::TableViewStyle::InsetGrouped);
    EXPECT_TRUE(first->placement().firstInSection);
    EXPECT_FALSE(first->placement().lastInSection);
    // The placement tells a cell where it stands in its section, so a middle row must have neither
    // flag set.
    EXPECT_FALSE(middle->placement().firstInSection || middle->placement().lastInSection);
    EXPECT_TRUE(last->placement().lastInSection);
    EXPECT_EQ(last->placement().separatorInset, (ui::EdgeInsets{0, 15, 0, 0}));
}

TEST_F(TableViewTest, PlainHeadersStickToTheTopUntilTheNextHeaderPushesThemUp) {
    rec->fill({20, 20, 20});
    for (long s = 0; s < 3; ++s) rec->headerTitles[s] = "Section " + std::to_string(s);
    makeTable();
    // Section s spans 28 + 880 = 908 points.
    const cg::Rect section1 = table->rectForSection(1);
    ASSERT_EQ(section1, (cg::Rect{0, 908, 320, 908}));

    // Section 1 runs from 908 to 1816, so at 1200 its own header position is far above the screen.
    // The header is held at the top edge of the bounds and its frame moves with the offset.
    // Section 0 has ended by then, so its header is gone.
    table->setContentOffset({0, 1200});  // inside section 1
    table->layoutIfNeeded();
    auto header1 = table->visibleHeaderViewForSection(1);
    ASSERT_NE(header1, nullptr);
    EXPECT_EQ(header1->frame(), (cg::Rect{0, 1200, 320, 28}));
    EXPECT_EQ(table->visibleHeaderViewForSection(0), nullptr);
    // The header lies above the cells it covers.
    const auto& subs = table->subviews();
    // Later subviews are drawn over earlier ones, so the header has to come after the cells in
    // this list to cover them.
    auto headerAt = std::find(subs.begin(), subs.end(), header1);
    auto cellAt = std::find(subs.begin(), subs.end(), table->visibleCells().front());
    EXPECT_GT(headerAt, cellAt);

    // Held at 1800, header 1 would reach 1828 and overlap header 2 at 1816 by 12 points. It is
    // moved up to 1788 instead, so that its bottom edge meets the next header.
    table->setContentOffset({0, 1800});  // 16 points above section 2: header 1 pushed up
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleHeaderViewForSection(1)->frame(), (cg::Rect{0, 1816 - 28, 320, 28}));
    EXPECT_EQ(table->visibleHeaderViewForSection(2)->frame(), (cg::Rect{0, 1816, 320, 28}));
    // Title views are reused from section to section: each shows its own section's title.
    for (long s = 1; s < 3; ++s) {
        ASSERT_NE(table->headerViewForSection(s), nullptr);
        EXPECT_EQ(table->headerViewForSection(s)->textLabel()->text(), "Section " + std::to_string(s));
    }

    // Grouped headers scroll with the content.
    rec->log.clear();
    // Replaces the member with a second table that shares the recorder. The log was cleared first,
    // so the header entry checked below comes from this table.
    makeTable(ui::TableViewStyle::Grouped);
    table->setContentOffset({0, 900});  // section 1's header comes at 55 + 880 + 17 = 952
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleHeaderViewForSection(0), nullptr);
    ASSERT_NE(table->visibleHeaderViewForSection(1), nullptr);
    // The header's frame equals its resting rectangle, which shows that grouped headers are not
    // held at the top.
    EXPECT_EQ(table->visibleHeaderViewForSection(1)->frame(), table->rectForHeaderInSection(1));
    EXPECT_FALSE(rec->with("willDisplayHeader 1").empty());
}

TEST_F(TableViewTest, DelegateHeaderViewsAreShownAndSizedByTheTable) {
    rec->fill({2, 2});
    auto custom = std::make_shared<ui::View>(cg::Rect{0, 0, 10, 10});
    rec->headerViews[1] = custom;
    rec->headerHeights[1] = 60;
    makeTable();
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 0);  // plain, nothing to show
    EXPECT_EQ(table->visibleHeaderViewForSection(1), custom);
    // The view came with a 10 by 10 frame. The table overrides it: y is two rows of 44 below an
    // empty section 0 header, and the height is the delegate's 60.
    EXPECT_EQ(custom->frame(), (cg::Rect{0, 88, 320, 60}));
    EXPECT_EQ(table->headerViewForSection(1), nullptr);  // not a header-footer view
    EXPECT_EQ(rec->with("willDisplayHeader"), std::vector<std::string>{"willDisplayHeader 1"});
}

TEST_F(TableViewTest, HeaderViewsGoBackToTheirPoolWhenTheyLeave) {
    rec->fill(std::vector<long>(50, 5));
    int made = 0;
    // The header is used without a null check, so the class must be registered before the table
    // first asks for headers.
    rec->makeHeader = [&](TableView& t, long s) {
        auto header = t.dequeueReusableHeaderFooterViewWithIdentifier("Header");
        header->textLabel()->setText("Section " + std::to_string(s));
        return header;
    };
    // Built by hand because makeTable lays the table out at once, and
    // registerHeaderFooterViewClass has to come before that first layout.
    table = std::make_shared<TableView>(cg::Rect{0, 0, 320, 480}, ui::TableViewStyle::Plain);
    table->registerHeaderFooterViewClass("Header", [&](const std::string& id) {
        ++made;
        return std::make_shared<ui::TableViewHeaderFooterView>(id);
    });
    table->setDataSource(rec);
    table->setDelegate(rec);
    root->addSubview(table);
    table->layoutIfNeeded();
    // With no title and no delegate height, a view from the delegate is enough to give the section
    // the standard 28 points.
    EXPECT_EQ(table->rectForHeaderInSection(3).height(), 28);
    // A section is 28 + 5 * 44 = 248 points and 480 points can touch three of them, so the limit
    // of four leaves one spare. The steps of 240 bring a new section in nearly every time, and a
    // table that did not reuse headers would go far past the limit.
    for (double y = 0; y < 10000; y += 240) table->setContentOffset({0, y});
    // 248 points a section: at most three headers show at once.
    EXPECT_LE(made, 4);
    // The last offset is 9840. Section 39 starts at 39 * 248 = 9672, so its header is held at the
    // top and must show its own title, not that of a section it served earlier.
    auto header = table->headerViewForSection(table->indexPathsForVisibleRows().front().section);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->reuseIdentifier(), "Header");
    EXPECT_EQ(header->textLabel()->text(),
              "Section " + std::to_string(table->indexPathsForVisibleRows().front().section));
}

// ====================================================================================== selection

TEST_F(TableViewTest, TapHighlightsThenSelectsInThePlatformOrder) {
    rec->fill({5});
    makeTable();
    rec->log.clear();
    tapRow({0, 1});
    // The whole log is compared, so an extra or missing callback fails as well as a wrong order.
    // The highlight is taken back before the selection begins.
    EXPECT_EQ(rec->log,
              (std::vector<std::string>{"shouldHighlight 0.1", "didHighlight 0.1", "didUnhighlight 0.1",
                                        "willSelect 0.1", "didSelect 0.1 (cell selected)"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isHighlighted());

    // Another row: the first is deselected before the new one is selected.
    rec->log.clear();
    tapRow({0, 3});
    // The four are willSelect, willDeselect, didSelect and didDeselect. The count rules out a
    // repeated call that the slice below might not make obvious.
    EXPECT_EQ(rec->with("will").size() + rec->with("didS").size() + rec->with("didD").size(), 4u);
    // Skips the three highlight entries, which are the same as for the first tap. willSelect comes
    // before willDeselect, so a refusal can still leave the old selection as it was.
    EXPECT_EQ((std::vector<std::string>{rec->log.begin() + 3, rec->log.end()}),
              (std::vector<std::string>{"willSelect 0.3", "willDeselect 0.1", "didDeselect 0.1",
                                        "didSelect 0.3 (cell selected)"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{IndexPath(0, 3)});

    // The selected row again: selected again, nothing deselected.
    rec->log.clear();
    tapRow({0, 3});
    EXPECT_EQ(rec->with("willSelect"), std::vector<std::string>{"willSelect 0.3"});
    EXPECT_TRUE(rec->with("willDeselect").empty());
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 3));

    // Selection state follows a cell that scrolls away and back.
    table->setContentOffset({0, 400});
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 3})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->isSelected());
}

TEST_F(TableViewTest, WillSelectMayRedirectOrCancel) {
    rec->fill({5});
    makeTable();
    // The tap lands on row 0.0, but the path returned by willSelect is the one that is selected
    // and reported.
    rec->redirectSelection = IndexPath{0, 4};
    tapRow({0, 0});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 4));
    EXPECT_EQ(rec->with("didSelect"), std::vector<std::string>{"didSelect 0.4 (cell selected)"});

    rec->cancelSelection = true;
    rec->log.clear();
    tapRow({0, 2});
    // A cancelled tap leaves the earlier selection in place, and the old row is not even asked
    // whether it may be deselected.
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 4));
    EXPECT_TRUE(rec->with("didSelect").empty());
    EXPECT_TRUE(rec->with("willDeselect").empty());
}

TEST_F(TableViewTest, MultipleSelectionToggles) {
    rec->fill({5});
    makeTable();
    table->setAllowsMultipleSelection(true);
    tapRow({0, 0});
    tapRow({0, 2});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 0}, {0, 2}}));
    rec->log.clear();
    tapRow({0, 0});
    // The prefix "will" would also pick up a willSelect, so this shows that a tap on a selected
    // row goes straight to deselecting it.
    EXPECT_EQ(rec->with("will"), std::vector<std::string>{"willDeselect 0.0"});
    EXPECT_EQ(rec->with("didDeselect"), std::vector<std::string>{"didDeselect 0.0"});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 2}}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isSelected());
}

TEST_F(TableViewTest, NoSelectionWhenDisallowedOrNotHighlightable) {
    rec->fill({5});
    makeTable();
    table->setAllowsSelection(false);
    rec->log.clear();
    tapRow({0, 1});
    // With selection off the table does not ask shouldHighlight either, so the whole log stays
    // empty.
    EXPECT_TRUE(rec->log.empty());
    EXPECT_FALSE(table->indexPathForSelectedRow());

    table->setAllowsSelection(true);
    // Editing blocks selection by itself, even with allowsSelection back on. Only the separate
    // setting for editing lets the tap through.
    table->setEditing(true);
    tapRow({0, 1});
    EXPECT_FALSE(table->indexPathForSelectedRow());
    table->setAllowsSelectionDuringEditing(true);
    tapRow({0, 1});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));
    table->setEditing(false);

    // Refusing the highlight stops the tap at its first question: willSelect is not asked, and the
    // earlier selection of 0.1 stays.
    rec->refuseHighlight = true;
    rec->log.clear();
    tapRow({0, 2});
    EXPECT_EQ(rec->log, std::vector<std::string>{"shouldHighlight 0.2"});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 1));
}

TEST_F(TableViewTest, SelectingInCodeCallsNoDelegateAndUpdatesCells) {
    rec->fill({100});
    makeTable();
    rec->log.clear();
    // Row 50 spans 2200 to 2244. Middle puts its centre, 2222, at half of 480, which gives an
    // offset of 1982. Without the scroll the row would have no cell to check.
    table->selectRowAtIndexPath(IndexPath{0, 50}, false, ui::TableViewScrollPosition::Middle);
    EXPECT_TRUE(rec->with("willSelect").empty());
    EXPECT_TRUE(rec->with("didSelect").empty());
    ASSERT_NE(table->cellForRowAtIndexPath({0, 50}), nullptr);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 50})->isSelected());
    table->deselectRowAtIndexPath({0, 50}, false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 50})->isSelected());
    EXPECT_TRUE(rec->with("didDeselect").empty());
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableViewTest, ADragScrollsAndSelectsNothing) {
    rec->fill({100});
    makeTable();
    rec->log.clear();
    // The finger moves 150 points up. The check below is a lower bound and not an exact value,
    // because the distance also depends on when the drag is recognized and how the scroll runs
    // out.
    ui::TestInput::drag(table, {{160, 300}, {160, 280}, {160, 220}, {160, 150}}, 0.3);
    settle();
    EXPECT_GT(table->contentOffset().y, 100);
    EXPECT_TRUE(rec->with("willSelect").empty());
    EXPECT_TRUE(rec->with("didSelect").empty());
    // A highlight that began (after the content-touch delay) was taken back.
    EXPECT_EQ(rec->with("didHighlight").size(), rec->with("didUnhighlight").size());
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());

    // A finger resting on a row highlights it; once it drags, the highlight goes and nothing is
    // selected.
    settle();
    // The fourth visible row is clear of the top edge, so its centre is surely on screen.
    const IndexPath row = table->indexPathsForVisibleRows()[3];
    rec->log.clear();
    // In the root's coordinates: the table's own move under the finger.
    const cg::Point start = table->convertPointToView(rowCentre(row), root.get());
    auto touch = ui::TestInput::touchDown(root, start);
    // A still finger is highlighted only after a delay, so the touch has to rest before the log is
    // read.
    wait(0.3);
    EXPECT_EQ(rec->log,
              (std::vector<std::string>{"shouldHighlight " + str(row), "didHighlight " + str(row)}));
    EXPECT_TRUE(table->cellForRowAtIndexPath(row)->isHighlighted());
    const double before = table->contentOffset().y;
    // Eight moves of 10 points, spaced in time so that they look like a real drag and not a jump.
    for (double dy = 10; dy <= 80; dy += 10) {
        wait(0.02);
        ui::TestInput::touchMove(touch, root, {start.x, start.y - dy});
    }
    ui::TestInput::touchUp(touch);
    settle();
    EXPECT_GT(table->contentOffset().y, before);
    EXPECT_EQ(rec->with("didUnhighlight"), std::vector<std::string>{"didUnhighlight " + str(row)});
    EXPECT_TRUE(rec->with("willSelect").empty());
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TableViewTest, ControlsInCellsKeepTheirTapsAndLongPressStillWorks) {
    rec->fill({5});
    std::shared_ptr<ui::Switch> toggle;
    rec->configure = [&](TableViewCell& cell, const IndexPath& p) {
        // Adds the switch once: calls after the first return early, so a reused cell does not
        // collect a second one.
        if (p.row != 1 || toggle) return;
        toggle = std::make_shared<ui::Switch>();
        toggle->setFrame({200, 6, 51, 31});
        cell.contentView()->addSubview(toggle);
    };
    makeTable();
    ASSERT_NE(toggle, nullptr);
    rec->log.clear();
    ui::TestInput::tap(toggle);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(rec->with("didSelect").empty());

    int longPresses = 0;
    auto press = std::make_shared<ui::LongPressGestureRecognizer>([&](ui::GestureRecognizer& r) {
        // A long press reports several states; counting Began alone gives one per press.
        if (r.state() == ui::GestureRecognizerState::Began) ++longPresses;
    });
    table->addGestureRecognizer(press);
    ui::TestInput::longPress(table, rowCentre({0, 3}), 1.0);
    EXPECT_EQ(longPresses, 1);
    // The press ended on a row, but once the recognizer has taken the touch it must not turn into
    // a selection or leave a highlight behind.
    EXPECT_TRUE(rec->with("didSelect").empty());
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());
}

// ====================================================================================== editing

TEST_F(TableViewTest, SwipeLeftShowsTheDeleteButtonAndTappingItDeletesTheRow) {
    rec->fill({6});
    rec->editable = {{0, 2}};
    makeTable();
    rec->log.clear();
    // Row 0.2 spans 88 to 132, so its centre is (160, 110). The finger goes 100 points left at
    // that height without any vertical movement.
    ui::TestInput::drag(table, {rowCentre({0, 2}), {150, 110}, {120, 110}, {60, 110}}, 0.2);
    auto cell = table->cellForRowAtIndexPath({0, 2});
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    EXPECT_EQ(table->indexPathForRowShowingDeleteConfirmation(), IndexPath(0, 2));
    EXPECT_EQ(rec->with("willBeginEditing"), std::vector<std::string>{"willBeginEditing 0.2"});
    EXPECT_TRUE(rec->with("didSelect").empty());
    // The swipe belongs to the row, so the table must not have scrolled.
    EXPECT_EQ(table->contentOffset().y, 0);

    rec->log.clear();
    // The button only asks for the commit. The recorder then deletes the row from its data and
    // from the table, and the checks below look at the result of both.
    ui::TestInput::tap(cell->deleteConfirmationButton());
    EXPECT_EQ(rec->with("commit"), std::vector<std::string>{"commit delete 0.2"});
    EXPECT_EQ(rec->with("didEndEditing"), std::vector<std::string>{"didEndEditing 0.2"});
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    // The old row 0.3 has moved up into the gap and kept its text, which proves that the right row
    // went.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "row 0.3");
    EXPECT_EQ(table->contentSize().height, 5 * 44);
    EXPECT_FALSE(table->indexPathForRowShowingDeleteConfirmation());
    EXPECT_TRUE(rec->with("didSelect").empty());
}

TEST_F(TableViewTest, SwipeIsRefusedForRowsThatCannotBeDeletedAndForVerticalDrags) {
    rec->fill({30});
    rec->editable = {{0, 2}};
    makeTable();
    // Row 0.1 is not in the editable set, so the same leftward movement at its centre, y 66, must
    // show nothing.
    ui::TestInput::drag(table, {rowCentre({0, 1}), {150, 66}, {100, 66}, {40, 66}}, 0.2);
    EXPECT_FALSE(table->indexPathForRowShowingDeleteConfirmation());
    // Rightward on an editable row: nothing.
    ui::TestInput::drag(table, {rowCentre({0, 2}), {190, 110}, {240, 110}, {300, 110}}, 0.2);
    EXPECT_FALSE(table->indexPathForRowShowingDeleteConfirmation());
    // Mainly vertical: the table scrolls instead.
    ui::TestInput::drag(table, {rowCentre({0, 2}), {150, 80}, {140, 40}, {130, 10}}, 0.2);
    EXPECT_FALSE(table->indexPathForRowShowingDeleteConfirmation());
    EXPECT_TRUE(rec->with("willBeginEditing").empty());
    settle();
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(TableViewTest, InsideAHorizontalScrollViewOnlyDeletableRowsKeepTheLeftwardDrag) {
    rec->fill({6});
    rec->editable = {{0, 2}};
    // The outer view is twice as wide inside as its frame, so it also wants leftward drags. The
    // table is put into it by hand, since makeTable would add it to root.
    auto outer = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, 320, 480});
    outer->setContentSize({640, 480});
    root->addSubview(outer);
    table = std::make_shared<TableView>(cg::Rect{0, 0, 320, 480}, ui::TableViewStyle::Plain);
    table->setDataSource(rec);
    table->setDelegate(rec);
    outer->addSubview(table);
    outer->layoutIfNeeded();

    ui::TestInput::drag(outer, {{160, 110}, {150, 110}, {120, 110}, {60, 110}}, 0.2);
    EXPECT_EQ(table->indexPathForRowShowingDeleteConfirmation(), IndexPath(0, 2));
    // On the deletable row the table wins and the outer view stays still. On row 0.1 below, the
    // table gives way and the outer view moves.
    EXPECT_EQ(outer->contentOffset().x, 0);
    settle();

    ui::TestInput::drag(outer, {{160, 66}, {150, 66}, {120, 66}, {60, 66}}, 0.2);
    settle();
    EXPECT_GT(outer->contentOffset().x, 0);
    // One entry for both drags: the second did not begin editing on its row.
    EXPECT_EQ(rec->with("willBeginEditing"), std::vector<std::string>{"willBeginEditing 0.2"});
}

TEST_F(TableViewTest, TappingElsewhereHidesTheDeleteButtonWithoutSelecting) {
    rec->fill({6});
    rec->editable = {{0, 2}};
    makeTable();
    ui::TestInput::drag(table, {rowCentre({0, 2}), {150, 110}, {120, 110}, {60, 110}}, 0.2);
    ASSERT_TRUE(table->indexPathForRowShowingDeleteConfirmation());
    rec->log.clear();
    tapRow({0, 4});
    EXPECT_EQ(rec->with("didEndEditing"), std::vector<std::string>{"didEndEditing 0.2"});
    EXPECT_TRUE(rec->with("commit").empty());
    // The tap that closes the button is used up by that. It asks nothing about selecting row 0.4,
    // and the row is not deleted either.
    EXPECT_TRUE(rec->with("willSelect").empty());
    EXPECT_FALSE(table->indexPathForRowShowingDeleteConfirmation());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isShowingDeleteConfirmation());
    EXPECT_EQ(table->numberOfRowsInSection(0), 6);
    // The next tap selects again.
    tapRow({0, 4});
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 4));
}

TEST_F(TableViewTest, EditingModeGivesEditableRowsAControlThatAsksForConfirmation) {
    rec->fill({4});
    rec->editable = {{0, 0}, {0, 1}};
    makeTable();
    table->setEditing(true, false);
    EXPECT_TRUE(table->isEditing());
    // All visible cells enter editing, also those that cannot be deleted; they differ only in
    // their editing style.
    for (const auto& cell : table->visibleCells()) EXPECT_TRUE(cell->isEditing());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->editingStyle(), ui::TableViewCellEditingStyle::Delete);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3})->editingStyle(), ui::TableViewCellEditingStyle::None);

    // The editing control sits at the cell's left edge.
    rec->log.clear();
    // x = 19 falls on the control while y stays at the row's centre. The tap only opens the
    // confirmation, and the row goes after the second tap on the button.
    ui::TestInput::tap(table, {19, rowCentre({0, 1}).y});
    auto cell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->isShowingDeleteConfirmation());
    ui::TestInput::tap(cell->deleteConfirmationButton());
    EXPECT_EQ(rec->with("commit"), std::vector<std::string>{"commit delete 0.1"});
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    // Cells made while editing come in editing too.
    table->setEditing(false);
    for (const auto& c : table->visibleCells()) EXPECT_FALSE(c->isEditing());
}

TEST_F(TableViewTest, EditingModeSurvivesACanEditThatReloadsTheTable) {
    // A data source that reloads with fewer rows the first time it is asked about editing.
    class Reloading : public TableRecorder {
    public:
        // armed keeps the first load undisturbed. reloaded is set before reloadData, because the
        // reload may ask about editing again and would otherwise start over without end.
        bool armed = false, reloaded = false;
        bool canEditRowAtIndexPath(TableView& table, const IndexPath& p) override {
            // Asked before the data shrinks, so the path is checked against the rows the table
            // knew when it put the question.
            const bool answer = TableRecorder::canEditRowAtIndexPath(table, p);
            if (armed && !reloaded) {
                reloaded = true;
                fill({3});
                table.reloadData();
            }
            return answer;
        }
    };
    auto reloading = std::make_shared<Reloading>();
    // Both pointers share one object: the test needs the subclass for its flags, and the fixture's
    // helpers need it as rec. This must come before makeTable.
    rec = reloading;
    rec->fill({20});
    makeTable();
    reloading->armed = true;
    table->setEditing(true, false);
    ASSERT_TRUE(reloading->reloaded);
    // Going from eleven visible rows to three, a table that kept walking its old list of cells
    // would ask about rows 3 to 10 and leave "bad cell" entries.
    expectTiledFromTheData("after the reload from canEdit");
    EXPECT_EQ(table->visibleCells().size(), 3u);
    // These cells were made by the reload, after editing had begun, and still have to come in
    // editing.
    for (const auto& cell : table->visibleCells()) EXPECT_TRUE(cell->isEditing());
    EXPECT_TRUE(rec->with("bad cell").empty());
}

// ====================================================================================== updates

TEST_F(TableViewTest, RowUpdatesKeepSurvivingCellsAndSelection) {
    rec->fill({6});
    makeTable();
    table->selectRowAtIndexPath(IndexPath{0, 4}, false, ui::TableViewScrollPosition::None);
    auto row4 = table->cellForRowAtIndexPath({0, 4});
    auto row5 = table->cellForRowAtIndexPath({0, 5});

    // Delete 0.1, insert two at the top (new paths 0.0 and 0.1).
    rec->data[0].erase(rec->data[0].begin() + 1);
    rec->data[0].insert(rec->data[0].begin(), {"new a", "new b"});
    rec->log.clear();
    table->beginUpdates();
    // Inserted paths count in the new table and deleted paths in the old one, whichever call comes
    // first. That is why 0.1 can stand in both lists.
    table->insertRowsAtIndexPaths({{0, 0}, {0, 1}}, ui::TableViewRowAnimation::None);
    table->deleteRowsAtIndexPaths({{0, 1}}, ui::TableViewRowAnimation::None);
    table->endUpdates();

    EXPECT_EQ(table->numberOfRowsInSection(0), 7);
    // The same cell object is expected, not just the same text: rows that survive keep their
    // cells, and only the two new rows are asked for.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), row4);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 6}), row5);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 5));
    EXPECT_EQ(rec->with("cell"), (std::vector<std::string>{"cell 0.0", "cell 0.1"}));
    EXPECT_EQ(rec->with("didEndDisplaying"), std::vector<std::string>{"didEndDisplaying 0.1"});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "new b");
    EXPECT_EQ(row4->frame().minY(), 5 * 44);
    EXPECT_EQ(table->contentSize().height, 7 * 44);

    // Reloading asks for the row again and drops its selection.
    rec->data[0][5] = "changed";
    rec->log.clear();
    // A reload outside beginUpdates takes effect at once, so the log can be read on the next line.
    table->reloadRowsAtIndexPaths({{0, 5}}, ui::TableViewRowAnimation::Fade);
    EXPECT_EQ(rec->with("cell"), std::vector<std::string>{"cell 0.5"});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5})->textLabel()->text(), "changed");
    EXPECT_FALSE(table->indexPathForSelectedRow());
    // Lets the fade finish, since until then the new cell may still be partly transparent.
    settle();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5})->alpha(), 1.0);

    // A move carries the cell and its selection; the rows between shift by one.
    table->selectRowAtIndexPath(IndexPath{0, 0}, false, ui::TableViewScrollPosition::None);
    auto moving = table->cellForRowAtIndexPath({0, 0});
    auto second = table->cellForRowAtIndexPath({0, 1});
    // Turns the first four rows one to the left, A B C D to B C D A, which is what moving row 0 to
    // row 3 means for the data.
    std::rotate(rec->data[0].begin(), rec->data[0].begin() + 1, rec->data[0].begin() + 4);
    rec->log.clear();
    table->moveRowAtIndexPath({0, 0}, {0, 3});
    EXPECT_TRUE(rec->with("cell").empty());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), moving);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), second);
    EXPECT_EQ(moving->frame().minY(), 3 * 44);
    EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 3));
}

TEST_F(TableViewTest, SectionUpdates) {
    rec->fill({2, 2, 2});
    rec->data[2][0] = "third";
    makeTable();
    // Delete section 0, insert a new one at 1: old 1 -> 0, old 2 -> 2.
    rec->data.erase(rec->data.begin());
    rec->data.insert(rec->data.begin() + 1, std::vector<std::string>{"x", "y", "z"});
    table->beginUpdates();
    table->deleteSections({0}, ui::TableViewRowAnimation::Automatic);
    table->insertSections({1}, ui::TableViewRowAnimation::Automatic);
    table->endUpdates();
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(1), 3);
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 2})->textLabel()->text(), "z");
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->textLabel()->text(), "third");

    // A section reload may change the number of rows. It goes from three to one here, and only
    // that row is asked for.
    rec->data[1] = {"only"};
    rec->log.clear();
    table->reloadSections({1}, ui::TableViewRowAnimation::None);
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(rec->with("cell"), std::vector<std::string>{"cell 1.0"});
    // Two rows in section 0 and one in section 1 now lie above, with no header space in plain
    // style. The cell's frame is checked as well, since it has to follow the geometry.
    EXPECT_EQ(table->rectForRowAtIndexPath({2, 0}).minY(), 3 * 44);
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->frame().minY(), 3 * 44);

    // performBatchUpdates completes after its animations.
    rec->data[0].push_back("appended");
    std::optional<bool> finished;
    // The new count holds as soon as the call returns, while the completion may come later. The
    // test therefore waits up to a second for it.
    table->performBatchUpdates(
        [&] {
            table->insertRowsAtIndexPaths({{0, 2}}, ui::TableViewRowAnimation::Fade);
        },
        [&](bool f) { finished = f; });
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    waitUntil([&] { return finished.has_value(); }, 1.0);
    EXPECT_EQ(finished, true);
}

TEST_F(TableViewTest, UpdatesThatDoNotAddUpFallBackToAFullReload) {
    rec->fill({4, 4});
    makeTable();
    struct Case {
        const char* name;
        std::function<void()> change;  // to the data source
        std::function<void()> update;  // told to the table
    };
    // The cases build on each other. First, section 0 has grown to 5 while the table is told to go
    // from 4 to 3. Then a row 0.40 that does not exist is deleted. Last, a third section appears
    // although only a row insert is reported.
    const std::vector<Case> cases = {
        {"row count", [&] { rec->data[0].push_back("extra"); },
         [&] {
             table->deleteRowsAtIndexPaths({{0, 0}}, ui::TableViewRowAnimation::None);
         }},
        {"missing row", [] {},
         [&] {
             table->deleteRowsAtIndexPaths({{0, 40}}, ui::TableViewRowAnimation::None);
         }},
        {"section count", [&] { rec->data.push_back({"a"}); },
         [&] {
             table->insertRowsAtIndexPaths({{1, 0}}, ui::TableViewRowAnimation::None);
         }},
    };
    std::optional<bool> finished;
    for (const auto& c : cases) {
        c.change();
        rec->log.clear();
        testing::internal::CaptureStderr();
        // Cleared so that the answer read below belongs to this case and not to the one before.
        finished.reset();
        table->performBatchUpdates(c.update, [&](bool f) { finished = f; });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("invalid update"), std::string::npos) << c.name;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
        // Read right after the call without waiting: a refused update completes with false before
        // performBatchUpdates returns.
        EXPECT_EQ(finished, false) << c.name;
        // Reloaded: every visible row asked again, the table's counts are the data source's.
        EXPECT_EQ(rec->with("cell").size(), table->visibleCells().size()) << c.name;
        EXPECT_EQ(table->numberOfSections(), static_cast<long>(rec->data.size())) << c.name;
        for (long s = 0; s < table->numberOfSections(); ++s) {
            EXPECT_EQ(table->numberOfRowsInSection(s),
                      static_cast<long>(rec->data[static_cast<std::size_t>(s)].size()));
        }
    }
}

TEST_F(TableViewTest, ReloadDataEndsDisplayOfEveryCellAndClearsSelection) {
    rec->fill({3});
    makeTable();
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, ui::TableViewScrollPosition::None);
    rec->fill({2});
    rec->log.clear();
    table->reloadData();
    // All three old cells are ended, also those of rows 0.0 and 0.1 that exist after the reload.
    // The selected row 0.1 exists afterwards too, yet its selection is dropped.
    EXPECT_EQ(rec->with("didEndDisplaying").size(), 3u);
    EXPECT_EQ(rec->with("cell").size(), 2u);
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"0.0", "0.1"}));
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

// A reload that leaves the rows above the scroll position brings the offset back to the end of
// the new content (a search with one hit shows it); one that still reaches it keeps the offset,
// and so does a reload under a dragging finger (the drag's own bounce brings it back).
TEST_F(TableViewTest, ReloadDataBringsAnOffsetPastTheShorterContentBack) {
    rec->fill({40});
    makeTable();
    table->setContentOffset({0, 300});
    table->layoutIfNeeded();

    rec->fill({20});  // 880 high: 300 is still within the range
    table->reloadData();
    EXPECT_EQ(table->contentOffset(), (cg::Point{0, 300}));

    // One row is 44 points high and fits the screen, so 0 is the only resting offset left.
    rec->fill({1});
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentOffset(), (cg::Point{0, 0}));
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"0.0"}));
    expectTiledFromTheData("one row after the reload");

    rec->fill({40});
    table->reloadData();
    table->setContentOffset({0, 300});
    table->layoutIfNeeded();
    // With the offset at 300, content point 600 lies 300 points below the table's top, well inside
    // it. It is converted to root because the content will move under the finger.
    const cg::Point start = table->convertPointToView({160, 600}, root.get());
    auto touch = ui::TestInput::touchDown(root, start);
    for (double dy = 10; dy <= 60; dy += 10) {
        wait(0.02);
        ui::TestInput::touchMove(touch, root, {start.x, start.y - dy});
    }
    // The next step only means something during a real drag, so the test stops here if the moves
    // were not taken as one.
    ASSERT_TRUE(table->isDragging());
    const cg::Point dragged = table->contentOffset();
    rec->fill({1});
    table->reloadData();
    EXPECT_EQ(table->contentOffset(), dragged) << "a finger on the table keeps its offset";
    // Lifting the finger ends the exception, and the offset then goes back into the range of the
    // one remaining row.
    ui::TestInput::touchUp(touch);
    settle();
    EXPECT_EQ(table->contentOffset(), (cg::Point{0, 0}));
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"0.0"}));
}

// Under a top inset (a bar over the table) the offset comes back to the inset's top, not to 0:
// row 0 shows whole below the bar.
TEST_F(TableViewTest, ReloadDataBringsTheOffsetBackToTheTopOfAnInset) {
    rec->fill({40});
    makeTable();
    table->setContentInset({44, 0, 0, 0});
    table->setContentOffset({0, 300});
    table->layoutIfNeeded();

    rec->fill({1});
    table->reloadData();
    table->layoutIfNeeded();
    // The resting top is minus the inset. Row 0 starts at content y 0 and so appears 44 points
    // below the table's top edge.
    EXPECT_EQ(table->contentOffset(), (cg::Point{0, -44}));
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"0.0"}));
    const cg::Rect row = table->rectForRowAtIndexPath({0, 0});
    EXPECT_GE(row.minY() - table->bounds().minY(), 44) << "row 0 starts below the inset";
    EXPECT_LE(row.maxY(), table->bounds().maxY());
    expectTiledFromTheData("one row under an inset");
}

// The data source and delegate may reload or update the table from the calls the table makes
// while it tiles: tiling goes on from the new model, never asks for a row that is gone, and
// every cell announced is ended once it leaves.
TEST_F(TableViewTest, DisplayCallbacksMayReloadOrUpdateTheTable) {
    enum class From { WillDisplay, CellForRow, DidEndDisplaying };  // the last during a scroll
    struct Case {
        const char* name;
        From from;
        IndexPath at;
        std::function<void(TableView&)> change;
    };
    // Makes a change that cuts section 0 down to its first rows. The inner lambda copies first,
    // because it runs long after this call has returned.
    auto deleteFrom = [this](long first) {
        return [this, first](TableView& t) {
            std::vector<IndexPath> gone;
            // The paths are gathered before the resize, since the loop reads the old size. From 5
            // of 30 rows it lists 0.5 to 0.29, which is 25 paths.
            for (long r = first; r < static_cast<long>(rec->data[0].size()); ++r) gone.push_back({0, r});
            rec->data[0].resize(static_cast<std::size_t>(first));
            t.deleteRowsAtIndexPaths(gone, ui::TableViewRowAnimation::None);
        };
    };
    const std::vector<Case> cases = {
        {"rows below deleted while showing", From::WillDisplay, {0, 2}, deleteFrom(5)},
        {"its row deleted while making a cell", From::CellForRow, {0, 2}, deleteFrom(2)},
        {"rows inserted above while showing",
         From::WillDisplay,
         {0, 2},
         [this](TableView& t) {
             // Pushes the row being shown from 0.2 to 0.5 while the table is still tiling, so a
             // loop that kept its old index would show wrong text.
             rec->data[0].insert(rec->data[0].begin(), {"new a", "new b", "new c"});
             t.insertRowsAtIndexPaths({{0, 0}, {0, 1}, {0, 2}}, ui::TableViewRowAnimation::None);
         }},
        {"reloaded with fewer rows while showing",
         From::WillDisplay,
         {0, 3},
         [this](TableView& t) {
             rec->fill({4});
             t.reloadData();
         }},
        {"reloaded while a cell leaves",
         From::DidEndDisplaying,
         {0, 0},
         [this](TableView& t) {
             rec->fill({30});
             t.reloadData();
         }},
        {"rows deleted while a cell leaves", From::DidEndDisplaying, {0, 0}, deleteFrom(8)},
    };
    for (const auto& c : cases) {
        rec->fill({30});
        rec->log.clear();
        bool fired = false;
        auto once = [&](TableView& t, const IndexPath& p) {
            // Fires once, at the chosen path. The flag is set before the change, because the
            // change can make the table call back for the same path again.
            if (fired || p != c.at) return;
            fired = true;
            c.change(t);
        };
        // The callbacks of the last case refer to its loop variables, so they are cleared before a
        // new table can call them.
        rec->onWillDisplay = nullptr;
        rec->onDidEndDisplaying = nullptr;
        rec->configure = nullptr;
        if (c.from == From::WillDisplay) rec->onWillDisplay = once;
        // The hook is not given the table, so it uses the member, which makeTable has already set
        // when the first layout asks for cells.
        if (c.from == From::CellForRow)
            rec->configure = [&](TableViewCell&, const IndexPath& p) { once(*table, p); };
        if (c.from == From::DidEndDisplaying) rec->onDidEndDisplaying = once;
        makeTable();
        // Nothing leaves during loading, so this case needs a scroll. At 200, rows 0 to 3 (ending
        // at 176) go out and row 0.0 sets off the change.
        if (c.from == From::DidEndDisplaying) table->setContentOffset({0, 200});
        table->layoutIfNeeded();
        ASSERT_TRUE(fired) << c.name;
        expectTiledFromTheData(c.name);
        // Announced minus ended must equal what is showing. One cell dropped without an end, or
        // ended twice, breaks the sum. It works because the log was cleared before this table was
        // made.
        EXPECT_EQ(rec->with("willDisplay").size() - rec->with("didEndDisplaying").size(),
                  table->visibleCells().size())
            << c.name;
        table->removeFromSuperview();
    }
    rec->onWillDisplay = nullptr;
    rec->onDidEndDisplaying = nullptr;
    rec->configure = nullptr;

    // From viewForHeaderInSection too: no header is shown for a section that is gone.
    rec->fill({3, 3, 3});
    for (long s = 0; s < 3; ++s) rec->headerTitles[s] = "Section " + std::to_string(s);
    bool reloaded = false;
    rec->makeHeader = [&](TableView& t, long s) -> std::shared_ptr<ui::View> {
        // Asked for section 1, the data shrinks to one section. The table has to drop both the
        // answer for section 1 and its plan to ask about section 2, even though titles for them
        // still exist.
        if (s == 1 && !reloaded) {
            reloaded = true;
            rec->fill({2});
            t.reloadData();
        }
        return nullptr;
    };
    makeTable();
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(table->numberOfSections(), 1);
    ASSERT_NE(table->headerViewForSection(0), nullptr);
    EXPECT_EQ(table->headerViewForSection(0)->textLabel()->text(), "Section 0");
    for (long s = 1; s < 3; ++s) EXPECT_EQ(table->visibleHeaderViewForSection(s), nullptr) << s;
    rec->makeHeader = nullptr;
}

// A data source that keeps some cells itself instead of dequeuing them.
class KeptCells : public TableRecorder {
public:
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;

    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        auto it = kept.find(p);
        // Rows without a kept cell take the usual way through the pool. Kept rows skip it and
        // write no "cell" entry to the log.
        if (it == kept.end()) return TableRecorder::cellForRowAtIndexPath(table, p);
        // Reads section 0 directly, so kept paths must lie in that section.
        it->second->textLabel()->setText(data[0][static_cast<std::size_t>(p.row)]);
        return it->second;
    }
};

TEST_F(TableViewTest, ACellShowsOneRowAtATime) {
    auto source = std::make_shared<KeptCells>();
    rec = source;
    rec->fill({30});
    // Rows 0-2 keep their own cells (reusable ones); rows 5 and 6 are given the same cell.
    for (long r = 0; r < 3; ++r) {
        source->kept[{0, r}] = std::make_shared<TableViewCell>(ui::TableViewCellStyle::Default, "Kept");
    }
    // Given to both rows, though a view can have only one frame. This cell is made without a reuse
    // identifier, unlike the kept ones above.
    auto shared = std::make_shared<TableViewCell>();
    source->kept[{0, 5}] = shared;
    source->kept[{0, 6}] = shared;

    testing::internal::CaptureStderr();
    makeTable();
    std::string err = testing::internal::GetCapturedStderr();
    // The double use is reported in one line, not once for each row.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Rows 5 and 6 are left out of the text check only. They must still have two different cells
    // in their proper places.
    expectTiledFromTheData("loaded", {0, 1, 2, 3, 4, 7, 8, 9, 10});
    // The first row to ask keeps the shared cell, so row 6 has to be shown with another one.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), shared);

    // Away and back, twice: the kept cells come back to their rows and are never in a pool
    // while they show.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        // At 800 the rows from 18 on show, so rows 0 to 10 all leave and must be asked for again
        // on the way back.
        table->setContentOffset({0, 800});
        table->layoutIfNeeded();
        table->setContentOffset({0, 0});
        table->layoutIfNeeded();
    }
    err = testing::internal::GetCapturedStderr();
    // One line for each return to the top, since rows 5 and 6 claim the same cell anew each time.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    expectTiledFromTheData("scrolled back", {0, 1, 2, 3, 4, 7, 8, 9, 10});
    for (long r = 0; r < 3; ++r)
        EXPECT_EQ(table->cellForRowAtIndexPath(IndexPath(0, r)), source->kept[IndexPath(0, r)]);
    // The pool may be empty or hold a spare cell, but it must not hand out one that is showing a
    // row, or two rows would share it.
    auto dequeued = table->dequeueReusableCellWithIdentifier("Kept");
    EXPECT_TRUE(!dequeued || !table->indexPathForCell(dequeued.get()));
}

TEST_F(TableViewTest, SelectionCallbacksMayReloadOrUpdateTheTable) {
    rec->fill({30});
    makeTable();
    // The selected row deleted from didSelect: its selection goes with it.
    rec->onDidSelect = [this](TableView& t, const IndexPath& p) {
        rec->data[0].erase(rec->data[0].begin() + p.row);
        t.deleteRowsAtIndexPaths({p}, ui::TableViewRowAnimation::Fade);
    };
    tapRow({0, 3});
    expectTiledFromTheData("deleted from didSelect");
    EXPECT_FALSE(table->indexPathForSelectedRow());

    // Reloaded with fewer rows from didDeselect, before the tapped row is selected: the tapped
    // row is gone and nothing is selected.
    rec->onDidSelect = nullptr;
    // Selects row 0.1 before the hook is installed, so that the next tap has something to
    // deselect.
    tapRow({0, 1});
    rec->onDidDeselect = [this](TableView& t, const IndexPath&) {
        rec->fill({3});
        t.reloadData();
    };
    rec->log.clear();
    // The old row is deselected first, which cuts the table to three rows. Row 0.8 no longer
    // exists when its turn comes, so didSelect must not be called.
    tapRow({0, 8});
    expectTiledFromTheData("reloaded from didDeselect");
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{});
    EXPECT_TRUE(rec->with("didSelect").empty());
    rec->onDidDeselect = nullptr;
}

// ====================================================================================== scrolling

TEST_F(TableViewTest, ScrollToRowPositions) {
    rec->fill({100});
    makeTable();
    struct Case {
        const char* name;
        double startY;
        IndexPath row;
        ui::TableViewScrollPosition position;
        double expectedY;
    };
    using P = ui::TableViewScrollPosition;
    // Row 20 spans 880 to 924. None moves as little as needed: up from below to 444, down from
    // above to 880, and not at all when the row shows. The last two cases want 4356 and -392 and
    // are held to the ends of the range, 3920 and 0.
    const Case cases[] = {
        {"top", 0, {0, 20}, P::Top, 880},
        {"middle", 0, {0, 20}, P::Middle, 880 + 22 - 240},
        {"bottom", 0, {0, 20}, P::Bottom, 924 - 480},
        {"none below", 0, {0, 20}, P::None, 924 - 480},
        {"none above", 2000, {0, 20}, P::None, 880},
        {"none visible", 800, {0, 20}, P::None, 800},
        {"clamped at the end", 0, {0, 99}, P::Top, 4400 - 480},
        {"clamped at the start", 500, {0, 1}, P::Bottom, 0},
    };
    for (const auto& c : cases) {
        table->setContentOffset({0, c.startY});
        table->scrollToRowAtIndexPath(c.row, c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.expectedY) << c.name;
        EXPECT_NE(table->cellForRowAtIndexPath(c.row), nullptr) << c.name;
    }

    // Plain section headers float over the top: a row scrolled to the top sits under its header.
    rec->fill({30, 30});
    rec->headerTitles[1] = "Second";
    table->reloadData();
    table->scrollToRowAtIndexPath({1, 5}, P::Top, false);
    // Section 0 is 1320 points without a header, so row 1.5 starts at 1320 + 28 + 220 = 1568. The
    // offset stops at 1540 to leave room for the floating header.
    EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath({1, 5}).minY() - 28);
}

TEST_F(TableViewTest, SectionIndexJumpsToTheSection) {
    rec->fill({20, 20, 20, 20});
    for (long s = 0; s < 4; ++s) rec->headerTitles[s] = std::string(1, static_cast<char>('A' + s));
    rec->indexTitles = {"A", "B", "C", "D"};
    makeTable();
    auto strip = table->sectionIndexView();
    ASSERT_NE(strip, nullptr);
    // The strip takes 16 points at the right edge, 320 - 16 = 304, and the cells are narrowed by
    // the same amount.
    EXPECT_EQ(strip->frame(), (cg::Rect{304, 0, 16, 480}));
    EXPECT_EQ(table->sectionIndexTitles(), rec->indexTitles);
    // Cells leave room for it.
    EXPECT_EQ(table->visibleCells().front()->frame().width(), 304);

    // The cast gives access to rectForTitle, which tells where to tap without fixing the layout of
    // the titles here.
    auto* index = dynamic_cast<ui::TableViewSectionIndex*>(strip.get());
    ASSERT_NE(index, nullptr);
    rec->log.clear();
    ui::TestInput::tap(strip, index->rectForTitle(2).center());
    EXPECT_EQ(rec->with("index"), std::vector<std::string>{"index C 2"});
    // Sections are 28 + 880 = 908 points, so the third one starts at 1816.
    EXPECT_EQ(table->contentOffset().y, table->rectForSection(2).minY());
    // The strip stays at the visible area's right edge.
    table->layoutIfNeeded();
    EXPECT_EQ(strip->frame(), (cg::Rect{304, table->contentOffset().y, 16, 480}));

    // A drag down the strip goes through the titles; the table follows the strip, not the finger.
    rec->log.clear();
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    std::vector<cg::Point> path;
    // Points are converted to root up front, while the offset is 0. The strip moves with the
    // content as the table jumps, so points in its own coordinates would drift during the drag.
    for (double y = index->rectForTitle(0).midY(); y <= index->rectForTitle(3).midY(); y += 7) {
        path.push_back(strip->convertPointToView({8, y}, root.get()));
    }
    ui::TestInput::drag(root, path, 0.3);
    settle();
    // Only the last entry is checked, because how many titles are reported on the way depends on
    // the steps of the drag.
    EXPECT_EQ(rec->with("index").back(), "index D 3");
    EXPECT_EQ(table->contentOffset().y, table->rectForSection(3).minY());

    // Too few rows: no strip.
    table->setSectionIndexMinimumDisplayRowCount(500);
    table->reloadData();
    EXPECT_EQ(table->sectionIndexView(), nullptr);
    EXPECT_EQ(table->visibleCells().front()->frame().width(), 320);
}

}  // namespace
