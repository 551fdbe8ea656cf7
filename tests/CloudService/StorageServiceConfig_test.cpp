/*
 * Checks how the storage configuration turns stored user defaults into settings, and how it builds
 * the login address. Missing keys give built-in defaults, and stored numbers or texts are read as
 * integers. The My Folder expiry is the stored time or, without one, the current time plus the
 * expiry hours; tests that check it therefore install a fixed clock before they build the
 * configuration. The standard defaults and the home folder are shared by the whole process, so the
 * test that changes them puts them back itself.
 */
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"

namespace {

using std::nullopt;

// The fixed current time, in seconds since 1970, from which the expected expiry times are worked
// out.
constexpr double kStart = 1'700'000'000.0;

class StorageServiceConfigTest : public ::testing::Test {
protected:
    void SetUp() override { clock_ = std::make_shared<ns::ManualClock>(kStart, false); }

    // A defaults domain in the temporary home.
    ns::UserDefaults& defaults() {
        // Made at the first call and reused after, so a test gets the same store each time it
        // asks.
        if (!defaults_) defaults_ = std::make_unique<ns::UserDefaults>("test.config", home_.str());
        return *defaults_;
    }

    // Declared before defaults_ and so destroyed after it: the store is gone before its folder is.
    testsupport::TempDir home_;
    std::shared_ptr<ns::ManualClock> clock_;
    std::unique_ptr<ns::UserDefaults> defaults_;
};

TEST_F(StorageServiceConfigTest, NothingStoredGivesTheDefaults) {
    ns::ScopedClock scoped(clock_);
    const StorageServiceConfig config(defaults());
    EXPECT_EQ(config.disableOffline(), 0);
    EXPECT_EQ(config.disableOfflineMyFolder(), 1);
    EXPECT_EQ(config.disableOfflineShareFolder(), 1);
    EXPECT_EQ(config.disableUsecacheExpire(), 2);
    // No time is stored, so the default of 2 hours counts from the clock: 1,700,000,000 + 7,200 =
    // 1,700,007,200.
    EXPECT_EQ(config.disapperTimeMyFolder(), ns::Date(kStart + 2 * 3600));
    EXPECT_FALSE(config.isCanCheckTimeMyFolder());
    EXPECT_FALSE(config.isPressButtonLogin());
    EXPECT_FALSE(config.isDebugMode());
    EXPECT_EQ(config.baseUUID(), nullopt);
    EXPECT_TRUE(config.sslValidate());
    // Without the brand configuration the password still never travels in clear.
    EXPECT_TRUE(config.useHttps());
    EXPECT_EQ(config.adapterInfo(), nullptr);
}

TEST_F(StorageServiceConfigTest, StoredValuesAreReadAsIntegers) {
    ns::ScopedClock scoped(clock_);
    // The ns::Value members are what is stored, one for each key; the members after them are what
    // the getters must answer.
    struct Case {
        const char* name;
        ns::Value disableOffLine, myFolder, shareFolder, expire, myfolderTime;
        std::int64_t offline, my, share, hours;
        double expiry;
    };
    // In "texts", " 3x" gives 3: the leading space is skipped and reading stops at the letter. Its
    // stored time wins over its 24 hours, which would have given 1,700,086,400. In "zeros" the
    // empty time doesn't become 1970 but falls back to the clock, kStart + 0 * 3600. In the last
    // case empty values count as nothing stored, so the defaults 0, 1, 1 and 2 return, and a time
    // already past is kept as it is.
    const Case cases[] = {
        {"numbers", 1, 0, 0, 5, ns::Value(), 1, 0, 0, 5, kStart + 5 * 3600},
        {"texts", "1", "0", " 3x", "24", "1700001234.5", 1, 0, 3, 24, 1700001234.5},
        // A stored zero or empty text is a stored value, not a missing one.
        {"zeros", 0, "", 0, 0, "", 0, 0, 0, 0, kStart},
        {"time as number", ns::Value(), ns::Value(), ns::Value(), ns::Value(), 1600000000, 0, 1, 1, 2,
         1600000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a domain of its own, so values stored by one can't show up in the next.
        ns::UserDefaults store("test.config." + std::string(c.name), home_.str());
        // The keys are spelled with a capital L in "OffLine", unlike the getters; a key spelled
        // the getters' way would not match.
        store.setObject(c.disableOffLine, "disableOffLine");
        store.setObject(c.myFolder, "disableOffLineMyFolder");
        store.setObject(c.shareFolder, "disableOffLineShareFolder");
        store.setObject(c.expire, "disableUsecacheExpire");
        store.setObject(c.myfolderTime, "myfolderTime");
        const StorageServiceConfig config(store);
        EXPECT_EQ(config.disableOffline(), c.offline);
        EXPECT_EQ(config.disableOfflineMyFolder(), c.my);
        EXPECT_EQ(config.disableOfflineShareFolder(), c.share);
        EXPECT_EQ(config.disableUsecacheExpire(), c.hours);
        EXPECT_DOUBLE_EQ(config.disapperTimeMyFolder().secondsSince1970, c.expiry);
    }
}

TEST_F(StorageServiceConfigTest, DefaultConstructorReadsTheStandardDefaults) {
    // The home changes before the shared defaults are reset, so the object used next belongs to
    // the temporary home.
    ns::FileManager::setHomeDirectory(home_.str());
    ns::UserDefaults::resetStandardUserDefaults();
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value("1"), "disableOffLine");
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(12), "disableUsecacheExpire");
    {
        // The block ends the configuration and the fixed clock before the shared state is restored
        // below.
        ns::ScopedClock scoped(clock_);
        const StorageServiceConfig config;
        EXPECT_EQ(config.disableOffline(), 1);
        EXPECT_EQ(config.disableUsecacheExpire(), 12);
        EXPECT_EQ(config.disapperTimeMyFolder(), ns::Date(kStart + 12 * 3600));
    }
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey("disableOffLine");
    ns::UserDefaults::standardUserDefaults()->removeObjectForKey("disableUsecacheExpire");
    ns::UserDefaults::resetStandardUserDefaults();
    ns::FileManager::setHomeDirectory("");
}

TEST_F(StorageServiceConfigTest, AuthenticationUrlIsSchemeHostAndPort) {
    StorageServiceConfig config(defaults());
    config.setLoginIP("192.0.2.10");
    config.setLoginPort("8443");
    EXPECT_EQ(config.httpType(), "https");
    EXPECT_EQ(config.authenticationUrl(), "https://192.0.2.10:8443");
    // Plain HTTP stays available by setting.
    config.setUseHttps(false);
    EXPECT_EQ(config.httpType(), "http");
    EXPECT_EQ(config.authenticationUrl(), "http://192.0.2.10:8443");
    config.setUseHttps(true);
    config.setLoginPort("");
    // An empty port still leaves its colon: the parts are joined as they are.
    EXPECT_EQ(config.authenticationUrl(), "https://192.0.2.10:");
    config.setLoginIP(nullopt);
    config.setLoginPort(nullopt);
    // A missing part is written as "(null)", the way Foundation formats nil, and so differs from
    // an empty one.
    EXPECT_EQ(config.authenticationUrl(), "https://(null):(null)");
}

}  // namespace
