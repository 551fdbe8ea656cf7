// The album tab against the emulator, on the test clock, with the camera stand-in over a folder
// of pictures and a movie: the tab itself, the camera loop (save bar, menu, the title and comment
// and quality dialogs, the location switch, saving with the location wait and its failures,
// discarding, movies, the camera's own cancel), the refusals, and the library road (picked
// photos and a video uploaded with their dates; a sign-out during the pick queues nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/frame/CameraPicToolBar.h"
#include "Classes/frame/FrameHooks.h"
#include "Classes/frame/PhotoComment.h"
#include "Classes/frame/PicViewCommitDialogIOS7.h"
#include "Classes/frame/SelectDialogIOS7.h"
#include "Classes/media/GpsInfo.h"
#include "Classes/media/PhotoPickerController.h"
#include "Classes/media/PhotoViewController.h"
#include "CloudServiceSDK/CloudService/CommandOptionKeys.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/location/LocationManager.h"
#include "platform/net/Reachability.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/media/PickerTestSupport.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/JpegQuality.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/SmallFileSystem.h"

namespace mediatest {
namespace {

using ui::DevicePermissions;
using ui::DeviceResource;
using ui::PermissionSetting;
using ui::ScreenInspector;
using ui::TestInput;

// The album as the selected right tab (the policy is asked for the selected tab).
class SelectedAlbum : public PhotoViewController {
public:
    TabKind selectedRightTabKind() const override { return TabKind::Album; }
};

// Expected texts are looked up by key in the same string table the screens draw from, so a change
// of wording does not break a test, while a wrong key does.
std::string albumKey(const char* key) { return ns::localizedString(key); }

// Each test starts from two pictures and a movie in a camera folder, allowed permissions, a known
// place and a WiFi network. Most of that is set through static setters, which outlive a test, so
// whatever SetUp sets that way TearDown has to undo. The helpers below halt and run the test clock
// on purpose: a check on a delay means something just while the clock stands still between calls
// of wait().
class AlbumTest : public MediaServerTest {
protected:
    // The base's set-up goes first, because home_, root_ and the configuration behind record() are
    // used right after it.
    void SetUp() override {
        MediaServerTest::SetUp();
        camera_ = home_.path() / "camera";
        std::filesystem::create_directories(camera_);
        // Two shots: the first larger than 1680 pixels, the second smaller.
        photofixtures::write(camera_ / "a.jpg", photofixtures::jpeg(2000, 1500));
        photofixtures::write(camera_ / "b.jpg", photofixtures::jpeg(1200, 900));
        photofixtures::write(camera_ / "c.mov", photofixtures::movie(1.0));
        ui::ImagePickerController::setCameraFolder(camera_.string());
        // The reset comes before the two grants, so nothing granted by an earlier test is left.
        // The photo library is not granted here; the tests that need it set it themselves.
        DevicePermissions::reset();
        DevicePermissions::setSetting(DeviceResource::Camera, PermissionSetting::Allow);
        DevicePermissions::setSetting(DeviceResource::Location, PermissionSetting::Allow);
        // This place lies north and east, in latitude degree 35. The save test relies on that when
        // it looks for the references N and E and for a latitude that begins with 35/1.
        location::LocationManager::setSource(*location::LocationSource::parse("35.681236,139.767125"));
        // The last fix is static state of GpsInfo. It is cleared here and again in TearDown, so
        // that a place found in one test is not used in the next.
        GpsInfo::resetLastFix();
        ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
        // Level 1, the location switch off and its first use still to come are the starting point
        // that the tests compare with. They are set before the album is made, so it finds them
        // however early it reads them.
        record()->setDefaultPicSizeSelectedIndex(1);
        record()->setDefaultRedirectSave(false);
        record()->setFirstUseGPS(true);

        // The album's view is put into the root controller's view, and root_ is also the
        // controller on which the tests expect the camera to be presented.
        album = std::make_shared<SelectedAlbum>();
        album->view()->setFrame(root_->view()->bounds());
        root_->view()->addSubview(album->view());
    }
    // The order matters: running animations and timers are let out first, then the album is
    // dropped, then the folders, place, network and permissions it used are taken back, and the
    // base closes last.
    void TearDown() override {
        clock_->setAutoAdvance(true);
        ScreenInspector::settle();
        album.reset();
        ui::ImagePickerController::setCameraFolder("");
        photos::PhotoLibrary::setFolder("");
        location::LocationManager::setSource({});
        ns::net::Reachability::setOverride(std::nullopt);
        DevicePermissions::reset();
        GpsInfo::resetLastFix();
        MediaServerTest::TearDown();
    }

public:
    // It is static so that the lambdas in the tables of cases, which capture nothing, can call it.
    // It hands out the application's own record, so a change made through it is what the album
    // reads next.
    static std::shared_ptr<ConfigInfo> record() { return commonAppDelegate::configDefine(); }

