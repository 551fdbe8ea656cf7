/*
 * Keeps the offline state behind one mutex, and the ordered key map that its jobs use. In the map,
 * look-ups go through read() and changes through write(), which first gives the map entries of its
 * own while others share them, so a change never shows in a copy. Items, stamps and positions must
 * change together, because a position found through the index is used on both vectors. The store
 * gives out copies of its state and lets a caller's function change it under the lock.
 */
#include "Classes/data/OffLineStore.h"

#include <algorithm>
#include <atomic>

#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/CommandParameter.h"

// A map without storage reads one shared empty object, so reading allocates nothing.
const OfflineFileMap::Storage& OfflineFileMap::read() const {
    static const Storage empty;
    return storage_ ? *storage_ : empty;
}

OfflineFileMap::Storage& OfflineFileMap::write() {
    if (!storage_) {
        storage_ = std::make_shared<Storage>();
    } else if (storage_.use_count() > 1) {
        // With two maps on one storage the count is 2: this map moves to its own copy of the
        // containers, while the commands in them stay shared.
        storage_ = std::make_shared<Storage>(*storage_);
    } else {
        // The copies that shared the entries are gone: what they read comes before what this
        // map writes now (their release of the count pairs with this fence).
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *storage_;
}

namespace {

// Sets the key's value and stamp, in place when the key is there.
template <typename Storage>
void setOfflineMapEntry(Storage& storage, const std::string& key, OfflineFileMap::Entry value, std::string stamp) {
    // The position offered is the one an append would give: with 3 items a new key gets 3, which
    // the appends below make true. An existing key keeps its position.
    const auto [at, added] = storage.positions.try_emplace(key, storage.items.size());
    if (!added) {
        storage.items[at->second].second = std::move(value);
        storage.stamps[at->second] = std::move(stamp);
        return;
    }
    storage.items.emplace_back(key, std::move(value));
    storage.stamps.push_back(std::move(stamp));
}

}  // namespace

void OfflineFileMap::set(const std::string& key, Entry value) {
    setOfflineMapEntry(write(), key, std::move(value), std::string());
}

void OfflineFileMap::setHeldFile(const std::string& key, const Entry& download) {
    if (!download) return;
    std::string stamp;
    const auto input = download->inputParameter();
    // Without input, options or a timestamp the stamp stays empty, and the file still counts as
    // held.
    if (const auto options = input ? input->cmdOption() : nullptr) {
        if (const auto it = options->find(CommandOptionKey::kTimestamp); it != options->end()) stamp = it->second;
    }
    setOfflineMapEntry(write(), key, heldFileMarker(), std::move(stamp));
}

void OfflineFileMap::merge(const OfflineFileMap& other) {
    // An empty map may have no storage, so it must leave before source is dereferenced.
    if (&other == this || other.empty()) return;
    // Holds the other map's entries while this one takes a copy of its own of shared ones.
    const std::shared_ptr<Storage> source = other.storage_;
    Storage& target = write();
    for (std::size_t i = 0; i < source->items.size(); ++i)
        setOfflineMapEntry(target, source->items[i].first, source->items[i].second, source->stamps[i]);
}

const OfflineFileMap::Entry& OfflineFileMap::heldFileMarker() {
    static const Entry marker = std::make_shared<CloudServiceCommand>();
    return marker;
}

// A key stored with a null value also answers null; contains() tells the two apart.
OfflineFileMap::Entry OfflineFileMap::find(const std::string& key) const {
    const Storage& storage = read();
    const auto at = storage.positions.find(key);
    return at == storage.positions.end() ? nullptr : storage.items[at->second].second;
}

bool OfflineFileMap::contains(const std::string& key) const {
    return read().positions.count(key) != 0;
}

bool OfflineFileMap::erase(const std::string& key) {
    // Checked before write(), so that an absent key does not make a copy of shared entries.
    if (!contains(key)) return false;
    Storage& storage = write();
    const auto at = storage.positions.find(key);
    const std::size_t position = at->second;
    storage.positions.erase(at);
    storage.items.erase(storage.items.begin() + static_cast<std::ptrdiff_t>(position));
    storage.stamps.erase(storage.stamps.begin() + static_cast<std::ptrdiff_t>(position));
    // Erasing position 1 of 4 moves entries 2 and 3 to 1 and 2, so their index values are
    // rewritten.
    for (std::size_t later = position; later < storage.items.size(); ++later)
        storage.positions[storage.items[later].first] = later;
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
