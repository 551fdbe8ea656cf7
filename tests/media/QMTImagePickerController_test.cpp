// The photo and video picker driven from a test screen over a photo library folder: the album
// list (order, rows, the newest item's thumbnail), the grid (rows of four, item frames for both
// margins, the video mark and duration, cloud-only items left out, the titles of a cloud-only
// and an empty album), picking without a limit, with the limit 1 and with the one-tap finish,
// cancelling, the export (JPEG and PNG as stored, HEIC as JPEG, a complete movie, the overlay's
// progress per item, the files' names and category) and a forced sign-out during the export.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/AppConfig.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/media/AlbumPickerController.h"
#include "Classes/media/AssetCell.h"
#include "Classes/media/AssetTablePicker.h"
#include "Classes/media/AssetView.h"
#include "Classes/media/MediaModule.h"
#include "Classes/media/QMTImagePickerController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureDecodeProtocol.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/ImageManager.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/TableViewCell.h"
#include "tests/frame/FrameTestSupport.h"
#include "tests/media/PickerTestSupport.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ui::TestInput;

// The application delegate's overlay, recorded.
class OverlayRecorder : public AppDelegateShared {
public:
    void showActivitor2(const std::string& text) override { texts.push_back(text); shown = true; }
    void showActivitor2Process(double progress) override {
        progress_.push_back(progress);
        if (onProgress) onProgress(progress);
    }
    void hideActivitor() override { shown = false; }
    std::vector<std::string> texts;
    std::vector<double> progress_;
    bool shown = false;
    std::function<void(double)> onProgress;
};

// The screen that owns the picker, as the album tab and the chat composer do.
class PickerOwner : public VHViewController, public QMTImagePickerControllerDelegate {
public:
    void open(std::shared_ptr<QMTImagePickerController> newPicker, std::int64_t maxSelectedCount) {
        picker = std::move(newPicker);
        picker->setDelegateQMT(ns::weakSelf<QMTImagePickerControllerDelegate>(this));
        picker->setMaxSelectedCount(maxSelectedCount);
        commonAppDelegate::config()->setTmpQMTPickerController(picker);
        presentViewController(picker, false, {});
    }
    void qmtImagePickerController(QMTImagePickerController&, const std::vector<ns::Value>& info) override {
        results.push_back(info);
        commonAppDelegate::config()->setTmpQMTPickerController({});
    }
    void qmtImagePickerControllerDidCancel(QMTImagePickerController&) override {
        ++cancels;
        commonAppDelegate::config()->setTmpQMTPickerController({});
        dismissViewController(false, {});
    }
    void qmtImagePickerControllerWillFinish(AssetTablePicker&) override {
        ++willFinish;
        dismissViewController(false, {});
    }
    std::shared_ptr<QMTImagePickerController> picker;
    std::vector<std::vector<ns::Value>> results;
    int cancels = 0;
    int willFinish = 0;
};

// A picture of one colour.
ns::Data plainJpeg(int w, int h, cg::Pixel colour) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::RGB24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->setPixel(x, y, colour);
    return *bitmap->jpegData(0.9);
}

