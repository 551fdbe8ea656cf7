#pragma once
// BrandSettings: the brand build values that are not compiled in (the client token of sign-in,
// the IV of the encrypted password change, the department-list token, the client word of device
// ids, the protocol's XML namespace, default hosts and pages, the application's version and
// display name, the device model word). They are read at start-up from a JSON object file:
//
//   1. the file named by the environment variable CC_BRAND_SETTINGS, when set and non-empty;
//   2. else the file named by the user default "BrandSettingsPath", when set and non-empty;
//   3. else the sample "brand-settings.sample.json" of the resources folder.
//
// The first file found by that order is the only one read: a configured file that cannot be read
// does not silently fall back to the sample's placeholder values. Members of the JSON object
// that are not texts are ignored; a missing value is an empty text.
//
// The values are secrets of the brand: nothing here writes them to a log or into an error text,
// and the class has no description. Thread-safe: shared() is loaded once; reload() swaps in a
// freshly loaded object while earlier holders keep theirs.

#include <map>
#include <memory>
#include <optional>
#include <string>

class BrandSettings {
public:
    static constexpr const char* kEnvironmentVariable = "CC_BRAND_SETTINGS";
    static constexpr const char* kUserDefaultsKey = "BrandSettingsPath";
    static constexpr const char* kSampleFileName = "brand-settings.sample.json";

    // Keys of the file.
    static constexpr const char* kProtocolNamespace = "protocolNamespace";
    static constexpr const char* kClientToken = "clientToken";
    static constexpr const char* kPasswordChangeIV = "passwordChangeIV";
    static constexpr const char* kDepartmentListToken = "departmentListToken";
    static constexpr const char* kDeviceIdClientWord = "deviceIdClientWord";
    static constexpr const char* kDefaultServerHost = "defaultServerHost";
    static constexpr const char* kDefaultServerPort = "defaultServerPort";
    static constexpr const char* kDefaultLoginServerHost = "defaultLoginServerHost";
    static constexpr const char* kDefaultLoginServerPort = "defaultLoginServerPort";
    static constexpr const char* kHelpPageUrl = "helpPageUrl";
    // The outside survey application's URL scheme and host ("scheme://host").
    static constexpr const char* kSurveyAppUrl = "surveyAppUrl";
    static constexpr const char* kCustomUrlPrefix = "customUrlPrefix";
    // The map site's search address for a postal address: https, with one "%@" where the
    // encoded address goes.
    static constexpr const char* kMapsQueryFormat = "mapsQueryFormat";
    // The application's version ("CFBundleVersion" of the platform; "_RC" in it marks a debug
    // build) and its display name ("CFBundleDisplayName").
    static constexpr const char* kBundleVersion = "bundleVersion";
    static constexpr const char* kBundleDisplayName = "bundleDisplayName";
    // The hardware model word of the device the build poses as (as "hw.machine" gives it, for
    // example "iPad3,4"); empty or missing: the host's own machine word.
    static constexpr const char* kDeviceMachine = "deviceMachine";
    // The calendar's week view: "1" on; absent or anything else off.
    static constexpr const char* kEnableNewCalendar = "enableNewCalendar";
    // Slide lists and the slide functions: "1" follows the server version (2.7 and later offer
    // them); absent or anything else, this brand offers none.
    static constexpr const char* kSlideListsFollowServerVersion = "slideListsFollowServerVersion";

    // The settings of the process, loaded from settingsPath() on first use. When the file cannot
    // be read the object is empty and loaded() is false.
    static std::shared_ptr<const BrandSettings> shared();
    // Loads settingsPath() again and makes it the shared object (after a change of the path).
    static std::shared_ptr<const BrandSettings> reload();
    // The file the settings come from, by the order above.
    static std::string settingsPath();

    // Reads one file; an object with loaded() false (and a reason without values) when the file
    // is missing, is not JSON, or is not a JSON object.
    static std::shared_ptr<const BrandSettings> loadFromFile(const std::string& path);

    bool loaded() const { return loaded_; }
    // The file read.
    const std::string& path() const { return path_; }
    // Why loading failed ("" when it did not). Names the file, never a value.
    const std::string& loadError() const { return loadError_; }

    // A text value by key; nullopt when the file has no text under that key.
    std::optional<std::string> value(const std::string& key) const;
    // The text, or "" when missing.
    std::string text(const std::string& key) const;

    std::string protocolNamespace() const { return text(kProtocolNamespace); }
    std::string clientToken() const { return text(kClientToken); }
    std::string passwordChangeIV() const { return text(kPasswordChangeIV); }
    std::string departmentListToken() const { return text(kDepartmentListToken); }
    std::string deviceIdClientWord() const { return text(kDeviceIdClientWord); }
    std::string defaultServerHost() const { return text(kDefaultServerHost); }
    std::string defaultServerPort() const { return text(kDefaultServerPort); }
    std::string defaultLoginServerHost() const { return text(kDefaultLoginServerHost); }
    std::string defaultLoginServerPort() const { return text(kDefaultLoginServerPort); }
    std::string helpPageUrl() const { return text(kHelpPageUrl); }
    std::string surveyAppUrl() const { return text(kSurveyAppUrl); }
    std::string customUrlPrefix() const { return text(kCustomUrlPrefix); }
    std::string bundleVersion() const { return text(kBundleVersion); }
    std::string bundleDisplayName() const { return text(kBundleDisplayName); }
    std::string deviceMachine() const { return text(kDeviceMachine); }

    BrandSettings(const BrandSettings&) = delete;
    BrandSettings& operator=(const BrandSettings&) = delete;

private:
    BrandSettings() = default;

    bool loaded_ = false;
    std::string path_;
    std::string loadError_;
    std::map<std::string, std::string> values_;
};
