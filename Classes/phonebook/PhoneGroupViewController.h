#pragma once
// PhoneGroupViewController: the group list, laid over the phone book screen when its group menu
// chooses "word_group_select" (a new list each time; it is never presented). The company's
// phone-book groups in collapsible sections by share range: the user's own, one per department
// (shared folder, as held when the list is built), the company's. From it a group filters the
// contact list, a group's menu shows its contacts, opens the group editor or deletes it, the
// new-group button opens the editor on a new group, the search narrows the groups by name, and
// the back button's popover uncovers the contact list again.
//
// With the brand's groups off (hasGroup) the sections do not expand: a header tap chooses the
// section's first group and names the contact list after the header.
//
// The sections are built once (loadView); their expand state lives in sectionSet only.
// dataArray changes only through refreshData, from the data manager's groups.
//
// Threads: main thread only, but for the server part of refreshPhoneGroupBackGround, which reads
// on a global queue and hands the groups to the main queue, where they replace the data
// manager's groups only when no newer refresh (of any group list) has begun. phoneView is held weakly; controls and blocks capture the
// list weakly.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/GroupSelectPoPover.h"
#include "Classes/phonebook/PhoneBookViewController.h"
#include "Classes/phonebook/SectionHeaderView.h"
#include "platform/uikit/controls/SearchBar.h"
#include "platform/uikit/scrolling/TableView.h"

class PhoneGroupItem;
namespace ui {
class Button;
class Control;
class Toolbar;
class BarButtonItem;
}  // namespace ui

class PhoneGroupViewController : public PhoneGroupScreen,
                                 public ui::SearchBarDelegate,
                                 public PickerDataDelegate,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public SectionHeaderViewDelegate {
public:
    static constexpr double kWidth = 320;
    static constexpr double kRowHeight = 44;
    static constexpr const char* kIsExpand = "isExpand";

    PhoneGroupViewController();
    explicit PhoneGroupViewController(std::weak_ptr<PhoneBookViewController> phoneView);
    ~PhoneGroupViewController() override;
    std::string className() const override { return "PhoneGroupViewController"; }

    void loadView() override;
    void willAppearCustom() override;
    bool checkDisabled();
    void addGroup();
    void backButtonClick(ui::Button& sender);
    void passValue(std::int64_t row) override;
    void backPhoneBook();
    void showSearchBar();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    void clickExpandButton(ui::Button& button) override;
    void expand(ui::Button& button);
    void selectPhoneBookList(const std::shared_ptr<PhoneGroupItem>& group);
    void optionClick(ui::Control& sender);
    void openUIActionSheet(const std::shared_ptr<PhoneGroupItem>& group);
    // The menu and confirmation dispatcher; the sheet form ignores negative buttons.
    void actionSheetTag(int tag, std::int64_t buttonIndex);
    void alertViewTag(int tag, std::int64_t buttonIndex);

    void refreshData();
    void refreshView();
    void refreshPhoneGroupBackGround();
    void refreshSectionData();

    // ---- state
    std::shared_ptr<PhoneBookViewController> phoneView() const { return phoneView_.lock(); }
    void setPhoneView(std::weak_ptr<PhoneBookViewController> screen) { phoneView_ = std::move(screen); }
    bool isNeedRefresh() const { return isNeedRefresh_; }
    bool isSearchStatus() const { return isSearchStatus_; }
    const std::optional<std::string>& searchedText() const { return searchedText_; }
    const std::vector<std::string>& sectionDataArray() const { return sectionDataArray_; }
    const std::vector<std::map<std::string, std::string>>& sectionSet() const { return sectionSet_; }
    const std::vector<std::vector<std::shared_ptr<PhoneGroupItem>>>& dataArray() const { return dataArray_; }
    const std::shared_ptr<PhoneGroupItem>& currentPhoneGroupItem() const { return currentPhoneGroupItem_; }
    bool sectionExpanded(std::size_t section) const;

    // ---- controls (tests and the screen inspector)
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Toolbar>& headerToolBar() const { return headerToolBar_; }
    const std::shared_ptr<ui::Toolbar>& bottomToolBar() const { return bottomToolBar_; }
    const std::shared_ptr<ui::SearchBar>& phoneBookSearch() const { return phoneBookSearch_; }
    const std::shared_ptr<ui::Button>& backBtn() const { return backBtn_; }
    const std::shared_ptr<ui::Button>& newGroupBtn() const { return newGroupBtn_; }
    const std::shared_ptr<ui::BarButtonItem>& searchItem() const { return searchItem_; }

private:
    std::shared_ptr<PhoneGroupViewController> self();
    std::shared_ptr<ui::ViewController> presenter();
    void openEditor(const std::shared_ptr<PhoneGroupItem>& group);
    void confirmDelete();
    void deleteCurrentGroup();
    void setAllSections(bool expanded);

    bool isNeedRefresh_ = false;
    bool isSearchStatus_ = false;
    std::weak_ptr<PhoneBookViewController> phoneView_;
    std::vector<std::string> sectionDataArray_;
    std::vector<std::vector<std::shared_ptr<PhoneGroupItem>>> dataArray_;
    std::vector<std::map<std::string, std::string>> sectionSet_;
    std::shared_ptr<PhoneGroupItem> currentPhoneGroupItem_;
    std::optional<std::string> searchedText_;

    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::Toolbar> headerToolBar_;
    std::shared_ptr<ui::Toolbar> bottomToolBar_;
    std::shared_ptr<ui::SearchBar> phoneBookSearch_;
    std::shared_ptr<ui::Button> backBtn_;
    std::shared_ptr<ui::Button> newGroupBtn_;
    std::shared_ptr<ui::BarButtonItem> searchItem_;
};