class PickerTest : public ::testing::Test, public pickertest::PickerDriver {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ui::ScreenInspector::clearAlertLog();
        ns::FileManager::setHomeDirectory(home_.str());
        overlay = std::make_shared<OverlayRecorder>();
        commonAppDelegate::setObject(overlay);
        overlay->setConfig(std::make_shared<AppConfig>());
        owner = std::make_shared<PickerOwner>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(owner);
        window->makeKeyAndVisible();
        overlay->setWindow(window);
        MediaModule::install();
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
        makeLibrary();
        photos::PhotoLibrary::setFolder(library_.string());
    }
    void TearDown() override {
        settle();
        photos::PhotoLibrary::setFolder("");
        photos::PhotoLibrary::clearCache();
        ui::DevicePermissions::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        commonAppDelegate::setObject(nullptr);
        window.reset();
        owner.reset();
        ui::ApplicationDriver::reset();
        ns::FileManager::setHomeDirectory("");
    }

    // Library: top.jpg outside the albums; "Cloud" (only cloud items), "Empty", "Five" (five
    // pictures), "Nine" (nine pictures, the newest green), "Site" (a cloud-only picture, a JPEG,
    // a PNG, a HEIC and a 75-second movie, oldest first in that order). Cloud-only items are the
    // oldest: an album's newest item gives its thumbnail, and a cloud-only one has none.
    void makeLibrary() {
        using namespace photofixtures;
        library_ = home_.path() / "library";
        fs::create_directories(library_ / "Empty");
        write(library_ / "top.jpg", jpeg(160, 120));
        write(library_ / "Cloud" / "far.jpg.cloud", std::string());
        write(library_ / "Cloud" / "far.mov.cloud", std::string());
        age(library_ / "Cloud" / "far.jpg.cloud", 200);
        age(library_ / "Cloud" / "far.mov.cloud", 200);
        for (int i = 0; i < 5; ++i) write(library_ / "Five" / ("f" + std::to_string(i) + ".jpg"), jpeg(40, 30));
        for (int i = 0; i < 9; ++i) {
            const fs::path path = library_ / "Nine" / ("n" + std::to_string(i) + ".jpg");
            write(path, i == 8 ? plainJpeg(160, 120, {20, 200, 40, 255}) : jpeg(160, 120));
            age(path, 100 - i);
        }
        siteJpeg_ = jpeg(160, 120);
        sitePng_ = png(160, 120);
        siteMovie_ = movie(75, jpeg(160, 120));
        write(library_ / "Site" / "a.jpg", siteJpeg_);
        write(library_ / "Site" / "b.png", sitePng_);
        write(library_ / "Site" / "c.heic", heic(64, 48));
        write(library_ / "Site" / "d.mov", siteMovie_);
        write(library_ / "Site" / "e.jpg.cloud", std::string());
        const char* order[] = {"e.jpg.cloud", "a.jpg", "b.png", "c.heic", "d.mov"};
        for (int i = 0; i < 5; ++i) age(library_ / "Site" / order[i], 50 - i);
        for (int i = 0; i < 5; ++i) age(library_ / "Five" / ("f" + std::to_string(i) + ".jpg"), 30 - i);
    }
    // Sets the file's modification time `hours` hours back (the creation date of a picture
    // without a date taken).
    static void age(const fs::path& path, int hours) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours));
    }

    // Renders the view to a PNG kept under UI_SNAPSHOT_DIR.
    static void snapshot(ui::View& view, const std::string& name) {
        if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
            EXPECT_TRUE(ui::renderToPng(view, (fs::path(keep) / name).string()));
        }
    }
    // Opens the picker and waits for the album list with every thumbnail that will come.
    void openPicker(std::shared_ptr<QMTImagePickerController> picker, std::int64_t maxSelectedCount = -1) {
        owner->open(std::move(picker), maxSelectedCount);
        driven = owner->picker;
        ASSERT_NO_FATAL_FAILURE(waitForAlbumList());
        ASSERT_TRUE(waitFor([&] {
            for (const auto& row : albumList()->assetGroups()) {
                const std::string& album = row->collection->localIdentifier();
                if (!row->imageThumnail && album != "Empty" && album != "Cloud") return false;
            }
            return true;
        })) << missingThumbnails();
        settle();
    }
    std::string missingThumbnails() const {
        std::string names;
        for (const auto& row : albumList()->assetGroups())
            if (!row->imageThumnail) names += "[" + row->collection->localIdentifier() + "]";
        return names;
    }
    void tapDone() { tapBarItem(grid()->navigationItem()->rightBarButtonItem()); }
    // Waits for the export's result.
    const std::vector<ns::Value>& awaitResult() {
        EXPECT_TRUE(waitFor([&] { return !owner->results.empty(); }));
        settle();
        static const std::vector<ns::Value> none;
        return owner->results.empty() ? none : owner->results.back();
    }
    static ns::Data readAll(std::string_view path) {
        return ns::FileManager::readFile(std::string(path)).value_or(ns::Data{});
    }

    testsupport::TempDir home_;
    fs::path library_;
    ns::Data siteJpeg_, sitePng_;
    std::string siteMovie_;
    std::shared_ptr<ns::ManualClock> manualClock_ = std::make_shared<ns::ManualClock>();
    ns::ScopedClock clock_{manualClock_};
    frametest::EmptyFrameSlots slots_;
    std::shared_ptr<OverlayRecorder> overlay;
    std::shared_ptr<PickerOwner> owner;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PickerTest, TheAlbumListShowsTheLibraryThenEachAlbumWithItsNewestItem) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    snapshot(*window, "picker-album-list.png");
    std::vector<std::string> titles;
    for (const auto& row : albumList()->assetGroups()) titles.push_back(row->collection->localizedTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{ns::localizedString("photos_album_user_library"), "Cloud", "Empty",
                                                "Five", "Nine", "Site"}));
    auto nine = albumRow(albumRowNamed("Nine"));
    ASSERT_TRUE(nine);
    EXPECT_EQ(nine->textLabel()->text(), "Nine");
    EXPECT_EQ(nine->frame().height(), 57);
    EXPECT_EQ(nine->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    // The newest of the nine is the green one.
    const auto thumbnail = albumList()->assetGroups()[static_cast<std::size_t>(albumRowNamed("Nine"))]->imageThumnail;
    ASSERT_TRUE(thumbnail);
    // Asked at 57 points square, filled.
    EXPECT_EQ(thumbnail->pixelHeight(), 57 * ui::Screen::main().scale());
    EXPECT_TRUE(thumbnail->pixelAt(thumbnail->pixelWidth() / 2, thumbnail->pixelHeight() / 2).near({20, 200, 40, 255}, 40));
    EXPECT_EQ(nine->imageView()->image(), thumbnail);
    EXPECT_FALSE(albumList()->assetGroups()[static_cast<std::size_t>(albumRowNamed("Empty"))]->imageThumnail);
}

