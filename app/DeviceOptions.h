#pragma once
// The command-line options of cloud-client that feed the device stand-ins: where the location
// comes from (--location LAT,LON|off|unknown|silent) and what the user answers when asked for
// the camera, the photo library, the microphone or the location (--camera-permission ...:
// ask, allow, deny, restricted). apply() hands them to the platform before the application
// starts.
//
// Plain values; no threads.

#include <map>
#include <optional>
#include <string>

#include "platform/location/LocationManager.h"
#include "platform/uikit/controllers/DevicePermissions.h"

namespace host {

struct DeviceOptions {
    // Unset: the platform's default (an error "location unknown").
    std::optional<location::LocationSource> location;
    // Unset resources stay at "ask".
    std::map<ui::DeviceResource, ui::PermissionSetting> permissions;

    // Whether `option` is one of these options (each takes a value).
    static bool takes(const std::string& option);
    // Takes the option's value; the reason, for the user, when the value is refused.
    std::optional<std::string> take(const std::string& option, const std::string& value);
    void apply() const;

    static std::string usageText();
};

}  // namespace host
