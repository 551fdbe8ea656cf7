/*
 * Server policy values arrive here as notifications, are read from userInfo as text, and end up in
 * the settings record, in atomics, in the brand configuration or in the data manager, usually
 * followed by a narrower notification. The constructor ties one handler to each notification name
 * and the destructor unties them. The rest works on state kept under lock_: the selected upload
 * categories that pick a folder in the record, the list of read-only folder paths, and the file
 * being exported, which is deleted once its menu or its send is over. Helpers that take lock_
 * themselves must not be called while it is held, because the mutex is not recursive.
 */
#include "Classes/data/Settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/security/Digest.h"

namespace {

// Outside the class because the accessors are static and work without a Settings object. It is
// atomic so that a thread can read it without taking lock_.
std::atomic<bool> gSendingToOtherApp{false};

// The position in this array is the category index used everywhere else: the switches over 0 to 3
// in setChosenFolderOfCategory and chosenUploadFolder must follow the same order.
constexpr const char* kCategoryTitleKeys[] = {"button_album", "word_memo_book", "button_recorder",
                                              "folder_name_favoritefolder2"};
// Must equal the number of title keys above, since selectedUploadCategories uses it as the bound
// before it indexes the titles.
constexpr std::int64_t kCategoryCount = 4;
// The highest value onWebPublishMaxFileSize accepts; 2048 itself is still stored, 2049 is ignored.
constexpr std::int64_t kMaxWebPublishFileSize = 2048;
constexpr std::int64_t kNewMemoUIFlag = 200;
// Compared in full with the uniform path of an entry, so only the backup folder itself matches
// here. Entries below it become read-only through the path list, once the folder has been
// registered there.
constexpr const char* kBackupFolderPath = "/FOLDER/BackupFolder";

// The header value of a policy notification, none when the key is missing.
std::optional<std::string> headerValue(const ns::Notification& n, const char* key) {
    // A missing key reads as a null value and becomes none, which lets callers tell "no header"
    // from a header with empty text.
    const ns::Value& value = n.userInfo[key];
    if (value.isNull()) return std::nullopt;
    return value.stringValue();
}
// Missing and empty headers give the same number here. A handler that must tell them from a real
// value, such as onPdfPageCount, calls headerValue itself.
std::int64_t integerReading(const ns::Notification& n, const char* key) {
    return ns::integerValue(headerValue(n, key).value_or(""));
}
std::int64_t intReading(const ns::Notification& n, const char* key) {
    return ns::intValue(headerValue(n, key).value_or(""));
}
bool boolReading(const ns::Notification& n, const char* key) {
    return ns::boolValue(headerValue(n, key).value_or(""));
}
// YES unless the text is "0"; YES when missing.
bool notZero(const ns::Notification& n, const char* key) {
    // An empty optional is unequal to any string, so a missing header yields true without a
    // separate test.
    return headerValue(n, key) != std::string("0");
}
// YES only for "1".
bool equalsOne(const ns::Notification& n, const char* key) {
    // An empty optional never equals a string, so a missing header yields false, as does any text
    // other than "1", for instance "true" or "01".
    return headerValue(n, key) == std::string("1");
}

// For notifications that carry nothing but their name; those with an objectValue are built in
// onAutoDeviceRegist. Receivers run before this returns, on the calling thread, so the record must
// be updated before the call.
void post(const char* name) {
    ns::NotificationCenter::defaultCenter().post(name);
}

// The policy observers that act only once the sign-in screen's button was pressed, or when the
// sign-in screen is not shown.
bool guardedIgnores() {
    // True only while the sign-in screen is up and its button is still unpressed. The binder, chat
    // and notification handlers then drop the value altogether; it is not kept for later.
    return commonAppDelegate::isLoginViewStatus() && !commonAppDelegate::isPressButtonLoginStatus();
}

// Resets the annotation font after the PDF annotations were switched off.
void resetNoteFont(ConfigInfo& record) {
    // Leaving early when the font is already 0 avoids a save on each server answer, since the
    // callers run this whenever the feature is off and not just when it is switched off.
    if (record.fontTypeSetting() == 0) return;
    record.setFontTypeSetting(0);
    keepSetting(record);
}

bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// The writing counterpart of chosenUploadFolder. Passing none clears the choice, so the category
// falls back to its default folder; an index outside 0 to 3 changes nothing. Saving is left to the
// caller.
void setChosenFolderOfCategory(ConfigInfo& record, std::int64_t index, std::optional<std::string> path) {
    switch (index) {
        case 0:
            record.setUploadFolderOfAlbum(std::move(path));
            break;
        case 1:
            record.setUploadFolderOfMemo(std::move(path));
            break;
        case 2:
            record.setUploadFolderOfRecorder(std::move(path));
            break;
        case 3:
            record.setUploadFolderOfFvrt(std::move(path));
            break;
        default:
            break;
    }
}

// A chosen folder is used as it stands, with no date added. Otherwise the date part is appended to
// the base: "/FOLDER/Memo" with "A/B" gives "/FOLDER/Memo/A/B", and an empty date part gives the
// base alone, without a trailing slash.
std::string chosenOrDefault(const std::optional<std::string>& chosen, const char* base,
                            const std::string& datePart) {
    if (!isEmpty(chosen)) return *chosen;
    if (datePart.empty()) return base;
    return ns::format("%@/%@", base, datePart);
}

}  // namespace