// Every picture's metadata read stalls in its helper while this is in scope, until release().
struct StalledReads {
    StalledReads() {
        cg::PictureDecoder::Limits limits;
        limits.thumbnailWallSeconds = limits.pictureWallSeconds = 600;
        limits.thumbnailWaitSeconds = limits.pictureWaitSeconds = 600;
        cg::PictureDecoder::setForTesting(limits, true);
        cg::PictureDecoder::plantMetadataReadFaultForTesting(cg::picdecode::PlantedFault::Stall);
    }
    ~StalledReads() {
        release();
        cg::PictureDecoder::setForTesting(std::nullopt, false);
    }
    StalledReads(const StalledReads&) = delete;
    StalledReads& operator=(const StalledReads&) = delete;
    // The reads that reach a helper from now on are not stalled; those stalled end (killed as
    // from outside, they are asked again in a fresh helper).
    static void release() {
        cg::PictureDecoder::plantMetadataReadFaultForTesting(cg::picdecode::PlantedFault::None);
        for (const int pid : cg::PictureDecoder::helperProcessIds()) ::kill(pid, SIGKILL);
    }
};

// Items whose dates are slow to read (here every picture's metadata read stalls in its helper
// until the test lets it go): the album list shows at once, every album's row with its title, and
// each row is updated once, on its own, when its thumbnail comes; the table is loaded once.
TEST_F(PickerTest, TheAlbumListShowsAtOnceAndEachRowFillsInOnceItsThumbnailComes) {
    StalledReads stalled;
    owner->open(QMTImagePickerController::initImagePicker(), -1);
    driven = owner->picker;
    ASSERT_NO_FATAL_FAILURE(waitForAlbumList());
    std::vector<std::string> titles;
    for (const auto& row : albumList()->assetGroups()) titles.push_back(row->collection->localizedTitle());
    EXPECT_EQ(titles, (std::vector<std::string>{ns::localizedString("photos_album_user_library"), "Cloud", "Empty",
                                                "Five", "Nine", "Site"}));
    // Every helper holds a stalled read and more reads wait for one.
    ASSERT_TRUE(waitFor([&] {
        return cg::PictureDecoder::helperProcessIds().size() == static_cast<std::size_t>(cg::PictureDecoder::kMostHelpers) &&
               cg::PictureDecoder::waitingForTesting() > 0;
    })) << "the dates are being read";
    for (std::size_t row = 0; row < titles.size(); ++row) {
        SCOPED_TRACE(titles[row]);
        EXPECT_FALSE(albumList()->assetGroups()[row]->imageThumnail) << "every album's dates wait";
        ASSERT_TRUE(albumRow(static_cast<long>(row))) << "its row shows";
        EXPECT_EQ(albumRow(static_cast<long>(row))->textLabel()->text(), titles[row]);
    }
    EXPECT_EQ(albumList()->tableReloads(), 1);

    StalledReads::release();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& row : albumList()->assetGroups()) {
            const std::string& album = row->collection->localIdentifier();
            if (!row->imageThumnail && album != "Empty" && album != "Cloud") return false;
        }
        return true;
    })) << missingThumbnails();
    settle();
    struct Expected {
        const char* album;
        int updates;
    } expected[] = {{"", 1}, {"Cloud", 0}, {"Empty", 0}, {"Five", 1}, {"Nine", 1}, {"Site", 1}};
    ASSERT_EQ(albumList()->rowUpdates().size(), std::size(expected));
    for (std::size_t row = 0; row < std::size(expected); ++row) {
        SCOPED_TRACE(titles[row]);
        EXPECT_EQ(albumList()->assetGroups()[row]->collection->localIdentifier(), expected[row].album);
        EXPECT_EQ(albumList()->rowUpdates()[row], expected[row].updates) << "updated once, on its own";
        if (expected[row].updates > 0) {
            EXPECT_EQ(albumRow(static_cast<long>(row))->imageView()->image(), albumList()->assetGroups()[row]->imageThumnail);
        }
    }
    EXPECT_EQ(albumList()->tableReloads(), 1) << "no whole reload per arrival";
}

