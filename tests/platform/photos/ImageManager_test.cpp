// Pictures, data, player items and resource files of library items: sizes for both content
// modes, upright pixels, the scaled JPEG decode, HEIC, types of the stored bytes, cloud-only and
// damaged items, the threads results arrive on, cancelling, and copies that are complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/photos/AssetResource.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "tests/platform/photos/HeicCrafting.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/SourcePaths.h"
#include "tests/support/TempDir.h"

namespace {

using photos::ImageContentMode;
using photos::ImageRequestResizeMode;

// Runs picture, data, player item and resource requests against real files in a temporary folder
// that stands in for the photo library. A test writes its files first, then looks an asset up by
// identifier, which fetches the library again, then asks a manager and checks what the callback
// received. Red and blue halves in the fixtures make a turned or mirrored picture visible.
// Synchronous requests answer inside the call, while asynchronous ones need the main run loop to
// turn before the test can count them. The library folder and the permission are process-wide, so
// they are set before a test and put back after it.
class ImageManagerTest : public ::testing::Test {
protected:
    // Both settings must stand before the first fetch: without the permission or without a folder
    // the library lists nothing, and item() would fail for names that do exist.
    void SetUp() override {
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
        photos::PhotoLibrary::setFolder(dir.str());
    }
    // Runs before the member dir is destroyed, so the library has let go of the folder's path by
    // the time the folder goes.
    void TearDown() override {
        photos::PhotoLibrary::setFolder("");
        ui::DevicePermissions::reset();
    }
    // Fetches the library anew at each call, so files written just before are found. The
    // identifier is the path relative to the library folder, without a ".cloud" ending. An unknown
    // name records a failure and gives null, and the test goes on.
    photos::AssetPtr item(const std::string& name) {
        for (const auto& a : photos::Asset::fetchAssets())
            if (a->localIdentifier() == name) return a;
        ADD_FAILURE() << "no item " << name;
        return nullptr;
    }
    // Makes one synchronous request and hands back its image, or null when the item gives none.
    // The callback may capture locals by reference because it has run by the time the request
    // returns. Exact is the default so that tests can name the resulting size to the pixel.
    ui::ImagePtr imageOf(const photos::AssetPtr& asset, cg::Size target, ImageContentMode mode,
                         ImageRequestResizeMode resize = ImageRequestResizeMode::Exact,
                         photos::ImageRequestInfo* infoOut = nullptr) {
        photos::ImageRequestOptions options;
        options.synchronous = true;
        options.resizeMode = resize;
        ui::ImagePtr result;
        int calls = 0;
        photos::ImageManager::defaultManager().requestImageForAsset(
            asset, target, mode, options, [&](ui::ImagePtr image, const photos::ImageRequestInfo& info) {
                ++calls;
                result = image;
                // The info arrives as a reference, so it is copied out for the caller to inspect
                // afterwards.
                if (infoOut) *infoOut = info;
            });
        EXPECT_EQ(calls, 1) << "a synchronous request answers before it returns, once";
        return result;
    }
    testsupport::TempDir dir;
};

// The expected sizes are the upright picture scaled by one factor, then rounded. Filling 150 x 150
// from 2048 x 1536 takes the larger ratio, 150/1536, and gives 200 x 150. Fitting takes the
// smaller, 150/2048, and gives 150 x 112.5, so 113. Filling 32 x 32 from 64 x 48 gives 42.67, so
// 43.
TEST_F(ImageManagerTest, PicturesComeUprightAtTheSizeOfEachContentMode) {
    using namespace photofixtures;
    write(dir / "wide.jpg", jpeg(2048, 1536));
    write(dir / "turned.jpg", jpegWithOrientation(400, 300, 6));  // shown 300 x 400, turned right
    write(dir / "small.png", png(40, 30));
    write(dir / "wide.heic", heic(64, 48));
    write(dir / "tall.heic", heic(48, 64));
    struct Case {
        const char* name;
        cg::Size target;
        ImageContentMode mode;
        int width, height;
        bool turned;  // red on top rather than on the left
    } cases[] = {
        {"wide.jpg", {150, 150}, ImageContentMode::AspectFill, 200, 150, false},
        {"wide.jpg", {150, 150}, ImageContentMode::AspectFit, 150, 113, false},
        {"wide.jpg", photos::kImageManagerMaximumSize, ImageContentMode::AspectFill, 2048, 1536, false},
        {"turned.jpg", {150, 150}, ImageContentMode::AspectFill, 150, 200, true},
        {"turned.jpg", {60, 60}, ImageContentMode::AspectFit, 45, 60, true},
        // Never larger than the picture.
        {"small.png", {150, 150}, ImageContentMode::AspectFill, 40, 30, false},
        {"small.png", {20, 20}, ImageContentMode::AspectFit, 20, 15, false},
        {"wide.heic", {32, 32}, ImageContentMode::AspectFill, 43, 32, false},
        {"tall.heic", {24, 24}, ImageContentMode::AspectFit, 18, 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.target.width)));
        auto image = imageOf(item(c.name), c.target, c.mode);
        // Stops the test here on a null image, since the checks below dereference it.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
        // The rotation is already in the pixels, so the image must not carry it a second time:
        // turned.jpg is stored 400 x 300 with orientation 6 and comes out taller than wide, marked
        // Up.
        EXPECT_EQ(image->orientation(), ui::ImageOrientation::Up);
        // Orientation 6 turns the stored picture a quarter right: its left (red) goes to the top.
        EXPECT_TRUE(c.turned ? redTopBlueBottom(*image) : redLeftBlueRight(*image));
    }
}

