#pragma once
// MemoListViewController: the common base of the memo lists (never shown by itself). A list
// shows the memos of one month folder of one binder (homeDirPath, "/MEMOCAT/.MEMO./<binder>/
// yyyy/MM"), newest first, each row the change time and the memo's title with an option button;
// above them the binder header (the binder's name and its new-memo button), below them a footer
// that leads to the memos of earlier months. The navigation bar's search item searches the
// binder's memos by title (the server's search of the binder folder, then a case-insensitive
// test of each title); a tap opens a memo in the binder memo editor through the facade's
// openFile.
//
// Threads: listings and searches run on a global queue and hand their rows to the main queue;
// everything that touches the screen, the overlay included, runs on the main thread. The rows
// are written under dataLock_. Held by std::shared_ptr; queued work holds the list weakly.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controls/SearchBar.h"
#include "platform/uikit/scrolling/TableView.h"

class fileInformation;
class BinderDefaulteHeader;

namespace ui {
class Button;
class View;
}  // namespace ui

class MemoListViewController : public VHViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::SearchBarDelegate {
public:
    using Records = std::vector<std::shared_ptr<fileInformation>>;
    static constexpr double kRowHeight = 44;
    static constexpr double kTableHeight = 572;
    static constexpr double kHeaderLineWidth = 704;
    static constexpr std::int64_t kOptionSheetTag = 100;
    static constexpr std::int64_t kDeleteConfirmTag = 2800;
    // The search's answers that have an alert of their own here.
    static constexpr std::int64_t kSearchBadRequest = 26;
    static constexpr std::int64_t kSearchClientError = 27;

    MemoListViewController();
    ~MemoListViewController() override;

    std::string className() const override { return "MemoListViewController"; }

    // The current month folder of the current binder.
    static std::string currentMonthPath();
    // The alert of a failed memo or chat search (26 and 27; other failures are the facade's or
    // silent).
    static void alertSearchFailure(std::int64_t result);
    // The main window's overlay with `text` and its close button (the plain overlay with the
    // close button where there is no main window, as in a test host).
    static void showOverlayWithCancel(const std::string& text);
    // The search bar of the binder screens over their header: made at the first call (cancel
    // button, placeholder, delegate), emptied at later ones; added to `parent` with the focus.
    static void showSearchBar(std::shared_ptr<ui::SearchBar>& bar, ui::View& parent, const cg::Rect& frame,
                              const std::string& placeholder, const std::weak_ptr<ui::SearchBarDelegate>& delegate);
    // The width of the memo column (the current BinderViewStyle's).
    static double columnWidth();

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // Lists homeDirPath anew (global queue), newest first.
    virtual void refreshDataBackGroud();
    // The search: the bar over the header, its buttons, and a search for `key` in the binder.
    void doSearch();
    void searchBarSearchButtonClicked(ui::SearchBar& bar) override;
    void searchBarCancelButtonClicked(ui::SearchBar& bar) override;
    void doSearchText(const std::string& key);
    // Opens currentFile in the binder memo editor.
    virtual void editMemo();
    // The option menu of the row `tag` (ignored outside the rows).
    void optionClick(std::int64_t tag);
    // The option menu's answer: nothing in the base.
    virtual void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex);
    // The deletion confirmation's answer: nothing in the base.
    virtual void alertViewTag(std::int64_t tag, std::int64_t buttonIndex) { (void)tag, (void)buttonIndex; }
    // The footer's button: pushes the memo history made by the installed screen factory onto the
    // list's navigation controller (each request is counted in formerMemoRequests).
    virtual void getFormerMemo();
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
    static void setFormerMemoScreenFactory(ScreenFactory factory);
    void refreshView();
    // The footer: lines above and below the "get_former_memo" button.
    void addTableFooter();

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::string& homeDirPath() const { return homeDirPath_; }
    void setHomeDirPath(const std::string& path) { homeDirPath_ = path; }
    Records dataArray() const;
    const std::shared_ptr<fileInformation>& currentFile() const { return currentFile_; }
    bool isSearchResultStatus() const { return isSearchResultStatus_; }
    void setIsSearchResultStatus(bool v) { isSearchResultStatus_ = v; }
    const std::string& searchKey() const { return searchKey_; }
    void setSearchKey(const std::string& key) { searchKey_ = key; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<BinderDefaulteHeader>& headerView() const { return headerView_; }
    const std::shared_ptr<ui::SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<ui::Button>& formerMemoButton() const { return formerMemoButton_; }
    std::int64_t formerMemoRequests() const { return formerMemoRequests_; }
    // Listings and searches started and not yet handed back (tests wait for 0).
    std::int64_t pendingRequests() const { return pendingRequests_; }

    // Ends the search state: the flag and the key cleared, the bar without focus and removed
    // (the rows stay until the next listing).
    void endSearchState();

protected:
    void replaceRows(Records rows);
    // The option menu of the lists that answer it: 0 opens the memo, 1 asks whether to delete it
    // (its OK answers alertViewTag with 2800 and 0), anything else nothing.
    void answerOptionSheet(std::int64_t tag, std::int64_t buttonIndex);
    // Deletes currentFile (alerts on) under the overlay "word_deleting" with its close button, then
    // runs `reload` before the overlay goes.
    void deleteCurrentMemo(const std::function<void()>& reload);
    std::shared_ptr<MemoListViewController> selfPointer();

    std::string homeDirPath_;
    std::shared_ptr<fileInformation> currentFile_;
    bool isSearchResultStatus_ = false;
    std::string searchKey_;

private:
    void applySearchResult(std::int64_t result, Records hits, const std::string& key);

    mutable std::mutex dataLock_;
    Records dataArray_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<BinderDefaulteHeader> headerView_;
    std::shared_ptr<ui::SearchBar> searchBar_;
    std::shared_ptr<ui::Button> formerMemoButton_;
    std::int64_t formerMemoRequests_ = 0;
    std::int64_t pendingRequests_ = 0;
};
