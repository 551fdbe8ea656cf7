#pragma once
// Settings: the session settings, one object for the process, made by the application delegate
// and reached through commonAppDelegate::settings(). It keeps state that lives only while the
// process runs (the upload categories chosen in the upload-folder dialogs, the file open in a
// viewer and the file handed to another app, the read-only folder paths, the page count of the
// open PDF, transient flags of the browser and viewers), and it observes the server-policy
// notifications that the storage client posts, one per policy header of an answer: it stores the
// values in the per-user settings record (saving it), in itself, in the brand configuration or in
// the data manager, and posts the narrower change notifications to the screens.
//
// Threading: the policy observers run on the thread of the request whose answer carried the
// headers and may meet each other; fields are guarded (object fields by the object's lock, flags
// and numbers are atomics) and the notifications they post are delivered on that same thread. The
// page-count observer acts only on the main thread. The read-only paths and the open-file fields
// are meant for the main thread but are guarded all the same.
//
// Ownership: held by std::shared_ptr; its observers are registered by the constructor and removed
// by the destructor.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/DocumentInteractionController.h"

class ConfigInfo;
class fileInformation;

// It is also the delegate of the open-in menu through which a file goes to another application:
// each callback forwards to the export operation of the same name.
class Settings : public ui::DocumentInteractionControllerDelegate {
public:
    // Notifications that Settings posts (no object and no userInfo unless said otherwise).
    static constexpr const char* kWebPublishMaxFileSizeChange = "WEB_PUBLISH_MAX_FILE_SIZE_CHANGE";
    static constexpr const char* kDisableOfflineLogChanged = "NOTIFICATION_DISABLE_OFFLINELOG_CHANGED";
    static constexpr const char* kDisableCallLogChanged = "NOTIFICATION_DISABLE_CALLLOG_CHANGED";
    static constexpr const char* kDisableShareChanged = "NOTIFICATION_DISABLE_SHARE_CHANGED";
    static constexpr const char* kEnablePdfViewerChanged = "NOTIFICATION_ENABLE_PDF_VIEWER_CHANGED";
    static constexpr const char* kDisablePdfNoteChanged = "NOTIFICATION_DISABLE_PDFNOTE_CHANGED";
    static constexpr const char* kUpdateRightTabBar = "NOTIFICATION_UPDATE_RIGHT_TABBAR";
    static constexpr const char* kUpdateSettingViewController = "NOTIFICATION_UPDATE_SETTING_VIEW_CONTROLLER";
    static constexpr const char* kStatusWillRefresh = "NOTIFICATION_STATUS_WILL_REFRESH";
    // objectValue: the new value as a boolean.
    static constexpr const char* kAutoDeviceIdPolicyChanged = "NOTIFICATION_AUTO_DEVICE_ID_POLICY_CHANGED";
    // objectValue: the new device id.
    static constexpr const char* kDeviceIdUpdated = "NOTIFICATION_DEVICE_ID_UPDATED";
    // Posted by sign-out; clears notificationViewed.
    static constexpr const char* kDidLogout = "NOTIFICATION_DID_LOGOUT";

    // Sets the initial values and registers the policy observers.
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // --- upload categories: 0 album, 1 memo, 2 recorder, 3 favourites ---
    // The four titles, from the string tables.
    static std::vector<std::string> uploadCategories();
    std::vector<std::int64_t> selectedUploadCategoryIndexes() const;
    void setSelectedUploadCategoryIndexes(std::vector<std::int64_t> indexes);
    // The titles of the selected categories joined by ", ".
    std::string selectedUploadCategories() const;
    // The upload folder the record holds for one category; none for an index outside 0...3, and
    // none or empty when the category uses its default folder.
    static std::optional<std::string> chosenUploadFolder(const ConfigInfo& record, std::int64_t index);
    // The chosen upload folder of the first selected category; none for an index outside 0...3.
    std::optional<std::string> uploadFolder() const;
    // Stores the path as the chosen folder of every selected category, saving after each.
    void saveUploadFolder(const std::optional<std::string>& path);
    // Clears the chosen folder of each given category, saving after each.
    void clearUploadFolder(const std::vector<std::int64_t>& indexes);
    // Where new items of a kind go: the chosen folder when set, else the default folder (with
    // today's date path, or the current month for the memo binder).
    std::string uploadFolderOfAlbum() const;
    std::string uploadFolderOfMemo() const;
    std::string uploadBinderOfMemo() const;
    std::string uploadFolderOfRecorder() const;
    std::string uploadFolderOfFvrt() const;