// Registration is in the body, after all fields have their initial values, because a handler can
// be called from a request thread as soon as it is registered.
Settings::Settings() {
    registerObservers();
}

// The handlers hold a plain pointer to this object, so they have to be removed before the fields
// are destroyed.
Settings::~Settings() {
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

// Passes this as the owner under which the destructor later removes everything at once. The lambda
// captures the raw pointer and not a shared one, so registration does not keep the object alive.
void Settings::observe(const char* name, void (Settings::*handler)(const ns::Notification&)) {
    ns::NotificationCenter::defaultCenter().addObserverFor(
        this, name, nullptr, [this, handler](const ns::Notification& n) { (this->*handler)(n); });
}

void Settings::registerObservers() {
    observe("NOTIFICATION_USE_SAVE_PASSWORD", &Settings::onSavePassword);
    observe("NOTIFICATION_DISABLE_WEB_DOWNLOAD", &Settings::onDisableWebDownload);
    observe("NOTIFICATION_AUTO_DEVICE_REGIST", &Settings::onAutoDeviceRegist);
    // Not a policy header: this one is posted by sign-out, and its name is a constant in the class
    // because the poster needs it too.
    observe(kDidLogout, &Settings::onDidLogout);
    observe("NOTIFICATION_PDF_IMAGE_VIEWER_PAGE_COUNT", &Settings::onPdfPageCount);
    observe("NOTIFICATION_CHANGE_PASSWORD_ENABLE", &Settings::onChangePasswordEnable);
    observe("NOTIFICATION_ENABLE_MAIL", &Settings::onEnableMail);
    observe("NOTIFICATION_FILE_WEB_PUBLISH_MAX_FILE_SIZE", &Settings::onWebPublishMaxFileSize);
    observe("NOTIFICATION_FILE_WEB_PUBLISH_MAX_DAY", &Settings::onWebPublishMaxDay);
    observe("NOTIFICATION_FILE_WEB_PUBLISH_MAX_COUNT", &Settings::onWebPublishMaxCount);
    observe("NOTIFICATION_FILE_WEB_PUBLISH_INIT_DAY", &Settings::onWebPublishInitDay);
    observe("NOTIFICATION_FILE_WEB_PUBLISH_INIT_COUNT", &Settings::onWebPublishInitCount);
    observe("NOTIFICATION_DISABLE_ACCEPT_FILE_FROM_OTHER_APP", &Settings::onDisableAcceptFileFromOtherApp);
    observe("NOTIFICATION_DISABLE_SEND_FILE_TO_OTHER_APP", &Settings::onDisableSendFileToOtherApp);
    observe("NOTIFICATION_ENABLE_PDF_VIEWER", &Settings::onEnablePdfViewer);
    observe("NOTIFICATION_DISABLE_PDFNOTE", &Settings::onDisablePdfNote);
    observe("NOTIFICATION_DISABLE_OFFLINELOG", &Settings::onDisableOfflineLog);
    observe("NOTIFICATION_DISABLE_CALLLOG", &Settings::onDisableCallLog);
    observe("NOTIFICATION_INFORMATION_CHANGED", &Settings::onInformationChanged);
    observe("NOTIFICATION_DISABLE_SHARE", &Settings::onDisableShare);
    observe("NOTIFICATION_USE_NEW_MEMO_UI", &Settings::onUseNewMemoUI);
    observe("NOTIFICATION_CURRENT_SERVER_VERSION", &Settings::onCurrentServerVersion);
    observe("NOTIFICATION_PASSWORD_POLICY", &Settings::onPasswordPolicy);
    observe("NOTIFICATION_DISABLE_OFFLINE_BRIEFCASE", &Settings::onDisableOfflineBriefCase);
    observe("NOTIFICATION_OFFLINE_BRIEFCASE", &Settings::onOfflineBriefCase);
    observe("NOTIFICATION_OFFLINE_BRIEFCASE_TIME", &Settings::onOfflineBriefCaseTime);
    observe("NOTIFICATION_LAST_ACCESS_TIME", &Settings::onLastAccessTime);
    // "NOTIFICATION_REQUIRED_CALL_RECORDING" is observed on phones only, and does nothing there.
    observe("NOTIFICATION_DISABLE_BINDER", &Settings::onDisableBinder);
    observe("NOTIFICATION_DISABLE_CHAT", &Settings::onDisableChat);
    observe("NOTIFICATION_ENABLE_NOTIFICATION", &Settings::onEnableNotification);
}

// ------------------------------------------------------------------------------------------------
// Policy observers
//
// The policy headers come with every answer of the server: a value is stored, and the record
// saved (the file and the protected store, each written through and synced), only when it changes.

void Settings::onSavePassword(const ns::Notification& n) {
    // The pattern of most handlers below: without a settings record the value is dropped, and the
    // comparison with the stored value keeps an unchanged header from causing a save.
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    const auto value = integerReading(n, "savePassword") != 0;
    if (value != record->savePasswordServer()) {
        record->setSavePasswordServer(value);
        keepSetting(*record);
    }
}

// Kept in memory only, so it starts again at -1 in each process until a header arrives.
void Settings::onDisableWebDownload(const ns::Notification& n) {
    disableWebDownload_.store(intReading(n, "disableWebDownload"));
}

// Stores the policy, then gives the device an id if the policy is on and the record has none. Both
// posts go out while deviceIdLock_ is held, so a receiver must not trigger this handler again on
// the same thread: the lock is not recursive.
void Settings::onAutoDeviceRegist(const ns::Notification& n) {
    const bool value = boolReading(n, "autoDeviceRegist");
    // Answers can arrive on several threads at once. Without the lock two of them could both find
    // the id empty, and each would make, save and announce a different one.
    std::lock_guard lock(deviceIdLock_);
    if (value != autoDeviceRegist_.load()) {
        autoDeviceRegist_.store(value);
        ns::Notification changed;
        changed.name = kAutoDeviceIdPolicyChanged;
        changed.objectValue = ns::Value(value);
        ns::NotificationCenter::defaultCenter().post(changed);
    }
    auto record = commonAppDelegate::configDefine();
    // An id that is already present is kept, so switching the policy off and on again does not
    // change the device's identity. This test runs even when the policy is unchanged, which covers
    // a record that became available only after the first header.
    if (!autoDeviceRegist_.load() || !record || !isEmpty(record->deviceID())) return;
    auto config = commonAppDelegate::config();
    const std::string seed = config ? config->baseUUID().value_or("") : "";
    // The id depends on the current time and cannot be computed again later, so it is stored and
    // saved before it is announced.
    const std::string deviceId = makeDeviceID(commonAppDelegate::isIPhone() ? "dc03" : "dc04", seed);
    record->setDeviceID(deviceId);
    keepSetting(*record);
    ns::Notification updated;
    updated.name = kDeviceIdUpdated;
    updated.objectValue = ns::Value(deviceId);
    ns::NotificationCenter::defaultCenter().post(updated);
}

void Settings::onDidLogout(const ns::Notification&) {
    notificationViewed_.store(false);
}

void Settings::onPdfPageCount(const ns::Notification& n) {
    // A page count delivered on another thread is ignored and the previous count stays.
    if (!ns::RunLoop::isMainThread()) return;
    const auto value = headerValue(n, "pageCount");
    // Missing or empty text becomes -1 and not a number, so that "no count given" differs from the
    // initial 0.
    pdfImageViewerPageCount_.store(isEmpty(value) ? -1 : ns::integerValue(*value));
}

void Settings::onChangePasswordEnable(const ns::Notification& n) {
    if (auto record = commonAppDelegate::configDefine()) {
        const auto value = notZero(n, "changePasswordEnable");
        if (value != record->enabledChangePassword()) {
            record->setEnabledChangePassword(value);
            keepSetting(*record);
        }
    }
}

void Settings::onEnableMail(const ns::Notification& n) {
    if (auto record = commonAppDelegate::configDefine()) {
        const auto value = notZero(n, "enableMail");
        if (value != record->enableMail()) {
            record->setEnableMail(value);
            keepSetting(*record);
        }
    }
}

void Settings::onWebPublishMaxFileSize(const ns::Notification& n) {
    const std::int64_t value = integerReading(n, "webPublishMaxFileSize");
    auto record = commonAppDelegate::configDefine();
    // Values outside 1 to 2048 leave the stored limit untouched and post nothing; they are not
    // clamped to the nearest bound.
    if (!record || value < 1 || value > kMaxWebPublishFileSize) return;
    if (value != record->webPublishMaxFileSize()) {
        record->setWebPublishMaxFileSize(value);
        keepSetting(*record);
    }
    // Sent for each accepted value, even one equal to the stored limit, so receivers must cope
    // with repeats.
    post(kWebPublishMaxFileSizeChange);
}

// Like the three handlers after it, this ignores values below 1 and keeps the earlier one. There
// is no upper bound and no notification, so readers see a new value only when they next ask the
// record.
void Settings::onWebPublishMaxDay(const ns::Notification& n) {
    const std::int64_t value = integerReading(n, "webPublishMaxDay");
    auto record = commonAppDelegate::configDefine();
    if (!record || value < 1) return;
    if (value != record->webPublishMaxDay()) {
        record->setWebPublishMaxDay(value);
        keepSetting(*record);
    }
}

void Settings::onWebPublishMaxCount(const ns::Notification& n) {
    const std::int64_t value = integerReading(n, "webPublishMaxCount");
    auto record = commonAppDelegate::configDefine();
    if (!record || value < 1) return;
    if (value != record->webPublishMaxCount()) {
        record->setWebPublishMaxCount(value);
        keepSetting(*record);
    }
}

void Settings::onWebPublishInitDay(const ns::Notification& n) {
    const std::int64_t value = integerReading(n, "webPublishInitDay");
    auto record = commonAppDelegate::configDefine();
    if (!record || value < 1) return;
    if (value != record->webPublishInitDay()) {
        record->setWebPublishInitDay(value);
        keepSetting(*record);
    }
}

void Settings::onWebPublishInitCount(const ns::Notification& n) {
    const std::int64_t value = integerReading(n, "webPublishInitCount");
    auto record = commonAppDelegate::configDefine();
    if (!record || value < 1) return;
    if (value != record->webPublishInitCount()) {
        record->setWebPublishInitCount(value);
        keepSetting(*record);
    }
}

void Settings::onDisableAcceptFileFromOtherApp(const ns::Notification& n) {
    if (auto record = commonAppDelegate::configDefine()) {
        const auto value = equalsOne(n, "disableAcceptFileFromOtherApp");
        if (value != record->disableAcceptFileFromOtherApp()) {
            record->setDisableAcceptFileFromOtherApp(value);
            keepSetting(*record);
        }
    }
}

void Settings::onDisableSendFileToOtherApp(const ns::Notification& n) {
    if (auto record = commonAppDelegate::configDefine()) {
        const auto value = equalsOne(n, "disableSendFileToOtherApp");
        if (value != record->disableSendFileToOtherApp()) {
            record->setDisableSendFileToOtherApp(value);
            keepSetting(*record);
        }
    }
}

void Settings::onEnablePdfViewer(const ns::Notification& n) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    // Read before the record is overwritten, since afterwards the old value is gone. With a stored
    // true and a header of "0", the record becomes false, the change is posted and the font is
    // reset; the same header again posts nothing.
    const bool previous = record->enablePDFViewer();
    const bool value = notZero(n, "enablePDFViewer");
    if (value != record->enablePDFViewer()) {
        record->setEnablePDFViewer(value);
        keepSetting(*record);
    }
    if (value != previous) post(kEnablePdfViewerChanged);
    // The annotations saved on the device stay (they are the person's, deleted by their choice
    // alone); the viewer that shows them is off meanwhile.
    if (!value) resetNoteFont(*record);
}

