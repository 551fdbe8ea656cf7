/*
 * Points the process at a temporary home directory, then at a JSON file written there and named
 * through an environment variable. Both settings are process-wide, so TearDown must undo them
 * before the next test. A derived fixture that overrides SetUp or TearDown has to call these
 * versions too.
 */
#pragma once
// A test's own home folder (documents, user defaults) and brand settings file, both put back when
// the fixture ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace datatest {

class HomeAndBrandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
        useBrandSettings(R"({"bundleVersion": "2.3.1", "bundleDisplayName": "Cloud Client",
                             "deviceMachine": "iPad3,4", "helpPageUrl": "https://help.example/brand",
                             "defaultServerHost": "storage.example", "defaultLoginServerHost": "login.example"})");
    }
    void TearDown() override {
        unsetenv(BrandSettings::kEnvironmentVariable);
        // The variable is cleared first, so this reload cannot pick up the test's file again.
        BrandSettings::reload();
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }

    // Makes the JSON text the brand settings of the process.
    void useBrandSettings(const std::string& json) {
        const std::string path = (home_.path() / ("brand" + std::to_string(++brandFiles_) + ".json")).string();
        // The temporary stream closes at the end of the statement, so the text is written out
        // before the reload reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << json;
        setenv(BrandSettings::kEnvironmentVariable, path.c_str(), 1);
        ASSERT_TRUE(BrandSettings::reload()->loaded());
    }

    std::string documents() const { return (home_.path() / "Documents").string(); }

    testsupport::TempDir home_;
    int brandFiles_ = 0;
};

}  // namespace datatest
