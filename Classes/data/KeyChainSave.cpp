/*
 * Keeps the application's entries in a single keychain item whose name is put together at each
 * call from a changeable base. The identifier functions are built on the same keyed reads and
 * merging saves as the general ones, so entries share the item without replacing each other.
 */
#include "Classes/data/KeyChainSave.h"

#include <mutex>

#include "Classes/data/KeyChainDB.h"
#include "platform/security/UUID.h"

namespace {

std::mutex& nameMutex() {
    static std::mutex m;
    return m;
}

std::string& dataBaseName() {
    static std::string name = KeyChainSave::kDefaultKeyChainDataBase;
    return name;
}

}  // namespace

void KeyChainSave::setOemKeyChainDataBase(const std::string& name) {
    std::lock_guard lock(nameMutex());
    dataBaseName() = name;
}

// With the default base the result is "KeyChainDB.VarnholtHD". Changing the base makes later calls
// use another item; entries under the old name are not moved.
std::string KeyChainSave::oemKeyChainDBName() {
    std::lock_guard lock(nameMutex());
    return dataBaseName() + kTabletSuffix;
}

void KeyChainSave::saveUUID(const std::optional<std::string>& uuid) {
    if (!uuid || uuid->empty()) return;
    KeyChainDB::save(oemKeyChainDBName(), {{kUUIDKey, ns::Value(*uuid)}});
}

std::optional<std::string> KeyChainSave::readUUID() {
    const ns::Value value = readKey(kUUIDKey);
    // A value of another type reads as missing, so readOrCreateUUID then replaces it.
    if (!value.isString()) return std::nullopt;
    return *value.asString();
}

std::string KeyChainSave::readOrCreateUUID() {
    auto stored = readUUID();
    // An empty text counts as missing here, although readUUID returns it as it is.
    if (stored && !stored->empty()) return *stored;
    std::string created = ns::makeUUIDString();
    saveUUID(created);
    return created;
}

void KeyChainSave::saveKey(const std::string& key, const ns::Value& value) {
    if (key.empty()) return;
    KeyChainDB::save(oemKeyChainDBName(), {{key, value}});
}

ns::Value KeyChainSave::readKey(const std::string& key) {
    if (key.empty()) return ns::Value();
    auto stored = KeyChainDB::load(oemKeyChainDBName());
    if (!stored) return ns::Value();
    auto found = stored->find(key);
    // A stored null and a missing entry look the same to the caller.
    return found == stored->end() ? ns::Value() : found->second;
}

void KeyChainSave::deleteKey(const std::string& key) {
    KeyChainDB::deleteService(oemKeyChainDBName(), key);
}

// This drops the other entries too, among them a pending push request; the next readOrCreateUUID
// makes a new identifier.
void KeyChainSave::deleteUUIDAndDB() {
    KeyChainDB::deleteItem(oemKeyChainDBName());
}
