// The contact editor's card photo driven as a user would, against the emulator signed in as ann:
// the album button by every photo-library permission (the permission prompt answered on screen),
// the photo picker popping over from it with one item, the picker's answers (a picture, nothing,
// a movie, damaged data, a picture too large), the camera button by the camera's presence and
// permission, the camera screen's shutter and Cancel, the rotate and remove buttons, and the
// photo saved with the contact and shown again. The camera screen, the permission prompt and
// cards with bands are rendered to PNGs under UI_SNAPSHOT_DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "Classes/data/AppConfig.h"
#include "Classes/phonebook/ContactCardImage.h"
#include "CloudServiceSDK/CloudService/NSDataExtension.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/DevicePermissions.h"
#include "platform/uikit/controllers/ImagePickerController.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "tests/media/PickerTestSupport.h"
#include "tests/phonebook/ContactEditorTestSupport.h"
#include "tests/support/JpegQuality.h"
#include "tests/support/RunLoopTurn.h"
#include "tests/support/TempDir.h"

namespace {

using phonetest::ContactEditorFlows;
using Lines = std::vector<std::string>;
using ui::AuthorizationStatus;
using ui::PermissionSetting;

bool isReddish(const cg::Pixel& p) { return p.r > 130 && p.b < 110; }
bool isBluish(const cg::Pixel& p) { return p.b > 130 && p.r < 110; }

// A w x h picture whose top quarter is red and the rest blue, shown with that orientation.
ui::ImagePtr cardPicture(int w, int h, ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
    auto image = ui::Image::render(cg::Size(w, h), 1.0, true, [&](cg::Context& ctx) {
        ctx.setFillColor(ui::Color::rgba(0.1, 0.1, 0.85, 1));
        ctx.fillRect(cg::Rect(0, 0, w, h));
        ctx.setFillColor(ui::Color::rgba(0.85, 0.1, 0.1, 1));
        ctx.fillRect(cg::Rect(0, 0, w, h / 4.0));
    });
    return image->withOrientation(orientation);
}

// Whether the red quarter lies along the top or along the left edge of the picture as drawn.
bool redOnTop(const ui::Image& image) {
    return isReddish(image.pixelAt(image.pixelWidth() / 2, 1)) &&
           isBluish(image.pixelAt(image.pixelWidth() / 2, image.pixelHeight() - 2));
}
bool redOnLeft(const ui::Image& image) {
    return isReddish(image.pixelAt(1, image.pixelHeight() / 2)) &&
           isBluish(image.pixelAt(image.pixelWidth() - 2, image.pixelHeight() / 2));
}

void writeBytes(const std::filesystem::path& path, const ns::Data& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ContactPhotoFlows : public ContactEditorFlows, public pickertest::PickerDriver {
protected:
    void SetUp() override {
        ContactEditorFlows::SetUp();
        ui::DevicePermissions::reset();
        photos::PhotoLibrary::setFolder(library.str());
        ui::ImagePickerController::setCameraFolder(camera.str());
        ui::ScreenInspector::clearAlertLog();
    }
    void TearDown() override {
        photos::PhotoLibrary::setFolder("");
        ui::ImagePickerController::setCameraFolder("");
        ui::DevicePermissions::reset();
        ContactEditorFlows::TearDown();
    }
    static void settle() { ContactEditorFlows::settle(); }
    using ContactEditorFlows::tapItem;
    using pickertest::PickerDriver::tapItem;
    // The editor of a new contact of ann's named Sato (with the photo text, when given).
    std::shared_ptr<PhoneBookEditController> openSato(const std::string& photo = "") {
        addContact("Sato", "さとう", photo.empty() ? "" : phonetest::child("image", phonetest::markup(photo)));
        show();
        enter();
        return openContact("Sato");
    }
    static std::shared_ptr<ui::Button> photoButton(PhoneBookEditController& editor, std::size_t index) {
        return std::dynamic_pointer_cast<ui::Button>(editor.photoItems().at(index)->customView());
    }
    // A tap on one of the four photo buttons (rotate, album, camera, remove).
    void tapPhotoButton(PhoneBookEditController& editor, std::size_t index) {
        tapItem(editor, editor.photoItems().at(index));
    }
    static std::string alertLine() {
        const auto alert = ui::ScreenInspector::currentAlert();
        return alert ? alert->title + " / " + alert->message : std::string("(none)");
    }
    // Waits for an alert and closes it with its only button; its title and message.
    std::string takeAlert() {
        EXPECT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
        const std::string line = alertLine();
        if (auto alert = ui::ScreenInspector::currentAlert(); alert && !alert->buttons.empty())
            ui::ScreenInspector::tapButton(alert->buttons.front().title);
        settle();
        return line;
    }
    static std::string errorLine(const char* message) { return L("title_error") + " / " + L(message); }
    // The photo picker on screen, once the album list has loaded.
    bool pickerShown(PhoneBookEditController& editor) {
        if (!waitUntil([&] { return editor.photoPicker() && editor.presentedViewController() == editor.photoPicker(); }))
            return false;
        driven = editor.photoPicker();
        return true;
    }

    testsupport::TempDir library;
    testsupport::TempDir camera;
};

TEST_F(ContactPhotoFlows, TheAlbumButtonByEveryPermissionOfThePhotoLibrary) {
    writeBytes(library / "Cards" / "card.png", *cardPicture(60, 100)->pngData());
    auto editor = openSato();
    ASSERT_TRUE(editor);
    struct Case {
        const char* what;
        PermissionSetting setting;
        const char* promptAnswer;  // the prompt's button, or none when no prompt shows
        bool library;
        const char* alert;  // the refusal's message, or none when the picker opens
    };
    const std::vector<Case> cases = {
        {"asked and allowed", PermissionSetting::Ask, "permission_allow", true, nullptr},
        {"asked and refused", PermissionSetting::Ask, "permission_dont_allow", true, "message_album_not_exist"},
        {"restricted: asked, not granted", PermissionSetting::Restricted, nullptr, true, "message_album_not_exist"},
        {"denied before", PermissionSetting::Deny, nullptr, true, "messgae_load_image_setting"},
        {"allowed", PermissionSetting::Allow, nullptr, true, nullptr},
        {"limited", PermissionSetting::Limited, nullptr, true, nullptr},
        {"no photo library", PermissionSetting::Allow, nullptr, false, "message_album_not_exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::DevicePermissions::reset();
        ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, c.setting);
        photos::PhotoLibrary::setFolder(c.library ? library.str() : "");
        tapPhotoButton(*editor, 1);
        if (c.promptAnswer) {
            ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
            EXPECT_EQ(ui::ScreenInspector::currentAlert()->title, L("permission_prompt_title_photos"));
            if (std::string(c.promptAnswer) == "permission_allow") snapshot(*window, "contact_photo_permission.png");
            ASSERT_TRUE(ui::ScreenInspector::tapButton(L(c.promptAnswer)));
            settle();
        }
        if (c.alert) {
            EXPECT_EQ(takeAlert(), errorLine(c.alert));
            EXPECT_FALSE(editor->photoPicker());
            EXPECT_FALSE(editor->presentedViewController());
        } else {
            ASSERT_TRUE(pickerShown(*editor));
            ASSERT_NO_FATAL_FAILURE(waitForAlbumList());
            // One item, in a 320 x 480 popover from the album button, arrow up; the popover flag
            // lowered again; held for a forced sign-out.
            auto picker = editor->photoPicker();
            EXPECT_EQ(picker->maxSelectedCount(), 1);
            EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
            EXPECT_EQ(picker->preferredContentSize(), cg::Size(320, 480));
            EXPECT_EQ(picker->popoverPresentationController()->barButtonItem(), editor->buttonAlbum());
            EXPECT_EQ(picker->popoverPresentationController()->permittedArrowDirections(),
                      ui::PopoverArrowDirection::Up);
            EXPECT_FALSE(config_->isOpenUIPopoverController());
            EXPECT_EQ(config_->tmpQMTPickerController().lock(), picker);
            // Cancel: dismissed, nothing changed.
            picker->cancelImagePicker();
            settle();
            EXPECT_FALSE(editor->photoPicker());
            EXPECT_FALSE(config_->tmpQMTPickerController().lock());
            EXPECT_FALSE(editor->presentedViewController());
        }
        EXPECT_FALSE(editor->cardImageChanged());
        EXPECT_FALSE(editor->cardImage());
    }
    editor->alertViewTag(0, 0);
    settle();
}

TEST_F(ContactPhotoFlows, APickedPhotoIsRotatedSavedAndShownAgainThenRemoved) {
    ui::DevicePermissions::setSetting(ui::DeviceResource::PhotoLibrary, PermissionSetting::Ask);
    writeBytes(library / "Cards" / "card.png", *cardPicture(60, 100)->pngData());
    auto editor = openSato();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->cardImage());  // the placeholder
    // Rotating the placeholder changes nothing: it is no photo.
    tapPhotoButton(*editor, 0);
    EXPECT_FALSE(editor->cardImageChanged());

    tapPhotoButton(*editor, 1);
    ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
    ASSERT_TRUE(ui::ScreenInspector::tapButton(L("permission_allow")));
    ASSERT_TRUE(pickerShown(*editor));
    ASSERT_NO_FATAL_FAILURE(waitForAlbumList());
    ASSERT_NO_FATAL_FAILURE(openAlbum("Cards"));
    tapItem(0);  // one item: the first tap finishes
    ASSERT_TRUE(waitUntil([&] { return editor->cardImageChanged(); }));
    settle();
    EXPECT_FALSE(editor->presentedViewController());
    EXPECT_FALSE(editor->photoPicker());
    EXPECT_TRUE(binFiles().empty()) << "the exported file is not kept";

    // The portrait lies in landscape: its top to the left; the card shows it between bands.
    auto photo = editor->cardImage();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), 100);
    EXPECT_EQ(photo->pixelHeight(), 60);
    EXPECT_TRUE(redOnLeft(*photo));
    auto shown = editor->cardPicBtn()->image();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelWidth(), 108);
    EXPECT_EQ(shown->pixelHeight(), 60);
    EXPECT_TRUE(shown->pixelAt(2, 30).near(cg::Pixel{255, 255, 255, 255}, 2));
    snapshot(*window, "contact_photo_picked.png");

    // Rotate: a quarter turn clockwise, the top back on top; the card redrawn.
    tapPhotoButton(*editor, 0);
    photo = editor->cardImage();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->pixelWidth(), 60);
    EXPECT_EQ(photo->pixelHeight(), 100);
    EXPECT_TRUE(redOnTop(*photo));
    ASSERT_TRUE(editor->cardPicBtn()->image());
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelWidth(), 180);
    EXPECT_EQ(editor->cardPicBtn()->image()->pixelHeight(), 100);
    snapshot(*window, "contact_photo_rotated.png");

    // Save: PUT with the new image text, the turned photo.
    server_->server().clearRequests();
    tapItem(*editor, editor->saveItem());
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    ASSERT_TRUE(waitUntil([this] { return !writes().empty(); }));
    const std::string key = editor->phoneInfo()->keyid().value_or("");
    EXPECT_EQ(writes(), Lines{"PUT /PHONEBOOK/" + key});
    const auto storedText = stored(key, "image");
    ASSERT_TRUE(storedText);
    std::string text;
    for (std::size_t at = 0; at < storedText->size(); ++at) {
        if (storedText->compare(at, 5, "&#13;") == 0) {
            text += '\r';
            at += 4;
        } else {
            text += (*storedText)[at];
        }
    }
    // Stored at the smallest JPEG quality: the record stays small.
    const auto jpeg = dataWithBase64String(text);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(testsupport::jpegQualityOf(*jpeg), cg::codec::kLowestLibjpegQuality);
    const auto back = phonebook::decodeCardImage(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 60);
    EXPECT_EQ(back->pixelHeight(), 100);
    EXPECT_TRUE(redOnTop(*back));
    ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
    settle();

    // Opened again: the same photo.
    editor = openContact("Sato");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->cardImage());
    EXPECT_EQ(editor->cardImage()->pixelWidth(), 60);
    EXPECT_EQ(editor->cardImage()->pixelHeight(), 100);
    EXPECT_TRUE(redOnTop(*editor->cardImage()));

    // Remove: the placeholder card as it is; saved as no photo.
    tapPhotoButton(*editor, 3);
    EXPECT_FALSE(editor->cardImage());
    EXPECT_EQ(editor->cardPicBtn()->image(), ui::Image::named("cardimage"));
    server_->server().clearRequests();
    tapItem(*editor, editor->saveItem());
    ASSERT_TRUE(waitUntil([this] { return overlayDone() && !topEditor(); }));
    ASSERT_TRUE(waitUntil([this] { return !writes().empty(); }));
    EXPECT_EQ(writes(), Lines{"PUT /PHONEBOOK/" + key});
    EXPECT_EQ(stored(key, "image"), "");
    ASSERT_TRUE(waitUntil([this] { return overlayDone(); }));
    settle();
}

