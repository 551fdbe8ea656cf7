#pragma once
// UserSelectViewController: the user picker of the participant and substitute popovers. When its
// view loads it downloads the users of the department chosen in the department picker (the week
// data's selectBusyo, for the signed-in user's company) under the activity overlay. The week
// data's userSelectTag picks the mode: 1 participants (a tap toggles a row's tick), 0 substitute
// (a tap moves the one tick), any other value ticks nothing. Ticks are kept by row index, so a row
// shows its tick whichever cell the table uses for it. Add is enabled exactly while a row is
// ticked; it puts the ticked users, in row order, into the week data's userList, hands them to
// the stack's root screen (UserPickerRoot: all of them in participants mode, the first in
// substitute mode) and pops to the root. Cancel pops to the root and hands nothing over.
//
// A failed download leaves the list empty (the storage client reports its own errors); only
// cancel then closes the screen.
//
// Main thread only; pushed on the popover's navigation stack, which holds it.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class CompanionInfo;
namespace ui {
class Button;
}

class UserSelectViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CompanionCellIndentifier";
    static constexpr double kTickWidth = 15;
    static constexpr double kTickHeight = 11;

    UserSelectViewController() = default;

    void loadView() override;
    void addCompanionAction();
    void closeBtnAction();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::shared_ptr<CompanionInfo>>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }
    const std::shared_ptr<ui::Button>& addBtn() const { return addBtn_; }
    const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }
    long selectIndex() const { return selectIndex_; }
    // The ticked rows, in row order.
    std::vector<long> tickedRows() const { return {ticked_.begin(), ticked_.end()}; }

private:
    void showTick(ui::TableViewCell& cell, bool ticked) const;

    std::vector<std::shared_ptr<CompanionInfo>> dataArray_;
    std::shared_ptr<ui::TableView> myTable_;
    std::shared_ptr<ui::Button> addBtn_;
    std::shared_ptr<ui::Button> cancelBtn_;
    long selectIndex_ = 0;
    std::set<long> ticked_;
};
