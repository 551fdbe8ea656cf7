#include "Classes/data/OffLineStore.h"

#include <algorithm>

void OfflineFileMap::set(const std::string& key, Entry value) {
    const auto [at, added] = positions_.try_emplace(key, items_.size());
    if (!added) {
        items_[at->second].second = std::move(value);
        return;
    }
    items_.emplace_back(key, std::move(value));
}

OfflineFileMap::Entry OfflineFileMap::find(const std::string& key) const {
    const auto at = positions_.find(key);
    return at == positions_.end() ? nullptr : items_[at->second].second;
}

bool OfflineFileMap::contains(const std::string& key) const {
    return positions_.count(key) != 0;
}

bool OfflineFileMap::erase(const std::string& key) {
    const auto at = positions_.find(key);
    if (at == positions_.end()) return false;
    const std::size_t position = at->second;
    positions_.erase(at);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    for (std::size_t later = position; later < items_.size(); ++later) positions_[items_[later].first] = later;
    return true;
}

OffLineStore::Snapshot OffLineStore::snapshot() const {
    std::lock_guard lock(offlinelock_);
    return state_;
}

void OffLineStore::update(const std::function<void(Snapshot&)>& change) {
    std::lock_guard lock(offlinelock_);
    change(state_);
}
