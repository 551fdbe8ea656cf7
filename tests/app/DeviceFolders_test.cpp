// The photo library's folder and the camera's capture folder of cloud-client: taken from the
// command line or refused, the library's default folder in the data home, and both handed to
// the platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/HostOptions.h"
#include "platform/foundation/FileManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "tests/support/TempDir.h"

namespace {

using host::parseHostOptions;

// The accepting tests run a command line through parseHostOptions, call apply() on the devices
// part of the result and read the folders back from PhotoLibrary and ImagePickerController; the
// refusal test ends at parsing. Both folders and the home directory are static state shared by the
// whole process, so the fixture points the home at a temporary folder before a test and clears all
// three afterwards. The home has to be set before apply(), which places the default library in it.
class DeviceFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { ns::FileManager::setHomeDirectory(home.str()); }
    void TearDown() override {
        ns::FileManager::setHomeDirectory("");
        photos::PhotoLibrary::setFolder("");
        ui::ImagePickerController::setCameraFolder("");
    }
    testsupport::TempDir home;
    testsupport::TempDir device;
};

TEST_F(DeviceFoldersTest, GivenFoldersReachThePlatform) {
    std::filesystem::create_directories(device / "photos");
    std::filesystem::create_directories(device / "camera");
    auto parsed = parseHostOptions({"--photos", (device / "photos").string(), "--camera-folder",
                                    (device / "camera").string()},
                                   std::nullopt, std::string("/h"));
    ASSERT_TRUE(parsed.options) << parsed.error;
    // A false result is the success case: the two folders read next are the ones this call has
    // set.
    EXPECT_FALSE(parsed.options->devices.apply());
    EXPECT_EQ(photos::PhotoLibrary::folder(), (device / "photos").string());
    EXPECT_EQ(ui::ImagePickerController::cameraFolder(), (device / "camera").string());
    // A given library folder replaces the default one, so nothing may be created in the home
    // beside it.
    EXPECT_FALSE(std::filesystem::exists(home / "PhotoLibrary"));
}

TEST_F(DeviceFoldersTest, WithoutOptionsTheLibraryIsAnEmptyFolderOfTheDataHomeAndThereIsNoCamera) {
    // A camera folder is set beforehand, so that the empty value expected below shows apply()
    // clearing an earlier folder, not merely leaving an unset one alone.
    ui::ImagePickerController::setCameraFolder(device.str());
    auto parsed = parseHostOptions({}, std::nullopt, std::string("/h"));
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.options->devices.apply());
    EXPECT_EQ(photos::PhotoLibrary::folder(), (home / "PhotoLibrary").string());
    EXPECT_TRUE(std::filesystem::is_directory(home / "PhotoLibrary"));
    EXPECT_TRUE(std::filesystem::is_empty(home / "PhotoLibrary"));
    EXPECT_EQ(ui::ImagePickerController::cameraFolder(), "");
    EXPECT_FALSE(ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerControllerSourceType::Camera));

    // Pictures a person put there stay from one start to the next.
    std::filesystem::create_directories(home / "PhotoLibrary" / "Trip");
    // Applying the same options again stands for the next start: the folder already exists by then
    // and must be neither emptied nor made anew.
    EXPECT_FALSE(parsed.options->devices.apply());
    EXPECT_TRUE(std::filesystem::is_directory(home / "PhotoLibrary" / "Trip"));
}

TEST_F(DeviceFoldersTest, WhatIsNoFolderIsRefused) {
    const std::string file = (device / "file.jpg").string();
    // An ofstream creates no parent folders, and the file has to exist for its case to show a
    // plain file being refused rather than a missing path.
    std::filesystem::create_directories(device.path());
    { std::ofstream(file) << "x"; }
    const std::string missing = (device / "missing").string();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--photos", missing}, "--photos takes a folder, and \"" + missing + "\" is none"},
        {{"--camera-folder", file}, "--camera-folder takes a folder, and \"" + file + "\" is none"},
        {{"--photos", ""}, "--photos needs a value"},
        {{"--camera-folder"}, "--camera-folder needs a value"},
    };
    // An empty value is refused like an absent one: --photos with "" and a bare --camera-folder
    // both end in "needs a value".
    for (const auto& c : cases) {
        auto parsed = parseHostOptions(c.args, std::nullopt, std::string("/h"));
        EXPECT_FALSE(parsed.options) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
    for (const char* option : {"--photos DIR", "--camera-folder DIR"})
        EXPECT_NE(host::usageText().find(option), std::string::npos) << option;
}

}  // namespace