// The decoder can scale by eighths, and the smallest step that still covers the filled target is
// chosen. Side 190 needs 253.3 x 190, which 256 x 192 covers. Side 200 needs 266.7 x 200, so the
// next step, 512 x 384, is used. Side 1500 needs 2000 x 1500, which 7/8 (1792 x 1344) misses, so
// the full size is decoded.
TEST_F(ImageManagerTest, AJpegIsDecodedAtTheSmallestDctScaleThatCoversTheTarget) {
    using namespace photofixtures;
    write(dir / "wide.jpg", jpeg(2048, 1536));
    // Fast gives the decoder's own result: 1/8 is 256 x 192, enough for 200 x 150; 2/8 for 400.
    struct Case {
        double side;
        int width, height;
    } cases[] = {{150, 256, 192}, {190, 256, 192}, {200, 512, 384}, {1500, 2048, 1536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        auto image = imageOf(item("wide.jpg"), {c.side, c.side}, ImageContentMode::AspectFill, ImageRequestResizeMode::Fast);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.width);
        EXPECT_EQ(image->pixelHeight(), c.height);
    }
}

// Damaged files are still listed as items, so the failure has to show in the request: a null image
// or no data, with an error in the info. Only the cloud-only item sets inCloud, which lets a
// caller tell "not here" from "not readable".
TEST_F(ImageManagerTest, DamagedCloudOnlyAndOversizedItemsGiveNothing) {
    using namespace photofixtures;
    ns::Data truncated = jpeg(64, 48);
    // Keeps the start of the JPEG and drops two thirds of its bytes.
    truncated.resize(truncated.size() / 3);
    // A PNG header that claims 40000 x 40000 pixels.
    ns::Data huge = png(4, 4);
    // 0x00009c40 is 40000, in the big-endian order PNG uses.
    const std::uint8_t side[4] = {0, 0, 0x9c, 0x40};
    // A PNG begins with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type, so the width lies at byte 16 and the height at byte 20.
    std::copy(side, side + 4, huge.begin() + 16);
    std::copy(side, side + 4, huge.begin() + 20);
    write(dir / "truncated.jpg", truncated);
    write(dir / "huge.png", huge);
    write(dir / "garbage.heic", std::string("ftypheic but nothing else of a picture"));
    write(dir / "empty.png", std::string());
    // An empty file with the extra ending ".cloud" stands for an item that is not on the device.
    // It is listed as "away.png".
    write(dir / "away.png.cloud", std::string());
    for (const char* name : {"truncated.jpg", "huge.png", "garbage.heic", "empty.png", "away.png"}) {
        SCOPED_TRACE(name);
        photos::ImageRequestInfo info;
        EXPECT_FALSE(imageOf(item(name), {75, 75}, ImageContentMode::AspectFill, ImageRequestResizeMode::Exact, &info));
        ASSERT_TRUE(info.error);
        EXPECT_EQ(info.inCloud, std::string(name) == "away.png");
    }
    // No data either for bytes whose header is no picture or claims more than the decoder takes.
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    // truncated.jpg is not in this list: the data request is checked here for what the header
    // says, not for whether the rest decodes.
    for (const char* name : {"huge.png", "garbage.heic", "empty.png", "away.png"}) {
        SCOPED_TRACE(name);
        int calls = 0;
        photos::ImageManager::defaultManager().requestImageDataForAsset(
            item(name), sync, [&](std::optional<ns::Data> data, const std::string&, ui::ImageOrientation,
                                  const photos::ImageRequestInfo& info) {
                ++calls;
                EXPECT_FALSE(data);
                EXPECT_TRUE(info.error);
                EXPECT_EQ(info.inCloud, std::string(name) == "away.png");
            });
        EXPECT_EQ(calls, 1);
    }
}

