#pragma once
// PhoneBookViewController: the phone book tab of the main window's left column. From top to
// bottom: a header bar (search, the selected group's name, a new-contact and a group menu
// button), the kana (or letter) tabs, the contact list (tag 10000), the call-history switch, the
// call list (tag 20000) and an empty bottom bar. One instance lives for the whole process; the
// main window tells it when the tab is shown (doManualWillAppear).
//
// The contacts, groups, calls, shared folders and the selection shared with the group list and
// the editors (currentGroupIndex, currentPhoneBookIndex, currentSegmentSelectIndex,
// currentBranchDepartName) live in the data manager. dataArray is a snapshot that changes only
// through refreshData.
//
// PhoneBookViewController.cpp: layout, the contact list and its filters, search, entering the
// tab, the background refresh and the group menu. PhoneBookViewController+Actions.cpp: the
// contact menu and its actions (editor, delete, mail, map, web page), the new-contact flow, the
// call history and the clean-up at sign-out.
//
// Threads: main thread only. The background refresh reads groups and contacts on a global queue
// into lists of its own; a main-queue block swaps them into the data manager, only when no newer
// refresh has started meanwhile (a generation number), then reports and redraws. Delegates and
// targets capture the screen weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/GroupSelectPoPover.h"
#include "Classes/frame/PageSelectScrollView.h"
#include "Classes/frame/PhoneBookScreen.h"
#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controls/SearchBar.h"
#include "platform/uikit/scrolling/TableView.h"

class PhoneBookItem;
class PhoneGroupItem;
class PhoneOutItem;
class PhoneBookEditController;
namespace ui {
class Button;
class ScrollView;
class SegmentedControl;
class Toolbar;
}  // namespace ui

// The group list laid over the screen (PhoneGroupViewController; tests may put another in).
class PhoneGroupScreen : public VHViewController {
public:
    virtual void willAppearCustom() {}
};

