// The camera screen over a capture folder: which sources and media types the device offers,
// photos that follow the folder's pictures in name order, a movie recorded with the running
// clock and handed over as a complete copy, Cancel, and the owner's views above the preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/TestInput.h"
#include "tests/platform/uikit_controllers/ControllerTestSupport.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/TempDir.h"

namespace {

using ui::ImagePickerController;
using ui::ImagePickerControllerCameraCaptureMode;
using ui::ImagePickerControllerSourceType;

// Runs the camera picker against a temporary folder that stands in for the device's camera, and
// checks what reaches its delegate. The fixture fills the folder, points the picker class at it
// and shows an owner controller; a test then presents a picker, waits for the decoded picture,
// taps the shutter or Cancel, and reads the results this delegate recorded. The camera folder, the
// home directory and the library flag are static settings shared by all pickers, so they are set
// before a picker is made and put back afterwards.
struct ImagePickerRecordingDelegate : ui::ImagePickerControllerDelegate {
    std::vector<ui::ImagePickerMediaInfo> results;
    std::vector<bool> fileCompleteAtCall;
    int cancels = 0;
    std::string expectedMovie;
    void imagePickerController(ImagePickerController&, const ui::ImagePickerMediaInfo& info) override {
        results.push_back(info);
        // Photos carry no URL, so only movies add an entry. The comparison is made inside the
        // call, because a check after it would also pass for a file that was completed late.
        if (!info.mediaURL.empty())
            fileCompleteAtCall.push_back(ns::FileManager::readFile(info.mediaPath()) ==
                                         ns::FileManager::readFile(expectedMovie));
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
};

ns::Data solidPicture(int w, int h, cg::Pixel colour, bool jpeg) {
    auto bitmap = std::make_shared<cg::Bitmap>(w, h, cg::PixelFormat::RGB24);
    bitmap->fill(colour);
    return jpeg ? *bitmap->jpegData(0.95) : *bitmap->pngData();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// can be read as soon as this returns.
void writeFile(const std::filesystem::path& path, const ns::Data& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The two colours differ by 230 in red and 60 in green, so the tolerance of 12 that absorbs JPEG
// loss cannot mistake one for the other.
const cg::Pixel kGreen{20, 200, 40, 255};
const cg::Pixel kOrange{250, 140, 10, 255};

class ImagePickerControllerTest : public testsupport::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ns::FileManager::setHomeDirectory(home.str());
        // The names fix the order of the shots, a before b, and the two formats make both decoders
        // run.
        writeFile(camera / "a-green.png", solidPicture(160, 120, kGreen, false));
        writeFile(camera / "b-orange.jpg", solidPicture(160, 120, kOrange, true));
        // Neither a picture nor a movie: the shots must pass over it, which the green, orange,
        // green sequence shows.
        writeFile(camera / "notes.txt", ns::Data{'x'});
        const std::string movie = "\0\0\0\x10" "ftypqt  \0\0\0\0" + std::string(3000, 'm');
        writeFile(camera / "clip.mov", ns::Data(movie.begin(), movie.end()));
        ImagePickerController::setCameraFolder(camera.str());
        delegate->expectedMovie = (camera / "clip.mov").string();
        // This controller becomes the window's root, from which presentCamera presents.
        show(make("owner"));
    }
    // The settings are static and outlive the fixture object, so they are reset here, while the
    // temporary folders, being members, still exist.
    void TearDown() override {
        ImagePickerController::setCameraFolder("");
        ns::FileManager::setHomeDirectory("");
        ControllerTest::TearDown();
    }
    std::shared_ptr<ImagePickerController> presentCamera(std::vector<std::string> types) {
        auto picker = ImagePickerController::make();
        picker->setSourceType(ImagePickerControllerSourceType::Camera);
        picker->setMediaTypes(types);
        picker->setDelegate(delegate);
        window->rootViewController()->presentViewController(picker, false);
        finishAnimations();
        // Only a picker that offers images is waited for. The check is an EXPECT because ASSERT
        // needs a function that returns void; after a failure the picker is still returned.
        if (std::find(types.begin(), types.end(), ui::kMediaTypeImage) != types.end()) {
            EXPECT_TRUE(lensReady(*picker));
        }
        return picker;
    }
    // The lens's picture decoded (off the main thread): the preview shows it, the shutter takes it.
    static bool lensReady(ImagePickerController& picker) {
        // Both conditions count: a tap needs the enabled shutter, and a comparison with the
        // preview needs the picture.
        return testsupport::serveUntil([&] { return picker.currentPicture() && picker.shutterButton()->isEnabled(); });
    }
    // Writes a picture only when the environment names a folder, so an ordinary run leaves no
    // files. A failed ASSERT here ends this helper, not the test that called it.
    void writeSnapshot(const char* name) {
        const char* dir = std::getenv("UI_SNAPSHOT_DIR");
        if (!dir) return;
        auto png = window->snapshotImage()->pngData();
        ASSERT_TRUE(png);
        writeFile(std::filesystem::path(dir) / name, *png);
    }
    // Looks at the centre pixel only, (80, 60) for a 160 by 120 picture. A null image gives false,
    // so a passing check also proves that there is an image.
    static bool near(const ui::ImagePtr& image, cg::Pixel colour) {
        return image && image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2).near(colour, 12);
    }