TEST_F(ContactPhotoFlows, ThePickersAnswersTakeOnlyAPictureThatCanBeRead) {
    auto editor = openSato();
    ASSERT_TRUE(editor);
    const std::filesystem::path exports = library / "exports";
    std::filesystem::create_directories(exports);
    auto item = [&](const char* name, const ns::Data& bytes, const char* type) {
        const auto path = exports / name;
        writeBytes(path, bytes);
        ns::Value::Dictionary entry;
        entry[QMTImagePickerController::kMediaTypeKey] = ns::Value(std::string(type));
        entry[QMTImagePickerController::kMediaURLKey] = ns::Value(path.string());
        return ns::Value(entry);
    };
    const char* photoType = QMTImagePickerController::kMediaTypePhoto;
    const auto jpeg = *cardPicture(100, 60)->jpegData(0.9);
    const std::string movie = std::string("\0\0\0\x14" "ftypqt  \0\0\0\0qt  ", 20) + std::string(300, 'm');
    // 16,385 pixels wide: beyond what a card can store.
    const ns::Data tooLarge = *cardPicture(16385, 2)->pngData();
    struct Case {
        const char* what;
        std::vector<ns::Value> answer;
        bool taken;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing chosen", {}, false});
    cases.push_back({"a movie", {item("walk.bin", ns::Data(movie.begin(), movie.end()), QMTImagePickerController::kMediaTypeVideo)}, false});
    cases.push_back({"a movie called a photo", {item("clip.bin", ns::Data(movie.begin(), movie.end()), photoType)}, false});
    cases.push_back({"damaged data", {item("half.bin", ns::Data(jpeg.begin(), jpeg.begin() + jpeg.size() / 3), photoType)}, false});
    cases.push_back({"too large", {item("huge.bin", tooLarge, photoType)}, false});
    ns::Value::Dictionary noFile;
    noFile[QMTImagePickerController::kMediaTypeKey] = ns::Value(std::string(photoType));
    cases.push_back({"an item without its file", {ns::Value(noFile)}, false});
    cases.push_back({"a picture", {item("card.bin", jpeg, photoType), item("second.bin", jpeg, photoType)}, true});
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(exports), {}), 6);
    auto picker = QMTImagePickerController::initImagePicker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::ScreenInspector::clearAlertLog();
        editor->qmtImagePickerController(*picker, c.answer);
        // The picked file is decoded off the main thread: the card takes it, or the alert says it
        // cannot be read, when the decode comes back.
        if (!c.answer.empty()) {
            ASSERT_TRUE(waitUntil([&] {
                return editor->cardImageChanged() || ui::ScreenInspector::currentAlert().has_value();
            }));
        }
        settle();
        EXPECT_EQ(editor->cardImageChanged(), c.taken);
        if (c.taken) {
            ASSERT_TRUE(editor->cardImage());
            EXPECT_EQ(editor->cardImage()->pixelWidth(), 100);
            EXPECT_TRUE(redOnTop(*editor->cardImage()));
            EXPECT_FALSE(ui::ScreenInspector::currentAlert());
        } else {
            EXPECT_FALSE(editor->cardImage());
            if (c.answer.empty()) {
                EXPECT_FALSE(ui::ScreenInspector::currentAlert());
            } else {
                EXPECT_EQ(takeAlert(), errorLine("message_image_not_readable"));
            }
        }
        // Every exported file of the answer is the editor's and goes.
        for (const auto& entry : c.answer) {
            const std::string path = entry[QMTImagePickerController::kMediaURLKey].stringValue();
            EXPECT_TRUE(path.empty() || !std::filesystem::exists(path)) << path;
        }
    }
    editor->alertViewTag(0, 0);
    settle();
}