    // Opens the camera and waits for it.
    std::shared_ptr<PhotoPickerController> openCamera() {
        // The album's own action is called, as its camera button would do, and the animated
        // presentation is then played to its end. The picker returned is null when the camera was
        // refused, which cameraShown() takes as not shown.
        album->deviceAction();
        settleOnClock();
        return album->imagePicker();
    }
    // The clock runs by itself while the screen settles (presentations are animated).
    void settleOnClock() {
        // Whatever the clock did before, it stands still after this call. Time then moves just as
        // far as a test asks for with wait(), which the checks on the 2.0 s delay and on the
        // menu's fade depend on.
        clock_->setAutoAdvance(true);
        ScreenInspector::settle();
        clock_->setAutoAdvance(false);
    }
    bool cameraShown(const std::shared_ptr<PhotoPickerController>& picker) const {
        // The test for null comes first: without it, a missing picker would equal a missing
        // presented controller, and a closed camera would count as shown.
        return picker && root_->presentedViewController() == picker;
    }
    // Shoots a photo with the camera's shutter.
    void shoot() {
        // The camera has to be open already. A failed ASSERT leaves this helper but not the test
        // that called it, so the caller goes on with its next line.
        auto picker = album->imagePicker();
        ASSERT_TRUE(picker);
        // The lens's picture arrives with some delay. A tap on the shutter before that would have
        // nothing to take, so the run loop is served until the picture is there.
        ASSERT_TRUE(testsupport::serveUntil([&] { return picker->currentPicture() != nullptr; }));  // the lens's picture
        TestInput::tap(picker->shutterButton());
        // The album must hold the photo and have put up its save bar by the time the tap returns;
        // the callers go straight on to the bar's items.
        ASSERT_TRUE(album->imageToSave());
        ASSERT_TRUE(album->saveImageView());
    }
    std::shared_ptr<CameraPicToolBar> saveBarToolbar() const {
        // The save bar is dereferenced without a check, so this may be called just while a photo
        // waits: after shoot() and before the photo is saved or dropped.
        for (const auto& sub : album->saveImageView()->subviews())
            if (auto bar = std::dynamic_pointer_cast<CameraPicToolBar>(sub)) return bar;
        return nullptr;
    }
    // Taps a save-bar item: 0 cancel, 1 menu, 2 save.
    void tapSaveBar(std::size_t index) {
        auto bar = saveBarToolbar();
        ASSERT_TRUE(bar);
        // The item comes from the album's own list and the toolbar from the view, so the tap goes
        // through the bar on the screen and not straight to the action. An index over the last
        // item makes at() throw.
        tapItem(bar, *album->saveBarItems().at(index));
    }
    // The search starts at the window and not at the camera's view, because the still covers the
    // time in which the camera is closed.
    std::shared_ptr<ui::View> freezeFrame() const { return window_->viewWithTag(PhotoViewController::kFreezeFrameTag); }
    // After an alert's answer (whose dismissal lets the clock run to the next timer): the camera
    // is back by 2.0 s after the close, the still gone.
    void expectCameraBackAfterAnswer() {
        // The wait ends 0.1 s past the 2.0 s delay. The moment before the camera's return cannot
        // be checked here as expectCameraBack() does, since the clock has already run on by an
        // unknown amount while the alert closed.
        wait(2.1);
        settleOnClock();
        EXPECT_TRUE(cameraShown(album->imagePicker()));
        EXPECT_FALSE(freezeFrame());
    }
    // After a save: the still over the window, and the camera back 2.0 s after the close.
    void expectCameraBack() {
        // The delay is held between two checks: at 0 s and at 1.9 s there is no picker, at 1.9 +
        // 0.2 = 2.1 s there is one. This needs a clock that has not moved since the camera closed;
        // after an answered alert, use expectCameraBackAfterAnswer().
        EXPECT_TRUE(freezeFrame());
        EXPECT_FALSE(album->imagePicker());
        wait(1.9);
        EXPECT_FALSE(album->imagePicker());
        wait(0.2);
        settleOnClock();
        EXPECT_TRUE(cameraShown(album->imagePicker()));
        EXPECT_FALSE(freezeFrame());
    }
    // The bytes queued at `index` (a photo's data, or a file's contents).
    static ns::Data queuedData(std::size_t index) {
        // A queue entry holds the name of a stored command, not the bytes. The command is read
        // back from that file, and its input leads to the data. An index past the end or a command
        // that cannot be read gives empty data, which the callers notice when they decode it.
        auto client = commonAppDelegate::cloudSrv();
        // The queue is shared with the code that sends the batch, so the lock is held while its
        // size is checked and its entry read; otherwise the entry could be gone between the two.
        std::lock_guard lock(client->batchLock());
        if (index >= client->batchQueue()->size()) return {};
        auto command = CloudServiceCommand::read2Cmd((*client->batchQueue())[index]->fileName().value_or(""));
        if (!command || !command->inputParameter()) return {};
        // Data kept in memory is taken first. A command without it names a local file, whose
        // contents are read instead; an unreadable file gives empty data.
        if (auto data = command->inputParameter()->memoryData()) return *data;
        return ns::FileManager::readFile(command->inputParameter()->localFileName().value_or("")).value_or(ns::Data{});
    }
    static std::map<std::string, std::string> metadataOf(const ns::Data& data) {
        std::map<std::string, std::string> items;
        // Data without readable metadata gives an empty map, where each key counts 0. If a key
        // comes more than once, the last text is kept.
        if (auto metadata = cg::ImageMetadata::read(data))
            for (const auto& item : metadata->items()) items[item.key] = item.text;
        return items;
    }
    // Taps the dialog's bottom button at `index`, as a finger would.
    static void tapDialogButton(const std::shared_ptr<TessaraAlertView>& dialog, std::size_t index) {
        // The ASSERT covers a dialog that is gone or has not built its view. Button 0 is the one
        // that accepts and button 1 the one that cancels in both dialogs tested here.
        ASSERT_TRUE(dialog && dialog->dialogView());
        for (const auto& sub : dialog->dialogView()->subviews()) {
            auto button = std::dynamic_pointer_cast<ui::Button>(sub);
            // Tag and title must both fit. A tag alone could also belong to another button in the
            // dialog, above all the low numbers used here.
            if (button && button->tag() == static_cast<int>(index) &&
                button->titleForState(ui::ControlStates::Normal) == dialog->buttonTitles().at(index)) {
                TestInput::tap(button);
                return;
            }
        }
        // This is reached just when no button fitted, since the loop returns after its tap.
        // Without the failure, a missing button would look like a tap without effect.
        ADD_FAILURE() << "no button " << index;
    }
    std::string alertText() const {
        // With no alert on the screen the text is empty, so a comparison with the expected message
        // fails cleanly and nothing null is read.
        auto alert = ScreenInspector::currentAlert();
        return alert ? alert->message : std::string();
    }