    testsupport::TempDir camera;
    testsupport::TempDir home;
    // Shared by every picker of one test, so results add up across two camera screens and can
    // still be read after a picker is dismissed.
    std::shared_ptr<ImagePickerRecordingDelegate> delegate = std::make_shared<ImagePickerRecordingDelegate>();
};

TEST_F(ImagePickerControllerTest, TheCameraIsThereWhileItsFolderHoldsPicturesOrAMovie) {
    testsupport::TempDir picturesOnly, movieOnly, empty;
    // The upper-case extension must count as a picture too.
    writeFile(picturesOnly / "one.JPG", solidPicture(8, 8, kGreen, true));
    // A hundred equal bytes are no playable movie, yet the folder must offer movies: the name
    // decides, not the content.
    writeFile(movieOnly / "take.mp4", ns::Data(100, 'm'));
    // An empty type list also stands for an unavailable source, so each row checks both questions.
    // A missing folder must answer like an empty one, without an error.
    struct Case {
        std::string folder;
        std::vector<std::string> cameraTypes;
    } cases[] = {
        {camera.str(), {ui::kMediaTypeImage, ui::kMediaTypeMovie}},
        {picturesOnly.str(), {ui::kMediaTypeImage}},
        {movieOnly.str(), {ui::kMediaTypeMovie}},
        {empty.str(), {}},
        {(empty / "missing").string(), {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ImagePickerController::setCameraFolder(c.folder);
        // Vectors compare in order, so images must be listed before movies.
        EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerControllerSourceType::Camera),
                  c.cameraTypes);
        EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera),
                  !c.cameraTypes.empty());
        // The library sources follow the device's library, whatever the camera holds.
        for (bool library : {false, true}) {
            ImagePickerController::setPhotoLibraryAvailable(library);
            for (auto source : {ImagePickerControllerSourceType::PhotoLibrary,
                                ImagePickerControllerSourceType::SavedPhotosAlbum}) {
                EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(source), library);
                EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(source).size(), library ? 2u : 0u);
            }
            // Asked again inside the loop, to show that switching the library on or off leaves the
            // camera's answer alone.
            EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType::Camera),
                      !c.cameraTypes.empty());
        }
        // The loop ends with the library switched on, and the flag is static; without this, later
        // tests would inherit it.
        ImagePickerController::setPhotoLibraryAvailable(false);
    }
}

