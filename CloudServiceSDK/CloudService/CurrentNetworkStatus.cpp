#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"

#include <atomic>
#include <memory>

#include "platform/net/Reachability.h"

namespace {

std::atomic<bool> debugFlag{false};

// One monitor of each kind for the process; they answer from the host's interfaces (or the
// platform's test override) at each call. They are never destroyed: worker threads still asking
// while the process exits must not find them freed by the static destructors.
const ns::net::Reachability& internetMonitor() {
    static const auto* monitor =
        new std::shared_ptr<ns::net::Reachability>(ns::net::Reachability::forInternetConnection());
    return **monitor;
}

const ns::net::Reachability& wifiMonitor() {
    static const auto* monitor =
        new std::shared_ptr<ns::net::Reachability>(ns::net::Reachability::forLocalWiFi());
    return **monitor;
}

}  // namespace

bool CurrentNetworkStatus::reachable() {
    if (debugFlag.load()) return false;
    const auto status = internetMonitor().currentReachabilityStatus();
    return status == ns::net::Reachability::ReachableViaWiFi ||
           status == ns::net::Reachability::ReachableViaWWAN;
}

void CurrentNetworkStatus::setDebug(bool debug) {
    debugFlag.store(debug);
}

bool CurrentNetworkStatus::isDebug() {
    return debugFlag.load();
}

bool CurrentNetworkStatus::isEnableWIFI() {
    return wifiMonitor().isReachable();
}
