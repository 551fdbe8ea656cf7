#pragma once
// The command-line options of cloud-client that feed the device stand-ins: where the location
// comes from (--location LAT,LON|off|unknown|silent) and what the user answers when asked for
// the camera, the photo library, the microphone or the location (--camera-permission ...:
// ask, allow, deny, restricted), the photo library's folder (--photos DIR; by default the
// folder "PhotoLibrary" of the client's data home, made when missing) and the camera's capture
// folder (--camera-folder DIR; without it the device has no camera). apply() hands them to the
// platform before the application starts.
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
    // Unset: "PhotoLibrary" in the data home.
    std::optional<std::string> photosFolder;
    // Unset: no camera.
    std::optional<std::string> cameraFolder;

    // Whether `option` is one of these options (each takes a value).
    static bool takes(const std::string& option);
    // Takes the option's value; the reason, for the user, when the value is refused.
    std::optional<std::string> take(const std::string& option, const std::string& value);
    // Hands the options to the platform; the reason when the default photo library's folder
    // cannot be made.
    std::optional<std::string> apply() const;
    // The photo library's folder when --photos is not given.
    static std::string defaultPhotosFolder();
    // Where the answers to the permission prompts are remembered: the data home's
    // "device-permissions" (delete it to be asked again).
    static std::string rememberedPermissionsFile();

    static std::string usageText();
};

}  // namespace host
