// The picture viewer: its layout for wide, tall and tiny pictures in both orientations, its
// buttons by list position and kind, the progress text of its wait box on the manual clock, and
// against the emulator: opening a JPEG on its thumbnail, "zoom" to the whole file, "next" and
// "last" through a JPEG, a PNG and a GIF, the comment edited and uploaded over the file (read back
// with exiv2), saving without network, a failed thumbnail, an offline picture and the deletion
// rule of the downloaded file. With UI_SNAPSHOT_DIR set the viewer with its title bar shown and
// hidden and the comment dialog are kept as PNGs.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PhotoComment.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/frame/VHActivityLabel.h"
#include "Classes/viewers/PicViewController.h"
#include "Classes/viewers/ViewersModule.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/PictureDecodeProtocol.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/data/OpeningTestSupport.h"
#include "tests/support/ExifFixtures.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/DemoPhotos.h"
#include "tools/emulator/PictureFiles.h"

namespace {

using Orientation = ui::InterfaceOrientation;

ns::Data bytesOf(const std::string& s) { return ns::Data(s.begin(), s.end()); }
using ns::labels::text;

std::shared_ptr<fileInformation> pictureRecord(const std::string& name) {
    auto info = std::make_shared<fileInformation>();
    info->setUk("/FILE/t/" + name);
    info->setFullPath("/t/" + name);
    info->setDisplayName(name);
    info->setFileType(fileInformation::kFileTypeFile);
    info->setTimestamp(std::string("1700000000000"));
    info->setOwner(std::string("ann"));
    info->setCanEdit(1);
    StorageServiceLogic::setFileType(info);
    return info;
}

// ---------------------------------------------------------------- layout and buttons

class PicViewLayoutTest : public datatest::DataLayerTest {
protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        makeManager();
    }
    // A viewer on the picture list, built as its appearance builds it.
    std::shared_ptr<PicViewController> viewerOn(const std::vector<std::string>& names, std::int64_t index,
                                                const ui::ImagePtr& image = testsupport::gradientImage(40, 30)) {
        std::vector<std::shared_ptr<fileInformation>> list;
        for (const auto& name : names) list.push_back(pictureRecord(name));
        manager_->setPicArray(list);
        auto viewer = PicViewController::initWithIsOffline(false);
        viewer->setPicIndex(index);
        viewer->setDisplayName(names[static_cast<std::size_t>(index)]);
        viewer->loadViewIfNeeded();
        EXPECT_TRUE(viewer->showImage(image));
        return viewer;
    }
};

TEST_F(PicViewLayoutTest, FitsThePictureToTheScreenInBothOrientations) {
    struct Case {
        const char* name;
        int width, height;
        Orientation orientation;
        cg::Rect frame;
        cg::Size content;
    } cases[] = {
        {"wide, landscape", 2000, 1000, Orientation::LandscapeLeft, {0, 126, 1024, 512}, {1024, 764}},
        {"wide, portrait", 2000, 1000, Orientation::Portrait, {0, 321, 764, 382}, {764, 1024}},
        {"tall, landscape", 1000, 2000, Orientation::LandscapeRight, {321, 0, 382, 764}, {1024, 764}},
        {"tall, portrait", 1000, 2000, Orientation::PortraitUpsideDown, {126, 0, 512, 1024}, {764, 1024}},
        {"tiny, landscape", 8, 6, Orientation::LandscapeLeft, {512 - 764.0 * 8 / 6 / 2, 0, 764.0 * 8 / 6, 764}, {1024, 764}},
        {"tiny, portrait", 8, 6, Orientation::Portrait, {0, 512 - 573.0 / 2, 764, 573}, {764, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = testsupport::gradientImage(c.width, c.height);
        auto viewer = viewerOn({"a.jpg"}, 0, image);
        ASSERT_TRUE(viewer->showImageRotate(image, c.orientation));
        const cg::Rect frame = viewer->imageView()->frame();
        EXPECT_NEAR(frame.minX(), c.frame.minX(), 0.01);
        EXPECT_NEAR(frame.minY(), c.frame.minY(), 0.01);
        EXPECT_NEAR(frame.width(), c.frame.width(), 0.01);
        EXPECT_NEAR(frame.height(), c.frame.height(), 0.01);
        EXPECT_EQ(viewer->scrollView()->contentSize(), c.content);
        EXPECT_EQ(viewer->scrollView()->contentOffset(), cg::Point(0, 0));
        EXPECT_DOUBLE_EQ(viewer->zs(), 1.0);
        EXPECT_DOUBLE_EQ(viewer->scrollView()->zoomScale(), 1.0);
        EXPECT_DOUBLE_EQ(viewer->scrollView()->minimumZoomScale(), 0.8);
        EXPECT_DOUBLE_EQ(viewer->scrollView()->maximumZoomScale(), 3.0);
        EXPECT_TRUE(viewer->isShowTitle());

        // Zoomed out below the screen the picture stays in the middle of the scroll view.
        viewer->scrollView()->setZoomScale(0.8);
        const cg::Rect bounds = viewer->scrollView()->bounds();
        const cg::Rect zoomed = viewer->imageView()->frame();
        EXPECT_NEAR(zoomed.minX(), zoomed.width() < bounds.width() ? (bounds.width() - zoomed.width()) / 2 : 0, 0.01);
        EXPECT_NEAR(zoomed.minY(), zoomed.height() < bounds.height() ? (bounds.height() - zoomed.height()) / 2 : 0, 0.01);
    }
    // No picture: nothing is laid out.
    auto viewer = viewerOn({"a.jpg"}, 0);
    EXPECT_FALSE(viewer->showImage(nullptr));
    EXPECT_FALSE(viewer->showImageRotate(nullptr, Orientation::LandscapeLeft));
}

TEST_F(PicViewLayoutTest, ButtonsFollowThePlaceInTheListAndTheKindOfPicture) {
    struct Case {
        std::vector<std::string> names;
        std::int64_t index;
        std::size_t segments;
        bool lastEnabled, nextEnabled;
        std::optional<std::string> commentTitle;  // nullopt: no comment button
    } cases[] = {
        {{"a.jpg", "b.png", "c.gif"}, 0, 3, false, true, text("button_commit_edit")},
        {{"a.jpg", "b.png", "c.gif"}, 1, 3, true, true, std::nullopt},
        {{"a.jpg", "b.png", "IMG.JPE"}, 2, 3, true, false, text("button_commit_edit")},
        {{"photo.JPEG"}, 0, 1, false, false, text("button_commit_edit")},
        {{"scan.tif"}, 0, 1, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names[static_cast<std::size_t>(c.index)]);
        auto viewer = viewerOn(c.names, c.index);
        ASSERT_EQ(viewer->seg()->numberOfSegments(), c.segments);
        if (c.segments == 3) {
            EXPECT_EQ(viewer->seg()->isEnabledForSegmentAtIndex(0), c.lastEnabled);
            EXPECT_EQ(viewer->seg()->isEnabledForSegmentAtIndex(1), c.nextEnabled);
        }
        EXPECT_TRUE(viewer->seg()->isMomentary());
        EXPECT_EQ(viewer->seg()->frame().size, cg::Size(30.0 * static_cast<double>(c.segments), 30));
        EXPECT_EQ(viewer->isHavePhotoComment(), c.commentTitle.has_value());
        ASSERT_EQ(static_cast<bool>(viewer->barButtonCommentEdit()), c.commentTitle.has_value());
        if (c.commentTitle) {
            EXPECT_EQ(viewer->barButtonCommentEdit()->title(), *c.commentTitle);
            // Usable from the start (over the thumbnail it loads the whole JPEG first).
            EXPECT_TRUE(viewer->barButtonCommentEdit()->isEnabled());
        }
        EXPECT_EQ(viewer->titleItem()->title(), c.names[static_cast<std::size_t>(c.index)]);
    }
    // A record that may not be changed shows its comment only.
    std::vector<std::shared_ptr<fileInformation>> list{pictureRecord("locked.jpg")};
    list[0]->setIsReadOnly(true);
    manager_->setPicArray(list);
    auto viewer = PicViewController::initWithIsOffline(false);
    viewer->setDisplayName("locked.jpg");
    viewer->loadViewIfNeeded();
    viewer->showImage(testsupport::gradientImage(4, 4));
    ASSERT_TRUE(viewer->barButtonCommentEdit());
    EXPECT_EQ(viewer->barButtonCommentEdit()->title(), text("word_comment_show"));
}

TEST_F(PicViewLayoutTest, TheWaitBoxShowsTheDownloadsProgressEveryQuarterSecond) {
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>()};
    auto& manual = static_cast<ns::ManualClock&>(ns::clock());
    auto viewer = viewerOn({"a.jpg"}, 0);
    auto command = std::make_shared<CloudServiceCommand>();
    commonAppDelegate::setCurrentCmd(command);
    auto dimming = viewer->showActivitorInSubView(viewer->view());
    ASSERT_TRUE(dimming);
    EXPECT_EQ(dimming->frame(), cg::Rect(0, 0, 1024, 768));
    EXPECT_DOUBLE_EQ(dimming->alpha(), 0.5);
    EXPECT_FALSE(viewer->activity()->isHidden());
    EXPECT_TRUE(viewer->isProgressTimerRunning());
    struct Step {
        float progress;
        std::string label;
        float boxProgress;
    } steps[] = {
        {0.0f, text("word_loading2"), 0.0f},  // an empty bar
        {0.5f, "50.00% " + text("word_loading2"), 0.5f},
        {0.12345f, "12.35% " + text("word_loading2"), 0.12345f},
    };
    for (const auto& step : steps) {
        command->setProgress(step.progress);
        manual.advance(0.2);
        ns::RunLoop::main().runOnce(0);
        manual.advance(0.05);
        ns::RunLoop::main().runOnce(0);
        EXPECT_EQ(viewer->activity()->labTitle()->text(), step.label);
        EXPECT_FLOAT_EQ(viewer->activity()->progress(), step.boxProgress);
    }
    // Hiding waits 0.35 s on the run loop after a progress above 0 (the clock moves by itself
    // while the loop waits), then takes everything away.
    manual.setAutoAdvance(true);
    viewer->hideActivitorInSubView(dimming);
    EXPECT_FALSE(dimming->superview());
    EXPECT_TRUE(viewer->activity()->isHidden());
    EXPECT_FALSE(viewer->isProgressTimerRunning());
    EXPECT_FALSE(commonAppDelegate::object()->currentCmd());
}

// The window's host as the main run loop's waiter, as the desktop window is: a run of the loop that
// would wait waits here (until its date or the loop's wake-up), and `onWait` is called at each
// such wait, where the host would draw and take the person's input.
class PicViewWindowHostStandIn {
public:
    explicit PicViewWindowHostStandIn(std::function<void()> onWait) : onWait_(std::move(onWait)) {
        ns::RunLoop::main().setWakeUpHook([this] {
            std::lock_guard guard(lock_);
            woken_ = true;
            wake_.notify_all();
        });
        ns::RunLoop::main().setWaiter([this](double date) { return serve(date); });
    }
    ~PicViewWindowHostStandIn() {
        ns::RunLoop::main().setWaiter({});
        ns::RunLoop::main().setWakeUpHook({});
    }
    PicViewWindowHostStandIn(const PicViewWindowHostStandIn&) = delete;
    PicViewWindowHostStandIn& operator=(const PicViewWindowHostStandIn&) = delete;

private:
    bool serve(double date) {
        if (onWait_) onWait_();
        std::unique_lock guard(lock_);
        const double seconds = std::isinf(date) ? 3600.0 : std::clamp(date - ns::now(), 0.0, 3600.0);
        wake_.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return woken_; });
        woken_ = false;
        return false;
    }

    std::function<void()> onWait_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
};

