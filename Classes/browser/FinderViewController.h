#pragma once
// FinderViewController: the file browser screen and the base of every file-list screen (the
// album, memo, recorder and folder tabs, the memo binder screen, the file and slide pickers).
//
// This file holds the browser's core, the layer model: layer 0 holds the tab's root entries and
// layer i (i >= 1) the entries of the folder selected in layer i-1; one selection per layer
// (-1: none); the current layer, folder and file; and the one tap that changes the layers,
// updateFileDataForSelectLayer(), which every display and every reload goes through. Folder
// listings come from the storage facade behind the activity overlay and are ordered by
// fileInfoSortCompare.
//
// The browser is the frame's FinderScreen: the main window and the data manager reach it through
// that interface, never by this class. Hooks that later parts of the browser fill (the path bar,
// the tool bar, the search state, thumbnails, the favourites and today jumps, the long-touch
// availability rules) are virtual here and record their calls in hookLog().
//
// Main thread only. Held by std::shared_ptr like every controller; the notification observers
// are registered with the object as their owner and all removed by the destructor.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/browser/SortSelectView.h"
#include "Classes/browser/SortedOrderStamp.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/browser/QXSpindralView.h"
#include "Classes/browser/VHLauncherView.h"
#include "Classes/frame/PageSelectScrollView.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/scrolling/TableView.h"

class BrowserException;
class FinderViewStyle;
class TabStatusBar;
namespace ui {
class Button;
class Event;
class GestureRecognizer;
class ImageView;
class Label;
class PickerView;
class ScrollView;
class SegmentedControl;
class TableViewCell;
}  // namespace ui
class fileInformation;
class FileLockError;
class FvrtDelegate;
class SlideListDialog;
class SlidePanelView;
class TessaraAlertViewDelegate;
class SortSelectViewController;
class FvrtFileInfo;
class UploadCategorySelectionDialogRenewDelegate;
namespace ui {
enum class MailComposeResult;
class MailComposeViewController;
class MailComposeViewControllerDelegate;
class BarButtonItem;
class TextField;
class TextFieldDelegate;
class ViewController;
}  // namespace ui
namespace ns {
struct Error;
struct Notification;
}

class CloudServiceCommand;
class QXGetImageOperation;
namespace ns {
class OperationQueue;
}