    // --- read-only folders (uniform paths) ---
    static bool hasPrefixPath(const std::optional<std::string>& path,
                              const std::optional<std::string>& readonlyPath);
    bool folderIsReadOnly(const std::optional<std::string>& path) const;
    void processReadOnlyOfFileInfo(const std::shared_ptr<fileInformation>& info, bool isRemoveReadOnlyPath);
    void removeOldReadOnlyOfFileInfo(const std::vector<std::shared_ptr<fileInformation>>& infos);
    std::vector<std::string> readonlyPaths() const;

    // --- export to another app ---
    // The process-wide flag raised when a send to another application has begun.
    static bool isSendingToOtherApp();
    static void setSendingToOtherApp(bool sending);
    void willBeginSendingToApplication();
    void didEndSendingToApplication();
    void didDismissOpenInMenu();
    void documentInteractionControllerWillBeginSendingToApplication(ui::DocumentInteractionController& controller,
                                                                    const std::string& application) override;
    void documentInteractionControllerDidEndSendingToApplication(ui::DocumentInteractionController& controller,
                                                                 const std::string& application) override;
    void documentInteractionControllerDidDismissOpenInMenu(ui::DocumentInteractionController& controller) override;

    // The device id formed from a prefix ("dc04" tablet, "dc03" phone) and a seed (the
    // installation identifier): the prefix, then the upper-case MD5 of "<seed> <local time
    // yyyyMMddHHmmss> <client word>".
    static std::string makeDeviceID(const std::string& prefix, const std::string& seed);

    // --- fields ---
    bool autoDeviceRegist() const { return autoDeviceRegist_.load(); }
    void setAutoDeviceRegist(bool v) { autoDeviceRegist_.store(v); }
    // 1: web links switched off; -1 until the first header.
    std::int64_t disableWebDownload() const { return disableWebDownload_.load(); }
    void setDisableWebDownload(std::int64_t v) { disableWebDownload_.store(v); }
    bool notificationViewed() const { return notificationViewed_.load(); }
    void setNotificationViewed(bool v) { notificationViewed_.store(v); }
    // -1 when the server gave none.
    std::int64_t pdfImageViewerPageCount() const { return pdfImageViewerPageCount_.load(); }
    void setPdfImageViewerPageCount(std::int64_t v) { pdfImageViewerPageCount_.store(v); }
    bool isNotRefreshWhenOpenUpdatedFile() const { return isNotRefreshWhenOpenUpdatedFile_.load(); }
    void setIsNotRefreshWhenOpenUpdatedFile(bool v) { isNotRefreshWhenOpenUpdatedFile_.store(v); }
    bool isJumpingToShareFolder() const { return isJumpingToShareFolder_.load(); }
    void setIsJumpingToShareFolder(bool v) { isJumpingToShareFolder_.store(v); }
    bool isLoadingFvrtFolder() const { return isLoadingFvrtFolder_.load(); }
    void setIsLoadingFvrtFolder(bool v) { isLoadingFvrtFolder_.store(v); }
    bool isNotUseCacheForPDFFirst() const { return isNotUseCacheForPDFFirst_.load(); }
    void setIsNotUseCacheForPDFFirst(bool v) { isNotUseCacheForPDFFirst_.store(v); }

