#pragma once
// BinderViewController: the binder tab of the main window's right tab bar. In a 320-point
// column it lists the binders (name and change time, in the user's binder order) under a header
// that names the most recently changed binder and starts a new memo in it; a search over the
// binder names; an option menu per binder to rename or delete it. A tap on a binder opens this
// month's memos of that binder in a second column to the right (a BinderMemoListViewController
// in its own navigation controller, made at the first tap and kept). The shared status bar
// (TabStatusBar) runs along the bottom.
//
// The main window makes one at start (through the factory MemoModule installs) and calls its
// tab hooks: doManualWillAppear when the tab is shown (and after the binder order changed in
// the settings), doManualWillDisAppear before another tab is shown, refreshStyle when the left
// column is hidden or shown. "REFRESH_CONTENT" (the binder memo editor closed after a save or a
// deletion) reloads the binders and the open memo list.
//
// Threads: the binder listing runs on a global queue and hands its rows to the main queue;
// everything else, rename and delete included (synchronous server commands while the main run
// loop turns), runs on the main thread. Held by std::shared_ptr; queued work, buttons and
// dialogs hold it weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/TabScreenViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controls/SearchBar.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;
class BinderDefaulteHeader;
class BinderMemoListViewController;
class TabStatusBar;

namespace ui {
class AlertController;
class Button;
class ImageView;
class Label;
class NavigationBar;
class NavigationController;
class View;
}  // namespace ui

class BinderViewController : public TabScreenViewController,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public ui::SearchBarDelegate,
                             public ui::TextFieldDelegate {
public:
    using Records = std::vector<std::shared_ptr<fileInformation>>;
    using DialogFields = std::map<std::string, std::shared_ptr<ui::TextField>>;
    static constexpr const char* kRefreshContentNotification = "REFRESH_CONTENT";
    static constexpr double kColumnWidth = 320;
    static constexpr double kRowHeight = 44;
    static constexpr double kMemoColumnTop = 64;
    static constexpr double kMemoColumnHeight = 660;
    static constexpr double kStatusBarTop = 724;
    static constexpr std::int64_t kOptionSheetTag = 100;
    static constexpr std::int64_t kRenameTag = 700;
    static constexpr std::int64_t kDeleteConfirmTag = 2800;
    static constexpr int kRenameFieldTag = 1000;
    static constexpr std::size_t kRenameLimit = 200;

    BinderViewController();
    ~BinderViewController() override;

    std::string className() const override { return "BinderViewController"; }
    std::int64_t rightTabKind() const override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Tab hooks.
    void doManualWillAppear() override;
    void doManualWillDisAppear() override;
    void refreshStyle() override;
    void startAnimatingNotification() override;

    // "REFRESH_CONTENT": the binders again, then the open memo list (its search, a past month's
    // screen on top, or its month).
    void refreshContent();
    // Lists the binders on a global queue; the header, the rows and then `completion` follow on
    // the main queue.
    void refreshDataBackGroud(std::function<void()> completion = {});
    void refreshView();

    // Search over the binder names.
    void doSearch();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;

    // The option menu of the row `tag`, its answers, the rename dialog and the confirmations.
    void optionClick(std::int64_t tag);
    void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex);
    // The rename dialog of the binder whose menu was opened, its field holding `typed` (the
    // binder's name when none).
    void binderRename(const std::optional<std::string>& typed = std::nullopt);
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const DialogFields& option);
    void deleteBinder();
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                const std::string& replacement) override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // The status bar's operations, as the tab's own.
    void updateStatusBar();
    void layoutInformationArea();
    void refreshAnimatingNotification();
    void informationAreaClicked();

    const std::string& homeDirPath() const { return homeDirPath_; }
    const Records& fillerArray() const { return fillerArray_; }
    const Records& dataArray() const { return dataArray_; }
    const std::shared_ptr<fileInformation>& currentLogBinderItem() const { return currentLogBinderItem_; }
    const std::shared_ptr<BinderMemoListViewController>& memoList() const { return memoList_; }
    const std::shared_ptr<ui::NavigationController>& nav() const { return nav_; }
    const std::shared_ptr<ui::NavigationBar>& binderNavigationBar() const { return binderNavigationBar_; }
    const std::shared_ptr<BinderDefaulteHeader>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::TableView>& bindertableView() const { return bindertableView_; }
    const std::shared_ptr<ui::Label>& labelLineBar() const { return labelLineBar_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<TabStatusBar>& statusBar() const { return statusBar_; }
    std::shared_ptr<ui::View> bottomToolBar() const;
    std::shared_ptr<ui::Button> informationArea() const;
    std::shared_ptr<ui::ImageView> notificationIconView() const;
    std::shared_ptr<ui::Label> userNameLabel() const;
    std::shared_ptr<ui::Label> spaceLabel() const;
    // Binder listings started and not yet handed back (tests wait for 0).
    std::int64_t pendingRequests() const { return pendingRequests_; }

private:
    std::shared_ptr<BinderViewController> selfPointer();
    // "/MEMOCAT/.MEMO./<current binder>/yyyy/MM".
    static std::string currentMonthPathOfCurrentBinder();
    static double memoColumnWidth();
    void applyBinders(Records binders);

    std::string homeDirPath_;
    Records fillerArray_;
    Records dataArray_;
    std::shared_ptr<fileInformation> currentLogBinderItem_;
    std::shared_ptr<BinderMemoListViewController> memoList_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::NavigationBar> binderNavigationBar_;
    std::shared_ptr<BinderDefaulteHeader> headerView_;
    std::shared_ptr<ui::TableView> bindertableView_;
    std::shared_ptr<ui::Label> labelLineBar_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<TabStatusBar> statusBar_;
    ns::ObserverToken refreshContentObserver_;
    std::int64_t pendingRequests_ = 0;
};
