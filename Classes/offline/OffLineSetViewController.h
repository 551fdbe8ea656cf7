#pragma once
// OffLineSetViewController: exists once for the process (the application delegate's
// offLineSetView). It is at once
//   - the offline settings screen (OffLineSetViewController.cpp): the notice switch, the
//     briefcase row, one row per top-level folder of My Folder and of the Shared Folder with its
//     switch, state, progress, validity and start button;
//   - the offline update check (OffLineSetViewController+UpdateCheck.cpp): the job list kept in
//     line with the server's top-level folders, the trees of the live jobs and the briefcase
//     compared with the server, the once-per-activation prompt, the update actions;
//   - the briefcase maintenance (OffLineSetViewController+BriefCase.cpp);
//   - the owner of the folder walkers (OffLineSetViewController+Walkers.cpp), which the engine
//     calls on its batch thread.
//
// Threading: the screen's members and every table change run on the main thread; the update
// check runs on a new background thread each time; the walkers run on the caller's thread. The
// flags are atomics. The engine reaches the screen through ChangeLabelStatus (main thread;
// waited for at each step of a download, queued without waiting for each file's new count) and
// table reloads it schedules on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/offline/JobObject.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/scrolling/TableView.h"

class OffLineBatchThread;
class fileInformation;
namespace ui {
class Switch;
class Toolbar;
class Button;
class Label;
class Color;
}  // namespace ui