void Settings::onDisablePdfNote(const ns::Notification& n) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    const bool value = notZero(n, "disablePDFNote");
    if (value != record->disablePDFNote()) {
        record->setDisablePDFNote(value);
        keepSetting(*record);
    }
    // Unlike the viewer switch, this is posted for each notification, whether or not the value
    // changed.
    post(kDisablePdfNoteChanged);
    if (value) resetNoteFont(*record);
}

void Settings::onDisableOfflineLog(const ns::Notification& n) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    const auto value = notZero(n, "disableOffLineLog");
    if (value != record->disableOffLineLog()) {
        record->setDisableOffLineLog(value);
        keepSetting(*record);
    }
    post(kDisableOfflineLogChanged);
    // Records already queued are not sent once the company switched the log off.
    if (!record->disableOffLineLog()) return;
    // Reached on each notification while the log is off, not just at the switch, so records queued
    // in the meantime are deleted as well. The manager or its log may not exist yet, and then
    // there is nothing to delete.
    auto manager = commonAppDelegate::calDataManger();
    if (auto log = manager ? manager->offlineLog() : nullptr) log->deleteOfflineLogFile();
}

void Settings::onDisableCallLog(const ns::Notification& n) {
    if (auto record = commonAppDelegate::configDefine()) {
        const auto value = equalsOne(n, "disableCallLog");
        if (value != record->disableCallLog()) {
            record->setDisableCallLog(value);
            keepSetting(*record);
        }
        post(kDisableCallLogChanged);
    }
}