TEST_F(ContactPhotoFlows, TheCameraButtonByThePresenceAndPermissionOfTheCamera) {
    writeBytes(camera / "IMG_0001.jpg", *cardPicture(100, 60)->jpegData(0.9));
    auto editor = openSato();
    ASSERT_TRUE(editor);
    struct Case {
        const char* what;
        bool hasCamera;
        std::optional<PermissionSetting> setting;  // none: the answer kept from the case before
        const char* promptAnswer;  // the permission prompt's button, or none when no prompt shows
        std::string alert;         // "" when the camera opens
    };
    const std::vector<Case> cases = {
        {"no camera", false, PermissionSetting::Allow, nullptr, errorLine("word_camera_not_exist")},
        {"restricted", true, PermissionSetting::Restricted, nullptr,
         " / " + L("messgae_privacy_camera_setting")},
        {"denied", true, PermissionSetting::Deny, nullptr, " / " + L("messgae_privacy_camera_setting")},
        {"asked and refused", true, PermissionSetting::Ask, "permission_dont_allow",
         " / " + L("messgae_privacy_camera_setting")},
        {"refusal kept", true, std::nullopt, nullptr, " / " + L("messgae_privacy_camera_setting")},
        {"asked and allowed", true, PermissionSetting::Ask, "permission_allow", ""},
        {"allowance kept", true, std::nullopt, nullptr, ""},
        {"allowed", true, PermissionSetting::Allow, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setting) ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, *c.setting);
        ui::ImagePickerController::setCameraFolder(c.hasCamera ? camera.str() : "");
        tapPhotoButton(*editor, 2);
        if (c.promptAnswer) {
            ASSERT_TRUE(waitUntil([] { return ui::ScreenInspector::currentAlert().has_value(); }));
            EXPECT_EQ(ui::ScreenInspector::currentAlert()->title, L("permission_prompt_title_camera"));
            EXPECT_FALSE(editor->cameraPicker()) << "the camera waits for the answer";
            ASSERT_TRUE(ui::ScreenInspector::tapButton(L(c.promptAnswer)));
            settle();
            if (c.alert.empty()) {
                ASSERT_TRUE(waitUntil([&] {
                    return editor->cameraPicker() &&
                           editor->presentedViewController() == editor->cameraPicker();
                }));
                settle();
            }
        }
        if (!c.alert.empty()) {
            EXPECT_EQ(takeAlert(), c.alert);
            EXPECT_FALSE(editor->presentedViewController());
            continue;
        }
        auto cameraScreen = std::dynamic_pointer_cast<ui::ImagePickerController>(editor->presentedViewController());
        ASSERT_TRUE(cameraScreen);
        EXPECT_EQ(cameraScreen, editor->cameraPicker());
        EXPECT_EQ(cameraScreen->sourceType(), ui::ImagePickerControllerSourceType::Camera);
        EXPECT_EQ(cameraScreen->modalTransitionStyle(), ui::ModalTransitionStyle::CoverVertical);
        EXPECT_EQ(cameraScreen->videoQuality(), ui::ImagePickerControllerQualityType::Type640x480);
        EXPECT_TRUE(cameraScreen->showsCameraControls());
        EXPECT_EQ(cameraScreen->mediaTypes(), Lines{ui::kMediaTypeImage});
        // Cancel: the camera goes, the photo stays as it was.
        ui::TestInput::tap(cameraScreen->cancelButton());
        settle();
        EXPECT_FALSE(editor->presentedViewController());
        EXPECT_FALSE(editor->cameraPicker());
        EXPECT_EQ(topEditor(), editor);
    }
    EXPECT_FALSE(editor->cardImageChanged());
    editor->alertViewTag(0, 0);
    settle();
}