// A HEIC whose grid names an output past the picture bounds (30,000 x 30,000 from 600 bytes, its
// "ispe" claiming 64 x 48), or tens of thousands of tiles, is refused from its boxes: nothing is
// allocated for it and no tile is decoded. A grid within the bounds still decodes.
TEST(HeicGrids, AGridPastTheBoundsIsRefusedBeforeItIsDecoded) {
    const std::string corpus = std::string(CC_FUZZ_CORPUS_DIR) + "/library_image/";
    // A file that cannot be read records a failure under its name and yields empty data, so the
    // loop below still goes on to the next one.
    const auto read = [&](const std::string& name) {
        auto bytes = ns::FileManager::readFile(corpus + name);
        EXPECT_TRUE(bytes) << name;
        return bytes.value_or(ns::Data{});
    };
    // These checks come before the test for an HEVC decoder because a refusal from the boxes needs
    // none, so they run even where the rest of the test is skipped.
    for (const char* name : {"heic-grid-30000-square", "heic-grid-65025-tiles"}) {
        SCOPED_TRACE(name);
        heiccraft::expectHeicRefusedUnread(read(name));
    }
    // The fixture is itself a grid of one tile: within the bounds it decodes, as it always did.
    if (!heif_have_decoder_for_format(heif_compression_HEVC)) GTEST_SKIP() << "libheif decodes no HEVC here";
    // Read from the committed file rather than through heic(), which would encode a new picture
    // where libheif has an encoder.
    const auto fixture =
        ns::FileManager::readFile(std::string(CC_RESOURCES_DIR) + "/../tests/platform/photos/fixtures/halves-64x48.heic");
    ASSERT_TRUE(fixture);
    const auto picture = photos::decodePicture(*fixture);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 64);
    EXPECT_EQ(picture->pixelHeight(), 48);
}

