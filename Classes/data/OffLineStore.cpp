#include "Classes/data/OffLineStore.h"

#include <algorithm>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"

namespace {

// Sets the key's value and stamp in the map's vectors, in place when the key is there.
void setOfflineMapEntry(std::vector<OfflineFileMap::Item>& items, std::vector<std::string>& stamps,
                        std::unordered_map<std::string, std::size_t>& positions, const std::string& key,
                        OfflineFileMap::Entry value, std::string stamp) {
    const auto [at, added] = positions.try_emplace(key, items.size());
    if (!added) {
        items[at->second].second = std::move(value);
        stamps[at->second] = std::move(stamp);
        return;
    }
    items.emplace_back(key, std::move(value));
    stamps.push_back(std::move(stamp));
}

}  // namespace

void OfflineFileMap::set(const std::string& key, Entry value) {
    setOfflineMapEntry(items_, stamps_, positions_, key, std::move(value), std::string());
}

void OfflineFileMap::setHeldFile(const std::string& key, const Entry& download) {
    if (!download) return;
    std::string stamp;
    const auto input = download->inputParameter();
    if (const auto options = input ? input->cmdOption() : nullptr) {
        if (const auto it = options->find(CommandOptionKey::kTimestamp); it != options->end()) stamp = it->second;
    }
    setOfflineMapEntry(items_, stamps_, positions_, key, heldFileMarker(), std::move(stamp));
}

void OfflineFileMap::merge(const OfflineFileMap& other) {
    if (&other == this) return;
    for (std::size_t i = 0; i < other.items_.size(); ++i)
        setOfflineMapEntry(items_, stamps_, positions_, other.items_[i].first, other.items_[i].second, other.stamps_[i]);
}

const OfflineFileMap::Entry& OfflineFileMap::heldFileMarker() {
    static const Entry marker = std::make_shared<CloudServiceCommand>();
    return marker;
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
    stamps_.erase(stamps_.begin() + static_cast<std::ptrdiff_t>(position));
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