    std::filesystem::path camera_;
    std::shared_ptr<PhotoViewController> album;
};

// ---------------------------------------------------------------- rules

TEST(AlbumRules, TheQualityOfALevelFollowsThePicturesLongerSide) {
    // The limit is 1,680 pixels, which still counts as small: level 3 gives about 0.7 for 1680 and
    // about 0.4 for 1681. Level 0 and levels outside the table, such as 4 and -1, give 1.0.
    const struct {
        std::int64_t level;
        double longSide;
        double quality;
    } rows[] = {
        {0, 4032, 1.0},
        {1, 1600, 0.899999996026357},
        {1, 3264, 0.8000000019868215},
        {2, 1600, 0.7999999920527141},
        {2, 3264, 0.600000003973643},
        {3, 1600, 0.699999988079071},
        {3, 1680, 0.699999988079071},
        {3, 1681, 0.4000000059604645},
        {4, 3264, 1.0},
        {-1, 800, 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.level) + " " + std::to_string(row.longSide));
        // The tolerance is far below the distance to the round numbers: 0.7 lies about 1.2e-8 from
        // the value expected at level 3, so a formula that gives plain 0.7 fails.
        EXPECT_NEAR(PhotoViewController::jpegQualityFor(row.level, row.longSide), row.quality, 1e-15);
    }
}

// A photo held in any of the eight orientations is saved as it is shown: the saved picture has the
// shown size, each quarter of it in the colour shown there, and no orientation tag of its own
// (which would turn it a second time).
TEST(AlbumRules, APhotoIsSavedAsItIsShownInEveryOrientation) {
    // Four quarters of different colours, on the 16-pixel blocks of the JPEG encoding.
    auto stored = std::make_shared<cg::Bitmap>(64, 32, cg::PixelFormat::RGB24);
    const cg::Pixel quarters[4] = {{220, 30, 30, 255}, {30, 200, 40, 255}, {40, 50, 210, 255}, {240, 240, 240, 255}};
    // The index counts the quarters by rows: the point (40, 20) lies in the lower half and on the
    // right, so it takes 2 + 1 = 3, the near-white one. Four different colours let a wrong turn or
    // a mirrored picture show.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) stored->setPixel(x, y, quarters[(y < 16 ? 0 : 2) + (x < 32 ? 0 : 1)]);
    for (int o = 0; o < 8; ++o) {
        SCOPED_TRACE(o);
        const auto photo = ui::Image::withBitmap(stored, 1.0, static_cast<ui::ImageOrientation>(o));
        const auto saved = PhotoViewController::encodePhoto(photo, 1.0, "North wall", "Turned", false);
        ASSERT_TRUE(saved);
        // The value starts at 0, so the 1 expected below can come just from the decoder. In EXIF,
        // 1 stands for an upright picture.
        int exif = 0;
        const auto decoded = cg::Bitmap::decode(*saved, &exif);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(exif, 1);
        // The photo's own pixel size is its shown size. For the orientations that turn it by a
        // quarter, the stored 64 by 32 becomes 32 by 64, and the saved picture must have it that
        // way round.
        ASSERT_EQ(decoded->width(), photo->pixelWidth());
        ASSERT_EQ(decoded->height(), photo->pixelHeight());
        const int w = decoded->width(), h = decoded->height();
        // The points are the middles of the four quarters, for 64 by 32 these are (16, 8), (48,
        // 8), (16, 24) and (48, 24). They lie well away from the colour borders, and the tolerance
        // of 12 leaves room for the JPEG loss.
        for (const auto& [x, y] : {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(decoded->pixelAt(x, y).near(photo->pixelAt(x, y), 12))
                << decoded->pixelAt(x, y) << " shown " << photo->pixelAt(x, y);
        }
        EXPECT_EQ(readPhotoCommentFromImageData(*saved), (std::vector<std::string>{"North wall", "Turned"}));
    }
}

// ---------------------------------------------------------------- the tab

TEST_F(AlbumTest, TheTabIsTheAlbumFolderWithTheCameraAndAlbumButtons) {
    EXPECT_EQ(album->homeDirPath(), "/FOLDER/Photos");
    EXPECT_EQ(album->idStr(), albumKey("button_album"));
    EXPECT_EQ(album->rootPath(), "/FOLDER");
    EXPECT_EQ(album->tabID(), "TABID_ALBUM");
    EXPECT_EQ(album->rightTabKind(), AppConfig::kRightTabPhotos);
    ASSERT_EQ(album->fileInfoTable().size(), 1u);
    EXPECT_EQ(album->fileInfoTable()[0].size(), 2u);
    auto toolbar = std::dynamic_pointer_cast<ui::Toolbar>(album->toolBar());
    ASSERT_TRUE(toolbar);
    ASSERT_EQ(toolbar->items().size(), 3u);
    EXPECT_EQ(toolbar->items()[1], album->buttonAlbum());
    EXPECT_EQ(toolbar->items()[2], album->deviceBtn());
    const FinderViewController& base = *album;
    // The qualified call runs the base class's version on the same object, past any override. The
    // album's buttons therefore begin 86 points further left than a plain finder's.
    EXPECT_EQ(album->rightButtonArrayLeft(), base.FinderViewController::rightButtonArrayLeft() - 86.0);
    snapshot(*album->view(), "album-tab.png");
}

TEST_F(AlbumTest, RefusalsShowTheirAlertsAndOpenNothing) {
    // The library flag picks the road: albumClickStep1() for the album button, deviceAction() for
    // the camera. The last row is refused although access is allowed, because this fixture gives
    // the photo library no folder.
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool library;
        const char* title;
        const char* message;
    } rows[] = {
        {"disabled by policy", [] { record()->setDisableAlbum(1); }, false, "", "message_capability_not_provided"},
        {"disabled by policy (library)", [] { record()->setDisableAlbum(1); }, true, "", "message_capability_not_provided"},
        {"no camera", [] { ui::ImagePickerController::setCameraFolder(""); }, false, "title_error", "word_camera_not_exist"},
        {"camera denied", [] { DevicePermissions::setSetting(DeviceResource::Camera, PermissionSetting::Deny); }, false, "",
         "messgae_privacy_camera_setting"},
        {"camera restricted", [] { DevicePermissions::setSetting(DeviceResource::Camera, PermissionSetting::Restricted); },
         false, "", "messgae_privacy_camera_setting"},
        {"library denied", [] { DevicePermissions::setSetting(DeviceResource::PhotoLibrary, PermissionSetting::Deny); }, true,
         "title_error", "messgae_load_image_setting"},
        {"library restricted", [] {
             DevicePermissions::setSetting(DeviceResource::PhotoLibrary, PermissionSetting::Restricted);
         }, true, "title_error", "message_album_not_exist"},
        {"no library", [] { DevicePermissions::setSetting(DeviceResource::PhotoLibrary, PermissionSetting::Allow); }, true,
         "title_error", "message_album_not_exist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from settings that would let the camera open. The policy, for
        // instance, would otherwise stay at 1 after the first row and refuse the rows that follow
        // for the wrong reason.
        record()->setDisableAlbum(0);
        ui::ImagePickerController::setCameraFolder(camera_.string());
        DevicePermissions::reset();
        DevicePermissions::setSetting(DeviceResource::Camera, PermissionSetting::Allow);
        row.arrange();
        if (row.library) {
            album->albumClickStep1();
        } else {
            album->deviceAction();
        }
        // Work on the global queues is finished first, so that whatever it hands back to the
        // screen is there when the clock moves on.
        ns::dispatch::drainGlobalQueues();
        wait(0.5);
        clock_->setAutoAdvance(true);
        ScreenInspector::settle();
        const auto alerts = takeAlerts();
        clock_->setAutoAdvance(false);
        // Exactly one alert is expected: none would be a silent refusal, and two would mean that
        // one refusal is reported by two checks.
        ASSERT_EQ(alerts.size(), 1u);
        // A row without a title expects an alert without one, so the empty string is compared as
        // it is and not looked up as a key.
        EXPECT_EQ(alerts[0].first, std::string(row.title).empty() ? std::string() : albumKey(row.title));
        EXPECT_EQ(alerts[0].second, albumKey(row.message));
        EXPECT_FALSE(root_->presentedViewController());
        EXPECT_FALSE(album->libraryPicker());
    }
}

TEST_F(AlbumTest, TheCameraAsksForItsPermissionFirstAndOpensOnlyWhenAllowed) {
    for (const char* button : {"permission_dont_allow", "permission_allow"}) {
        SCOPED_TRACE(button);
        // The answer given in the first round would otherwise stand, and the second round would
        // open no prompt. Reset and Ask bring the question back.
        DevicePermissions::reset();
        DevicePermissions::setSetting(DeviceResource::Camera, PermissionSetting::Ask);
        album->deviceAction();
        wait(0.5);
        settleOnClock();
        ASSERT_TRUE(ScreenInspector::currentAlert()) << ScreenInspector::describeScreen();
        // The clock runs during the tap so that the prompt can close and pass on its answer; it is
        // halted again before the result is looked at.
        clock_->setAutoAdvance(true);
        ASSERT_TRUE(ScreenInspector::tapButton(albumKey(button)));
        ns::dispatch::drainGlobalQueues();
        clock_->setAutoAdvance(false);
        wait(0.5);
        settleOnClock();
        const bool allowed = std::string(button) == "permission_allow";
        EXPECT_EQ(cameraShown(album->imagePicker()), allowed);
        if (!allowed) {
            EXPECT_EQ(alertText(), albumKey("messgae_privacy_camera_setting"));
            EXPECT_TRUE(answer("alert_ok"));
        } else {
            // The allowed round ends by reporting the camera's cancel to the album directly, which
            // closes the camera and leaves no picker behind.
            album->imagePickerControllerDidCancel(*album->imagePicker());
            settleOnClock();
        }
    }
}

// ---------------------------------------------------------------- the camera loop

TEST_F(AlbumTest, ShootSetTitleCommentQualityAndLocationThenSaveQueuesOneTaggedPhoto) {
    // SetUp allows the location; here it is set back to Ask, so that switching it on in the menu
    // brings up the prompt checked further down.
    DevicePermissions::setSetting(DeviceResource::Location, PermissionSetting::Ask);
    auto picker = openCamera();
    ASSERT_TRUE(cameraShown(picker));
    EXPECT_EQ(picker->sourceType(), ui::ImagePickerControllerSourceType::Camera);
    EXPECT_EQ(picker->videoQuality(), ui::ImagePickerControllerQualityType::Type640x480);
    EXPECT_EQ(picker->mediaTypes(), (std::vector<std::string>{ui::kMediaTypeImage, ui::kMediaTypeMovie}));
    shoot();
    EXPECT_EQ(album->mediaType(), ui::kMediaTypeImage);
    EXPECT_EQ(album->picSizeSelectedIndex(), 1);
    EXPECT_EQ(album->picCommentTitle(), "");

    // The save bar along the bottom of the camera (landscape), its three items tinted.
    auto bar = picker->view()->viewWithTag(PhotoViewController::kSaveBarTag);
    ASSERT_EQ(bar, album->saveImageView());
    // The bar takes the bottom 72 points of the 1024 by 768 screen, so it begins at 696. Its
    // toolbar of 52 points leaves 10 above and 10 below.
    EXPECT_EQ(bar->frame(), (cg::Rect{0, 768 - 72, 1024, 72}));
    EXPECT_EQ(saveBarToolbar()->frame(), (cg::Rect{0, 10, 1024, 52}));
    ASSERT_EQ(album->saveBarItems().size(), 3u);
    for (const auto& item : album->saveBarItems()) EXPECT_EQ(item->tintColor(), PhotoViewController::saveBarTint());
    // Under the bar the photo taken, whole, not the preview that has moved on to the next picture.
    auto taken = std::dynamic_pointer_cast<ui::ImageView>(picker->view()->viewWithTag(PhotoViewController::kTakenPhotoTag));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->image(), album->imageToSave());
    EXPECT_NE(picker->previewView()->image(), album->imageToSave());
    EXPECT_EQ(taken->frame(), picker->view()->bounds());
    EXPECT_EQ(taken->contentMode(), ui::ViewContentMode::ScaleAspectFit);
    // Subviews are listed from back to front, so the photo has to come before the bar in the list;
    // the other way round it would cover the bar.
    const auto& layers = picker->view()->subviews();
    EXPECT_LT(std::find(layers.begin(), layers.end(), taken), std::find(layers.begin(), layers.end(), bar));
    snapshot(*window_, "album-camera-save-bar.png");

    // The menu, centred, fading in over 0.35 s.
    tapSaveBar(1);
    auto panel = picker->view()->viewWithTag(PhotoViewController::kMenuPanelTag);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->frame().width(), 320);
    EXPECT_EQ(panel->center(), (cg::Point{512, 384}));
    // The clock has not moved since the tap, so the fade is still at its beginning. The
    // presentation layer gives what is shown at this moment, and 0.4 s later the fade of 0.35 s
    // must be complete.
    EXPECT_LT(panel->layer()->presentation().opacity, 1.0);
    wait(0.4);
    EXPECT_EQ(panel->layer()->presentation().opacity, 1.0);
    EXPECT_EQ(album->customMenuBackView()->alpha(), 0.5);
    EXPECT_FALSE(album->gpsSwitch()->isOn());
    snapshot(*window_, "album-camera-menu.png");

