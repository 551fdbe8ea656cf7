#pragma once
// The device's location service, as the screens use it: whether services are on, the
// location permission (the same store as the other device permissions, with its prompt), a
// request for permission while the application is in use, updates started and stopped, the
// desired accuracy and distance filter kept. Answers go to the delegate on the run loop of the
// thread that made the manager.
//
// This machine has no location hardware: the answers come from a source set by the host
// (cloud-client --location) or a test: a fixed fix, services switched off, an error "location
// unknown" (the default), or no answer at all. Once updates are started and the permission is
// decided, a granted permission gives the source's one answer; a denied or restricted one the
// error kErrorDenied.
//
// The manager is made and used on one thread; setSource and the class queries from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/controllers/DevicePermissions.h"

namespace location {

inline constexpr const char* kErrorDomain = "kCLErrorDomain";
inline constexpr std::int64_t kErrorLocationUnknown = 0;
inline constexpr std::int64_t kErrorDenied = 1;

inline constexpr double kAccuracyBest = -1.0;
inline constexpr double kAccuracyHundredMeters = 100.0;
inline constexpr double kDistanceFilterNone = -1.0;

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

struct Location {
    Coordinate coordinate;
    double horizontalAccuracy = 0;  // metres
};

// Where the stand-in's answers come from.
struct LocationSource {
    enum class Kind { Fix, ServicesOff, Unknown, Silent };
    Kind kind = Kind::Unknown;
    Coordinate fix;  // for Fix

    // "LAT,LON" (degrees, -90...90 and -180...180), "off", "unknown" or "silent"; nullopt for
    // anything else.
    static std::optional<LocationSource> parse(const std::string& text);
};

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateLocations(LocationManager& manager, const std::vector<Location>& locations) {
        (void)manager;
        (void)locations;
    }
    virtual void locationManagerDidFailWithError(LocationManager& manager, const ns::Error& error) {
        (void)manager;
        (void)error;
    }
    virtual void locationManagerDidChangeAuthorization(LocationManager& manager, ui::AuthorizationStatus status) {
        (void)manager;
        (void)status;
    }
};

class LocationManager : public std::enable_shared_from_this<LocationManager> {
public:
    // Made on the thread whose run loop gets the delegate's calls.
    static std::shared_ptr<LocationManager> make();
    ~LocationManager();

    static bool locationServicesEnabled();
    static ui::AuthorizationStatus authorizationStatus();
    static void setSource(const LocationSource& source);
    static LocationSource source();

    // Not owned: the delegate owns the manager (its owner outlives every call, which runs on
    // the manager's own thread while the manager exists).
    void setDelegate(LocationManagerDelegate* delegate) { delegate_ = delegate; }
    LocationManagerDelegate* delegate() const { return delegate_; }
    double desiredAccuracy() const { return desiredAccuracy_; }
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    double distanceFilter() const { return distanceFilter_; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }

    // The prompt when the permission is not determined; the delegate hears of the answer.
    void requestWhenInUseAuthorization();
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }

    struct Private {};
    explicit LocationManager(Private);

private:
    // On the manager's thread: the source's answer when updating and the permission decided.
    void deliver();
    void post(std::function<void(LocationManager&)> block);

    LocationManagerDelegate* delegate_ = nullptr;
    ns::RunLoop* loop_;
    double desiredAccuracy_ = kAccuracyBest;
    double distanceFilter_ = kDistanceFilterNone;
    bool updating_ = false;
    bool answered_ = false;  // this run of updates has had its answer
};

}  // namespace location
