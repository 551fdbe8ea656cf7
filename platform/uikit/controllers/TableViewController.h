#pragma once
// ui::TableViewController: a view controller whose view is a table view, and which is that
// table's data source and delegate.
//
// The view (made by loadView, the size of the screen) is a TableView of the style the
// controller was made with; the table is the whole view. Subclasses answer the data source and
// delegate calls. On the first viewWillAppear the table loads its data when the controller has
// not loaded it yet; on every viewWillAppear, with clearsSelectionOnViewWillAppear on (the
// default), the selected rows are deselected, animated as the appearance is. setEditing passes
// on to the table. The table's layout passes are reported as viewWillLayoutSubviews /
// viewDidLayoutSubviews, as for any root view.
//
// Main thread only; as with every controller, view() may not be called from a constructor.

#include <memory>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/scrolling/TableView.h"

namespace ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);
    ~TableViewController() override;

    TableViewStyle tableViewStyle() const { return style_; }
    // The controller's view as a table (loads the view). nullptr when the view was replaced by
    // something other than a table.
    std::shared_ptr<TableView> tableView();
    // Replaces the view by `tableView` (its data source and delegate are left as they are).
    void setTableView(const std::shared_ptr<TableView>& tableView);

    bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
    void setClearsSelectionOnViewWillAppear(bool on) { clearsSelectionOnViewWillAppear_ = on; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // The data source's required calls: no rows by default.
    long numberOfRowsInSection(TableView& tableView, long section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                         const IndexPath& indexPath) override;

private:
    TableViewStyle style_;
    bool clearsSelectionOnViewWillAppear_ = true;
    bool loadedData_ = false;
};

}  // namespace ui
