// The location of photos: one fix per request from each kind of location source, the
// process-wide fix, and the four GPS tags written from it, read back with exiv2.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "Classes/media/GpsInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationManager.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/ViewController.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "tests/support/ExifFixtures.h"

namespace {

using location::LocationSource;
using testsupport::exifItems;
using ui::DevicePermissions;
using ui::DeviceResource;
using ui::PermissionSetting;

// The location source, the permission setting and the last fix are shared by the whole process, so
// every test starts and ends with a reset. Tests get a fix in two ways: use() picks a source and
// waitFor() turns the run loop until the request ends, or deliverFix() hands coordinates straight
// to a request on a silent source.
class GpsInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        DevicePermissions::reset();
        GpsInfo::resetLastFix();
    }
    void TearDown() override {
        DevicePermissions::reset();
        // SetUp leaves the source alone, so one set by use() would otherwise carry over into the
        // next test.
        location::LocationManager::setSource({});
        GpsInfo::resetLastFix();
    }
    static void use(const std::string& source, PermissionSetting permission) {
        // The result is dereferenced at once, so the text must be one that parse accepts: a
        // "latitude,longitude" pair, "off", "unknown" or "silent" here.
        location::LocationManager::setSource(*LocationSource::parse(source));
        DevicePermissions::setSetting(DeviceResource::Location, permission);
    }
    // Returns whether the request ended before the deadline. The deadline is taken from ns::now(),
    // so it follows whichever clock is installed.
    static bool waitFor(const GpsInfo& gps, double seconds = 0.3) {
        return ns::RunLoop::current().runUntil([&] { return gps.isFinish(); }, ns::now() + seconds);
    }
    // A request on a silent source, fed by hand.
    static void deliverFix(GpsInfo& gps, double latitude, double longitude) {
        // Calls the delegate method directly, so the update has been handled on return and no run
        // loop has to turn.
        gps.locationManagerDidUpdateLocations(*gps.locationManager(), {location::Location{{latitude, longitude}, 5}});
    }
};

TEST_F(GpsInfoTest, EachSourceEndsTheRequestAsTheLocationServiceAnswers) {
    struct Case {
        const char* source;
        PermissionSetting permission;
        // Matters for "off": a plain request ends with GpsInfo's own services-disabled error, a
        // forced one with the location service's denied error.
        bool force;
        bool finishes;
        const char* errorDomain;  // nullptr: a fix
        std::int64_t errorCode;
    } cases[] = {
        {"35.5,139.75", PermissionSetting::Allow, false, true, nullptr, 0},
        {"off", PermissionSetting::Allow, false, true, GpsInfo::kServicesDisabledDomain, 0},
        {"off", PermissionSetting::Allow, true, true, location::kErrorDomain, location::kErrorDenied},
        {"35.5,139.75", PermissionSetting::Deny, false, true, location::kErrorDomain, location::kErrorDenied},
        {"35.5,139.75", PermissionSetting::Restricted, false, true, location::kErrorDomain, location::kErrorDenied},
        {"unknown", PermissionSetting::Allow, false, true, location::kErrorDomain, location::kErrorLocationUnknown},
        {"silent", PermissionSetting::Allow, false, false, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.force ? " forced" : ""));
        // Without this the first row's 35.5, 139.75 would still be the last fix when the failing
        // rows expect the default coordinate.
        GpsInfo::resetLastFix();
        // Must come before the request is made, because constructing a GpsInfo already starts it.
        use(c.source, c.permission);
        auto gps = c.force ? std::make_unique<GpsInfo>(GpsInfo::ForceStart{}) : std::make_unique<GpsInfo>();
        // An answer may take long on a busy machine; the silent source is given a short while.
        EXPECT_EQ(waitFor(*gps, c.finishes ? 30 : 0.3), c.finishes);
        if (!c.errorDomain) {
            EXPECT_FALSE(gps->finishError());
        } else {
            ASSERT_TRUE(gps->finishError());
            EXPECT_EQ(gps->finishError()->domain, c.errorDomain);
            EXPECT_EQ(gps->finishError()->code, c.errorCode);
        }
        // A missing error domain alone does not mean a fix: the silent row has none either, but it
        // never finishes, so the last fix must stay at its default.
        const bool fixed = c.finishes && !c.errorDomain;
        EXPECT_EQ(GpsInfo::lastFix(), (fixed ? location::Coordinate{35.5, 139.75} : location::Coordinate{}));
    }
}