// ---------------------------------------------------------------- against the emulator

class PicViewControllerTest : public datatest::OpeningTest {
protected:
    void SetUp() override {
        OpeningTest::SetUp();
        ViewersModule::install();
        useCache(false);
        ui::ScreenInspector::clearAlertLog();
        tree().addFolder(ann(), "/FOLDER/t");
    }
    void TearDown() override {
        CurrentNetworkStatus::setDebug(false);
        if (auto presented = host_->split->presentedViewController()) presented->dismissViewController(false);
        settle();
        OpeningTest::TearDown();
    }

    // The setting and the storage client's cache alike (the client reads the setting when it is made).
    static void useCache(bool on) {
        commonAppDelegate::configDefine()->setCacheOn(on ? 1 : 0);
        commonAppDelegate::cloudSrv()->storage()->config()->setUseCache(on ? 1 : 0);
    }
    // A file of the user's folder "t" and its record as a listing gives it (keyed by its object).
    std::shared_ptr<fileInformation> add(const std::string& name, const ns::Data& bytes) {
        const auto node = tree().addFile(ann(), "/FILE/t/" + name, std::string(bytes.begin(), bytes.end()));
        auto info = pictureRecord(name);
        info->setUk(node.key);
        info->setFileSize(bytes.size());
        return info;
    }
    // Opens the record of the list as a tap in the browser does.
    std::shared_ptr<PicViewController> open(const std::vector<std::shared_ptr<fileInformation>>& list,
                                            std::size_t index) {
        manager_->setPicArray(list);
        StorageServiceLogic::openPicViewer(list[index], nullptr);
        settle();
        auto viewer = std::dynamic_pointer_cast<PicViewController>(host_->split->presentedViewController());
        // Its first picture (the thumbnail, or what stands in for one) is decoded off the main
        // thread: on a busy machine it comes after the opening's turn.
        if (viewer) ns::RunLoop::main().runUntil([&] { return viewer->imageRemote() != nullptr; }, ns::now() + 60);
        settle();
        return viewer;
    }
    // Taps a segment of the picture buttons and waits until its load has ended.
    static void tapSegment(PicViewController& viewer, std::size_t index) {
        const auto frames = viewer.seg()->segmentFrames();
        ASSERT_LT(index, frames.size());
        ui::TestInput::tap(viewer.seg(), {frames[index].midX(), frames[index].midY()});
        waitForLoad(viewer);
    }
    static void waitForLoad(PicViewController& viewer) {
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer.waitView() == nullptr; }, ns::now() + 20));
        waitForComment(viewer);
    }
    // The comment read for the dialog or written into the picture (off the main thread) over, if
    // one was under way.
    static void waitForComment(PicViewController& viewer) {
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !viewer.commentBusy(); }, ns::now() + 60));
        settle();
    }
    std::vector<emu::Request> uploadsTo(const std::string& path) {
        std::vector<emu::Request> out;
        for (auto& r : server_->server().requests())
            if ((r.method == "PUT" || r.method == "POST") && r.path == path && r.bodyLength > 0) out.push_back(r);
        return out;
    }
    static std::shared_ptr<ui::Button> buttonTitled(const std::shared_ptr<ui::View>& root, const std::string& title) {
        if (auto button = std::dynamic_pointer_cast<ui::Button>(root); button && button->currentTitle() == title)
            return button;
        for (const auto& sub : root->subviews())
            if (auto found = buttonTitled(sub, title)) return found;
        return nullptr;
    }
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> out;
        for (const auto& alert : ui::ScreenInspector::presentedAlerts()) out.push_back(alert.info.title);
        return out;
    }
};

