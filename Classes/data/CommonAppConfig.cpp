/*
 * Fills the base configuration from string tables and the brand settings, then computes answers
 * from it: web link titles, server feature tests, device and User-Agent texts. Those answers read
 * the stored texts through the getters generated by CC_LOCKED_FIELD, so a value set later changes
 * the next answer. Construction also has an effect on disk: documents that the saved import list
 * still names are removed from the inbox and the list is emptied. List work follows one pattern,
 * in which a public method takes importLock_ and a helper ending in Locked does the work.
 * Redirection of standard error is separate state under its own lock.
 */
#include "Classes/data/CommonAppConfig.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/LockedField.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RecordFiles.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/Screen.h"

// Assigns the members directly, without the locking setters, as no other thread can hold the
// object yet. Constructors of the levels below run afterwards and may replace what is set here.
CommonAppConfig::CommonAppConfig() {
    // A virtual call made in a constructor reaches this class's own oemCustomString, so an
    // override in a lower level has no effect on these two lookups.
    webLinkText_ = ns::localizedString(oemCustomString(kWebLinkTextKey));
    logShareLink_ = ns::localizedString(oemCustomString(kLogShareLinkKey));

    calendarFuncName_ = ns::localizedString(kCalendarFuncNameKey);
    phoneBookFuncName_ = ns::localizedString(kPhoneBookFuncNameKey);
    phoneGroupFuncName_ = ns::localizedString(kPhoneGroupFuncNameKey);
    configFuncName_ = ns::localizedString(kConfigFuncNameKey);
    albumFuncName_ = ns::localizedString(kAlbumFuncNameKey);
    memoFuncName_ = ns::localizedString(kMemoFuncNameKey);
    binderFuncName_ = ns::localizedString(kBinderFuncNameKey);
    sendingFuncName_ = ns::localizedString(kSendingFuncNameKey);
    informationFuncName_ = ns::localizedString(kInformationFuncNameKey);
    sharedFolderFuncName_ = ns::localizedString(kSharedFolderFuncNameKey);
    chatFuncName_ = ns::localizedString(kChatFuncNameKey);
    chatgroupFuncName_ = ns::localizedString(kChatgroupFuncNameKey);
    memberFuncName_ = ns::localizedString(kMemberFuncNameKey);
    recorderFuncName_ = ns::localizedString(kRecorderFuncNameKey);

    loginViewPasswordPlaceholder_ = ns::localizedString(kPasswordPlaceholderKey);
    // Only the exact text "1" switches the new calendar on; an empty text, "true" or "01" leaves
    // it off.
    enableNewCalendar_ = BrandSettings::shared()->text(BrandSettings::kEnableNewCalendar) == "1";

    setToRedirectNSLogToFile(false);
    // Besides reading the list, this deletes the inbox files it names, so making the object
    // already changes the disk.
    loadImportFileArray();
}

// The kept descriptor is known only to this object, so it has to be put back and closed before the
// object goes.
CommonAppConfig::~CommonAppConfig() {
    // Standard error goes back to where it was when this object redirected it.
    setToRedirectNSLogToFile(false);
}

// ---------------------------------------------------------------- fields

CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, webLinkText, setWebLinkText, webLinkText_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, logShareLink, setLogShareLink, logShareLink_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, calendarFuncName, setCalendarFuncName, calendarFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, phoneBookFuncName, setPhoneBookFuncName, phoneBookFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, phoneGroupFuncName, setPhoneGroupFuncName,
                phoneGroupFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, configFuncName, setConfigFuncName, configFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, albumFuncName, setAlbumFuncName, albumFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, memoFuncName, setMemoFuncName, memoFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, binderFuncName, setBinderFuncName, binderFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, sendingFuncName, setSendingFuncName, sendingFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, informationFuncName, setInformationFuncName,
                informationFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, sharedFolderFuncName, setSharedFolderFuncName,
                sharedFolderFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, chatFuncName, setChatFuncName, chatFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, chatgroupFuncName, setChatgroupFuncName, chatgroupFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, memberFuncName, setMemberFuncName, memberFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, recorderFuncName, setRecorderFuncName, recorderFuncName_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, loginViewPasswordPlaceholder,
                setLoginViewPasswordPlaceholder, loginViewPasswordPlaceholder_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, oemCustomURL, setOemCustomURL, oemCustomURL_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::DisplayNameDictionary, displaynameShowDic, setDisplaynameShowDic,
                displaynameShowDic_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, fvrtFolderBackPath, setFvrtFolderBackPath, fvrtFolderBackPath_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, fvrtFolderBackTargetPath, setFvrtFolderBackTargetPath,
                fvrtFolderBackTargetPath_)