class FinderViewController : public FinderScreen,
                             public QXSpindralViewDataSource,
                             public QXSpindralViewDelegate,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public PageSelectScrollViewDelegate {
public:
    using Entry = std::shared_ptr<fileInformation>;
    using Layer = std::vector<Entry>;
    using ResultDictionary = std::map<std::string, std::string>;

    // Entries on one page of the paged displays.
    static constexpr std::int64_t kEntriesPerPage = 24;

    // init: the empty state, and the observers of "BatchCommandCompleted", "updateToolBar" and
    // "NotificationWillBeForcedLogout".
    FinderViewController();
    ~FinderViewController() override;
    FinderViewController(const FinderViewController&) = delete;
    FinderViewController& operator=(const FinderViewController&) = delete;

    std::string className() const override { return "FinderViewController"; }

    // ---- the tab (set by the subclass before resetFileData, never changed afterwards)

    const std::string& tabID() const { return tabID_; }
    void setTabID(std::string v) { tabID_ = std::move(v); }
    const std::string& rootPath() const { return rootPath_; }
    void setRootPath(std::string v) { rootPath_ = std::move(v); }
    const std::string& homeDirPath() const { return homeDirPath_; }
    void setHomeDirPath(std::string v) { homeDirPath_ = std::move(v); }
    const std::string& idStr() const { return idStr_; }
    void setIdStr(std::string v) { idStr_ = std::move(v); }

    bool isAlbumViewController() const { return tabKind() == TabKind::Album; }
    bool isMemoViewController() const { return tabKind() == TabKind::Memo; }
    bool isRecorderViewController() const { return tabKind() == TabKind::Recorder; }
    bool isShareViewController() const { return tabKind() == TabKind::Folder; }
    std::optional<std::string> ukHomeOfViewController() const;
    std::optional<std::string> displayNameHomeOfViewController() const;
    std::optional<std::string> ukTodayOfViewController() const;

    // Layer 0 of the album, memo and recorder tabs (the today and the home entry), no selection,
    // no current folder. The folder tab and the pickers replace it with their own first layer.
    virtual void resetFileData();
    // A root entry of a first layer: a non-empty folder named so, with the key path as its folder
    // id, no parent and no device (an offline copy when asked).
    static Entry makeRootFolderEntry(const std::optional<std::string>& name, const std::optional<std::string>& uk,
                                     const std::optional<std::string>& fullPath, bool offline = false);

    // ---- the tap

    // Opens or selects the entry at (layer, row), a row of the whole layer. Answers
    // {"isNeedReturn": "1"} for a folder inside a trash (nothing changes), else nothing.
    std::optional<ResultDictionary> updateFileDataForSelectLayer(std::int64_t layer, std::int64_t row,
                                                                 bool autoExpend, bool longTouched);
    // Selects a file or opens a folder at (layer, row).
    void updateFileDataForSelectFile(const Entry& entry, std::int64_t layer, std::int64_t row);
    // The folder's entries as the browser shows them, behind the activity overlay; nothing on
    // failure (22 and 16 alerted, other failures silent).
    std::optional<Layer> accessFolderList(const Entry& folder);
    // Copies the listed entries the browser shows into target, each prepared (ownership,
    // read-only marks).
    void addFolderAndFiles(const Layer& listed, Layer& target);
    // Lists a folder by its server path; throws BrowserException("getFolderInfo", result) on
    // any result but 1.
    Layer getFolderFileList(const std::string& path, const Entry& sendinfo);

    virtual void refreshLayoutAndData() {}
    virtual void willBeginUpdatingFileData() {}
    // currPage back to 0 when no file is selected.
    virtual void willCompleteUpdatingFileData();
    // Reason "16": the device alert, the saved password dropped, and the user signed out at once.
    virtual void handleException(const BrowserException& error);

    // The layer is the deepest one shown: its folder becomes the current one (the path bar and
    // every action aimed at a folder follow), and the folders opened past it are forgotten.
    void showFolderOfLayer(std::size_t layer);

    void correctSelectPath();
    void refreshInternalData();
    void refreshCurrentDirAndFileInfo();
    void updateCurrentDirAndFile();

    // ---- the current folder

    void changeCurrentDirInfo(const Entry& entry);
    virtual void currentDirInfoChanged();
    void resetFileInfoDisplayName(const Entry& entry) const;

    // ---- queries (no side effects)

    Entry fileAtLayer(std::int64_t layer, std::int64_t row) const;
    std::int64_t currentLayerSelection() const { return selectionOf(currentLayer_); }
    std::int64_t parentLayerSelection() const { return selectionOf(currentLayer_ - 1); }
    std::int64_t grandparentLayerSelection() const { return selectionOf(currentLayer_ - 2); }
    Entry getCurrentFileInformation() const;
    static std::int64_t indexForName(const std::optional<std::string>& name, const Layer& files);
    static std::uint64_t getIndexByFullPath(const std::optional<std::string>& path, const Layer& files);
    bool isSameFileInDir(std::int64_t limit, const Entry& compareFile) const;
    bool isSameFileInDirName(std::int64_t limit, const std::optional<std::string>& compareFileName) const;
    std::optional<std::string> getCurrentDir(std::int64_t layer) const;
    virtual std::string getCurrentPath(std::int64_t layer) const;
    static std::optional<std::string> getFolderPathWith2Layer(const std::optional<std::string>& path);

    // ---- state

    const std::vector<Layer>& fileInfoTable() const { return fileInfoTable_; }
    const std::vector<std::int64_t>& selectPath() const { return selectPath_; }
    std::int64_t currentLayer() const { return currentLayer_; }
    std::int64_t currPage() const { return currPage_; }
    void setCurrPage(std::int64_t page) { currPage_ = page; }
    Entry currentDirInfo() const override { return currentDirInfo_; }
    Entry currentFileInfo() const { return currentFileInfo_; }
    Entry longTouchedInfo() const { return longTouchedInfo_; }
    void setLongTouchedInfo(Entry entry) { longTouchedInfo_ = std::move(entry); }
    const Layer& accessDirInfoArray() const { return accessDirInfoArray_; }
    bool isNetworkErrorWhenNotOffline() const { return isNetworkErrorWhenNotOffline_; }
    // Replaces the layers wholesale (the search swaps its hits in); refreshInternalData follows.
    void setFileInfoTable(std::vector<Layer> table, std::vector<std::int64_t> selectPath);

    // ---- availability rules (FinderViewController+Rules.cpp)

    // Which operations the browser offers for an entry or a folder: string and flag tests on the
    // entry, the brand, the settings, the network state and the clipboard entry. They change
    // nothing, except checkDisabled (an alert) and isLockingFromSrcInfo (a listing).
    bool isEditDirectly() const { return false; }
    // Whether the place shown lies in the shared tree (the folder tab answers).
    virtual bool isShare() const { return false; }
    bool isDisabled() const;
    bool checkDisabled() const;
    bool editable(const Entry& entry) const;
    bool duplicatedFileEditable() const;
    virtual bool canBeSelectedAsUploadFolder(const Entry& entry) const;
    virtual bool canFvrtWhenLongTouch(const Entry& entry) const;
    bool canShowCopyPathMenu(const Entry& entry) const;
    bool canFolderShowDeleteMenu(const Entry& entry) const;
    bool canFolderShowRenameMenu(const Entry& entry) const { return canFolderShowDeleteMenu(entry); }
    bool canShowCutMenu(const Entry& entry) const;
    bool canShowRevertMenu(const Entry& entry) const;
    static bool isBackupFolder(const std::optional<std::string>& path);
    bool canMakeDir(const Dir& dir) override;
    bool canDeleteDir(const Dir& dir) override;
    bool canShowPasteInDir(const Dir& dir) override;
    bool canPasteInDir(const Dir& dir) override;
    bool folderIsReadOnly(const std::optional<std::string>& path) const;
    bool isLockingFromSrcInfo(const Entry& source, const Entry& destination) const;
    // The icon of the path bar for the current folder.
    std::string folderIconForPathBar() const;
    // The existing file a paste met (set by the paste).
    Entry duplicatedFile() const { return duplicatedFile_; }
    void setDuplicatedFile(Entry entry) { duplicatedFile_ = std::move(entry); }

    // The right-hand tab the main window shows: its kind and its index (the exact-class tests of
    // the rules ask these).
    virtual TabKind selectedRightTabKind() const;
    virtual std::int64_t selectedRightTabIndex() const;

    // ---- type texts and icons (FinderViewController+FileTypes.cpp)

    static constexpr const char* kUpdateMark = "icon_folder_offline_upd.png";
    static constexpr const char* kDeleteMark = "icon_folder_offline_del.png";

    // What the icons read of one offline job, copied under the engine's locks.
    struct OfflineJobState {
        std::int64_t folderType = 0;  // 0 personal tree, 1 shared tree
        bool isDel = false;
        std::vector<std::string> updateFiles;
        std::vector<std::string> deleteFiles;
        // Key path and full path of each entry still to download.
        std::vector<std::pair<std::string, std::string>> downloadNeedFile;
    };

    // The type text of the information pane (option 0; any other option: unknown).
    std::string getFileTypeString(const Entry& entry, std::int64_t useOption) const;
    // The icon name of an entry, with the offline marks.
    std::string getFileImage(const Entry& entry, std::int64_t useOption) const;
    // The marked icon of a file for a mark; any other state name comes back unchanged.
    static std::string getIconHaveOrFile(const Entry& entry, const std::string& haveOrFileName);
    // The offline icon alone (cover flow), none for an entry outside the offline tree.
    std::optional<std::string> getIconNameForOffLine(const Entry& entry,
                                                     const std::optional<std::string>& pathInfoLabelTxt) const;
    // The mark of an entry in the offline jobs, none when no job marks it.
    std::optional<std::string> offlineChangeState(const Entry& entry, const std::vector<OfflineJobState>& jobs) const;

    // The offline engine's jobs and briefcase records, each a copy taken under the engine's
    // locks (the engine's thread changes them meanwhile).
    virtual std::vector<OfflineJobState> offlineJobsSnapshot() const;
    virtual Layer briefCaseOnlineSnapshot() const;

    // ---- the long-touch menu (FinderViewController+LongTouch.cpp)

    // A menu item: its title (a localized text) and what choosing it does.
    struct MenuItem {
        std::string title;
        std::function<void()> action;
    };
    // Stores the entry as longTouchedInfo, then shows the sheet of the operations that apply to
    // it (nothing when the gate refuses the entry or no item applies).
    virtual void openLongTouch(const Entry& entry);
    // The sheet's items for an entry, in order (no sheet shown); empty when the gate refuses it.
    std::vector<MenuItem> longTouchMenu(const Entry& entry);
    // Whether the current folder lies in the shared tree (the policy's argument).
    bool isInSharedFolder() const;
    // The dispatcher's entry (tag 100: the long-touch menu, {"TITLE_MENU": title}; -1 cancel).
    // Every hand-over is recorded (menuHandOvers), then dispatched (dispatchActionSheet).
    virtual void actionSheetTag(std::int64_t tag, std::int64_t buttonIndex, const std::optional<ResultDictionary>& option);
    struct MenuHandOver {
        std::int64_t tag;
        std::int64_t buttonIndex;
        std::optional<ResultDictionary> option;
    };
    const std::vector<MenuHandOver>& menuHandOvers() const { return menuHandOvers_; }

    // ---- the file-operation dispatcher (FinderViewController+Operations.cpp) and opening,
    // editing and mailing files (FinderViewController+Opening.cpp)

    // The sheet tags the dispatcher serves.
    static constexpr std::int64_t kTagLongTouchMenu = 100;
    static constexpr std::int64_t kTagSearchKind = 1700;
    // Runs the chosen operation on longTouchedInfo (tag 100, by the "TITLE_MENU" title) or sets
    // the kind of search (tag 1700); index -1 and other tags do nothing.
    void dispatchActionSheet(std::int64_t tag, std::int64_t buttonIndex, const std::optional<ResultDictionary>& option);
    // The text of a path as the user sees it (the path bar's conversion, the trash name and the
    // album, memo and recorder folders); empty when there is none.
    std::string displayPathForClipboard(const std::optional<std::string>& path, bool offline, bool shortcut) const;
    // The path put on the pasteboard for an entry (none when the converted text is empty).
    std::optional<std::string> copyPathText(const Entry& entry) const;
    // The folder, as the user sees it, in which a trashed entry lay; none when no original path
    // could be had.
    std::optional<std::string> originalLocationText(const Entry& entry) const;
    // A trashed entry's original path (as the server records it, "/FILE/..." for a file) in the
    // folder tree's form ("/FOLDER/..."), the form the folders' own paths have.
    static std::string originalTreePath(const Entry& entry, const std::string& original);
    // The alert title of a lock (lock yes) or unlock result; none where nothing is shown.
    static std::optional<std::string> lockResultTitle(bool lock, std::int64_t result,
                                                      const std::shared_ptr<const FileLockError>& error);
    void lockOrUnlockFile(const Entry& entry, bool lock);
    void changeEditPermission(const Entry& entry, bool allow);
    // The name dialog of a rename, its field holding `typed` (the entry's name when none).
    void showRenameDialog(const Entry& entry, const std::optional<std::string>& typed = std::nullopt);
    // The rename dialog offered again with what was typed (a rename the overlay's Cancel stopped).
    std::function<void()> offerRenameAgain(const Entry& entry, const std::string& typed);
    // The name dialog's OK: answers the dialog handler (tag 700) with the text field.
    virtual void renameFromDialog(const std::shared_ptr<ui::TextField>& textField);
    void createWebLink(const Entry& entry);
    void showNetPrint(const Entry& entry);
    void openWithOtherApplication(const Entry& entry);
    void showUploadFolderChooser(const Entry& entry);
    void storeInBriefCase(const Entry& entry);
    // The briefcase's refusal, as the key of its alert title; none when the entry may be stored.
    std::optional<std::string> briefCaseRefusal(const Entry& entry) const;
    // The cut and copy of the clipboard (cut: "isMenuCut" "1").
    void putOnClipboard(const Entry& entry, bool cut);
    // The free megabytes of the documents file system (tests replace it).
    virtual double freeDiskSpaceMB() const;

    // Whether the automatic lock applies before an entry is opened.
    static bool needsAutomaticLock(const Entry& entry);
    void lockAndOpenFile(const Entry& entry, bool isOpenOtherApp);
    // The open step after a lock (readOnlyAnswer: the user chose to open it read-only).
    void openAfterLock(const Entry& entry, bool isOpenOtherApp, bool readOnlyAnswer);
    // The end of a lock-and-open: the overlay's command cleared, the folder reloaded (on the next
    // turn of the main queue when later), the refresh allowed again, the overlay hidden.
    void finishLockAndOpen(bool later);
    // The read-only question of a lock conflict; its answer finishes the lock-and-open.
    void askReadOnlyOpen(const Entry& entry, bool isOpenOtherApp, const std::string& question);
    // Hands the entry to the facade's opener (the browser answers its shortcut callbacks).
    virtual void documentEdit(const Entry& entry, const std::optional<ResultDictionary>& option);
    // Mails the entry: downloaded to the temporary "mail" file, attached to a composer presented
    // by `presenter`, whose finish callback goes to `target`.
    static void sendFileByMail(const Entry& entry, const std::weak_ptr<ui::MailComposeViewControllerDelegate>& target,
                               const std::shared_ptr<ui::ViewController>& presenter);
    // The attachment type of an entry (by kind, the display name's extension exactly).
    static std::string mailMimeType(const Entry& entry);
    // The composer's finish callback: dismisses it; the result is not looked at.
    void mailComposeController(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                               const std::optional<ns::Error>& error);
    // The composer's callback target that forwards to this browser (held weakly).
    std::shared_ptr<ui::MailComposeViewControllerDelegate> makeMailForwarder();

    // Hooks of the operations that other parts of the browser build (recorded until then).
    virtual void addShortCutFile(bool replace, const Entry& entry);
    virtual void openSlidePanelView();
    virtual void refreshPicArray();
    // The reload of the current folder that keeps the selection (the status area's refresh).
    virtual void refreshFolderAfterOpening() {
        record("doRefreshFolder:");
        doRefreshFolder();
    }
    // The favourite-shortcut callbacks of the opener.
    virtual Entry createNewInfoForPic(const Entry& entry) { return entry; }
    virtual bool editableFvrt(const Entry& entry) { return editable(entry); }
    virtual void fvrtFileOpen(const std::shared_ptr<FvrtFileInfo>& info);
    // The file picker shows its own overlay while a file opens.
    virtual bool isFileSelectViewController() const { return false; }
    virtual void showOpeningOverlay() {}
    virtual void hideOpeningOverlay() {}

    bool searchByFileName() const { return searchByFileName_; }
    bool searchByAuthor() const { return searchByAuthor_; }
    // The main window's split view (where the operation screens are presented from).
    std::shared_ptr<ui::ViewController> mainSplitViewController() const;

private:
    bool searchByFileName_ = false;
    bool searchByAuthor_ = false;
    // The browser as the opener's shortcut callback and as the composer's and the upload-folder
    // dialog's delegate (the forwarding objects hold the browser weakly).
    std::shared_ptr<FvrtDelegate> fvrtForwarder_;
    std::shared_ptr<ui::MailComposeViewControllerDelegate> mailForwarder_;
    std::shared_ptr<UploadCategorySelectionDialogRenewDelegate> uploadDialogForwarder_;

public:

    // ---- the screen (FinderViewController+Screen.cpp) and the list and column displays
    // (FinderViewController+Displays.cpp)

    // Display styles: the segments of styleSeg.
    static constexpr std::int64_t kStyleIconGrid = 0;
    static constexpr std::int64_t kStyleList = 1;
    static constexpr std::int64_t kStyleColumns = 2;
    static constexpr std::int64_t kStyleCoverFlow = 3;
    static constexpr double kColumnWidth = 150;
    static constexpr double kBarWidth = 25;
    static constexpr double kMinimumColumnWidth = 100;
    static constexpr double kLongPressDuration = 0.8;
    static constexpr double kToolBarSecondUpdateDelay = 0.5;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void doManualWillAppear() override;
    void doManualWillAppearFromTab() override;
    void refreshStyle() override;
    // The offline button follows the server's grants: enabled while either tree may be kept.
    void reSetOfflineBtn() override;
    void selectView();
    virtual void refreshView(std::int64_t firstColumn);
    // What every appearance does after the layers are set: the columns drawn again, the bars,
    // the search state and the status brought up to date.
    void showAgain();
    virtual double rightButtonArrayLeft() const;
    void layoutPasteButton();
    void doUpdateToolBar();
    void updateToolBarOnMainThread();
    std::int64_t displayStyle() const;
    // The page strip follows the current layer (shown above 24 entries).
    void updatePageTabBar();
    void pageSelectScrollViewClicked() override;
    // The entries whose thumbnails the last redraw asked for (the current page).
    const Layer& lastThumbnailRequest() const { return lastThumbnailRequest_; }

    // Views (built by loadView).
    std::shared_ptr<ui::View> toolBar() const { return toolBar_; }
    std::shared_ptr<ui::SegmentedControl> styleSeg() const;
    std::shared_ptr<ui::SegmentedControl> actionSeg() const { return actionSeg_; }
    std::shared_ptr<ui::SegmentedControl> sortBtn() const { return sortBtn_; }
    std::shared_ptr<ui::SegmentedControl> offlineBtn() const override { return browserOfflineBtn_; }
    std::shared_ptr<ui::SegmentedControl> pasteBtn() const { return pasteBtn_; }
    std::shared_ptr<ui::View> bottomToolBar() const override { return bottomToolBar_; }
    std::shared_ptr<ui::TableView> listView() const { return listView_; }
    std::shared_ptr<ui::ScrollView> columnView() const { return columnView_; }
    const std::vector<std::shared_ptr<ui::TableView>>& folderTable() const { return folderTable_; }
    const std::vector<std::shared_ptr<ui::Button>>& barTable() const { return barTable_; }
    std::shared_ptr<ui::View> iconView() const { return iconView_; }
    std::shared_ptr<QXSpindralView> coverFlowView() const { return coverFlowView_; }
    std::shared_ptr<ui::View> fileInfoView() const { return fileInfoView_; }
    std::shared_ptr<PageSelectScrollView> pageBar() const { return pageBar_; }
    std::shared_ptr<ui::PickerView> pagePicker() const { return pagePicker_; }
    std::shared_ptr<ui::Label> pathInfoLabel() const { return pathInfoLabel_; }

    // The list and the columns.
    void createTableView();
    void createColumnView();
    virtual bool addBar();
    // The last column, an empty filler pushed past the right edge, narrowed to end inside the view.
    void fitTrailingFillerColumn();
    double columnContentWidth() const;
    // The width of the column view that shows.
    double columnShownWidth() const;
    void columnExpansionHorizonByDiffValue(std::int64_t column, double change);
    void draggedOut(ui::Button& bar, ui::Event* event);
    const Layer* findFileInfo(const ui::TableView& table, std::int64_t* tableIndex) const;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void handleLongPressListView(ui::GestureRecognizer& recognizer);
    virtual void handleLongPressColumnView(ui::GestureRecognizer& recognizer);
    // Opens the selected file: locked first when the user wants shared files locked; every
    // request is counted, the last one kept (lastOpenRequest), and then opened.
    void openSelectedFile();
    // A tap on the entry at this row of the current layer (list or grid): a folder opens in the
    // next layer, a file opens.
    void selectEntryAtRow(std::int64_t row);
    // Shows these entries as the first layer, nothing selected.
    void showFirstLayer(Layer first);
    struct OpenRequest {
        Entry file;
        bool lockFirst;
    };
    virtual void requestOpenFile(const Entry& file, bool lockFirst);
    // Only the last request is kept: the record of every file opened in a session, kept, would keep
    // each one's listing (its block of records) alive as long as the browser.
    std::size_t openRequestCount() const { return openRequestCount_; }
    const std::optional<OpenRequest>& lastOpenRequest() const { return lastOpenRequest_; }

    // ---- hooks that later parts of the browser fill (recorded here)

    virtual void updatePathBar();
    virtual void updateToolBar();
    // Second tool-bar updates run so far (tests).
    int delayedToolBarUpdates() const { return delayedToolBarUpdates_; }
    // Layers sorted by redraws so far; a layer still in its order is passed over (tests).
    std::int64_t redrawSorts() const { return redrawSorts_; }
    using TabScreenViewController::clearHookLog;
    virtual void startDownloadThumbnail(const Layer& list);
    // The jumps of the favourites and today root entries (a tap with autoExpend).
    virtual void jumpToFavoriteFolder(const Entry& entry);
    virtual void jumpToTodayFolder(const Entry& entry);
    virtual void batchCommandCompleted(const ns::Notification& notification);

    // The thumbnail download list, emptied under its own lock (the entries keep their flag).
    void removeALLThumbnailManagerArray() override;
    std::size_t thumbnailManagerCount() const;

    // Kept for the callers that log the layers; they do nothing.
    void logFileInfoTable() const {}
    void logFileInfoTable(const std::vector<Layer>& table) const { (void)table; }
    void logFilesInfo(const Layer& files) const { (void)files; }
    void onNotificationWillBeForcedLogout(const ns::Notification& notification) { (void)notification; }

    // The upload-folder dialog's owner: the interface orientation to lay it out for; the dialog
    // handed over is not kept.
    std::int64_t getViewControllerInterfaceOrientation() const;
    void reSetTessaraAlertView(const std::shared_ptr<void>& dialog) { (void)dialog; }


    // ---- entry cells, the file information pane and the icon grid (FinderViewController+Cells.cpp,
    // FinderViewController+FileInfo.cpp)

    // The pane: built hidden by loadView; filled for the selected file by the column redraw.
    void createFileInfoView();
    void fillFileInfoView(const Entry& file);
    // The texts of access types 0 to 3.
    const std::vector<std::string>& accessRightFormatString() const { return accessRightFormatString_; }
    // The light refresh: reloads the grid and the list where shown and brings the pane's preview
    // up to date from the cached thumbnail; ends with refreshViewDone.
    virtual void refreshView();
    // Asks for one light refresh 1.0 s later, unless one is pending (arriving thumbnails call it).
    void requestLightRefresh();
    bool refreshViewDone() const { return refreshViewDone_.load(); }
    static constexpr double kLightRefreshDelay = 1.0;
    // The preview's touches: touch-down starts the 0.8 s hold, a tap inside opens the file.
    void fileInfoPreviewLongTouchBegin(ui::Button& sender, ui::Event* event);
    void fileInfoPreviewClick(ui::Button& sender);
    void fileInfoPreviewDidLongTouchItem();
    // A hold on the pane outside the preview: the same as one on the preview.
    void fileInfoPaneLongPress(ui::GestureRecognizer& recognizer);
    // The name under which the storage client fetches a thumbnail of a key path ("<URL form of
    // the key path>?thumbnail=<n>x<n>"), and the cached thumbnail file of that exact name.
    static std::string thumbnailRemoteName(const std::string& uk, std::int64_t size);
    std::optional<std::string> getThumbnailImageByFileUrl(const std::optional<std::string>& uk, std::int64_t size) const;
    // The pane's preview for a file, fitted into 100 x 150 (150 x 100 when wider than high); may
    // start the 150-point download (once per file and version). A cached preview, and an offline
    // copy's, is decoded off the main thread: its icon stands in until the pane shows the preview.
    ui::ImagePtr fileInfoPreviewFor(const Entry& file);
    void setFileInfoPreview(const ui::ImagePtr& fitted);
    // Runs `make` (a preview's decode) off the main thread and shows its picture in the pane when
    // it comes, if the pane still shows the file it was made for.
    void showFileInfoPreviewLater(std::function<ui::ImagePtr()> make);
    std::shared_ptr<ui::Button> fileInfoPreviewImage() const { return fileInfoPreviewImage_; }
    std::shared_ptr<ui::Label> fileInfoPreviewLabel() const { return fileInfoPreviewLabel_; }
    // The nine lines, in order: name, kind, size, creation, last change, owner, updater, access
    // right, lock holder.
    std::vector<std::shared_ptr<ui::Label>> fileInfoLines() const;
    // The long-touch state the pane's hold resets.
    bool canFvrtWhenLongTouchFlag() const { return canFvrtWhenLongTouch_; }
    bool canUploadSetWhenLongTouch() const { return canUploadSetWhenLongTouch_; }
    Entry fvrtLongTouchFileInfo() const { return fvrtLongTouchFileInfo_; }

    // The grid (4 x 6 cells, one page of the current layer).
    void createIconView();
    std::shared_ptr<VHLauncherView> launcherView() const { return launcherView_; }
    std::optional<VHLauncherViewDelegate::CellImage> getImageFromCellIndex(std::int64_t index);
    std::string getNameFromCellIndex(std::int64_t index);
    // A tap selects the entry like a row tap and opens it; a long press opens its menu.
    void didSelectIndexShort(std::int64_t index);
    void didSelectIndexLongth(std::int64_t index);

private:
    void createFileInfoLines();
    std::shared_ptr<ui::View> fileInfoPaneView_;
    std::shared_ptr<ui::Label> fileInfoPreviewLabel_;
    std::shared_ptr<ui::Button> fileInfoPreviewImage_;
    std::shared_ptr<ui::Label> fileInfoNameLabel_, fileInfoTypeLabel_, fileInfoSizeLabel_, fileInfoCreateLabel_,
        fileInfoModifyLabel_, fileInfoOwnerLabel_, fileInfoAuthorLabel_, fileInfoAccessRightLabel_,
        fileInfoLockUserLabel_;
    std::vector<std::string> accessRightFormatString_;
    // The 150-point previews asked for (remote name and version), so that a failed one is not
    // asked for again at every fill.
    std::set<std::string> previewRequests_;
    // The pane's previews asked to be decoded (the latest one is the one shown).
    std::uint64_t previewDecodes_ = 0;
    bool canFvrtWhenLongTouch_ = false;
    bool canUploadSetWhenLongTouch_ = false;
    Entry fvrtLongTouchFileInfo_;
    bool previewHeld_ = false;
    std::shared_ptr<VHLauncherView> launcherView_;
    std::unique_ptr<VHLauncherViewDelegate> launcherDelegate_;

public:

    // ---- refresh and jumps, the path bar (FinderViewController+Refresh.cpp), the status area
    // (FinderViewController+Status.cpp) and the offline controls (FinderViewController+Offline.cpp)

    // Reload the current folder (from layer 1 on) or the parent folder (from layer 2 on) and
    // select an entry again, by name or by row (clamped to the last entry).
    void refreshCurrentFolderAndTrySelectFileWithName(const std::optional<std::string>& name);
    void refreshCurrentFolderAndTrySelectFileWithIndex(std::uint64_t row);
    void refreshParentFolderAndTrySelectFileWithIndex(std::uint64_t row);
    // Reopens every folder along a server path from a row of layer 0 (stopping at a component
    // that is not there); mode false refreshes the open path and redraws, mode true jumps.
    void refreshAllFoldersAlongPath(const std::string& path, const std::optional<std::string>& fileToSelect,
                                    std::int64_t firstLayerSelection, bool mode);
    // Lists `layer` (1 to the current layer) again and every layer after it: the same folders
    // are opened again as far as they are still there, and the current layer keeps its row
    // (clamped).
    void relistLayersFrom(std::int64_t layer);
    // An upload path of a PDF page ("/PDF/...pdf?srcid=<key>") as the path of its source file.
    static std::string normalizedUploadPath(const std::string& path);

    // The status area: the tabs' shared status bar (TabStatusBar) in the bottom tool bar, with
    // the path bar fitted beside it after every layout.
    void updateStatusBar();
    double informationAreaMaxLabelWidth() const;
    void layoutInformationArea();
    void refreshAnimatingNotification();
    void startAnimatingNotification() override;
    void stopAnimatingNotification();
    void informationAreaClicked();
    void doRefreshFolder();
    void doRefreshFolder2();
    const std::shared_ptr<TabStatusBar>& statusBar() const { return statusBar_; }
    std::shared_ptr<ui::Button> informationArea() const;
    std::shared_ptr<ui::ImageView> notificationIconView() const;
    std::shared_ptr<ui::Label> userNameLabel() const;
    std::shared_ptr<ui::Label> spaceLabel() const;
    std::shared_ptr<ui::ScrollView> pathInfoScroll() const { return pathInfoScroll_; }
    std::shared_ptr<ui::ImageView> pathInfoIcon() const { return pathInfoIcon_; }

    // The offline controls.
    void resetOfflineBtnImage();
    static std::string offlineButtonImageName(std::int64_t styleType, bool enabled);
    void isTurnOffFromTime() override;

protected:
    // Whether this screen is the file picker (never reloaded by "FOLDER_NEED_REFRESH").
    virtual bool isFileSelectScreen() const { return false; }
    // Whether this screen is the one the main window's right tab bar shows.
    virtual bool isSelectedRightTabScreen() const;

private:
    void createInformationArea();
    void applyOfflineGrants();
    bool uploadFolderStillExists(const Entry& entry, const std::string& target);
    FinderViewController* folderTabBrowser();
    void jumpToUploadFolder(const std::string& target);
    std::shared_ptr<TabStatusBar> statusBar_;

public:
protected:
    // The overlay shown while a tapped folder is listed (the pickers show their own).
    virtual void showListingOverlay();
    virtual void hideListingOverlay();

    std::vector<Layer> fileInfoTable_;
    std::vector<std::int64_t> selectPath_;
    std::int64_t currentLayer_ = 0;
    std::int64_t currPage_ = 0;
    Entry currentDirInfo_;
    Entry currentFileInfo_;
    Entry longTouchedInfo_;
    Layer accessDirInfoArray_;
    bool isNetworkErrorWhenNotOffline_ = false;
    Entry duplicatedFile_;
    // Taps on the layers, counted: a folder's listing that sees a later tap made while it waited
    // leaves the layers to that tap.
    std::uint64_t layerTaps_ = 0;
    // Whether the last tap was a re-read of the folder open (the screen refreshed after a change)
    // that the overlay's Cancel stopped: the screen was left as it was, and the refresh goes no
    // further.
    bool reReadStopped_ = false;
    // Whether the last folder listing was stopped by the overlay's Cancel.
    bool listingStopped_ = false;

private:
    std::int64_t selectionOf(std::int64_t layer) const;
    // The layer the isSameFileInDir forms search (-1 when there is none).
    std::int64_t folderLayerFor(std::int64_t limit) const;
    void finishTap();
    void layoutToolBar(const FinderViewStyle& style);
    void refreshColumns(std::int64_t firstColumn);
    // The column display's offset nearest `x` at which column `column` and its bar show whole (its
    // left edge first where the display is narrower than the column).
    double offsetShowingColumnWhole(std::size_t column, double x) const;
    // After the display changed its width (the left column shown or hidden), the column the person
    // works in, the information pane's or else the open folder's, is scrolled whole into view: a
    // narrower display kept the offset of the wider one and cut that column at its right edge.
    void showWorkingColumnWhole();
    // Reloads the list display; a folder (or page) other than the one it showed last opens at its
    // top or at the offset it had when it was shown last, never past its end.
    void reloadListDisplay();
    std::string listFolderKey() const;

    std::string tabID_;
    std::string rootPath_;
    std::string homeDirPath_;
    std::string idStr_;

    std::vector<MenuHandOver> menuHandOvers_;
    std::size_t openRequestCount_ = 0;
    std::optional<OpenRequest> lastOpenRequest_;
    Layer lastThumbnailRequest_;
    // The list display's folder shown last, and each folder's offset when it was left: back and
    // forward return to it; a folder opened by a tap on its row starts at its top.
    std::string listShownKey_;
    std::map<std::string, double> listOffsets_;
    bool listOpensAtTop_ = false;
    std::atomic<bool> refreshViewDone_{true};
    int delayedToolBarUpdates_ = 0;
    // Per layer of fileInfoTable_, the order it was last sorted into: a redraw sorts again only a
    // layer its stamp no longer holds for. listingOrder_ is the stamp of the listing the last tap
    // read and sorted off the main thread, taken over by the layer made of it.
    std::vector<SortedOrderStamp> layerOrders_;
    SortedOrderStamp listingOrder_;
    std::int64_t redrawSorts_ = 0;
    std::shared_ptr<ui::View> toolBar_;
    std::shared_ptr<ui::SegmentedControl> styleSeg_;
    std::shared_ptr<ui::SegmentedControl> actionSeg_;
    std::shared_ptr<ui::SegmentedControl> sortBtn_;
    std::shared_ptr<ui::SegmentedControl> browserOfflineBtn_;
    std::shared_ptr<ui::SegmentedControl> pasteBtn_;
    std::shared_ptr<ui::View> bottomToolBar_;
    std::shared_ptr<ui::ScrollView> pathInfoScroll_;
    std::shared_ptr<ui::ImageView> pathInfoIcon_;
    std::shared_ptr<ui::Label> pathInfoLabel_;
    std::shared_ptr<ui::TableView> listView_;
    std::shared_ptr<ui::ScrollView> columnView_;
    std::vector<std::shared_ptr<ui::TableView>> folderTable_;
    std::vector<std::shared_ptr<ui::Button>> barTable_;
    std::shared_ptr<ui::View> iconView_;
    std::shared_ptr<QXSpindralView> coverFlowView_;
    std::shared_ptr<ui::View> fileInfoView_;
    std::shared_ptr<PageSelectScrollView> pageBar_;
    std::shared_ptr<ui::PickerView> pagePicker_;

    // ---- operation dialogs, delete, trash and restore, clipboard and paste, folders
    // (FinderViewController+Dialogs.cpp, +Trash.cpp, +Clipboard.cpp, +Folders.cpp)
public:
    // The questions that answer through alertViewTag().
    static constexpr std::int64_t kTagPaste = 100;
    static constexpr std::int64_t kTagDeleteFolder = 500;
    static constexpr std::int64_t kTagMakeFolder = 600;
    static constexpr std::int64_t kTagRename = 700;
    static constexpr std::int64_t kTagDeleteClipboardEntry = 1000;
    static constexpr std::int64_t kTagMoveToTrash = 1400;
    static constexpr std::int64_t kTagReplaceHandedOver = 1600;
    static constexpr std::int64_t kTagCloseSearch = 1800;
    static constexpr std::int64_t kTagReplaceShortcut = 2300;
    // The text fields an input dialog hands to its answer ("TEXTFIELD_RENAME", "TEXTFIELD_MKDIR").
    using DialogFields = std::map<std::string, std::shared_ptr<ui::TextField>>;

    // The answer of a question: the work named by the tag, for the button chosen.
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const std::optional<DialogFields>& option);
    // The slide-list dialog's buttons: the long-touched PDF or picture goes to the chosen list.
    void tessaradialogButtonTouchUpInside(SlideListDialog& dialog, std::int64_t buttonIndex);

    // A name typed or handed over that becomes a server or local path: the shared name rules,
    // and no control characters; a refusal has been alerted.
    static bool checkFileName(const std::optional<std::string>& name, bool isFile);
    // Whether every request header among the options ("x-qvr-" keys) can be sent as it is; a
    // value with a control character is never sent (nor sent without that header).
    static bool sendableOptions(const ResultDictionary& option);
    // A request refused before it was sent: the operation's bad-request alert; answers its code.
    static std::int64_t refuseUnsendable(bool copy);
    // The layer that lists the entry (by record, else by key path); the current layer when none.
    std::int64_t layerHolding(const Entry& entry) const;
    // The folder whose entries a layer lists (the current folder for the current layer).
    Entry folderOfLayer(std::int64_t layer) const;
    // Reloads a layer from its folder and selects the entry named so again.
    void reloadLayerAndSelect(std::int64_t layer, const std::optional<std::string>& name);
    // The rename of the long-touched entry with the text typed (tag 700, button 0).
    void renameLongTouchedEntry(const std::string& typed);

    // Delete, trash and restore of the long-touched entry.
    void askHowToDelete();
    virtual void showDeleteDialog();
    void deleteLongTouchedFile();
    void deleteCurrentFile();
    virtual void revertCurrentFile();
    // After the entry was moved (to the trash or back): a folder reloads the path's folders, a
    // file the current folder on the same row.
    void reloadAfterMove(const Entry& entry);
    // The layer that lists the folder at `path` (folder tree form), -1 when no column shows it.
    std::int64_t layerListingFolder(const std::string& path) const;
    // Where a trashed entry goes (server path form, before the URL form).
    static std::string trashDestination(const Entry& entry);
    // The briefcase file of an offline briefcase entry inside the offline store; none when the
    // key path names none or the resolved path leaves the store.
    static std::optional<std::string> briefCaseLocalFile(const Entry& entry);
    // The device shortcut folder ("<home>/Documents/OffLineData/.Favorite.").
    static std::string deviceShortcutFolder();
    // The path, resolved, when it lies inside the folder; none otherwise.
    static std::optional<std::string> resolvedInside(const std::string& folder, const std::string& path);

    // Clipboard and paste.
    void doPaste() override;
    void getFileWithSameName(const std::optional<std::string>& name);
    void carryOutPaste(std::int64_t answer);
    // The owner options of a copy into a confidential sub folder.
    ResultDictionary ownerOptions(const Entry& source) const;
    void copyoverblock(std::int64_t result);
    void onNotificationCopyOverCompleted(const ns::Notification& notification);
    void pasteRemoteFile(bool isNew);
    void showPasteBtn() override;
    void showPaste() {}
    std::int64_t duplicatedFileAccess() const { return duplicatedFileAccess_; }
    bool isObservingCopyOver() const { return copyOverObserver_ != 0; }

    // Folders.
    void toMakeDir() override;
    // The New Folder name dialog, its field holding `typed`.
    // inFolder: the folder the name is made in (a name offered again after a stopped make); the
    // current folder when not given.
    void showMakeDirDialog(const std::string& typed, const std::optional<std::string>& inFolder = std::nullopt);
    void toDeleteDir() override;
    bool fileAlreadyExistWithName(const std::string& name) const;
    void moveCurrentFolder(std::int64_t segment);

    virtual void goToSlideSaveForImage3(const Entry& slideList);
    std::optional<std::string> searchedKeyword() const { return searchedKeyword_; }
    void setSearchedKeyword(std::optional<std::string> v) { searchedKeyword_ = std::move(v); }
    std::int64_t searchedType() const { return searchedType_; }
    void setSearchedType(std::int64_t v) { searchedType_ = v; }

