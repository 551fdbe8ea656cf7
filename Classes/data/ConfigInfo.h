#pragma once
// ConfigInfo: the one per-user settings record of the application: the signed-in account, the
// storage sizes and server notice, the user's own choices, the company policy the server sends in
// response headers, and the idle sign-out deadline. The data manager creates it, loads it once
// and owns it; everyone else reaches it through the application delegate facade.
//
// Persistence: the record file "ConfigInfo.xml" of VarnholtEntity (root "ConfigInfo", one child
// per persisted field, 62 of them, in the order of the accessors below; written readable by the
// user alone). The secrets userPass, oldPass, authorization, userKey and kigyoID are never
// written to that file: save() puts them into the protected store (item "<keychain item
// name>.ConfigInfo", entries of the same names; an entry is absent while the field is null) and
// load() reads them back from there. A file of an
// older version that still holds one of them in clear gives its value when the store has none, and
// the next save() moves it into the store and drops it from the file. theNewPass is kept in
// memory only. description() masks every secret.
//
// Threading: every field is read and written under the record's field lock, so a reader never sees
// a half-written value; there is no lock across several fields (a caller that must change several
// together simply sets them, then saves). save() is serialised by a second lock and admits at most
// two callers at a time, one writing and one waiting; a third caller returns at once and marks the
// record dirty, and a writer that finds the record dirty after its write writes once more, so no
// change set before a save() call is lost. Not copyable; held by std::shared_ptr.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/data/VarnholtEntity.h"

namespace ns {
class ProtectedStore;
}
namespace ui {
class AlertController;
}

class ConfigInfo : public VarnholtEntity {
public:
    static constexpr const char* kEntityName = "ConfigInfo";
    // Entries of the protected-store item.
    static constexpr const char* kUserPassKey = "userPass";
    static constexpr const char* kOldPassKey = "oldPass";
    static constexpr const char* kAuthorizationKey = "authorization";
    static constexpr const char* kUserKeyKey = "userKey";
    static constexpr const char* kKigyoIDKey = "kigyoID";

    // What the record takes from outside: the two values of the build configuration its defaults
    // depend on, and where its secrets go.
    struct Setup {
        std::int64_t defaultFirstFace = 0;       // the build configuration's defaultFirstFace
        bool configReferenceLogDefault = false;  // the build configuration's configReferenceLogDefault
        std::shared_ptr<ns::ProtectedStore> protectedStore;  // null: ns::ProtectedStore::defaultStore()
        std::string protectedItemName;  // "": KeyChainSave::oemKeyChainDBName() + ".ConfigInfo"
    };

    // Sets the defaults (entity name "ConfigInfo"); reads nothing.
    ConfigInfo();
    explicit ConfigInfo(Setup setup);
    ~ConfigInfo() override;

    void xmlElement2Entity(ns::XmlNode element) override;
    // Does nothing (kept for its callers).
    void revertDefaultValue() {}
    // The guarded save (see above): writes the secrets to the protected store, then the file.
    // True when this call wrote the file, or left its changes to the writer inside (whose own
    // answer then tells whether they were kept); false when the write failed.
    [[nodiscard]] bool save() override;
    // Reads the file (VarnholtEntity::load) and the secrets from the protected store.
    bool load() override;

    // The protected-store item of the secrets.
    const std::string& protectedItemName() const { return protectedItemName_; }
    // Called under the save lock before each write of the file (diagnostics and tests).
    void setWriteObserver(std::function<void()> observer);
    // While set, save() puts userPass into the protected store only when both the user's choice
    // (savePasswordClient) and the server's policy (savePasswordServer) allow a saved password;
    // otherwise the store loses its entry and the password stays in memory for this run. Off
    // until someone sets it; the sign-in screens set it when the user signs in by hand.
    void setStoreUserPassOnlyWhenAllowed(bool on) { storeUserPassOnlyWhenAllowed_.store(on); }
    bool storeUserPassOnlyWhenAllowed() const { return storeUserPassOnlyWhenAllowed_.load(); }