// The same slow dates in an album's grid: the grid shows at once with every item, loaded once;
// each item is filled in once with what its file says as that comes, with no whole reload per
// arrival.
TEST_F(PickerTest, TheGridShowsAtOnceAndEachItemFillsInOnceItsFileIsRead) {
    StalledReads stalled;
    owner->open(QMTImagePickerController::initImagePicker(), -1);
    driven = owner->picker;
    ASSERT_NO_FATAL_FAILURE(waitForAlbumList());
    ASSERT_NO_FATAL_FAILURE(openAlbum("Nine"));
    ASSERT_TRUE(waitFor([&] {
        return cg::PictureDecoder::helperProcessIds().size() == static_cast<std::size_t>(cg::PictureDecoder::kMostHelpers) &&
               cg::PictureDecoder::waitingForTesting() > 0;
    })) << "the dates are being read";
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i) names.push_back("n" + std::to_string(i) + ".jpg");
    const auto shown = [&] {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < grid()->pickerAssetViews().size(); ++i) {
            auto view = item(i);
            items.push_back(view && view->model() ? view->model()->asset->originalFilename() : "(none)");
        }
        return items;
    };
    EXPECT_EQ(shown(), names) << "every item on the device shows while the dates wait";
    ASSERT_EQ(grid()->tableView()->numberOfRowsInSection(0), 3);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(grid()->pickerAssetViews()[i]->fillIns, 0) << names[i];
    EXPECT_EQ(grid()->tableReloads(), 1);

    StalledReads::release();
    ASSERT_TRUE(waitFor([&] {
        const auto& models = grid()->pickerAssetViews();
        return std::all_of(models.begin(), models.end(), [](const auto& model) { return model->fillIns > 0; });
    })) << "every item is read";
    settle();
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(grid()->pickerAssetViews()[i]->fillIns, 1) << names[i] << ": filled in once";
    EXPECT_EQ(shown(), names);
    EXPECT_EQ(grid()->tableReloads(), 1) << "no whole reload per arrival";
}