TEST_F(ContactPhotoFlows, TheShutterTakesAnUprightPhotoAndATooLargeOneIsRefused) {
    ui::DevicePermissions::setSetting(ui::DeviceResource::Camera, PermissionSetting::Allow);
    // Shot 1: a 100 x 60 bitmap stored upside down (EXIF 3), the red quarter at its top: upright,
    // the red lies along the bottom. Shot 2: stored turned left (EXIF 8): upright a portrait with
    // the red on the left, laid in landscape with the red along the bottom again.
    writeBytes(camera / "IMG_0001.jpg", *cardPicture(100, 60, ui::ImageOrientation::Down)->jpegData(0.9));
    writeBytes(camera / "IMG_0002.jpg", *cardPicture(100, 60, ui::ImageOrientation::Left)->jpegData(0.9));
    auto editor = openSato();
    ASSERT_TRUE(editor);
    for (const char* file : {"IMG_0001.jpg", "IMG_0002.jpg"}) {
        SCOPED_TRACE(file);
        // The camera starts at the folder's first picture: the one wanted is the first left.
        tapPhotoButton(*editor, 2);
        auto cameraScreen = editor->cameraPicker();
        ASSERT_TRUE(cameraScreen);
        ASSERT_TRUE(testsupport::serveUntil([&] { return cameraScreen->currentPicture() != nullptr; }));
        if (std::string(file) == "IMG_0001.jpg") snapshot(*window, "contact_photo_camera.png");
        ui::TestInput::tap(cameraScreen->shutterButton());
        settle();
        EXPECT_FALSE(editor->presentedViewController());
        EXPECT_EQ(topEditor(), editor);
        auto photo = editor->cardImage();
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->orientation(), ui::ImageOrientation::Up);
        EXPECT_EQ(photo->pixelWidth(), 100);
        EXPECT_EQ(photo->pixelHeight(), 60);
        EXPECT_TRUE(isReddish(photo->pixelAt(50, 58)) && isBluish(photo->pixelAt(50, 1)));
        EXPECT_TRUE(editor->cardImageChanged());
        std::filesystem::remove(camera / file);
    }
    snapshot(*window, "contact_photo_taken.png");

    // A picture beyond what a card can store (16,385 pixels wide) is refused; the photo stays.
    const auto before = editor->cardImage();
    writeBytes(camera / "IMG_0003.png", *cardPicture(16385, 2)->pngData());
    tapPhotoButton(*editor, 2);
    ASSERT_TRUE(editor->cameraPicker());
    ASSERT_TRUE(testsupport::serveUntil([&] { return editor->cameraPicker()->currentPicture() != nullptr; }));
    ui::TestInput::tap(editor->cameraPicker()->shutterButton());
    settle();
    EXPECT_EQ(takeAlert(), errorLine("message_image_not_readable"));
    EXPECT_EQ(editor->cardImage(), before);
    EXPECT_FALSE(editor->presentedViewController());
    editor->alertViewTag(0, 0);
    settle();
}

}  // namespace