TEST_F(PicViewControllerTest, StepsThroughTheListZoomsAndEditsTheComment) {
    const auto jpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(900, 600), "Old title", "old comment");
    ASSERT_TRUE(jpeg);
    const auto halves = [](int x, int, int) -> std::uint32_t { return x < 100 ? 0xFF0000 : 0x0000FF; };
    auto list = std::vector{add("a.jpg", *jpeg), add("b.png", testsupport::pngBytes(300, 200)),
                            add("c.gif", bytesOf(emu::picturefiles::gif(200, 100, 2, halves)))};
    auto viewer = open(list, 0);
    ASSERT_TRUE(viewer);

    // The thumbnail the server scaled into 512 x 512, under the application's overlay.
    const auto thumbnailAsked = gets();
    const std::string key = *list[0]->uk();
    EXPECT_NE(std::find(thumbnailAsked.begin(), thumbnailAsked.end(), key + "?thumbnail=512x512"), thumbnailAsked.end());
    EXPECT_EQ(host_->overlaysShown, 1);
    EXPECT_EQ(host_->overlaysHidden, 1);
    EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 512);
    EXPECT_EQ(viewer->imageRemote()->pixelHeight(), 341);
    EXPECT_EQ(viewer->titleItem()->title(), "a.jpg");
    ASSERT_TRUE(viewer->barButtonCommentEdit());
    EXPECT_TRUE(viewer->barButtonCommentEdit()->isEnabled());
    EXPECT_FALSE(viewer->seg()->isEnabledForSegmentAtIndex(0));
    EXPECT_TRUE(viewer->seg()->isEnabledForSegmentAtIndex(1));
    EXPECT_TRUE(viewer->seg()->isEnabledForSegmentAtIndex(2));
    snapshot(*viewer->view(), "picture-viewer-title.png");

    // A touch on the picture hides the title bar 0.2 s later (and a second shows it again).
    ui::TestInput::tap(viewer->scrollView(), {500, 400});
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !viewer->isShowTitle(); }, ns::now() + 30));
    EXPECT_TRUE(viewer->prefersStatusBarHidden());
    EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer->navBar()->frame().maxY() < 0; }, ns::now() + 30))
        << "the bar leaves the screen";
    snapshot(*viewer->view(), "picture-viewer-no-title.png");
    ui::TestInput::tap(viewer->scrollView(), {500, 400});
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer->isShowTitle(); }, ns::now() + 30));

    // "zoom": the whole file, its comment button enabled.
    server_->server().clearRequests();
    tapSegment(*viewer, 2);
    EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 900);
    EXPECT_EQ(viewer->imageRemote()->pixelHeight(), 600);
    ASSERT_TRUE(viewer->imageData());
    EXPECT_EQ(*viewer->imageData(), *jpeg);
    EXPECT_TRUE(viewer->barButtonCommentEdit()->isEnabled());
    ASSERT_TRUE(viewer->lastPhotoPath());
    const std::string firstDownload = *viewer->lastPhotoPath();
    EXPECT_TRUE(ns::FileManager::fileExists(firstDownload));

    // The comment dialog, editable, filled from the picture.
    ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
    waitForComment(*viewer);
    auto dialog = viewer->picViewCommitDialogIOS7();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tag(), PicViewController::kEditDialogTag);
    EXPECT_EQ(dialog->titleField()->text(), "Old title");
    EXPECT_EQ(dialog->txtView()->text(), "old comment");
    EXPECT_FALSE(dialog->isReadOnly());
    dialog->titleField()->setText("Crack, north wall");
    dialog->txtView()->setText("Seen on \xE6\x9C\x88\xE6\x9B\x9C\xE6\x97\xA5.\nTo be checked.");
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::renderToPng(*splitWindow_, (std::filesystem::path(keep) / "picture-viewer-comment.png").string()));
    }
    auto save = buttonTitled(dialog, text("button_save_space"));
    ASSERT_TRUE(save);
    StorageServiceLogic::forceStopBatch();
    ui::TestInput::tap(save);
    EXPECT_TRUE(viewer->commentBusy()) << "written off the main thread";
    waitForComment(*viewer);
    EXPECT_FALSE(viewer->picViewCommitDialogIOS7());

    // Queued over the server file: type 1, the fallback path (the file's place, where it is made
    // again should its key have gone) and the record's time stamp.
    {
        auto client = commonAppDelegate::cloudSrv();
        std::lock_guard lock(client->batchLock());
        ASSERT_EQ(client->batchQueue()->size(), 1u);
        auto command = CloudServiceCommand::read2Cmd(client->batchQueue()->front()->fileName().value_or(""));
        ASSERT_TRUE(command);
        EXPECT_EQ(command->inputParameter()->remoteFileName(), std::optional<std::string>(key));
        EXPECT_EQ(command->userInfo(), 1);
        const auto options = *command->inputParameter()->cmdOption();
        EXPECT_EQ(options.at("for_post_remoteFileName"), "/FILE/t/a.jpg");
        EXPECT_EQ(options.at("timestamp"), "1700000000000");
    }
    StorageServiceLogic::startBatch(true);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !uploadsTo(key).empty(); }, ns::now() + 20));
    const auto upload = uploadsTo(key).front();
    EXPECT_EQ(upload.method, "PUT");
    EXPECT_EQ(upload.header("x-qvr-timestamp"), std::optional<std::string>("1700000000000"));
    const auto stored = tree().content(ann(), "/FILE/t/a.jpg");
    ASSERT_TRUE(stored);
    const ns::Data uploaded(stored->begin(), stored->end());
    EXPECT_EQ(readPhotoCommentFromImageData(uploaded),
              (std::vector<std::string>{"Crack, north wall", "Seen on \xE6\x9C\x88\xE6\x9B\x9C\xE6\x97\xA5.\nTo be checked."}));
    EXPECT_EQ(testsupport::rawUserComment(uploaded).substr(0, 8), std::string("ASCII\0\0\0", 8));
    EXPECT_EQ(*viewer->imageData(), uploaded);

    // "next": the PNG's thumbnail; no comment button; the cache is off, so the JPEG is gone.
    tapSegment(*viewer, 1);
    EXPECT_EQ(viewer->picIndex(), 1);
    EXPECT_EQ(viewer->titleItem()->title(), "b.png");
    EXPECT_FALSE(viewer->barButtonCommentEdit());
    EXPECT_FALSE(viewer->imageData());
    EXPECT_FALSE(viewer->lastPhotoPath());
    EXPECT_FALSE(ns::FileManager::fileExists(firstDownload));
    EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 512);
    EXPECT_TRUE(viewer->seg()->isEnabledForSegmentAtIndex(0));
    EXPECT_TRUE(viewer->seg()->isEnabledForSegmentAtIndex(1));

    // "next" again: the GIF, whose whole file decodes (its first frame).
    tapSegment(*viewer, 1);
    EXPECT_EQ(viewer->titleItem()->title(), "c.gif");
    EXPECT_FALSE(viewer->seg()->isEnabledForSegmentAtIndex(1));
    tapSegment(*viewer, 2);
    ASSERT_TRUE(viewer->imageRemote());
    EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 200);
    EXPECT_TRUE(viewer->imageRemote()->pixelAt(10, 10).near(cg::Pixel{255, 0, 0, 255}, 2));
    EXPECT_FALSE(viewer->imageData());  // kept for JPEGs only
    ASSERT_TRUE(viewer->lastPhotoPath());
    const std::string gifDownload = *viewer->lastPhotoPath();

    // The list shrinks under the viewer: "next" stays put, "last" goes back to the JPEG.
    manager_->setPicArray({list[0], list[1]});
    viewer->changeImage(PicViewController::Segment::Next);
    EXPECT_EQ(viewer->picIndex(), 2);
    EXPECT_FALSE(viewer->waitView());
    viewer->setPicIndex(1);
    tapSegment(*viewer, 0);
    EXPECT_EQ(viewer->titleItem()->title(), "a.jpg");
    ASSERT_TRUE(viewer->barButtonCommentEdit());
    EXPECT_FALSE(ns::FileManager::fileExists(gifDownload));
    EXPECT_TRUE(alertTitles().empty());

    // Back: rotation off, the browser's list not reloaded.
    tapSegment(*viewer, 2);
    const std::string lastDownload = viewer->lastPhotoPath().value_or("");
    ASSERT_FALSE(lastDownload.empty());
    viewer->goBack();
    settle();
    EXPECT_FALSE(host_->split->presentedViewController());
    EXPECT_FALSE(ns::FileManager::fileExists(lastDownload));
    EXPECT_FALSE(commonAppDelegate::config()->isAllowScreenOrientation());
    EXPECT_TRUE(manager_->noNeedRefresh());
}