TEST_F(GpsInfoTest, TheRequestAsksForPermissionAndKeepsItsSettings) {
    use("1,2", PermissionSetting::Allow);
    GpsInfo gps;
    EXPECT_EQ(gps.locationManager()->desiredAccuracy(), location::kAccuracyHundredMeters);
    EXPECT_EQ(gps.locationManager()->distanceFilter(), location::kDistanceFilterNone);
    // No run loop has turned yet, so this shows that the constructor itself starts the updates.
    EXPECT_TRUE(gps.locationManager()->isUpdatingLocation());
}

// The first request with the permission at "ask": the prompt over the window; the fix comes
// once the user allows, the platform's denied error once the user refuses.
TEST_F(GpsInfoTest, AskingForTheLocationPromptsAndWaitsForTheAnswer) {
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>());
    for (const char* button : {"permission_allow", "permission_dont_allow"}) {
        SCOPED_TRACE(button);
        // Both answers are tried within one test, so the fixture's resets do not run between them
        // and each round has to clear the screen, the permission and the fix itself.
        ui::ApplicationDriver::reset();
        DevicePermissions::reset();
        GpsInfo::resetLastFix();
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        use("48.8584,2.2945", PermissionSetting::Ask);
        GpsInfo gps;
        EXPECT_FALSE(waitFor(gps)) << "no answer before the user's";
        auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert) << ui::ScreenInspector::describeScreen();
        EXPECT_EQ(alert->title, ns::localizedString("permission_prompt_title_location"));
        ASSERT_TRUE(ui::ScreenInspector::tapButton(ns::localizedString(button)));
        // The answer travels through a background queue. Draining it first keeps the short wait
        // below from running out before the answer has been passed on.
        ns::dispatch::drainGlobalQueues();
        EXPECT_TRUE(waitFor(gps));
        const bool allowed = std::string(button) == "permission_allow";
        EXPECT_EQ(gps.finishError().has_value(), !allowed);
        EXPECT_EQ(GpsInfo::lastFix(), (allowed ? location::Coordinate{48.8584, 2.2945} : location::Coordinate{}));
        window.reset();
        ui::ApplicationDriver::reset();
    }
}

TEST_F(GpsInfoTest, OnlyTheFirstUpdateCounts) {
    use("silent", PermissionSetting::Allow);
    GpsInfo gps;
    deliverFix(gps, 10, 20);
    EXPECT_TRUE(gps.isFinish());
    deliverFix(gps, 30, 40);
    // An empty list after the fix must neither fail nor disturb the stored coordinate.
    gps.locationManagerDidUpdateLocations(*gps.locationManager(), {});
    EXPECT_EQ(GpsInfo::lastFix(), (location::Coordinate{10, 20}));
    // An empty list before any fix does not end a request.
    GpsInfo other;
    other.locationManagerDidUpdateLocations(*other.locationManager(), {});
    EXPECT_FALSE(other.isFinish());
}

TEST_F(GpsInfoTest, TheTagsHoldTheFixAsReferencesAndRationals) {
    struct Case {
        // The fractions used are exact in binary (0.5078125 is 65/128), so minutes and seconds can
        // be compared as exact rationals. The sign shows only in the reference letter, and zero
        // counts as north and east.
        double latitude, longitude;
        const char* latitudeRef;
        const char* latitudeText;
        const char* longitudeRef;
        const char* longitudeText;
    } cases[] = {
        {-35.5, 139.75, "S", "35/1 30/1 0/1", "E", "139/1 45/1 0/1"},
        {0, 0, "N", "0/1 0/1 0/1", "E", "0/1 0/1 0/1"},
        {1, -1, "N", "1/1 0/1 0/1", "W", "1/1 0/1 0/1"},
        // 0.25 degrees are 15 minutes; 0.5078125 degrees are 30 minutes and 28.125 seconds.
        {45.25, -120.5078125, "N", "45/1 15/1 0/1", "W", "120/1 30/1 225/8"},
    };
    // The input already has a camera tag and another GPS tag, so the comparison below also notices
    // if the GPS group is replaced as a whole.
    const ns::Data input = testsupport::withExif(testsupport::jpegBytes(), {{"Exif.Image.Make", "Tessera"},
                                                                            {"Exif.GPSInfo.GPSAltitude", "7/1"}});
    use("silent", PermissionSetting::Allow);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latitudeText);
        GpsInfo::resetLastFix();
        // A request takes only its first update, so each row needs a new one.
        GpsInfo gps;
        deliverFix(gps, c.latitude, c.longitude);
        // Takes no request: the coordinates come from the process-wide fix that deliverFix has
        // just set.
        auto out = GpsInfo::addGPSDataToImage(input);
        ASSERT_TRUE(out);
        auto items = exifItems(*out);
        EXPECT_EQ(items["Exif.GPSInfo.GPSLatitudeRef"], c.latitudeRef);
        EXPECT_EQ(items["Exif.GPSInfo.GPSLatitude"], c.latitudeText);
        EXPECT_EQ(items["Exif.GPSInfo.GPSLongitudeRef"], c.longitudeRef);
        EXPECT_EQ(items["Exif.GPSInfo.GPSLongitude"], c.longitudeText);
        // Everything else as it was.
        for (const char* key : {"Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude",
                                "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSLongitude"})
            items.erase(key);
        // With the four written tags removed, the rest must equal the input, so nothing else was
        // added, changed or lost.
        EXPECT_EQ(items, exifItems(input));
        EXPECT_EQ(testsupport::jpegPictureBytes(*out), testsupport::jpegPictureBytes(input));
    }
}