// A picture within the decoder's bounds but past the thumbnail's (a 10,000 x 10,000 grid of 604
// bytes) gives no thumbnail, and takes no memory for one; its data and header are still good.
TEST_F(ImageManagerTest, AThumbnailDecodesNoMoreThanTheThumbnailBound) {
    heiccraft::File grid;
    grid.idat = heiccraft::gridData(1, 1, 10000, 10000);
    const ns::Data bytes = grid.bytes();
    photofixtures::write(dir / "grid.heic", bytes);
    // Shows that the header passes, so the missing thumbnail below is due to the tighter thumbnail
    // bound and not to a header that was turned down.
    EXPECT_TRUE(photos::hasDecodablePictureHeader(bytes));
    {
        // The inner block ends the watch before the data request, so the figure covers the
        // thumbnail request alone.
        const testsupport::LargestAllocation watch;
        photos::ImageRequestInfo info;
        EXPECT_FALSE(imageOf(item("grid.heic"), {150, 150}, ImageContentMode::AspectFill,
                             ImageRequestResizeMode::Exact, &info));
        EXPECT_TRUE(info.error);
        if (watch.available()) {
            // The limit is 16 MiB. The full picture would need 400,000,000 bytes at four bytes a
            // pixel, so a decode into one buffer could not stay below it.
            EXPECT_LT(watch.bytes(), 16u << 20) << "bytes asked for at once";
        }
    }
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    std::optional<ns::Data> data;
    photos::ImageManager::defaultManager().requestImageDataForAsset(
        item("grid.heic"), sync,
        [&](std::optional<ns::Data> got, const std::string&, ui::ImageOrientation,
            const photos::ImageRequestInfo&) { data = std::move(got); });
    // An optional without a value does not equal the bytes, so this also fails when no data was
    // handed over.
    EXPECT_EQ(data, bytes);
}

// However many cells ask at once, the pictures are decoded a few at a time.
TEST_F(ImageManagerTest, AsynchronousRequestsDecodeAFewPicturesAtATime) {
    using namespace photofixtures;
    write(dir / "a.png", png(8, 8));
    // Wraps the real makeImage to count how many calls are inside it at the same moment. Calls are
    // held there until the expected number have met, so the result does not depend on how fast a
    // small picture decodes.
    struct Watched : photos::ImageManager {
        std::mutex m;
        std::condition_variable cv;
        // Both counters are guarded by m, since makeImage runs on several workers at once.
        int active = 0, maxActive = 0;
        ui::ImagePtr makeImage(const photos::AssetPtr& asset, cg::Size target, ImageContentMode mode,
                               ImageRequestResizeMode resize, photos::ImageRequestInfo& info) override {
            {
                // The count goes up and the maximum is taken under one lock, so two workers
                // entering together cannot lose an update. The waits release the lock, which is
                // what lets the next worker in. The 20-second limit turns too few workers into a
                // failed check instead of a hang.
                std::unique_lock lock(m);
                maxActive = std::max(maxActive, ++active);
                cv.notify_all();
                // Hold the turn until the workers are all busy, then give one more the chance to
                // start beside them.
                cv.wait_for(lock, std::chrono::seconds(20),
                            [&] { return maxActive >= photos::kImageDecodeWorkers; });
                // Ends early if one worker too many enters. Otherwise the 200 ms pass and the call
                // goes on.
                cv.wait_for(lock, std::chrono::milliseconds(200),
                            [&] { return active > photos::kImageDecodeWorkers; });
            }
            // The lock is released by now, so the decodes themselves can overlap. It is taken
            // again only to count this call out.
            auto image = photos::ImageManager::makeImage(asset, target, mode, resize, info);
            std::lock_guard lock(m);
            --active;
            return image;
        }
    } manager;
    // Has to be larger than kImageDecodeWorkers, or there would be no extra request to show that
    // the limit holds.
    constexpr int kRequests = 8;
    // A plain int is enough because the callbacks run on the main thread, inside runUntil below.
    int answered = 0;
    for (int i = 0; i < kRequests; ++i)
        manager.requestImageForAsset(item("a.png"), {75, 75}, ImageContentMode::AspectFill, {},
                                     [&](ui::ImagePtr image, const photos::ImageRequestInfo&) {
                                         EXPECT_TRUE(image);
                                         ++answered;
                                     });
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return answered == kRequests; }, ns::now() + 60));
    std::lock_guard lock(manager.m);
    // Equality checks both sides: fewer would mean that the workers did not run side by side, more
    // that the limit was passed.
    EXPECT_EQ(manager.maxActive, photos::kImageDecodeWorkers);
}

