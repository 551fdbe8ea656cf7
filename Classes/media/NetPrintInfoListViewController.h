#pragma once
// NetPrintInfoListViewController: the user's net-print registrations, one four-line row each,
// from the data manager's shared list. The list reloads from the server each time it comes on
// screen, unless the thumbnail screens it opened have just closed (they clear the data manager's
// flag); the refresh item reloads too. A row's delete button asks, then deletes the registration
// and reloads; a printable row (result code 0) opens its page thumbnails.
//
// Main thread only. Made by the information screen's net-print row (through the frame's hook),
// inside a navigation controller of its own; lives while its sheet is shown.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class NetPrintInfo;
namespace ui {
class BarButtonItem;
}

class NetPrintInfoListViewController : public VHViewController,
                                       public ui::TableViewDataSource,
                                       public ui::TableViewDelegate {
public:
    static constexpr double kSheetWidth = 540;
    static constexpr double kSheetHeight = 576;

    NetPrintInfoListViewController();
    std::string className() const override { return "NetPrintInfoListViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    void refreshDataAndView();
    void refreshData();
    void refreshView();
    void askDeleteItem();
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    void deleteItem(const std::string& key);
    void optionClick(int tag);
    void clickBack();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::shared_ptr<NetPrintInfo>>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::string& delItemId() const { return delItemId_; }
    const std::shared_ptr<ui::BarButtonItem>& refreshItem() const { return refreshItem_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }

private:
    std::shared_ptr<NetPrintInfo> recordAt(long row) const;

    std::vector<std::shared_ptr<NetPrintInfo>> dataArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::string delItemId_;
    std::shared_ptr<ui::BarButtonItem> refreshItem_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
};