TEST_F(GpsInfoTest, RationalsTakeTheSmallestPowerOfTenThenSixDecimals) {
    struct Case {
        double value;
        std::uint32_t numerator, denominator;
    } cases[] = {
        {0, 0, 1},        {1, 1, 1},         {35, 35, 1},         {0.5, 1, 2},
        {12.25, 49, 4},   {28.125, 225, 8},
        {12.3456789, 6172839, 500000},  // 12345678 / 1000000 reduced
        {59.9999999, 59999999, 1000000},  // six decimals truncated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GpsInfo::rationalFromValue(c.value), (cg::URational{c.numerator, c.denominator}));
    }
    // Degrees, minutes and seconds of the absolute value: 35 whole degrees, 0.5 * 60 = 30 minutes,
    // nothing left for seconds.
    auto parts = GpsInfo::createLocArray(-35.5);
    EXPECT_EQ(parts[0], 35);
    EXPECT_EQ(parts[1], 30);
    EXPECT_EQ(parts[2], 0);
}

TEST_F(GpsInfoTest, WithoutAnyFixTheTagsAreZeroNorthEastAndAPictureWithoutExifGetsThem) {
    // No source is chosen because no request is made; the reset in SetUp leaves the default
    // coordinate to be tagged.
    auto out = GpsInfo::addGPSDataToImage(testsupport::gradientImage(30, 20));
    ASSERT_TRUE(out);
    auto items = exifItems(*out);
    EXPECT_EQ(items["Exif.GPSInfo.GPSLatitudeRef"], "N");
    EXPECT_EQ(items["Exif.GPSInfo.GPSLongitudeRef"], "E");
    EXPECT_EQ(items["Exif.GPSInfo.GPSLatitude"], "0/1 0/1 0/1");
    std::size_t gpsTags = 0;
    for (const auto& [key, value] : items)
        if (key.rfind("Exif.GPSInfo.", 0) == 0) ++gpsTags;
    EXPECT_EQ(gpsTags, 4u) << "no version, altitude, time or datum";
}

// A fix written on one thread while another tags pictures: each picture holds one fix's
// latitude and longitude (here always equal in degrees), never half of two.
TEST_F(GpsInfoTest, AFixAndTaggingOnTwoThreadsSeeWholeFixes) {
    use("silent", PermissionSetting::Allow);
    const ns::Data input = testsupport::jpegBytes(16, 16);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The sign is dropped from the rationals, so fix 7 gives "7/1 0/1 0/1" for both tags,
        // while a latitude from fix 7 with a longitude from fix 8 would differ.
        for (int i = 1; i <= 60; ++i) {
            GpsInfo gps;
            deliverFix(gps, i, -i);
        }
        done = true;
    });
    int tagged = 0;
    // The second condition makes sure at least one picture is tagged even if the writer finishes
    // first.
    while (!done || tagged == 0) {
        auto out = GpsInfo::addGPSDataToImage(input);
        ASSERT_TRUE(out);
        auto items = exifItems(*out);
        // Holds before the first fix too, when both are "0/1 0/1 0/1".
        EXPECT_EQ(items["Exif.GPSInfo.GPSLatitude"], items["Exif.GPSInfo.GPSLongitude"]);
        ++tagged;
    }
    writer.join();
    // Read only after the join, when the writer's last fix is certain to be in place.
    EXPECT_EQ(GpsInfo::lastFix(), (location::Coordinate{60, -60}));
}

}  // namespace