    // Title and comment.
    album->itemComment();
    auto comment = album->commentDialog();
    ASSERT_TRUE(comment);
    // The picker holds the open dialog as well as the album. Both have to let go of it when it
    // closes, which is checked after the button's tap.
    EXPECT_EQ(picker->picViewCommitDialogIOS7(), comment);
    EXPECT_EQ(comment->commitField()->placeholder(), albumKey("message_please_input_comment"));
    comment->titleField()->setText("North wall");
    // The line break and the three characters outside ASCII must come back unchanged from the
    // picture on the server at the end of this test.
    comment->txtView()->setText("Crack above the window.\n\xE6\x9C\x88\xE6\x9B\x9C\xE6\x97\xA5");
    wait(0.5);
    snapshot(*window_, "album-camera-comment-dialog.png");
    tapDialogButton(comment, 0);
    EXPECT_FALSE(album->commentDialog());
    EXPECT_FALSE(picker->picViewCommitDialogIOS7());
    EXPECT_EQ(album->picCommentTitle(), "North wall");

    // The quality: the last row saved, also as the next default.
    album->itemSize();
    auto quality = album->qualityDialog();
    ASSERT_TRUE(quality);
    // The dialog opens at the level stored in the record. The row chosen next is 3, which for this
    // photo with its longer side of 2000 gives the quality of 40 found in the saved data.
    EXPECT_EQ(quality->selectIndex(), 1);
    EXPECT_EQ(picker->singleSelectDialogIOS7(), quality);
    wait(0.5);
    snapshot(*window_, "album-camera-quality-dialog.png");
    quality->setSelectIndex(3);
    tapDialogButton(quality, 0);
    EXPECT_EQ(album->picSizeSelectedIndex(), 3);
    EXPECT_EQ(record()->defaultPicSizeSelectedIndex(), 3);
    EXPECT_FALSE(picker->singleSelectDialogIOS7());

