#pragma once
// GroupSelectPoPover: a popover with a plain list of short texts, 150 points wide and 44 points
// per row; a tap tells the delegate the row and closes the popover. With isNCPoPover the row
// selectedRow carries a check mark (the week list's current filter). On systems above 12.9 the
// list starts 13 points below the popover's top (below the arrow), else at its top; the popover
// is then that much taller than the opener's size, so that the last row shows whole.
//
// Threading: main thread only. Ownership: held by std::shared_ptr; the delegate weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class PickerDataDelegate {
public:
    virtual ~PickerDataDelegate() = default;
    // The tapped row.
    virtual void passValue(std::int64_t row) { (void)row; }
};

class GroupSelectPoPover : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "Cell";

    GroupSelectPoPover() = default;

    void viewDidLoad() override;
    // Grows the preferred content size, where needed, to hold the arrow's band and the rows.
    void viewWillAppear(bool animated) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::string>& pickerArray() const { return pickerArray_; }
    void setPickerArray(std::vector<std::string> texts) { pickerArray_ = std::move(texts); }
    const std::shared_ptr<ui::TableView>& tb() const { return tb_; }
    std::shared_ptr<PickerDataDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PickerDataDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isNCPoPover() const { return isNCPoPover_; }
    void setIsNCPoPover(bool on) { isNCPoPover_ = on; }
    std::int64_t selectedRow() const { return selectedRow_; }
    void setSelectedRow(std::int64_t row) { selectedRow_ = row; }

private:
    std::vector<std::string> pickerArray_;
    std::shared_ptr<ui::TableView> tb_;
    std::weak_ptr<PickerDataDelegate> delegate_;
    bool isNCPoPover_ = false;
    std::int64_t selectedRow_ = 0;
};
