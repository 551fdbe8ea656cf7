#include "platform/security/ProtectedStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/foundation/DamagedFiles.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/RecordFiles.h"

namespace ns {

namespace {

constexpr const char* kItemsKey = "items";
constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// One mutex per store file, shared by every object of the process that uses that file.
std::mutex& mutexFor(const std::string& path) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> registry;
    std::lock_guard lock(registryMutex);
    auto& slot = registry[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

void setError(Error* error, int code, const std::string& what) {
    if (!error) return;
    error->domain = "NSPOSIXErrorDomain";
    error->code = code;
    error->userInfo = Value::dictionary({{kLocalizedDescriptionKey, Value(what)}});
}

// The store's lock: the process-wide mutex of the file, then an advisory lock on the lock file
// against other processes (when it cannot be taken, the mutex alone serialises this process).
class StoreLock {
public:
    // The lock file lies in the store's folder opened as its record is (no part of the path
    // below the home followed through a link); a folder that is a file or a link gets none here,
    // and the store's write sets it aside and makes it anew.
    StoreLock(const std::string& directory, const std::string& path) : guard_(mutexFor(path)) {
        Error error;
        int folder = FileManager::openRecordFolder(path, &error);
        if (folder < 0 && error.code == ENOENT) {
            FileManager::createDirectory(directory, true, kFolderMode);
            folder = FileManager::openRecordFolder(path, &error);
        }
        if (folder >= 0) {
            const std::string name = path.substr(path.rfind('/') + 1) + ".lock";
            fd_ = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode);
            ::close(folder);
        }
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

// The most the store's file holds: its items are a few short texts each.
constexpr std::uint64_t kMaxStoreBytes = 4u << 20;
constexpr const char* kMessageStoreReset = "message_protected_store_reset";

// Reads every item (lock held). A missing file is an empty store. A file that is no whole store
// (not an archive of items, no regular file, a link, too large) is kept aside and said, and the
// store starts afresh; one whose archive holds items of another kind reads as the items that are
// dictionaries. False only when the file exists but the system would not read it (no permission,
// an I/O error): then nothing may be written over it.
bool readItems(const std::string& path, Value::Dictionary& items, Error* error) {
    items.clear();
    auto read = FileManager::readRecord(path, kMaxStoreBytes);
    if (read.state == FileManager::RecordState::kMissing) return true;
    if (read.state == FileManager::RecordState::kFailed) {
        if (error) *error = read.error;
        return false;
    }
    Value stored;
    if (read.state == FileManager::RecordState::kRead) {
        if (auto unarchiver = KeyedUnarchiver::forReadingWithData(read.bytes)) {
            stored = unarchiver->decodeValue(kItemsKey);
            if (unarchiver->failed()) stored = Value();
        }
    }
    if (!stored.isDictionary()) {
        DamagedFiles::setAsideAndTell(read.damagedPath, kMessageStoreReset);
        return true;
    }
    for (const auto& [name, value] : *stored.asDictionary()) {
        if (value.isDictionary()) items.emplace(name, value);
    }
    return true;
}

bool writeItems(const std::string& path, const Value::Dictionary& items, Error* error) {
    KeyedArchiver archiver;
    archiver.encodeValue(Value(items), kItemsKey);
    auto bytes = archiver.finishEncoding();
    if (!bytes) {
        setError(error, EINVAL, "the protected store's content cannot be archived");
        return false;
    }
    // In its folder opened inside the home: never written through a link to somewhere else.
    return writeRecord(path, *bytes, kFileMode, error);
}

std::mutex& defaultStoreMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ProtectedStore>& defaultStoreSlot() {
    static std::shared_ptr<ProtectedStore> store;
    return store;
}

}  // namespace

std::shared_ptr<ProtectedStore> ProtectedStore::defaultStore() {
    std::lock_guard lock(defaultStoreMutex());
    auto& slot = defaultStoreSlot();
    if (!slot) slot = std::make_shared<ProtectedStore>();
    return slot;
}

void ProtectedStore::resetDefaultStore() {
    std::lock_guard lock(defaultStoreMutex());
    defaultStoreSlot().reset();
}

ProtectedStore::ProtectedStore(const std::string& directory)
    : directory_(directory.empty() ? joinPath(FileManager::libraryDirectory(), kFolderName) : directory),
      path_(joinPath(directory_, kFileName)) {}

std::optional<Value::Dictionary> ProtectedStore::load(const std::string& item, Error* error) const {
    StoreLock lock(directory_, path_);
    Value::Dictionary items;
    if (!readItems(path_, items, error)) return std::nullopt;
    auto found = items.find(item);
    if (found == items.end()) return std::nullopt;
    return *found->second.asDictionary();
}

bool ProtectedStore::save(const std::string& item, const Value::Dictionary& entries, Error* error) {
    StoreLock lock(directory_, path_);
    Value::Dictionary items;
    if (!readItems(path_, items, error)) return false;
    Value& stored = items[item];
    Value::Dictionary& merged = stored.mutableDictionary();
    for (const auto& [key, value] : entries) merged[key] = value;
    return writeItems(path_, items, error);
}

bool ProtectedStore::replace(const std::string& item, const Value::Dictionary& entries, Error* error) {
    StoreLock lock(directory_, path_);
    Value::Dictionary items;
    if (!readItems(path_, items, error)) return false;
    if (entries.empty()) {
        if (items.erase(item) == 0) return true;
    } else {
        items[item] = Value(entries);
    }
    return writeItems(path_, items, error);
}

bool ProtectedStore::deleteItem(const std::string& item, Error* error) {
    StoreLock lock(directory_, path_);
    Value::Dictionary items;
    if (!readItems(path_, items, error)) return false;
    if (items.erase(item) == 0) return true;
    return writeItems(path_, items, error);
}

bool ProtectedStore::deleteKey(const std::string& item, const std::string& key, Error* error) {
    if (key.empty()) return true;
    StoreLock lock(directory_, path_);
    Value::Dictionary items;
    if (!readItems(path_, items, error)) return false;
    auto found = items.find(item);
    if (found == items.end() || !found->second.contains(key)) return true;
    found->second.remove(key);
    return writeItems(path_, items, error);
}

}  // namespace ns
