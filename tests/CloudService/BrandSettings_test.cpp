// The brand settings file: where it is found, what is read, and that a failure names no value.
#include "CloudServiceSDK/CloudService/BrandSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace {

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class BrandSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        unsetenv(BrandSettings::kEnvironmentVariable);
    }
    void TearDown() override {
        unsetenv(BrandSettings::kEnvironmentVariable);
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
        BrandSettings::reload();
    }
    std::string file(const std::string& name, const std::string& text) {
        std::string path = (home_.path() / name).string();
        writeFile(path, text);
        return path;
    }

    testsupport::TempDir home_;
};

TEST_F(BrandSettingsTest, TheSampleIsTheLastResort) {
    const std::string sample = ns::resourcesDirectory() + "/brand-settings.sample.json";
    EXPECT_EQ(BrandSettings::settingsPath(), sample);
    auto settings = BrandSettings::reload();
    ASSERT_TRUE(settings->loaded()) << settings->loadError();
    EXPECT_EQ(settings->path(), sample);
    EXPECT_FALSE(settings->protocolNamespace().empty());
    EXPECT_TRUE(std::regex_match(settings->clientToken(), std::regex("[0-9a-f]{21}")));
    EXPECT_EQ(settings->passwordChangeIV().size(), 16u);
    EXPECT_TRUE(std::regex_match(settings->departmentListToken(), std::regex("[0-9a-f]{40}")));
    // The application's version and name and the device model word the build poses with.
    EXPECT_FALSE(settings->bundleVersion().empty());
    EXPECT_FALSE(settings->bundleDisplayName().empty());
    EXPECT_TRUE(std::regex_match(settings->deviceMachine(), std::regex("iPad[0-9]+,[0-9]+")));
    EXPECT_EQ(BrandSettings::shared(), settings);
}

TEST_F(BrandSettingsTest, EnvironmentBeforeUserDefaultBeforeSample) {
    const std::string fromDefaults = file("defaults.json", R"({"clientToken": "from-defaults"})");
    const std::string fromEnv = file("env.json", R"({"clientToken": "from-env"})");

    ns::UserDefaults::standardUserDefaults()->setString(fromDefaults, BrandSettings::kUserDefaultsKey);
    EXPECT_EQ(BrandSettings::reload()->clientToken(), "from-defaults");

    setenv(BrandSettings::kEnvironmentVariable, fromEnv.c_str(), 1);
    EXPECT_EQ(BrandSettings::reload()->clientToken(), "from-env");
    // An empty variable does not count.
    setenv(BrandSettings::kEnvironmentVariable, "", 1);
    EXPECT_EQ(BrandSettings::settingsPath(), fromDefaults);
}

TEST_F(BrandSettingsTest, ReadsTextsOnlyAndFailsWithoutFallingBackOrQuotingValues) {
    auto settings = BrandSettings::loadFromFile(
        file("mixed.json", R"({"protocolNamespace": "urn:test", "passwordChangeIV": 16, "helpPageUrl": null,
                              "customUrlPrefix": ""})"));
    ASSERT_TRUE(settings->loaded());
    EXPECT_EQ(settings->protocolNamespace(), "urn:test");
    EXPECT_FALSE(settings->value(BrandSettings::kPasswordChangeIV));  // not a text
    EXPECT_FALSE(settings->value(BrandSettings::kHelpPageUrl));
    EXPECT_EQ(settings->value(BrandSettings::kCustomUrlPrefix), "");
    EXPECT_EQ(settings->clientToken(), "");  // missing

    struct Case {
        const char* what;
        std::string path;
    };
    const Case failures[] = {
        {"missing", (home_.path() / "none.json").string()},
        {"broken", file("broken.json", R"({"clientToken": "leaky-token-value", )")},
        {"not an object", file("array.json", R"(["leaky-token-value"])")},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.what);
        // A configured file that fails is not replaced by the sample's placeholders.
        setenv(BrandSettings::kEnvironmentVariable, c.path.c_str(), 1);
        auto failed = BrandSettings::reload();
        EXPECT_FALSE(failed->loaded());
        EXPECT_EQ(failed->path(), c.path);
        EXPECT_EQ(failed->clientToken(), "");
        EXPECT_NE(failed->loadError().find(c.path), std::string::npos);
        EXPECT_EQ(failed->loadError().find("leaky"), std::string::npos) << failed->loadError();
    }
}

}  // namespace
