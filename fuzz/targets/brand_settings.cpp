// The brand settings file (JSON, read at start-up): any bytes give settings that are loaded with
// UTF-8 texts, or not loaded with the fixed reason that names the file and quotes nothing of it
// (its values are secrets; a parser's message would quote the text around the error).
#include <string>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "fuzz/FuzzTarget.h"
#include "platform/foundation/FileManager.h"

CC_FUZZ_TARGET(brand_settings) {
    fuzz::setUpSandbox();
    const std::string path = fuzz::sandboxHome() + "/brand-settings.json";
    FUZZ_CHECK(ns::FileManager::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size), false),
               "a file of the case could not be written");
    const auto settings = BrandSettings::loadFromFile(path);
    FUZZ_CHECK(settings != nullptr, "no settings object");
    FUZZ_CHECK(settings->path() == path, "settings of another file");
    static const char* const kKeys[] = {
        BrandSettings::kProtocolNamespace, BrandSettings::kClientToken,       BrandSettings::kPasswordChangeIV,
        BrandSettings::kDepartmentListToken, BrandSettings::kDeviceIdClientWord, BrandSettings::kDefaultServerHost,
        BrandSettings::kDefaultServerPort, BrandSettings::kHelpPageUrl,       BrandSettings::kBundleDisplayName};
    if (settings->loaded()) {
        FUZZ_CHECK(settings->loadError().empty(), "loaded settings with a reason for failing");
        for (const char* key : kKeys) {
            const auto value = settings->value(key);
            if (value) FUZZ_CHECK(fuzz::isValidUtf8(*value), "a value not UTF-8");
            FUZZ_CHECK(settings->text(key) == value.value_or(""), "text and value differ");
        }
    } else {
        FUZZ_CHECK(settings->loadError() == "the brand settings file " + path + " is not a JSON object",
                   "an unexpected reason: " + fuzz::shown(settings->loadError()));
        for (const char* key : kKeys) FUZZ_CHECK(!settings->value(key), "settings not loaded hold a value");
    }
    return 0;
}
