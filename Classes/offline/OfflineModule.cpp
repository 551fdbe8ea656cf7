#include "Classes/offline/OfflineModule.h"

#include <memory>

#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/frame/OfflineSettingsScreen.h"
#include "Classes/offline/OffLineBatchThread.h"
#include "Classes/offline/OffLineLog.h"
#include "Classes/offline/OffLineSetViewController.h"

void OfflineModule::install() {
    OfflineEngineHooks hooks;
    hooks.makeEngine = [] { return std::make_shared<OffLineBatchThread>(); };
    hooks.makeLog = [] { return std::make_shared<OffLineLog>(); };
    OfflineEngineHooks::install(std::move(hooks));
    OfflineSettingsScreen::setFactory(
        []() -> std::shared_ptr<OfflineSettingsScreen> { return OffLineSetViewController::create(); });
}
