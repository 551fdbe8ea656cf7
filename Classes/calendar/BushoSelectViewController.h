#pragma once
// BushoSelectViewController: the department picker of the participant and substitute popovers.
// It lists the company's departments (a copy of the data manager's shared-folder list taken when
// the view loads; it does not reload them); a tap on a department stores its folder id as the
// week data's selectBusyo and pushes a user picker; the cancel button pops back to the root
// screen.
//
// Main thread only; pushed on the popover's navigation stack, which holds it.

#include <memory>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;
namespace ui {
class Button;
}

class BushoSelectViewController : public ui::ViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CompanionCellIndentifier";

    BushoSelectViewController() = default;

    void loadView() override;
    // Pops the stack to its root, animated.
    void closeBtnAction();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::shared_ptr<fileInformation>>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }
    const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }

private:
    std::vector<std::shared_ptr<fileInformation>> dataArray_;
    std::shared_ptr<ui::TableView> myTable_;
    std::shared_ptr<ui::Button> cancelBtn_;
};