class OffLineSetViewController : public VHViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate,
                                 public OfflineSettingsScreen {
public:
    // Made with create(): registers the instance so that instanceForObject finds it.
    static std::shared_ptr<OffLineSetViewController> create();
    ~OffLineSetViewController() override;
    std::string className() const override { return "OffLineSetViewController"; }

    // The live controller whose identity (this) is the given notification poster, or null.
    static std::shared_ptr<OffLineSetViewController> instanceForObject(const void* object);
    // The application delegate's offLineSetView when it is one of these; while the application
    // delegate has none (tests without the frame), the most recently created live instance.
    static std::shared_ptr<OffLineSetViewController> shared();
    // This controller as held by its shared_ptr (the controller's one enable_shared_from_this is
    // the responder's: a second one would leave both unset). Not from the constructor.
    std::shared_ptr<OffLineSetViewController> sharedSelf();
    std::weak_ptr<OffLineSetViewController> weakSelf();

    // ===== OfflineSettingsScreen =====
    std::shared_ptr<VHViewController> offlineSettingsController() override;
    // startUpdateALLDataThread and exeSwitchOff are below.

    // ===== the screen (OffLineSetViewController.cpp) =====
    // Tags of the controls inside the cells and headers.
    static constexpr int kTagName = 88;
    static constexpr int kTagState = 89;
    static constexpr int kTagProgress = 90;
    static constexpr int kTagValidity = 91;
    static constexpr int kTagStartOffset = 92;  // start button: 100 x list index + 92
    static constexpr int kTagAllSync = 93;
    static constexpr int kTagBriefCaseValidity = 94;
    static constexpr int kTagBriefCaseDelete = 95;
    static constexpr int kTagSwitchFactor = 100;  // folder switch: 100 x list index
    static constexpr const char* kCellCheckData = "OffLineCell_CheckData";
    static constexpr const char* kCellBriefCase = "OffLineCell_BriefCase";
    static constexpr const char* kCellData = "OffLineCell_Data";

    // The logical sections: the notice switch, the briefcase, My Folder, Shared Folder.
    enum LogicalSection : long {
        kSectionNotice = 0,
        kSectionBriefCase = 1,
        kSectionMyFolder = 2,
        kSectionShareFolder = 3
    };

    std::shared_ptr<ui::Toolbar> toolbar;
    std::shared_ptr<ui::TableView> setTableView;
    // The normal title colour of the folder header buttons, taken from the first one built.
    std::optional<ui::Color> titleDefaultColor;

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // Table data source and delegate.
    long numberOfSectionsInTableView(ui::TableView& tableView) override;
    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView,
                                                  const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(ui::TableView& tableView, long section) override;
    std::optional<double> heightForFooterInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::View> viewForHeaderInSection(ui::TableView& tableView, long section) override;

    // The logical section of a table section (the briefcase section is left out by policy).
    long logicalSection(long section) const;
    // The table section that shows a folder type (0 My Folder, 1 Shared Folder); -1 for others.
    long displayedSectionOfType(std::int64_t folderType) const;
    // True when the briefcase is switched off by policy (3 sections).
    static bool isBriefCaseDisabled();

    // Adds a folder row's name label and switch / its state, progress and validity labels and
    // start button to a new cell.
    void createDataCell(ui::TableViewCell& cell, const std::string& fileName, bool isOn, std::int64_t index);
    void addStatusFromCell(ui::TableViewCell& cell, const std::shared_ptr<JobObject>& job,
                           std::int64_t index);

    // Control actions.
    void DidSwitchCheckData(ui::Switch& sender);
    void DidSwitch(ui::Switch& sender);
    void doClickStartButton(ui::Button& sender);

    // Redraws one folder's labels (main thread; the engine waits for it).
    void ChangeLabelStatus(const std::shared_ptr<JobObject>& job);
    // Redraw one folder's row by its path ("/FOLDER/<name>" or "/SHAREFOLDER/<name>").
    void exeSwitchOn(const std::string& folderPath);
    void exeSwitchOff(const std::string& folderPath) override;
    // Reloads the whole table when the view is loaded (main thread).
    void reloadTable();
    // Reloads the briefcase row and the sections from 1 on (main thread).
    void reloadBriefCaseSections();
    std::string getStatusStringFromJob(const std::shared_ptr<JobObject>& job) const;
    std::string getPercentStringFromJob(const std::shared_ptr<JobObject>& job) const;
    std::string getStatusStringFromBriefCase() const;
    // The validity text of a folder row.
    std::string getValidityStringFromJob(const std::shared_ptr<JobObject>& job) const;
    void doCancel();

    // ===== the update check (OffLineSetViewController+UpdateCheck.cpp) =====
    std::atomic<bool> isOfflineChecking{false};
    std::atomic<bool> isOfflineCheckingCancel{false};
    std::atomic<bool> isOfflineCheckingCancel2{false};
    std::atomic<bool> isOfflineDownloading{false};
    std::atomic<bool> isCanShowDialog{true};
    void updateALLData();
    // Starts updateALLData on a new background thread (detached).
    void startUpdateALLDataThread() override;
    void updateALLDataCancel();
    void setIsOfflineDownloading(bool value);
    // False when the refresh ended without change.
    bool refreshNewFolderList();
    void changeJobObjectName(const std::shared_ptr<JobObject>& job, const std::string& newJobName);
    void HaveUpdateArea();
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    void clickMyFolderUpdate();
    void clickShareFolderUpdate();
    void clickALLUpdate();
    void clickMyFolderUpdateInOtherThread();
    void clickShareFolderUpdateInOtherThread();
    void clickALLUpdateInOtherThread();
    // Waits until the threads started by the update check and the update actions have ended
    // (tests, sign-out).
    void waitForBackgroundWork();
    // Cancels a running update check and waits for every background thread.
    void cancelAndJoinWork() override;

    // ===== the briefcase maintenance (OffLineSetViewController+BriefCase.cpp) =====
    static constexpr std::int64_t kBriefCaseDeleteTag = 9004;
    void doUpdateALLBriefCaseFile2();
    void doUpdateALLBriefCaseFile();
    void deleteBriefCaseFileShareFolderOFF();
    void doClickBriefCaseDelete();

    // ===== the folder walkers (OffLineSetViewController+Walkers.cpp) =====
    // Each walk lists a folder once, only below its parent and at most this deep; a tree that
    // breaks these bounds, or a listing that came but could not be read, fails the download walk
    // with kWalkRefused and makes the update walk answer false. Items whose key cannot be a file of the offline store are passed over (the
    // download walk names them in the job).
    static constexpr int kMaxWalkDepth = 100;
    static constexpr std::int64_t kWalkRefused = 1001;
    // The download walk stopped because a listing kept in the offline listing cache would have
    // taken the device below the free-space floor.
    static constexpr std::int64_t kWalkNoSpace = 1002;
    // 1 success, 0 the job was switched off, kWalkRefused, kWalkNoSpace, else the failing
    // listing's result code.
    std::int64_t getElementFromPathForDownload(const std::string& folderPath, OffLineData& data, OffLineData& dataNew,
                                               JobObject& job);
    // False when this folder's own listing failed or the tree broke the walk's bounds.
    bool getElementFromPathForUpdate(const std::string& folderPath, OffLineData& data, OffLineData& dataNew,
                                     JobObject& job, OffLineTextList& updateArray, OffLineTextList& deleteArray);
    static void getElementALLFromLocalPath(const std::shared_ptr<fileInformation>& info, OffLineData& data);
    std::int64_t startDownFile(const std::shared_ptr<fileInformation>& info, OffLineData& data);

protected:
    OffLineSetViewController();

private:
    // The threads started by the update check and the update actions. joinAll() waits for every
    // one of them (on the main thread it keeps the main run loop turning meanwhile, since they
    // wait for it); the destructor joins them too, and a thread that drops the controller's last
    // reference detaches itself instead.
    class WorkerThreads {
    public:
        WorkerThreads() = default;
        WorkerThreads(const WorkerThreads&) = delete;
        WorkerThreads& operator=(const WorkerThreads&) = delete;
        ~WorkerThreads();
        void start(std::function<void()> body, const std::string& name);
        void joinAll();

    private:
        struct Worker {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> done;
        };
        std::mutex lock_;
        std::vector<Worker> workers_;  // guarded by lock_
    };
    // One update action of a root (0 My Folder, 1 Shared Folder).
    void updateRootInOtherThread(std::int64_t folderType);
    // Puts "FOLDER/" or "SHAREFOLDER/" in front of a server record's fullPath, as the briefcase
    // keeps it (OffLineSetViewController+BriefCase.cpp).
    static void toBriefCaseFullPath(fileInformation& record);

    std::mutex lockSetUpdate_;
    WorkerThreads workers_;
};