class PhoneBookViewController : public PhoneBookScreen,
                                public PickerDataDelegate,
                                public ui::SearchBarDelegate,
                                public ui::MailComposeViewControllerDelegate,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public PageSelectScrollViewDelegate {
public:
    using Options = std::map<std::string, std::string>;
    static constexpr int kContactTableTag = 10000;
    static constexpr int kCallTableTag = 20000;
    static constexpr int kTagMenu = 100;
    static constexpr int kTagMailChooser = 400;
    static constexpr int kTagShareRangeSheet = 3100;
    static constexpr int kTagDepartmentSheet = 3101;
    static constexpr const char* kOptionTitle = "TITLE_MENU";
    static constexpr const char* kOptionMail = "CALL_MAIL";

    PhoneBookViewController();
    ~PhoneBookViewController() override;
    std::string className() const override { return "PhoneBookViewController"; }

    // ---- screen (PhoneBookViewController.cpp)
    void loadView() override;
    void doManualWillAppear() override;
    void refreshPhoneBookBackGround();
    void updateGroupPickerViewDataBackGround();
    void refreshData();
    void refreshView();
    bool phoneBookFilterWithItem(const PhoneBookItem& item, const PhoneGroupItem* group) const;
    std::string getGroupName() const;
    static std::string makeAllGroupsTitle();
    bool checkDisabled();
    void showSearchBar();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void pageSelectScrollViewClicked() override;
    void selectPhoneGroup(ui::Button& sender);
    void passValue(std::int64_t row) override;
    void onChgAuthDone2(bool force);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- actions and calls (PhoneBookViewController+Actions.cpp)
    void optionClick(ui::Control& sender);
    void openUIActionSheet(const std::shared_ptr<PhoneBookItem>& item);
    void actionSheetTag(int tag, std::int64_t buttonIndex, const Options& option);
    void alertViewTag(int tag, std::int64_t buttonIndex, const Options& option);
    void openPhoneBookContent();
    void showMailList(const std::vector<std::string>& addresses);
    void gotoUrl(const std::optional<std::string>& url);
    void mailComposeControllerDidFinish(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                        const std::optional<ns::Error>& error) override;
    void addPhonebookItem();
    void showGroupSelectView();
    void newWithoutSelectGroup();
    void newPhoneBookItem(bool fromSelectedGroup);
    void toggleEventLog();
    void refreshDataPhoneInOut();
    void refreshViewPhoneInOut();
    void removeALLTmpPhoneBooksWhenLogout() override;

    // ---- state
    const std::vector<std::shared_ptr<PhoneBookItem>>& dataArray() const { return dataArray_; }
    const std::vector<std::shared_ptr<PhoneOutItem>>& dataArrayPhoneInOut() const { return dataArrayPhoneInOut_; }
    const std::vector<std::string>& branchDepart() const { return branchDepart_; }
    std::int64_t currentTabIndex() const { return currentTabIndex_; }
    bool isSearchStatus() const { return isSearchStatus_; }
    const std::optional<std::string>& searchedText() const { return searchedText_; }
    const std::shared_ptr<PhoneBookItem>& currentPhoneBookItem() const { return currentPhoneBookItem_; }
    const std::optional<std::string>& noGroupTitle() const { return noGroupTitle_; }
    void setNoGroupTitle(std::optional<std::string> title) { noGroupTitle_ = std::move(title); }
    const std::shared_ptr<PhoneGroupScreen>& phoneGroup() const { return phoneGroup_; }

    const std::shared_ptr<PageSelectScrollView>& kataTabBar() const { return kataTabBar_; }
    const std::shared_ptr<ui::TableView>& listTableView() const { return listTableView_; }
    const std::shared_ptr<ui::TableView>& phoneInOutTableView() const { return phoneInOutTableView_; }
    const std::shared_ptr<ui::SearchBar>& phoneGroupSearch() const { return phoneGroupSearch_; }
    const std::shared_ptr<ui::Toolbar>& headerToolBar() const { return headerToolBar_; }
    const std::shared_ptr<ui::Toolbar>& bottomToolBar() const { return bottomToolBar_; }
    const std::shared_ptr<ui::Button>& buttonGroup() const { return buttonGroup_; }
    const std::shared_ptr<ui::ScrollView>& backView() const { return backView_; }
    const std::shared_ptr<ui::Button>& buttonEditGroup() const { return buttonEditGroup_; }
    const std::shared_ptr<ui::Button>& buttonNewContact() const { return buttonNewContact_; }
    const std::shared_ptr<ui::View>& eventToolBar() const { return eventToolBar_; }
    const std::shared_ptr<ui::SegmentedControl>& eventLogSeg() const { return eventLogSeg_; }

    // The group list's screen (the group list unless set).
    using GroupScreenFactory = std::function<std::shared_ptr<PhoneGroupScreen>()>;
    static void setGroupScreenFactory(GroupScreenFactory factory);
    // True, after the "message_capability_not_provided" alert, when the company switched the
    // phone book and its groups off (the screens' and editors' checkDisabled).
    static bool alertIfSwitchedOff();
    // A read refused for the device or the user (16): the "message_device_failed" alert, the
    // password no longer saved, and the sign-out at once.
    static void signOutRefusedDevice();
    // The maps address template of the brand ("mapsQueryFormat"; empty when not set).
    static std::string mapsQueryFormat();

private:
    std::shared_ptr<PhoneBookViewController> self();
    std::shared_ptr<ui::ViewController> presenter();
    void updateGroupNameView();
    void presentEditor(const std::shared_ptr<ui::ViewController>& editor);
    void presentMailComposer(const std::string& address);
    void confirmDelete();
    void deleteCurrentContact();
    void openMap();
    bool mapOffered() const;
    void reportRefresh(std::int64_t groupResult, std::int64_t contactResult);

    std::vector<std::shared_ptr<PhoneBookItem>> dataArray_;
    std::vector<std::shared_ptr<PhoneOutItem>> dataArrayPhoneInOut_;
    std::vector<std::string> branchDepart_;
    std::int64_t currentTabIndex_ = 0;
    bool isSearchStatus_ = false;
    std::optional<std::string> searchedText_;
    std::shared_ptr<PhoneBookItem> currentPhoneBookItem_;
    std::optional<std::string> noGroupTitle_;
    std::shared_ptr<PhoneGroupScreen> phoneGroup_;
    // The newest background refresh; an older one's lists are dropped.
    std::uint64_t refreshGeneration_ = 0;

    std::shared_ptr<PageSelectScrollView> kataTabBar_;
    std::shared_ptr<ui::TableView> listTableView_;
    std::shared_ptr<ui::TableView> phoneInOutTableView_;
    std::shared_ptr<ui::SearchBar> phoneGroupSearch_;
    std::shared_ptr<ui::Toolbar> headerToolBar_;
    std::shared_ptr<ui::Toolbar> bottomToolBar_;
    std::shared_ptr<ui::Button> buttonGroup_;
    std::shared_ptr<ui::ScrollView> backView_;
    std::shared_ptr<ui::Button> buttonEditGroup_;
    std::shared_ptr<ui::Button> buttonNewContact_;
    std::shared_ptr<ui::View> eventToolBar_;
    std::shared_ptr<ui::SegmentedControl> eventLogSeg_;
};
