/*
 * Forwards each keychain operation to one protected store, chosen anew at every call: the one
 * given to setStore, or else the default. A mutex guards only that choice; the operations
 * themselves run outside it.
 */
#include "Classes/data/KeyChainDB.h"

#include <mutex>
#include <utility>

#include "platform/security/ProtectedStore.h"

namespace {

// A function-local static is built on first use, so the lock exists even for calls made during
// static initialisation.
std::mutex& storeMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ns::ProtectedStore>& storeSlot() {
    static std::shared_ptr<ns::ProtectedStore> store;
    return store;
}

}  // namespace

std::shared_ptr<ns::ProtectedStore> KeyChainDB::store() {
    {
        // The returned shared_ptr keeps the store alive for the running call even if setStore
        // replaces it meanwhile. The inner block ends the lock before defaultStore is called.
        std::lock_guard lock(storeMutex());
        if (storeSlot()) return storeSlot();
    }
    return ns::ProtectedStore::defaultStore();
}

void KeyChainDB::setStore(std::shared_ptr<ns::ProtectedStore> store) {
    std::lock_guard lock(storeMutex());
    storeSlot() = std::move(store);
}

ns::Value::Dictionary KeyChainDB::getKeychainQuery(const std::string& name) {
    return {
        {kClassKey, ns::Value(kClassGenericPassword)},
        {kServiceKey, ns::Value(name)},
        {kAccountKey, ns::Value(name)},
        {kAccessibleKey, ns::Value(kAccessibleAfterFirstUnlock)},
    };
}

std::optional<ns::Value::Dictionary> KeyChainDB::load(const std::string& name) {
    return store()->load(name);
}

bool KeyChainDB::save(const std::string& name, const ns::Value::Dictionary& data) {
    return store()->save(name, data);
}

bool KeyChainDB::deleteItem(const std::string& name) {
    return store()->deleteItem(name);
}

bool KeyChainDB::deleteService(const std::string& name, const std::string& key) {
    // Nothing to remove counts as success, and the store is not touched.
    if (key.empty()) return true;
    return store()->deleteKey(name, key);
}
