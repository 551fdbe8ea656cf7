// The demo device's folders as the client sees them: the library's albums, dates taken, the
// cloud-only item and the movie's duration; the camera's media types; and the movie played to its
// end by the media player (a QuickTime file the player's demuxer accepts).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MovieHeader.h"
#include "platform/media/Player.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/TempDir.h"
#include "tools/demodevice/DemoDevice.h"

namespace {

// Writes a complete demo device into a temporary folder for each test and points the photo library
// and the camera at its subfolders. Both settings are global, so they are cleared again
// afterwards.
class DemoDeviceTest : public ::testing::Test {
protected:
    // Runs once, before any test creates a player. The last argument overwrites a value already in
    // the environment.
    static void SetUpTestSuite() { setenv("CC_AUDIO_SINK", "fake", 1); }
    void SetUp() override {
        // Makes the test's thread the main one; the waits below serve its run loop to receive
        // results from background work.
        ns::RunLoop::setMainThread();
        // The writer returns something that tests false on success, hence the inverted check.
        ASSERT_FALSE(demodevice::writeDemoDevice(dir.str()));
        // Access is granted before the library is used, so no test depends on an answer to a
        // permission prompt.
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
        photos::PhotoLibrary::setFolder((dir / "photos").string());
        ui::ImagePickerController::setCameraFolder((dir / "camera").string());
    }
    void TearDown() override {
        photos::PhotoLibrary::setFolder("");
        ui::ImagePickerController::setCameraFolder("");
        ui::DevicePermissions::reset();
    }
    testsupport::TempDir dir;
};

TEST_F(DemoDeviceTest, TheLibraryHasTwoAlbumsOfPicturesAndAMovie) {
    auto albums = photos::AssetCollection::fetchAssetCollections(photos::AssetCollectionType::Album,
                                                                  photos::AssetCollectionSubtype::Any);
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0]->localizedTitle(), "Site");
    EXPECT_EQ(albums[1]->localizedTitle(), "Trip");
    std::map<std::string, photos::AssetPtr> items;
    // Indexed by identifier, which is the path inside the photos folder: "Trip/beach.jpg" for an
    // album's picture, plain "welcome.png" for one outside the albums.
    for (const auto& asset : photos::Asset::fetchAssets()) items[std::string(asset->localIdentifier())] = asset;
    // The count is checked before each lookup because operator[] would insert a null asset for a
    // missing name, and the next line would dereference it.
    ASSERT_TRUE(items.count("Trip/beach.jpg"));
    ns::DateComponents taken;
    taken.year = 2024;
    taken.month = 8;
    taken.day = 12;
    taken.hour = 10;
    taken.minute = 15;
    taken.second = 0;
    EXPECT_EQ(items["Trip/beach.jpg"]->creationDate(), *ns::Calendar::gregorian().dateFromComponents(taken));
    ASSERT_TRUE(items.count("Trip/walk.mov"));
    EXPECT_DOUBLE_EQ(items["Trip/walk.mov"]->duration(), 3.0);
    ASSERT_TRUE(items.count("Site/foundation.jpg"));
    EXPECT_TRUE(items["Site/foundation.jpg"]->isCloudOnly());
    ASSERT_TRUE(items.count("welcome.png"));
    // Every local picture gives its thumbnail; the HEIC one is there when libheif could encode.
    photos::ImageRequestOptions sync;
    // Makes the callback run before the request returns; otherwise thumbnail could still be null
    // when it is checked.
    sync.synchronous = true;
    sync.resizeMode = photos::ImageRequestResizeMode::Exact;
    for (const auto& [name, asset] : items) {
        // A cloud-only item has no local picture to make a thumbnail from.
        if (asset->isCloudOnly()) continue;
        SCOPED_TRACE(name);
        ui::ImagePtr thumbnail;
        photos::ImageManager::defaultManager().requestImageForAsset(
            asset, {150, 150}, photos::ImageContentMode::AspectFill, sync,
            [&](ui::ImagePtr image, const photos::ImageRequestInfo&) { thumbnail = image; });
        ASSERT_TRUE(thumbnail);
        // Aspect fill covers the square, so the shorter side is exactly 150 and the longer may
        // exceed it: a 300 x 200 picture becomes 225 x 150.
        EXPECT_EQ(std::min(thumbnail->pixelWidth(), thumbnail->pixelHeight()), 150);
    }
}

TEST_F(DemoDeviceTest, TheCameraShowsThreeBusinessCardsFirst) {
    auto camera = ui::ImagePickerController::make();
    camera->setSourceType(ui::ImagePickerControllerSourceType::Camera);
    camera->view();  // the screen decodes the lens's pictures (off the main thread)
    // Serves the run loop until a decoded picture has arrived. After a timeout it records a
    // failure and returns null, which is why callers assert the result before using it.
    const auto lensPicture = [&camera] {
        EXPECT_TRUE(testsupport::serveUntil([&camera] { return camera->currentPicture() != nullptr; }));
        return camera->currentPicture();
    };
    struct Shot {
        int width, height;
    };
    // Upright (a portrait), lying across (narrower than the card), the card's proportions.
    for (const Shot& shot : {Shot{600, 1000}, Shot{1200, 900}, Shot{1080, 600}}) {
        const auto picture = lensPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), shot.width);
        EXPECT_EQ(picture->pixelHeight(), shot.height);
        ASSERT_TRUE(camera->takePicture());
    }
    const auto next = lensPicture();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pixelWidth(), 1024);  // then the landscapes
}

TEST_F(DemoDeviceTest, TheCameraTakesPhotosAndMoviesAndTheMoviePlays) {
    EXPECT_EQ(ui::ImagePickerController::availableMediaTypesForSourceType(ui::ImagePickerControllerSourceType::Camera),
              (std::vector<std::string>{ui::kMediaTypeImage, ui::kMediaTypeMovie}));
    const std::string movie = (dir / "camera" / "VID_0001.mov").string();
    // Reads the duration straight from the file, without the player. If the player's check fails
    // later, this tells a bad file from a playback problem.
    auto header = media::readMovieHeaderOfFile(movie);
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->seconds(), 3.0);

    auto player = media::Player::playerWithURL(movie);
    // Waits for the status to leave Unknown, not for ReadyToPlay, so a failed load ends the wait
    // at once and the next line can print its error.
    ASSERT_TRUE(mediafixtures::serveMainUntil([&] { return player->status() != media::PlayerStatus::Unknown; }));
    ASSERT_EQ(player->status(), media::PlayerStatus::ReadyToPlay) << player->error().value_or("");
    // The header gives exactly 3 seconds, but the player's own figure is allowed to differ by up
    // to 0.2.
    EXPECT_NEAR(player->duration(), 3.0, 0.2);
    player->play();
    // A frame appears only some time after play(), so it is waited for before its size is read.
    ASSERT_TRUE(mediafixtures::serveMainUntil([&] { return player->currentFrame() != nullptr; }));
    EXPECT_EQ(player->currentFrame()->width(), 320);
    EXPECT_EQ(player->currentFrame()->height(), 240);
}

}  // namespace
