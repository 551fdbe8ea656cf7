#pragma once
// VHTableViewController: a menu of texts, 44 points per row, centred in the tint colour (grey
// for a row that enableArray disables; rows without an entry there are enabled). A tap on an
// enabled row hands the row's text (nullopt beyond the texts) and index to the delegate: when
// the menu is shown as a popover, after the popover has gone (the dismissal is started from the
// main queue); otherwise at once, the menu staying on screen. A disabled row ignores taps. On
// systems above 12.9 the table starts 13 points below the top (below a popover's arrow), and the
// popover is that much taller than the opener's size so that the last row shows whole.
//
// Threading: main thread only. Ownership: held by std::shared_ptr; the delegate weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class VHTableViewControllerDelete {
public:
    virtual ~VHTableViewControllerDelete() = default;
    virtual void didSelectRowWithMenuTitle(const std::optional<std::string>& title,
                                           std::int64_t indexRow) = 0;
};

class VHTableViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "VHTableViewControllerCell";
    static constexpr int kMenuLabelTag = 33331;

    // fontTableCell: the system font of size 20.
    VHTableViewController();

    void loadView() override;
    // Grows the preferred content size, where needed, to hold the arrow's band and the table.
    void viewWillAppear(bool animated) override;
    // Creates the table (once).
    void addTableView();
    // Creates the table when needed and switches its scrolling.
    void enableScrollTableView(bool enable);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::string>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<std::string> texts) { dataArray_ = std::move(texts); }
    cg::Size tableViewSize() const { return tableViewSize_; }
    void setTableViewSize(cg::Size size) { tableViewSize_ = size; }
    std::shared_ptr<VHTableViewControllerDelete> dele() const { return dele_.lock(); }
    void setDele(std::weak_ptr<VHTableViewControllerDelete> delegate) { dele_ = std::move(delegate); }
    const ui::Font& fontTableCell() const { return fontTableCell_; }
    void setFontTableCell(ui::Font font) { fontTableCell_ = std::move(font); }
    const std::vector<bool>& enableArray() const { return enableArray_; }
    void setEnableArray(std::vector<bool> enabled) { enableArray_ = std::move(enabled); }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    // True when the row has no entry in enableArray or its entry is true.
    bool isRowEnabled(long row) const;

private:
    std::vector<std::string> dataArray_;
    cg::Size tableViewSize_;
    std::weak_ptr<VHTableViewControllerDelete> dele_;
    ui::Font fontTableCell_;
    std::vector<bool> enableArray_;
    std::shared_ptr<ui::TableView> tableView_;
};
