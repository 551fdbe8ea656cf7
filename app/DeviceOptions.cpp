/*
 * Turns the command-line options for the simulated device (location, photo library, camera and
 * permissions) into process-wide settings. Options are first collected in the object: takes()
 * tells whether a name belongs here, and take() checks its value and stores it or returns an error
 * text. Nothing reaches the platform classes until apply() hands the stored values over, so it
 * belongs after the last take().
 */
#include "app/DeviceOptions.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/ImagePickerController.h"

namespace host {

namespace {

// The one table behind both takes() and take(), so a permission option added here is recognised
// and parsed without further change; usageText() spells the names out separately. The static is
// built on the first call, and the returned reference stays valid afterwards.
const std::vector<std::pair<std::string, ui::DeviceResource>>& permissionOptions() {
    static const std::vector<std::pair<std::string, ui::DeviceResource>> options = {
        {"--camera-permission", ui::DeviceResource::Camera},
        {"--photos-permission", ui::DeviceResource::PhotoLibrary},
        {"--microphone-permission", ui::DeviceResource::Microphone},
        {"--location-permission", ui::DeviceResource::Location},
    };
    return options;
}

// stat follows symbolic links, so a link to a folder counts as one; a path that is missing or
// cannot be examined gives false.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool DeviceOptions::takes(const std::string& option) {
    if (option == "--location" || option == "--photos" || option == "--camera-folder") return true;
    for (const auto& [name, resource] : permissionOptions())
        if (name == option) return true;
    return false;
}

// An empty result means the option was accepted; a string is the message for the person. For
// example, "--photos" with the path of a plain file returns a text naming that path and leaves
// photosFolder as it was.
std::optional<std::string> DeviceOptions::take(const std::string& option, const std::string& value) {
    if (option == "--location") {
        // The result is stored before it is checked, so a rejected value also drops a location
        // accepted earlier.
        location = location::LocationSource::parse(value);
        if (!location)
            return "--location takes LAT,LON (degrees, -90...90 and -180...180), off, unknown or silent, not \"" +
                   value + "\"";
        return std::nullopt;
    }
    if (option == "--photos" || option == "--camera-folder") {
        if (value.empty() || !isFolder(value)) return option + " takes a folder, and \"" + value + "\" is none";
        (option == "--photos" ? photosFolder : cameraFolder) = value;
        return std::nullopt;
    }
    for (const auto& [name, resource] : permissionOptions()) {
        if (name != option) continue;
        auto setting = ui::DevicePermissions::parseSetting(value);
        if (!setting) return name + " takes ask, allow, deny or restricted, not \"" + value + "\"";
        // Giving the same permission option twice keeps the last setting.
        permissions[resource] = *setting;
        return std::nullopt;
    }
    return "unknown argument \"" + option + "\"";
}

std::string DeviceOptions::defaultPhotosFolder() { return ns::FileManager::homeDirectory() + "/PhotoLibrary"; }

std::string DeviceOptions::rememberedPermissionsFile() { return ns::FileManager::homeDirectory() + "/device-permissions"; }

std::optional<std::string> DeviceOptions::apply() const {
    if (location) location::LocationManager::setSource(*location);
    for (const auto& [resource, setting] : permissions) ui::DevicePermissions::setSetting(resource, setting);
    // What the person answered a prompt counts again at the next launch of this home.
    ui::DevicePermissions::rememberAnswersIn(rememberedPermissionsFile());
    ui::ImagePickerController::setCameraFolder(cameraFolder.value_or(""));
    // A folder named by the person was checked in take() and is never created here; only the
    // default one is made when missing.
    if (photosFolder) {
        photos::PhotoLibrary::setFolder(*photosFolder);
        return std::nullopt;
    }
    // A library of the client's own, empty until a person puts pictures into it.
    const std::string folder = defaultPhotosFolder();
    // An existing folder keeps its mode; a new one is requested with 0700, for its owner alone. On
    // failure the location, permission and camera settings above are already in force.
    if (!isFolder(folder) && !ns::FileManager::createDirectory(folder, true, 0700))
        return "cannot make the photo library's folder " + folder;
    photos::PhotoLibrary::setFolder(folder);
    return std::nullopt;
}

std::string DeviceOptions::usageText() {
    return "  --location WHERE       the device's location: LAT,LON (a fixed fix), off (location\n"
           "                         services switched off), unknown (an error; the default) or\n"
           "                         silent (never an answer)\n"
           "  --camera-permission WORD, --photos-permission WORD, --microphone-permission WORD,\n"
           "  --location-permission WORD\n"
           "                         what the user answers when asked for the device: ask (a\n"
           "                         prompt; the default), allow, deny or restricted\n"
           "  --photos DIR           the device's photo library: DIR's pictures (JPEG, PNG, HEIC)\n"
           "                         and movies (.mov, .mp4), each sub-folder an album, a\n"
           "                         \"NAME.cloud\" file an item kept only in the cloud (default:\n"
           "                         the folder PhotoLibrary of the data home)\n"
           "  --camera-folder DIR    the device's camera: its JPEG and PNG pictures, in name order,\n"
           "                         are the photos it takes, its first movie the video it records\n"
           "                         (default: no camera)\n";
}

}  // namespace host
