/*
 * Keeps the settings and sign-in data of the application in one Fields struct and saves them to
 * two places: ordinary fields go to the record file, secrets go to the protected store. Two
 * tables, persistedFields() and protectedFields(), decide which field goes where, and the reading
 * and writing code walks them. lock_ guards the field values, while saveLock_ and saveStateLock_
 * order the saves. Setters change memory only, so save() has to follow before a change lasts.
 * load() reads the file first and then lets the protected store override the secrets.
 */
#include "Classes/data/ConfigInfo.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "Classes/data/KeyChainSave.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/security/ProtectedStore.h"

// One persisted field of the file: its element name and where it lives; the member's type tells
// how it is written and read.
struct ConfigInfo::PersistedField {
    using Member = std::variant<std::optional<std::string> Fields::*, std::int64_t Fields::*, bool Fields::*>;
    const char* name;
    // A pointer to member rather than an address, so one static table serves every ConfigInfo
    // object. A field of a type outside the three alternatives needs a new alternative here and a
    // matching branch in both the reading and the writing visitor.
    Member member;
};

// The passwords, the authorization and the two ids it is made of that identify the user (user
// key, company id): kept in the protected store, never in the record file.
const std::vector<std::pair<const char*, ConfigInfo::SecretMember>>& ConfigInfo::protectedFields() {
    // Built once, on the first call, and shared by all objects. An entry here is enough for
    // load(), writeOnce() and xmlElement2Entity() to handle the field. The same field must not
    // also be listed in persistedFields(), or its value would go into the record file in clear.
    static const std::vector<std::pair<const char*, SecretMember>> fields = {
        {kUserPassKey, &Fields::userPass},   {kOldPassKey, &Fields::oldPass},
        {kAuthorizationKey, &Fields::authorization}, {kUserKeyKey, &Fields::userKey},
        {kKigyoIDKey, &Fields::kigyoID},
    };
    return fields;
}

const std::vector<ConfigInfo::PersistedField>& ConfigInfo::persistedFields() {
    // The order here is the order of the elements in the file, and each name is part of the file
    // format: after a rename, the value saved under the former name is no longer looked up. The
    // members theNewPass, maxLogCount, isShowRenameDialog and renameDialog stand in neither table,
    // so they live in memory only and are lost when the object goes.
    static const std::vector<PersistedField> fields = {
        {"companyCode", &Fields::companyCode},
        {"userName", &Fields::userName},
        {"firstFace", &Fields::firstFace},
        {"lastLoginTime", &Fields::lastLoginTime},
        {"showDownloadLogOn", &Fields::showDownloadLogOn},
        {"autoFileLockOn", &Fields::autoFileLockOn},
        {"cacheOn", &Fields::cacheOn},
        {"useCustomizedPdfViewer", &Fields::useCustomizedPdfViewer},
        {"information", &Fields::information},
        {"spaceSize", &Fields::spaceSize},
        {"usedSpaceSize", &Fields::usedSpaceSize},
        {"fullName", &Fields::fullName},
        {"deviceID", &Fields::deviceID},
        {"leftRightMode", &Fields::leftRightMode},
        {"uploadFolderOfAlbum", &Fields::uploadFolderOfAlbum},
        {"uploadFolderOfMemo", &Fields::uploadFolderOfMemo},
        {"uploadFolderOfRecorder", &Fields::uploadFolderOfRecorder},
        {"uploadFolderOfFvrt", &Fields::uploadFolderOfFvrt},
        {"savePasswordClient", &Fields::savePasswordClient},
        {"savePasswordServer", &Fields::savePasswordServer},
        {"lastSessionSignOut", &Fields::lastSessionSignOut},
        {"offlineNotifyDifference", &Fields::offlineNotifyDifference},
        {"dateAppKill", &Fields::dateAppKill},
        {"isAutoSignOut", &Fields::isAutoSignOut},
        {"autoSignOutTimeOut", &Fields::autoSignOutTimeOut},
        {"defaultPicSizeSelectedIndex", &Fields::defaultPicSizeSelectedIndex},
        {"defaultRedirectSave", &Fields::defaultRedirectSave},
        {"enabledChangePassword", &Fields::enabledChangePassword},
        {"enableMail", &Fields::enableMail},
        {"webPublishMaxFileSize", &Fields::webPublishMaxFileSize},
        {"webPublishMaxDay", &Fields::webPublishMaxDay},
        {"webPublishMaxCount", &Fields::webPublishMaxCount},
        {"webPublishInitDay", &Fields::webPublishInitDay},
        {"webPublishInitCount", &Fields::webPublishInitCount},
        {"disableAcceptFileFromOtherApp", &Fields::disableAcceptFileFromOtherApp},
        {"disableSendFileToOtherApp", &Fields::disableSendFileToOtherApp},
        {"disableCalendar", &Fields::disableCalendar},
        {"disablePhoneBookAndGroup", &Fields::disablePhoneBookAndGroup},
        {"disableTvOut", &Fields::disableTvOut},
        {"disableAlbum", &Fields::disableAlbum},
        {"disableMemo", &Fields::disableMemo},
        {"disableRecorder", &Fields::disableRecorder},
        {"enablePDFViewer", &Fields::enablePDFViewer},
        {"disablePDFNote", &Fields::disablePDFNote},
        {"disableOffLineLog", &Fields::disableOffLineLog},
        {"disableCallLog", &Fields::disableCallLog},
        {"disableShare", &Fields::disableShare},
        {"firstUseGPS", &Fields::firstUseGPS},
        {"sortType", &Fields::sortType},
        {"personalConfidentialInfoShowed", &Fields::personalConfidentialInfoShowed},
        {"fontTypeSetting", &Fields::fontTypeSetting},
        {"disableOfflineBriefCase", &Fields::disableOfflineBriefCase},
        {"enableOfflineBriefCase", &Fields::enableOfflineBriefCase},
        {"timeOfflineBriefCase", &Fields::timeOfflineBriefCase},
        {"enableMustCallRecording", &Fields::enableMustCallRecording},
        {"isOfflineBriefCaseDownloading", &Fields::isOfflineBriefCaseDownloading},
        {"isUserLogining", &Fields::isUserLogining},
        {"disableBinder", &Fields::disableBinder},
        {"disableChat", &Fields::disableChat},
        {"enableNotification", &Fields::enableNotification},
        {"mainMenuStyleLocal", &Fields::mainMenuStyleLocal},
        {"isFirstEnterSaaS204", &Fields::isFirstEnterSaaS204},
    };
    return fields;
}

