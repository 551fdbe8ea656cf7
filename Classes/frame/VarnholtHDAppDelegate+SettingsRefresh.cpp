// VarnholtHDAppDelegate: the server and proxy settings changed outside the application: the
// session on the old server is signed out and the storage client takes the new settings over.
#include "Classes/frame/VarnholtHDAppDelegate.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/controllers/Transitions.h"

namespace {

std::shared_ptr<StorageServiceConfig> settingsRefreshStorageConfigInUse() {
    auto client = commonAppDelegate::cloudSrv();
    auto storage = client ? client->storage() : nullptr;
    return storage ? storage->config() : nullptr;
}

// "<httpType>://<server>:<port>" from the user defaults, as the storage client builds it.
std::string connectUrlFromDefaults(const StorageServiceConfig& config, const ns::UserDefaults& defaults) {
    return ns::format("%@://%@:%@", config.httpType(),
                      defaults.stringForKey(StorageServiceConfig::kServerIPKey).value_or(""),
                      defaults.stringForKey(StorageServiceConfig::kServerPortKey).value_or(""));
}

constexpr double kSettlePollInterval = 0.05;

// Shows the alert once no presentation or dismissal has run for two polls in a row (the forced
// sign-out dismisses, then presents the splash).
void showWhenScreensSettled(const std::string& text, int quietPolls) {
    if (ui::Transitions::inProgress() > 0) quietPolls = 0;
    else ++quietPolls;
    if (quietPolls >= 2) {
        AlertView::alertWithTitle(text);
        return;
    }
    ns::RunLoop::main().performAfter(kSettlePollInterval,
                                     [text, quietPolls] { showWhenScreensSettled(text, quietPolls); });
}

}  // namespace

void VarnholtHDAppDelegate::checkSetting(const ns::Notification& notification) {
    (void)notification;
    if (!calDataManger() || commonSettings()) return;
    auto config = settingsRefreshStorageConfigInUse();
    if (!config) return;
    auto defaults = ns::UserDefaults::standardUserDefaults();
    // Texts compare as they stand; a value absent on both sides is no change.
    bool changed = defaults->stringForKey(StorageServiceConfig::kLoginServerIPKey) != config->loginIP() ||
                   defaults->stringForKey(StorageServiceConfig::kLoginServerPortKey) != config->loginPort();
    changed = changed || connectUrlFromDefaults(*config, *defaults) != config->connectUrl();
    const bool useProxy = defaults->boolForKey(StorageServiceConfig::kUseProxyKey);
    changed = changed || useProxy != config->useProxy();
    if (!changed && useProxy) {
        changed = defaults->stringForKey(StorageServiceConfig::kProxyIPKey) != config->proxyHost() ||
                  defaults->integerForKey(StorageServiceConfig::kProxyPortKey) != config->proxyPort() ||
                  defaults->stringForKey(StorageServiceConfig::kProxyUserKey) != config->proxyUser() ||
                  defaults->stringForKey(StorageServiceConfig::kProxyPassKey) != config->proxyPass();
    }
    if (changed) doRefreshSetting();
}

void VarnholtHDAppDelegate::doRefreshSetting() {
    auto manager = calDataManger();
    auto config = settingsRefreshStorageConfigInUse();
    if (!manager || !config) return;
    const std::int64_t previousState = manager->loginStatus();
    manager->setLoginStatusForLogOut(CalendarDataManager::kSignedOut);

    // The session on the old server ends with the settings still in use; its failure is not shown.
    showActivitor2(ns::localizedString("word_saving"));
    StorageServiceLogic::commonLogout();
    hideActivitor();

    const auto previousLoginIP = config->loginIP();
    std::optional<std::string> notice;
    if (previousLoginIP && !previousLoginIP->empty()) {
        notice = ns::localizedString("message_address_info_changed");
        if (previousState == CalendarDataManager::kSignedInOnline) *notice += ns::localizedString("message_log_out");
    }

    auto defaults = ns::UserDefaults::standardUserDefaults();
    config->setConnectUrl(connectUrlFromDefaults(*config, *defaults));
    config->setLoginIP(defaults->stringForKey(StorageServiceConfig::kLoginServerIPKey));
    config->setLoginPort(defaults->stringForKey(StorageServiceConfig::kLoginServerPortKey));
    config->setUseProxy(defaults->boolForKey(StorageServiceConfig::kUseProxyKey));
    if (config->useProxy()) {
        config->setProxyHost(defaults->stringForKey(StorageServiceConfig::kProxyIPKey));
        config->setProxyPort(defaults->integerForKey(StorageServiceConfig::kProxyPortKey));
        config->setProxyUser(defaults->stringForKey(StorageServiceConfig::kProxyUserKey));
        config->setProxyPass(defaults->stringForKey(StorageServiceConfig::kProxyPassKey));
    }
    if (auto brand = this->config())
        config->setSslValidate(
            brand->sslValidateFromIP(defaults->stringForKey(StorageServiceConfig::kServerIPKey).value_or("")));

    forceLogoutWithNotification(std::nullopt);
    // Alerts are presented screens here, which the forced sign-out closes: the notice is shown
    // once the screens have settled after it, over the splash.
    if (notice) {
        ns::dispatch::mainAsync([text = *notice] { showWhenScreensSettled(text, 0); });
    }
}