    // The location on for the first time: the permission prompt while the menu is open.
    album->gpsSwitch()->setOn(true);
    // In UIKit, setting a switch from code sends no event. The change is therefore sent by hand,
    // as a finger would cause it, so that the album acts on it.
    album->gpsSwitch()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    // The switch's state is kept in defaultRedirectSave, which is why the menu showed it off
    // before. Switching it on also ends the first use, and the album holds a GpsInfo for it until
    // the menu closes.
    EXPECT_TRUE(record()->defaultRedirectSave());
    EXPECT_FALSE(record()->firstUseGPS());
    EXPECT_TRUE(album->holdsFirstGpsInfo());
    wait(0.5);
    settleOnClock();
    ASSERT_TRUE(ScreenInspector::currentAlert());
    EXPECT_EQ(ScreenInspector::currentAlert()->title, albumKey("permission_prompt_title_location"));
    clock_->setAutoAdvance(true);
    ASSERT_TRUE(ScreenInspector::tapButton(albumKey("permission_allow")));
    clock_->setAutoAdvance(false);
    album->itemMenuCancel();
    EXPECT_FALSE(album->holdsFirstGpsInfo());
    wait(0.4);
    EXPECT_FALSE(picker->view()->viewWithTag(PhotoViewController::kMenuPanelTag));

    // Save: one queued upload into today's album folder, named by the time.
    clearRequests();
    tapSaveBar(2);
    auto uploads = queuedUploads();
    ASSERT_EQ(uploads.size(), 1u);
    // The name is fourteen digits, an underscore, three digits and the extension, and regex_match
    // takes it as a whole, so anything before or after would fail.
    const std::regex name(R"(\d{14}_\d{3}\.jpg)");
    EXPECT_TRUE(std::regex_match(uploads[0].displayName, name)) << uploads[0].displayName;
    EXPECT_EQ(uploads[0].remoteFileName, PhotoViewController::remotePathForName(uploads[0].displayName));
    EXPECT_NE(uploads[0].remoteFileName.find("/Photos/"), std::string::npos);
    // A save that worked drops both the bar and the photo. The test of a refused save relies on
    // the opposite: there both stay.
    EXPECT_FALSE(album->saveImageView());
    EXPECT_FALSE(album->imageToSave());
    // The bytes are taken out now, while the entry still waits; once the batch has been sent, the
    // queue is empty.
    const ns::Data sent = queuedData(0);
    auto picture = ui::Image::fromData(sent);
    ASSERT_TRUE(picture);
    // The size is that of the picture taken: the level changes the compression and not the number
    // of pixels.
    EXPECT_EQ(picture->size(), (cg::Size{2000, 1500}));
    // Encoded once at level 4 of a large picture (0.4): smaller than the same at 0.8.
    const auto atHigher = picture->jpegData(0.8);
    ASSERT_TRUE(atHigher);
    EXPECT_LT(sent.size(), atHigher->size());
    EXPECT_EQ(testsupport::jpegQualityOf(sent), 40);
    expectCameraBack();

    // Sent: the bytes on the emulator carry the comment and the place.
    clock_->setAutoAdvance(true);
    StorageServiceLogic::startBatch(true);
    // An empty queue is the sign that the upload has ended. The clock has to run meanwhile, or
    // timers of the transfer would stand still.
    const bool uploaded = pickertest::PickerDriver::waitFor([] { return queuedUploads().empty(); });
    ASSERT_TRUE(uploaded);
    // The queue names the target under /FILE/ and the emulator's tree keeps it under /FOLDER/, so
    // the prefix is exchanged: /FILE/a/b.jpg is looked up as /FOLDER/a/b.jpg. The name may be
    // URL-encoded, so it is decoded for the lookup.
    const std::string stored = "/FOLDER/" + uploads[0].remoteFileName.substr(std::string("/FILE/").size());
    const auto content = tree().content(demo(), urlDecoded(stored).value_or(stored));
    ASSERT_TRUE(content) << stored;
    const ns::Data onServer(content->begin(), content->end());
    EXPECT_EQ(readPhotoCommentFromImageData(onServer),
              (std::vector<std::string>{"North wall", "Crack above the window.\n\xE6\x9C\x88\xE6\x9B\x9C\xE6\x97\xA5"}));
    auto items = metadataOf(onServer);
    EXPECT_EQ(items["Exif.GPSInfo.GPSLatitudeRef"], "N");
    EXPECT_EQ(items["Exif.GPSInfo.GPSLongitudeRef"], "E");
    // The latitude is stored as degrees, minutes and seconds, each a fraction. The first four
    // characters are the degrees, 35/1 for 35.681236.
    EXPECT_EQ(items["Exif.GPSInfo.GPSLatitude"].substr(0, 4), "35/1");
    clock_->setAutoAdvance(false);

    // The next photo starts from the saved level, with an empty title and comment.
    shoot();
    EXPECT_EQ(album->picSizeSelectedIndex(), 3);
    EXPECT_EQ(album->picCommentTitle(), "");
    EXPECT_EQ(album->picCommentContent(), "");
}

