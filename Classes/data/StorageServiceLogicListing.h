#pragma once
// The facade's internal helpers for serving the offline store's folders, shared by the listing by
// path (StorageServiceLogic+Folders.cpp) and the listing by folder record
// (StorageServiceLogic+KeyPaths.cpp). They work on a snapshot of the data manager's OffLineStore.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes/data/OffLineStore.h"
#include "Classes/data/StorageServiceLogic.h"

namespace offlinelisting {

// A copy of the data manager's offline store (empty without a data manager).
OffLineStore::Snapshot offLineSnapshot();
// An entry whose key path begins with "/FILE" or "/SHAREFILE".
bool isFileEntry(const std::shared_ptr<const fileInformation>& info);
// The virtual roots of the offline store by the grants of the storage configuration: the
// briefcase (always, or by the settings record's briefcase policy), My Folder, the Shared Folder,
// and the favourites when either tree is granted.
void appendRoots(const OffLineStore::Snapshot& store, StorageServiceLogic::FileInfoList& list,
                 bool briefCaseAlways);
// The stored listing of a tree root, without the folders of jobs being deleted and without file
// entries whose offline copy is missing.
void listTreeRoot(const OffLineStore::Snapshot& store, std::int64_t folderType,
                  StorageServiceLogic::FileInfoList& list);
// The first job of the tree whose folder name (percent-encoded when the relative path is) is the
// relative path or its first components (My Folder jobs being deleted are skipped); null when none.
const OffLineStoreJob* findJob(const std::vector<OffLineStoreJob>& jobs, std::int64_t folderType,
                         const std::string& relative, bool encodedNames);
// The answers of StorageServiceLogic::getObjectForKeyOffline for many keys of one map (the files
// of an offline listing): one pass over the map, then one look-up per key. The map must outlive
// the index and stay unchanged while it is used.
class OfflineObjectIndex {
public:
    explicit OfflineObjectIndex(const OfflineFileMap& fileMap);
    std::shared_ptr<CloudServiceCommand> find(const std::optional<std::string>& uk) const;

private:
    const OfflineFileMap& fileMap_;
    // Each look-up prefix that a key of the map begins with, to the first such key's value.
    std::unordered_map<std::string, std::shared_ptr<CloudServiceCommand>> firstByPrefix_;
};
// The job's stored listing under the map key, without the file entries its map does not hold.
void listJobFolder(const OffLineStoreJob& job, const std::string& mapKey, StorageServiceLogic::FileInfoList& list);

}  // namespace offlinelisting

namespace listingorder {

// Orders a listing as fileInfoFolderFirstNameCompare does (folders first, then names in
// descending case-insensitive localized order; stable), with each name's collation key made once
// rather than at every comparison (a folder of 100,000 entries takes about 1.7 million).
void sortFolderFirstByName(StorageServiceLogic::FileInfoList& list);

}  // namespace listingorder
