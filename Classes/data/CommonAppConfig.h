#pragma once
// CommonAppConfig: the common base level of the build and brand configuration, the one object
// that answers, for the whole process, what is settled when the application is built for a
// brand: which functions and controls exist, the titles of the functions, the limits of web
// links, the device model and User-Agent texts sent to the server, the keychain item name, and
// the tests of the server's version that switch newer features on. It also keeps the values the
// running application stores on it (the installation identifier, the server version and password
// policy of the response headers, the list of documents handed over by other applications and
// the transient flags of screens).
//
// The chain is CommonAppConfig > AppConfig > CommonOemConfig > OemConfig; each level's
// constructor runs after the one above it and sets or replaces values, and the brand levels
// override the virtual operations. The application makes one OemConfig at start-up; everything
// reads it through commonAppDelegate::config(). Nothing but the import list is persisted.
//
// Threading: every member may be called from any thread. Flags and numbers are atomics; texts,
// lists and the dictionary are guarded by the object's lock (getters answer copies). The import
// list has its own lock, held for every read and write of the list and its file.
//
// Brand values that the build leaves open (the application's version and display name, the
// device model word) come from BrandSettings.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QMTImagePickerController;
class fileInformation;
namespace photos {
class Asset;
}
namespace ui {
class Image;
}

class CommonAppConfig {
public:
    using Text = std::optional<std::string>;
    using DisplayNameDictionary = std::map<std::string, std::string>;

    // --- file names and keys ---
    // The import list: an XML property list (an array of file names) in the temporary store's
    // config category; the names are relative to the documents folder's "Inbox".
    static constexpr const char* kImportFileListName = "ImportFiles.xml";
    static constexpr const char* kKeyChainDataBase = "KeyChainDB.Varnholt";
    // The date format of the standard-error log file's name.
    static constexpr const char* kStandardErrorLogDateFormat = "yyyy-MM-dd HH-mm-ss";

    // String-table keys of the function titles.
    static constexpr const char* kCalendarFuncNameKey = "word_calendar";
    static constexpr const char* kPhoneBookFuncNameKey = "word_phone_book";
    static constexpr const char* kPhoneGroupFuncNameKey = "word_group";
    static constexpr const char* kConfigFuncNameKey = "button_setting";
    static constexpr const char* kAlbumFuncNameKey = "button_album";
    static constexpr const char* kMemoFuncNameKey = "word_memo_book";
    static constexpr const char* kBinderFuncNameKey = "word_binder_book";
    static constexpr const char* kSendingFuncNameKey = "word_send_mail";
    static constexpr const char* kInformationFuncNameKey = "button_infomation";
    static constexpr const char* kSharedFolderFuncNameKey = "word_share";
    static constexpr const char* kChatFuncNameKey = "word_chat";
    static constexpr const char* kChatgroupFuncNameKey = "title_chat_group";
    static constexpr const char* kMemberFuncNameKey = "word_member_title";
    static constexpr const char* kRecorderFuncNameKey = "button_recorder";
    // Other string-table keys.
    static constexpr const char* kWebLinkTextKey = "menu_file_weblink_create";
    static constexpr const char* kLogShareLinkKey = "log_share_link";
    static constexpr const char* kPasswordPlaceholderKey = "label_password";
    static constexpr const char* kWordCreateKey = "word_create";

    // Sets the base values, then loads the import list (deleting the inbox files an earlier run
    // left listed).
    CommonAppConfig();
    virtual ~CommonAppConfig();
    CommonAppConfig(const CommonAppConfig&) = delete;
    CommonAppConfig& operator=(const CommonAppConfig&) = delete;