    // ---- fields (persisted, in file order; then those kept in memory) ----
    std::optional<std::string> companyCode() const;
    void setCompanyCode(std::optional<std::string> value);
    std::optional<std::string> userName() const;
    void setUserName(std::optional<std::string> value);
    std::optional<std::string> userPass() const;
    void setUserPass(std::optional<std::string> value);
    std::optional<std::string> oldPass() const;
    void setOldPass(std::optional<std::string> value);
    std::int64_t firstFace() const;
    void setFirstFace(std::int64_t value);
    std::optional<std::string> lastLoginTime() const;
    void setLastLoginTime(std::optional<std::string> value);
    std::int64_t showDownloadLogOn() const;
    void setShowDownloadLogOn(std::int64_t value);
    std::int64_t autoFileLockOn() const;
    void setAutoFileLockOn(std::int64_t value);
    std::int64_t cacheOn() const;
    void setCacheOn(std::int64_t value);
    bool useCustomizedPdfViewer() const;
    void setUseCustomizedPdfViewer(bool value);
    std::optional<std::string> information() const;
    void setInformation(std::optional<std::string> value);
    std::optional<std::string> spaceSize() const;
    void setSpaceSize(std::optional<std::string> value);
    std::optional<std::string> usedSpaceSize() const;
    void setUsedSpaceSize(std::optional<std::string> value);
    std::optional<std::string> fullName() const;
    void setFullName(std::optional<std::string> value);
    std::optional<std::string> userKey() const;
    void setUserKey(std::optional<std::string> value);
    std::optional<std::string> kigyoID() const;
    void setKigyoID(std::optional<std::string> value);
    std::optional<std::string> authorization() const;
    void setAuthorization(std::optional<std::string> value);
    std::optional<std::string> deviceID() const;
    void setDeviceID(std::optional<std::string> value);
    std::int64_t leftRightMode() const;
    void setLeftRightMode(std::int64_t value);
    std::optional<std::string> uploadFolderOfAlbum() const;
    void setUploadFolderOfAlbum(std::optional<std::string> value);
    std::optional<std::string> uploadFolderOfMemo() const;
    void setUploadFolderOfMemo(std::optional<std::string> value);
    std::optional<std::string> uploadFolderOfRecorder() const;
    void setUploadFolderOfRecorder(std::optional<std::string> value);
    std::optional<std::string> uploadFolderOfFvrt() const;
    void setUploadFolderOfFvrt(std::optional<std::string> value);
    bool savePasswordClient() const;
    void setSavePasswordClient(bool value);
    bool savePasswordServer() const;
    void setSavePasswordServer(bool value);
    bool lastSessionSignOut() const;
    void setLastSessionSignOut(bool value);
    bool offlineNotifyDifference() const;
    void setOfflineNotifyDifference(bool value);
    std::optional<std::string> dateAppKill() const;
    void setDateAppKill(std::optional<std::string> value);
    bool isAutoSignOut() const;
    void setIsAutoSignOut(bool value);
    std::int64_t autoSignOutTimeOut() const;
    void setAutoSignOutTimeOut(std::int64_t value);
    std::int64_t defaultPicSizeSelectedIndex() const;
    void setDefaultPicSizeSelectedIndex(std::int64_t value);
    bool defaultRedirectSave() const;
    void setDefaultRedirectSave(bool value);
    bool enabledChangePassword() const;
    void setEnabledChangePassword(bool value);
    bool enableMail() const;
    void setEnableMail(bool value);
    std::int64_t webPublishMaxFileSize() const;
    void setWebPublishMaxFileSize(std::int64_t value);
    std::int64_t webPublishMaxDay() const;
    void setWebPublishMaxDay(std::int64_t value);
    std::int64_t webPublishMaxCount() const;
    void setWebPublishMaxCount(std::int64_t value);
    std::int64_t webPublishInitDay() const;
    void setWebPublishInitDay(std::int64_t value);
    std::int64_t webPublishInitCount() const;
    void setWebPublishInitCount(std::int64_t value);
    bool disableAcceptFileFromOtherApp() const;
    void setDisableAcceptFileFromOtherApp(bool value);
    bool disableSendFileToOtherApp() const;
    void setDisableSendFileToOtherApp(bool value);
    std::int64_t disableCalendar() const;
    void setDisableCalendar(std::int64_t value);
    std::int64_t disablePhoneBookAndGroup() const;
    void setDisablePhoneBookAndGroup(std::int64_t value);
    std::int64_t disableTvOut() const;
    void setDisableTvOut(std::int64_t value);
    std::int64_t disableAlbum() const;
    void setDisableAlbum(std::int64_t value);
    std::int64_t disableMemo() const;
    void setDisableMemo(std::int64_t value);
    std::int64_t disableRecorder() const;
    void setDisableRecorder(std::int64_t value);
    bool enablePDFViewer() const;
    void setEnablePDFViewer(bool value);
    bool disablePDFNote() const;
    void setDisablePDFNote(bool value);
    bool disableOffLineLog() const;
    void setDisableOffLineLog(bool value);
    bool disableCallLog() const;
    void setDisableCallLog(bool value);
    bool disableShare() const;
    void setDisableShare(bool value);
    bool firstUseGPS() const;
    void setFirstUseGPS(bool value);
    std::int64_t sortType() const;
    void setSortType(std::int64_t value);
    bool personalConfidentialInfoShowed() const;
    void setPersonalConfidentialInfoShowed(bool value);
    std::int64_t fontTypeSetting() const;
    void setFontTypeSetting(std::int64_t value);
    bool disableOfflineBriefCase() const;
    void setDisableOfflineBriefCase(bool value);
    bool enableOfflineBriefCase() const;
    void setEnableOfflineBriefCase(bool value);
    std::int64_t timeOfflineBriefCase() const;
    void setTimeOfflineBriefCase(std::int64_t value);
    std::int64_t enableMustCallRecording() const;
    void setEnableMustCallRecording(std::int64_t value);
    bool isOfflineBriefCaseDownloading() const;
    void setIsOfflineBriefCaseDownloading(bool value);
    std::int64_t isUserLogining() const;
    void setIsUserLogining(std::int64_t value);
    std::int64_t disableBinder() const;
    void setDisableBinder(std::int64_t value);
    std::int64_t disableChat() const;
    void setDisableChat(std::int64_t value);
    std::int64_t enableNotification() const;
    void setEnableNotification(std::int64_t value);
    std::int64_t mainMenuStyleLocal() const;
    void setMainMenuStyleLocal(std::int64_t value);
    bool isFirstEnterSaaS204() const;
    void setIsFirstEnterSaaS204(bool value);
    std::optional<std::string> theNewPass() const;
    void setTheNewPass(std::optional<std::string> value);
    std::int64_t maxLogCount() const;
    void setMaxLogCount(std::int64_t value);
    bool isShowRenameDialog() const;
    void setIsShowRenameDialog(bool value);