// The getter's name is also the name of the member in Fields, so the two must match. The getter
// returns a copy made under lock_, and the setter moves its by-value argument in. Each call locks
// on its own: after setUserName and then setUserPass, another thread, or a save, may see the new
// name together with the former password.
#define CONFIG_FIELD(Type, getter, setter) \
    Type ConfigInfo::getter() const {      \
        std::lock_guard lock(lock_);       \
        return fields_.getter;             \
    }                                      \
    void ConfigInfo::setter(Type value) {  \
        std::lock_guard lock(lock_);       \
        fields_.getter = std::move(value); \
    }

// An accessor pair here does not make a field persistent; for that it also needs an entry in one
// of the two tables above.
CONFIG_FIELD(std::optional<std::string>, companyCode, setCompanyCode)
CONFIG_FIELD(std::optional<std::string>, userName, setUserName)
CONFIG_FIELD(std::optional<std::string>, userPass, setUserPass)
CONFIG_FIELD(std::optional<std::string>, oldPass, setOldPass)
CONFIG_FIELD(std::int64_t, firstFace, setFirstFace)
CONFIG_FIELD(std::optional<std::string>, lastLoginTime, setLastLoginTime)
CONFIG_FIELD(std::int64_t, showDownloadLogOn, setShowDownloadLogOn)
CONFIG_FIELD(std::int64_t, autoFileLockOn, setAutoFileLockOn)
CONFIG_FIELD(std::int64_t, cacheOn, setCacheOn)
CONFIG_FIELD(bool, useCustomizedPdfViewer, setUseCustomizedPdfViewer)
CONFIG_FIELD(std::optional<std::string>, information, setInformation)
CONFIG_FIELD(std::optional<std::string>, spaceSize, setSpaceSize)
CONFIG_FIELD(std::optional<std::string>, usedSpaceSize, setUsedSpaceSize)
CONFIG_FIELD(std::optional<std::string>, fullName, setFullName)
CONFIG_FIELD(std::optional<std::string>, userKey, setUserKey)
CONFIG_FIELD(std::optional<std::string>, kigyoID, setKigyoID)
CONFIG_FIELD(std::optional<std::string>, authorization, setAuthorization)
CONFIG_FIELD(std::optional<std::string>, deviceID, setDeviceID)
CONFIG_FIELD(std::int64_t, leftRightMode, setLeftRightMode)
CONFIG_FIELD(std::optional<std::string>, uploadFolderOfAlbum, setUploadFolderOfAlbum)
CONFIG_FIELD(std::optional<std::string>, uploadFolderOfMemo, setUploadFolderOfMemo)
CONFIG_FIELD(std::optional<std::string>, uploadFolderOfRecorder, setUploadFolderOfRecorder)
CONFIG_FIELD(std::optional<std::string>, uploadFolderOfFvrt, setUploadFolderOfFvrt)
CONFIG_FIELD(bool, savePasswordClient, setSavePasswordClient)
CONFIG_FIELD(bool, savePasswordServer, setSavePasswordServer)
CONFIG_FIELD(bool, lastSessionSignOut, setLastSessionSignOut)
CONFIG_FIELD(bool, offlineNotifyDifference, setOfflineNotifyDifference)
CONFIG_FIELD(std::optional<std::string>, dateAppKill, setDateAppKill)
CONFIG_FIELD(bool, isAutoSignOut, setIsAutoSignOut)
CONFIG_FIELD(std::int64_t, autoSignOutTimeOut, setAutoSignOutTimeOut)
CONFIG_FIELD(std::int64_t, defaultPicSizeSelectedIndex, setDefaultPicSizeSelectedIndex)
CONFIG_FIELD(bool, defaultRedirectSave, setDefaultRedirectSave)
CONFIG_FIELD(bool, enabledChangePassword, setEnabledChangePassword)
CONFIG_FIELD(bool, enableMail, setEnableMail)
CONFIG_FIELD(std::int64_t, webPublishMaxFileSize, setWebPublishMaxFileSize)
CONFIG_FIELD(std::int64_t, webPublishMaxDay, setWebPublishMaxDay)
CONFIG_FIELD(std::int64_t, webPublishMaxCount, setWebPublishMaxCount)
CONFIG_FIELD(std::int64_t, webPublishInitDay, setWebPublishInitDay)
CONFIG_FIELD(std::int64_t, webPublishInitCount, setWebPublishInitCount)
CONFIG_FIELD(bool, disableAcceptFileFromOtherApp, setDisableAcceptFileFromOtherApp)
CONFIG_FIELD(bool, disableSendFileToOtherApp, setDisableSendFileToOtherApp)
CONFIG_FIELD(std::int64_t, disableCalendar, setDisableCalendar)
CONFIG_FIELD(std::int64_t, disablePhoneBookAndGroup, setDisablePhoneBookAndGroup)
CONFIG_FIELD(std::int64_t, disableTvOut, setDisableTvOut)
CONFIG_FIELD(std::int64_t, disableAlbum, setDisableAlbum)
CONFIG_FIELD(std::int64_t, disableMemo, setDisableMemo)
CONFIG_FIELD(std::int64_t, disableRecorder, setDisableRecorder)
CONFIG_FIELD(bool, enablePDFViewer, setEnablePDFViewer)
CONFIG_FIELD(bool, disablePDFNote, setDisablePDFNote)
CONFIG_FIELD(bool, disableOffLineLog, setDisableOffLineLog)
CONFIG_FIELD(bool, disableCallLog, setDisableCallLog)
CONFIG_FIELD(bool, disableShare, setDisableShare)
CONFIG_FIELD(bool, firstUseGPS, setFirstUseGPS)
CONFIG_FIELD(std::int64_t, sortType, setSortType)
CONFIG_FIELD(bool, personalConfidentialInfoShowed, setPersonalConfidentialInfoShowed)
CONFIG_FIELD(std::int64_t, fontTypeSetting, setFontTypeSetting)
CONFIG_FIELD(bool, disableOfflineBriefCase, setDisableOfflineBriefCase)
CONFIG_FIELD(bool, enableOfflineBriefCase, setEnableOfflineBriefCase)
CONFIG_FIELD(std::int64_t, timeOfflineBriefCase, setTimeOfflineBriefCase)
CONFIG_FIELD(std::int64_t, enableMustCallRecording, setEnableMustCallRecording)
CONFIG_FIELD(bool, isOfflineBriefCaseDownloading, setIsOfflineBriefCaseDownloading)
CONFIG_FIELD(std::int64_t, isUserLogining, setIsUserLogining)
CONFIG_FIELD(std::int64_t, disableBinder, setDisableBinder)
CONFIG_FIELD(std::int64_t, disableChat, setDisableChat)
CONFIG_FIELD(std::int64_t, enableNotification, setEnableNotification)
CONFIG_FIELD(std::int64_t, mainMenuStyleLocal, setMainMenuStyleLocal)
CONFIG_FIELD(bool, isFirstEnterSaaS204, setIsFirstEnterSaaS204)
CONFIG_FIELD(std::optional<std::string>, theNewPass, setTheNewPass)
CONFIG_FIELD(std::int64_t, maxLogCount, setMaxLogCount)
CONFIG_FIELD(bool, isShowRenameDialog, setIsShowRenameDialog)