    // --- web links ---
    // The stored switch; the answer that screens use is enableWebLinkCreating(policy).
    bool storedEnableWebLinkCreating() const { return enableWebLinkCreating_; }
    void setEnableWebLinkCreating(bool v) { enableWebLinkCreating_ = v; }
    // YES when forceEnableWebLinkCreating is set; otherwise NO while the session settings'
    // disableWebDownload (passed in) is -1 (no policy received yet) or 1, else the stored switch.
    bool enableWebLinkCreating(std::int64_t disableWebDownload) const;
    bool forceEnableWebLinkCreating() const { return forceEnableWebLinkCreating_; }
    void setForceEnableWebLinkCreating(bool v) { forceEnableWebLinkCreating_ = v; }
    // The menu title: "word_create", a blank, webLinkText outside a Japanese interface;
    // webLinkText followed directly by "word_create" in a Japanese one.
    std::string webLinkCreating() const;
    Text webLinkText() const;
    void setWebLinkText(Text v);
    Text logShareLink() const;
    void setLogShareLink(Text v);
    std::int64_t webLinkPeriodDefault() const { return webLinkPeriodDefault_; }
    void setWebLinkPeriodDefault(std::int64_t v) { webLinkPeriodDefault_ = v; }
    std::int64_t webLinkPeriodMin() const { return webLinkPeriodMin_; }
    void setWebLinkPeriodMin(std::int64_t v) { webLinkPeriodMin_ = v; }
    std::int64_t webLinkPeriodMax() const { return webLinkPeriodMax_; }
    void setWebLinkPeriodMax(std::int64_t v) { webLinkPeriodMax_ = v; }
    std::int64_t webLinkTimesDefault() const { return webLinkTimesDefault_; }
    void setWebLinkTimesDefault(std::int64_t v) { webLinkTimesDefault_ = v; }
    std::int64_t webLinkTimesMin() const { return webLinkTimesMin_; }
    void setWebLinkTimesMin(std::int64_t v) { webLinkTimesMin_ = v; }
    std::int64_t webLinkTimesMax() const { return webLinkTimesMax_; }
    void setWebLinkTimesMax(std::int64_t v) { webLinkTimesMax_ = v; }

    // --- function titles (localized texts of the keys above) ---
    Text calendarFuncName() const;
    void setCalendarFuncName(Text v);
    Text phoneBookFuncName() const;
    void setPhoneBookFuncName(Text v);
    Text phoneGroupFuncName() const;
    void setPhoneGroupFuncName(Text v);
    Text configFuncName() const;
    void setConfigFuncName(Text v);
    Text albumFuncName() const;
    void setAlbumFuncName(Text v);
    Text memoFuncName() const;
    void setMemoFuncName(Text v);
    Text binderFuncName() const;
    void setBinderFuncName(Text v);
    Text sendingFuncName() const;
    void setSendingFuncName(Text v);
    Text informationFuncName() const;
    void setInformationFuncName(Text v);
    Text sharedFolderFuncName() const;
    void setSharedFolderFuncName(Text v);
    Text chatFuncName() const;
    void setChatFuncName(Text v);
    Text chatgroupFuncName() const;
    void setChatgroupFuncName(Text v);
    Text memberFuncName() const;
    void setMemberFuncName(Text v);
    Text recorderFuncName() const;
    void setRecorderFuncName(Text v);

