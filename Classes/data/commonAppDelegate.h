#pragma once
// commonAppDelegate: the facade through which every class of the application reaches the objects
// that live for the whole process (the brand configuration, the per-user settings record, the
// session settings, the data manager, the storage client, the main window) and the shared flags
// and lists of the application delegate. A class of static members only; it holds no state of its
// own but forwards to the installed delegate fields (AppDelegateShared).
//
// The application delegate installs itself with setObject() as the first step of its start-up.
// Before that, object() makes an empty AppDelegateShared on first use, so that code and tests
// running without the frame read empty fields instead of crashing; tests install a fresh object
// of their own and remove it again with setObject(nullptr).
//
// Threading: the look-ups may be made from any thread; callers ask each time and do not keep what
// they got across a sign-out (the data manager's objects may be replaced).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The brand configuration and the per-user settings record come with the facade, so that a
// caller can use what it answers.
#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/ConfigInfo.h"

class fileInformation;

class commonAppDelegate {
public:
    commonAppDelegate() = delete;

    // The installed delegate fields (made empty on first use when none is installed).
    static std::shared_ptr<AppDelegateShared> object();
    // Installs the delegate fields; nullptr forgets them (the next object() makes an empty one).
    static void setObject(std::shared_ptr<AppDelegateShared> delegate);

    // The device kind: always a tablet.
    static bool isIPhone() { return false; }
    static bool isIPad() { return true; }

    static std::shared_ptr<CalendarDataManager> calDataManger();
    static std::shared_ptr<AppConfig> config();
    static std::shared_ptr<CloudService> cloudSrv();
    static std::shared_ptr<Settings> settings();
    static std::shared_ptr<ConfigInfo> configDefine();
    static void setCurrentCmd(std::shared_ptr<CloudServiceCommand> command);

    // True when the text equals an entry of the uploading list.
    static bool isUploading(const std::string& path);
    static std::vector<std::string> commonUploadingFileArray();
    // True while the delegate's isLoginView is clear.
    static bool canUploadOfflineLog();
    static bool isLoginViewStatus();
    // The storage configuration's isPressButtonLogin (false while there is no storage client).
    static bool isPressButtonLoginStatus();
    // The brand configuration's canUseTrash (false while there is no configuration).
    static bool canUseTrashByAppDelegate();
    // The main window.
    static std::shared_ptr<ui::Window> rootViewWindow();
    static bool disableAlert();

    // The data manager's picture list (empty while there is no data manager).
    static std::vector<std::shared_ptr<fileInformation>> picArray();

    // --- frame operations, forwarded to the application delegate (main thread) ---
    // The activity overlay of the main window.
    static void showActivitor();
    static void showActivitor2(const std::string& text);
    static void showActivitor2Process(double progress);
    static void showActivitorLoadingWithCancelButton();
    static void showActivitorWithCancelButton();
    static void hideActivitor();
    static void stopTimer();
    // Immediate sign-out, keeping the waiting uploads; and the one the person chose deleting them.
    static void forceLogout();
    static void forceLogoutDeletingUploads();
    // The main window controller's view (nullptr before the window exists).
    static std::shared_ptr<ui::View> rootview();
    // The anchor view of open-in menus.
    static std::shared_ptr<ui::View> viewUseOpenUIDocumentInteractionController();
    // Keeps the controller alive while its open-in menu is shown.
    static void setStrongUIDocumentInteractionController(std::shared_ptr<ui::DocumentInteractionController> c);
    // The phone views of the phone build: this tablet application has none.
    static void addVHPhoneView(const std::shared_ptr<ui::View>& view) { (void)view; }
    static void addVHPhoneViewAndDialPhoneNumber(const std::string& number) { (void)number; }
    // Tab moves of the phone build: nothing visible here.
    static void changePrevViewIDBeforeGotoFileList(std::int64_t viewID) { (void)viewID; }
    static void selectRightTabWithName(const std::string& name) { (void)name; }
    // This application hands out no thumbnail table here: the file browser fills the
    // delegate's table itself, so a thumbnail downloaded through the facade is kept nowhere.
    static std::optional<std::map<std::string, std::string>> getThumbnailImageTable() { return std::nullopt; }
};
