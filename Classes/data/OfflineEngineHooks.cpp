/*
 * Keeps one process-wide set of offline factories behind a mutex: installing replaces both
 * together, and readers get a copy to call after the lock is released.
 */
#include "Classes/data/OfflineEngineHooks.h"

namespace {

std::mutex& hooksLock() {
    static std::mutex lock;
    return lock;
}

OfflineEngineHooks& hooksSlot() {
    static OfflineEngineHooks hooks;
    return hooks;
}

}  // namespace

void OfflineEngineHooks::install(OfflineEngineHooks hooks) {
    std::lock_guard<std::mutex> guard(hooksLock());
    hooksSlot() = std::move(hooks);
}

OfflineEngineHooks OfflineEngineHooks::installed() {
    std::lock_guard<std::mutex> guard(hooksLock());
    return hooksSlot();
}
