#include "CloudServiceSDK/CloudService/BrandSettings.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"

namespace {

std::mutex gSharedMutex;
std::shared_ptr<const BrandSettings> gShared;  // guarded by gSharedMutex

}  // namespace

std::string BrandSettings::settingsPath() {
    if (const char* env = std::getenv(kEnvironmentVariable); env && *env) return env;
    if (auto stored = ns::UserDefaults::standardUserDefaults()->stringForKey(kUserDefaultsKey);
        stored && !stored->empty()) {
        return *stored;
    }
    std::string folder = ns::resourcesDirectory();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + kSampleFileName;
}

std::shared_ptr<const BrandSettings> BrandSettings::loadFromFile(const std::string& path) {
    // make_shared cannot reach the private constructor.
    std::shared_ptr<BrandSettings> settings(new BrandSettings());
    settings->path_ = path;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        settings->loadError_ = "cannot read the brand settings file " + path;
        return settings;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No exceptions: a parse error gives a discarded value. The parser's own message is not
    // kept, since it may quote the text around the error.
    nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        settings->loadError_ = "the brand settings file " + path + " is not a JSON object";
        return settings;
    }
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) settings->values_[key] = value.get<std::string>();
    }
    settings->loaded_ = true;
    return settings;
}

std::shared_ptr<const BrandSettings> BrandSettings::shared() {
    {
        std::lock_guard lock(gSharedMutex);
        if (gShared) return gShared;
    }
    // Loaded outside the lock (the user defaults post notifications on first use).
    auto loadedSettings = loadFromFile(settingsPath());
    std::lock_guard lock(gSharedMutex);
    if (!gShared) gShared = std::move(loadedSettings);
    return gShared;
}

std::shared_ptr<const BrandSettings> BrandSettings::reload() {
    auto loadedSettings = loadFromFile(settingsPath());
    std::lock_guard lock(gSharedMutex);
    gShared = loadedSettings;
    return loadedSettings;
}

std::optional<std::string> BrandSettings::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string BrandSettings::text(const std::string& key) const {
    return value(key).value_or(std::string());
}
