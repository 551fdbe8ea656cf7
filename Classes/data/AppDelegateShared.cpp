/*
 * Holds the shared state of the application behind one mutex, with the session flags kept as
 * atomics outside it. Object fields get locked getter and setter pairs, and the upload list and
 * thumbnail table have their own locked operations. Writes to the user defaults take no lock but
 * raise a flag around the write, by which observers can tell the application's own changes from
 * outside ones.
 */
#include "Classes/data/AppDelegateShared.h"

#include <algorithm>
#include <utility>

#include "CloudServiceSDK/CloudService/LockedField.h"
#include "platform/foundation/UserDefaults.h"

CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<AppConfig>, config, setConfig, config_)
CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<CalendarDataManager>, calDataManger, setCalDataManger,
                calDataManger_)
CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<ConfigInfo>, configDefine, setConfigDefine, configDefine_)
CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<CloudService>, cloudSrv, setCloudSrv, cloudSrv_)
CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<Settings>, settings, setSettings, settings_)
CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<ui::Window>, window, setWindow, window_)
CC_LOCKED_FIELD(AppDelegateShared, std::shared_ptr<CloudServiceCommand>, currentCmd, setCurrentCmd, currentCmd_)
CC_LOCKED_FIELD(AppDelegateShared, std::optional<std::string>, importedFileURL, setImportedFileURL,
                importedFileURL_)
CC_LOCKED_FIELD(AppDelegateShared, std::optional<ns::Date>, activeDate, setActiveDate, activeDate_)

void AppDelegateShared::setIsLoginView(bool v) {
    // The atomic goes first, so an observer called during the write below already reads the new
    // value from isLoginView().
    isLoginView_.store(v);
    setCommonStandardUserDefaultsObject(ns::Value(v), kIsLoginViewKey);
}

void AppDelegateShared::setCommonStandardUserDefaultsObject(const ns::Value& value, const std::string& key) {
    // The flag has to be up before setObject(), whose notification arrives inside that call, and
    // stays up until synchronize() has returned. Raised later, the settings observer would take
    // this write for an outside change.
    commonSettings_.store(true);
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObject(value, key);
    defaults->synchronize();
    commonSettings_.store(false);
}

void AppDelegateShared::removeObjectCommonStandardUserDefaultsKey(const std::string& key) {
    // Same bracket as for storing, since removing a key is also a change that observers hear of.
    commonSettings_.store(true);
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(key);
    defaults->synchronize();
    commonSettings_.store(false);
}

std::vector<std::string> AppDelegateShared::uploadingFileArray() const {
    std::lock_guard lock(lock_);
    // The copy is made under the lock, so a caller can loop over it while other threads add or
    // remove paths.
    return uploadingFileArray_;
}

void AppDelegateShared::addUploadingFile(const std::string& path) {
    std::lock_guard lock(lock_);
    // Duplicates are kept: a path added twice has two entries, and a single removeUploadingFile()
    // clears both.
    uploadingFileArray_.push_back(path);
}

void AppDelegateShared::removeUploadingFile(const std::string& path) {
    std::lock_guard lock(lock_);
    std::erase(uploadingFileArray_, path);
}

bool AppDelegateShared::isUploading(const std::string& path) const {
    std::lock_guard lock(lock_);
    return std::find(uploadingFileArray_.begin(), uploadingFileArray_.end(), path) != uploadingFileArray_.end();
}

std::optional<std::string> AppDelegateShared::thumbnailImageName(const std::string& remotePath) const {
    std::lock_guard lock(lock_);
    // Uses find() because operator[] would insert an empty name for an unknown path, and cannot be
    // called on a const map.
    auto it = thumbnailImageTable_.find(remotePath);
    if (it == thumbnailImageTable_.end()) return std::nullopt;
    return it->second;
}

void AppDelegateShared::setThumbnailImageName(const std::string& remotePath, const std::string& name) {
    std::lock_guard lock(lock_);
    thumbnailImageTable_[remotePath] = name;
}

void AppDelegateShared::removeAllThumbnailImageNames() {
    std::lock_guard lock(lock_);
    thumbnailImageTable_.clear();
}