CC_LOCKED_FIELD(CommonAppConfig, std::vector<std::string>, fvrtPathArray, setFvrtPathArray, fvrtPathArray_)
CC_LOCKED_FIELD(CommonAppConfig, std::vector<std::shared_ptr<const photos::Asset>>, tmpSelectedAssetsImages,
                setTmpSelectedAssetsImages, tmpSelectedAssetsImages_)
CC_LOCKED_FIELD(CommonAppConfig, std::weak_ptr<QMTImagePickerController>, tmpQMTImagePickerController,
                setTmpQMTImagePickerController, tmpQMTImagePickerController_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, baseUUID, setBaseUUID, baseUUID_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, currentServerVersion, setCurrentServerVersion,
                currentServerVersion_)
CC_LOCKED_FIELD(CommonAppConfig, CommonAppConfig::Text, currentPasswordPolicy, setCurrentPasswordPolicy,
                currentPasswordPolicy_)

// ---------------------------------------------------------------- web links

bool CommonAppConfig::enableWebLinkCreating(std::int64_t disableWebDownload) const {
    // The force switch is tested first and so wins over the policy: with it set, a policy of 1
    // still gives true. Without it, a policy of 0 gives the stored switch and -1 gives false.
    if (forceEnableWebLinkCreating_) return true;
    if (disableWebDownload == -1 || disableWebDownload == 1) return false;
    return enableWebLinkCreating_;
}

// The two words are joined in an order that depends on the interface language, with a blank in one
// case only. A link text that is none counts as empty.
std::string CommonAppConfig::webLinkCreating() const {
    const std::string create = ns::localizedString(kWordCreateKey);
    const std::string text = webLinkText().value_or("");
    if (isNonJapaneseLanguage()) return create + " " + text;
    return text + create;
}

// ---------------------------------------------------------------- version tests

namespace {

// A plain substring test, so the needle may stand anywhere: a text such as "2.5,2.6" passes the
// tests for both 2.5 and 2.6, while "2.7" passes neither. None and empty both give false. The
// reference may bind to the getter's temporary copy, which lives until the call returns.
bool versionContains(const std::optional<std::string>& version, std::string_view needle) {
    return version && !version->empty() && ns::containsString(*version, needle);
}

}  // namespace

bool CommonAppConfig::isEnableFontType() const {
    return versionContains(currentServerVersion(), "2.5");
}

bool CommonAppConfig::isSupportServer2_6() const {
    return versionContains(currentServerVersion(), "2.6");
}

bool CommonAppConfig::isSupportServer2_7() const {
    return versionContains(currentServerVersion(), "2.7");
}

// All three conditions must hold: with version "2.1" and chat allowed by the build, disableChat 0
// gives true and 1 gives false. The version is copied once, so the test for none and the text
// search see the same value even if another thread sets it meanwhile.
bool CommonAppConfig::isEnableChat(std::int64_t disableChat) const {
    // A version not known yet counts as meeting the version condition; an empty one does not.
    const auto version = currentServerVersion();
    const bool versionAllowsChat = !version || ns::containsString(*version, "2.1");
    return versionAllowsChat && disableChat == 0 && canUseChat_;
}

bool CommonAppConfig::isEnableChat() const {
    auto record = commonAppDelegate::configDefine();
    // The record is tested before it is read, so a missing one gives false without being
    // dereferenced.
    return record && isEnableChat(record->disableChat());
}

