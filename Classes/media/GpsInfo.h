#pragma once
// GpsInfo: one location fix for a photo, and the GPS tags written from it.
//
// An instance asks the location service for one fix: made with the services test (the
// default constructor: services switched off end it at once with the error
// "locationServicesDisabled") or without it (ForceStart, which only makes the platform ask for
// the permission). The first fix goes into the process-wide last fix, the first error into
// finishError(); either ends the request (isFinish()). No time limit is kept here: the caller
// bounds its wait.
//
// addGPSDataToImage() writes the process-wide fix into JPEG data as GPS tags 1 to 4 (latitude,
// its reference, longitude, its reference) and keeps every other metadata item. The fix is
// written by the delegate's calls and read by addGPSDataToImage() on any thread, both under
// one process-wide lock, so a reader sees one fix's latitude and longitude together.
//
// An instance lives on the thread that made it (the location service answers there); the
// static functions run on any thread.

#include <array>
#include <memory>
#include <optional>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/location/LocationManager.h"

class GpsInfo : public location::LocationManagerDelegate {
public:
    inline static constexpr const char* kServicesDisabledDomain = "locationServicesDisabled";

    // Starts the request, or ends it at once when the services are switched off.
    GpsInfo();
    // Starts the request without the services test.
    struct ForceStart {};
    explicit GpsInfo(ForceStart);
    ~GpsInfo() override;
    GpsInfo(const GpsInfo&) = delete;
    GpsInfo& operator=(const GpsInfo&) = delete;

    bool isFinish() const { return isFinish_; }
    const std::optional<ns::Error>& finishError() const { return finishError_; }
    const std::shared_ptr<location::LocationManager>& locationManager() const { return locationManager_; }

    void locationManagerDidUpdateLocations(location::LocationManager& manager,
                                           const std::vector<location::Location>& locations) override;
    void locationManagerDidFailWithError(location::LocationManager& manager, const ns::Error& error) override;

    // JPEG data with the four GPS tags of the process-wide fix; absent when the data is no
    // picture the platform decodes or the writer fails.
    static std::optional<ns::Data> addGPSDataToImage(const ns::Data& jpegData);
    // The four GPS tags of the process-wide fix added to a set of metadata changes (the album
    // writes them together with the photo comment in one pass).
    static void addGPSChanges(cg::MetadataChanges& changes);
    // The image encoded as JPEG at quality 1.0 first.
    static std::optional<ns::Data> addGPSDataToImage(const ui::ImagePtr& image);

    // Degrees, minutes, seconds of |angle| (degrees and minutes truncated, seconds not).
    static std::array<double, 3> createLocArray(double angle);
    // The three values as unsigned rationals into the position.
    static void populateGPS(cg::GpsCoordinate& position, const std::array<double, 3>& locArray);
    // One value as an unsigned rational: over the smallest 10^k (k 0...6) that makes it whole,
    // else six decimals truncated; then reduced.
    static cg::URational rationalFromValue(double value);

    // The process-wide last fix (0, 0 until the first), under the lock.
    static location::Coordinate lastFix();
    // Back to (0, 0), as in a new process (tests).
    static void resetLastFix();

private:
    void start(bool testServices);

    bool isFinish_ = false;
    std::optional<ns::Error> finishError_;
    std::shared_ptr<location::LocationManager> locationManager_;
};