private:
    void finishRenameDialog();
    void makeFolderNamed(const std::string& name);
    void deleteCurrentFolder();
    // The slide list the next documentEdit saves into (handed over once).
    Entry slideListForSave_;
    std::int64_t duplicatedFileAccess_ = 0;
    std::uint64_t copyOverObserver_ = 0;
    std::optional<std::string> searchedKeyword_;
    std::int64_t searchedType_ = 0;

    // ---- the sort menu and search (FinderViewController+Sort.cpp, FinderViewController+Search.cpp)
public:
    // The sort button's menu: a popover under the button with the orders offered here, the
    // stored order checked.
    void sortSelect(const std::shared_ptr<ui::View>& sender);
    // The orders offered in the current place, in menu order.
    std::vector<SortSelectView::SortItem> offeredSortItems() const;
    // The order the menu checks: the stored one when its item is offered, else 0.
    static std::int64_t checkedSortType(std::int64_t stored, const std::vector<SortSelectView::SortItem>& offered);
    // Whether a file is shown: in any open layer in the column display, else in the current one.
    bool isFileShown() const;
    // The order picked (an item text): stored and saved, every layer re-sorted and redrawn.
    void selectSort(const std::string& text);
    void cancelSort() {}
    // The sort button is usable: a current folder that is not the null entry or the offline root.
    bool sortBtnEnable() const;
    // The menu shown last (none once it closed).
    std::shared_ptr<SortSelectViewController> sortSelectViewController() const { return sortMenu_.lock(); }

    // Search: the toolbar's search button and the bar that slides in over the toolbar.
    void addSearch();
    void loadSearch();
    void layoutSearchArea();
    void updateSearchStatus() override;
    void clickSearch();
    void showShareFolderSearchOptions();
    void initSearch();
    virtual void openSearchBar();
    void closeSearchBar();
    // One search below the folder (key path; none: the current folder); the hits take the place
    // of the current layer. type: 1 by file name, 0 by owner. The search a renamed hit runs again.
    virtual void doSearch(const std::string& keyword, std::int64_t type, const std::optional<std::string>& path);
    void saveStatusBeforeSearch();
    // Ends the result view (the layers of before the first search come back); closeBar: the bar too.
    virtual void closeSearch(bool closeBar);
    void closeSearch() { closeSearch(true); }
    std::shared_ptr<ui::BarButtonItem> searchButton() const { return searchButton_; }
    std::shared_ptr<ui::View> searchBar() const { return searchBar_; }
    std::shared_ptr<ui::SegmentedControl> closeButton() const { return closeButton_; }
    std::shared_ptr<ui::TextField> searchResultTextField() const { return searchResultTextField_; }
    std::shared_ptr<ui::TextField> searchTextField() const { return searchTextField_; }
    bool searchBarShown() const { return searchBarShown_; }
    bool viewingSearchResult() const { return viewingSearchResult_; }
    std::optional<std::string> searchedPath() const { return searchedPath_; }
    const std::string& originalSearchPlaceHolder() const { return originalSearchPlaceHolder_; }
    const std::string& originalSearchResult() const { return originalSearchResult_; }

    // The typing rules of the browser's text fields (the keyword field, the rename and the
    // make-folder fields): the browser is their delegate through this object.
    std::shared_ptr<ui::TextFieldDelegate> textFieldDelegate();
    // The make-folder dialog's field (a plain name limit, nothing appended).
    void setMakeDirTextField(const std::shared_ptr<ui::TextField>& field) { makeDirTextField_ = field; }
    bool textFieldShouldBeginEditing(ui::TextField& field);
    void textFieldDidBeginEditing(ui::TextField& field);
    void textFieldDidEndEditing(ui::TextField& field);
    bool textFieldShouldReturn(ui::TextField& field);
    bool textFieldShouldChangeCharacters(ui::TextField& field, ns::Range range, const std::string& replacement);
    // The most UTF-16 units a field's text may measure, and the text as measured (the rename
    // field counts the extension its name keeps).
    std::size_t textLengthLimit(const ui::TextField& field) const;
    std::string measuredName(const ui::TextField& field, const std::string& text) const;
    static constexpr std::size_t kNameFieldLimit = 200;
    static constexpr std::size_t kTextFieldLimit = 256;
    static constexpr std::int64_t kNameFieldTag = 1000;