// Availability goes by the file's presence and size, not by its content: garbage.jpg counts as
// available although it holds no picture, while an empty file, one past the size bound and a
// cloud-only item do not.
TEST_F(ImageManagerTest, LocalAvailabilityIsWhatTheFetchSawOfTheFiles) {
    using namespace photofixtures;
    write(dir / "a.jpg", jpeg(16, 12));
    write(dir / "garbage.jpg", std::string("not a picture, but a file here"));
    write(dir / "empty.png", std::string());
    write(dir / "huge.jpg", jpeg(16, 12));
    // One byte past the bound. The file still begins with a whole JPEG, so its size is the one
    // thing that rules it out.
    std::filesystem::resize_file(dir / "huge.jpg", photos::kMaxPictureFileBytes + 1);  // sparse
    write(dir / "clip.mov", movie(1));
    write(dir / "away.jpg.cloud", std::string());
    struct Case {
        const char* name;
        bool available;
    } cases[] = {{"a.jpg", true},      {"garbage.jpg", true}, {"empty.png", false},
                 {"huge.jpg", false},  {"clip.mov", true},    {"away.jpg", false}};
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    int asyncAnswers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = item(c.name);
        int calls = 0;
        photos::ImageManager::defaultManager().requestLocalAvailabilityForAsset(
            asset, sync, [&](bool available, const photos::ImageRequestInfo& info) {
                ++calls;
                EXPECT_EQ(available, c.available);
                EXPECT_EQ(info.error.has_value(), !c.available);
                EXPECT_EQ(info.inCloud, std::string(c.name) == "away.jpg");
            });
        EXPECT_EQ(calls, 1);
        // Asks the same question with default options, which are asynchronous. The expected value
        // is copied into the callback because the loop has moved on by the time it runs.
        photos::ImageManager::defaultManager().requestLocalAvailabilityForAsset(
            asset, {}, [&, expected = c.available](bool available, const photos::ImageRequestInfo&) {
                EXPECT_TRUE(ns::RunLoop::isMainThread());
                EXPECT_EQ(available, expected);
                ++asyncAnswers;
            });
    }
    // The main run loop has not turned yet, so no asynchronous answer may have come from inside
    // the calls above.
    EXPECT_EQ(asyncAnswers, 0);
    // Six is the number of cases, so a new case needs this number changed too.
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return asyncAnswers == 6; }, ns::now() + 10));
}

// The stored bytes come back unchanged, and the orientation is reported beside them instead of
// being applied: orientation 6 in a.jpg is given as Right.
TEST_F(ImageManagerTest, DataComesAsStoredWithTheTypeOfItsBytes) {
    using namespace photofixtures;
    const ns::Data jpegBytes = jpegWithOrientation(40, 30, 6);
    const ns::Data pngBytes = png(10, 10);
    const ns::Data heicBytes = heic(64, 48);
    write(dir / "a.jpg", jpegBytes);
    write(dir / "b.png", pngBytes);
    write(dir / "c.heic", heicBytes);
    // PNG bytes under a JPEG name: the reported type must follow the bytes, not the extension.
    write(dir / "png-named.jpg", pngBytes);
    struct Case {
        const char* name;
        const ns::Data* bytes;
        const char* type;
        ui::ImageOrientation orientation;
    } cases[] = {
        {"a.jpg", &jpegBytes, "public.jpeg", ui::ImageOrientation::Right},
        {"b.png", &pngBytes, "public.png", ui::ImageOrientation::Up},
        {"c.heic", &heicBytes, "public.heic", ui::ImageOrientation::Up},
        {"png-named.jpg", &pngBytes, "public.png", ui::ImageOrientation::Up},
    };
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool answered = false;
        photos::ImageManager::defaultManager().requestImageDataForAsset(
            item(c.name), sync,
            [&](std::optional<ns::Data> data, const std::string& type, ui::ImageOrientation orientation,
                const photos::ImageRequestInfo& info) {
                answered = true;
                // Inside a lambda this leaves the callback and not the test, which is enough to
                // keep the dereference below from running on an empty optional.
                ASSERT_TRUE(data);
                EXPECT_EQ(*data, *c.bytes);
                EXPECT_EQ(type, c.type);
                EXPECT_EQ(orientation, c.orientation);
                EXPECT_FALSE(info.error);
            });
        EXPECT_TRUE(answered);
    }
    // A HEIC picture becomes a JPEG of the same size and look.
    auto converted = photos::jpegDataFromPictureData(heicBytes);
    ASSERT_TRUE(converted);
    EXPECT_EQ(photos::pictureFormatOfData(*converted), photos::PictureFormat::JPEG);
    auto decoded = ui::Image::fromData(*converted);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 64);
    EXPECT_EQ(decoded->pixelHeight(), 48);
    EXPECT_TRUE(redLeftBlueRight(*decoded));
    // Bytes that are no picture give an empty result, not an empty JPEG.
    EXPECT_FALSE(photos::jpegDataFromPictureData(ns::Data{'n', 'o'}));
}

