#include "CloudServiceSDK/CloudService/SharedFolderIdMaps.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/foundation/UserDefaults.h"

namespace {

using Dictionary = ns::Value::Dictionary;

// What an entry takes of the record: its path, its value's texts and the markup around them.
constexpr std::size_t kEntryMarkupBytes = 64;

std::size_t idMapValueBytes(const ns::Value& value) {
    if (const std::string* text = value.asString()) return text->size();
    std::size_t bytes = 0;
    if (const Dictionary* dictionary = value.asDictionary()) {
        for (const auto& [key, item] : *dictionary) bytes += key.size() + idMapValueBytes(item) + kEntryMarkupBytes;
    }
    return bytes;
}

std::size_t idMapEntryBytes(const std::string& path, const ns::Value& value) {
    return path.size() + idMapValueBytes(value) + kEntryMarkupBytes;
}

std::size_t idMapBytes(const Dictionary& map) {
    std::size_t bytes = 0;
    for (const auto& [path, value] : map) bytes += idMapEntryBytes(path, value);
    return bytes;
}

struct IdMapStore {
    std::mutex lock;
    std::shared_ptr<ns::UserDefaults> record;
    std::size_t writes = 0;
};

IdMapStore& idMapStore() {
    static IdMapStore* store = new IdMapStore;  // never destroyed: used until the process ends
    return *store;
}

// The maps of both keys out of a dictionary of the record's shape, within the bounds.
Dictionary boundedIdMap(const Dictionary& map, std::size_t room) {
    Dictionary kept;
    std::size_t bytes = 0;
    for (const auto& [path, value] : map) {
        if (path.size() > SharedFolderIdMaps::kMaxPathBytes) continue;
        const std::size_t entry = idMapEntryBytes(path, value);
        if (bytes + entry > room) continue;
        bytes += entry;
        kept.emplace(path, value);
    }
    return kept;
}

// The record of the current preferences folder (lock held): opened on first use and when the folder
// changed, taking over maps an earlier version kept in the preferences.
ns::UserDefaults& idMapRecord(IdMapStore& store) {
    const std::string domain = ns::UserDefaults::applicationDomain() + SharedFolderIdMaps::kDomainSuffix;
    const std::string folder = ns::UserDefaults::preferencesDirectory();
    if (store.record && store.record->domain() == domain && store.record->filePath().rfind('/') == folder.size() &&
        store.record->filePath().compare(0, folder.size(), folder) == 0)
        return *store.record;
    store.record = std::make_shared<ns::UserDefaults>(domain);
    auto preferences = ns::UserDefaults::standardUserDefaults();
    std::vector<const char*> legacyKeys;
    std::size_t room = SharedFolderIdMaps::kMaxBytes;
    for (const char* key : {SharedFolderIdMaps::kACLFolderKey, SharedFolderIdMaps::kVirtualFolderKey}) {
        const auto legacy = preferences->dictionaryForKey(key);
        if (!legacy) continue;
        legacyKeys.push_back(key);
        if (store.record->dictionaryForKey(key)) continue;
        Dictionary kept = boundedIdMap(*legacy, room);
        room -= std::min(room, idMapBytes(kept));
        if (!kept.empty()) store.record->setObject(ns::Value(std::move(kept)), key);
    }
    // The preferences lose the maps only once the record holds them on disk; where the record
    // cannot be written they stay there, to be moved at the next start.
    if (!legacyKeys.empty() && store.record->synchronize()) {
        for (const char* key : legacyKeys) preferences->removeObjectForKey(key);
        // A failed write keeps the removal pending in the preferences' object, for their next write.
        [[maybe_unused]] const bool written = preferences->synchronize();
    }
    return *store.record;
}

const char* idMapKeyOf(const char* mapKey) {
    return std::strcmp(mapKey, SharedFolderIdMaps::kACLFolderKey) == 0 ? SharedFolderIdMaps::kACLFolderKey
                                                                        : SharedFolderIdMaps::kVirtualFolderKey;
}

}  // namespace

void SharedFolderIdMaps::Changes::set(const char* mapKey, const std::string& path, ns::Value value) {
    if (path.size() > kMaxPathBytes) return;
    Dictionary& map = std::strcmp(mapKey, kACLFolderKey) == 0 ? acl : virtualFolders;
    map.insert_or_assign(path, std::move(value));
}

const ns::Value* SharedFolderIdMaps::Changes::find(const char* mapKey, const std::string& path) const {
    const Dictionary& map = std::strcmp(mapKey, kACLFolderKey) == 0 ? acl : virtualFolders;
    const auto it = map.find(path);
    return it == map.end() ? nullptr : &it->second;
}

std::optional<ns::Value> SharedFolderIdMaps::lookUp(const char* mapKey, const std::string& path) {
    IdMapStore& store = idMapStore();
    std::lock_guard<std::mutex> guard(store.lock);
    const auto map = idMapRecord(store).dictionaryForKey(idMapKeyOf(mapKey));
    if (!map) return std::nullopt;
    const auto it = map->find(path);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

std::optional<ns::Value::Dictionary> SharedFolderIdMaps::map(const char* mapKey) {
    IdMapStore& store = idMapStore();
    std::lock_guard<std::mutex> guard(store.lock);
    auto map = idMapRecord(store).dictionaryForKey(idMapKeyOf(mapKey));
    if (map && map->empty()) return std::nullopt;
    return map;
}

bool SharedFolderIdMaps::apply(const Changes& changes) {
    if (changes.empty()) return true;
    IdMapStore& store = idMapStore();
    std::lock_guard<std::mutex> guard(store.lock);
    ns::UserDefaults& record = idMapRecord(store);
    Dictionary acl = record.dictionaryForKey(kACLFolderKey).value_or(Dictionary());
    Dictionary virtualFolders = record.dictionaryForKey(kVirtualFolderKey).value_or(Dictionary());
    for (const auto& [path, value] : changes.acl) acl.insert_or_assign(path, value);
    for (const auto& [path, value] : changes.virtualFolders) virtualFolders.insert_or_assign(path, value);
    if (idMapBytes(acl) + idMapBytes(virtualFolders) > kMaxBytes) {
        // Past the bound: the record starts again from these changes (as many as fit).
        acl = boundedIdMap(changes.acl, kMaxBytes);
        virtualFolders = boundedIdMap(changes.virtualFolders, kMaxBytes - std::min(kMaxBytes, idMapBytes(acl)));
    }
    ns::Value::Dictionary values;
    values.emplace(kACLFolderKey, acl.empty() ? ns::Value() : ns::Value(std::move(acl)));
    values.emplace(kVirtualFolderKey, virtualFolders.empty() ? ns::Value() : ns::Value(std::move(virtualFolders)));
    if (!record.setObjects(values)) return false;
    ++store.writes;
    return record.synchronize();
}

bool SharedFolderIdMaps::clear() {
    IdMapStore& store = idMapStore();
    std::lock_guard<std::mutex> guard(store.lock);
    ns::UserDefaults& record = idMapRecord(store);
    record.removeObjectForKey(kACLFolderKey);
    record.removeObjectForKey(kVirtualFolderKey);
    ++store.writes;
    return record.synchronize();
}

std::size_t SharedFolderIdMaps::writes() {
    IdMapStore& store = idMapStore();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.writes;
}