private:
    void setSearchBarOpen(bool open);
    std::weak_ptr<SortSelectViewController> sortMenu_;
    std::shared_ptr<SortSelectViewDelegate> sortDelegate_;
    std::shared_ptr<ui::BarButtonItem> searchButton_;
    std::shared_ptr<ui::View> searchBar_;
    std::shared_ptr<ui::SegmentedControl> closeButton_;
    std::shared_ptr<ui::TextField> searchResultTextField_;
    std::shared_ptr<ui::TextField> searchTextField_;
    std::shared_ptr<ui::TextFieldDelegate> textFieldForwarder_;
    std::weak_ptr<ui::TextField> makeDirTextField_;
    // The folder a name offered again is made in, while its dialog's OK is handled.
    std::optional<std::string> makeDirTarget_;
    bool searchBarShown_ = false;
    bool viewingSearchResult_ = false;
    std::optional<std::vector<Layer>> originalFileInfoTable_;
    std::vector<std::int64_t> originalSelectPath_;
    std::int64_t originalLayer_ = 0;
    Entry originalDirInfo_;
    bool originalDirIsEmpty_ = false;
    std::string originalSearchPlaceHolder_;
    std::string originalSearchResult_;
    std::optional<std::string> searchedPath_;
    // ---- thumbnails (FinderViewController+Thumbnails.cpp) and the cover flow
    // (FinderViewController+CoverFlow.cpp)
