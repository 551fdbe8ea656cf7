#include "Classes/data/OffLineStore.h"

#include <algorithm>

void OfflineFileMap::set(const std::string& key, Entry value) {
    for (auto& item : items_) {
        if (item.first == key) {
            item.second = std::move(value);
            return;
        }
    }
    items_.emplace_back(key, std::move(value));
}

OfflineFileMap::Entry OfflineFileMap::find(const std::string& key) const {
    for (const auto& item : items_) {
        if (item.first == key) return item.second;
    }
    return nullptr;
}

bool OfflineFileMap::contains(const std::string& key) const {
    return std::any_of(items_.begin(), items_.end(), [&](const Item& item) { return item.first == key; });
}

bool OfflineFileMap::erase(const std::string& key) {
    auto at = std::find_if(items_.begin(), items_.end(), [&](const Item& item) { return item.first == key; });
    if (at == items_.end()) return false;
    items_.erase(at);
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