    // --- switches of the build ---
    bool enableNewOfflineFunction() const { return enableNewOfflineFunction_; }
    void setEnableNewOfflineFunction(bool v) { enableNewOfflineFunction_ = v; }
    bool useHttps() const { return useHttps_; }
    void setUseHttps(bool v) { useHttps_ = v; }
    bool showHelp() const { return showHelp_; }
    void setShowHelp(bool v) { showHelp_ = v; }
    bool enableHelp() const { return enableHelp_; }
    void setEnableHelp(bool v) { enableHelp_ = v; }
    bool enablePdfImageViewer() const { return enablePdfImageViewer_; }
    void setEnablePdfImageViewer(bool v) { enablePdfImageViewer_ = v; }
    bool resetOfflineNotifyDifferenceWhenLogout() const { return resetOfflineNotifyDifferenceWhenLogout_; }
    void setResetOfflineNotifyDifferenceWhenLogout(bool v) { resetOfflineNotifyDifferenceWhenLogout_ = v; }
    bool forceHideAutoSignOutInfo() const { return forceHideAutoSignOutInfo_; }
    void setForceHideAutoSignOutInfo(bool v) { forceHideAutoSignOutInfo_ = v; }
    bool pdfImageViewerShowThumbs() const { return pdfImageViewerShowThumbs_; }
    void setPdfImageViewerShowThumbs(bool v) { pdfImageViewerShowThumbs_ = v; }
    // Default of the per-user showDownloadLogOn.
    bool configReferenceLogDefault() const { return configReferenceLogDefault_; }
    void setConfigReferenceLogDefault(bool v) { configReferenceLogDefault_ = v; }
    bool changePasswordEnabled() const { return changePasswordEnabled_; }
    void setChangePasswordEnabled(bool v) { changePasswordEnabled_ = v; }
    bool createDeviceIDEnabled() const { return createDeviceIDEnabled_; }
    void setCreateDeviceIDEnabled(bool v) { createDeviceIDEnabled_ = v; }
    bool isForceCanSendFileToOtherApp() const { return isForceCanSendFileToOtherApp_; }
    void setIsForceCanSendFileToOtherApp(bool v) { isForceCanSendFileToOtherApp_ = v; }
    bool isAngetAppSupport() const { return isAngetAppSupport_; }
    void setIsAngetAppSupport(bool v) { isAngetAppSupport_ = v; }
    bool canUseTrash() const { return canUseTrash_; }
    void setCanUseTrash(bool v) { canUseTrash_ = v; }
    bool canUseNewMemo() const { return canUseNewMemo_; }
    void setCanUseNewMemo(bool v) { canUseNewMemo_ = v; }
    bool canUseChat() const { return canUseChat_; }
    void setCanUseChat(bool v) { canUseChat_ = v; }
    Text loginViewPasswordPlaceholder() const;
    void setLoginViewPasswordPlaceholder(Text v);
    bool isSmallSizeFolderFileName() const { return isSmallSizeFolderFileName_; }
    void setIsSmallSizeFolderFileName(bool v) { isSmallSizeFolderFileName_ = v; }
    bool isHiddenOfflineRealTime() const { return isHiddenOfflineRealTime_; }
    void setIsHiddenOfflineRealTime(bool v) { isHiddenOfflineRealTime_ = v; }
    bool enablePersonalConfidentialInfo() const { return enablePersonalConfidentialInfo_; }
    void setEnablePersonalConfidentialInfo(bool v) { enablePersonalConfidentialInfo_ = v; }
    bool enableNewCalendar() const { return enableNewCalendar_; }
    void setEnableNewCalendar(bool v) { enableNewCalendar_ = v; }
    bool isSlideEnabled() const { return isSlideEnabled_; }
    void setIsSlideEnabled(bool v) { isSlideEnabled_ = v; }
    bool enablePasswordReset() const { return enablePasswordReset_; }
    void setEnablePasswordReset(bool v) { enablePasswordReset_ = v; }
    bool enableChatAddFolder() const { return enableChatAddFolder_; }
    void setEnableChatAddFolder(bool v) { enableChatAddFolder_ = v; }
    // A URL beginning with it is accepted and ignored when handed over.
    Text oemCustomURL() const;
    void setOemCustomURL(Text v);
    // Key path to display name; empty unless a build fills it.
    DisplayNameDictionary displaynameShowDic() const;
    void setDisplaynameShowDic(DisplayNameDictionary v);

    // --- transient flags of screens ---
    bool isFvrtFolderOpen() const { return isFvrtFolderOpen_; }
    void setIsFvrtFolderOpen(bool v) { isFvrtFolderOpen_ = v; }
    Text fvrtFolderBackPath() const;
    void setFvrtFolderBackPath(Text v);
    Text fvrtFolderBackTargetPath() const;
    void setFvrtFolderBackTargetPath(Text v);
    std::vector<std::string> fvrtPathArray() const;
    void setFvrtPathArray(std::vector<std::string> v);
    bool isForceUploadFvrt() const { return isForceUploadFvrt_; }
    void setIsForceUploadFvrt(bool v) { isForceUploadFvrt_ = v; }
    bool isOpenUIPopoverController() const { return isOpenUIPopoverController_; }
    void setIsOpenUIPopoverController(bool v) { isOpenUIPopoverController_ = v; }
    bool isAllowScreenOrientation() const { return isAllowScreenOrientation_; }
    void setIsAllowScreenOrientation(bool v) { isAllowScreenOrientation_ = v; }
    bool isAllowScreenOrientation2() const { return isAllowScreenOrientation2_; }
    void setIsAllowScreenOrientation2(bool v) { isAllowScreenOrientation2_ = v; }
    bool willAutoLogin() const { return willAutoLogin_; }
    void setWillAutoLogin(bool v) { willAutoLogin_ = v; }
    // The photo library items the picker is exporting, kept from Done until the hand-over.
    std::vector<std::shared_ptr<const photos::Asset>> tmpSelectedAssetsImages() const;
    void setTmpSelectedAssetsImages(std::vector<std::shared_ptr<const photos::Asset>> v);
    std::weak_ptr<QMTImagePickerController> tmpQMTImagePickerController() const;
    void setTmpQMTImagePickerController(std::weak_ptr<QMTImagePickerController> v);

