#pragma once
// OffLineStore: what the offline engine keeps of the offline copies, as the storage facade reads
// it to serve the paths of the offline store without a request: the offline jobs (targetList),
// each with its map of server paths to stored listing commands and file entries, the stored
// listings of the two tree roots, the virtual root records, the offline favourites and the
// briefcase list; and per job what the offline icons mark: the key paths that the last update
// check found changed or gone on the server and the files still to download. The offline engine
// fills it, again after every change of those lists; the data manager owns one (offLineStore()).
//
// Threading: every field is read and written under the store's lock (offlinelock). Readers take a
// Snapshot (a copy made under the lock) and work on it; writers change the state inside update(),
// which holds the lock for the whole change. Commands and records in a snapshot are shared with
// the store: the engine replaces them, it never changes a stored one in place.
//
// OfflineFileMap keeps its keys in the order they were first set; every walk over it (the
// prefix look-up of getObjectForKeyOffline among them) follows that order. A key is found
// through a hash index beside the ordered entries, so that setting or finding one key costs the
// same in a map of a hundred thousand files as in a small one. A held file's entry is not its
// download command (the command file beside the offline copy keeps that): its value is one
// marker command shared by every held file, and the server stamp its copy was made for is kept
// beside it (setHeldFile, stampAt); what the map's readers ask of a held file is only whether it
// is held and that stamp. Copies of a map share its entries until one of them is changed, which
// then takes entries of its own: a snapshot or a publish of a job's map costs no copy of a
// hundred thousand keys, and the first change after it makes the one copy. As before, each map
// object is guarded by whoever owns it; maps that share entries never change them.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CloudServiceCommand;
class fileInformation;

class OfflineFileMap {
public:
    using Entry = std::shared_ptr<CloudServiceCommand>;
    using Item = std::pair<std::string, Entry>;

    // Replaces the value of an existing key in its place, else appends the key. A stamp the key
    // had goes with its old value.
    void set(const std::string& key, Entry value);
    // A held file after its download: the key's value becomes heldFileMarker() and the stamp of
    // the download (its input option "timestamp") is kept beside it. Nothing for a null command.
    void setHeldFile(const std::string& key, const Entry& download);
    // Sets every entry of the other map here with its stamp, replacing same keys in their place.
    void merge(const OfflineFileMap& other);
    // The value of the key; null when the map does not hold it.
    Entry find(const std::string& key) const;
    bool contains(const std::string& key) const;
    // Takes the key out; the entries after it keep their order (costs a pass over them).
    bool erase(const std::string& key);
    // The entries in the order their keys were first set.
    const std::vector<Item>& items() const { return read().items; }
    std::size_t size() const { return read().items.size(); }
    bool empty() const { return read().items.empty(); }
    // The stamp kept beside the entry at the position of items(); empty for an entry set with
    // set() or a held file whose download had none.
    const std::string& stampAt(std::size_t position) const { return read().stamps[position]; }

    // The value of every held file's entry. Nobody changes it.
    static const Entry& heldFileMarker();

private:
    struct Storage {
        std::vector<Item> items;
        // The stamp of each entry of items, at the same position.
        std::vector<std::string> stamps;
        // Each key's position in items.
        std::unordered_map<std::string, std::size_t> positions;
    };
    // The entries (an empty storage while there is none).
    const Storage& read() const;
    // The entries to change: this map's own, copied first while other maps share them.
    Storage& write();

    // Shared with the copies of this map until one of them is changed; null while empty.
    std::shared_ptr<Storage> storage_;
};

// The stored data of one offline job.
struct OffLineStoreJobData {
    OfflineFileMap fileMapData;
    // Key paths of the job's files and folders changed on the server (updateFiles) and gone from
    // it (deleteFiles), as the last update check found them.
    std::vector<std::string> updateFiles;
    std::vector<std::string> deleteFiles;
    // The records the job still has to download.
    std::vector<std::shared_ptr<fileInformation>> downloadNeedFile;
};

// One offline job: a folder of My Folder (folderType 0) or of the Shared Folder (1) kept offline.
struct OffLineStoreJob {
    static constexpr std::int64_t kFolderTypeMyFolder = 0;
    static constexpr std::int64_t kFolderTypeShareFolder = 1;

    // The folder's path below its tree root, as the server names it (not percent-encoded).
    std::string folderName;
    std::int64_t folderType = kFolderTypeMyFolder;
    // Marked for deletion.
    bool isDel = false;
    OffLineStoreJobData data;
};

class OffLineStore {
public:
    using FileList = std::vector<std::shared_ptr<fileInformation>>;

    struct Snapshot {
        std::vector<OffLineStoreJob> targetList;
        std::shared_ptr<CloudServiceCommand> cmdMyFolder;
        std::shared_ptr<CloudServiceCommand> cmdShareFolder;
        std::shared_ptr<fileInformation> infoBriefCaseFolder;
        std::shared_ptr<fileInformation> infoMyFolder;
        std::shared_ptr<fileInformation> infoShareFolder;
        std::shared_ptr<fileInformation> infoFvrtFolder;
        FileList fvrtFolderInfos;
        FileList arrayBriefCase;
    };

    OffLineStore() = default;
    OffLineStore(const OffLineStore&) = delete;
    OffLineStore& operator=(const OffLineStore&) = delete;

    // A copy of the whole state, taken under the lock.
    Snapshot snapshot() const;
    // Runs the change on the state while holding the lock. The change must not call back into
    // the store.
    void update(const std::function<void(Snapshot&)>& change);

private:
    mutable std::mutex offlinelock_;
    Snapshot state_;
};