// Starts an image, a data and two player item requests plus one that is cancelled, then turns the
// main run loop until the four that count have answered. The callbacks refer to locals, so the
// test must not leave before they have run.
TEST_F(ImageManagerTest, AsynchronousResultsArriveOnTheMainThreadUnlessCancelled) {
    using namespace photofixtures;
    write(dir / "a.jpg", jpeg(64, 48));
    // The duration is stored in units of 1/600 second: 4.5 becomes 2700 and reads back as exactly
    // 4.5.
    write(dir / "clip.mov", movie(4.5, jpeg(32, 24)));
    write(dir / "gone.mov.cloud", std::string());
    auto& manager = photos::ImageManager::defaultManager();
    const auto mainThread = std::this_thread::get_id();
    int images = 0, datas = 0, items = 0, cloudItems = 0;
    // Atomic because it is changed precisely when a callback runs on some other thread.
    std::atomic<int> offMain{0};
    auto onMain = [&] {
        if (std::this_thread::get_id() != mainThread) ++offMain;
    };
    photos::ImageRequestOptions async;
    manager.requestImageForAsset(item("a.jpg"), {16, 16}, ImageContentMode::AspectFill, async,
                                 [&](ui::ImagePtr image, const photos::ImageRequestInfo&) {
                                     onMain();
                                     if (image) ++images;
                                 });
    manager.requestImageDataForAsset(item("a.jpg"), async,
                                     [&](std::optional<ns::Data> data, const std::string&, ui::ImageOrientation,
                                         const photos::ImageRequestInfo&) {
                                         onMain();
                                         if (data) ++datas;
                                     });
    std::shared_ptr<const photos::PlayerItem> player;
    manager.requestPlayerItemForVideo(item("clip.mov"), {},
                                      [&](std::shared_ptr<const photos::PlayerItem> made, const photos::ImageRequestInfo&) {
                                          onMain();
                                          player = made;
                                          ++items;
                                      });
    manager.requestPlayerItemForVideo(item("gone.mov"), {},
                                      [&](std::shared_ptr<const photos::PlayerItem> made, const photos::ImageRequestInfo& info) {
                                          onMain();
                                          EXPECT_FALSE(made);
                                          EXPECT_TRUE(info.inCloud);
                                          ++cloudItems;
                                      });
    int cancelledCalls = 0;
    auto cancelled = manager.requestImageForAsset(item("a.jpg"), {16, 16}, ImageContentMode::AspectFill, async,
                                                  [&](ui::ImagePtr, const photos::ImageRequestInfo&) { ++cancelledCalls; });
    // Cancelled before the run loop has turned, so no answer can have been delivered yet, even if
    // the picture is already made.
    manager.cancelImageRequest(cancelled);
    // Nothing arrives before the main run loop turns.
    EXPECT_EQ(images + datas + items, 0);
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return images + datas + items + cloudItems == 4; }, ns::now() + 30));
    // Lets the background work finish, and then turns the loop once more, so that a late answer to
    // the cancelled request would be counted before the check below.
    ns::dispatch::drainGlobalQueues();
    ns::RunLoop::main().runOnce(0.05);
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_EQ(cancelledCalls, 0);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->path, (dir / "clip.mov").string());
    EXPECT_EQ(player->url, "file://" + player->path);
    EXPECT_DOUBLE_EQ(player->duration, 4.5);
    // A movie's image is its first frame.
    auto frame = imageOf(item("clip.mov"), {100, 100}, ImageContentMode::AspectFit);
    ASSERT_TRUE(frame);
    // The frame is 32 x 24 and the target 100 x 100, and a picture is not enlarged to fit, so the
    // width stays 32.
    EXPECT_EQ(frame->pixelWidth(), 32);
    EXPECT_TRUE(redLeftBlueRight(*frame));
}

