/*
 * Keeps one process-wide factory behind a mutex, so a screen can be made without knowing its
 * class; the last factory installed wins.
 */
#include "Classes/frame/OfflineSettingsScreen.h"

#include <mutex>

namespace {

std::mutex& factoryLock() {
    static std::mutex lock;
    return lock;
}

std::function<std::shared_ptr<OfflineSettingsScreen>()>& offlineSettingsScreenFactorySlot() {
    static std::function<std::shared_ptr<OfflineSettingsScreen>()> factory;
    return factory;
}

}  // namespace

void OfflineSettingsScreen::setFactory(std::function<std::shared_ptr<OfflineSettingsScreen>()> factory) {
    std::lock_guard<std::mutex> guard(factoryLock());
    offlineSettingsScreenFactorySlot() = std::move(factory);
}

std::shared_ptr<OfflineSettingsScreen> OfflineSettingsScreen::make() {
    std::function<std::shared_ptr<OfflineSettingsScreen>()> factory;
    {
        // Only the copy is made under the lock: the factory runs after release, so it may itself
        // call setFactory without deadlocking.
        std::lock_guard<std::mutex> guard(factoryLock());
        factory = offlineSettingsScreenFactorySlot();
    }
    return factory ? factory() : nullptr;
}
