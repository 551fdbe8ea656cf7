#pragma once
// SelectBinderViewController: the binder chooser, a 320 x 500 popover under the binder memo
// editor's binder button. It lists the binders newest first with a checkmark on the current
// one; a tap makes a binder current at once (the editor's button follows while the popover stays
// open). The button above the list asks for a name and creates a binder, which becomes current.
// Every appearance lists the binders anew.
//
// Main thread only. The editor is held weakly: the chooser never keeps it alive.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/SearchBar.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;
class BinderDefaulteHeader;
class NewMemoEditViewController;

namespace ui {
class Button;
class Label;
}  // namespace ui

class SelectBinderViewController : public VHViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::TextFieldDelegate,
                                   public ui::SearchBarDelegate {
public:
    static constexpr std::int64_t kTagNewBinder = 600;
    static constexpr int kNameFieldTag = 1000;
    static constexpr std::size_t kNameLimit = 200;
    static constexpr std::size_t kOtherFieldLimit = 256;
    static constexpr double kRowHeight = 40;
    using DialogFields = std::map<std::string, std::shared_ptr<ui::TextField>>;

    SelectBinderViewController();
    ~SelectBinderViewController() override;

    std::string className() const override { return "SelectBinderViewController"; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;

    // Lists the binders anew, newest first, and marks the current one.
    void syncTable();
    // The new-binder dialog.
    void toMakeDir();
    // The new binder's name dialog, its field holding `typed`.
    void showNewBinderDialog(const std::string& typed);
    // OK of the new-binder dialog (tag 600, button 0) with its field "TEXTFIELD_MKDIR".
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const DialogFields& option);
    // A listed binder shows this name (without the brand's name map).
    bool fileAlreadyExistWithName(const std::string& name) const;
    void doSearch();
    // Pops the chooser from its navigation controller (none as a popover: nothing happens).
    void cancelAction();

    void setMemoEdit(const std::shared_ptr<NewMemoEditViewController>& editor) { memoEdit_ = editor; }
    std::shared_ptr<NewMemoEditViewController> memoEdit() const { return memoEdit_.lock(); }

    bool initialized() const { return initialized_; }
    const std::vector<std::shared_ptr<fileInformation>>& tableSource() const { return tableSource_; }
    const std::shared_ptr<ui::TableView>& myTableView() const { return myTableView_; }
    const std::shared_ptr<ui::Button>& addBinderBtn() const { return addBinderBtn_; }
    const std::shared_ptr<BinderDefaulteHeader>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::Label>& lineView() const { return lineView_; }
    const std::optional<std::string>& currentSelectedBinder() const { return currentSelectedBinder_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    // The shown name of a binder (with the brand's name map).
    static std::string shownName(const fileInformation& binder);

private:
    void initialize();
    void showCurrentBinder(const std::string& name);
    std::shared_ptr<SelectBinderViewController> selfPointer();

    bool initialized_ = false;
    std::vector<std::shared_ptr<fileInformation>> tableSource_;
    std::shared_ptr<ui::TableView> myTableView_;
    std::shared_ptr<ui::Button> addBinderBtn_;
    std::shared_ptr<BinderDefaulteHeader> headerView_;
    std::shared_ptr<ui::Label> lineView_;
    std::weak_ptr<NewMemoEditViewController> memoEdit_;
    std::optional<std::string> currentSelectedBinder_;
    std::shared_ptr<ui::SearchBar> searchBar_;
};