// Shows the "Message" entry of an error answer. Text that does not parse, or that has no message
// or an empty one, passes silently.
void Settings::onInformationChanged(const ns::Notification& n) {
    auto error = parseErrorXml(headerValue(n, "responseString"));
    if (!error) return;
    auto message = error->find("Message");
    if (message == error->end() || message->second.empty()) return;
    // The server's text is the alert's title as it stands; it is never used as a format.
    NeighbourServices::alertWithTitle(message->second);
}

void Settings::onDisableShare(const ns::Notification& n) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    const bool previous = record->disableShare();
    const bool value = equalsOne(n, "disableShare");
    record->setDisableShare(value);
    keepSetting(*record);
    if (value != previous) post(kDisableShareChanged);
}

// The flag is only ever raised here: "2.0" or "3" sets it, while "1.5" or a missing header leaves
// it as it was. The memo screen is re-evaluated in each case, after the flag is set so that it can
// take effect.
void Settings::onUseNewMemoUI(const ns::Notification& n) {
    auto manager = commonAppDelegate::calDataManger();
    const auto value = headerValue(n, "useNewMemoUI");
    if (manager && value && ns::doubleValue(*value) >= 2.0) manager->setUseNewMemoUIFlag(kNewMemoUIFlag);
    if (manager) manager->changeMemoViewController();
}