TEST_F(ImagePickerControllerTest, ConsecutivePhotosFollowTheFolderInNameOrder) {
    auto picker = presentCamera({ui::kMediaTypeImage});
    EXPECT_FALSE(picker->modeSwitch()) << "one media type: no switch";
    EXPECT_TRUE(near(picker->previewView()->image(), kGreen));
    // Three shots over two pictures, so the third has to wrap round to the first.
    for (int shot = 0; shot < 3; ++shot) {
        // Each shot turns the shutter off until the next picture is decoded; a tap made without
        // this wait could meet a disabled button.
        ASSERT_TRUE(lensReady(*picker));
        ui::TestInput::tap(picker->shutterButton());
    }
    ASSERT_EQ(delegate->results.size(), 3u);
    EXPECT_EQ(delegate->results[0].mediaType, ui::kMediaTypeImage);
    EXPECT_TRUE(delegate->results[0].mediaURL.empty());
    EXPECT_TRUE(near(delegate->results[0].originalImage, kGreen));
    EXPECT_TRUE(near(delegate->results[1].originalImage, kOrange));
    // After the last picture the first comes again.
    EXPECT_TRUE(near(delegate->results[2].originalImage, kGreen));
    // The full width of the file's picture, not a size fitted to the preview.
    EXPECT_EQ(delegate->results[0].originalImage->pixelWidth(), 160);
    // The preview shows what the next shot takes.
    ASSERT_TRUE(lensReady(*picker));
    // Three shots are taken, so the next is index 3, and 3 modulo 2 pictures gives 1, the orange
    // one.
    EXPECT_TRUE(near(picker->previewView()->image(), kOrange));
    // The picker stays up: the delegate dismisses it.
    EXPECT_EQ(window->rootViewController()->presentedViewController(), picker);
    EXPECT_EQ(delegate->cancels, 0);

    // The next camera screen goes on from the last shot, so every picture can be reached.
    picker->dismissViewController(false);
    finishAnimations();
    // A new picker object, so the position in the folder cannot be kept in the picker instance.
    auto again = presentCamera({ui::kMediaTypeImage});
    EXPECT_TRUE(near(again->previewView()->image(), kOrange));
    ui::TestInput::tap(again->shutterButton());
    ASSERT_EQ(delegate->results.size(), 4u);
    EXPECT_TRUE(near(delegate->results[3].originalImage, kOrange));
}

// The source's pictures come from outside: the lens's picture is decoded off the main thread, the
// preview black and the shutter off until it comes; after a shot, until the next one comes.
TEST_F(ImagePickerControllerTest, ThePreviewAndTheShutterWaitForTheLenssPicture) {
    auto picker = ImagePickerController::make();
    picker->setSourceType(ImagePickerControllerSourceType::Camera);
    picker->setDelegate(delegate);
    // Asking for the view loads it without presenting it. Nothing waits between here and the next
    // checks, so they see the state before the picture arrives.
    picker->view();
    EXPECT_FALSE(picker->previewView()->image());
    EXPECT_FALSE(picker->shutterButton()->isEnabled());
    // With no picture ready the call is refused and reports false; the single result counted at
    // the end shows that it delivered nothing.
    EXPECT_FALSE(picker->takePicture());
    ASSERT_TRUE(lensReady(*picker));
    EXPECT_TRUE(near(picker->previewView()->image(), kGreen));
    ASSERT_TRUE(picker->takePicture());
    EXPECT_FALSE(picker->previewView()->image()) << "the next picture is being decoded";
    EXPECT_FALSE(picker->shutterButton()->isEnabled());
    ASSERT_TRUE(lensReady(*picker));
    EXPECT_TRUE(near(picker->previewView()->image(), kOrange));
    ASSERT_EQ(delegate->results.size(), 1u);
    EXPECT_TRUE(near(delegate->results[0].originalImage, kGreen));
}

