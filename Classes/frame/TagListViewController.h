#pragma once
// TagListViewController: the department (shared folder) chooser shown in a 320 x 280 popover by
// the event, contact and group editors. Each department row shows its display name and a check
// mark when chosen; short lists are padded to five rows with empty rows that ignore taps.
// Below 2, maxIndex makes it a single choice (a tap moves the check mark); otherwise taps toggle
// check marks, and the check button confirms: no mark, or more than maxIndex marks, is refused
// with an alert and the popover stays; otherwise the chosen folder ids go to the delegate
// (selectArrayResult, then dismissPopoverAndAnimated) and the popover closes. Leaving it any
// other way posts kChgAuthCancel once.
//
// The marks shown are kept per department row (taken from selectArray when the list is filled),
// so that rows scrolled out of view and back keep them.
//
// Threading: main thread only. Ownership: held by std::shared_ptr like every controller; the
// delegate is held weakly.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;
namespace ui {
class Button;
}

class TagListViewControllerDelegate {
public:
    virtual ~TagListViewControllerDelegate() = default;
    virtual void selectArrayResult(const std::vector<std::string>& folderIds) = 0;
    virtual void dismissPopoverAndAnimated() = 0;
};

class TagListViewController : public VHViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate {
public:
    // Posted (no object, no user info) when the list goes without a confirmed choice.
    static constexpr const char* kChgAuthCancel = "CHG_AUTH_CANCEL";
    static constexpr const char* kCellIdentifier = "TagCellIdentifier";

    TagListViewController();

    void loadView() override;
    void viewWillDisappear(bool animated) override;
    std::string className() const override { return "TagListViewController"; }

    // The check button's action.
    void exitBtnClick(ui::Button& sender);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::string titleForHeaderInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& tagListTable() const { return tagListTable_; }
    const std::vector<std::string>& selectArray() const { return selectArray_; }
    void setSelectArray(std::vector<std::string> folderIds);
    const std::vector<std::shared_ptr<fileInformation>>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<std::shared_ptr<fileInformation>> departments);
    std::int64_t maxIndex() const { return maxIndex_; }
    void setMaxIndex(std::int64_t count) { maxIndex_ = count; }
    std::shared_ptr<TagListViewControllerDelegate> delegateSelf() const { return delegateSelf_.lock(); }
    void setDelegateSelf(std::weak_ptr<TagListViewControllerDelegate> delegate) {
        delegateSelf_ = std::move(delegate);
    }
    const std::shared_ptr<ui::Button>& exitBtn() const { return exitBtn_; }
    bool doneFlg() const { return doneFlg_; }

private:
    bool isSingleChoice() const { return maxIndex_ < 2; }
    bool isDepartmentRow(long row) const {
        return row >= 0 && static_cast<std::size_t>(row) < dataArray_.size();
    }
    // Takes the marks from selectArray.
    void markFromSelection();
    std::string departmentLabel() const;

    std::shared_ptr<ui::TableView> tagListTable_;
    std::vector<std::string> selectArray_;
    std::vector<std::shared_ptr<fileInformation>> dataArray_;
    std::vector<bool> marks_;  // one per department row: shows a check mark
    std::int64_t maxIndex_ = 0;
    std::weak_ptr<TagListViewControllerDelegate> delegateSelf_;
    std::shared_ptr<ui::Button> exitBtn_;
    bool doneFlg_ = false;
};