// A tap on a picture: while the server makes its thumbnail (a large picture takes it a while), the
// main thread waits on its run loop in the window's host, which draws and takes the person's input
// under the application's overlay, and not inside the transfer, where the window would stand still.
TEST_F(PicViewControllerTest, WhileATappedPicturesThumbnailIsMadeTheWindowIsServedUnderTheOverlay) {
    auto info = add("big.jpg", testsupport::jpegBytes(1200, 800));
    auto& gate = server_->endpoint().thumbnails();
    gate.hold();
    bool servedWhileHeld = false;
    int overlaysWhileHeld = -1;
    {
        PicViewWindowHostStandIn window([&] {
            if (servedWhileHeld || gate.waiting() == 0) return;
            servedWhileHeld = true;
            overlaysWhileHeld = host_->overlaysShown;
            gate.release();
        });
        // Should the window never be served, the thumbnail is let go after a minute, so that the
        // test ends (and fails) rather than hangs.
        std::mutex lock;
        std::condition_variable ended;
        bool opened = false;
        std::thread fallback([&] {
            std::unique_lock guard(lock);
            if (!ended.wait_for(guard, std::chrono::seconds(60), [&] { return opened; })) gate.release();
        });
        auto viewer = open({info}, 0);
        {
            std::lock_guard guard(lock);
            opened = true;
        }
        ended.notify_all();
        fallback.join();
        EXPECT_TRUE(servedWhileHeld) << "the window stood still while the thumbnail was made";
        EXPECT_EQ(overlaysWhileHeld, 1) << "the overlay was not there while the thumbnail was made";
        ASSERT_TRUE(viewer);
        ASSERT_TRUE(viewer->imageRemote());
        EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 512);
        EXPECT_EQ(viewer->imageView()->image(), viewer->imageRemote());
    }
    EXPECT_EQ(host_->overlaysHidden, 1);
}

TEST_F(PicViewControllerTest, TheWholePictureIsDecodedOffTheMainThreadUnderTheIndicator) {
    auto viewer = open({add("a.jpg", testsupport::jpegBytes(1200, 800))}, 0);
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->seg()->numberOfSegments(), 1u);
    const auto thumbnail = viewer->imageRemote();
    ASSERT_TRUE(thumbnail);
    const auto frames = viewer->seg()->segmentFrames();
    ui::TestInput::tap(viewer->seg(), {frames[0].midX(), frames[0].midY()});
    // Once the file is here the load hands its decode to a worker and returns: the thumbnail and
    // the indicator stay while the main loop goes on serving the window.
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer->decodingPicture(); }, ns::now() + 20));
    EXPECT_TRUE(viewer->waitView());
    EXPECT_EQ(viewer->imageRemote(), thumbnail);
    bool served = false;
    ns::dispatch::mainAsync([&served] { served = true; });
    waitForLoad(*viewer);
    EXPECT_TRUE(served);
    EXPECT_FALSE(viewer->decodingPicture());
    ASSERT_TRUE(viewer->imageRemote());
    EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 1200);
    EXPECT_EQ(viewer->imageRemote()->pixelHeight(), 800);
    EXPECT_EQ(viewer->imageView()->image(), viewer->imageRemote());
}

// A step to the next picture: its thumbnail is downloaded, then decoded off the main thread while
// the picture shown and the wait box stay; the thumbnail shows when it comes.
TEST_F(PicViewControllerTest, AStepsThumbnailIsDecodedOffTheMainThreadUnderTheIndicator) {
    auto viewer = open({add("a.jpg", testsupport::jpegBytes(600, 400)), add("b.png", testsupport::pngBytes(200, 300))}, 0);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer->imageRemote() != nullptr; }, ns::now() + 20));
    const auto first = viewer->imageRemote();
    ASSERT_EQ(viewer->seg()->numberOfSegments(), 3u);
    const auto frames = viewer->seg()->segmentFrames();
    ui::TestInput::tap(viewer->seg(), {frames[1].midX(), frames[1].midY()});
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer->decodingPicture(); }, ns::now() + 20));
    EXPECT_TRUE(viewer->waitView());
    EXPECT_EQ(viewer->imageRemote(), first);
    EXPECT_EQ(viewer->imageView()->image(), first);
    waitForLoad(*viewer);
    EXPECT_FALSE(viewer->decodingPicture());
    ASSERT_TRUE(viewer->imageRemote());
    EXPECT_NE(viewer->imageRemote(), first);
    EXPECT_LT(viewer->imageRemote()->pixelWidth(), viewer->imageRemote()->pixelHeight()) << "b.png's thumbnail";
    EXPECT_EQ(viewer->imageView()->image(), viewer->imageRemote());
    EXPECT_EQ(viewer->titleItem()->title(), "b.png");
}

// The wait box's cancel while the picture is decoded (its file is here): the load is dropped, the
// thumbnail stays, and no cancel is left raised for the next request.
TEST_F(PicViewControllerTest, TheCancelDuringTheDecodeDropsTheLoadAndKeepsTheThumbnail) {
    auto viewer = open({add("a.jpg", testsupport::jpegBytes(1200, 800))}, 0);
    ASSERT_TRUE(viewer);
    const auto thumbnail = viewer->imageRemote();
    ASSERT_TRUE(thumbnail);
    const auto frames = viewer->seg()->segmentFrames();
    ui::TestInput::tap(viewer->seg(), {frames[0].midX(), frames[0].midY()});
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return viewer->decodingPicture(); }, ns::now() + 20));
    ui::TestInput::tap(viewer->closeImage(), {25, 40});
    EXPECT_FALSE(viewer->decodingPicture());
    EXPECT_FALSE(viewer->waitView()) << "the wait box is gone";
    EXPECT_TRUE(viewer->activity()->isHidden());
    EXPECT_EQ(viewer->imageRemote(), thumbnail);
    EXPECT_EQ(viewer->imageView()->image(), thumbnail);
    EXPECT_FALSE(requestCancelFlag.load()) << "nothing waited for a request";
    settle();
}

// A picture stalled in the one helper a whole picture may have, for as long as the object lives;
// its helper is killed (the picture then decodes in a fresh one) and the thread joined when it goes.
class StalledWholePicture {
public:
    StalledWholePicture()
        : thread_([this] {
              cg::PictureDecoder::plantFaultForTesting(cg::picdecode::PlantedFault::Stall);
              shown_ = ui::imageFromData(testsupport::pngBytes(4100, 10), ui::kPictureDecodeLimits) != nullptr;
              done_ = true;
          }) {}
    ~StalledWholePicture() {
        if (!done_) release();
        thread_.join();
    }
    StalledWholePicture(const StalledWholePicture&) = delete;
    StalledWholePicture& operator=(const StalledWholePicture&) = delete;
    static void release() {
        for (const int pid : cg::PictureDecoder::helperProcessIds()) ::kill(pid, SIGKILL);
    }
    bool done() const { return done_; }
    bool shown() const { return shown_; }

private:
    std::atomic<bool> shown_{false}, done_{false};
    std::thread thread_;
};

