#pragma once
// CalendarDataManager: the one application-wide data manager. The application delegate makes it
// once at launch (create()) and keeps it for the whole process; everyone reaches it through
// commonAppDelegate::calDataManger(). It owns the storage client through which every server
// request runs (a VarnholtCloudService over the REST adaptor, built from the user defaults, the
// brand configuration and the settings record) and the per-user settings record ConfigInfo; both
// are also stored in the application delegate's fields, where the facade reads them. It holds the
// sign-in state (0 signed out, 1 signed in online, 2 signed in offline) and posts
// "LOGIN_STATUS_CHANGED" once per change, and it keeps the lists and selections several screens
// share. It is the storage client's delegate: commands that did not run synchronously report back
// to requestFinished.
//
// Threading: create() and initCloudService() run on the main thread during launch. The sign-in
// setters run on the main thread or on the re-sign-in loop's thread; the state is one atomic value,
// so two setters racing for the same state post one notification. requestFinished runs on the main
// thread. Plain values are atomics; texts, records and lists are guarded by the object's lock
// (getters answer copies).
//
// Ownership: held by std::shared_ptr (the storage client holds it weakly as its delegate).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/CloudServiceDelegate.h"

class ConfigInfo;
class StorageServiceConfig;
class VarnholtCloudService;
class fileInformation;

