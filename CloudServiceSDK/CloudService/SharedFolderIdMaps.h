#pragma once
// SharedFolderIdMaps: the two maps of special shared folders that folder listings keep, in a
// record of their own (a property list beside the preferences, domain "<application
// domain>.SharedFolderIds"), not in the preferences: a listing's server-given paths must never
// grow the settings' file past what it can read back.
//   kACLFolderKey:     path below the shared root -> the confidential folder's id (text)
//   kVirtualFolderKey: path below the shared root -> the owner dictionary of a virtual folder
//
// Bounded by bytes: an entry whose path is longer than kMaxPathBytes is not kept, and the record
// holds kMaxBytes at most (paths and values counted); changes that would take the record past it
// replace the record with themselves (the maps are a cache of what listings said: the latest
// listing's entries are the ones worth keeping). A listing gathers its changes and applies them
// once, at its end (one write); nothing of a refused listing is applied.
//
// Maps kept in the preferences by earlier versions are moved into the record when it is first
// opened.
//
// Threading: all members are thread-safe (one process-wide lock). The record is the one of the
// current preferences folder: it is opened again when that folder changes (tests).

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class SharedFolderIdMaps {
public:
    SharedFolderIdMaps() = delete;

    static constexpr const char* kACLFolderKey = "ACLFolder_key";
    static constexpr const char* kVirtualFolderKey = "VirtualFolder_key";
    static constexpr const char* kDomainSuffix = ".SharedFolderIds";
    static constexpr std::size_t kMaxPathBytes = 4096;
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    // Changes of both maps, gathered by a listing and applied at once.
    struct Changes {
        ns::Value::Dictionary acl;
        ns::Value::Dictionary virtualFolders;
        bool empty() const { return acl.empty() && virtualFolders.empty(); }
        // Keeps path -> value for the map (nothing for a path past kMaxPathBytes).
        void set(const char* mapKey, const std::string& path, ns::Value value);
        // The value of path in the changes of the map, if any.
        const ns::Value* find(const char* mapKey, const std::string& path) const;
    };

    // The value of path in the map (kACLFolderKey or kVirtualFolderKey), or nullopt.
    static std::optional<ns::Value> lookUp(const char* mapKey, const std::string& path);
    // The whole map, or nullopt when it is empty.
    static std::optional<ns::Value::Dictionary> map(const char* mapKey);
    // Applies the changes and writes the record once. False when the record could not be written
    // (the changes are in effect all the same, and are written with the next change).
    [[nodiscard]] static bool apply(const Changes& changes);
    // Removes both maps and writes the record.
    [[nodiscard]] static bool clear();
    // The record's writes since the process started (for tests).
    static std::size_t writes();
};