TEST_F(PickerTest, TheGridHasRowsOfFourWithTheItemsAtTheirFrames) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Nine"));
    ASSERT_EQ(grid()->pickerAssetViews().size(), 9u);
    auto table = grid()->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(gridRow(0)->frame().height(), 79);
    // Four, four and one: the last row's other views show nothing.
    EXPECT_TRUE(gridRow(2)->assetViews()[0]->model());
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(gridRow(2)->assetViews()[static_cast<std::size_t>(i)]->model()) << i;
        EXPECT_FALSE(gridRow(2)->assetViews()[static_cast<std::size_t>(i)]->assetImageView()->image()) << i;
    }
    // The items' frames on this screen (margin 4) and on a screen 812 points high (margin 15).
    const struct {
        cg::Size portrait;
        double margin;
    } screens[] = {{{768, 1024}, 4}, {{375, 812}, 15}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.margin);
        ui::Screen::main().setPortraitSize(screen.portrait);
        auto cell = AssetCell::initWithAssetViewsReuseIdentifier("Cell", grid());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(cell->assetViews()[static_cast<std::size_t>(i)]->frame(),
                      (cg::Rect{screen.margin + (screen.margin + 75) * i, 2, 75, 75}));
    }
    ui::Screen::main().reset();
}

// A cell asks for its thumbnail and returns at once: the picture is decoded on a global queue (a
// picture slow to decode never holds the main thread) and shown when it comes, unless the cell
// shows another item by then. The item asks once while its thumbnail is on its way.
TEST_F(PickerTest, AGridCellsThumbnailIsDecodedOffTheMainThread) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Nine"));
    auto first = std::make_shared<ModelPHAssetOne>();
    first->asset = grid()->pickerAssetViews().at(0)->asset;
    auto second = std::make_shared<ModelPHAssetOne>();
    second->asset = grid()->pickerAssetViews().at(1)->asset;
    auto cell = AssetView::initWithAsset();
    cell->refreshView(first);
    EXPECT_FALSE(first->imageThumnail) << "decoded on the main thread";
    EXPECT_TRUE(first->thumbnailRequested);
    EXPECT_FALSE(cell->assetImageView()->image());
    ASSERT_TRUE(waitFor([&] { return first->imageThumnail != nullptr; }));
    EXPECT_EQ(cell->assetImageView()->image(), first->imageThumnail);

    // Reused for another item before that one's thumbnail comes: the late answer stays with its item.
    auto third = std::make_shared<ModelPHAssetOne>();
    third->asset = grid()->pickerAssetViews().at(2)->asset;
    cell->refreshView(second);
    cell->refreshView(third);
    ASSERT_TRUE(waitFor([&] { return second->imageThumnail && third->imageThumnail; }));
    EXPECT_EQ(cell->assetImageView()->image(), third->imageThumnail);
}

