#pragma once
// AppDelegateShared: the fields of the application delegate that every subsystem reads and
// writes: the brand configuration, the per-user settings record, the session settings, the data
// manager and its storage client, the main window, the command the activity overlay follows, the
// list of paths being uploaded, the table of cached thumbnail names and the flags of the session
// (sign-in screen shown, alerts held back, left column hidden ...). The application delegate of
// the frame derives from it and installs itself with commonAppDelegate::setObject(); everything
// below the frame reaches these fields through commonAppDelegate, never through globals of its
// own.
//
// Threading: every member may be called from any thread. Object fields and lists are guarded by
// the object's lock (a getter answers the shared pointer or a copy); flags and numbers are
// atomics. No lock is held while a user-defaults write posts its change notification, so an
// observer may call back into this object.
//
// Ownership: the fields hold strong references (the delegate keeps these objects alive for the
// whole process); the types that later parts of the application define are only declared here.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class AppConfig;
class CalendarDataManager;
class CloudService;
class CloudServiceCommand;
class ConfigInfo;
class Settings;
namespace ui {
class DocumentInteractionController;
class View;
class ViewController;
class Window;
}

class AppDelegateShared {
public:
    // User-defaults key under which setIsLoginView() stores the flag.
    static constexpr const char* kIsLoginViewKey = "isLoginView";

    AppDelegateShared() = default;
    virtual ~AppDelegateShared() = default;
    AppDelegateShared(const AppDelegateShared&) = delete;
    AppDelegateShared& operator=(const AppDelegateShared&) = delete;

    // --- objects of the process ---
    // The brand configuration (an OemConfig, typed as its AppConfig level).
    std::shared_ptr<AppConfig> config() const;
    void setConfig(std::shared_ptr<AppConfig> config);
    // The data manager.
    std::shared_ptr<CalendarDataManager> calDataManger() const;
    void setCalDataManger(std::shared_ptr<CalendarDataManager> manager);
    // The per-user settings record. The data manager creates and loads it; until the data manager
    // answers it itself, whoever creates the record stores it here.
    std::shared_ptr<ConfigInfo> configDefine() const;
    void setConfigDefine(std::shared_ptr<ConfigInfo> record);
    // The storage client (the application's subclass of the command engine), made by the data
    // manager; stored here by whoever makes it.
    std::shared_ptr<CloudService> cloudSrv() const;
    void setCloudSrv(std::shared_ptr<CloudService> client);
    // The session settings.
    std::shared_ptr<Settings> settings() const;
    void setSettings(std::shared_ptr<Settings> settings);
    // The main window: the default parent of the custom dialogs.
    std::shared_ptr<ui::Window> window() const;
    void setWindow(std::shared_ptr<ui::Window> window);
    // The command whose progress the activity overlay shows.
    std::shared_ptr<CloudServiceCommand> currentCmd() const;
    void setCurrentCmd(std::shared_ptr<CloudServiceCommand> command);

    // --- values of the session ---
    // The document handed over by another application (its URL text), none when absent.
    std::optional<std::string> importedFileURL() const;
    void setImportedFileURL(std::optional<std::string> url);
    // Time of the last launch, foreground entry, offline policy wipe or sign-out.
    std::optional<ns::Date> activeDate() const;
    void setActiveDate(std::optional<ns::Date> date);

    // --- flags ---
    // The sign-in splash must be shown at this start.
    bool isShowLogin() const { return isShowLogin_.load(); }
    void setIsShowLogin(bool v) { isShowLogin_.store(v); }
    // 1: automatic sign-in runs at this activation; 2: it does not; 0 until set.
    int autoLoginStatus() const { return autoLoginStatus_.load(); }
    void setAutoLoginStatus(int v) { autoLoginStatus_.store(v); }
    // The left column is hidden (the right panel has the full width).
    bool hideFlag() const { return hideFlag_.load(); }
    void setHideFlag(bool v) { hideFlag_.store(v); }
    // While set, alerts and action sheets are dropped, not queued.
    bool disableAlert() const { return disableAlert_.load(); }
    void setDisableAlert(bool v) { disableAlert_.store(v); }
    // While set, user-defaults changes are the application's own and the settings observer
    // ignores them.
    bool commonSettings() const { return commonSettings_.load(); }
    void setCommonSettings(bool v) { commonSettings_.store(v); }
    // The sign-in screen is the persisted state.
    bool isLoginView() const { return isLoginView_.load(); }
    // Stores the flag and writes it as a boolean under "isLoginView" through
    // setCommonStandardUserDefaultsObject().
    void setIsLoginView(bool v);

