#pragma once
// HistoryListViewController: the common base of the year and month lists of the chat and memo
// history. A list is one folder listing of the server (the folders of the years, or of the months
// of one year, that hold or held stored files), one row per listed record in the listing's
// order, its text in the system font 14 in the accent blue without an accessory; a tap on a row
// hands its key path on to the next screen. The subclasses give the listing, the row text, the
// cell's identifier and height, the table's frame and what a tap does.
//
// Main thread only: the listing blocks it behind the overlay (the facade turns the run loop).

#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;

class HistoryListViewController : public VHViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    using Records = std::vector<std::shared_ptr<fileInformation>>;

    HistoryListViewController();
    ~HistoryListViewController() override;

    void loadView() override;

    // Lists the folder anew under the overlay (an empty list when the listing fails; the facade
    // alerts).
    void syncTable();

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const Records& tableSource() const { return tableSource_; }
    const std::shared_ptr<ui::TableView>& myTableView() const { return myTableView_; }
    // The text a row shows.
    virtual std::string rowText(const fileInformation& record) const = 0;

protected:
    // The folder listed (clear text) and its listing.
    virtual std::string listingPath() const = 0;
    virtual Records listFolder(const std::string& path) const = 0;
    virtual std::string cellIdentifier() const = 0;
    virtual double rowHeight() const = 0;
    virtual cg::Rect tableFrame() const = 0;
    // A tap on a listed row.
    virtual void chooseRecord(const std::shared_ptr<fileInformation>& record) = 0;

    Records tableSource_;
    std::shared_ptr<ui::TableView> myTableView_;
};