// Pictures of extreme shapes (a cell high and 32,767 wide, or the other way) cost a cell no more
// than twice its pixels, whatever their shape, and still show; an ordinary photo keeps its
// proportions. The image manager's cache keeps its images within its byte budget (a smaller one
// here), the newest kept.
TEST_F(PickerTest, ACellsThumbnailOfAnExtremeShapeIsCutAndTheCacheKeepsItsBudget) {
    using namespace photofixtures;
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {{"a-wide.png", 32767, 75}, {"b-tall.png", 75, 32767}, {"c-wider.png", 32767, 150},
                 {"d-photo.jpg", 160, 120}, {"e-band.png", 8000, 20}};
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        const auto path = library_ / "Long" / c.name;
        write(path, std::string(c.name).ends_with(".png") ? png(c.width, c.height) : jpeg(c.width, c.height));
        age(path, 20 - i);
    }
    const double side = 75 * ui::Screen::main().scale();
    const auto cellPixels = static_cast<std::uint64_t>(side * side);
    AssetView::imageManager().setCacheBudgetForTesting(3 * cellPixels * 4);
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Long"));
    const auto& items = grid()->pickerAssetViews();
    ASSERT_EQ(items.size(), 5u);
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(items.begin(), items.end(), [](const auto& item) { return item->imageThumnail != nullptr; });
    })) << "every cell shows";
    for (const auto& item : items) {
        const auto& thumbnail = item->imageThumnail;
        const std::string name = ns::lastPathComponent(item->asset->filePath());
        SCOPED_TRACE(name);
        const auto pixels = static_cast<std::uint64_t>(thumbnail->pixelWidth()) * thumbnail->pixelHeight();
        EXPECT_LE(pixels, 2 * cellPixels) << thumbnail->pixelWidth() << " x " << thumbnail->pixelHeight();
        EXPECT_GE(std::min(thumbnail->pixelWidth(), thumbnail->pixelHeight()),
                  std::min<int>(static_cast<int>(side), name == "e-band.png" ? 20 : 75))
            << "the short side is kept";
        if (name == "d-photo.jpg") {
            EXPECT_EQ(thumbnail->pixelWidth() * 3, thumbnail->pixelHeight() * 4) << "its proportions kept";
        }
        // What it shows is the picture's middle (red left of its centre, blue right of it), not a
        // blank: a picture 32,767 wide scaled before its cut drew nothing.
        const int w = thumbnail->pixelWidth(), h = thumbnail->pixelHeight();
        const cg::Pixel before = thumbnail->bitmap()->pixelAt(w / 4, h / 2);
        const cg::Pixel after = thumbnail->bitmap()->pixelAt(3 * w / 4, h / 2);
        EXPECT_GT(int{before.r}, 150) << "left of the middle";
        EXPECT_LT(int{before.b}, 100) << "left of the middle";
        EXPECT_GT(int{after.b}, 150) << "right of the middle";
        EXPECT_LT(int{after.r}, 100) << "right of the middle";
    }
    EXPECT_LE(AssetView::imageManager().cachedImageBytes(), 3 * cellPixels * 4);
    EXPECT_GT(AssetView::imageManager().cachedImageCount(), 0u);
    AssetView::imageManager().setCacheBudgetForTesting(photos::CachingImageManager::kCachedBytes);
}

// The grid's items keep their thumbnails within a byte budget together (a smaller one here):
// scrolling through an album of many items keeps no more, the items let go ask again when a cell
// shows them, and every cell in view shows its thumbnail.
TEST_F(PickerTest, TheGridsItemsKeepTheirThumbnailsWithinABudget) {
    using namespace photofixtures;
    for (int i = 0; i < 120; ++i) write(library_ / "Many" / ("m" + std::to_string(1000 + i) + ".jpg"), jpeg(160, 120));
    const double side = 75 * ui::Screen::main().scale();
    const auto oneCell = static_cast<std::uint64_t>(side * side * 4 * 4 / 3);  // 4:3, filled
    struct Budget {
        explicit Budget(std::uint64_t bytes) { AssetView::setKeptThumbnailBudgetForTesting(bytes); }
        ~Budget() { AssetView::setKeptThumbnailBudgetForTesting(0); }
    } budget(40 * oneCell);
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Many"));
    ASSERT_EQ(grid()->pickerAssetViews().size(), 120u);
    auto table = grid()->tableView();
    const double bottom = table->contentSize().height - table->bounds().height();
    ASSERT_GT(bottom, 0) << "the album is longer than the screen";
    struct Step {
        const char* what;
        double offset;
    } steps[] = {{"the top", 0}, {"the middle", bottom / 2}, {"the end", bottom}, {"the top again", 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        table->setContentOffset({0, step.offset});
        table->layoutIfNeeded();
        settle();
        ASSERT_TRUE(waitFor([&] {
            for (const auto& cell : table->visibleCells()) {
                auto row = std::dynamic_pointer_cast<AssetCell>(cell);
                if (!row) continue;
                for (const auto& view : row->assetViews())
                    if (view->model() && !view->assetImageView()->image()) return false;
            }
            return true;
        })) << "every cell in view shows its thumbnail";
        EXPECT_LE(AssetView::keptThumbnailBytes(), 40 * oneCell);
    }
    std::size_t kept = 0;
    for (const auto& item : grid()->pickerAssetViews()) kept += item->imageThumnail ? 1 : 0;
    EXPECT_LT(kept, 120u) << "some were let go";
    EXPECT_GT(kept, 0u);
}

TEST_F(PickerTest, AVideoShowsItsMarkAndDurationAndCloudItemsAreLeftOut) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Site"));
    // a.jpg, b.png, c.heic, d.mov: the cloud-only e.jpg is gone.
    ASSERT_EQ(grid()->pickerAssetViews().size(), 4u);
    auto movie = item(3);
    ASSERT_TRUE(movie && movie->model());
    EXPECT_FALSE(movie->videoImageView()->isHidden());
    EXPECT_FALSE(movie->videoLabel()->isHidden());
    EXPECT_EQ(movie->videoLabel()->text(), "1:15");
    EXPECT_EQ(movie->videoLabel()->frame(), (cg::Rect{3, 2, 100, 20}));
    EXPECT_TRUE(item(0)->videoImageView()->isHidden());
    EXPECT_TRUE(item(0)->videoLabel()->isHidden());
    // The thumbnails are decoded off the main thread.
    waitFor([&] {
        for (std::size_t i = 0; i < 4; ++i)
            if (!item(i)->assetImageView()->image()) return false;
        return true;
    });
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(item(i)->assetImageView()->image()) << i;
    tapItem(1);
    tapItem(3);
    EXPECT_FALSE(item(1)->overlayView()->isHidden());
    EXPECT_TRUE(item(2)->overlayView()->isHidden());
    snapshot(*window, "picker-grid-selected-and-video.png");

    const struct {
        double seconds;
        const char* text;
    } durations[] = {{75, "1:15"}, {59.9, "0:59"}, {3725, "62:05"}, {0, "0:00"}};
    for (const auto& d : durations) EXPECT_EQ(AssetView::durationText(d.seconds), d.text) << d.seconds;
}