    // --- user-defaults writes of the application ---
    // Raise commonSettings, store (or remove) the value in the standard user defaults,
    // synchronise, lower commonSettings. The change notification of the write arrives on the
    // calling thread while commonSettings is raised.
    void setCommonStandardUserDefaultsObject(const ns::Value& value, const std::string& key);
    void removeObjectCommonStandardUserDefaultsKey(const std::string& key);

    // --- paths being uploaded ---
    // The list, oldest first (empty until something is added).
    std::vector<std::string> uploadingFileArray() const;
    void addUploadingFile(const std::string& path);
    // Removes every entry equal to the path.
    void removeUploadingFile(const std::string& path);
    // True when the path equals an entry of the list.
    bool isUploading(const std::string& path) const;

    // --- operations of the application frame ---
    // The frame's application delegate overrides these; here (no frame, as in the data layer's
    // own tests) they do nothing and answer nothing. Main thread unless stated.
    // Immediate sign-out (clears the session and shows the sign-in splash). The uploads waiting
    // to be sent, and their files, stay for the account's next sign-in.
    virtual void forceLogout() {}
    // The same sign-out with the waiting uploads deleted: only once the person has chosen that
    // ("Delete Uploads and Sign Out").
    virtual void forceLogoutDeletingUploads() { forceLogout(); }
    // The activity overlay of the main window.
    virtual void showActivitor() {}
    virtual void showActivitor2(const std::string& text) { (void)text; }
    // Sets the overlay's progress (0 to 1; below 0 the bar shows empty).
    virtual void showActivitor2Process(double progress) { (void)progress; }
    virtual void showActivitorLoadingWithCancelButton() {}
    virtual void showActivitorWithCancelButton() {}
    virtual void hideActivitor() {}
    virtual void stopTimer() {}
    // The main window's hooks for a change of the memo interface generation and of the chat
    // policy (the data manager's operations of the same names). Any thread: the policy observers
    // call them on the thread of the answer that carried the header.
    virtual void changeMemoViewController() {}
    virtual void logicChatViewController() {}
    // The first screen of the main window's right tab bar that is the shared files' screen
    // itself (not a screen derived from it); null without one. Main thread.
    virtual std::shared_ptr<ui::ViewController> shareTabScreen() const { return nullptr; }
    // The main window controller's view, and the anchor view of open-in menus.
    virtual std::shared_ptr<ui::View> rootview() const { return nullptr; }
    virtual std::shared_ptr<ui::View> viewUseOpenUIDocumentInteractionController() const { return nullptr; }
    // The main split view controller and its right tab bar controller, from which the file
    // openers present their screens; null without a frame.
    virtual std::shared_ptr<ui::ViewController> openerSplitViewController() const { return nullptr; }
    virtual std::shared_ptr<ui::ViewController> openerRightTabBarController() const { return nullptr; }
    // Keeps the controller alive while its open-in menu is shown.
    virtual void setStrongUIDocumentInteractionController(std::shared_ptr<ui::DocumentInteractionController> c) {
        (void)c;
    }

    // --- cached thumbnails: a file's remote path to the name of its thumbnail file ---
    std::optional<std::string> thumbnailImageName(const std::string& remotePath) const;
    void setThumbnailImageName(const std::string& remotePath, const std::string& name);
    void removeAllThumbnailImageNames();

private:
    mutable std::mutex lock_;
    std::shared_ptr<AppConfig> config_;
    std::shared_ptr<CalendarDataManager> calDataManger_;
    std::shared_ptr<ConfigInfo> configDefine_;
    std::shared_ptr<CloudService> cloudSrv_;
    std::shared_ptr<Settings> settings_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<CloudServiceCommand> currentCmd_;
    std::optional<std::string> importedFileURL_;
    std::optional<ns::Date> activeDate_;
    std::vector<std::string> uploadingFileArray_;
    std::map<std::string, std::string> thumbnailImageTable_;

    std::atomic<bool> isShowLogin_{false};
    std::atomic<int> autoLoginStatus_{0};
    std::atomic<bool> hideFlag_{false};
    std::atomic<bool> disableAlert_{false};
    std::atomic<bool> commonSettings_{false};
    std::atomic<bool> isLoginView_{false};
};