TEST_F(ImagePickerControllerTest, AMovieIsRecordedWithARunningClockAndHandedOverComplete) {
    auto picker = presentCamera({ui::kMediaTypeImage, ui::kMediaTypeMovie});
    ASSERT_TRUE(picker->modeSwitch());
    EXPECT_TRUE(picker->clockLabel()->isHidden());
    // As in UIKit, setting the index in code sends no action, so the event a user's tap would
    // cause is sent by hand.
    picker->modeSwitch()->setSelectedSegmentIndex(1);
    picker->modeSwitch()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_EQ(picker->cameraCaptureMode(), ImagePickerControllerCameraCaptureMode::Video);
    EXPECT_FALSE(picker->clockLabel()->isHidden());

    ui::TestInput::tap(picker->shutterButton());
    ASSERT_TRUE(picker->isRecording());
    EXPECT_FALSE(picker->modeSwitch()->isEnabled()) << "no switching while recording";
    // The extra 0.2 seconds put the check safely between two ticks: the seventh has passed and the
    // eighth is still to come.
    ui::TestInput::wait(7.2);
    EXPECT_EQ(picker->clockLabel()->text(), "00:00:07");
    writeSnapshot("camera-recording.png");
    ui::TestInput::tap(picker->shutterButton());
    EXPECT_FALSE(picker->isRecording());
    EXPECT_EQ(picker->clockLabel()->text(), "00:00:00");

    ASSERT_EQ(delegate->results.size(), 1u);
    // A copy, not a reference: the second recording appends to the vector, which may reallocate
    // and leave a reference dangling.
    const auto movie = delegate->results[0];
    EXPECT_EQ(movie.mediaType, ui::kMediaTypeMovie);
    EXPECT_FALSE(movie.originalImage);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(movie.mediaURL.rfind("file://", 0), 0u);
    // The added slash keeps a sibling folder whose name merely begins the same way from matching.
    EXPECT_EQ(movie.mediaPath().rfind(ns::FileManager::temporaryDirectory() + "/", 0), 0u);
    // One entry that is true: the delegate was handed exactly one movie, and its bytes equalled
    // the source's during the call.
    EXPECT_EQ(delegate->fileCompleteAtCall, std::vector<bool>{true});

    // A second recording is a new copy: the delegate owns (and may move) the first.
    ui::TestInput::tap(picker->shutterButton());
    ui::TestInput::tap(picker->shutterButton());
    ASSERT_EQ(delegate->results.size(), 2u);
    EXPECT_NE(delegate->results[1].mediaPath(), movie.mediaPath());
    EXPECT_TRUE(ns::FileManager::fileExists(movie.mediaPath()));
}

TEST_F(ImagePickerControllerTest, CancelEndsARecordingWithoutAMovie) {
    auto picker = presentCamera({ui::kMediaTypeMovie});
    // With movies as the only type, the picker starts in video mode without anyone choosing it.
    EXPECT_EQ(picker->cameraCaptureMode(), ImagePickerControllerCameraCaptureMode::Video);
    ui::TestInput::tap(picker->shutterButton());
    ASSERT_TRUE(picker->isRecording());
    ui::TestInput::tap(picker->cancelButton());
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_FALSE(picker->isRecording());
    EXPECT_TRUE(delegate->results.empty());
    // A folder that cannot be listed counts as empty, so the check passes whether it was never
    // made or holds nothing; a leftover copy fails it.
    EXPECT_TRUE(ns::FileManager::contentsOfDirectory(ns::FileManager::temporaryDirectory()).value_or(
                    std::vector<std::string>{})
                    .empty());
}

TEST_F(ImagePickerControllerTest, TheOwnersViewsLieAbovePreviewAndControls) {
    auto picker = presentCamera({ui::kMediaTypeImage, ui::kMediaTypeMovie});
    // A save bar across the bottom, over the controls, as the album puts it there.
    const cg::Rect bounds = picker->view()->bounds();
    auto bar = std::make_shared<ui::View>(cg::Rect(0, bounds.size.height - 72, bounds.size.width, 72));
    bar->setBackgroundColor(ui::Color::rgb255(0, 90, 200));
    bar->setTag(3333);
    picker->view()->addSubview(bar);
    finishAnimations();
    writeSnapshot("camera-with-save-bar.png");

    auto shot = picker->view()->snapshotImage(1.0);
    ASSERT_TRUE(shot);
    // Pixels per point, taken from the picture itself, so that the lambda below can be given
    // positions in points.
    const double scale = shot->pixelWidth() / bounds.size.width;
    auto at = [&](double x, double y) {
        return shot->pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // 30 points above the bottom edge lies inside the 72-point bar. The bar is a flat colour with
    // no JPEG loss, so a tolerance of 4 is enough.
    EXPECT_TRUE(at(bounds.size.width / 2, bounds.size.height - 30).near(cg::Pixel{0, 90, 200, 255}, 4))
        << "the owner's bar covers the shutter";
    EXPECT_TRUE(at(bounds.size.width / 2, bounds.size.height / 2).near(kGreen, 12)) << "the preview shows the picture";
    // Taps on the bar do not reach the shutter below it.
    ui::TestInput::tap(bar);
    // The other tests read a photo straight after the tap, with no wait, so an empty list here
    // means that no shot was taken.
    EXPECT_TRUE(delegate->results.empty());
}

}  // namespace
