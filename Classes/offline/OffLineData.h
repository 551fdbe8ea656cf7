#pragma once
// OffLineData: what the device holds for one offline job's folder: the map of listings and held
// files (fileMapData: a folder's escaped path to its listing command, a held file's key to its
// entry, see OfflineFileMap), the files still to download with the progress of the current
// download, and the paths that the last update check found changed or gone. A job owns three of
// them (data, dataNew, dataNew2).
//
// OffLineTextList is a list of texts that is its own lock (the update and delete lists, the
// job's rightFilesArray, the private lists of an update check). A set of its texts beside the list
// answers appendUnique and contains at once; it is made at the first of those calls, so a list
// that is only appended to and read whole (rightFilesArray) holds its texts once.
//
// Threading: fileMapData and downloadNeedFile are guarded by mapLock; use the helpers below,
// which take it (hold it yourself only around a direct use of the two fields, and call nothing
// that takes it meanwhile). downloadIndex and downloadCount are atomics. The batch thread and the
// update check change the maps (never of the same job at once); the publisher of the offline
// store copies them from either thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Classes/data/OffLineStore.h"

class CloudServiceCommand;
class fileInformation;

class OffLineTextList {
public:
    using Items = std::vector<std::string>;
    // Appends the text unless an equal text is in the list; true when appended.
    bool appendUnique(const std::string& text);
    void append(const std::string& text);
    bool contains(const std::string& text) const;
    Items snapshot() const;
    void replace(Items items);
    void clear();
    std::size_t size() const;
    bool empty() const;

private:
    // Makes the set of the texts when it is missing; the caller holds lock_.
    const std::unordered_set<std::string>& indexLocked() const;

    mutable std::mutex lock_;
    Items items_;
    // Every text of items_ once; guarded by lock_.
    mutable std::optional<std::unordered_set<std::string>> index_;
};

class OffLineData {
public:
    using FileList = std::vector<std::shared_ptr<fileInformation>>;

    // --- fields ---
    mutable std::mutex mapLock;
    OfflineFileMap fileMapData;   // guarded by mapLock
    // Guarded by mapLock. A deque: the file loop takes its files from the front, one at a time.
    std::deque<std::shared_ptr<fileInformation>> downloadNeedFile;
    std::atomic<std::int64_t> downloadIndex{0};
    std::atomic<std::int64_t> downloadCount{0};
    OffLineTextList updateFiles;
    OffLineTextList deleteFiles;

    // --- fileMapData under mapLock ---
    OfflineFileMap fileMapSnapshot() const;
    std::shared_ptr<CloudServiceCommand> mapEntry(const std::string& key) const;
    void setMapEntry(const std::string& key, std::shared_ptr<CloudServiceCommand> command);
    // OfflineFileMap::setHeldFile under the lock.
    void setHeldFileEntry(const std::string& key, const std::shared_ptr<CloudServiceCommand>& download);
    bool eraseMapEntry(const std::string& key);
    void clearMap();
    // Copies every entry of the other map in, replacing entries with the same key.
    void mergeMap(const OfflineFileMap& other);
    // The keys in map order.
    std::vector<std::string> mapKeys() const;

    // --- downloadNeedFile under mapLock ---
    FileList downloadNeedFileSnapshot() const;
    void appendDownloadNeedFile(std::shared_ptr<fileInformation> info);
    std::shared_ptr<fileInformation> firstDownloadNeedFile() const;
    void removeFirstDownloadNeedFile();
    std::size_t downloadNeedFileCount() const;

    // --- operations ---
    // Deletes every held file of the map with its command file and thumbnails, then empties the
    // map and the download list; index and count become 0. The update lists are kept.
    void clearData();
    // Empties the download list; index and count become 0.
    void downloadInit();
    // Adds the path to the list once; a folder path adds its parent folders up to the root too.
    void addUpdateOrDeleteFiles(OffLineTextList& list, const std::string& path);
    // Deletes the held copies and thumbnails of the files in deleteFiles, then empties both
    // update lists.
    void clearALLUpdateOrDeleteFiles();
    // Deletes the cached offline thumbnail of the path in one size, when present (the sizes are
    // StorageServiceLogic::kOfflineThumbnailSizes).
    static void deleteThumbnailPath(const std::string& path, std::int64_t size);
    // The three sizes at once.
    static void deleteThumbnails(const std::string& path);
    // Deletes the held copy of a file key, its command file (when withCommandFile) and its
    // thumbnails.
    static void deleteHeldFile(const std::string& key, bool withCommandFile);
    // True for keys beginning with "/FILE" or "/SHAREFILE".
    static bool isFileKey(const std::string& key);
};