// The quality is chosen by the longer side, whichever way the photo stands: a portrait photo over
// 1,680 pixels tall is a large one, one of 1,680 is not.
TEST_F(AlbumTest, APortraitPhotosQualityFollowsItsHeight) {
    // Level 3 has the widest gap between small and large pictures, 70 against 40, so a wrong
    // choice of side cannot be missed.
    record()->setDefaultPicSizeSelectedIndex(3);
    const struct {
        int width, height;
        int quality;
    } shots[] = {{1500, 2000, 40}, {1200, 1680, 70}};
    // The first shot decides the rule: its height of 2000 makes it large and gives 40, while its
    // width of 1500 alone would give 70. The second is 1680 tall, which is not over the limit, and
    // gives 70.
    for (std::size_t i = 0; i < std::size(shots); ++i) {
        SCOPED_TRACE(i);
        // A camera that sees this one picture.
        const auto camera = home_.path() / ("portrait-" + std::to_string(i));
        std::filesystem::create_directories(camera);
        photofixtures::write(camera / "a.jpg", photofixtures::jpeg(shots[i].width, shots[i].height));
        ui::ImagePickerController::setCameraFolder(camera.string());
        ASSERT_TRUE(cameraShown(openCamera()));
        shoot();
        EXPECT_EQ(album->picSizeSelectedIndex(), 3);
        tapSaveBar(2);
        // Nothing is sent in this test, so the queue grows by one in each round and the new photo
        // is at index i.
        ASSERT_EQ(queuedUploads().size(), i + 1);
        const ns::Data sent = queuedData(i);
        auto picture = ui::Image::fromData(sent);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), (cg::Size{static_cast<double>(shots[i].width), static_cast<double>(shots[i].height)}));
        EXPECT_EQ(testsupport::jpegQualityOf(sent), shots[i].quality);
        expectCameraBack();
        // After a save the album opens the camera again by itself, still on this round's folder.
        // It is cancelled here so that the next round can open a new one on its own picture.
        album->imagePicker()->cancel();
        settleOnClock();
    }
}

TEST_F(AlbumTest, CancellingTheQualityDialogChangesNeitherThePhotoNorTheDefault) {
    openCamera();
    shoot();
    album->itemShowMenu();
    album->itemSize();
    auto quality = album->qualityDialog();
    ASSERT_TRUE(quality);
    // The row is changed before the cancel, so the checks show that the choice itself has no
    // effect and that just the accepting button stores it.
    quality->setSelectIndex(0);
    tapDialogButton(quality, 1);
    EXPECT_EQ(album->picSizeSelectedIndex(), 1);
    EXPECT_EQ(record()->defaultPicSizeSelectedIndex(), 1);
    EXPECT_FALSE(album->qualityDialog());
    // The title dialog cancelled keeps the texts as they were.
    album->itemComment();
    album->commentDialog()->titleField()->setText("dropped");
    tapDialogButton(album->commentDialog(), 1);
    EXPECT_EQ(album->picCommentTitle(), "");
}

TEST_F(AlbumTest, DiscardAsksAndDropsThePhotoThenTheCameraIsBack) {
    openCamera();
    shoot();
    tapSaveBar(0);
    EXPECT_EQ(alertText(), albumKey("message_question_exit_not_save"));
    EXPECT_TRUE(answer("alert_cancel"));
    // Cancelling the question leaves the photo under its bar, so the second tap on the bar's
    // cancel item can ask again.
    EXPECT_TRUE(album->saveImageView());
    tapSaveBar(0);
    alertText();
    EXPECT_TRUE(answer("button_exit_not_save"));
    EXPECT_TRUE(queuedUploads().empty());
    EXPECT_FALSE(album->imageToSave());
    expectCameraBackAfterAnswer();
}

TEST_F(AlbumTest, AMovieIsUploadedOrNotAsAnsweredAndTheCameraComesBackInVideoMode) {
    for (const char* button : {"button_save", "alert_cancel"}) {
        SCOPED_TRACE(button);
        // The second round uses the camera that the album reopened after the first movie; just the
        // first round has to open one.
        auto picker = album->imagePicker() ? album->imagePicker() : openCamera();
        ASSERT_TRUE(cameraShown(picker));
        picker->setCameraCaptureMode(ui::ImagePickerControllerCameraCaptureMode::Video);
        ASSERT_TRUE(picker->startVideoCapture());
        wait(1.0);
        picker->stopVideoCapture();
        EXPECT_EQ(album->mediaType(), ui::kMediaTypeMovie);
        // The path is noted before the answer, because saving moves the file into the queue and
        // the check further down needs to know where it was.
        const std::string recorded = album->tempVideoFilePath();
        EXPECT_EQ(alertText(), albumKey("message_question_movie_save2"));
        const std::size_t before = queuedUploads().size();
        EXPECT_TRUE(answer(button));
        const auto uploads = queuedUploads();
        if (std::string(button) == "button_save") {
            ASSERT_EQ(uploads.size(), before + 1);
            EXPECT_TRUE(std::regex_match(uploads.back().displayName, std::regex(R"(\d{14}_\d{3}\.mov)")));
            EXPECT_EQ(uploads.back().kind, PhotoViewController::kUploadType);
            EXPECT_FALSE(ns::FileManager::fileExists(recorded)) << "moved aside for the queue";
        } else {
            EXPECT_EQ(uploads.size(), before);
        }
        expectCameraBackAfterAnswer();
        // A camera reopened after a movie starts in video mode again, so several movies can be
        // taken in a row without switching.
        EXPECT_EQ(album->imagePicker()->cameraCaptureMode(), ui::ImagePickerControllerCameraCaptureMode::Video);
    }
}

TEST_F(AlbumTest, TheCamerasOwnCancelEndsTheLoop) {
    auto picker = openCamera();
    shoot();
    picker->cancel();
    settleOnClock();
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_FALSE(album->imagePicker());
    EXPECT_FALSE(album->reopenPending());
    // The wait is longer than the 2.0 s after which the loop would bring the camera back, so a
    // reopening left over from before the cancel would show. The photo that was waiting is dropped
    // and not queued.
    wait(3.0);
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_TRUE(queuedUploads().empty());
}

TEST_F(AlbumTest, TheSaveBarAndMenuFollowATurnToPortrait) {
    auto picker = openCamera();
    shoot();
    album->itemShowMenu();
    album->itemComment();
    clock_->setAutoAdvance(true);
    // The turn happens with the save bar, the menu and the title dialog all open, so each has to
    // be laid out again for 768 by 1024. The bar then begins at 1024 - 72 = 952.
    ASSERT_TRUE(ui::ApplicationDriver::rotate(ui::DeviceOrientation::Portrait, true));
    ScreenInspector::settle();
    clock_->setAutoAdvance(false);
    const cg::Rect bounds = picker->view()->bounds();
    ASSERT_EQ(bounds.size, (cg::Size{768, 1024}));
    EXPECT_EQ(album->saveImageView()->frame(), (cg::Rect{0, 1024 - 72, 768, 72}));
    EXPECT_EQ(saveBarToolbar()->frame(), (cg::Rect{0, 10, 768, 52}));
    EXPECT_EQ(album->customMenuView()->center(), (cg::Point{384, 512}));
    snapshot(*window_, "album-camera-portrait.png");
    // The still over the window lies as the interface does.
    tapDialogButton(album->commentDialog(), 1);
    album->itemMenuCancel();
    wait(0.4);
    tapSaveBar(2);
    auto still = freezeFrame();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->frame(), (cg::Rect{0, 0, 768, 1024}));
    snapshot(*window_, "album-freeze-frame.png");
    clock_->setAutoAdvance(true);
    // The device's orientation is not part of the album and would stay in portrait for the tests
    // that follow, whose frames are those of a landscape screen.
    ui::ApplicationDriver::rotate(ui::DeviceOrientation::LandscapeLeft, false);
    clock_->setAutoAdvance(false);
}

