#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"

#include <utility>

#include "platform/foundation/StringFormat.h"

namespace {

constexpr double kSecondsPerHour = 3600;

// The stored value read as an integer, or the default when nothing is stored.
std::int64_t integerOrDefault(const ns::UserDefaults& defaults, const char* key, std::int64_t fallback) {
    const ns::Value value = defaults.objectForKey(key);
    return value.isNull() ? fallback : value.integerValue();
}

ns::Value textValue(const std::optional<std::string>& text) {
    return text ? ns::Value(*text) : ns::Value();
}

}  // namespace

StorageServiceConfig::StorageServiceConfig()
    : StorageServiceConfig(*ns::UserDefaults::standardUserDefaults()) {}

StorageServiceConfig::StorageServiceConfig(const ns::UserDefaults& defaults) {
    disableOffline_ = integerOrDefault(defaults, kDisableOffLineKey, kDefaultDisableOffline);
    disableOfflineMyFolder_ =
        integerOrDefault(defaults, kDisableOffLineMyFolderKey, kDefaultDisableOfflineMyFolder);
    disableOfflineShareFolder_ =
        integerOrDefault(defaults, kDisableOffLineShareFolderKey, kDefaultDisableOfflineShareFolder);
    disableUsecacheExpire_ =
        integerOrDefault(defaults, kDisableUsecacheExpireKey, kDefaultDisableUsecacheExpire);

    const std::optional<std::string> stored = defaults.stringForKey(kMyfolderTimeKey);
    if (!stored || stored->empty()) {
        disapperTimeMyFolder_ = ns::Date::now().addingTimeInterval(
            static_cast<double>(disableUsecacheExpire_.load()) * kSecondsPerHour);
    } else {
        disapperTimeMyFolder_ = ns::Date(ns::Value(*stored).doubleValue());
    }

    isCanCheckTimeMyFolder_ = false;
    isPressButtonLogin_ = false;
    isDebugMode_ = false;
    baseUUID_.reset();
}

StorageServiceConfig::~StorageServiceConfig() = default;

std::string StorageServiceConfig::httpType() const {
    return useHttps() ? "https" : "http";
}

std::string StorageServiceConfig::authenticationUrl() const {
    return ns::format("%@://%@:%@", httpType(), textValue(loginIP()), textValue(loginPort()));
}

StorageServiceConfig::Text StorageServiceConfig::load(const Text& field) const {
    std::lock_guard<std::mutex> lock(lock_);
    return field;
}

void StorageServiceConfig::store(Text& field, Text v) {
    std::lock_guard<std::mutex> lock(lock_);
    field = std::move(v);
}

#define CC_CONFIG_TEXT(getter, setter, member)                        \
    StorageServiceConfig::Text StorageServiceConfig::getter() const { \
        return load(member);                                          \
    }                                                                 \
    void StorageServiceConfig::setter(Text v) {                       \
        store(member, std::move(v));                                  \
    }

CC_CONFIG_TEXT(connectUrl, setConnectUrl, connectUrl_)
CC_CONFIG_TEXT(loginIP, setLoginIP, loginIP_)
CC_CONFIG_TEXT(loginPort, setLoginPort, loginPort_)
CC_CONFIG_TEXT(proxyHost, setProxyHost, proxyHost_)
CC_CONFIG_TEXT(proxyUser, setProxyUser, proxyUser_)
CC_CONFIG_TEXT(proxyPass, setProxyPass, proxyPass_)
CC_CONFIG_TEXT(osLanguage, setOsLanguage, osLanguage_)
CC_CONFIG_TEXT(baseUUID, setBaseUUID, baseUUID_)
CC_CONFIG_TEXT(oemUserAgent, setOemUserAgent, oemUserAgent_)

#undef CC_CONFIG_TEXT

std::shared_ptr<httpHeaderInfo> StorageServiceConfig::adapterInfo() const {
    std::lock_guard<std::mutex> lock(lock_);
    return adapterInfo_;
}

void StorageServiceConfig::setAdapterInfo(std::shared_ptr<httpHeaderInfo> v) {
    std::lock_guard<std::mutex> lock(lock_);
    adapterInfo_ = std::move(v);
}

ns::Date StorageServiceConfig::disapperTimeMyFolder() const {
    std::lock_guard<std::mutex> lock(lock_);
    return disapperTimeMyFolder_;
}

void StorageServiceConfig::setDisapperTimeMyFolder(ns::Date v) {
    std::lock_guard<std::mutex> lock(lock_);
    disapperTimeMyFolder_ = v;
}
