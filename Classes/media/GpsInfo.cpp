/*
 * Gets one location fix and turns it into GPS tags for JPEG data. An instance starts the location
 * service and ends at the first fix or error; the fix goes into a process-wide store that outlives
 * the instance. The static functions read that store under its lock, split each angle into
 * degrees, minutes and seconds, and write these as fractions.
 */
#include "Classes/media/GpsInfo.h"

#include <cmath>
#include <mutex>
#include <numeric>

#include "Classes/frame/PhotoComment.h"

namespace {

// The process-wide last fix and its lock ("locationDataLock").
std::mutex& locationDataLock() {
    static std::mutex m;
    return m;
}

// Returns a bare reference, so the caller must hold locationDataLock() for as long as it uses it.
location::Coordinate& processFix() {
    static location::Coordinate fix;
    return fix;
}

// The sign survives only in the reference: a latitude of -33.75 gives "S" with 33/1, 45/1 and 0/1.
// Zero takes the positive letter.
cg::GpsCoordinate coordinateOf(double angle, const char* positive, const char* negative) {
    cg::GpsCoordinate c;
    c.reference = angle < 0 ? negative : positive;
    GpsInfo::populateGPS(c, GpsInfo::createLocArray(angle));
    return c;
}

}  // namespace

GpsInfo::GpsInfo() { start(true); }

GpsInfo::GpsInfo(ForceStart) { start(false); }

// The manager is shared through locationManager() and may outlive this object, so its pointer back
// here has to be cleared. Updates run until this point, even after the fix has come.
GpsInfo::~GpsInfo() {
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        locationManager_->setDelegate(nullptr);
    }
}

void GpsInfo::start(bool testServices) {
    isFinish_ = false;
    locationManager_ = location::LocationManager::make();
    locationManager_->setDelegate(this);
    locationManager_->setDistanceFilter(location::kDistanceFilterNone);
    locationManager_->setDesiredAccuracy(location::kAccuracyHundredMeters);
    if (testServices && !location::LocationManager::locationServicesEnabled()) {
        isFinish_ = true;
        finishError_ = ns::Error{kServicesDisabledDomain, 0, {}};
        return;
    }
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
}

void GpsInfo::locationManagerDidUpdateLocations(location::LocationManager&,
                                                const std::vector<location::Location>& locations) {
    // An empty list leaves the request open; whatever comes after the end is ignored.
    if (isFinish_ || locations.empty()) return;
    {
        std::lock_guard lock(locationDataLock());
        processFix() = locations.front().coordinate;
    }
    // Set after the fix is stored, so a caller that sees isFinish() finds it in lastFix().
    isFinish_ = true;
}

// The stored fix is left alone, so lastFix() goes on giving the earlier one after a failure.
void GpsInfo::locationManagerDidFailWithError(location::LocationManager&, const ns::Error& error) {
    isFinish_ = true;
    finishError_ = error;
}

std::array<double, 3> GpsInfo::createLocArray(double angle) {
    const double a = std::fabs(angle);
    const double degrees = std::trunc(a);
    const double minutesWithFraction = (a - degrees) * 60;
    const double minutes = std::trunc(minutesWithFraction);
    const double seconds = (minutesWithFraction - minutes) * 60;
    return {degrees, minutes, seconds};
}

cg::URational GpsInfo::rationalFromValue(double value) {
    // Written as a negation so that NaN ends here too, as 0/1.
    if (!(value > 0) || !std::isfinite(value)) return {0, 1};
    if (value == 1) return {1, 1};
    std::uint64_t numerator = 0;
    std::uint64_t denominator = 1;
    bool whole = false;
    // Tries 1, 10, 100 and so on: 12.5 is whole at 10, giving 125/10 and, once reduced, 25/2. The
    // break skips the loop's last multiplication, so the denominator still fits the numerator.
    for (int k = 0; k <= 6 && !whole; ++k, denominator *= 10) {
        const double scaled = value * static_cast<double>(denominator);
        if (scaled == std::trunc(scaled)) {
            numerator = static_cast<std::uint64_t>(scaled);
            whole = true;
            break;
        }
    }
    if (!whole) {
        // The loop has run on to 10,000,000 by now, so the denominator is set back. A third
        // becomes 333333/1000000.
        denominator = 1'000'000;
        numerator = static_cast<std::uint64_t>(std::trunc(value * 1e6));
    }
    const std::uint64_t divisor = std::gcd(numerator, denominator);
    if (divisor > 1) {
        numerator /= divisor;
        denominator /= divisor;
    }
    // Angles of a position never come near the 32-bit bound; anything beyond it is clamped.
    if (numerator > UINT32_MAX) numerator = UINT32_MAX;
    return {static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
}

void GpsInfo::populateGPS(cg::GpsCoordinate& position, const std::array<double, 3>& locArray) {
    position.degrees = rationalFromValue(locArray[0]);
    position.minutes = rationalFromValue(locArray[1]);
    position.seconds = rationalFromValue(locArray[2]);
}

location::Coordinate GpsInfo::lastFix() {
    std::lock_guard lock(locationDataLock());
    return processFix();
}

void GpsInfo::resetLastFix() {
    std::lock_guard lock(locationDataLock());
    processFix() = {};
}

std::optional<ns::Data> GpsInfo::addGPSDataToImage(const ns::Data& jpegData) {
    cg::MetadataChanges changes;
    addGPSChanges(changes);
    return rewritePictureMetadata(jpegData, changes);
}

void GpsInfo::addGPSChanges(cg::MetadataChanges& changes) {
    // Read once, so both tags come from the same fix and the lock is free again before any picture
    // is rewritten.
    const location::Coordinate fix = lastFix();
    changes.latitude = coordinateOf(fix.latitude, "N", "S");
    changes.longitude = coordinateOf(fix.longitude, "E", "W");
}

std::optional<ns::Data> GpsInfo::addGPSDataToImage(const ui::ImagePtr& image) {
    if (!image) return std::nullopt;
    auto jpeg = image->jpegData(1.0);
    if (!jpeg) return std::nullopt;
    return addGPSDataToImage(*jpeg);
}
