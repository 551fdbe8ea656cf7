#pragma once
// The device the application runs on: always a tablet. The system version and the name are
// settings (tests and the window host set them); the orientation is moved by
// ApplicationDriver::rotate(), which also posts DeviceOrientationDidChangeNotification.

#include <string>

#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controllers/TraitCollection.h"

namespace ui {

// Posted on the main thread when the device orientation changed (object: &Device::current()).
inline constexpr char DeviceOrientationDidChangeNotification[] = "UIDeviceOrientationDidChangeNotification";

class Device {
public:
    static Device& current();

    UserInterfaceIdiom userInterfaceIdiom() const { return UserInterfaceIdiom::Pad; }
    std::string systemName() const { return "iPadOS"; }
    // "17.0" unless set.
    std::string systemVersion() const;
    void setSystemVersion(const std::string& version);
    std::string model() const { return "iPad"; }
    std::string localizedModel() const { return "iPad"; }
    // The user's name for the device; "iPad" unless set.
    std::string name() const;
    void setName(const std::string& name);

    DeviceOrientation orientation() const;
    // Moves the orientation without any notification (ApplicationDriver::rotate does the rest).
    void setOrientation(DeviceOrientation orientation);

    bool isGeneratingDeviceOrientationNotifications() const;
    // Nested begin/end calls, counted as on the platform.
    void beginGeneratingDeviceOrientationNotifications();
    void endGeneratingDeviceOrientationNotifications();

    // One identifier per process run (a random UUID in its 36-character form), the same on
    // every call until resetIdentifierForVendor().
    std::string identifierForVendor() const;
    void resetIdentifierForVendor();

    // Back to the defaults: version "17.0", name "iPad", landscape, a new vendor identifier.
    void reset();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

private:
    Device();

    std::string systemVersion_;
    std::string name_;
    DeviceOrientation orientation_;
    int generatingCount_ = 0;
    mutable std::string identifierForVendor_;
};

}  // namespace ui
