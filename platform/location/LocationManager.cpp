/*
 * Serves one process-wide location source to managers, each answering its delegate through the run
 * loop captured at construction. Starting updates queues a delivery, and a permission answer
 * attempts another, so whichever comes once both conditions hold gives the answer. A flag reset by
 * each start keeps a run to one answer. Queued work holds only weak references, so it does not
 * prolong a manager's life.
 */
#include "platform/location/LocationManager.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace location {

namespace {

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

LocationSource& currentSource() {
    static LocationSource s;
    return s;
}

// The whole text must be one finite number: strtod stopping early, as in "12abc", gives nullopt,
// and so do "nan" and "inf".
std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<LocationSource> LocationSource::parse(const std::string& text) {
    LocationSource s;
    if (text == "off") {
        s.kind = Kind::ServicesOff;
        return s;
    }
    if (text == "unknown") return s;
    if (text == "silent") {
        s.kind = Kind::Silent;
        return s;
    }
    // Splits at the first comma, so "1,2,3" leaves "2,3" for the longitude, which number()
    // refuses.
    auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    auto lat = number(text.substr(0, comma));
    auto lon = number(text.substr(comma + 1));
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) return std::nullopt;
    s.kind = Kind::Fix;
    s.fix = {*lat, *lon};
    return s;
}

LocationManager::LocationManager(Private) : loop_(&ns::RunLoop::current()) {}

std::shared_ptr<LocationManager> LocationManager::make() { return std::make_shared<LocationManager>(Private{}); }

LocationManager::~LocationManager() = default;

bool LocationManager::locationServicesEnabled() { return source().kind != LocationSource::Kind::ServicesOff; }

ui::AuthorizationStatus LocationManager::authorizationStatus() {
    return ui::DevicePermissions::status(ui::DeviceResource::Location);
}

// The source is replaced whole under the lock and source() returns a copy, so a reader never sees
// half of a change.
void LocationManager::setSource(const LocationSource& source) {
    std::lock_guard lock(sourceMutex());
    currentSource() = source;
}

LocationSource LocationManager::source() {
    std::lock_guard lock(sourceMutex());
    return currentSource();
}

void LocationManager::post(std::function<void(LocationManager&)> block) {
    std::weak_ptr<LocationManager> weak = weak_from_this();
    loop_->perform([weak, block = std::move(block)] {
        if (auto self = weak.lock()) block(*self);
    });
}

void LocationManager::requestWhenInUseAuthorization() {
    if (authorizationStatus() != ui::AuthorizationStatus::NotDetermined) return;
    std::weak_ptr<LocationManager> weak = weak_from_this();
    // The loop pointer is copied out so that the callback need not touch the manager off its own
    // thread.
    ns::RunLoop* loop = loop_;
    ui::DevicePermissions::request(ui::DeviceResource::Location, [weak, loop](ui::AuthorizationStatus status) {
        // Off the manager's thread: the answer goes back to it.
        loop->perform([weak, status] {
            auto self = weak.lock();
            if (!self) return;
            if (self->delegate_) self->delegate_->locationManagerDidChangeAuthorization(*self, status);
            // Answers a run that was waiting for the permission. The delegate is told first, so
            // updates it starts in that call are answered here, and their queued delivery then
            // finds answered_ set.
            self->deliver();
        });
    });
}

void LocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    answered_ = false;
    post([](LocationManager& self) { self.deliver(); });
}

void LocationManager::stopUpdatingLocation() { updating_ = false; }

// Early returns leave answered_ false, so a later call can still answer this run.
void LocationManager::deliver() {
    if (!updating_ || answered_ || !delegate_) return;
    const LocationSource s = source();
    const ui::AuthorizationStatus status = authorizationStatus();
    if (status == ui::AuthorizationStatus::NotDetermined && s.kind != LocationSource::Kind::ServicesOff) return;
    // Set before the delegate is called: a delegate that stops and restarts updates inside the
    // call clears it again for the new run.
    answered_ = true;
    if (s.kind == LocationSource::Kind::ServicesOff || status == ui::AuthorizationStatus::Denied ||
        status == ui::AuthorizationStatus::Restricted) {
        delegate_->locationManagerDidFailWithError(*this, ns::Error{kErrorDomain, kErrorDenied, {}});
        return;
    }
    switch (s.kind) {
        case LocationSource::Kind::Fix:
            // A positive desired accuracy is reported back as the fix's accuracy, 100 giving 100;
            // kAccuracyBest is -1 and gives 5.
            delegate_->locationManagerDidUpdateLocations(*this, {Location{s.fix, desiredAccuracy_ > 0 ? desiredAccuracy_ : 5.0}});
            break;
        case LocationSource::Kind::Unknown:
            delegate_->locationManagerDidFailWithError(*this, ns::Error{kErrorDomain, kErrorLocationUnknown, {}});
            break;
        case LocationSource::Kind::Silent:
        case LocationSource::Kind::ServicesOff:
            break;
    }
}

}  // namespace location