// ---------------------------------------------------------------- device and agent

std::string CommonAppConfig::machineModelName(const std::string& machine) {
    struct Exact {
        const char* machine;
        const char* model;
    };
    // Rows with a model need the whole word to match, so each hardware variant has its own row
    // even where several share one model name. Rows with a null model match by prefix and get
    // their name in the loop below.
    static constexpr Exact kExact[] = {
        {"i386", "ios_Simulator"},     {"x86_64", "ios_Simulator"},   {"iPhone1,1", "iPhone_1G"},
        {"iPhone1,2", "iPhone_3G"},    {"iPhone2,1", "iPhone_3GS"},   {"iPhone3,1", "iPhone_4"},
        {"iPhone3,2", "iPhone_4"},     {"iPhone3,3", "iPhone_4"},     {"iPhone4", nullptr},
        {"iPhone5,1", "iPhone_5"},     {"iPhone5,2", "iPhone_5"},     {"iPhone5,3", "iPhone_5C"},
        {"iPhone6", nullptr},          {"iPod1,1", "iPod_Touch_1G"},  {"iPod2,1", "iPod_Touch_2G"},
        {"iPod3,1", "iPod_Touch_3G"},  {"iPod4,1", "iPod_Touch_4G"},  {"iPod5,1", "iPod_Touch_5G"},
        {"iPad1,1", "iPad_1"},         {"iPad2,1", "iPad_2"},         {"iPad2,2", "iPad_2"},
        {"iPad2,3", "iPad_2"},         {"iPad2,4", "iPad_2"},         {"iPad2,5", "iPad_MINI"},
        {"iPad2,6", "iPad_MINI"},      {"iPad2,7", "iPad_MINI"},      {"iPad3,1", "iPad_3"},
        {"iPad3,2", "iPad_3"},         {"iPad3,3", "iPad_3"},         {"iPad3,4", "iPad_4"},
        {"iPad3,5", "iPad_4"},         {"iPad3,6", "iPad_4"},
    };
    // The rules in order; a null model marks the two prefix rules.
    for (const auto& rule : kExact) {
        // A prefix rule covers a whole family: "iPhone4,1" gives "iPhone_4S" and "iPhone6,2" gives
        // "iPhone_5S".
        if (!rule.model) {
            if (ns::hasPrefix(machine, rule.machine)) {
                // The name is chosen here and not in the table: every prefix row other than
                // "iPhone4" gives "iPhone_5S", so a further prefix row needs its own case. The
                // string_view makes this a comparison of characters, not of pointers.
                return std::string_view(rule.machine) == "iPhone4" ? "iPhone_4S" : "iPhone_5S";
            }
        } else if (machine == rule.machine) {
            return rule.model;
        }
    }
    // A word without a row, such as "iPad4,1", goes on to the caller as it is.
    return machine;
}

std::string CommonAppConfig::getMachine() const {
    std::string machine = BrandSettings::shared()->deviceMachine();
    // The host is asked only when the brand settings give no word. If uname fails too, the word
    // stays empty, matches no rule and comes back empty.
    if (machine.empty()) {
        struct utsname host {};
        if (uname(&host) == 0) machine = host.machine;
    }
    return machineModelName(machine);
}

std::string CommonAppConfig::systemVersionText() {
    auto version = ns::UserDefaults::standardUserDefaults()->stringForKey("SystemVersion");
    // A stored but empty text is treated like a missing one.
    if (!version || version->empty()) return kDefaultSystemVersion;
    return *version;
}

// For example, isPhone false, system version "9.0", model word "iPad2,5", display name "App" and
// version "1.2" give "iPad (9.0; iPad_MINI) App/1.2". The leading word follows the argument alone,
// not the detected model.
std::string CommonAppConfig::getOemUserAgent(bool isPhone) const {
    auto brand = BrandSettings::shared();
    return ns::format("%@ (%@; %@) %@/%@", isPhone ? "iPhone" : "iPad", systemVersionText(), getMachine(),
                      brand->bundleDisplayName(), brand->bundleVersion());
}

