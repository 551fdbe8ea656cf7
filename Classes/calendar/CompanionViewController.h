#pragma once
// CompanionViewController: the participant screen, the root of the participant popover's stack.
// It lists the participants it was handed (its own copy), adds users chosen through the
// department and user pickers (Add pushes the department picker), removes a participant by a
// swipe on its row, and reports its list to the delegate when Close is pressed; it never closes
// itself, and a popover dismissed any other way reports nothing.
//
// Users are told apart by user_id: a chosen user already listed, or chosen twice, is added once,
// while two users who share a display name are both listed.
//
// Main thread only. The delegate is held weakly.

#include <memory>
#include <vector>

#include "Classes/calendar/UserPickerStack.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/scrolling/TableView.h"

class CompanionInfo;
namespace ui {
class Button;
}

class CompanionDelegate {
public:
    virtual ~CompanionDelegate() = default;
    virtual void selectCompanionArrayResult(const std::vector<std::shared_ptr<CompanionInfo>>& participants) = 0;
};

class CompanionViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public UserPickerRoot {
public:
    static constexpr const char* kCellIdentifier = "CompanionCellIndentifier";
    static constexpr long kNameLabelTag = 13456;

    CompanionViewController() = default;

    void loadView() override;
    // The participants to show, in order (the screen keeps its own list).
    void refreshList(const std::vector<std::shared_ptr<CompanionInfo>>& participants);
    // Pushes a department picker.
    void addCompanionAction();
    void addSelectCompanion(const std::vector<std::shared_ptr<CompanionInfo>>& users) override;
    // The participant screen has no substitute: nothing.
    void refreshSubstitutionInfo(const std::shared_ptr<CompanionInfo>& user) override { (void)user; }
    // Reports the list to the delegate; the screen stays.
    void closeBtnAction();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& tableView, ui::TableViewCellEditingStyle style,
                            const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle editingStyleForRowAtIndexPath(ui::TableView& tableView,
                                                               const ui::IndexPath& indexPath) override;
    std::string titleForDeleteConfirmationButtonForRowAtIndexPath(ui::TableView& tableView,
                                                                  const ui::IndexPath& indexPath) override;

    std::shared_ptr<CompanionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CompanionDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::vector<std::shared_ptr<CompanionInfo>>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::TableView>& myTable() const { return myTable_; }
    const std::shared_ptr<ui::Button>& addBtn() const { return addBtn_; }
    const std::shared_ptr<ui::Button>& closeBtn() const { return closeBtn_; }

private:
    std::vector<std::shared_ptr<CompanionInfo>> dataArray_;
    std::shared_ptr<ui::TableView> myTable_;
    std::shared_ptr<ui::Button> addBtn_;
    std::shared_ptr<ui::Button> closeBtn_;
    std::weak_ptr<CompanionDelegate> delegate_;
};
