#pragma once
// KeyChainSave: the application's keychain item and the entries it keeps there: the installation
// identifier ("VarnholtUUID", a random UUID in its 36-character upper-case form, created once and
// never changed while the item is readable) and the push-token unregistration request
// ("PushUnregistInfo"). The item's name is the brand configuration's oemKeyChainDataBase followed
// by "HD" (this application runs on tablets only).
//
// A class of static members over KeyChainDB; every member may be called from any thread. The
// item name base is set once at launch, before the first use.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class KeyChainSave {
public:
    KeyChainSave() = delete;

    static constexpr const char* kUUIDKey = "VarnholtUUID";
    static constexpr const char* kPushUnregistInfoKey = "PushUnregistInfo";
    // oemKeyChainDataBase of the base configuration, the name used until the brand's is set.
    static constexpr const char* kDefaultKeyChainDataBase = "KeyChainDB.Varnholt";
    static constexpr const char* kTabletSuffix = "HD";

    // The brand configuration's oemKeyChainDataBase.
    static void setOemKeyChainDataBase(const std::string& name);
    // oemKeyChainDataBase + "HD".
    static std::string oemKeyChainDBName();

    // Stores the text under "VarnholtUUID"; nothing for an absent or empty text.
    static void saveUUID(const std::optional<std::string>& uuid);
    // The text under "VarnholtUUID"; nullopt when missing or not a text.
    static std::optional<std::string> readUUID();
    // The installation identifier: the stored one, or, when it is missing or empty, a new random
    // UUID that is stored before it is answered (launch step).
    static std::string readOrCreateUUID();

    // Stores the value under the key, merged with the other entries; nothing for an empty key.
    static void saveKey(const std::string& key, const ns::Value& value);
    // The value under the key; null when missing, and for an empty key (the store is not read).
    static ns::Value readKey(const std::string& key);
    // Removes the entry.
    static void deleteKey(const std::string& key);
    // Deletes the whole item.
    static void deleteUUIDAndDB();
};