#undef CONFIG_FIELD

ConfigInfo::ConfigInfo() : ConfigInfo(Setup{}) {}

// Both the store and the item name can be given by the caller, and each falls back on its own: a
// null store becomes the default store, and an empty item name is built from the key chain name, a
// dot and the entity name. If the resulting name differs from that of an earlier run, load() looks
// under the new name and does not find the secrets saved before.
ConfigInfo::ConfigInfo(Setup setup)
    : defaultFirstFace_(setup.defaultFirstFace),
      protectedStore_(setup.protectedStore ? std::move(setup.protectedStore)
                                           : ns::ProtectedStore::defaultStore()),
      protectedItemName_(setup.protectedItemName.empty()
                             ? KeyChainSave::oemKeyChainDBName() + "." + kEntityName
                             : setup.protectedItemName) {
    setEntityName(std::string(kEntityName));
    // The fields are set without lock_, since no other thread can know the object while it is
    // being built. The default for firstFace is kept in defaultFirstFace_ as well, because
    // xmlElement2Entity() needs it again after the field itself may have changed.
    fields_.showDownloadLogOn = setup.configReferenceLogDefault ? 1 : 0;
    fields_.firstFace = setup.defaultFirstFace;
}

ConfigInfo::~ConfigInfo() = default;

// The record does not keep the dialog alive. A caller has to lock the returned pointer and check
// it, as the dialog may be gone by then.
std::weak_ptr<ui::AlertController> ConfigInfo::renameDialog() const {
    std::lock_guard lock(lock_);
    return fields_.renameDialog;
}