// ---------------------------------------------------------------- the location

TEST_F(AlbumTest, AFailedFixAsksToRetrySaveWithoutTheLocationOrCancel) {
    // The switch is on and its first use is over, so the saves below look for a place without
    // going through the first-use steps of the menu.
    record()->setDefaultRedirectSave(true);
    record()->setFirstUseGPS(false);
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* answer;
    } rows[] = {
        {"permission denied", [] { DevicePermissions::setSetting(DeviceResource::Location, PermissionSetting::Deny); },
         "button_save_without_update"},
        {"location unknown", [] { location::LocationManager::setSource(*location::LocationSource::parse("unknown")); },
         "alert_cancel"},
        {"services off", [] { location::LocationManager::setSource(*location::LocationSource::parse("off")); },
         "button_retry"},
        {"no answer within the bound", [] { location::LocationManager::setSource(*location::LocationSource::parse("silent")); },
         "button_save_without_update"},
    };
    openCamera();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins with a location that works, so that the row's own change is the one
        // reason for the failure.
        DevicePermissions::setSetting(DeviceResource::Location, PermissionSetting::Allow);
        location::LocationManager::setSource(*location::LocationSource::parse("35.681236,139.767125"));
        row.arrange();
        shoot();
        const std::size_t before = queuedUploads().size();
        const double started = ns::now();
        clock_->setAutoAdvance(true);  // the wait's slices pass on the test clock
        tapSaveBar(2);
        clock_->setAutoAdvance(false);
        if (std::string(row.name) == "no answer within the bound") {
            // The time is read from the test clock, so the full limit passes without the test
            // taking that long. It is checked for the silent service alone, since the other
            // failures may be reported earlier.
            EXPECT_GE(ns::now() - started, PhotoViewController::kLocationWaitLimit);
        }
        EXPECT_EQ(alertText(), albumKey("messgae_failed_to_obtain_location_info"));
        EXPECT_TRUE(album->saveImageView());
        EXPECT_TRUE(answer(row.answer));
        if (std::string(row.answer) == "button_retry") {
            // The service is still off, so the retry fails like the first try and must ask once
            // more instead of saving or giving up in silence.
            EXPECT_EQ(alertText(), albumKey("messgae_failed_to_obtain_location_info")) << "asked again";
            EXPECT_TRUE(answer("alert_cancel"));
        }
        if (std::string(row.answer) == "button_save_without_update") {
            ASSERT_EQ(queuedUploads().size(), before + 1);
            // The number of entries before the save is also the index of the new one. The photo is
            // queued, but with no latitude in its metadata.
            EXPECT_FALSE(metadataOf(queuedData(before)).count("Exif.GPSInfo.GPSLatitude"));
            expectCameraBackAfterAnswer();
        } else {
            EXPECT_EQ(queuedUploads().size(), before);
            EXPECT_TRUE(album->saveImageView()) << "the photo still waits";
            // The album's own action is called, which drops the photo without the question, so no
            // alert has moved the clock and the exact check of the 2.0 s can be used.
            album->itemCancel();
            expectCameraBack();
        }
    }
}

TEST_F(AlbumTest, WithoutNetworkOrWithTheSwitchOffThePhotoIsSavedAtOnceWithoutPlace) {
    const struct {
        const char* name;
        bool switchOn;
        bool reachable;
    } rows[] = {{"switch off", false, true}, {"network unreachable", true, false}};
    // A location service that never answers: any wait would show.
    location::LocationManager::setSource(*location::LocationSource::parse("silent"));
    openCamera();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        record()->setDefaultRedirectSave(row.switchOn);
        ns::net::Reachability::setOverride(row.reachable ? ns::net::Reachability::ReachableViaWiFi
                                                         : ns::net::Reachability::NotReachable);
        shoot();
        const double started = ns::now();
        const std::size_t before = queuedUploads().size();
        tapSaveBar(2);
        // The test clock must show the very same time as before the tap: the photo is saved
        // without a single step of waiting for a place.
        EXPECT_EQ(ns::now(), started);
        EXPECT_FALSE(ScreenInspector::currentAlert());
        ASSERT_EQ(queuedUploads().size(), before + 1);
        const auto items = metadataOf(queuedData(before));
        EXPECT_FALSE(items.count("Exif.GPSInfo.GPSLatitude"));
        // The comment is written even when no title or text was entered; just the place is left
        // out.
        EXPECT_TRUE(items.count("Exif.Photo.UserComment"));
        expectCameraBack();
    }
}

// A Save the device refuses (its store full, or read-only) keeps the photo: the save bar stays
// over it, the camera is not reopened, the queue says why; once there is room again, Save queues
// it, once.
TEST_F(AlbumTest, ASaveTheDeviceRefusesKeepsThePhotoUnderItsSaveBarForSaveAgain) {
    // With the location off, the full or read-only store is the one thing that can stop this save.
    record()->setDefaultRedirectSave(false);
    openCamera();
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        shoot();
        const auto photo = album->imageToSave();
        const std::size_t before = queuedUploads().size();
        // Recorded alerts are kept across rounds. They are cleared so that the one found below
        // belongs to this round's refusal.
        NeighbourServices::clearRecordedAlerts();
        {
            // The small file system stands in for the store's temporary directory until the end of
            // the block, so the second save goes to the same place as the refused one, now with
            // room.
            testsupport::SmallFileSystem disk(PathLocalStore::temporaryDirectory());
            // In the first round the store is filled. In the second it is made read-only, and
            // where that is not possible it is filled instead, so the save is refused in either
            // case.
            if (!readOnly || !disk.makeReadOnly()) disk.fill();
            tapSaveBar(2);
            settleOnClock();
            EXPECT_EQ(queuedUploads().size(), before);
            // It must be the same photo object as before the tap, not a copy made or taken anew.
            EXPECT_EQ(album->imageToSave(), photo);
            EXPECT_TRUE(album->saveImageView());
            EXPECT_TRUE(cameraShown(album->imagePicker()));
            EXPECT_FALSE(freezeFrame());
            EXPECT_FALSE(NeighbourServices::recordedAlerts().empty());
            disk.release();
            NeighbourServices::clearRecordedAlerts();
            // Save again, with room: queued once, and the camera comes back.
            tapSaveBar(2);
            // One more than before, and not two: the refused attempt must have left nothing behind
            // in the queue.
            ASSERT_EQ(queuedUploads().size(), before + 1);
            EXPECT_FALSE(album->imageToSave());
            expectCameraBack();
        }
    }
}

