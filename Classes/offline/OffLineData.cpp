/*
 * Keeps the in-memory state of one offline job's folder and removes the files on disk that go with
 * it. Text lists guard themselves with their own lock, while the map and the download queue share
 * mapLock, which each helper takes for a single step. Readers get copies, so they can walk the
 * data while another thread changes it. Disk cleanup is driven by the keys: those that name files
 * lead to a held copy, a command file and thumbnails, so the files are deleted before the keys are
 * forgotten.
 */
#include "Classes/offline/OffLineData.h"

#include <algorithm>
#include <utility>

#include "Classes/data/StorageServiceLogic.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"

// ===== OffLineTextList =====

const std::unordered_set<std::string>& OffLineTextList::indexLocked() const {
    // Built from the whole list on first need, so texts that append stored twice collapse to one
    // here. Once the set exists, every change to items_ must update or reset it, or contains and
    // appendUnique would answer from old data.
    if (!index_) index_.emplace(items_.begin(), items_.end());
    return *index_;
}

bool OffLineTextList::appendUnique(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    // Called for its effect: index_ must hold a set before the next line dereferences it.
    indexLocked();
    if (!index_->insert(text).second) return false;
    items_.push_back(text);
    return true;
}

void OffLineTextList::append(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(text);
    // No set is made here; a missing one picks this text up from items_ when it is first needed.
    if (index_) index_->insert(text);
}

bool OffLineTextList::contains(const std::string& text) const {
    std::lock_guard<std::mutex> guard(lock_);
    return indexLocked().count(text) > 0;
}

OffLineTextList::Items OffLineTextList::snapshot() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_;
}

void OffLineTextList::replace(Items items) {
    std::lock_guard<std::mutex> guard(lock_);
    items_ = std::move(items);
    // Dropped rather than rebuilt, so the cost falls only on a later appendUnique or contains.
    index_.reset();
}

void OffLineTextList::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    items_.clear();
    index_.reset();
}

std::size_t OffLineTextList::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size();
}

bool OffLineTextList::empty() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.empty();
}

// ===== OffLineData: the map =====

OfflineFileMap OffLineData::fileMapSnapshot() const {
    std::lock_guard<std::mutex> guard(mapLock);
    return fileMapData;
}

std::shared_ptr<CloudServiceCommand> OffLineData::mapEntry(const std::string& key) const {
    std::lock_guard<std::mutex> guard(mapLock);
    return fileMapData.find(key);
}

void OffLineData::setMapEntry(const std::string& key, std::shared_ptr<CloudServiceCommand> command) {
    std::lock_guard<std::mutex> guard(mapLock);
    fileMapData.set(key, std::move(command));
}

void OffLineData::setHeldFileEntry(const std::string& key, const std::shared_ptr<CloudServiceCommand>& download) {
    std::lock_guard<std::mutex> guard(mapLock);
    fileMapData.setHeldFile(key, download);
}

bool OffLineData::eraseMapEntry(const std::string& key) {
    std::lock_guard<std::mutex> guard(mapLock);
    return fileMapData.erase(key);
}

void OffLineData::clearMap() {
    std::lock_guard<std::mutex> guard(mapLock);
    fileMapData = OfflineFileMap();
}

void OffLineData::mergeMap(const OfflineFileMap& other) {
    // The other map is read without any lock of its own, so pass a snapshot or a map that no other
    // thread is changing.
    if (&other == &fileMapData) return;
    std::lock_guard<std::mutex> guard(mapLock);
    fileMapData.merge(other);
}

std::vector<std::string> OffLineData::mapKeys() const {
    std::lock_guard<std::mutex> guard(mapLock);
    std::vector<std::string> keys;
    keys.reserve(fileMapData.size());
    for (const auto& item : fileMapData.items()) keys.push_back(item.first);
    return keys;
}

// ===== OffLineData: the download list =====

OffLineData::FileList OffLineData::downloadNeedFileSnapshot() const {
    std::lock_guard<std::mutex> guard(mapLock);
    // Only the list is copied; the fileInformation objects are shared with the queue.
    return FileList(downloadNeedFile.begin(), downloadNeedFile.end());
}