void ConfigInfo::setRenameDialog(std::weak_ptr<ui::AlertController> dialog) {
    std::lock_guard lock(lock_);
    fields_.renameDialog = std::move(dialog);
}

// The number of saves inside save() past its first check: 0 when idle, 1 while one is writing, 2
// when a second one waits behind it. It is guarded by saveStateLock_ and not by lock_, so asking
// for it does not wait for field access.
std::int64_t ConfigInfo::syncCount() const {
    std::lock_guard lock(saveStateLock_);
    return syncCount_;
}

// The observer runs at the start of each writeOnce(), on the thread that saves. A write that has
// already copied the former observer still calls that one.
void ConfigInfo::setWriteObserver(std::function<void()> observer) {
    std::lock_guard lock(lock_);
    writeObserver_ = std::move(observer);
}

// Copies all the fields under a single lock, so the values belong to one moment, which a row of
// getter calls could not promise. The callers then work on the copy without holding lock_.
ConfigInfo::Fields ConfigInfo::snapshot() const {
    std::lock_guard lock(lock_);
    return fields_;
}

// The secrets are not written here, because the loop goes through persistedFields() only. The
// values come from one snapshot, so setters running on other threads meanwhile cannot mix two
// states in the element.
void ConfigInfo::appendEntityFields(ns::XmlNode element) const {
    VarnholtEntity::appendEntityFields(element);
    const Fields values = snapshot();
    for (const PersistedField& field : persistedFields()) {
        std::visit(
            [&](auto member) {
                using Value = std::decay_t<decltype(values.*member)>;
                // The type of the member selects the form at compile time. A text is passed on as
                // an optional, so the helper is told of a missing value, while a bool and an
                // integer share the integer form: true is written as 1 and false as 0.
                if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
                    VHCommon::addChildElementString(element, field.name, values.*member);
                } else {
                    VHCommon::addChildElementInteger(element, field.name,
                                                     static_cast<std::int64_t>(values.*member));
                }
            },
            field.member);
    }
}

