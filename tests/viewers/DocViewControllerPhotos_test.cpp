// The form viewer's photo operations on screen: the photo picker opened as a popover under the
// bar, its first tap putting the picture into the form (and leaving no exported file), and its
// cancel changing nothing; the camera's shot going into the form while the package is kept
// under it, and the alerts without a camera and with its access refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes/data/AppConfig.h"
#include "Classes/data/AppDelegateShared.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/data/Settings.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHViewController.h"
#include "Classes/viewers/DocViewController.h"
#include "Classes/viewers/Kolbrand.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/photos/LibraryPicture.h"
#include "platform/uikit/controllers/ApplicationDriver.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controllers/Window.h"
#include "tests/media/PickerTestSupport.h"
#include "tests/platform/photos/PhotoFixtures.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A form package "survey.ehtml" in the temporary store, shown by the viewer in its navigation
// controller over a window; a photo library with one album of one picture.
class FormPhotoTest : public ::testing::Test, public pickertest::PickerDriver {
protected:
    void SetUp() override {
        ui::ApplicationDriver::reset();
        SafeModalViewControllerPresenter::resetForTesting();
        ns::FileManager::setHomeDirectory(home_.str());
        delegate_ = std::make_shared<AppDelegateShared>();
        delegate_->setConfig(std::make_shared<AppConfig>());
        delegate_->setSettings(std::make_shared<Settings>());
        commonAppDelegate::setObject(delegate_);
        root_ = std::make_shared<VHViewController>();
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        delegate_->setWindow(window_);

        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, ui::PermissionSetting::Allow);
        photofixtures::write(home_.path() / "library" / "Site" / "gate.jpg", photofixtures::jpeg(160, 120));
        photos::PhotoLibrary::setFolder((home_.path() / "library").string());

        const fs::path source = home_.path() / "scratch" / "survey";
        photofixtures::write(source / "survey.html", std::string("<html></html>"));
        photofixtures::write(source / "data" / "ehtml.xml",
                             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><pagephotosrc></pagephotosrc></root>"));
        const std::string package = Path::fullPathOfTempFile("survey.ehtml", std::nullopt);
        Kolbrand::encodezipFromPath(source.string(), package, true);
        commonAppDelegate::settings()->setLocalPathOfCurrentFile(package);
        viewer_ = DocViewController::initWithDisplayName("survey.ehtml", "/FILE/t/survey.ehtml", "1", true, false, false);
        ASSERT_TRUE(viewer_->formFolder());
        root_->presentViewController(std::make_shared<ui::NavigationController>(viewer_), false, {});
        settle();
    }
    void TearDown() override {
        settle();
        photos::PhotoLibrary::setFolder("");
        ui::DevicePermissions::reset();
        ui::ImagePickerController::setCameraFolder("");
        viewer_.reset();
        SafeModalViewControllerPresenter::resetForTesting();
        commonAppDelegate::setObject(nullptr);
        window_.reset();
        root_.reset();
        ui::ApplicationDriver::reset();
        ns::FileManager::setHomeDirectory("");
    }

    // The picker the viewer shows, driven once its album list is up.
    void openPicker() {
        viewer_->openLocalImagesLoad();
        driven = viewer_->photoPicker();
        ASSERT_TRUE(driven);
        ASSERT_NO_FATAL_FAILURE(waitForAlbumList());
    }
    std::string photoName() const {
        const std::string data = readText(fs::path(*viewer_->formFolder()) / "data" / "ehtml.xml");
        const auto start = data.find("<pagephotosrc>") + 14;
        return data.substr(start, data.find("</pagephotosrc>") - start);
    }

    testsupport::TempDir home_;
    ns::ScopedClock clock_{std::make_shared<ns::ManualClock>()};
    std::shared_ptr<AppDelegateShared> delegate_;
    std::shared_ptr<VHViewController> root_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<DocViewController> viewer_;
};

