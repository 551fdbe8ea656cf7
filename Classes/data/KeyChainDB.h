#pragma once
// KeyChainDB: one keychain item by name, holding a dictionary of values (text keys), kept in the
// platform's protected store (ns::ProtectedStore: a private file of the user, written atomically,
// every operation serialised by the store's lock, so read-merge-replace sequences from several
// threads lose nothing).
//
// A class of static members; every member may be called from any thread. Failures are not
// reported beyond the answers below: a missing or unreadable item loads as none, and a save then
// starts from an empty dictionary.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace ns {
class ProtectedStore;
}

class KeyChainDB {
public:
    KeyChainDB() = delete;

    // Attributes of the item's query.
    static constexpr const char* kClassKey = "class";
    static constexpr const char* kClassGenericPassword = "genp";
    static constexpr const char* kServiceKey = "service";
    static constexpr const char* kAccountKey = "account";
    static constexpr const char* kAccessibleKey = "accessible";
    static constexpr const char* kAccessibleAfterFirstUnlock = "afterFirstUnlock";

    // The query of the item: generic password, service = account = name, readable after the first
    // unlock.
    static ns::Value::Dictionary getKeychainQuery(const std::string& name);
    // The stored dictionary; nullopt when the item is missing or cannot be read.
    static std::optional<ns::Value::Dictionary> load(const std::string& name);
    // Merges the entries into the stored dictionary (entries of the same key are replaced).
    static bool save(const std::string& name, const ns::Value::Dictionary& data);
    // Deletes the whole item.
    static bool deleteItem(const std::string& name);
    // Removes one entry and keeps the rest; nothing for an empty key.
    static bool deleteService(const std::string& name, const std::string& key);

    // The store the items live in: ns::ProtectedStore::defaultStore() unless set (null goes back
    // to it).
    static std::shared_ptr<ns::ProtectedStore> store();
    static void setStore(std::shared_ptr<ns::ProtectedStore> store);
};
