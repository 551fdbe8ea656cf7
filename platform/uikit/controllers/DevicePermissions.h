#pragma once
// The user's permissions for the device's resources: the camera, the microphone, the photo
// library and the location. Each starts "not determined"; a request while not determined
// presents a permission prompt over the main window (the resource named, "Allow" and "Don't
// Allow"), and the answer is kept for the rest of the run, and beyond it when the host names a
// file to remember answers in (rememberAnswersIn: the next run of the same home asks no more, as
// a device remembers). A request whose status is already decided answers at once. Answers arrive
// on a background queue, as a device answers.
//
// What the user would answer is set per resource by the host (--camera-permission ...) or by a
// test: Ask (the prompt decides), Allow, Deny or Restricted (decided without a prompt).
//
// PhotoLibraryAuthorization and CaptureDeviceAuthorization are the two faces that screens use;
// the location manager (platform/location) reads the same store.
//
// Statuses and requests from any thread; the prompt itself is shown on the main thread.

#include <functional>
#include <optional>
#include <string>

namespace ui {

enum class AuthorizationStatus : int {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
    Limited = 4,
};

enum class DeviceResource { Camera, Microphone, PhotoLibrary, Location };

// What the user answers: through the prompt, or decided beforehand. Limited (a part of the
// photo library allowed) is set by tests only.
enum class PermissionSetting { Ask, Allow, Deny, Restricted, Limited };

class DevicePermissions {
public:
    // The setting of a resource; the resource's status starts again from it (Ask: not
    // determined, Allow: authorized, Deny: denied, Restricted: restricted, Limited: limited).
    static void setSetting(DeviceResource resource, PermissionSetting setting);
    // Every resource back to Ask (a new run); no file of answers.
    static void reset();
    // From now on the prompt's answers are written to this file (whole, readable by the user
    // alone), and the answers it holds decide the resources whose setting is Ask. A file that is
    // missing or cannot be read remembers nothing; a failed write is said on the error stream and
    // the answer still holds for the run.
    static void rememberAnswersIn(const std::string& path);

    static AuthorizationStatus status(DeviceResource resource);
    // Asks for the resource: the prompt when not determined, else the status at once. The
    // handler runs on a global queue with the status after the request.
    static void request(DeviceResource resource, std::function<void(AuthorizationStatus)> handler);

    // "ask", "allow", "deny", "restricted"; nullopt for anything else.
    static std::optional<PermissionSetting> parseSetting(const std::string& word);
    // The string-table keys of the prompt's message for the resource.
    static std::string promptMessageKey(DeviceResource resource);
};

// The photo library's permission.
class PhotoLibraryAuthorization {
public:
    static AuthorizationStatus authorizationStatus();
    static void requestAuthorization(std::function<void(AuthorizationStatus)> handler);
};

enum class CaptureMediaType { Video, Audio };

// The capture devices' permissions: video is the camera, audio the microphone.
class CaptureDeviceAuthorization {
public:
    static AuthorizationStatus authorizationStatusForMediaType(CaptureMediaType type);
    // The handler runs on a global queue: whether access is granted.
    static void requestAccessForMediaType(CaptureMediaType type, std::function<void(bool granted)> handler);
};

}  // namespace ui