TEST_F(FormPhotoTest, TheFirstPickedPicturePutsItselfIntoTheForm) {
    ASSERT_NO_FATAL_FAILURE(openPicker());
    EXPECT_EQ(driven->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    auto popover = driven->popoverPresentationController();
    EXPECT_EQ(popover->sourceView(), viewer_->view());
    EXPECT_EQ(popover->sourceRect(), (cg::Rect{0, 0, viewer_->view()->bounds().width(), 110}));
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirection::Up);
    EXPECT_EQ(commonAppDelegate::config()->tmpQMTPickerController().lock(), driven);

    ASSERT_NO_FATAL_FAILURE(openAlbum("Site"));
    ASSERT_NO_FATAL_FAILURE(tapItem(0));
    ASSERT_TRUE(waitFor([&] { return !photoName().empty(); }));
    settle();
    const fs::path photo = fs::path(*viewer_->formFolder()) / photoName();
    auto picture = photos::decodePicture(ns::FileManager::readFile(photo.string()).value_or(ns::Data{}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 160);
    EXPECT_TRUE(photofixtures::redLeftBlueRight(*picture));
    // The picker is gone, and so is the file it exported.
    EXPECT_FALSE(viewer_->photoPicker());
    EXPECT_FALSE(commonAppDelegate::config()->tmpQMTPickerController().lock());
    EXPECT_TRUE(binFiles().empty());
}

TEST_F(FormPhotoTest, CancellingThePickerChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(openPicker());
    ASSERT_NO_FATAL_FAILURE(tapBarItem(albumList()->navigationItem()->rightBarButtonItem()));
    EXPECT_FALSE(viewer_->photoPicker());
    EXPECT_EQ(photoName(), "");
    EXPECT_FALSE(viewer_->navigationController()->presentedViewController());
}

TEST_F(FormPhotoTest, AShotOfTheCameraGoesIntoTheFormAndThePackageStaysMeanwhile) {
    photofixtures::write(home_.path() / "camera" / "a.jpg", photofixtures::jpeg(120, 90));
    ui::ImagePickerController::setCameraFolder((home_.path() / "camera").string());
    ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, ui::PermissionSetting::Allow);
    viewer_->openLocalCamera();
    settle();
    auto camera = std::dynamic_pointer_cast<ui::ImagePickerController>(
        viewer_->navigationController()->presentedViewController());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->sourceType(), ui::ImagePickerControllerSourceType::Camera);
    EXPECT_EQ(camera->videoQuality(), ui::ImagePickerControllerQualityType::Type640x480);
    EXPECT_EQ(camera->cameraCaptureMode(), ui::ImagePickerControllerCameraCaptureMode::Photo);
    EXPECT_TRUE(viewer_->isEnterPhoto());
    EXPECT_TRUE(fs::exists(viewer_->localPath()));

    ASSERT_TRUE(testsupport::serveUntil([&] { return camera->currentPicture() != nullptr; }));  // the lens's picture
    ui::TestInput::tap(camera->shutterButton());
    settle();
    EXPECT_FALSE(viewer_->isEnterPhoto());
    EXPECT_FALSE(viewer_->navigationController()->presentedViewController());
    ASSERT_FALSE(photoName().empty());
    auto picture = photos::decodePicture(
        ns::FileManager::readFile((fs::path(*viewer_->formFolder()) / photoName()).string()).value_or(ns::Data{}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 120);
}

TEST_F(FormPhotoTest, WithoutACameraOrItsAccessTheViewerSaysSo) {
    const struct {
        const char* name;
        bool hasCamera;
        ui::PermissionSetting access;
        const char* title;
        const char* message;
    } cases[] = {
        {"no camera", false, ui::PermissionSetting::Allow, "title_error", "word_camera_not_exist"},
        {"denied", true, ui::PermissionSetting::Deny, nullptr, "messgae_privacy_camera_setting"},
        {"restricted", true, ui::PermissionSetting::Restricted, nullptr, "messgae_privacy_camera_setting"},
    };
    photofixtures::write(home_.path() / "camera" / "a.jpg", photofixtures::jpeg(120, 90));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ImagePickerController::setCameraFolder(c.hasCamera ? (home_.path() / "camera").string() : "");
        ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, c.access);
        viewer_->openLocalCamera();
        settle();
        auto alert = ui::ScreenInspector::currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, c.title ? ns::localizedString(c.title) : "");
        EXPECT_EQ(alert->message, ns::localizedString(c.message));
        EXPECT_FALSE(viewer_->isEnterPhoto());
        ASSERT_TRUE(ui::ScreenInspector::tapButton(alert->buttons.front().title));
        settle();
    }
}

}  // namespace
