// The table view controller: its table, loading on first appearance, clearing the selection
// when it appears again, and editing passed on to the table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/TableViewController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"

namespace {

using ui::IndexPath;

// A list of names in one section; it counts how often the table asked for its rows.
class NamesController : public ui::TableViewController {
public:
    explicit NamesController(ui::TableViewStyle style = ui::TableViewStyle::Plain)
        : TableViewController(style) {}

    long numberOfRowsInSection(ui::TableView&, long) override {
        ++rowQueries;
        return static_cast<long>(names.size());
    }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const IndexPath& path) override {
        auto cell = table.dequeueReusableCellWithIdentifier("name");
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "name");
        cell->textLabel()->setText(names[static_cast<std::size_t>(path.row)]);
        return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const IndexPath& path) override { selected.push_back(path); }
    void viewWillLayoutSubviews() override { ++layouts; }

    std::vector<std::string> names{"Inbox", "Drafts", "Sent", "Archive"};
    std::vector<IndexPath> selected;
    int rowQueries = 0;
    int layouts = 0;
};

class TableViewControllerTest : public testsupport::ControllerTest {};

TEST_F(TableViewControllerTest, ItsViewIsATableItServesAndLoadsWhenFirstShown) {
    auto list = std::make_shared<NamesController>(ui::TableViewStyle::Grouped);
    auto table = list->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(list->view(), table);
    EXPECT_EQ(table->style(), ui::TableViewStyle::Grouped);
    EXPECT_EQ(table->dataSource().get(), static_cast<ui::TableViewDataSource*>(list.get()));
    EXPECT_EQ(table->tableDelegate().get(), static_cast<ui::TableViewDelegate*>(list.get()));

    show(list);
    EXPECT_EQ(table->frame(), ui::Screen::main().bounds());
    EXPECT_GT(list->rowQueries, 0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    table->layoutIfNeeded();
    ASSERT_EQ(table->visibleCells().size(), 4u);
    EXPECT_EQ(table->visibleCells()[2]->textLabel()->text(), "Sent");
    EXPECT_GT(list->layouts, 0) << "the table's layout passes reach the controller";

    // A tap on a row reaches the controller as the delegate.
    ui::TestInput::tap(table, table->rectForRowAtIndexPath({0, 1}).center());
    EXPECT_EQ(list->selected, (std::vector<IndexPath>{{0, 1}}));
}

TEST_F(TableViewControllerTest, AppearingAgainClearsTheSelectionUnlessTurnedOff) {
    for (bool clears : {true, false}) {
        SCOPED_TRACE(clears);
        auto list = std::make_shared<NamesController>();
        list->setClearsSelectionOnViewWillAppear(clears);
        auto nav = std::make_shared<ui::NavigationController>(list);
        show(nav);
        auto table = list->tableView();
        table->selectRowAtIndexPath(IndexPath{0, 2}, false, ui::TableViewScrollPosition::None);
        nav->pushViewController(make("Detail"), false);
        EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));

        // The list's data changed while it was covered: it is not loaded again on its own.
        const int queries = list->rowQueries;
        nav->popViewController(true);
        finishAnimations();
        if (clears) {
            EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
            EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());
        } else {
            EXPECT_EQ(table->indexPathForSelectedRow(), IndexPath(0, 2));
        }
        EXPECT_EQ(list->rowQueries, queries);
    }
}

TEST_F(TableViewControllerTest, ATableThatOutlivesItsControllerLetsGoOfIt) {
    auto list = std::make_shared<NamesController>();
    auto table = list->tableView();
    table->reloadData();
    ASSERT_EQ(table->visibleCells().size(), 4u);

    list.reset();
    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(table->tableDelegate(), nullptr);
    // Scrolled and reloaded afterwards: nothing reaches the controller that is gone.
    table->setContentOffset({0, 10});
    table->reloadData();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(table->visibleCells().empty());
}

TEST_F(TableViewControllerTest, EditingPassesToTheTable) {
    auto list = std::make_shared<NamesController>();
    // Before the view exists: the table starts out editing.
    list->setEditing(true, false);
    show(list);
    auto table = list->tableView();
    EXPECT_TRUE(table->isEditing());

    list->setEditing(false, false);
    EXPECT_FALSE(table->isEditing());

    // The edit button toggles both.
    auto edit = list->editButtonItem();
    edit->performAction();
    EXPECT_TRUE(list->isEditing());
    EXPECT_TRUE(table->isEditing());
    EXPECT_EQ(edit->title(), "Done");
}

}  // namespace