TEST_F(PickerTest, AnAlbumOfCloudItemsIsEmptyAndSelectAndAnEmptyAlbumKeepsLoading) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Cloud"));
    EXPECT_EQ(grid()->tableView()->numberOfRowsInSection(0), 0);
    owner->picker->popViewController(false);
    settle();
    ASSERT_NO_FATAL_FAILURE(openAlbum("Empty", false));
    EXPECT_EQ(grid()->title(), ns::localizedString("word_loading"));
    EXPECT_EQ(grid()->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(PickerTest, DoneExportsEachChosenItemAsAFileWithProgress) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Site"));
    for (std::size_t i = 0; i < 4; ++i) tapItem(i);
    tapDone();
    const auto& result = awaitResult();
    EXPECT_EQ(owner->willFinish, 1);
    ASSERT_EQ(result.size(), 4u);
    // One progress step per item after the start, and the overlay gone at the end.
    EXPECT_EQ(overlay->texts, (std::vector<std::string>{ns::localizedString("word_proc_preparing")}));
    EXPECT_EQ(overlay->progress_, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_FALSE(overlay->shown);
    EXPECT_FALSE(commonAppDelegate::config()->tmpQMTImagePickerController().lock());
    EXPECT_TRUE(commonAppDelegate::config()->tmpSelectedAssetsImages().empty());

    const std::regex name("[0-9a-f]{32}\\.bin");
    const std::string bin = Path::fullPathOfTempFile("", Path::kCategoryBin, false);
    const char* types[] = {"ALAssetTypePhoto", "ALAssetTypePhoto", "ALAssetTypePhoto", "ALAssetTypeVideo"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::string path = result[i]["UIImagePickerControllerMediaURL"].stringValue();
        EXPECT_EQ(fs::path(path).parent_path().string(), fs::path(bin).lexically_normal().string());
        EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), name));
        EXPECT_EQ(result[i]["UIImagePickerControllerMediaType"].stringValue(), types[i]);
        EXPECT_TRUE(result[i]["UIImagePickerControllerCreateDate"].isDate());
    }
    // The JPEG and PNG as stored, the HEIC turned into a JPEG of its picture, the movie whole.
    EXPECT_EQ(readAll(result[0]["UIImagePickerControllerMediaURL"].stringValue()), siteJpeg_);
    EXPECT_EQ(readAll(result[1]["UIImagePickerControllerMediaURL"].stringValue()), sitePng_);
    const ns::Data heicAsJpeg = readAll(result[2]["UIImagePickerControllerMediaURL"].stringValue());
    EXPECT_EQ(photos::pictureFormatOfData(heicAsJpeg), photos::PictureFormat::JPEG);
    auto picture = photos::decodePicture(heicAsJpeg);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(photofixtures::redLeftBlueRight(*picture));
    EXPECT_EQ(readAll(result[3]["UIImagePickerControllerMediaURL"].stringValue()),
              ns::Data(siteMovie_.begin(), siteMovie_.end()));
    // The order is the grid's; the first item's date is its file's.
    EXPECT_LT(*result[0]["UIImagePickerControllerCreateDate"].asDate(),
              *result[3]["UIImagePickerControllerCreateDate"].asDate());
}

