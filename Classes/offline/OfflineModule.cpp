/*
 * Registers factories and a guard with the layers below, building nothing itself: each lambda runs
 * when its layer calls it, so the engine, the log and the settings screen come into being on
 * demand.
 */
#include "Classes/offline/OfflineModule.h"

#include <memory>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineLog.h"
#include "Classes/offline/OffLineSetViewController.h"
#include "CloudServiceSDK/CloudService/CloudService.h"

void OfflineModule::install() {
    OfflineEngineHooks hooks;
    hooks.makeEngine = [] { return std::make_shared<OffLineBatchThread>(); };
    hooks.makeLog = [] { return std::make_shared<OffLineLog>(); };
    OfflineEngineHooks::install(std::move(hooks));
    // A file that grows past the free-space floor while it comes is stopped there.
    CloudService::setOffLineCopyGuard(
        [] { return OffLineBatchThread::freeSpaceMiB() >= OffLineBatchThread::kFreeSpaceFloorMiB; });
    // create() is required here: the constructor is protected, and create() also registers the
    // instance for instanceForObject.
    OfflineSettingsScreen::setFactory(
        []() -> std::shared_ptr<OfflineSettingsScreen> { return OffLineSetViewController::create(); });
}