bool isDebugBuild() {
    // A version such as "1.2_RC3" counts as a debug build, "1.2" does not.
    return ns::containsString(BrandSettings::shared()->bundleVersion(), "_RC");
}

// ---------------------------------------------------------------- keychain, strings, screen

std::string CommonAppConfig::oemKeyChainDataBase() const {
    return kKeyChainDataBase;
}

std::string CommonAppConfig::oemCustomString(const std::string& key) const {
    return key;
}

double CommonAppConfig::getScreenWidth() {
    return ui::Screen::main().bounds().size.width;
}

double CommonAppConfig::getScreenHeight() {
    return ui::Screen::main().bounds().size.height;
}

// Answers none, not an empty dictionary, so a caller has to test the optional before reading it.
std::optional<CommonAppConfig::DisplayNameDictionary> CommonAppConfig::dictionaryForCurrentPathShowToChange() const {
    return std::nullopt;
}

CommonAppConfig::DisplayNameDictionary CommonAppConfig::dictionaryForCurrentPathShowToChange2() const {
    // The keys begin with the localized folder title, so they match only paths built in the same
    // interface language; the last parts, such as "Photos", are fixed. The dictionary is built
    // anew on each call.
    const std::string myFolder = ns::localizedString(Path::kTitleMyFolder);
    return {
        {ns::appendingPathComponent(myFolder, "Photos"), ns::localizedString(Path::kTitleMyAlbum)},
        {ns::appendingPathComponent(myFolder, "Memo"), ns::localizedString(Path::kTitleMyMemo)},
        {ns::appendingPathComponent(myFolder, "Recorder"), ns::localizedString(Path::kTitleMyRecorder)},
    };
}

// ---------------------------------------------------------------- import list

std::string CommonAppConfig::importFileListPath() {
    return Path::fullPathOfTempFile(kImportFileListName, std::string(Path::kCategoryConfig));
}

std::vector<std::string> CommonAppConfig::importFileArray() const {
    // The copy is made under the lock, so the caller can walk it while other threads change the
    // list.
    std::lock_guard lock(importLock_);
    return importFileArray_;
}

void CommonAppConfig::setImportFileArray(std::vector<std::string> names) {
    // Changes memory only; saveImportFileArray has to follow if the new list is to outlast the
    // process.
    std::lock_guard lock(importLock_);
    importFileArray_ = std::move(names);
}

// Holds importLock_ throughout and therefore calls the Locked helpers: the mutex is not recursive,
// and the public methods would lock it a second time.
void CommonAppConfig::loadImportFileArray() {
    std::lock_guard lock(importLock_);
    importFileArray_.clear();
    auto stored = ns::PropertyList::readFile(importFileListPath());
    if (!stored || !stored->isArray()) {
        // Missing, unreadable or not a list: an empty list, written out at once.
        saveImportFileArrayLocked();
        return;
    }
    for (const auto& entry : *stored->asArray()) {
        // Entries that are not texts are skipped, the rest of the list is still used.
        if (const std::string* name = entry.asString()) importFileArray_.push_back(*name);
    }
    if (importFileArray_.empty()) return;
    // The order matters: the helper walks importFileArray_, so the files go before the list is
    // cleared. If the process ends before the save, the list on disk still names them and the next
    // start tries again.
    deleteImportFilesLocked("");
    importFileArray_.clear();
    saveImportFileArrayLocked();
}

void CommonAppConfig::saveImportFileArray() {
    std::lock_guard lock(importLock_);
    saveImportFileArrayLocked();
}