public:
    // Thumbnail sizes: list rows and the grid, the pane's preview, the covers.
    static constexpr std::int64_t kThumbnailSmall = 50;
    static constexpr std::int64_t kThumbnailPreview = 150;
    static constexpr std::int64_t kThumbnailCover = 400;
    // The worker asks for no thumbnail while this many are in flight.
    static constexpr std::size_t kThumbnailsInFlightLimit = 11;
    // Offline thumbnails are made one at a time, this far apart.
    static constexpr double kOfflineThumbnailPause = 0.2;

    // Picture entries not yet taken get their 50-point thumbnail: offline copies made on a serial
    // queue of their own, the others through the download list. Main thread.
    void addFileInfoToThumbnailDownloadManager(const Entry& entry);
    // Going up one layer: the waiting entries get their flag back, then the list empties.
    void removeALLThumbnailManagerArray2();
    bool thumbnailManagerRunning() const;
    // How often a worker has waited because the limit of thumbnails in flight was reached.
    std::size_t thumbnailWorkerLimitWaits() const;
    // A finished thumbnail download (result 1): the file is written and indexed on a thread of
    // its own, then attached on the main thread to the entry of exactly that remote name, and one
    // light refresh is asked for. Called on the main thread by the data manager's completion.
    bool savesThumbnails() const override { return true; }
    void saveThumbnailImage(const std::shared_ptr<CloudServiceCommand>& command) override;
    // The light refresh 1.0 s later (performed on the main thread).
    void launchRefresh();
    // An image of a remote name that a caller holds already: cached and indexed like a download.
    void refreshThumbnailImage(const std::string& remoteName, const ui::ImagePtr& image);
    // The cache file name of a remote name (inside the category "image").
    static std::string thumbnailCacheFileName(const std::string& remoteName);
    // The entry of the layers that a thumbnail of this remote name belongs to (a picture whose
    // key path gives exactly that name at one of the three sizes); null when none.
    Entry entryForThumbnail(const std::string& remoteName) const;

    // The cover flow: built with the screen and on every redraw while it is shown.
    void createCoverFlowView();
    void refreshCoverFlowView();
    std::shared_ptr<ui::Label> coverFlowFileNameLabel() const { return coverFlowFileNameLabel_; }
    // Bumped at every rebuild: a cover picture fetched for an older strip is dropped.
    std::uint64_t coverFlowGeneration() const { return coverFlowGeneration_; }
    // The operations fetching cover pictures, queued and running.
    std::size_t coverOperationCount() const;
    // The redraw's part: the strip rebuilt with the current page as its covers, the name label
    // showing the first entry's name.
    void showPageAsCovers();
    ui::ImagePtr defaultImage() override;
    void spindralViewRequestImageForIndex(QXSpindralView& strip, std::int64_t index) override;
    void spindralViewSelectionDidChange(QXSpindralView& strip, std::int64_t index) override;
    void spindralViewClickItem(QXSpindralView& strip, std::int64_t index) override;
    void spindralViewDidLongTapItem(QXSpindralView& strip, std::int64_t index) override;
    // A fetched cover picture for the strip of that generation (main thread).
    void imageDidLoad(const ui::ImagePtr& image, std::int64_t index, std::uint64_t generation);
    // The image name of a cover's large icon (none for a picture that is fetched).
    std::optional<std::string> coverIconName(const Entry& entry) const;
    // The large variant of an icon: "x.png" -> "x_bigX.png"; other names as they are.
    static std::string bigXIconName(const std::string& name);
    // The entries of the current page (at most 24).
    Layer currentPageEntries() const;

