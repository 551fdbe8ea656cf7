#pragma once
// ui::ImagePickerController: the device's camera screen, for photos and movies.
//
// The camera is a folder (the capture source): the host sets it (--camera-folder DIR) or a test
// does (setCameraFolder). Its JPEG and PNG pictures, in name order, are what the lens sees, one
// after the other: the preview shows the current one, a photo takes it and the preview moves on
// to the next (after the last comes the first again), so consecutive shots differ; the device
// remembers its last shot, so the next camera screen goes on from there. Its first
// movie (.mov or .mp4, in name order) is what a video recording gives. Without a folder (or
// with one that holds neither) the device has no camera: isSourceTypeAvailable(Camera) is false.
// The photo library is not browsed through this picker (photos:: and the app's own picker do
// that), but the device says whether it has one: the library sources are available while the
// library's folder is set (photos::PhotoLibrary::setFolder tells this picker), and presenting
// the picker for them shows no pictures.
//
// Presented, the picker is a real screen: the preview over the whole view, and with
// showsCameraControls a bar at the bottom with Cancel, the shutter and (when both media types
// are asked for) the photo/video switch; in video mode the shutter starts a running clock
// ("00:00:07", at the top) and a second tap ends the recording. Views the owner adds to view()
// (a save bar, a menu panel) lie above the preview and the controls, and render with them.
//
// Results go to the delegate, which dismisses the picker (the picker never dismisses itself):
//   - a photo: media type "public.image" and the original image (upright, as decoded);
//   - a movie: media type "public.movie" and the media URL of a copy of the source's movie in the
//     temporary folder, complete before the delegate hears of it; the delegate owns that file;
//   - Cancel: imagePickerControllerDidCancel (a recording in progress is dropped).
// Without camera controls the owner drives the same steps with takePicture(),
// startVideoCapture() and stopVideoCapture().
//
// The source's pictures are decoded off the main thread: the preview is black and the shutter
// disabled until the lens's picture is there (after a photo, until the next one is).
//
// The delegate is held weakly. Main thread only; the clock is the platform clock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class Button;
class ImageView;
class Label;
class SegmentedControl;
class ImagePickerController;

enum class ImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class ImagePickerControllerCameraCaptureMode { Photo = 0, Video = 1 };
// The recording size asked for; the source's movie is what it is.
enum class ImagePickerControllerQualityType {
    High = 0,
    Medium = 1,
    Low = 2,
    Type640x480 = 3,
    IFrame1280x720 = 4,
    IFrame960x540 = 5,
};

// The media types.
inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";
// The names of the result's items, for owners that keep them by name.
inline constexpr const char* ImagePickerControllerMediaType = "UIImagePickerControllerMediaType";
inline constexpr const char* ImagePickerControllerOriginalImage = "UIImagePickerControllerOriginalImage";
inline constexpr const char* ImagePickerControllerMediaURL = "UIImagePickerControllerMediaURL";

// What a shot gave.
struct ImagePickerMediaInfo {
    std::string mediaType;       // kMediaTypeImage or kMediaTypeMovie
    ImagePtr originalImage;      // a photo's picture
    std::string mediaURL;        // a movie: "file://" + the copy's path
    // The path of mediaURL ("" when there is none).
    std::string mediaPath() const;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerController(ImagePickerController& picker, const ImagePickerMediaInfo& info) {
        (void)picker;
        (void)info;
    }
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) { (void)picker; }
};

class ImagePickerController : public ViewController {
public:
    // --- the device
    // The capture source's folder; "" takes the camera away.
    static void setCameraFolder(const std::string& path);
    static std::string cameraFolder();
    // Whether the device has a photo library (set by photos::PhotoLibrary::setFolder, or a test).
    static void setPhotoLibraryAvailable(bool available);
    static bool isSourceTypeAvailable(ImagePickerControllerSourceType type);
    // The camera's media types: "public.image" when the folder has pictures, "public.movie" when
    // it has a movie; the library sources' both while the device has a library, else none.
    static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerControllerSourceType type);

    static std::shared_ptr<ImagePickerController> make();
    ~ImagePickerController() override;

    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<ImagePickerControllerDelegate>& delegate) { delegate_ = delegate; }

    ImagePickerControllerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerControllerSourceType type) { sourceType_ = type; }
    // Default: images only.
    const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(const std::vector<std::string>& types);
    ImagePickerControllerCameraCaptureMode cameraCaptureMode() const { return captureMode_; }
    void setCameraCaptureMode(ImagePickerControllerCameraCaptureMode mode);
    ImagePickerControllerQualityType videoQuality() const { return videoQuality_; }
    void setVideoQuality(ImagePickerControllerQualityType quality) { videoQuality_ = quality; }
    bool showsCameraControls() const { return showsCameraControls_; }
    void setShowsCameraControls(bool shows);
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

    // --- shooting
    // A photo of the current picture (photo mode); false when there is no picture to take.
    bool takePicture();
    // Starts a recording (video mode, movie in the source); false when none can start.
    bool startVideoCapture();
    // Ends the recording with the source's movie; false when none is running or the copy failed.
    void stopVideoCapture();
    bool isRecording() const { return recordingSince_.has_value(); }
    // Seconds recorded so far (platform clock).
    double recordedSeconds() const;
    // Cancel, as its button does.
    void cancel();

    // --- what the screen shows (tests)
    // The picture the preview shows now (nullptr without one, or while the lens's picture is
    // decoded: the shutter waits for it).
    ImagePtr currentPicture() const;
    std::shared_ptr<Button> shutterButton() const { return shutterButton_; }
    std::shared_ptr<Button> cancelButton() const { return cancelButton_; }
    // The photo/video switch (nullptr unless both media types are asked for and available).
    std::shared_ptr<SegmentedControl> modeSwitch() const;
    std::shared_ptr<Label> clockLabel() const { return clockLabel_; }
    std::shared_ptr<ImageView> previewView() const { return previewView_; }

    void loadView() override;
    void viewWillLayoutSubviews() override;

protected:
    // For screens that derive from the picker (made through their own make()).
    ImagePickerController();

private:
    // The source file the lens sees now ("" without one) and its decode off the main thread.
    std::string lensPicturePath() const;
    void decodeLensPicture();
    void advancePicture();
    void refreshControls();
    void updateClock();
    void layoutCameraViews();
    bool modeAllowed(ImagePickerControllerCameraCaptureMode mode) const;
    void shutterTapped();
    void cancelButtonTapped();
    void modeSwitched();

    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    ImagePickerControllerSourceType sourceType_ = ImagePickerControllerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes_{kMediaTypeImage};
    ImagePickerControllerCameraCaptureMode captureMode_ = ImagePickerControllerCameraCaptureMode::Photo;
    ImagePickerControllerQualityType videoQuality_ = ImagePickerControllerQualityType::Medium;
    bool showsCameraControls_ = true;
    bool allowsEditing_ = false;

    ImagePtr currentPicture_;
    std::string currentPicturePath_;
    std::string decodingPicturePath_;
    std::optional<double> recordingSince_;
    ns::RunLoop::TimerId clockTimer_ = 0;

    std::shared_ptr<ImageView> previewView_;
    std::shared_ptr<View> controlsBar_;
    std::shared_ptr<Button> shutterButton_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<SegmentedControl> modeSwitch_;
    std::shared_ptr<Label> clockLabel_;
};

}  // namespace ui
