#include "platform/uikit/controllers/Device.h"

#include "platform/security/UUID.h"

namespace ui {

namespace {
constexpr char kDefaultSystemVersion[] = "17.0";
constexpr char kDefaultName[] = "iPad";
}  // namespace

Device& Device::current() {
    static Device device;
    return device;
}

Device::Device() {
    reset();
}

void Device::reset() {
    systemVersion_ = kDefaultSystemVersion;
    name_ = kDefaultName;
    orientation_ = DeviceOrientation::LandscapeLeft;
    generatingCount_ = 0;
    identifierForVendor_.clear();
}

std::string Device::systemVersion() const {
    return systemVersion_;
}
void Device::setSystemVersion(const std::string& version) {
    systemVersion_ = version.empty() ? kDefaultSystemVersion : version;
}

std::string Device::name() const {
    return name_;
}
void Device::setName(const std::string& name) {
    name_ = name;
}

DeviceOrientation Device::orientation() const {
    return orientation_;
}
void Device::setOrientation(DeviceOrientation orientation) {
    orientation_ = orientation;
}

bool Device::isGeneratingDeviceOrientationNotifications() const {
    return generatingCount_ > 0;
}
void Device::beginGeneratingDeviceOrientationNotifications() {
    ++generatingCount_;
}
void Device::endGeneratingDeviceOrientationNotifications() {
    if (generatingCount_ > 0) --generatingCount_;
}

std::string Device::identifierForVendor() const {
    if (identifierForVendor_.empty()) identifierForVendor_ = ns::makeUUIDString();
    return identifierForVendor_;
}
void Device::resetIdentifierForVendor() {
    identifierForVendor_.clear();
}

}  // namespace ui