private:
    struct ThumbnailDownloads;
    std::shared_ptr<ThumbnailDownloads> thumbnailDownloads_;
    std::shared_ptr<ui::Label> coverFlowFileNameLabel_;
    std::shared_ptr<ns::OperationQueue> loadImagesOperationQueue_;
    std::uint64_t coverFlowGeneration_ = 0;

    // ---- favourite shortcuts (FinderViewController+Shortcuts.cpp) and the slide panel
    // (FinderViewController+SlidePanel.cpp)
public:
    static constexpr std::int64_t kUploadTypeShortcut = 7;
    static constexpr std::int64_t kUploadTypeSlideList = 11;
    static constexpr std::int64_t kTagSlidePanel = 1040;
    static constexpr std::int64_t kSlideFileNameFieldTag = 101017;
    static constexpr std::int64_t kSlideFolderNameFieldTag = 101016;
    static constexpr const char* kSlideRoot = "/FOLDER/.MySlide.";

    // The shortcut record of an entry (link kind, link path, target key path).
    static std::shared_ptr<FvrtFileInfo> shortcutInfoFor(const Entry& entry);
    // The shortcut file's name for an entry ("<base>.folder.fvrt", "<base>.<ext>.fvrt").
    static std::string shortcutFileName(const Entry& entry);
    // Writes a device copy into the offline favourites folder: no only when the file exists and
    // replacing is off. A name that would leave the folder writes nothing.
    bool createOfflineFvrtFile(const std::optional<std::string>& fileName, const std::optional<ns::Data>& data,
                               bool isForceWrite);
    // The first-layer row a shortcut's target path jumps from (-1: no jump).
    static std::int64_t firstLayerRowForShortcut(const std::string& targetPath);

    // The slide panel.
    std::shared_ptr<SlidePanelView> dialogSlidePanelView() const { return dialogSlidePanelView_; }
    void addSlideNewFile();
    void addSlideNewFolder();
    void createNewSildeFile(const std::optional<DialogFields>& answer);
    void createNewSildeFolder(const std::optional<DialogFields>& answer) { (void)answer; }
    // Makes the folder typed into the panel's folder dialog inside the panel's shown folder.
    void createNewFolder2(const std::optional<DialogFields>& answer);
    std::string createUploadSlideXmlDataForImage() const;
    void goToSlideSaveForImage(const std::string& path);
    std::string createUploadSlideXmlData3() const;
    // The server file path of a picture entry (its tree's file prefix joined with its fullPath).
    static std::string picturePath(const Entry& picture);

private:
    void uploadShortcut(bool replace, const Entry& entry, const std::string& fileName, const ns::Data& bytes);
    void writeOfflineShortcut(const std::string& fileName, const ns::Data& bytes);
    // One slide list upload behind the overlay, with the alerts of its failures (5 left to the
    // caller); answers the result.
    std::int64_t uploadSlideList(const std::string& text, const std::string& urlPath,
                         const std::optional<std::string>& displayName, bool newFlag,
                         const std::optional<std::string>& timestamp, const std::string& editpermission);
    // A name dialog of the slide panel: one field, OK hands it to `answer` under `key`.
    void showSlideNameDialog(const std::string& title, const std::string& message, const std::string& placeholder,
                             const std::string& initial, std::int64_t tag, const std::string& key,
                             std::function<void(FinderViewController&, const DialogFields&)> answer);
    std::shared_ptr<SlidePanelView> dialogSlidePanelView_;
    std::shared_ptr<TessaraAlertViewDelegate> slidePanelForwarder_;
};