TEST_F(ImageManagerTest, TheCachingManagerKeepsWhatItMade) {
    using namespace photofixtures;
    write(dir / "a.jpg", jpeg(640, 480));
    write(dir / "b.jpg", jpeg(640, 480));
    // A manager of its own starts with an empty cache, which the counts below rely on.
    photos::CachingImageManager manager;
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    sync.resizeMode = ImageRequestResizeMode::Exact;
    ui::ImagePtr first, second;
    manager.requestImageForAsset(item("a.jpg"), {75, 75}, ImageContentMode::AspectFill, sync,
                                 [&](ui::ImagePtr image, const photos::ImageRequestInfo&) { first = image; });
    manager.requestImageForAsset(item("a.jpg"), {75, 75}, ImageContentMode::AspectFill, sync,
                                 [&](ui::ImagePtr image, const photos::ImageRequestInfo&) { second = image; });
    ASSERT_TRUE(first);
    // Compares pointers: the second request must give the same image object, not an equal one made
    // again.
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager.cachedImageCount(), 1u);
    manager.startCachingImagesForAssets({item("b.jpg")}, {75, 75}, ImageContentMode::AspectFill, sync);
    // Preloading has no callback here, so the queues are drained before the cache is counted.
    ns::dispatch::drainGlobalQueues();
    EXPECT_EQ(manager.cachedImageCount(), 2u);

    // A grid may go while its requests are under way: nothing is answered after it.
    auto doomed = std::make_unique<photos::CachingImageManager>();
    // Declared outside the manager's lifetime, so a stray callback would still have a counter to
    // raise.
    int answers = 0;
    // The two items alternate and the width grows by one each time, so no two requests share a
    // target and one cached result cannot serve them all.
    for (int i = 0; i < 20; ++i)
        doomed->requestImageForAsset(item(i % 2 ? "a.jpg" : "b.jpg"), {75.0 + i, 75}, ImageContentMode::AspectFill, {},
                                     [&](ui::ImagePtr, const photos::ImageRequestInfo&) { ++answers; });
    doomed.reset();
    // The workers finish after their manager is gone, and the run loop is then emptied, so an
    // answer still queued would show up in the count.
    ns::dispatch::drainGlobalQueues();
    while (ns::RunLoop::main().runOnce(0)) {
    }
    EXPECT_EQ(answers, 0);
}