    // The name-entry dialog on screen (not owned).
    std::weak_ptr<ui::AlertController> renameDialog() const;
    void setRenameDialog(std::weak_ptr<ui::AlertController> dialog);
    // The event editor tests it for 1.
    std::int32_t iruFlag() const { return iruFlag_.load(); }
    void setIruFlag(std::int32_t value) { iruFlag_.store(value); }
    // The number of callers inside save() (0 to 2).
    std::int64_t syncCount() const;

protected:
    void appendEntityFields(ns::XmlNode element) const override;
    const char* className() const override { return "ConfigInfo"; }
    const char* resetMessageKey() const override { return "message_settings_record_reset"; }
    std::vector<DescriptionBuilder::Field> descriptionFields() const override;

private:
    struct Fields {
        std::optional<std::string> companyCode;
        std::optional<std::string> userName;
        std::optional<std::string> userPass;
        std::optional<std::string> oldPass;
        std::int64_t firstFace = 0;
        std::optional<std::string> lastLoginTime;
        std::int64_t showDownloadLogOn = 0;
        std::int64_t autoFileLockOn = 0;
        std::int64_t cacheOn = 1;
        bool useCustomizedPdfViewer = false;
        std::optional<std::string> information;
        std::optional<std::string> spaceSize;
        std::optional<std::string> usedSpaceSize;
        std::optional<std::string> fullName;
        std::optional<std::string> userKey;
        std::optional<std::string> kigyoID;
        std::optional<std::string> authorization;
        std::optional<std::string> deviceID = std::string();
        std::int64_t leftRightMode = -1;
        std::optional<std::string> uploadFolderOfAlbum;
        std::optional<std::string> uploadFolderOfMemo;
        std::optional<std::string> uploadFolderOfRecorder;
        std::optional<std::string> uploadFolderOfFvrt;
        bool savePasswordClient = false;
        bool savePasswordServer = false;
        bool lastSessionSignOut = false;
        bool offlineNotifyDifference = true;
        std::optional<std::string> dateAppKill;
        bool isAutoSignOut = false;
        std::int64_t autoSignOutTimeOut = 0;
        std::int64_t defaultPicSizeSelectedIndex = 1;
        bool defaultRedirectSave = false;
        bool enabledChangePassword = true;
        bool enableMail = true;
        std::int64_t webPublishMaxFileSize = 512;
        std::int64_t webPublishMaxDay = 90;
        std::int64_t webPublishMaxCount = 100;
        std::int64_t webPublishInitDay = 2;
        std::int64_t webPublishInitCount = 3;
        bool disableAcceptFileFromOtherApp = false;
        bool disableSendFileToOtherApp = false;
        std::int64_t disableCalendar = 0;
        std::int64_t disablePhoneBookAndGroup = 0;
        std::int64_t disableTvOut = 0;
        std::int64_t disableAlbum = 0;
        std::int64_t disableMemo = 0;
        std::int64_t disableRecorder = 0;
        bool enablePDFViewer = false;
        bool disablePDFNote = true;
        bool disableOffLineLog = true;
        bool disableCallLog = false;
        bool disableShare = false;
        bool firstUseGPS = true;
        std::int64_t sortType = 0;
        bool personalConfidentialInfoShowed = false;
        std::int64_t fontTypeSetting = 0;
        bool disableOfflineBriefCase = true;
        bool enableOfflineBriefCase = false;
        std::int64_t timeOfflineBriefCase = 0;
        std::int64_t enableMustCallRecording = 0;
        bool isOfflineBriefCaseDownloading = false;
        std::int64_t isUserLogining = 0;
        std::int64_t disableBinder = 1;
        std::int64_t disableChat = 1;
        std::int64_t enableNotification = 0;
        std::int64_t mainMenuStyleLocal = 0;
        bool isFirstEnterSaaS204 = false;
        std::optional<std::string> theNewPass;
        std::int64_t maxLogCount = 50;
        bool isShowRenameDialog = false;
        std::weak_ptr<ui::AlertController> renameDialog;
    };
    struct PersistedField;
    static const std::vector<PersistedField>& persistedFields();
    // The fields kept in the protected store, with their entry names.
    using SecretMember = std::optional<std::string> Fields::*;
    static const std::vector<std::pair<const char*, SecretMember>>& protectedFields();
    Fields snapshot() const;
    bool writeOnce();

    const std::int64_t defaultFirstFace_;
    std::shared_ptr<ns::ProtectedStore> protectedStore_;
    const std::string protectedItemName_;

    mutable std::mutex lock_;  // the fields
    Fields fields_;
    std::atomic<std::int32_t> iruFlag_{1};

    mutable std::mutex saveStateLock_;  // syncCount_, dirty_
    std::int64_t syncCount_ = 0;
    bool dirty_ = false;
    std::mutex saveLock_;  // one writer at a time
    std::function<void()> writeObserver_;
    std::atomic<bool> storeUserPassOnlyWhenAllowed_{false};
};