void ConfigInfo::xmlElement2Entity(ns::XmlNode element) {
    {
        // The lock is held over the whole read, so no getter sees a record that is half former and
        // half new values. The block ends before the call to the base class, which therefore runs
        // without lock_.
        std::lock_guard lock(lock_);
        for (const PersistedField& field : persistedFields()) {
            std::visit(
                [&](auto member) {
                    // A reference, not a copy: the same name supplies the current value as the
                    // fallback and receives the result. Reading an element that lacks some
                    // children thus changes only the fields it does carry, apart from firstFace,
                    // which is treated separately below.
                    auto& value = fields_.*member;
                    using Value = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
                        value = VHCommon::parserElementString(element, field.name, value);
                    } else if constexpr (std::is_same_v<Value, bool>) {
                        // Any number other than 0 counts as true. A stored 2 is read as true and
                        // goes out as 1 at the next write.
                        value = VHCommon::parserElementInteger(element, field.name, value ? 1 : 0) != 0;
                    } else {
                        value = VHCommon::parserElementInteger(element, field.name, value);
                    }
                },
                field.member);
        }
        // firstFace falls back to the build configuration's value, not to the current one.
        if (!element.firstChildElement("firstFace")) fields_.firstFace = defaultFirstFace_;
        // A file of an older version may still hold secrets in clear; they count only where the
        // protected store has none (see load()).
        for (auto [key, member] : protectedFields()) {
            // A secret taken from the file stays in memory until a save puts it into the protected
            // store. As persistedFields() has no entry for it, writing the record does not put the
            // element back.
            if (element.firstChildElement(key)) fields_.*member = element.firstChildElement(key).text();
        }
    }
    VarnholtEntity::xmlElement2Entity(element);
}

// The order matters: the file is read first, so that secrets from the protected store replace
// those the file may have supplied. The result speaks for the file alone. A store without the item
// does not turn it into a failure, and secrets found there are applied even when reading the file
// failed.
bool ConfigInfo::load() {
    const bool loaded = VarnholtEntity::load();
    // The store is asked before lock_ is taken, so getters and setters on other threads need not
    // wait for it.
    auto secrets = protectedStore_->load(protectedItemName_);
    if (!secrets) return loaded;
    std::lock_guard lock(lock_);
    for (auto [key, member] : protectedFields()) {
        auto found = secrets->find(key);
        // A key that is missing or holds something other than a string leaves the field as it is.
        // If the store has only the user key, for example, an old password read from the file
        // remains in place.
        if (found != secrets->end() && found->second.isString()) fields_.*member = *found->second.asString();
    }
    return loaded;
}

// Does one complete write: observer, protected store, then file. It does no ordering of its own;
// save() calls it with saveLock_ held, so two writes cannot overlap.
bool ConfigInfo::writeOnce() {
    std::function<void()> observer;
    Fields values;
    {
        std::lock_guard lock(lock_);
        observer = writeObserver_;
        values = fields_;
    }
    // Called after lock_ is released, so the observer may use the getters and setters. The secrets
    // below come from the copy taken before it ran, so a secret it sets is not in this write's
    // dictionary.
    if (observer) observer();
    ns::Value::Dictionary secrets;
    for (auto [key, member] : protectedFields()) {
        // The dictionary is built afresh for each write, and a field without a value gets no
        // entry. An empty text does count as a value and is stored.
        if (values.*member) secrets[key] = ns::Value(*(values.*member));
    }
    // With the flag set, the password is stored only if both the client and the server setting
    // allow it: client true and server false drops it. Only the dictionary entry goes; the
    // password in memory stays usable, and the old password and the other secrets are still
    // stored.
    if (storeUserPassOnlyWhenAllowed_.load() && !(values.savePasswordClient && values.savePasswordServer))
        secrets.erase(kUserPassKey);
    // A failed write of the secrets is not fatal: the file is written all the same.
    protectedStore_->replace(protectedItemName_, secrets);
    return VarnholtEntity::save();
}