    // --- values the running application stores ---
    // The installation identifier, set at start-up from the keychain.
    Text baseUUID() const;
    void setBaseUUID(Text v);
    // The server's interface versions from the response headers; none until one arrived.
    Text currentServerVersion() const;
    void setCurrentServerVersion(Text v);
    Text currentPasswordPolicy() const;
    void setCurrentPasswordPolicy(Text v);

    // --- long-touch menu policy (CommonAppConfig+LongTouchMenu.cpp) ---
    // The ordered menu titles (localized texts) the brand offers for a file outside the trash:
    // candidates by the brand's switches, the user's policy and the entry, then every title that
    // a removal rule (kind, disabled function, ownership, read-only, shortcut, offline copy, lock,
    // running copy) names taken out. Titles are compared as texts. Any thread; no UI.
    std::vector<std::string> longTouchMenuItems(bool isDisabled, bool senderIsInSharedFolder, const std::string& tabID,
                                                const std::shared_ptr<fileInformation>& fileInfo,
                                                bool editable) const;

    // --- version tests on currentServerVersion ---
    // Not empty and contains "2.5".
    bool isEnableFontType() const;
    // Not empty and contains "2.6".
    bool isSupportServer2_6() const;
    // Not empty and contains "2.7" at this level; the brand level answers NO.
    virtual bool isSupportServer2_7() const;
    // The version contains "2.1" (a version that is none counts as containing it, an empty one
    // does not), the per-user disableChat (passed in) is 0 and canUseChat is set.
    bool isEnableChat(std::int64_t disableChat) const;
    // The same with disableChat of the per-user settings record (commonAppDelegate's
    // configDefine); NO while there is no record.
    bool isEnableChat() const;

    // --- device and agent ---
    // The device model text: the model word (BrandSettings' deviceMachine, else the host's
    // machine word) mapped by machineModelName().
    std::string getMachine() const;
    // The model name of a hardware model word ("iPad2,6" -> "iPad_MINI", "x86_64" ->
    // "ios_Simulator"); a word the table does not know comes back unchanged.
    static std::string machineModelName(const std::string& machine);
    // "%@ (%@; %@) %@/%@": "iPhone" or "iPad", the system version (the user default
    // "SystemVersion", else the platform default), getMachine(), the application's display name
    // and its version.
    std::string getOemUserAgent(bool isPhone) const;
    // The system version text the User-Agent carries.
    static std::string systemVersionText();

    // --- keychain, strings, screen ---
    virtual std::string oemKeyChainDataBase() const;
    // The key unchanged, at every level.
    virtual std::string oemCustomString(const std::string& key) const;
    static double getScreenWidth();
    static double getScreenHeight();
    // No replacements.
    virtual std::optional<DisplayNameDictionary> dictionaryForCurrentPathShowToChange() const;
    // Display names of the three upload folders of the personal tree: "folder_name_myfolder2"
    // joined as a path with "Photos", "Memo", "Recorder" to "folder_name_myalbum2",
    // "folder_name_mymemo2", "folder_name_myrecorder2" (all localized).
    DisplayNameDictionary dictionaryForCurrentPathShowToChange2() const;
    // Does nothing at every level of this build.
    virtual void changeStatusWhenMustCallRecording() {}
    virtual std::int64_t defaultFirstFace() const { return 0; }

    // --- the import list ---
    std::vector<std::string> importFileArray() const;
    // Replaces the list (not saved).
    void setImportFileArray(std::vector<std::string> names);
    // Writes the list to its file, atomically.
    void saveImportFileArray();
    // Removes every entry equal to the name and saves; an empty name does nothing.
    void deleteImportFilePath(const std::string& name);
    // Empties the list and saves (the inbox files stay).
    void deleteALLImportFileArrayAndFile();
    // Deletes the inbox file of every entry except the one equal to a non-empty name; the list is
    // not changed. An entry that is not a plain file name (a separator, "..") is never deleted.
    void deleteImportFileArrayWithOut(const std::string& name);
    static std::string importFileListPath();