void Settings::onCurrentServerVersion(const ns::Notification& n) {
    auto config = commonAppDelegate::config();
    if (!config) return;
    const auto raw = headerValue(n, "currentServerVersion");
    // A missing header and one that cannot be decoded both become an empty version, which
    // overwrites the stored one.
    const std::string version = raw ? urlDecoded(*raw).value_or("") : "";
    const auto previous = config->currentServerVersion();
    config->setCurrentServerVersion(version);
    if (auto manager = commonAppDelegate::calDataManger()) {
        // The flag must be set before the two calls below, which choose the screens.
        if (version.find("2.0") != std::string::npos) manager->setUseNewMemoUIFlag(kNewMemoUIFlag);
        manager->changeMemoViewController();
        manager->logicChatViewController();
    }
    // The annotation font survives only with a version containing "2.5". A version of "2.0", for
    // example, raises the memo flag above and resets the font here.
    if (version.find("2.5") == std::string::npos) {
        if (auto record = commonAppDelegate::configDefine()) resetNoteFont(*record);
    }
    // An unset previous version counts as empty, so the first empty answer is no change. The same
    // version repeated with each answer posts nothing.
    if (previous.value_or("") != version) post(kEnablePdfViewerChanged);
}

void Settings::onPasswordPolicy(const ns::Notification& n) {
    auto config = commonAppDelegate::config();
    if (!config) return;
    const auto raw = headerValue(n, "currentPasswordPolicy");
    const std::optional<std::string> policy = raw ? urlDecoded(*raw) : std::nullopt;
    // Both sides are optionals, so "no policy" and "empty policy" are different values, and a
    // missing header clears the stored policy. It goes to the brand configuration, not the
    // settings record, hence no keepSetting.
    if (policy != config->currentPasswordPolicy()) config->setCurrentPasswordPolicy(policy);
}

// Ignored on phones. The early return on an unchanged value also means that the stored briefcase
// files are deleted once, at the moment of switching to disabled, and not with each answer.
void Settings::onDisableOfflineBriefCase(const ns::Notification& n) {
    if (commonAppDelegate::isIPhone()) return;
    auto record = commonAppDelegate::configDefine();
    const bool value = boolReading(n, "disableOfflineBriefCase");
    if (!record || value == record->disableOfflineBriefCase()) return;
    record->setDisableOfflineBriefCase(value);
    keepSetting(*record);
    if (value) StorageServiceLogic::deleteALLBriefCase();
}

void Settings::onOfflineBriefCase(const ns::Notification& n) {
    auto record = commonAppDelegate::configDefine();
    const bool value = boolReading(n, "enableOfflineBriefCase");
    if (!record || value == record->enableOfflineBriefCase()) return;
    record->setEnableOfflineBriefCase(value);
    keepSetting(*record);
    // The opposite sense of the handler above: here the files go when the value switches from true
    // to false.
    if (!value) StorageServiceLogic::deleteALLBriefCase();
}

void Settings::onOfflineBriefCaseTime(const ns::Notification& n) {
    auto record = commonAppDelegate::configDefine();
    const std::int64_t value = integerReading(n, "timeOfflineBriefCase");
    if (!record || value == record->timeOfflineBriefCase()) return;
    record->setTimeOfflineBriefCase(value);
    keepSetting(*record);
}

void Settings::onLastAccessTime(const ns::Notification& n) {
    if (auto manager = commonAppDelegate::calDataManger()) {
        // Passed on without comparison; a missing header hands none to the manager.
        manager->setChatContentLastRequestTime(headerValue(n, "accessTime"));
    }
}

// Kept as a number and not a boolean, so any different number counts as a change. Both the tab bar
// and the settings screen are told, after the save.
void Settings::onDisableBinder(const ns::Notification& n) {
    if (guardedIgnores()) return;
    auto record = commonAppDelegate::configDefine();
    const std::int64_t value = intReading(n, "disableBinder");
    if (!record || value == record->disableBinder()) return;
    record->setDisableBinder(value);
    keepSetting(*record);
    post(kUpdateRightTabBar);
    post(kUpdateSettingViewController);
}