// ---------------------------------------------------------------- the library

class AlbumLibraryTest : public AlbumTest, public pickertest::PickerDriver {
protected:
    void SetUp() override {
        AlbumTest::SetUp();
        library_ = home_.path() / "library";
        std::filesystem::create_directories(library_);
        // The two photos were taken in different months, so the upload test can tell from the
        // dates whether each kept its own.
        photofixtures::write(library_ / "IMG_1.jpg", photofixtures::jpegTakenAt(320, 240, "2024:05:01 10:00:00"));
        photofixtures::write(library_ / "IMG_2.jpg", photofixtures::jpegTakenAt(320, 240, "2024:06:02 11:00:00"));
        photofixtures::write(library_ / "IMG_3.mov", photofixtures::movie(1.0));
        photos::PhotoLibrary::setFolder(library_.string());
        // The library may still hold the items of an earlier folder, so its cache is cleared once
        // the new folder is set.
        photos::PhotoLibrary::clearCache();
        DevicePermissions::setSetting(DeviceResource::PhotoLibrary, PermissionSetting::Allow);
        // Unlike in the camera tests, the clock runs by itself here, because the picker is driven
        // by waiting for its lists and exports and not by counted seconds.
        clock_->setAutoAdvance(true);
    }
    // Opens the picker from the album button and chooses every item of the library.
    void pickEverything() {
        album->albumClickStep1();
        settle();
        // The driver's helpers work on the picker in driven, so it has to be set before the first
        // of them is called.
        driven = album->libraryPicker();
        ASSERT_TRUE(driven);
        waitForAlbumList();
        openAlbum(ns::localizedString("photos_album_user_library"));
        // The driver's tapItem is named in full, because the save bar's helper uses a function of
        // the same name for bar items.
        for (std::size_t i = 0; i < 3; ++i) PickerDriver::tapItem(i);
    }
    std::filesystem::path library_;
};

TEST_F(AlbumLibraryTest, PickedPhotosAndAVideoUploadWithTheirExtensionsAndDates) {
    album->albumClickStep1();
    settle();
    auto picker = album->libraryPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(picker->preferredContentSize(), (cg::Size{320, 480}));
    EXPECT_EQ(picker->popoverPresentationController()->permittedArrowDirections(), ui::PopoverArrowDirection::Up);
    // The configuration keeps just a weak reference to the open picker, hence the lock(). It has
    // to be empty again once the picked items are handed over, and also after a sign-out.
    EXPECT_EQ(commonAppDelegate::config()->tmpQMTPickerController().lock(), picker);
    EXPECT_EQ(PhotoViewController::photoViewCtr1(), album);
    EXPECT_EQ(album->sourceType(), PhotoViewController::kSourceSavedPhotos);
    driven = picker;
    waitForAlbumList();
    openAlbum(ns::localizedString("photos_album_user_library"));
    for (std::size_t i = 0; i < 3; ++i) PickerDriver::tapItem(i);
    tapBarItem(grid()->navigationItem()->rightBarButtonItem());
    // The items are exported after the tap, not during it, so the test waits for all three entries
    // before it looks at the queue.
    ASSERT_TRUE(waitFor([] { return queuedUploads().size() == 3; }));
    EXPECT_FALSE(commonAppDelegate::config()->tmpQMTPickerController().lock());
    EXPECT_EQ(album->finishInfo().size(), 3u);

    std::vector<std::string> extensions, dates;
    auto client = commonAppDelegate::cloudSrv();
    {
        std::lock_guard lock(client->batchLock());
        for (const auto& entry : *client->batchQueue()) {
            auto command = CloudServiceCommand::read2Cmd(entry->fileName().value_or(""));
            ASSERT_TRUE(command);
            const auto& input = *command->inputParameter();
            const std::string shown = input.displayName().value_or("");
            extensions.push_back(shown.substr(shown.size() - 3));
            EXPECT_EQ(command->userInfo(), PhotoViewController::kUploadType);
            // An upload without a creation date makes at() throw and so fails the test.
            dates.push_back(input.cmdOption()->at(CommandOptionKey::kCreationDate));
        }
    }
    // The exports may finish in any order, so the extensions are sorted and the dates are searched
    // as a set; no place in the queue is assumed.
    std::sort(extensions.begin(), extensions.end());
    EXPECT_EQ(extensions, (std::vector<std::string>{"jpg", "jpg", "mov"}));
    const auto has = [&](const char* piece) {
        return std::any_of(dates.begin(), dates.end(), [&](const std::string& d) { return d.find(piece) != std::string::npos; });
    };
    EXPECT_TRUE(has("May 2024"));
    EXPECT_TRUE(has("Jun 2024"));
    EXPECT_TRUE(binFiles().empty()) << "every export moved into the queue";
}

TEST_F(AlbumLibraryTest, ASignOutDuringThePickQueuesNothing) {
    pickEverything();
    // The picker is kept here because the album lets go of its own reference at the sign-out,
    // while the test goes on to look at it and tap in it.
    auto picker = album->libraryPicker();
    ASSERT_TRUE(picker);
    FrameHooks::runSignOutHooks();
    EXPECT_TRUE(picker->isWillBack());
    EXPECT_FALSE(commonAppDelegate::config()->tmpQMTPickerController().lock());
    EXPECT_FALSE(album->libraryPicker());
    // The choice is confirmed after the sign-out, the moment in which a finished pick could still
    // put files into the queue of an account that has left.
    tapBarItem(grid()->navigationItem()->rightBarButtonItem());
    // The waits and the drain give a late export time to arrive. Without them the queue would be
    // empty just because it was looked at too early.
    TestInput::wait(2.0);
    ns::dispatch::drainGlobalQueues();
    TestInput::wait(1.0);
    EXPECT_TRUE(queuedUploads().empty());
    EXPECT_TRUE(binFiles().empty());
}

}  // namespace
}  // namespace mediatest