// An image larger than the cache's whole budget is handed over but not kept: the grid's other
// thumbnails stay (kept, it would push out every other and then be the only one).
TEST_F(ImageManagerTest, AnImageLargerThanTheWholeBudgetIsHandedOverNotKept) {
    using namespace photofixtures;
    write(dir / "a.jpg", jpeg(640, 480));
    write(dir / "b.jpg", jpeg(640, 480));
    photos::CachingImageManager manager;
    // Room for three of the small ones (100 x 75 each, filling 75 x 75).
    manager.setCacheBudgetForTesting(3ull * 100 * 75 * 4);
    photos::ImageRequestOptions sync;
    sync.synchronous = true;
    sync.resizeMode = ImageRequestResizeMode::Exact;
    // Synchronous, so the image is set by the time the request returns. The image is returned as a
    // pointer, which lets the checks below tell a cached image from a new one.
    const auto request = [&](const char* name, cg::Size target) {
        ui::ImagePtr made;
        manager.requestImageForAsset(item(name), target, ImageContentMode::AspectFill, sync,
                                     [&](ui::ImagePtr image, const photos::ImageRequestInfo&) { made = image; });
        return made;
    };
    const auto a = request("a.jpg", {75, 75});
    const auto b = request("b.jpg", {75, 75});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(manager.cachedImageCount(), 2u);
    // The budget counts four bytes a pixel, so a small image takes 30,000 of the 90,000 bytes.
    // This check keeps that sum true if the fixture or the scaling changes.
    ASSERT_EQ(a->pixelWidth() * a->pixelHeight(), 100 * 75);
    // 400 x 300 x 4 is 480,000 bytes, more than the whole budget of 90,000, so emptying the cache
    // would not make room for it.
    const auto large = request("a.jpg", {400, 300});
    ASSERT_TRUE(large) << "handed over";
    EXPECT_EQ(large->pixelWidth(), 400);
    EXPECT_EQ(manager.cachedImageCount(), 2u) << "not kept";
    EXPECT_EQ(manager.cachedImageBytes(), 2ull * 100 * 75 * 4);
    // The same pointer as before shows that the small image was still cached and was not made
    // again.
    EXPECT_EQ(request("a.jpg", {75, 75}), a) << "the others stay";
    EXPECT_EQ(request("b.jpg", {75, 75}), b);
}

// Copies a movie out of the library twice to the same path, first with a completion callback and
// then waiting for the result, and then tries an item that is not on the device.
TEST_F(ImageManagerTest, AResourceIsWrittenAsACompleteNewFile) {
    using namespace photofixtures;
    const std::string movieBytes = movie(2, jpeg(320, 240));
    write(dir / "clip.mov", movieBytes);
    write(dir / "away.mov.cloud", std::string());
    // Separate from the library folder, so that the copy does not become a library item itself.
    testsupport::TempDir out;
    auto resources = photos::AssetResource::assetResourcesForAsset(item("clip.mov"));
    ASSERT_EQ(resources.size(), 1u);
    EXPECT_EQ(resources[0].type, photos::AssetResourceType::Video);
    EXPECT_EQ(resources[0].originalFilename, "clip.mov");

    auto& manager = photos::AssetResourceManager::defaultManager();
    const std::string target = (out / "copy.bin").string();
    // Atomic because the completion may run on a background thread. The test drains the queues and
    // does not turn the main run loop, so the completion has to arrive without it.
    std::atomic<bool> done{false};
    std::optional<ns::Data> seenAtCompletion;
    manager.writeDataForAssetResource(resources[0], target, {}, [&](std::optional<ns::Error> error) {
        EXPECT_FALSE(error);
        // Read inside the completion, to show that the file is already whole when success is
        // reported and not just some time later.
        seenAtCompletion = ns::FileManager::readFile(target);
        done = true;
    });
    ns::dispatch::drainGlobalQueues();
    // Stops here if the completion has not run, since the bytes below would be missing.
    ASSERT_TRUE(done);
    ASSERT_TRUE(seenAtCompletion);
    EXPECT_EQ(std::string(seenAtCompletion->begin(), seenAtCompletion->end()), movieBytes);

    // Never over a file that exists; a cloud-only item leaves nothing.
    auto again = manager.writeDataForAssetResourceAndWait(resources[0], target, {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, photos::kPhotosErrorFileExists);
    // The refused second write must leave the first copy at its full length, neither emptied nor
    // added to.
    EXPECT_EQ(ns::FileManager::fileSize(target), movieBytes.size());
    const std::string cloudTarget = (out / "cloud.bin").string();
    auto cloud = manager.writeDataForAssetResourceAndWait(
        photos::AssetResource::assetResourcesForAsset(item("away.mov")).at(0), cloudTarget, {});
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->code, photos::kPhotosErrorNetworkAccessRequired);
    // A failed write must not leave an empty or partial file, which would also block a later try
    // because existing files are refused.
    EXPECT_FALSE(ns::FileManager::fileExists(cloudTarget));
}

}  // namespace
