#include "app/DeviceOptions.h"

#include <utility>
#include <vector>

namespace host {

namespace {

const std::vector<std::pair<std::string, ui::DeviceResource>>& permissionOptions() {
    static const std::vector<std::pair<std::string, ui::DeviceResource>> options = {
        {"--camera-permission", ui::DeviceResource::Camera},
        {"--photos-permission", ui::DeviceResource::PhotoLibrary},
        {"--microphone-permission", ui::DeviceResource::Microphone},
        {"--location-permission", ui::DeviceResource::Location},
    };
    return options;
}

}  // namespace

bool DeviceOptions::takes(const std::string& option) {
    if (option == "--location") return true;
    for (const auto& [name, resource] : permissionOptions())
        if (name == option) return true;
    return false;
}

std::optional<std::string> DeviceOptions::take(const std::string& option, const std::string& value) {
    if (option == "--location") {
        location = location::LocationSource::parse(value);
        if (!location)
            return "--location takes LAT,LON (degrees, -90...90 and -180...180), off, unknown or silent, not \"" +
                   value + "\"";
        return std::nullopt;
    }
    for (const auto& [name, resource] : permissionOptions()) {
        if (name != option) continue;
        auto setting = ui::DevicePermissions::parseSetting(value);
        if (!setting) return name + " takes ask, allow, deny or restricted, not \"" + value + "\"";
        permissions[resource] = *setting;
        return std::nullopt;
    }
    return "unknown argument \"" + option + "\"";
}

void DeviceOptions::apply() const {
    if (location) location::LocationManager::setSource(*location);
    for (const auto& [resource, setting] : permissions) ui::DevicePermissions::setSetting(resource, setting);
}

std::string DeviceOptions::usageText() {
    return "  --location WHERE       the device's location: LAT,LON (a fixed fix), off (location\n"
           "                         services switched off), unknown (an error; the default) or\n"
           "                         silent (never an answer)\n"
           "  --camera-permission WORD, --photos-permission WORD, --microphone-permission WORD,\n"
           "  --location-permission WORD\n"
           "                         what the user answers when asked for the device: ask (a\n"
           "                         prompt; the default), allow, deny or restricted\n";
}

}  // namespace host