class CalendarDataManager : public CloudServiceDelegate,
                            public std::enable_shared_from_this<CalendarDataManager> {
public:
    static constexpr const char* kLoginStatusChanged = "LOGIN_STATUS_CHANGED";
    // Sign-in states.
    static constexpr std::int64_t kSignedOut = 0;
    static constexpr std::int64_t kSignedInOnline = 1;
    static constexpr std::int64_t kSignedInOffline = 2;
    // Transfer chunk of uploads and ranged downloads (1 MiB).
    static constexpr std::uint64_t kTransferChunkSize = 1048576;
    // userInfo of a thumbnail download in toDoArray.
    static constexpr std::int64_t kThumbnailDownloadUserInfo = 4;

    // init: loads the settings record (stored in the application delegate), forgets the chosen
    // upload folders of the functions the policy switched off (saving the record only then), and
    // builds the storage client (initCloudService). Needs the brand configuration installed.
    static std::shared_ptr<CalendarDataManager> create();
    ~CalendarDataManager() override;
    CalendarDataManager(const CalendarDataManager&) = delete;
    CalendarDataManager& operator=(const CalendarDataManager&) = delete;

    // The storage configuration the current settings give (see initCloudService).
    static std::shared_ptr<StorageServiceConfig> makeStorageServiceConfig(const ConfigInfo* record);
    // Builds the storage client from the current settings, stores it in the application delegate,
    // registers it for reachability changes (of the server's host) with this manager as its
    // delegate, and installs the application's services behind the storage client's hooks.
    void initCloudService();

    // Sign-in transition: nothing when the state does not change; otherwise the new state, one
    // "LOGIN_STATUS_CHANGED" (object: this manager), and for a sign-in (1 or 2) the first of the
    // session marks the engine started and registers the push token when notifications are on;
    // the record's lastSessionSignOut is rewritten and saved.
    void setLoginStatus(std::int64_t status, bool isForceLogin);
    // The same transition without starting anything.
    void setLoginStatusForLogOut(std::int64_t status);
    // lastSessionSignOut := not signed in online and the sign-in screen is shown; saves the record.
    void updateLastSessionSignOut();

    void requestFinished(const Command& command) override;

    // The documents folder joined with the name.
    static std::string getDocumentName(const std::string& name);
    // The offline store's path of a server path, its parent folder created; none when it cannot be.
    static std::optional<std::string> getDocumentNameForOffLine(const std::optional<std::string>& serverPath);
    // The resources folder, "/", the name.
    static std::string getResourceName(const std::string& name);

    // --- owned services ---
    std::shared_ptr<VarnholtCloudService> cloudSrv() const;
    std::shared_ptr<ConfigInfo> configDefine() const;

    // --- sign-in state ---
    std::int64_t loginStatus() const { return loginStatus_.load(); }
    bool offfLineBatchThreadStarted() const { return offfLineBatchThreadStarted_.load(); }

    // --- shared lists ---
    using FileList = std::vector<std::shared_ptr<fileInformation>>;
    FileList fileArray() const;
    void setFileArray(FileList list);
    FileList shareFolderArray() const;
    void setShareFolderArray(FileList list);
    FileList picArray() const;
    void setPicArray(FileList list);
    // Commands running asynchronously whose completion a screen waits for.
    std::vector<Command> toDoArray() const;
    void addToDo(Command command);

    // --- other state ---
    bool netprintArrayNeedRefresh() const { return netprintArrayNeedRefresh_.load(); }
    void setNetprintArrayNeedRefresh(bool v) { netprintArrayNeedRefresh_.store(v); }
    bool noNeedRefresh() const { return noNeedRefresh_.load(); }
    void setNoNeedRefresh(bool v) { noNeedRefresh_.store(v); }
    std::shared_ptr<fileInformation> copyingSourceFileInfo() const;
    void setCopyingSourceFileInfo(std::shared_ptr<fileInformation> v);
    std::int64_t copySourceFindViewIndex() const { return copySourceFindViewIndex_.load(); }
    void setCopySourceFindViewIndex(std::int64_t v) { copySourceFindViewIndex_.store(v); }
    // 0 name ascending, 1 name descending, any other value newest first.
    std::int64_t binderSortType() const { return binderSortType_.load(); }
    void setBinderSortType(std::int64_t v) { binderSortType_.store(v); }
    std::int64_t chatSortType() const { return chatSortType_.load(); }
    void setChatSortType(std::int64_t v) { chatSortType_.store(v); }
    // 400, or 200 once the server announced the new memo interface.
    std::int64_t useNewMemoUIFlag() const { return useNewMemoUIFlag_.load(); }
    void setUseNewMemoUIFlag(std::int64_t v) { useNewMemoUIFlag_.store(v); }
    bool isChat() const { return isChat_.load(); }
    void setIsChat(bool v) { isChat_.store(v); }
    bool isTvout() const { return isTvout_.load(); }
    void setIsTvout(bool v) { isTvout_.store(v); }
    double zoomValue() const { return zoomValue_.load(); }
    void setZoomValue(double v) { zoomValue_.store(v); }
    std::optional<std::string> currentBinderName() const;
    void setCurrentBinderName(std::optional<std::string> v);
    std::optional<std::string> currentChatRoomFullPath() const;
    void setCurrentChatRoomFullPath(std::optional<std::string> v);
    // Server time of the last chat-content request.
    std::optional<std::string> chatContentLastRequestTime() const;
    void setChatContentLastRequestTime(std::optional<std::string> v);
    std::optional<std::string> currentBranchDepartName() const;
    void setCurrentBranchDepartName(std::optional<std::string> v);
    std::optional<std::string> currentBinderIDIndex() const;
    void setCurrentBinderIDIndex(std::optional<std::string> v);

private:
    CalendarDataManager();
    void init();
    // Steps 1 to 3 of a transition; false when the state did not change.
    bool changeState(std::int64_t status);

    std::atomic<std::int64_t> loginStatus_{kSignedOut};
    std::atomic<bool> offfLineBatchThreadStarted_{false};
    std::atomic<bool> netprintArrayNeedRefresh_{true};
    std::atomic<bool> noNeedRefresh_{false};
    std::atomic<std::int64_t> copySourceFindViewIndex_{0};
    std::atomic<std::int64_t> binderSortType_{7};
    std::atomic<std::int64_t> chatSortType_{7};
    std::atomic<std::int64_t> useNewMemoUIFlag_{400};
    std::atomic<bool> isChat_{false};
    std::atomic<bool> isTvout_{false};
    std::atomic<double> zoomValue_{1.0};

    mutable std::mutex lock_;
    std::shared_ptr<VarnholtCloudService> cloudSrv_;
    std::shared_ptr<ConfigInfo> configDefine_;
    FileList fileArray_;
    FileList shareFolderArray_;
    FileList picArray_;
    std::vector<Command> toDoArray_;
    std::shared_ptr<fileInformation> copyingSourceFileInfo_;
    std::optional<std::string> currentBinderName_;
    std::optional<std::string> currentChatRoomFullPath_;
    std::optional<std::string> chatContentLastRequestTime_;
    std::optional<std::string> currentBranchDepartName_;
    std::optional<std::string> currentBinderIDIndex_;
};
