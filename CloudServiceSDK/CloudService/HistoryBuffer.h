#pragma once
// HistoryBuffer: the GET cache index of the command engine, an ordered list of CmdCache entries
// (oldest first, most recently refreshed last; each entry once). The list has no size limit:
// entries leave it only by clearAllBuffer (at launch, at sign-out, when the server's cache policy
// changes) and by the removal operations.
//
// The index file is "cache.data" in the temporary store's category "cmd_cache", a keyed archive
// whose root key "Data" holds the array of entries; the engine writes and reads it together with
// the upload queue (archiveTo / unarchiveFrom).
//
// Locking: every operation takes the buffer's recursive lock. A caller that needs several steps
// to stay together (look up, renew, add; save or read the index) holds lock() around them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "CloudServiceSDK/CloudService/CmdCache.h"
#include "platform/foundation/KeyedArchiver.h"

class HistoryBuffer {
public:
    using EntryList = std::vector<std::shared_ptr<CmdCache>>;

    static constexpr const char* kIndexFileName = "cache.data";
    static constexpr const char* kIndexCategory = "cmd_cache";
    static constexpr const char* kArchiveKey = "Data";

    // init: an empty list.
    HistoryBuffer();
    ~HistoryBuffer();
    HistoryBuffer(const HistoryBuffer&) = delete;
    HistoryBuffer& operator=(const HistoryBuffer&) = delete;

    // The lock that keeps a caller's steps together (the object lock of the cache).
    std::recursive_mutex& lock() const { return lock_; }

    // A copy of the list, in its order.
    EntryList cmdCacheArray() const;
    std::size_t count() const;

    // searchByRemoteFileName: the first entry whose url is the path; nullptr for an unset or
    // empty path and when none matches.
    std::shared_ptr<CmdCache> searchByRemoteFileName(const std::optional<std::string>& path) const;
    // addCmdCache: appends the entry (nothing for nullptr; an entry already in the list moves
    // to the end, so that each entry is in the list once).
    void addCmdCache(const std::shared_ptr<CmdCache>& entry);
    // removeCmdCache: takes the entry out of the list; its files stay.
    void removeCmdCache(const std::shared_ptr<CmdCache>& entry);
    // removeCmdCacheAndAttachedFiles: deletes the entry's command file and body file, then takes
    // it out of the list.
    void removeCmdCacheAndAttachedFiles(const std::shared_ptr<CmdCache>& entry);
    // removeObjectsInArray: removeCmdCacheAndAttachedFiles for each.
    void removeObjectsInArray(const EntryList& entries);
    // clearBufferSize:renewCmdCache: moves the entry to the end of the list; nothing for
    // nullptr. No entry is evicted: the size has no effect.
    void clearBufferSize(std::uint64_t size, const std::shared_ptr<CmdCache>& entry);
    // clearAllBuffer: removes every entry with its files.
    void clearAllBuffer();

    // archiveTo: the list under "Data"; nothing for nullptr.
    void archiveTo(ns::KeyedArchiver* archiver) const;
    // unarchiveFrom: clearAllBuffer, then appends the entries decoded from "Data" (only the
    // clearing for nullptr). Entries without a url are dropped.
    void unarchiveFrom(const ns::KeyedUnarchiver* unarchiver);

private:
    void removeLocked(const std::shared_ptr<CmdCache>& entry);

    mutable std::recursive_mutex lock_;
    EntryList cmdCacheArray_;
};