TEST_F(PickerTest, WithTheLimitOneASecondItemIsRefusedUntilTheFirstIsDeselected) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker2(1)));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Five"));
    tapItem(0);
    EXPECT_TRUE(grid()->pickerAssetViews()[0]->isSelected);
    tapItem(1);
    auto alert = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, ns::localizedString("title_error"));
    EXPECT_EQ(alert->message, ns::localizedString("message_can_not_select_more_photo2"));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(alert->buttons.front().title));
    settle();
    EXPECT_FALSE(grid()->pickerAssetViews()[1]->isSelected);
    EXPECT_TRUE(item(1)->overlayView()->isHidden());
    // Deselecting is always allowed, and then the other item may be chosen.
    tapItem(0);
    EXPECT_FALSE(grid()->pickerAssetViews()[0]->isSelected);
    tapItem(1);
    EXPECT_TRUE(grid()->pickerAssetViews()[1]->isSelected);
    EXPECT_FALSE(ui::ScreenInspector::currentAlert());
    EXPECT_EQ(owner->willFinish, 0);
    const auto creation = grid()->pickerAssetViews()[1]->asset->creationDate();
    tapDone();
    const auto& result = awaitResult();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(*result[0]["UIImagePickerControllerCreateDate"].asDate(), creation);
}

TEST_F(PickerTest, WithMaxSelectedCountOneTheFirstTapFinishes) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker(), 1));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Five"));
    auto chosen = grid()->pickerAssetViews()[2]->asset;
    tapItem(2);
    EXPECT_EQ(owner->willFinish, 1);
    const auto& result = awaitResult();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(readAll(result[0]["UIImagePickerControllerMediaURL"].stringValue()), readAll(chosen->filePath()));
    EXPECT_EQ(owner->results.size(), 1u);
}

TEST_F(PickerTest, CancelTellsTheOwnerAndExportsNothing) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    tapBarItem(albumList()->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(owner->cancels, 1);
    EXPECT_TRUE(owner->results.empty());
    EXPECT_EQ(owner->willFinish, 0);
    EXPECT_FALSE(owner->presentedViewController());
    EXPECT_TRUE(binFiles().empty());
}

TEST_F(PickerTest, AForcedSignOutDuringTheThirdOfFiveItemsDeliversNothingAndLeavesNoFile) {
    ASSERT_NO_FATAL_FAILURE(openPicker(QMTImagePickerController::initImagePicker()));
    ASSERT_NO_FATAL_FAILURE(openAlbum("Five"));
    for (std::size_t i = 0; i < 5; ++i) tapItem(i);
    // From here the clock moves only when the test serves the main loop: the export's pause
    // after the third item lasts until the sign-out has run.
    manualClock_->setAutoAdvance(false);
    overlay->onProgress = [](double progress) {
        if (progress > 0.55 && progress < 0.65) FrameHooks::runPickerSignOutHook();
    };
    tapDone();
    const auto& result = awaitResult();
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(overlay->progress_.back(), 0.6f);
    EXPECT_TRUE(owner->picker->isWillBack());
    EXPECT_TRUE(binFiles().empty());
    EXPECT_FALSE(overlay->shown);
}

}  // namespace