void Settings::onDisableChat(const ns::Notification& n) {
    if (guardedIgnores()) return;
    auto record = commonAppDelegate::configDefine();
    const std::int64_t value = intReading(n, "disableChat");
    if (!record || value == record->disableChat()) return;
    record->setDisableChat(value);
    keepSetting(*record);
    post(kUpdateRightTabBar);
}

void Settings::onEnableNotification(const ns::Notification& n) {
    if (guardedIgnores()) return;
    auto record = commonAppDelegate::configDefine();
    const std::int64_t value = intReading(n, "enableNotification");
    if (!record || value == record->enableNotification()) return;
    record->setEnableNotification(value);
    keepSetting(*record);
    post(kStatusWillRefresh);
}

// ------------------------------------------------------------------------------------------------
// Upload categories

std::vector<std::string> Settings::uploadCategories() {
    std::vector<std::string> titles;
    for (const char* key : kCategoryTitleKeys) titles.push_back(ns::localizedString(key));
    return titles;
}

std::vector<std::int64_t> Settings::selectedUploadCategoryIndexes() const {
    std::lock_guard lock(lock_);
    return selectedUploadCategoryIndexes_;
}

void Settings::setSelectedUploadCategoryIndexes(std::vector<std::int64_t> indexes) {
    std::lock_guard lock(lock_);
    selectedUploadCategoryIndexes_ = std::move(indexes);
}

// Keeps the order of selection and skips unknown indexes: {3, 7, 0} gives the fourth title, then
// the first. The index list is a copy, so lock_ is not held while the text is built.
std::string Settings::selectedUploadCategories() const {
    const auto titles = uploadCategories();
    std::string joined;
    for (std::int64_t index : selectedUploadCategoryIndexes()) {
        if (index < 0 || index >= kCategoryCount) continue;
        if (!joined.empty()) joined += ", ";
        joined += titles[static_cast<std::size_t>(index)];
    }
    return joined;
}

std::optional<std::string> Settings::chosenUploadFolder(const ConfigInfo& record, std::int64_t index) {
    switch (index) {
        case 0:
            return record.uploadFolderOfAlbum();
        case 1:
            return record.uploadFolderOfMemo();
        case 2:
            return record.uploadFolderOfRecorder();
        case 3:
            return record.uploadFolderOfFvrt();
        default:
            return std::nullopt;
    }
}

// Reports the choice only and does not fall back to a default folder, unlike the uploadFolderOf...
// methods. The emptiness test must come before front(), which is undefined on an empty vector.
std::optional<std::string> Settings::uploadFolder() const {
    const auto indexes = selectedUploadCategoryIndexes();
    auto record = commonAppDelegate::configDefine();
    if (indexes.empty() || !record) return std::nullopt;
    return chosenUploadFolder(*record, indexes.front());
}

void Settings::saveUploadFolder(const std::optional<std::string>& path) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    // Runs over a copy of the selection, so lock_ is free during the saves and a change of
    // selection meanwhile does not disturb the loop.
    for (std::int64_t index : selectedUploadCategoryIndexes()) {
        setChosenFolderOfCategory(*record, index, path);
        keepSetting(*record);
    }
}

void Settings::clearUploadFolder(const std::vector<std::int64_t>& indexes) {
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    for (std::int64_t index : indexes) {
        setChosenFolderOfCategory(*record, index, std::nullopt);
        keepSetting(*record);
    }
}

std::string Settings::uploadFolderOfAlbum() const {
    auto record = commonAppDelegate::configDefine();
    return chosenOrDefault(record ? record->uploadFolderOfAlbum() : std::nullopt, "/FOLDER/Photos",
                           Path::partialTodayPathFromDate());
}

std::string Settings::uploadFolderOfMemo() const {
    auto record = commonAppDelegate::configDefine();
    return chosenOrDefault(record ? record->uploadFolderOfMemo() : std::nullopt, "/FOLDER/Memo",
                           Path::partialTodayPathFromDate());
}

// Uses the same chosen folder as uploadFolderOfMemo; the two differ only in the default, which
// here is the memo binder with a month path.
std::string Settings::uploadBinderOfMemo() const {
    auto record = commonAppDelegate::configDefine();
    return chosenOrDefault(record ? record->uploadFolderOfMemo() : std::nullopt, "/FOLDER/.MEMO.",
                           Path::partialCurrentMouthPathFromDate());
}

std::string Settings::uploadFolderOfRecorder() const {
    auto record = commonAppDelegate::configDefine();
    return chosenOrDefault(record ? record->uploadFolderOfRecorder() : std::nullopt, "/FOLDER/Recorder",
                           Path::partialTodayPathFromDate());
}