    // --- standard error ---
    bool toRedirectNSLogToFile() const;
    // YES: keeps a copy of the standard-error descriptor and reopens standard error in mode "a+"
    // on a file of the temporary store's log category named by the current date and time; NO:
    // puts the kept descriptor back. Setting the current value does nothing.
    void setToRedirectNSLogToFile(bool v);

protected:
    // For the levels below: the lock of the text fields.
    mutable std::mutex lock_;

private:
    void loadImportFileArray();
    void saveImportFileArrayLocked() const;
    void deleteImportFilesLocked(const std::string& keep) const;

    std::atomic<bool> enableWebLinkCreating_{true};
    std::atomic<bool> forceEnableWebLinkCreating_{false};
    Text webLinkText_;
    Text logShareLink_;
    std::atomic<std::int64_t> webLinkPeriodDefault_{2};
    std::atomic<std::int64_t> webLinkPeriodMin_{1};
    std::atomic<std::int64_t> webLinkPeriodMax_{90};
    std::atomic<std::int64_t> webLinkTimesDefault_{3};
    std::atomic<std::int64_t> webLinkTimesMin_{1};
    std::atomic<std::int64_t> webLinkTimesMax_{100};

    Text calendarFuncName_;
    Text phoneBookFuncName_;
    Text phoneGroupFuncName_;
    Text configFuncName_;
    Text albumFuncName_;
    Text memoFuncName_;
    Text binderFuncName_;
    Text sendingFuncName_;
    Text informationFuncName_;
    Text sharedFolderFuncName_;
    Text chatFuncName_;
    Text chatgroupFuncName_;
    Text memberFuncName_;
    Text recorderFuncName_;

    std::atomic<bool> enableNewOfflineFunction_{true};
    std::atomic<bool> useHttps_{true};
    std::atomic<bool> showHelp_{true};
    std::atomic<bool> enableHelp_{true};
    std::atomic<bool> enablePdfImageViewer_{true};
    std::atomic<bool> resetOfflineNotifyDifferenceWhenLogout_{true};
    std::atomic<bool> forceHideAutoSignOutInfo_{false};
    std::atomic<bool> pdfImageViewerShowThumbs_{true};
    std::atomic<bool> configReferenceLogDefault_{false};
    std::atomic<bool> changePasswordEnabled_{true};
    std::atomic<bool> createDeviceIDEnabled_{true};
    std::atomic<bool> isForceCanSendFileToOtherApp_{false};
    std::atomic<bool> isAngetAppSupport_{false};
    std::atomic<bool> canUseTrash_{true};
    std::atomic<bool> canUseNewMemo_{false};
    std::atomic<bool> canUseChat_{true};
    Text loginViewPasswordPlaceholder_;
    std::atomic<bool> isSmallSizeFolderFileName_{true};
    std::atomic<bool> isHiddenOfflineRealTime_{false};
    std::atomic<bool> enablePersonalConfidentialInfo_{false};
    std::atomic<bool> enableNewCalendar_{false};
    std::atomic<bool> isSlideEnabled_{false};
    std::atomic<bool> enablePasswordReset_{true};
    std::atomic<bool> enableChatAddFolder_{true};
    Text oemCustomURL_;
    DisplayNameDictionary displaynameShowDic_;

    std::atomic<bool> isFvrtFolderOpen_{false};
    Text fvrtFolderBackPath_;
    Text fvrtFolderBackTargetPath_;
    std::vector<std::string> fvrtPathArray_;
    std::atomic<bool> isForceUploadFvrt_{false};
    std::atomic<bool> isOpenUIPopoverController_{false};
    std::atomic<bool> isAllowScreenOrientation_{false};
    std::atomic<bool> isAllowScreenOrientation2_{false};
    std::atomic<bool> willAutoLogin_{false};
    std::vector<std::shared_ptr<const photos::Asset>> tmpSelectedAssetsImages_;
    std::weak_ptr<QMTImagePickerController> tmpQMTImagePickerController_;

    Text baseUUID_;
    Text currentServerVersion_;
    Text currentPasswordPolicy_;

    mutable std::mutex importLock_;
    std::vector<std::string> importFileArray_;  // guarded by importLock_

    mutable std::mutex standardErrorLock_;
    bool toRedirectNSLogToFile_ = false;  // guarded by standardErrorLock_
    int savedStandardError_ = 0;          // guarded by standardErrorLock_; 0: none kept
};

// YES when the application's version (BrandSettings' bundleVersion) contains "_RC".
bool isDebugBuild();