// Merges saves that come close together. Say A is writing and B waits on saveLock_, so the count
// is 2. C then only sets the mark and returns. When A is done, it sees the count of 2 and leaves
// the work to B, which copies the fields after getting the lock and so writes C's changes too. For
// C, true means that the write was handed on, not that it has succeeded.
bool ConfigInfo::save() {
    {
        std::lock_guard lock(saveStateLock_);
        if (syncCount_ >= 2) {
            dirty_ = true;  // the writer inside writes once more and answers for it
            return true;
        }
        // Counted before waiting for saveLock_, so that later callers and the running writer can
        // see that a save is waiting.
        ++syncCount_;
    }
    // Held until the function returns, over all rounds of the loop. saveStateLock_ is taken only
    // for short moments, which lets a caller that finds two saves ahead return without waiting for
    // the write.
    std::lock_guard writing(saveLock_);
    bool written = false;
    for (;;) {
        {
            std::lock_guard lock(saveStateLock_);
            // Cleared before writeOnce() copies the fields. A mark set during the write then
            // survives to the check below; clearing it afterwards would lose changes that came too
            // late for the copy.
            dirty_ = false;
        }
        written = writeOnce();
        // The check and the decrement happen under one hold of this lock. Otherwise a caller could
        // still count this writer, set the mark and return just after the writer had decided to
        // stop.
        std::lock_guard lock(saveStateLock_);
        // Once more only when a skipped save marked the record and no save waits to write after
        // this one (a waiting save takes the fields only when it gets the lock).
        if (!dirty_ || syncCount_ >= 2) {
            --syncCount_;
            break;
        }
    }
    // The outcome of the last round; an earlier round's failure is replaced by the result of the
    // one after it.
    return written;
}