std::string Settings::uploadFolderOfFvrt() const {
    auto record = commonAppDelegate::configDefine();
    return chosenOrDefault(record ? record->uploadFolderOfFvrt() : std::nullopt, "/FOLDER/.Favorite.", "");
}

// ------------------------------------------------------------------------------------------------
// Read-only folders

bool Settings::hasPrefixPath(const std::optional<std::string>& path,
                             const std::optional<std::string>& readonlyPath) {
    if (isEmpty(path) || isEmpty(readonlyPath)) return false;
    const std::string& p = *path;
    const std::string& r = *readonlyPath;
    // An entry ending in "/" covers what lies below it but not the folder written without the
    // slash: "/A/B/" matches "/A/B/x", not "/A/B".
    if (r.back() == '/') return p.compare(0, r.size(), r) == 0;
    // Comparing with the slash added keeps siblings apart: for the entry "/A/B", the paths "/A/B"
    // and "/A/B/x" match, while "/A/BC" does not.
    return p == r || p.compare(0, r.size() + 1, r + "/") == 0;
}

bool Settings::folderIsReadOnly(const std::optional<std::string>& path) const {
    // Takes lock_ itself, so processReadOnlyOfFileInfo may call it only after its own lock scopes
    // have ended.
    std::lock_guard lock(lock_);
    return std::any_of(readonlyPaths_.begin(), readonlyPaths_.end(),
                       [&](const std::string& entry) { return hasPrefixPath(path, entry); });
}

// Works in three steps whose order matters: mark the backup folder, bring the path list in line
// with a folder's own flag, then let the entry inherit from the list. An entry without a path
// matches nothing and keeps its flag.
void Settings::processReadOnlyOfFileInfo(const std::shared_ptr<fileInformation>& info,
                                         bool isRemoveReadOnlyPath) {
    if (!info) return;
    const auto path = Path::uniformPathOfFileInfo(info);
    if (path == std::string(kBackupFolderPath)) info->setIsReadOnly(true);
    if (info->isFolder() && path) {
        if (info->isReadOnly()) {
            // Checked and added in one step: a listing worker marks its entries beside the main
            // thread, and a path added twice would stay read-only after one removal.
            std::lock_guard lock(lock_);
            // A folder already covered by an entry is not added: with "/A" in the list, "/A/B" is
            // left out.
            if (std::none_of(readonlyPaths_.begin(), readonlyPaths_.end(),
                             [&](const std::string& entry) { return hasPrefixPath(path, entry); }))
                readonlyPaths_.push_back(*path);
        } else if (isRemoveReadOnlyPath) {
            std::lock_guard lock(lock_);
            // Only the exact path is erased. A parent entry stays, and so do entries for folders
            // below this one.
            auto it = std::find(readonlyPaths_.begin(), readonlyPaths_.end(), *path);
            if (it != readonlyPaths_.end()) readonlyPaths_.erase(it);
        }
    }
    // Comes last so that it sees the updated list. A folder that is no longer read-only but lies
    // under a listed parent is marked again here, as is one whose own entry was kept because
    // isRemoveReadOnlyPath is false.
    if (!info->isReadOnly() && folderIsReadOnly(path)) info->setIsReadOnly(true);
}

// Keeps just the list entries whose exact path occurs in the given infos. An entry for "/A/B" goes
// if only "/A" is given, and an empty vector clears the list.
void Settings::removeOldReadOnlyOfFileInfo(const std::vector<std::shared_ptr<fileInformation>>& infos) {
    std::vector<std::string> kept;
    for (const auto& info : infos) {
        if (auto path = Path::uniformPathOfFileInfo(info)) kept.push_back(*path);
    }
    std::lock_guard lock(lock_);
    std::erase_if(readonlyPaths_, [&](const std::string& entry) {
        return std::find(kept.begin(), kept.end(), entry) == kept.end();
    });
}

std::vector<std::string> Settings::readonlyPaths() const {
    std::lock_guard lock(lock_);
    return readonlyPaths_;
}

// ------------------------------------------------------------------------------------------------
// Export to another app

bool Settings::isSendingToOtherApp() {
    return gSendingToOtherApp.load();
}

// The one way to lower the flag: the end of a send runs the clean-up but leaves the flag raised.
void Settings::setSendingToOtherApp(bool sending) {
    gSendingToOtherApp.store(sending);
}

void Settings::willBeginSendingToApplication() {
    gSendingToOtherApp.store(true);
}

void Settings::didEndSendingToApplication() {
    exportCleanUp();
}

void Settings::didDismissOpenInMenu() {
    // The menu can close while the other application is still receiving the file, and deleting it
    // then would break the send. If no send has begun, closing the menu is the last event and
    // cleans up itself.
    if (gSendingToOtherApp.load()) return;  // the send ends with the clean-up
    exportCleanUp();
}