void OffLineData::appendDownloadNeedFile(std::shared_ptr<fileInformation> info) {
    std::lock_guard<std::mutex> guard(mapLock);
    downloadNeedFile.push_back(std::move(info));
}

// Leaves the file in the queue, and null means the queue is empty. Taking it off is a separate
// call under a separate lock, so the queue must not be refilled or cleared between the two.
std::shared_ptr<fileInformation> OffLineData::firstDownloadNeedFile() const {
    std::lock_guard<std::mutex> guard(mapLock);
    return downloadNeedFile.empty() ? nullptr : downloadNeedFile.front();
}

void OffLineData::removeFirstDownloadNeedFile() {
    std::lock_guard<std::mutex> guard(mapLock);
    if (!downloadNeedFile.empty()) downloadNeedFile.pop_front();
}

std::size_t OffLineData::downloadNeedFileCount() const {
    std::lock_guard<std::mutex> guard(mapLock);
    return downloadNeedFile.size();
}

// ===== OffLineData: operations =====

void OffLineData::clearData() {
    std::lock_guard<std::mutex> guard(mapLock);
    // Must run before the map is emptied, as its keys are what lead to the files. mapLock is held
    // throughout and is not recursive, so deleteHeldFile must never take it.
    for (const auto& item : fileMapData.items()) {
        if (isFileKey(item.first)) deleteHeldFile(item.first, true);
    }
    fileMapData = OfflineFileMap();
    downloadNeedFile.clear();
    downloadIndex.store(0);
    downloadCount.store(0);
}

void OffLineData::downloadInit() {
    std::lock_guard<std::mutex> guard(mapLock);
    // Unlike clearData, this leaves the map and the held files alone.
    downloadNeedFile.clear();
    downloadIndex.store(0);
    downloadCount.store(0);
}

void OffLineData::addUpdateOrDeleteFiles(OffLineTextList& list, const std::string& path) {
    // A folder that changed makes every folder above it changed as well, up to the root.
    std::string current = path;
    // For "/a/b/c" this adds "/a/b/c", "/a/b" and "/a", then stops because the last slash is at
    // position 0; "/" itself is not added. The walk goes on even when a text is already listed.
    while (true) {
        list.appendUnique(current);
        if (isFileKey(current)) return;
        const auto slash = current.rfind('/');
        if (slash == std::string::npos || slash == 0) return;
        current.resize(slash);
    }
}

void OffLineData::clearALLUpdateOrDeleteFiles() {
    // The command files stay: the merge step of the download that follows deletes them.
    for (const auto& path : deleteFiles.snapshot()) {
        if (isFileKey(path)) deleteHeldFile(path, false);
    }
    updateFiles.clear();
    deleteFiles.clear();
}

void OffLineData::deleteThumbnailPath(const std::string& path, std::int64_t size) {
    StorageServiceLogic::deleteOfflineThumbnail(path, size);
}

void OffLineData::deleteThumbnails(const std::string& path) {
    StorageServiceLogic::deleteOfflineThumbnails(path);
}

void OffLineData::deleteHeldFile(const std::string& key, bool withCommandFile) {
    // getOffLineLocalPath refuses keys with empty, "." or ".." components: nothing outside the
    // offline store is ever touched.
    if (const auto content = Path::getOffLineLocalPath(key); content && Path::fileExistsAtPath(*content)) {
        // A missing file is simply passed over, so repeating the call for the same key does no
        // harm.
        Path::deleteFile(*content);
    }
    if (withCommandFile) {
        if (const auto command = Path::getOffLineLocalPath(key, std::string("cmd"));
            command && Path::fileExistsAtPath(*command)) {
            Path::deleteFile(*command);
        }
    }
    deleteThumbnails(key);
}

bool OffLineData::isFileKey(const std::string& key) {
    // Searching backwards from position 0 can match only at the start: "/FILE12" passes,
    // "/a/FILE12" does not.
    return key.rfind("/FILE", 0) == 0 || key.rfind("/SHAREFILE", 0) == 0;
}