std::vector<DescriptionBuilder::Field> ConfigInfo::descriptionFields() const {
    // The field values come from one snapshot, but iruFlag() and syncCount() at the end of the
    // list are asked live and may belong to a slightly later moment.
    const Fields f = snapshot();
    // Holding the shared pointer keeps the dialog alive until its address has been taken; if the
    // dialog is already gone, the address is null.
    auto dialog = f.renameDialog.lock();
    // This list is kept by hand and not derived from the two tables. It also covers the protected
    // fields and those held in memory only, so a new member of Fields needs its own line here to
    // show up in the description.
    return {
        DescriptionBuilder::string("companyCode", f.companyCode),
        DescriptionBuilder::string("userName", f.userName),
        DescriptionBuilder::string("userPass", f.userPass),
        DescriptionBuilder::string("oldPass", f.oldPass),
        DescriptionBuilder::integer("firstFace", f.firstFace),
        DescriptionBuilder::string("lastLoginTime", f.lastLoginTime),
        DescriptionBuilder::integer("showDownloadLogOn", f.showDownloadLogOn),
        DescriptionBuilder::integer("autoFileLockOn", f.autoFileLockOn),
        DescriptionBuilder::integer("cacheOn", f.cacheOn),
        DescriptionBuilder::boolean("useCustomizedPdfViewer", f.useCustomizedPdfViewer),
        DescriptionBuilder::string("information", f.information),
        DescriptionBuilder::string("spaceSize", f.spaceSize),
        DescriptionBuilder::string("usedSpaceSize", f.usedSpaceSize),
        DescriptionBuilder::string("fullName", f.fullName),
        DescriptionBuilder::string("userKey", f.userKey),
        DescriptionBuilder::string("kigyoID", f.kigyoID),
        DescriptionBuilder::string("authorization", f.authorization),
        DescriptionBuilder::string("deviceID", f.deviceID),
        DescriptionBuilder::integer("leftRightMode", f.leftRightMode),
        DescriptionBuilder::string("uploadFolderOfAlbum", f.uploadFolderOfAlbum),
        DescriptionBuilder::string("uploadFolderOfMemo", f.uploadFolderOfMemo),
        DescriptionBuilder::string("uploadFolderOfRecorder", f.uploadFolderOfRecorder),
        DescriptionBuilder::string("uploadFolderOfFvrt", f.uploadFolderOfFvrt),
        DescriptionBuilder::boolean("savePasswordClient", f.savePasswordClient),
        DescriptionBuilder::boolean("savePasswordServer", f.savePasswordServer),
        DescriptionBuilder::boolean("lastSessionSignOut", f.lastSessionSignOut),
        DescriptionBuilder::boolean("offlineNotifyDifference", f.offlineNotifyDifference),
        DescriptionBuilder::string("dateAppKill", f.dateAppKill),
        DescriptionBuilder::boolean("isAutoSignOut", f.isAutoSignOut),
        DescriptionBuilder::integer("autoSignOutTimeOut", f.autoSignOutTimeOut),
        DescriptionBuilder::integer("defaultPicSizeSelectedIndex", f.defaultPicSizeSelectedIndex),
        DescriptionBuilder::boolean("defaultRedirectSave", f.defaultRedirectSave),
        DescriptionBuilder::boolean("enabledChangePassword", f.enabledChangePassword),
        DescriptionBuilder::boolean("enableMail", f.enableMail),
        DescriptionBuilder::integer("webPublishMaxFileSize", f.webPublishMaxFileSize),
        DescriptionBuilder::integer("webPublishMaxDay", f.webPublishMaxDay),
        DescriptionBuilder::integer("webPublishMaxCount", f.webPublishMaxCount),
        DescriptionBuilder::integer("webPublishInitDay", f.webPublishInitDay),
        DescriptionBuilder::integer("webPublishInitCount", f.webPublishInitCount),
        DescriptionBuilder::boolean("disableAcceptFileFromOtherApp", f.disableAcceptFileFromOtherApp),
        DescriptionBuilder::boolean("disableSendFileToOtherApp", f.disableSendFileToOtherApp),
        DescriptionBuilder::integer("disableCalendar", f.disableCalendar),
        DescriptionBuilder::integer("disablePhoneBookAndGroup", f.disablePhoneBookAndGroup),
        DescriptionBuilder::integer("disableTvOut", f.disableTvOut),
        DescriptionBuilder::integer("disableAlbum", f.disableAlbum),
        DescriptionBuilder::integer("disableMemo", f.disableMemo),
        DescriptionBuilder::integer("disableRecorder", f.disableRecorder),
        DescriptionBuilder::boolean("enablePDFViewer", f.enablePDFViewer),
        DescriptionBuilder::boolean("disablePDFNote", f.disablePDFNote),
        DescriptionBuilder::boolean("disableOffLineLog", f.disableOffLineLog),
        DescriptionBuilder::boolean("disableCallLog", f.disableCallLog),
        DescriptionBuilder::boolean("disableShare", f.disableShare),
        DescriptionBuilder::boolean("firstUseGPS", f.firstUseGPS),
        DescriptionBuilder::integer("sortType", f.sortType),
        DescriptionBuilder::boolean("personalConfidentialInfoShowed", f.personalConfidentialInfoShowed),
        DescriptionBuilder::integer("fontTypeSetting", f.fontTypeSetting),
        DescriptionBuilder::boolean("disableOfflineBriefCase", f.disableOfflineBriefCase),
        DescriptionBuilder::boolean("enableOfflineBriefCase", f.enableOfflineBriefCase),
        DescriptionBuilder::integer("timeOfflineBriefCase", f.timeOfflineBriefCase),
        DescriptionBuilder::integer("enableMustCallRecording", f.enableMustCallRecording),
        DescriptionBuilder::boolean("isOfflineBriefCaseDownloading", f.isOfflineBriefCaseDownloading),
        DescriptionBuilder::integer("isUserLogining", f.isUserLogining),
        DescriptionBuilder::integer("disableBinder", f.disableBinder),
        DescriptionBuilder::integer("disableChat", f.disableChat),
        DescriptionBuilder::integer("enableNotification", f.enableNotification),
        DescriptionBuilder::integer("mainMenuStyleLocal", f.mainMenuStyleLocal),
        DescriptionBuilder::boolean("isFirstEnterSaaS204", f.isFirstEnterSaaS204),
        DescriptionBuilder::string("theNewPass", f.theNewPass),
        DescriptionBuilder::integer("maxLogCount", f.maxLogCount),
        DescriptionBuilder::boolean("isShowRenameDialog", f.isShowRenameDialog),
        DescriptionBuilder::objectAddress("renameDialog", "AlertController", dialog.get()),
        DescriptionBuilder::integer("iruFlag", iruFlag()),
        DescriptionBuilder::integer("syncCount", syncCount()),
    };
}