// Limits for the whole picture's helper and a thumbnail's together, no more: a second whole
// picture waits for the first; no limit of time is reached while the test runs.
class OneWholePictureHelper {
public:
    OneWholePictureHelper() {
        cg::PictureDecoder::Limits limits;
        limits.memoryBytes = 512ull << 20;
        limits.thumbnailMemoryBytes = 256ull << 20;
        limits.helpersMemoryBytes = 768ull << 20;
        limits.thumbnailWallSeconds = limits.pictureWallSeconds = 600;
        limits.thumbnailWaitSeconds = limits.pictureWaitSeconds = 600;
        cg::PictureDecoder::setForTesting(limits, true);
    }
    ~OneWholePictureHelper() { cg::PictureDecoder::setForTesting(std::nullopt, false); }
    OneWholePictureHelper(const OneWholePictureHelper&) = delete;
    OneWholePictureHelper& operator=(const OneWholePictureHelper&) = delete;
};

// A Zoom whose whole picture waits for a helper is dropped before it reaches one when another Zoom
// replaces it, when the wait box's cancel drops that one, and when the viewer closes: no helper
// decodes them, the thumbnail shown stays and the next picture's shows when stepped to, and a
// viewer closed meanwhile is not used after it went (the sanitizer build).
TEST_F(PicViewControllerTest, AZoomReplacedOrClosedIsDroppedBeforeItReachesAHelper) {
    auto viewer = open({add("a.jpg", testsupport::jpegBytes(1200, 800)), add("b.png", testsupport::pngBytes(200, 300))}, 0);
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->seg()->numberOfSegments(), 3u);
    OneWholePictureHelper limits;
    StalledWholePicture stalled;
    const auto tap = [&viewer](std::size_t segment) {
        const auto frames = viewer->seg()->segmentFrames();
        ui::TestInput::tap(viewer->seg(), {frames[segment].midX(), frames[segment].midY()});
    };
    // The helpers' state posts nothing to the main thread: it is looked at every millisecond
    // (testsupport::serveUntil), the main run loop served meanwhile.
    ASSERT_TRUE(testsupport::serveUntil([] { return cg::PictureDecoder::helperProcessIds().size() == 1; }));
    const auto before = cg::PictureDecoder::endsForTesting();
    const auto dropped = [&before] { return cg::PictureDecoder::endsForTesting().dropped - before.dropped; };

    tap(2);  // Zoom: a.jpg downloaded, its decode waits for the stalled picture's helper
    ASSERT_TRUE(testsupport::serveUntil([] { return cg::PictureDecoder::waitingForTesting() == 1; }));
    EXPECT_TRUE(viewer->decodingPicture());
    const auto thumbnailOfA = viewer->imageRemote();
    // Another Zoom (the wait box covers the buttons: asked as the buttons ask it).
    viewer->changeImage(PicViewController::Segment::Zoom);
    ASSERT_TRUE(testsupport::serveUntil([&] { return dropped() == 1 && cg::PictureDecoder::waitingForTesting() == 1; }))
        << "the replaced Zoom is dropped, the new one waits";
    ui::TestInput::tap(viewer->closeImage(), {25, 40});  // the wait box's cancel
    ASSERT_TRUE(testsupport::serveUntil([&] { return dropped() == 2 && cg::PictureDecoder::waitingForTesting() == 0; }));
    EXPECT_EQ(viewer->imageRemote(), thumbnailOfA);
    const auto cancelled = ui::ScreenInspector::currentAlert();
    ASSERT_TRUE(cancelled && !cancelled->buttons.empty()) << "the cancel is said";
    ASSERT_TRUE(ui::ScreenInspector::tapButton(cancelled->buttonTitles().front()));
    tap(1);  // the next picture: its thumbnail is decoded beside the stalled picture
    ASSERT_TRUE(testsupport::serveUntil([&] { return viewer->waitView() == nullptr && viewer->imageRemote() != thumbnailOfA; }));
    ASSERT_TRUE(viewer->imageRemote());
    EXPECT_LT(viewer->imageRemote()->pixelWidth(), viewer->imageRemote()->pixelHeight()) << "b.png's thumbnail";
    EXPECT_EQ(viewer->imageView()->image(), viewer->imageRemote());
    EXPECT_EQ(viewer->titleItem()->title(), "b.png");

    tap(2);  // Zoom on b.png, then the viewer closes while it waits
    ASSERT_TRUE(testsupport::serveUntil([] { return cg::PictureDecoder::waitingForTesting() == 1; }));
    std::weak_ptr<PicViewController> closed = viewer;
    viewer->goBack();
    viewer.reset();
    settle();
    ASSERT_TRUE(testsupport::serveUntil([&] { return dropped() == 3 && cg::PictureDecoder::waitingForTesting() == 0; }))
        << "the closed viewer's Zoom is dropped";
    const auto afterDrops = cg::PictureDecoder::endsForTesting();
    EXPECT_EQ(afterDrops.started, before.started + 1) << "a helper for b.png's thumbnail, none for a Zoom";

    // The stalled picture's helper goes: its picture decodes in a fresh helper, and nothing of the
    // dropped Zooms follows it.
    StalledWholePicture::release();
    ASSERT_TRUE(testsupport::serveUntil([&] { return stalled.done(); }));
    EXPECT_TRUE(stalled.shown());
    settle();
    const auto atEnd = cg::PictureDecoder::endsForTesting();
    EXPECT_EQ(atEnd.dropped, afterDrops.dropped);
    EXPECT_EQ(atEnd.started, afterDrops.started + 1) << "the stalled picture's fresh helper only";
    EXPECT_EQ(cg::PictureDecoder::waitingForTesting(), 0);
    EXPECT_TRUE(closed.expired()) << "the closed viewer went";
    EXPECT_FALSE(host_->split->presentedViewController()) << "nothing is said of the closed viewer's dropped Zoom";
}

TEST_F(PicViewControllerTest, WithTheCacheOnTheDownloadedPictureStays) {
    useCache(true);
    auto viewer = open({add("a.jpg", testsupport::jpegBytes(300, 200))}, 0);
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->seg()->numberOfSegments(), 1u);
    tapSegment(*viewer, 0);
    const std::string download = viewer->lastPhotoPath().value_or("");
    ASSERT_FALSE(download.empty());
    viewer->goBack();
    settle();
    EXPECT_TRUE(ns::FileManager::fileExists(download));
}

TEST_F(PicViewControllerTest, SavingACommentWithoutNetworkSendsNothing) {
    const auto jpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), "Kept", std::nullopt);
    auto viewer = open({add("a.jpg", *jpeg)}, 0);
    ASSERT_TRUE(viewer);
    // Over the thumbnail, without "zoom" first: the button loads the whole JPEG, then the dialog
    // shows the comment read from it.
    ASSERT_FALSE(viewer->imageData());
    ASSERT_TRUE(viewer->barButtonCommentEdit()->isEnabled());
    ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
    waitForLoad(*viewer);
    ASSERT_TRUE(viewer->imageData());
    EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 300);
    auto dialog = viewer->picViewCommitDialogIOS7();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleField()->text(), "Kept");
    EXPECT_EQ(dialog->commitField()->placeholder(), text("message_please_input_comment"));
    dialog->titleField()->setText("Changed");
    server_->server().clearRequests();
    CurrentNetworkStatus::setDebug(true);
    ui::ScreenInspector::clearAlertLog();
    ui::TestInput::tap(buttonTitled(dialog, text("button_save_space")));
    settle();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{text("Network Error")});
    // Not saved: the dialog is back with what was typed.
    ASSERT_TRUE(viewer->picViewCommitDialogIOS7());
    EXPECT_EQ(viewer->picViewCommitDialogIOS7()->titleField()->text(), "Changed");
    ns::RunLoop::main().runUntil(ns::now() + 0.5);
    EXPECT_TRUE(uploadsTo(*viewer->currentInformation()->uk()).empty());
    EXPECT_EQ(*viewer->imageData(), *jpeg);
    EXPECT_EQ(tree().content(ann(), "/FILE/t/a.jpg"), std::string(jpeg->begin(), jpeg->end()));
}

