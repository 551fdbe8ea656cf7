/*
 * Plays a camera from a folder: its pictures, in name order, are what the lens sees one after
 * another, and its first movie serves as the result of a recording. The folder, the last picture
 * shot and the photo library flag are process-wide behind a mutex, while each picker keeps its own
 * decoded picture, mode and recording start. A picture is decoded in the background and comes back
 * on the main thread, where it fills the preview and enables the shutter; takePicture() passes
 * that image to the delegate and moves the lens on. A recording only measures time, and stopping
 * it delivers a temporary copy of the movie.
 */
#include "platform/uikit/controllers/ImagePickerController.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/ImageCodec.h"
#include "platform/security/UUID.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"

namespace ui {

namespace {

// The largest picture file of the capture source that is read.
constexpr std::uint64_t kMaxSourcePictureBytes = 64u << 20;
constexpr double kControlsHeight = 96;
// Centred in the bar, the shutter leaves (96 - 66) / 2 = 15 above and below it.
constexpr double kShutterSide = 66;

// The mutex is held only while fields are copied or set. It is not recursive and cameraFolder()
// takes it, so sourceFiles() must not be called with it held.
struct CameraState {
    std::mutex mutex;
    std::string folder;
    bool photoLibrary = false;  // the device has a photo library
    // The picture the last shot took (path): the next shot, by any picker, takes the one after
    // it in name order, so that every picture of the folder can be reached.
    std::string lastShot;
};

CameraState& cameraState() {
    static CameraState s;
    return s;
}

// The name's extension, after its last dot ("" without one).
std::string extensionOf(const std::string& name) {
    // A dot in first place does not count: ".jpg" has no extension, while "a.tar.gz" gives "gz".
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Letter case is ignored, so "JPG" matches "jpg".
bool isOneOf(const std::string& extension, std::initializer_list<const char*> extensions) {
    for (const char* candidate : extensions)
        if (strcasecmp(extension.c_str(), candidate) == 0) return true;
    return false;
}

struct SourceFiles {
    std::vector<std::string> pictures;  // paths, in name order
    std::string movie;                  // the first movie, "" without one
};

// What the capture source holds now (read again each time: files may come and go).
SourceFiles sourceFiles() {
    SourceFiles out;
    const std::string folder = ImagePickerController::cameraFolder();
    if (folder.empty()) return out;
    // Closes the directory on every way out; the deleter is not run for a null pointer.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), &closedir);
    // A folder that cannot be opened counts as an empty source.
    if (!dir) return out;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Leaves out "." and ".." along with the hidden files.
        if (name.empty() || name[0] == '.') continue;
        struct stat info;
        // Looked up relative to the open directory. The flags of 0 follow symbolic links, so a
        // link to a regular file counts, while a directory named "x.jpg" does not.
        if (fstatat(dirfd(dir.get()), name.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        names.push_back(name);
        // Bounds the work for a huge folder. Files of every type count towards the limit, and the
        // cut is made before sorting, in the directory's own order.
        if (names.size() >= 10'000) break;
    }
    // readdir() promises no order, and the binary search in lensPicturePath() needs a sorted list.
    // The order is by bytes, so "IMG10.jpg" comes before "IMG2.jpg"; the common folder prefix
    // added below does not change it.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string extension = extensionOf(name);
        if (isOneOf(extension, {"jpg", "jpeg", "png"}))
            out.pictures.push_back(folder + "/" + name);
        else if (isOneOf(extension, {"mov", "mp4"}) && out.movie.empty())
            out.movie = folder + "/" + name;
    }
    return out;
}

ImagePtr readSourcePicture(const std::string& path) {
    // The size is asked first so that an oversized file is never read into memory. The decode
    // limits below bound the pixels separately, as a small file can hold a very large picture.
    const auto size = ns::FileManager::fileSize(path);
    if (!size || *size > kMaxSourcePictureBytes) return nullptr;
    auto bytes = ns::FileManager::readFile(path);
    if (!bytes) return nullptr;
    return imageFromData(*bytes, ImageDecodeLimits{cg::codec::kMaxSide, cg::codec::kMaxDecodedPixels});
}

// Copies the movie into a new file of the temporary folder; its path, or "" on failure.
std::string copyMovieToTemporaryFile(const std::string& movie) {
    const std::string folder = ns::FileManager::temporaryDirectory();
    if (!ns::FileManager::createDirectory(folder, true)) return {};
    // The UUID gives each recording a file of its own, and the movie's extension is kept so that
    // its type can still be told from the name.
    const std::string target = folder + "/capture-" + ns::makeUUIDString() + "." + extensionOf(movie);
    if (!ns::FileManager::copyItem(movie, target)) {
        // A failed copy may have left part of the file behind.
        ns::FileManager::removeItem(target);
        return {};
    }
    return target;
}

// The elements are std::string, so the text is compared and not the pointer.
bool contains(const std::vector<std::string>& list, const char* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

std::string ImagePickerMediaInfo::mediaPath() const {
    constexpr std::string_view scheme = "file://";
    if (mediaURL.compare(0, scheme.size(), scheme) == 0) return mediaURL.substr(scheme.size());
    return mediaURL;
}

// ---------------------------------------------------------------- the device

void ImagePickerController::setCameraFolder(const std::string& path) {
    auto& s = cameraState();
    std::lock_guard lock(s.mutex);
    // Paths are built as folder + "/" + name, so trailing slashes go: "/pics//" becomes "/pics",
    // while "/" alone stays.
    s.folder = path;
    while (s.folder.size() > 1 && s.folder.back() == '/') s.folder.pop_back();
    // The empty string sorts before every path, so the new folder starts at its first picture.
    s.lastShot.clear();
}

std::string ImagePickerController::cameraFolder() {
    auto& s = cameraState();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void ImagePickerController::setPhotoLibraryAvailable(bool available) {
    auto& s = cameraState();
    std::lock_guard lock(s.mutex);
    s.photoLibrary = available;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerControllerSourceType type) {
    return !availableMediaTypesForSourceType(type).empty();
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerControllerSourceType type) {
    std::vector<std::string> out;
    // Every source type other than the camera is answered from the one photo library flag, without
    // looking at the folder.
    if (type != ImagePickerControllerSourceType::Camera) {
        auto& s = cameraState();
        std::lock_guard lock(s.mutex);
        if (s.photoLibrary) out = {kMediaTypeImage, kMediaTypeMovie};
        return out;
    }
    // Reads the folder itself, so the camera's answer can change from call to call as files come
    // and go.
    const SourceFiles files = sourceFiles();
    if (!files.pictures.empty()) out.push_back(kMediaTypeImage);
    if (!files.movie.empty()) out.push_back(kMediaTypeMovie);
    return out;
}

// ---------------------------------------------------------------- the controller

std::shared_ptr<ImagePickerController> ImagePickerController::make() {
    return std::shared_ptr<ImagePickerController>(new ImagePickerController);
}

ImagePickerController::ImagePickerController() {
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

ImagePickerController::~ImagePickerController() {
    // The timer repeats and holds the picker only weakly, so without this it would go on firing on
    // the main run loop for nothing. An id of 0 means no timer.
    if (clockTimer_) ns::RunLoop::main().cancelTimer(clockTimer_);
}

void ImagePickerController::setMediaTypes(const std::vector<std::string>& types) {
    mediaTypes_ = types;
    // A mode that the new types do not cover gives way: with movies only, Photo turns into Video.
    // Photo is preferred when it is allowed.
    if (!modeAllowed(captureMode_)) {
        captureMode_ = modeAllowed(ImagePickerControllerCameraCaptureMode::Photo)
                           ? ImagePickerControllerCameraCaptureMode::Photo
                           : ImagePickerControllerCameraCaptureMode::Video;
    }
    refreshControls();
}

bool ImagePickerController::modeAllowed(ImagePickerControllerCameraCaptureMode mode) const {
    return contains(mediaTypes_, mode == ImagePickerControllerCameraCaptureMode::Photo ? kMediaTypeImage : kMediaTypeMovie);
}

void ImagePickerController::setCameraCaptureMode(ImagePickerControllerCameraCaptureMode mode) {
    // shutterTapped() goes by the mode, so a switch to Photo in mid-recording would leave the
    // shutter unable to stop it.
    if (isRecording()) return;
    captureMode_ = mode;
    refreshControls();
}

void ImagePickerController::setShowsCameraControls(bool shows) {
    showsCameraControls_ = shows;
    refreshControls();
}

std::string ImagePickerController::lensPicturePath() const {
    // The folder is scanned before the lock is taken, because the scan locks the same mutex.
    const SourceFiles files = sourceFiles();
    if (files.pictures.empty()) return {};
    std::string lastShot;
    {
        auto& state = cameraState();
        std::lock_guard lock(state.mutex);
        lastShot = state.lastShot;
    }
    // The picture after the last one shot; after the folder's last, its first again.
    auto next = std::upper_bound(files.pictures.begin(), files.pictures.end(), lastShot);
    // The search goes by path and not by index, so it survives changes in the folder: with a, b
    // and c, the picture after b is c even if b has been deleted since. After c comes a again, and
    // with nothing shot yet the first picture is chosen.
    return next == files.pictures.end() ? files.pictures.front() : *next;
}

ImagePtr ImagePickerController::currentPicture() const {
    const std::string path = lensPicturePath();
    // Null while the lens points at a picture that this picker has not decoded, so a picture the
    // lens has left is not shown or shot again.
    return !path.empty() && path == currentPicturePath_ ? currentPicture_ : nullptr;
}

void ImagePickerController::decodeLensPicture() {
    const std::string path = lensPicturePath();
    // Nothing to do for an empty source, a picture already held or one being decoded. A failed
    // decode also leaves its path in currentPicturePath_, which stops the call at the end of the
    // completion from trying the same file over and over.
    if (path.empty() || path == currentPicturePath_ || path == decodingPicturePath_) return;
    // The source's files are pictures from outside: decoded off the main thread; the preview and
    // the shutter wait for it.
    decodingPicturePath_ = path;
    // Held weakly, so that a running decode does not keep a closed picker alive.
    std::weak_ptr<ViewController> weakSelf = sharedController();
    ns::dispatch::globalAsync([weakSelf, path] {
        auto picture = readSourcePicture(path);
        ns::dispatch::mainAsync([weakSelf, path, picture = std::move(picture)] {
            auto self = std::dynamic_pointer_cast<ImagePickerController>(weakSelf.lock());
            // decodingPicturePath_ names the latest request, so the result of a decode that has
            // been overtaken is dropped here.
            if (!self || path != self->decodingPicturePath_) return;
            // If this stayed set, a later return of the lens to the same path would be taken for a
            // decode still running.
            self->decodingPicturePath_.clear();
            self->currentPicture_ = picture;
            self->currentPicturePath_ = path;
            // Goes through currentPicture() instead of using the result directly, so the preview
            // stays empty if the lens has moved on meanwhile.
            if (self->previewView_) self->previewView_->setImage(self->currentPicture());
            self->refreshControls();
            // The lens moved on meanwhile (another screen shot): its picture next.
            self->decodeLensPicture();
        });
    });
}

void ImagePickerController::advancePicture() {
    {
        auto& state = cameraState();
        std::lock_guard lock(state.mutex);
        // The position is shared, so this moves the lens of every picker. The lock ends with the
        // block because the calls below take the same mutex.
        state.lastShot = currentPicturePath_;
    }
    // Usually empties the preview until the next picture is decoded. In a folder with one picture
    // the lens comes round to the same path, and the picture stays.
    if (previewView_) previewView_->setImage(currentPicture());
    refreshControls();
    decodeLensPicture();
}

bool ImagePickerController::takePicture() {
    if (sourceType_ != ImagePickerControllerSourceType::Camera || isRecording() ||
        captureMode_ != ImagePickerControllerCameraCaptureMode::Photo)
        return false;
    // Fetched before advancePicture(), after which currentPicture() answers for the next lens
    // position. Null while the decode is still running, and then no shot is taken.
    ImagePtr picture = currentPicture();
    if (!picture) return false;
    advancePicture();
    ImagePickerMediaInfo info;
    info.mediaType = kMediaTypeImage;
    info.originalImage = picture;
    // The delegate may let the picker go; keep it for the call.
    const auto keepAlive = sharedController();
    if (auto delegate = delegate_.lock()) delegate->imagePickerController(*this, info);
    return true;
}

bool ImagePickerController::startVideoCapture() {
    if (sourceType_ != ImagePickerControllerSourceType::Camera || isRecording() ||
        captureMode_ != ImagePickerControllerCameraCaptureMode::Video || sourceFiles().movie.empty())
        return false;
    // Nothing is captured: the start time is all that a recording stores, and recordedSeconds()
    // counts from it.
    recordingSince_ = ns::now();
    std::weak_ptr<ViewController> weakSelf = sharedController();
    // Firing twice a second keeps the displayed second from lagging by much more than half a
    // second.
    clockTimer_ = ns::RunLoop::main().addTimer(0.5, true, [weakSelf] {
        if (auto self = std::dynamic_pointer_cast<ImagePickerController>(weakSelf.lock())) self->updateClock();
    });
    refreshControls();
    return true;
}

double ImagePickerController::recordedSeconds() const {
    // Zero when nothing is being recorded, and never below zero even if the clock is set back
    // during a recording.
    return recordingSince_ ? std::max(0.0, ns::now() - *recordingSince_) : 0.0;
}

void ImagePickerController::stopVideoCapture() {
    if (!isRecording()) return;
    // The recording is ended and the controls refreshed before the copy is tried, so a failed copy
    // still leaves the picker ready for another one.
    recordingSince_.reset();
    if (clockTimer_) ns::RunLoop::main().cancelTimer(clockTimer_);
    clockTimer_ = 0;
    refreshControls();
    // Looked up again, as the movie may have gone since the start. Without a movie or a copy the
    // recording ends with no call to the delegate.
    const std::string movie = sourceFiles().movie;
    const std::string copy = movie.empty() ? std::string() : copyMovieToTemporaryFile(movie);
    if (copy.empty()) return;
    ImagePickerMediaInfo info;
    info.mediaType = kMediaTypeMovie;
    info.mediaURL = "file://" + copy;
    const auto keepAlive = sharedController();  // through the delegate's call
    if (auto delegate = delegate_.lock()) delegate->imagePickerController(*this, info);
}

void ImagePickerController::cancel() {
    // A running recording is thrown away: no file is copied, and the delegate hears only of the
    // cancel. Closing the screen is left to the delegate.
    if (isRecording()) {
        recordingSince_.reset();
        if (clockTimer_) ns::RunLoop::main().cancelTimer(clockTimer_);
        clockTimer_ = 0;
        refreshControls();
    }
    const auto keepAlive = sharedController();  // through the delegate's call
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::updateClock() {
    if (!clockLabel_) return;
    const auto seconds = static_cast<long>(std::floor(recordedSeconds()));
    char text[32];
    // Hours, minutes and seconds from whole seconds: 3725.9 is floored to 3725 and shown as
    // 01:02:05.
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    clockLabel_->setText(text);
}

// ---------------------------------------------------------------- the screen

void ImagePickerController::loadView() {
    ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Color::black());
    std::weak_ptr<ViewController> weakSelf = sharedController();
    // Wraps a member function as a control's handler. The picker owns these controls, so a strong
    // reference in a handler would form a cycle; the locked pointer keeps the picker alive while
    // the action runs.
    auto withSelf = [weakSelf](void (ImagePickerController::*action)()) {
        return [weakSelf, action](Control&, Event*) {
            if (auto self = std::dynamic_pointer_cast<ImagePickerController>(weakSelf.lock())) ((*self).*action)();
        };
    };

    previewView_ = std::make_shared<ImageView>();
    previewView_->setContentMode(ViewContentMode::ScaleAspectFit);
    previewView_->setBackgroundColor(Color::black());
    previewView_->setImage(currentPicture());
    decodeLensPicture();
    root->addSubview(previewView_);

    clockLabel_ = std::make_shared<Label>();
    clockLabel_->setFont(Font::boldSystemFont(20));
    clockLabel_->setTextColor(Color::white());
    clockLabel_->setBackgroundColor(Color::rgba(0.8, 0.1, 0.1, 0.85));
    clockLabel_->setTextAlignment(TextAlignment::Center);
    clockLabel_->setText("00:00:00");
    root->addSubview(clockLabel_);

    controlsBar_ = std::make_shared<View>();
    controlsBar_->setBackgroundColor(Color::rgba(0, 0, 0, 0.6));
    root->addSubview(controlsBar_);

    cancelButton_ = Button::make(ButtonType::System);
    cancelButton_->setTitle("Cancel", ControlStates::Normal);
    cancelButton_->setTitleColor(Color::white(), ControlStates::Normal);
    cancelButton_->titleLabel()->setFont(Font::systemFont(18));
    cancelButton_->addTarget(this, withSelf(&ImagePickerController::cancelButtonTapped), ControlEvent::TouchUpInside,
                             "cancel");
    controlsBar_->addSubview(cancelButton_);

    shutterButton_ = Button::make(ButtonType::Custom);
    shutterButton_->setBackgroundColor(Color::white());
    shutterButton_->layer()->setCornerRadius(kShutterSide / 2);
    shutterButton_->layer()->setBorderWidth(5);
    shutterButton_->layer()->setBorderColor(Color::white(0.55));
    shutterButton_->addTarget(this, withSelf(&ImagePickerController::shutterTapped), ControlEvent::TouchUpInside,
                              "shutter");
    controlsBar_->addSubview(shutterButton_);

    modeSwitch_ = std::make_shared<SegmentedControl>(std::vector<std::string>{"Photo", "Video"});
    modeSwitch_->setTintColor(Color::rgb255(255, 204, 0));
    modeSwitch_->addTarget(this, withSelf(&ImagePickerController::modeSwitched), ControlEvent::ValueChanged, "mode");
    controlsBar_->addSubview(modeSwitch_);
    // Must come after all the views are made: layoutCameraViews() tests only the preview and
    // refreshControls() only the bar, and both then use the other views unchecked.
    layoutCameraViews();
    refreshControls();
}

void ImagePickerController::viewWillLayoutSubviews() { layoutCameraViews(); }

void ImagePickerController::layoutCameraViews() {
    auto root = view();
    if (!previewView_ || !root) return;
    const cg::Rect bounds = root->bounds();
    const double width = bounds.size.width, height = bounds.size.height;
    // The preview fills the screen; the controls lie over its bottom.
    previewView_->setFrame(bounds);
    controlsBar_->setFrame(cg::Rect(0, height - kControlsHeight, width, kControlsHeight));
    // The cancel button, the shutter and the switch are placed in the bar's coordinates. With a
    // width of 768 the shutter starts at x = 351 and the switch at x = 588.
    cancelButton_->setFrame(cg::Rect(20, (kControlsHeight - 44) / 2, 90, 44));
    shutterButton_->setFrame(
        cg::Rect((width - kShutterSide) / 2, (kControlsHeight - kShutterSide) / 2, kShutterSide, kShutterSide));
    modeSwitch_->setFrame(cg::Rect(width - 20 - 160, (kControlsHeight - 32) / 2, 160, 32));
    // The clock is a child of the root view, so this frame is in the screen view's coordinates,
    // near the top.
    clockLabel_->setFrame(cg::Rect((width - 120) / 2, 16, 120, 30));
}

void ImagePickerController::refreshControls() {
    // Setters may run before the view is loaded; loadView() calls this at its end and catches up
    // with them.
    if (!controlsBar_) return;
    const bool video = captureMode_ == ImagePickerControllerCameraCaptureMode::Video;
    controlsBar_->setHidden(!showsCameraControls_);
    // The clock lies outside the bar, so hiding the bar does not hide it.
    clockLabel_->setHidden(!video || !showsCameraControls_);
    if (!isRecording()) clockLabel_->setText("00:00:00");
    // Red inside the ring for video (a square while recording), white for photos.
    shutterButton_->setBackgroundColor(video ? Color::rgb255(230, 40, 40) : Color::white());
    // Half of the side, 33, makes a full circle; 10 gives the rounded square.
    shutterButton_->layer()->setCornerRadius(isRecording() ? 10 : kShutterSide / 2);
    // A photo needs a picture already decoded, while video needs only the movie's file, so the
    // shutter may come on later for photos.
    const bool canShoot = sourceType_ == ImagePickerControllerSourceType::Camera &&
                          (video ? !sourceFiles().movie.empty() : currentPicture() != nullptr);
    shutterButton_->setEnabled(canShoot);
    // The switch only when both media types are asked for.
    modeSwitch_->setHidden(!modeAllowed(ImagePickerControllerCameraCaptureMode::Photo) ||
                           !modeAllowed(ImagePickerControllerCameraCaptureMode::Video));
    modeSwitch_->setSelectedSegmentIndex(video ? 1 : 0);
    // setCameraCaptureMode() ignores changes during a recording, so an enabled switch could show a
    // mode that is not in force.
    modeSwitch_->setEnabled(!isRecording());
    cancelButton_->setEnabled(true);
}

void ImagePickerController::shutterTapped() {
    if (captureMode_ == ImagePickerControllerCameraCaptureMode::Photo) {
        takePicture();
    } else if (isRecording()) {
        stopVideoCapture();
    } else {
        startVideoCapture();
    }
}

void ImagePickerController::cancelButtonTapped() { cancel(); }

// Null before the view is loaded, and also while the switch is hidden because only one media type
// is asked for.
std::shared_ptr<SegmentedControl> ImagePickerController::modeSwitch() const {
    return modeSwitch_ && !modeSwitch_->isHidden() ? modeSwitch_ : nullptr;
}

void ImagePickerController::modeSwitched() {
    if (!modeSwitch_) return;
    // Index 1 is "Video" by the order of the titles in loadView(); any other index counts as
    // Photo.
    setCameraCaptureMode(modeSwitch_->selectedSegmentIndex() == 1 ? ImagePickerControllerCameraCaptureMode::Video
                                                                  : ImagePickerControllerCameraCaptureMode::Photo);
}

}  // namespace ui