// The caller must hold importLock_. The whole list is written each time, so the file mirrors
// memory after every successful save.
void CommonAppConfig::saveImportFileArrayLocked() const {
    ns::Value::Array list;
    for (const auto& name : importFileArray_) list.emplace_back(name);
    // In its folder opened inside the home, never through a link. A failed write is not told to
    // the person (the list in memory stays as it is and the next change writes it again).
    const auto xml = ns::PropertyList::xmlFromValue(ns::Value(std::move(list)));
    ns::Error error;
    // The XML is tested first, so a failed conversion is never dereferenced. Mode 0600 lets only
    // the owner read or write the list.
    if (!xml || !ns::writeRecord(importFileListPath(), *xml, mode_t(0600), &error))
        std::fprintf(stderr, "cloud-client: the import list was not saved: %s\n", error.localizedDescription().c_str());
}

void CommonAppConfig::deleteImportFilePath(const std::string& name) {
    if (name.empty()) return;
    std::lock_guard lock(importLock_);
    // Duplicates go together: removing "a" from "a", "b", "a" leaves "b". The file is written even
    // if nothing matched.
    std::erase(importFileArray_, name);
    saveImportFileArrayLocked();
}

// The list's own file is not removed but rewritten as an empty array.
void CommonAppConfig::deleteALLImportFileArrayAndFile() {
    std::lock_guard lock(importLock_);
    importFileArray_.clear();
    saveImportFileArrayLocked();
}

void CommonAppConfig::deleteImportFileArrayWithOut(const std::string& name) {
    std::lock_guard lock(importLock_);
    deleteImportFilesLocked(name);
}

// The caller must hold importLock_. An empty keep spares nothing, which is how the load at
// start-up clears every listed file.
void CommonAppConfig::deleteImportFilesLocked(const std::string& keep) const {
    const std::string inbox = Path::fullPathOfFile(Path::kInboxFolderName);
    for (const auto& entry : importFileArray_) {
        if (!keep.empty() && entry == keep) continue;
        // The names were handed over by other applications: only a plain name inside the inbox
        // is ever deleted.
        if (!Path::isSafeName(entry)) continue;
        const std::string file = ns::appendingPathComponent(inbox, entry);
        // An entry may outlive its file, since the list is not changed here; such an entry is
        // passed over.
        if (Path::fileExistsAtPath(file)) Path::deleteFile(file);
    }
}

// ---------------------------------------------------------------- standard error

bool CommonAppConfig::toRedirectNSLogToFile() const {
    std::lock_guard lock(standardErrorLock_);
    // This is the value last set, not a look at where the descriptor points.
    return toRedirectNSLogToFile_;
}

void CommonAppConfig::setToRedirectNSLogToFile(bool v) {
    std::lock_guard lock(standardErrorLock_);
    // Stops a repeated switch-on from opening another log file.
    if (v == toRedirectNSLogToFile_) return;
    toRedirectNSLogToFile_ = v;
    if (v) {
        // The copy must be taken before dup2 below replaces the descriptor, or the original target
        // could not be restored.
        if (savedStandardError_ == 0) savedStandardError_ = dup(STDERR_FILENO);
        // The name is exact to the second, so two switch-ons within one second share a file, and
        // O_APPEND keeps the earlier lines.
        const std::string name = Path::dateStringWithFormat(kStandardErrorLogDateFormat) + ".log";
        const std::string file = Path::fullPathOfTempFile(name, std::string(Path::kCategoryLog));
        // The stream is moved by its descriptor (as a reopen in "a+" would append), so that a
        // file that cannot be opened leaves standard error where it was; the log is the user's
        // alone.
        const int log = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (log >= 0) {
            // Text still buffered belongs to the old target and is written there before the
            // switch.
            std::fflush(stderr);
            dup2(log, STDERR_FILENO);
            // Standard error now refers to the log by itself, so the extra descriptor can go
            // without closing the file.
            close(log);
        }
    } else {
        // Pushes buffered text into the log before the descriptor moves back.
        std::fflush(stderr);
        // Zero means no copy was kept and a failed dup gives -1; neither can be put back.
        if (savedStandardError_ > 0) {
            dup2(savedStandardError_, STDERR_FILENO);
            // The copy has served once restored; kept open, it would cost one descriptor for each
            // on and off cycle.
            close(savedStandardError_);
        }
        // Zero lets the next switch-on take a fresh copy.
        savedStandardError_ = 0;
    }
}