// A comment's Save the device refuses (its temporary store full, or read-only): the picture shown
// stays as it was and the dialog comes back with what was typed, the queue having said why; Save
// again once there is room queues it once, and the picture shown then carries the comment.
TEST_F(PicViewControllerTest, ACommentTheDeviceRefusesComesBackInTheDialog) {
    const auto jpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), "Old title", std::nullopt);
    auto viewer = open({add("a.jpg", *jpeg)}, 0);
    ASSERT_TRUE(viewer);
    ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
    waitForLoad(*viewer);
    auto dialog = viewer->picViewCommitDialogIOS7();
    ASSERT_TRUE(dialog);
    dialog->titleField()->setText("Crack, north wall");
    dialog->txtView()->setText("To be checked.");
    StorageServiceLogic::forceStopBatch();
    const std::string notQueued = ns::localizedFormat("message_upload_not_queued", "a.jpg");
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        testsupport::SmallFileSystem disk(PathLocalStore::temporaryDirectory());
        if (!readOnly || !disk.makeReadOnly()) disk.fill();
        NeighbourServices::clearRecordedAlerts();
        ui::TestInput::tap(buttonTitled(dialog, text("button_save_space")));
        waitForComment(*viewer);
        disk.release();
        dialog = viewer->picViewCommitDialogIOS7();
        ASSERT_TRUE(dialog) << "the dialog is back";
        EXPECT_EQ(dialog->titleField()->text(), "Crack, north wall");
        EXPECT_EQ(dialog->txtView()->text(), "To be checked.");
        EXPECT_EQ(*viewer->imageData(), *jpeg) << "the picture shown is the one on the server";
        const auto alerts = NeighbourServices::recordedAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, std::optional<std::string>(notQueued));
        auto client = commonAppDelegate::cloudSrv();
        std::lock_guard lock(client->batchLock());
        EXPECT_TRUE(client->batchQueue()->empty());
    }
    ui::TestInput::tap(buttonTitled(dialog, text("button_save_space")));
    waitForComment(*viewer);
    EXPECT_FALSE(viewer->picViewCommitDialogIOS7());
    {
        auto client = commonAppDelegate::cloudSrv();
        std::lock_guard lock(client->batchLock());
        EXPECT_EQ(client->batchQueue()->size(), 1u);
    }
    EXPECT_EQ(readPhotoCommentFromImageData(*viewer->imageData()),
              (std::vector<std::string>{"Crack, north wall", "To be checked."}));
}

// A comment's Save of a picture whose metadata the picture decoder's helper cannot write within its
// limits (an XMP packet of a hundred thousand properties, in a PNG under a .jpg name, which the
// viewer offers the comment for): the helper ends at its processor limit (as does the one reading
// the sent picture's fields for the check meanwhile), the client says the
// comment cannot be saved into the picture, and nothing goes up.
TEST_F(PicViewControllerTest, ASaveTheDecoderRefusesIsSaidAndNothingGoesUp) {
    struct Limits {
        Limits() {
            cg::PictureDecoder::Limits limits;
            limits.thumbnailCpuSeconds = limits.pictureCpuSeconds = 1;
            limits.thumbnailWallSeconds = limits.pictureWallSeconds = 600;
            cg::PictureDecoder::setForTesting(limits, false);
        }
        ~Limits() { cg::PictureDecoder::setForTesting(std::nullopt, false); }
    } limits;
    const ns::Data bomb = testsupport::pngWithXmpProperties(100000);
    auto viewer = open({add("bomb.jpg", bomb)}, 0);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->barButtonCommentEdit()->isEnabled());
    ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
    waitForLoad(*viewer);
    auto dialog = viewer->picViewCommitDialogIOS7();
    ASSERT_TRUE(dialog) << "the comment the helper did not read opens empty";
    EXPECT_EQ(dialog->titleField()->text(), "");
    dialog->titleField()->setText("Never written");
    server_->server().clearRequests();
    ui::ScreenInspector::clearAlertLog();
    const auto before = cg::PictureDecoder::endsForTesting();
    StorageServiceLogic::forceStopBatch();
    ui::TestInput::tap(buttonTitled(dialog, text("button_save_space")));
    EXPECT_TRUE(viewer->commentBusy()) << "written off the main thread";
    waitForComment(*viewer);
    // The writer, and the helper that reads the sent picture's fields beside it when it got that far.
    EXPECT_GE(cg::PictureDecoder::endsForTesting().cpu, before.cpu + 1) << "the write ended in the helper";
    EXPECT_LE(cg::PictureDecoder::endsForTesting().cpu, before.cpu + 2);
    ASSERT_EQ(ui::ScreenInspector::presentedAlerts().size(), 1u);
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().front().info.message, text("message_comment_not_saved"));
    if (const char* keep = std::getenv("UI_SNAPSHOT_DIR")) {
        EXPECT_TRUE(ui::renderToPng(*splitWindow_, (std::filesystem::path(keep) / "picture-viewer-comment-not-saved.png").string()));
    }
    {
        auto client = commonAppDelegate::cloudSrv();
        std::lock_guard lock(client->batchLock());
        EXPECT_TRUE(client->batchQueue()->empty()) << "nothing queued";
    }
    StorageServiceLogic::startBatch(true);
    settle();
    EXPECT_TRUE(uploadsTo(*viewer->currentInformation()->uk()).empty());
    EXPECT_EQ(*viewer->imageData(), bomb);
    EXPECT_EQ(tree().content(ann(), "/FILE/t/bomb.jpg"), std::string(bomb.begin(), bomb.end()));
}

