#include "CloudServiceSDK/CloudService/HistoryBuffer.h"

#include <algorithm>

HistoryBuffer::HistoryBuffer() {
    CmdCache::registerArchiveClass();
}

HistoryBuffer::~HistoryBuffer() = default;

HistoryBuffer::EntryList HistoryBuffer::cmdCacheArray() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return cmdCacheArray_;
}

std::size_t HistoryBuffer::count() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return cmdCacheArray_.size();
}

std::shared_ptr<CmdCache> HistoryBuffer::searchByRemoteFileName(
    const std::optional<std::string>& path) const {
    if (!path || path->empty()) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& entry : cmdCacheArray_) {
        if (entry->url() == *path) return entry;
    }
    return nullptr;
}

void HistoryBuffer::removeLocked(const std::shared_ptr<CmdCache>& entry) {
    cmdCacheArray_.erase(std::remove(cmdCacheArray_.begin(), cmdCacheArray_.end(), entry),
                         cmdCacheArray_.end());
}

void HistoryBuffer::addCmdCache(const std::shared_ptr<CmdCache>& entry) {
    if (!entry) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    removeLocked(entry);
    cmdCacheArray_.push_back(entry);
}

void HistoryBuffer::removeCmdCache(const std::shared_ptr<CmdCache>& entry) {
    if (!entry) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    removeLocked(entry);
}

void HistoryBuffer::removeCmdCacheAndAttachedFiles(const std::shared_ptr<CmdCache>& entry) {
    if (!entry) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    entry->deleteFiles();
    removeLocked(entry);
}

void HistoryBuffer::removeObjectsInArray(const EntryList& entries) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const auto& entry : entries) removeCmdCacheAndAttachedFiles(entry);
}

void HistoryBuffer::clearBufferSize(std::uint64_t, const std::shared_ptr<CmdCache>& entry) {
    if (!entry) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    removeLocked(entry);
    cmdCacheArray_.push_back(entry);
}

void HistoryBuffer::clearAllBuffer() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const EntryList copy = cmdCacheArray_;
    removeObjectsInArray(copy);
}

void HistoryBuffer::archiveTo(ns::KeyedArchiver* archiver) const {
    if (!archiver) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    archiver->encodeArrayOfObjects(cmdCacheArray_, kArchiveKey);
}

void HistoryBuffer::unarchiveFrom(const ns::KeyedUnarchiver* unarchiver) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    clearAllBuffer();
    if (!unarchiver) return;
    for (auto& entry : unarchiver->decodeArrayOfObjectsOfClass<CmdCache>(kArchiveKey)) {
        if (!entry || !entry->url() || entry->url()->empty()) continue;
        addCmdCache(entry);
    }
}
