#include "platform/uikit/controllers/TableViewController.h"

#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace ui {

namespace {

// The table made by loadView: it reports its layout passes to its controller as the plain
// root view of other controllers does.
class ControllerTableView : public TableView {
public:
    using TableView::TableView;

    void layoutSubviews() override {
        auto controller = viewController();
        if (controller) controller->viewWillLayoutSubviews();
        TableView::layoutSubviews();
        if (controller) controller->viewDidLayoutSubviews();
    }
};

}  // namespace

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

TableViewController::~TableViewController() {
    // The table holds plain pointers to this controller; it may outlive it (held by a window, an
    // animation or a caller), so it lets go of them here.
    auto table = std::dynamic_pointer_cast<TableView>(viewIfLoaded());
    if (!table) return;
    if (table->dataSource().get() == static_cast<TableViewDataSource*>(this))
        table->setDataSource(static_cast<TableViewDataSource*>(nullptr));
    if (table->tableDelegate().get() == static_cast<TableViewDelegate*>(this))
        table->setDelegate(static_cast<TableViewDelegate*>(nullptr));
}

std::shared_ptr<TableView> TableViewController::tableView() {
    return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::setTableView(const std::shared_ptr<TableView>& tableView) {
    setView(tableView);
}

void TableViewController::loadView() {
    auto table = std::make_shared<ControllerTableView>(Screen::main().bounds(), style_);
    table->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    table->setDataSource(static_cast<TableViewDataSource*>(this));
    table->setDelegate(static_cast<TableViewDelegate*>(this));
    if (isEditing()) table->setEditing(true, false);
    setView(table);
}

void TableViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!table) return;
    if (!loadedData_) {
        loadedData_ = true;
        table->reloadData();
    }
    if (clearsSelectionOnViewWillAppear_) {
        for (const auto& path : table->indexPathsForSelectedRows())
            table->deselectRowAtIndexPath(path, animated);
    }
}

void TableViewController::setEditing(bool editing, bool animated) {
    ViewController::setEditing(editing, animated);
    if (auto table = std::dynamic_pointer_cast<TableView>(viewIfLoaded()))
        table->setEditing(editing, animated);
}

long TableViewController::numberOfRowsInSection(TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return 0;
}

std::shared_ptr<TableViewCell> TableViewController::cellForRowAtIndexPath(TableView& tableView,
                                                                          const IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return std::make_shared<TableViewCell>();
}

}  // namespace ui