// A comment's Save whose helper answers the write with a lie that fits its protocol (a helper a
// hostile picture took over answers what it likes): the client refuses what is not the picture it
// sent with the comment written into it, says the comment was not saved, and nothing goes up; the
// truth then goes up as before.
TEST_F(PicViewControllerTest, AWriteTheHelperLiesAboutIsRefusedAndNothingGoesUp) {
    struct FaultsHonoured {
        FaultsHonoured() { cg::PictureDecoder::setForTesting(std::nullopt, true); }
        ~FaultsHonoured() { cg::PictureDecoder::setForTesting(std::nullopt, false); }
    } faults;
    using cg::picdecode::PlantedFault;
    const auto jpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), "Kept", "as it was");
    ASSERT_TRUE(jpeg);
    const ns::Data png = testsupport::pngBytes(240, 160);
    // A camera's JPEG with bytes after its end marker: it does not end whole, so its lies are
    // caught by what they are, not by how they end.
    ns::Data trailed = *makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), "Kept", "trailed");
    trailed.insert(trailed.end(), 2000, 0x5a);
    enum Picture { kJpeg = 0, kPng = 1, kTrailed = 2 };
    struct Case {
        const char* name;
        PlantedFault lie;
        int picture;
    } cases[] = {
        {"a GIF of 43 bytes", PlantedFault::WrittenAsGif, kJpeg},
        {"22 bytes of text", PlantedFault::WrittenAsText, kJpeg},
        {"1 MiB of one letter", PlantedFault::WrittenAsLetters, kJpeg},
        {"the JPEG cut in half", PlantedFault::WrittenCut, kJpeg},
        {"another JPEG", PlantedFault::WrittenOtherPicture, kJpeg},
        {"the JPEG swollen past the change", PlantedFault::WrittenSwollen, kJpeg},
        // Lies of the kind and the size sent, whose checks read what was asked: the picture
        // itself is what they change.
        {"another JPEG of the sent size with the comment", PlantedFault::WrittenOtherPictureOfTheSize, kJpeg},
        {"another JPEG of the sent width, 8 rows higher", PlantedFault::WrittenOtherHeight, kJpeg},
        {"the JPEG's headers with no scan data", PlantedFault::WrittenWithoutScan, kJpeg},
        {"the JPEG with every metadata segment dropped", PlantedFault::WrittenMetadataDropped, kJpeg},
        {"the JPEG with an Exif orientation put in", PlantedFault::WrittenOrientationPut, kJpeg},
        {"another JPEG before the sent one", PlantedFault::WrittenAfterAnother, kJpeg},
        {"the JPEG with the changes dropped", PlantedFault::WrittenChangesDropped, kJpeg},
        {"the PNG cut in half", PlantedFault::WrittenCut, kPng},
        {"another PNG", PlantedFault::WrittenOtherPicture, kPng},
        {"the PNG swollen past the change", PlantedFault::WrittenSwollen, kPng},
        {"another PNG of the sent size with the comment", PlantedFault::WrittenOtherPictureOfTheSize, kPng},
        {"the PNG with no image data", PlantedFault::WrittenWithoutScan, kPng},
        {"the PNG with every text chunk dropped", PlantedFault::WrittenMetadataDropped, kPng},
        {"another PNG before the sent one", PlantedFault::WrittenAfterAnother, kPng},
        {"the PNG with the changes dropped", PlantedFault::WrittenChangesDropped, kPng},
        {"a GIF for a JPEG with bytes after its end", PlantedFault::WrittenAsGif, kTrailed},
        {"another JPEG of the sent width for one with bytes after its end", PlantedFault::WrittenOtherHeight, kTrailed},
        {"the truth", PlantedFault::None, kJpeg},
        {"the truth of a PNG", PlantedFault::None, kPng},
        {"the truth of a JPEG with bytes after its end", PlantedFault::None, kTrailed},
    };
    const auto list = std::vector{add("a.jpg", *jpeg), add("b.jpg", png), add("c.jpg", trailed)};
    auto viewer = open(list, 0);
    ASSERT_TRUE(viewer);
    int onPicture = kJpeg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.picture != onPicture) {
            viewer->goBack();
            settle();
            viewer = open(list, c.picture);
            ASSERT_TRUE(viewer);
            onPicture = c.picture;
        }
        const std::string key = *viewer->currentInformation()->uk();
        const std::string path = std::string("/FILE/t/") + "abc"[c.picture] + ".jpg";
        const auto storedBefore = tree().content(ann(), path);
        ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
        waitForLoad(*viewer);
        const auto shownBefore = viewer->imageData();
        ASSERT_TRUE(shownBefore);
        auto dialog = viewer->picViewCommitDialogIOS7();
        ASSERT_TRUE(dialog);
        dialog->titleField()->setText(std::string("Written: ") + c.name);
        server_->server().clearRequests();
        ui::ScreenInspector::clearAlertLog();
        const auto before = cg::PictureDecoder::endsForTesting();
        StorageServiceLogic::forceStopBatch();
        cg::PictureDecoder::plantWriteFaultForTesting(c.lie);
        ui::TestInput::tap(buttonTitled(dialog, text("button_save_space")));
        waitForComment(*viewer);
        const auto after = cg::PictureDecoder::endsForTesting();
        std::size_t queued = 0;
        {
            auto client = commonAppDelegate::cloudSrv();
            std::lock_guard lock(client->batchLock());
            queued = client->batchQueue()->size();
        }
        if (c.lie != PlantedFault::None) {
            EXPECT_EQ(after.lied, before.lied + 1) << "refused as the helper lying";
            ASSERT_EQ(ui::ScreenInspector::presentedAlerts().size(), 1u);
            EXPECT_EQ(ui::ScreenInspector::presentedAlerts().front().info.message, text("message_comment_not_saved"));
            EXPECT_EQ(queued, 0u) << "nothing queued";
            EXPECT_EQ(*viewer->imageData(), *shownBefore) << "the picture shown is the one it was";
            if (const auto alert = ui::ScreenInspector::currentAlert(); alert && !alert->buttons.empty())
                ui::ScreenInspector::tapButton(alert->buttonTitles().front());
            StorageServiceLogic::startBatch(true);
            settle();
            EXPECT_TRUE(uploadsTo(key).empty());
            EXPECT_EQ(tree().content(ann(), path), storedBefore);
        } else {
            EXPECT_EQ(after.lied, before.lied) << "the truth is not taken for a lie";
            EXPECT_TRUE(ui::ScreenInspector::presentedAlerts().empty());
            EXPECT_EQ(queued, 1u);
            StorageServiceLogic::startBatch(true);
            ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !uploadsTo(key).empty(); }, ns::now() + 20));
            ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return tree().content(ann(), path) != storedBefore; },
                                                     ns::now() + 20));
            const auto stored = tree().content(ann(), path);
            ASSERT_TRUE(stored);
            const auto written = readPhotoCommentFromImageData(ns::Data(stored->begin(), stored->end()));
            ASSERT_TRUE(written && !written->empty());
            EXPECT_EQ(written->front(), std::string("Written: ") + c.name);
        }
    }
}

// The comment is read off the main thread, under the loading indicator: the tap returns at once
// and the dialog opens when the read is over. A picture of a thousand EXIF entries over one block
// (a PNG named .jpg reaches the reader alike) opens an empty dialog, the window answering.
TEST_F(PicViewControllerTest, TheCommentIsReadOffTheMainThreadUnderTheIndicator) {
    const auto jpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), "Kept", "read later");
    ASSERT_TRUE(jpeg);
    // A title and comment far longer than the dialog takes: it shows their first part and says so.
    const std::string longTitle(300, 't'), longComment(12000, 'c');
    const auto longJpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), longTitle, longComment);
    ASSERT_TRUE(longJpeg);
    struct Case {
        const char* name;
        ns::Data bytes;
        std::string title, comment;
        bool saidShortened;
    } cases[] = {
        {"a.jpg", *jpeg, "Kept", "read later", false},
        {"b.jpg", testsupport::jpegWithEntriesOverOneBlock(50000), "", "", false},
        {"c.jpg", *longJpeg, longTitle.substr(0, PicViewCommitDialogIOS7::kTitleLimit),
         longComment.substr(0, PicViewCommitDialogIOS7::kCommentLimit), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScreenInspector::clearAlertLog();
        auto viewer = open({add(c.name, c.bytes), add(std::string("next-") + c.name, *jpeg)}, 0);
        ASSERT_TRUE(viewer);
        tapSegment(*viewer, 2);
        ASSERT_TRUE(viewer->imageData());
        ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
        EXPECT_TRUE(viewer->readingComment());
        EXPECT_FALSE(viewer->picViewCommitDialogIOS7()) << "not read on the main thread within the tap";
        EXPECT_FALSE(viewer->activity()->isHidden()) << "the loading indicator";
        bool served = false;
        ns::RunLoop::main().perform([&served] { served = true; });
        waitForComment(*viewer);
        EXPECT_TRUE(served);
        auto dialog = viewer->picViewCommitDialogIOS7();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->titleField()->text(), c.title);
        EXPECT_EQ(dialog->txtView()->text(), c.comment);
        if (c.saidShortened) {
            EXPECT_EQ(alertTitles(), std::vector<std::string>{text("message_comment_shown_in_part")});
            while (ui::ScreenInspector::currentAlert())
                ui::ScreenInspector::tapButton(ui::ScreenInspector::currentAlert()->buttons.back().title);
            settle();
        } else {
            EXPECT_TRUE(alertTitles().empty());
        }
        ui::TestInput::tap(buttonTitled(dialog, text("alert_cancel")));
        settle();
        EXPECT_FALSE(viewer->picViewCommitDialogIOS7());
        viewer->goBack();
        settle();
    }
}