void Settings::documentInteractionControllerWillBeginSendingToApplication(
    ui::DocumentInteractionController& /*controller*/, const std::string& /*application*/) {
    willBeginSendingToApplication();
}

void Settings::documentInteractionControllerDidEndSendingToApplication(
    ui::DocumentInteractionController& /*controller*/, const std::string& /*application*/) {
    didEndSendingToApplication();
}

void Settings::documentInteractionControllerDidDismissOpenInMenu(ui::DocumentInteractionController& /*controller*/) {
    didDismissOpenInMenu();
}

void Settings::exportCleanUp() {
    if (const auto file = exportTmpFileName()) {
        // Only a file that lies directly in the export folder of the temporary store is deleted:
        // its real parent (links resolved) must be that folder's real path, so that neither a
        // subfolder nor a link inside the folder leads the delete elsewhere.
        std::error_code error;
        const std::filesystem::path path(*file);
        // The error_code overload reports a missing folder instead of throwing. On an error here
        // the export folder is not resolved at all, and the test below then deletes nothing.
        const auto parent = std::filesystem::canonical(path.parent_path(), error);
        const auto exportFolder = error ? std::filesystem::path()
                                        : std::filesystem::canonical(
                                              ns::appendingPathComponent(Path::temporaryDirectory(),
                                                                         Path::kCategoryExport),
                                              error);
        // With export folder E, "E/a.txt" passes, while "E/sub/a.txt" has the parent "E/sub" and
        // stays. symlink_status looks at the last component without following it, so a real
        // directory is refused even directly inside E.
        if (!error && parent == exportFolder && Path::isSafeName(path.filename().string()) &&
            !std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
            ns::FileManager::removeItem(*file);
        }
    }
    // The menu is gone: the controller need not be kept any longer.
    commonAppDelegate::setStrongUIDocumentInteractionController(nullptr);
}

// The time goes down to the second, so the same seed gives the same id within one second and a
// different one later. The result is the prefix followed by 32 hexadecimal digits, 36 characters
// for a four-character prefix.
std::string Settings::makeDeviceID(const std::string& prefix, const std::string& seed) {
    const std::string joined = ns::format("%@ %@ %@", seed, Path::dateStringWithFormat("yyyyMMddHHmmss"),
                                          BrandSettings::shared()->deviceIdClientWord());
    std::string digest = ns::md5Hex(joined);
    for (char& c : digest) {
        // Shifts only the letters a to f and leaves digits alone, independent of the locale: 'c'
        // is 99, and 99 - 97 + 65 is 67, 'C'.
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return prefix + digest;
}

// ------------------------------------------------------------------------------------------------
// Fields

#define SETTINGS_GUARDED_FIELD(Type, getter, setter, member) \
    Type Settings::getter() const {                          \
        std::lock_guard lock(lock_);                         \
        return member;                                       \
    }                                                        \
    void Settings::setter(Type v) {                          \
        std::lock_guard lock(lock_);                         \
        member = std::move(v);                               \
    }

// Each use defines a getter that returns a copy and a setter that moves the new value in, both
// under lock_. For the shared_ptr fields the lock protects the pointer and not the object behind
// it: a caller's copy keeps the old object alive after a replacement, but changes to the object
// itself are not serialised. A type containing a comma outside parentheses would be split into two
// macro arguments.
SETTINGS_GUARDED_FIELD(std::optional<std::string>, exportTmpFileName, setExportTmpFileName,
                       exportTmpFileName_)
SETTINGS_GUARDED_FIELD(std::shared_ptr<fileInformation>, exportFileInfo, setExportFileInfo, exportFileInfo_)
SETTINGS_GUARDED_FIELD(std::shared_ptr<fileInformation>, currentFileInfo, setCurrentFileInfo,
                       currentFileInfo_)
SETTINGS_GUARDED_FIELD(std::optional<std::string>, remotePathOfCurrentFile, setRemotePathOfCurrentFile,
                       remotePathOfCurrentFile_)
SETTINGS_GUARDED_FIELD(std::optional<std::string>, localPathOfCurrentFile, setLocalPathOfCurrentFile,
                       localPathOfCurrentFile_)
SETTINGS_GUARDED_FIELD(std::optional<std::string>, initialContentOfCurrentFile,
                       setInitialContentOfCurrentFile, initialContentOfCurrentFile_)
SETTINGS_GUARDED_FIELD(std::shared_ptr<const ns::Data>, dataOfCurrentFile, setDataOfCurrentFile,
                       dataOfCurrentFile_)
SETTINGS_GUARDED_FIELD(std::shared_ptr<fileInformation>, readOnlyInfo, setReadOnlyInfo, readOnlyInfo_)

#undef SETTINGS_GUARDED_FIELD