    std::optional<std::string> exportTmpFileName() const;
    void setExportTmpFileName(std::optional<std::string> v);
    std::shared_ptr<fileInformation> exportFileInfo() const;
    void setExportFileInfo(std::shared_ptr<fileInformation> v);
    std::shared_ptr<fileInformation> currentFileInfo() const;
    void setCurrentFileInfo(std::shared_ptr<fileInformation> v);
    std::optional<std::string> remotePathOfCurrentFile() const;
    void setRemotePathOfCurrentFile(std::optional<std::string> v);
    std::optional<std::string> localPathOfCurrentFile() const;
    void setLocalPathOfCurrentFile(std::optional<std::string> v);
    std::optional<std::string> initialContentOfCurrentFile() const;
    void setInitialContentOfCurrentFile(std::optional<std::string> v);
    // The content of the open file as bytes; none at start (no screen reads it).
    std::shared_ptr<const ns::Data> dataOfCurrentFile() const;
    void setDataOfCurrentFile(std::shared_ptr<const ns::Data> v);
    std::shared_ptr<fileInformation> readOnlyInfo() const;
    void setReadOnlyInfo(std::shared_ptr<fileInformation> v);

private:
    void registerObservers();
    void observe(const char* name, void (Settings::*handler)(const ns::Notification&));
    void exportCleanUp();

    // The policy observers, in registration order.
    void onSavePassword(const ns::Notification& n);
    void onDisableWebDownload(const ns::Notification& n);
    void onAutoDeviceRegist(const ns::Notification& n);
    void onDidLogout(const ns::Notification& n);
    void onPdfPageCount(const ns::Notification& n);
    void onChangePasswordEnable(const ns::Notification& n);
    void onEnableMail(const ns::Notification& n);
    void onWebPublishMaxFileSize(const ns::Notification& n);
    void onWebPublishMaxDay(const ns::Notification& n);
    void onWebPublishMaxCount(const ns::Notification& n);
    void onWebPublishInitDay(const ns::Notification& n);
    void onWebPublishInitCount(const ns::Notification& n);
    void onDisableAcceptFileFromOtherApp(const ns::Notification& n);
    void onDisableSendFileToOtherApp(const ns::Notification& n);
    void onEnablePdfViewer(const ns::Notification& n);
    void onDisablePdfNote(const ns::Notification& n);
    void onDisableOfflineLog(const ns::Notification& n);
    void onDisableCallLog(const ns::Notification& n);
    void onInformationChanged(const ns::Notification& n);
    void onDisableShare(const ns::Notification& n);
    void onUseNewMemoUI(const ns::Notification& n);
    void onCurrentServerVersion(const ns::Notification& n);
    void onPasswordPolicy(const ns::Notification& n);
    void onDisableOfflineBriefCase(const ns::Notification& n);
    void onOfflineBriefCase(const ns::Notification& n);
    void onOfflineBriefCaseTime(const ns::Notification& n);
    void onLastAccessTime(const ns::Notification& n);
    void onDisableBinder(const ns::Notification& n);
    void onDisableChat(const ns::Notification& n);
    void onEnableNotification(const ns::Notification& n);

    std::atomic<bool> autoDeviceRegist_{false};
    std::atomic<std::int64_t> disableWebDownload_{-1};
    std::atomic<bool> notificationViewed_{false};
    std::atomic<std::int64_t> pdfImageViewerPageCount_{0};
    std::atomic<bool> isNotRefreshWhenOpenUpdatedFile_{false};
    std::atomic<bool> isJumpingToShareFolder_{false};
    std::atomic<bool> isLoadingFvrtFolder_{false};
    std::atomic<bool> isNotUseCacheForPDFFirst_{false};

    mutable std::mutex lock_;
    std::vector<std::int64_t> selectedUploadCategoryIndexes_{0};
    std::vector<std::string> readonlyPaths_;
    std::optional<std::string> exportTmpFileName_;
    std::shared_ptr<fileInformation> exportFileInfo_;
    std::shared_ptr<fileInformation> currentFileInfo_;
    std::optional<std::string> remotePathOfCurrentFile_;
    std::optional<std::string> localPathOfCurrentFile_;
    std::optional<std::string> initialContentOfCurrentFile_;
    std::shared_ptr<const ns::Data> dataOfCurrentFile_;
    std::shared_ptr<fileInformation> readOnlyInfo_;
    // Serialises the compare-store-save steps of the automatic device id.
    std::mutex deviceIdLock_;
};