TEST_F(PicViewControllerTest, AReadOnlyPictureShowsItsCommentOnly) {
    const auto jpeg = makeJpegDataWithPhotoComment(testsupport::jpegBytes(300, 200), std::nullopt, std::nullopt);
    auto record = add("a.jpg", *jpeg);
    record->setIsReadOnly(true);
    auto viewer = open({record}, 0);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->barButtonCommentEdit()->title(), text("word_comment_show"));
    tapSegment(*viewer, 0);
    ui::TestInput::tap(viewer->barButtonCommentEdit()->view());
    waitForComment(*viewer);
    auto dialog = viewer->picViewCommitDialogIOS7();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tag(), PicViewController::kReadOnlyDialogTag);
    EXPECT_TRUE(dialog->isReadOnly());
    EXPECT_EQ(dialog->titleField()->placeholder(), "");
    EXPECT_EQ(dialog->commitField()->placeholder(), "");
    EXPECT_FALSE(buttonTitled(dialog, text("button_save_space")));
    server_->server().clearRequests();
    ui::TestInput::tap(buttonTitled(dialog, text("alert_cancel")));
    settle();
    EXPECT_FALSE(viewer->picViewCommitDialogIOS7());
    ns::RunLoop::main().runUntil(ns::now() + 0.3);
    EXPECT_TRUE(uploadsTo(*record->uk()).empty());
}

TEST_F(PicViewControllerTest, AFailedThumbnailOrUndecodableFileShowsWhatWentWrong) {
    // An empty file has no thumbnail (404): the "cancelled" picture stands in.
    auto viewer = open({add("empty.jpg", {}), add("text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'})}, 0);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->imageRemote(), ui::Image::named("pic_get_cancelled.png"));
    ASSERT_TRUE(viewer->imageView()->image());
    ui::ScreenInspector::clearAlertLog();
    while (ui::ScreenInspector::currentAlert()) ui::ScreenInspector::tapButton(ui::ScreenInspector::currentAlert()->buttons.back().title);
    // A file that is no picture: its thumbnail is the server's, but the whole file does not decode.
    tapSegment(*viewer, 1);
    tapSegment(*viewer, 2);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{text("title_error")});
    EXPECT_EQ(ui::ScreenInspector::presentedAlerts().front().info.message, text("message_format_unknown"));
    EXPECT_FALSE(viewer->imageRemote());
}

TEST_F(PicViewControllerTest, AnOfflinePictureOpensInFullAndIsLoggedOnce) {
    for (const bool logOff : {false, true}) {
        SCOPED_TRACE(logOff ? "log off" : "log on");
        commonAppDelegate::configDefine()->setDisableOffLineLog(logOff);
        auto record = pictureRecord("off.jpg");
        record->setIsOffLineMode(true);
        const ns::Data bytes = testsupport::jpegBytes(640, 480);
        const auto path = Path::getOffLineLocalPath(*record->uk());
        ASSERT_TRUE(path);
        ASSERT_TRUE(ns::FileManager::createDirectory(ns::deletingLastPathComponent(*path), true));
        ns::Data content = CloudServiceCommand::offLineHeaderFiller();
        content.insert(content.end(), bytes.begin(), bytes.end());
        ASSERT_TRUE(ns::FileManager::writeFile(*path, content, true));
        log_->clear();
        server_->server().clearRequests();

        auto viewer = open({record}, 0);
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->isOffline());
        // The full picture follows 0.5 s later, read from the device; "zoom" is off.
        waitForLoad(*viewer);
        EXPECT_EQ(viewer->imageRemote()->pixelWidth(), 640);
        EXPECT_FALSE(viewer->seg()->isEnabledForSegmentAtIndex(0));
        EXPECT_TRUE(viewer->barButtonCommentEdit()->isEnabled());
        EXPECT_EQ(viewer->barButtonCommentEdit()->title(), text("word_comment_show"));
        EXPECT_TRUE(gets().empty());
        const std::vector<std::string> expected =
            logOff ? std::vector<std::string>{} : std::vector<std::string>{text("word_localfolder_myfolder") + "/t/off.jpg"};
        EXPECT_EQ(offlinedoubles::loggedPaths(*log_), expected);
        // The copy read for display is deleted at closing even with the cache on.
        const std::string copy = viewer->lastPhotoPath().value_or("");
        ASSERT_FALSE(copy.empty());
        viewer->goBack();
        settle();
        EXPECT_FALSE(ns::FileManager::fileExists(copy));
    }
}

TEST_F(PicViewControllerTest, SavingThePictureWritesItIntoThePhotoLibrary) {
    testsupport::TempDir library;
    photos::PhotoLibrary::setFolder(library.path().string());
    ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
    auto viewer = open({add("a.jpg", testsupport::jpegBytes(300, 200))}, 0);
    ASSERT_TRUE(viewer);
    tapSegment(*viewer, 0);
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* message;
        int files;  // in the library afterwards
    } cases[] = {
        {"saved", [] {}, "word_save_success", 1},
        {"saved again beside the first", [] {}, "word_save_success", 2},
        {"photo library denied",
         [] { ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Deny); },
         "word_save_failed", 2},
        {"no photo library", [] { photos::PhotoLibrary::setFolder(""); }, "word_save_failed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        ui::ScreenInspector::clearAlertLog();
        viewer->saveImage();
        settle();
        ASSERT_EQ(ui::ScreenInspector::presentedAlerts().size(), 1u);
        EXPECT_EQ(ui::ScreenInspector::presentedAlerts()[0].info.title, text("word_photo_save"));
        EXPECT_EQ(ui::ScreenInspector::presentedAlerts()[0].info.message, text(c.message));
        while (auto alert = ui::ScreenInspector::currentAlert()) ui::ScreenInspector::tapButton(alert->buttons.back().title);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library.path()), std::filesystem::directory_iterator()),
                  c.files);
    }
    const auto saved = ui::Image::fromFile((library.path() / "IMG_0001.jpg").string());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixelWidth(), 300);
    ui::DevicePermissions::reset();
}

TEST_F(PicViewControllerTest, TheDemoPhotosCarryTheirCommentsAndThumbnails) {
    EXPECT_EQ(emu::seedDemoPhotos(tree(), ann()), 5);
    EXPECT_EQ(emu::seedDemoPhotos(tree(), ann()), 0);  // made once
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> comment;
        int width, height;  // of the 512 x 512 thumbnail
    } cases[] = {
        {"site-visit.jpg",
         std::vector<std::string>{"Site visit",
                                  "North wall, 3rd floor.\nCrack above the window to be checked on Monday."},
         512, 384},
        {"harbour.jpg",
         std::vector<std::string>{"\xE7\x8F\xBE\xE5\xA0\xB4\xE3\x81\xAE\xE5\x86\x99\xE7\x9C\x9F",
                                  "Taken from the crane."},
         512, 256},
        {"hills.jpg", std::nullopt, 341, 512},
        {"plan.png", std::nullopt, 512, 384},
        {"sunset.gif", std::nullopt, 512, 384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = tree().content(ann(), std::string("/FILE/Photos/") + c.name);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(readPhotoCommentFromImageData(bytesOf(*bytes)), c.comment);
        EXPECT_TRUE(ui::Image::fromData(bytesOf(*bytes)));
        const auto response = StorageServiceLogic::downloadThumbnailImage(std::string("/FILE/Photos/") + c.name, 512,
                                                                          std::nullopt, false, false, false);
        ASSERT_TRUE(response && response->thumbnailImage());
        EXPECT_EQ(response->thumbnailImage()->pixelWidth(), c.width);
        EXPECT_EQ(response->thumbnailImage()->pixelHeight(), c.height);
    }
}

}  // namespace
