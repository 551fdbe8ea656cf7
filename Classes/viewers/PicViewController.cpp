/*
 * Shows one picture at a time from the application's shared picture list, steps through that list,
 * and fetches the whole picture in place of its thumbnail. A button press goes through
 * changeImage, which puts up the wait overlay and queues loadPic; the thumbnail and the
 * full-picture paths both end in finishLoad on the main thread. Loads are numbered by
 * pictureLoads_, and a result is shown only while its number is still current, so a new load, a
 * cancel during decoding or closing outdates the one under way. Workers check the same through
 * wantedPictureLoad_, which they share because they may outlive the viewer.
 */
#include "Classes/viewers/PicViewController.h"

#include <algorithm>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OfflineEngineHooks.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/CameraPicToolBar.h"
#include "Classes/frame/VHActivityLabel.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/CloudServiceCommand.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RestStorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controllers/TransitionCoordinator.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/controls/SegmentedControl.h"

namespace {

// Stands in for a thumbnail after every kind of failure, not just a cancelled download; see
// takeThumbnail.
constexpr const char* kCancelledPicture = "pic_get_cancelled.png";
constexpr const char* kLoadPerform = "loadPic:";
constexpr const char* kTitlePerform = "showhideTitle";
constexpr double kCommentBarWidth = 350;

using ns::labels::text;

// Decides by the extension alone, in any letter case: "a.JPG" counts, while "a.png" and a missing
// name (taken as an empty string) do not. The picture's bytes are not looked at, so a renamed file
// is treated as its new name says.
bool isJpegName(const std::optional<std::string>& name) {
    const std::string extension = ns::lowercase(ns::pathExtension(name.value_or("")));
    return extension == "jpg" || extension == "jpeg" || extension == "jpe";
}

void alertCancelled() { AlertView::alertWithTitle(text("alert"), text("message_canceled")); }

// The strip behind the status bar: 247/247/247 in the light appearance, 23/23/23 in the dark.
ui::Color stripColor() { return VHCommonUI::createiOS13UIColor(247, 247, 247, 1.0, 23, 23, 23, 1.0); }

}  // namespace

// The viewer has to be owned by a shared_ptr, because self() and the weak references made from it
// depend on that; creating it here guarantees it.
std::shared_ptr<PicViewController> PicViewController::initWithIsOffline(bool isOffline) {
    return std::make_shared<PicViewController>(isOffline);
}

PicViewController::PicViewController(bool isOffline) : isOffline_(isOffline) {}

PicViewController::~PicViewController() {
    // A worker may still hold its own reference to this counter after the viewer is gone. Setting
    // it to 0 makes its "still wanted" test fail, so it skips reading or decoding whose result
    // nobody could receive.
    wantedPictureLoad_->store(0);
    // Drops a loadPic or title toggle still waiting for its delay, so that neither runs on a
    // destroyed viewer.
    ns::DelayedPerform::cancelPrevious(this);
    if (refreshTimer_ != 0) ns::RunLoop::main().cancelTimer(refreshTimer_);
}

// Relies on shared_from_this, so it must not be called from the constructor or the destructor,
// when no shared_ptr owns the object.
std::shared_ptr<PicViewController> PicViewController::self() {
    return std::static_pointer_cast<PicViewController>(shared_from_this());
}

// ---------------------------------------------------------------- the screen

void PicViewController::loadView() {
    VHViewController::loadView();
    view()->setBackgroundColor(VHCommonUI::dynamicBlackColor());
    activity_ = VHActivityLabel::initNewVHActivityLabel();
    // A view with interaction turned off passes no touches on to its subviews, and the close
    // button added below is one of them.
    activity_->setUserInteractionEnabled(true);
    activity_->sizeToFit();
    activity_->setHidden(true);
    // All four margins are flexible, so the label keeps its size and stays centred when the view
    // is resized.
    activity_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleLeftMargin | ui::ViewAutoresizing::FlexibleRightMargin |
                                   ui::ViewAutoresizing::FlexibleTopMargin |
                                   ui::ViewAutoresizing::FlexibleBottomMargin);
    const cg::Rect bounds = view()->bounds();
    activity_->setCenter({bounds.width() / 2, bounds.height() / 2});
    // The button straddles the label's top edge: with y at -26 and a height of 50, 26 points stand
    // above the label and 24 lie inside it.
    closeImage_ = std::make_shared<ui::Button>(cg::Rect{180, -26, 50, 50});
    closeImage_->setImage(ui::Image::named("btn_camera_close"), ui::ControlStates::Normal);
    closeImage_->addTarget(this, ns::weakly(this, [](PicViewController& self, ui::Control&, ui::Event*) {
                               self.doCancel();
                           }),
                           ui::ControlEvent::TouchUpInside);
    activity_->addSubview(closeImage_);
    view()->addSubview(activity_);
}

void PicViewController::viewDidLoad() {
    VHViewController::viewDidLoad();
    setNeedsStatusBarAppearanceUpdate();
}

void PicViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(true);
    // Must come before openOfflineImage, since this call builds the segmented control which that
    // one needs. imageRemote_ may still be null if the thumbnail is late; the bars are then built
    // around an empty image view, and loadImage fills it when the thumbnail arrives.
    showImage(imageRemote_);
    openOfflineImage();
}

void PicViewController::viewDidDisappear(bool animated) {
    VHViewController::viewDidDisappear(animated);
    view()->setTransform(cg::AffineTransform::makeRotation(0));
}

void PicViewController::viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) {
    VHViewController::viewWillTransitionToSize(size, coordinator);
    // The coordinator keeps the closure until the transition runs, so it holds the viewer weakly
    // and does nothing if the viewer has gone by then.
    std::weak_ptr<PicViewController> weak = self();
    coordinator.animateAlongsideTransition(
        [weak](ui::TransitionCoordinator&) {
            auto viewer = weak.lock();
            if (!viewer) return;
            // The layout depends on the orientation, so the picture already on show is fitted
            // again. This also resets its zoom and scroll position.
            if (viewer->imageView_) viewer->showImageRotate(viewer->imageView_->image(), viewer->currentOrientation());
            viewer->recentreCommentDialog();
        },
        {});
}

ui::InterfaceOrientation PicViewController::currentOrientation() const {
    return ui::Application::sharedApplication().statusBarOrientation();
}

// ---------------------------------------------------------------- opening and loading

std::shared_ptr<fileInformation> PicViewController::currentInformation() const {
    // The list is shared and can shrink while the viewer is open, so the index is checked on each
    // call. Callers have to handle a null result.
    const auto pictures = commonAppDelegate::picArray();
    if (picIndex_ < 0 || picIndex_ >= static_cast<std::int64_t>(pictures.size())) return nullptr;
    return pictures[static_cast<std::size_t>(picIndex_)];
}

bool PicViewController::isCommentReadOnly(const std::shared_ptr<const fileInformation>& record) const {
    return StorageServiceLogic::isFileReadOnly(record);
}

// Fetches the small picture and hands it to then, on the caller's thread or later on the main
// thread. With no record, or when an online download yields no bytes, then runs before this method
// returns; otherwise it runs from a main-queue block, and not at all if the viewer is gone. Call
// it on the main thread, because then touches views. A result of success may come with a null
// thumbnail when the bytes could not be decoded.
void PicViewController::downloadThumbnail(const std::shared_ptr<fileInformation>& record, ThumbnailArrived then) {
    if (!record) {
        then(*this, CloudServiceResult::kFailure, nullptr);
        return;
    }
    std::weak_ptr<PicViewController> weak = self();
    // Brings a worker's answer back to the main thread. The viewer is locked only there, so the
    // worker never keeps it alive.
    const auto arrive = [weak, then](std::int64_t result, ui::ImagePtr thumbnail) {
        ns::dispatch::mainAsync([weak, then, result, thumbnail = std::move(thumbnail)] {
            if (auto viewer = weak.lock()) then(*viewer, result, thumbnail);
        });
    };
    if (record->isOffLineMode()) {
        // Tells doCancel that no download is waiting, so a cancel drops the load instead of
        // raising the request flag. The offline branch sets it before its work starts, as both
        // fetching and drawing happen in the worker.
        decodingPicture_ = true;
        // The record's values are copied here on the calling thread, so the worker does not touch
        // the record itself.
        ns::dispatch::globalAsync([arrive, uk = record->uk(), timestamp = record->timestamp(),
                                   briefCase = record->isBriefCaseFile()] {
            auto response = StorageServiceLogic::downloadThumbnailImage(uk, kThumbnailSize, timestamp, true, false,
                                                                        briefCase);
            if (!response) {
                arrive(CloudServiceResult::kFailure, nullptr);
                return;
            }
            // The offline copy's thumbnail was drawn into a temporary file of its own.
            if (auto path = response->thumbnailImagePath()) Path::deleteFile(*path);
            arrive(response->res(), response->thumbnailImage());
        });
        return;
    }
    // Unlike the offline branch, this call is made on the caller's thread; only the decoding of
    // the bytes moves to a worker.
    const auto response = StorageServiceLogic::downloadThumbnailData(record->uk(), kThumbnailSize, record->timestamp());
    const std::int64_t result = response ? response->res() : CloudServiceResult::kFailure;
    auto bytes = response ? response->imageData() : nullptr;
    // An empty answer reported as success is passed on with its success code and no picture;
    // takeThumbnail turns that into a failure.
    if (result != CloudServiceResult::kSuccess || !bytes || bytes->empty()) {
        then(*this, result, nullptr);
        return;
    }
    decodingPicture_ = true;
    ns::dispatch::globalAsync([arrive, result, bytes] { arrive(result, ui::thumbnailFromData(*bytes)); });
}

// Stores what is to be shown and returns the code to report. Success without a picture becomes
// kFailure, while other codes, kCancelled among them, pass unchanged so that the caller can still
// announce a cancel. imageRemote_ ends up as either the thumbnail or the placeholder.
std::int64_t PicViewController::takeThumbnail(std::int64_t result, const ui::ImagePtr& thumbnail) {
    if (result == CloudServiceResult::kSuccess && thumbnail) {
        imageRemote_ = thumbnail;
        return result;
    }
    imageRemote_ = ui::Image::named(kCancelledPicture);
    return result == CloudServiceResult::kSuccess ? CloudServiceResult::kFailure : result;
}

// Loads the first thumbnail, under the application-wide indicator rather than the viewer's own
// overlay. It may finish before or after the view is on the screen, and both orders work:
// viewWillAppear shows imageRemote_ if it is already there, otherwise the callback does.
void PicViewController::loadImage(const std::shared_ptr<fileInformation>& record) {
    if (!record) return;
    const auto dictionary = NeighbourServices::displaynameShowDic();
    displayName_ = record->displayNameShow(&dictionary);
    commonAppDelegate::showActivitorWithCancelButton();
    // Reads the counter without raising it, so this load counts as current until loadPic, doCancel
    // or goBack raises it.
    const std::uint64_t load = pictureLoads_;
    downloadThumbnail(record, [load](PicViewController& viewer, std::int64_t result, const ui::ImagePtr& thumbnail) {
        // The indicator was put up by this call, so it is taken down even when the thumbnail
        // itself is outdated.
        commonAppDelegate::hideActivitor();
        // A load begun meanwhile (an offline picture opens whole) shows its own picture.
        if (load == viewer.pictureLoads_) {
            viewer.decodingPicture_ = false;
            result = viewer.takeThumbnail(result, thumbnail);
            // On the screen already: the thumbnail replaces the empty view.
            if (viewer.imageView_) viewer.showImage(viewer.imageRemote_);
        }
        if (result == CloudServiceResult::kCancelled) alertCancelled();
    });
}

void PicViewController::changeImage() {
    if (!seg_) return;
    const std::int64_t selected = seg_->selectedSegmentIndex();
    // The control has either one segment, the zoom, or three: previous, next, zoom. With just one,
    // index 0 means zoom and not previous, so this case is settled before the index is read.
    if (seg_->numberOfSegments() == 1) {
        changeImage(Segment::Zoom);
        return;
    }
    if (selected == 0) changeImage(Segment::Last);
    else if (selected == 1) changeImage(Segment::Next);
    else changeImage(Segment::Zoom);
}

// Moves the index for a step, puts up the overlay and queues the load. Zoom leaves the index alone
// and asks for the whole picture; a step asks for a thumbnail.
void PicViewController::changeImage(Segment segment) {
    // The list may have changed under the viewer (the browser reloaded it): a step stays inside
    // the list as it is now.
    const auto count = static_cast<std::int64_t>(commonAppDelegate::picArray().size());
    if (segment == Segment::Last) {
        // The upper check matters when the list has shrunk: with picIndex_ at 5 and 3 pictures
        // left, 4 is still outside the list, so the step is refused and only the buttons are
        // refreshed.
        if (picIndex_ - 1 < 0 || picIndex_ - 1 >= count) {
            updateSegments();
            return;
        }
        --picIndex_;
    } else if (segment == Segment::Next) {
        if (picIndex_ + 1 >= count) {
            updateSegments();
            return;
        }
        ++picIndex_;
    }
    const bool full = segment == Segment::Zoom;
    // The kept bytes belong to the picture being left, so they are dropped and the comment button
    // is disabled until loadPic has settled the new one.
    if (!full && isHavePhotoComment_) {
        setCommentButtonEnabled(false);
        imageData_.reset();
    }
    // A load still under way (its picture being decoded) gives way to this one.
    if (waitView_) hideActivitorInSubView(waitView_);
    waitView_ = showActivitorInSubView(view());
    // loadPic makes its download call on this thread, so it is queued rather than called directly,
    // which lets the run loop turn with the overlay in place first. The number passed along as a
    // value is the full-or-thumbnail choice.
    ns::DelayedPerform::performAfter(self(), kLoadPerform, ns::Value(full), kLoadDelay,
                                     [](PicViewController& viewer, const ns::Value& choice) {
                                         viewer.loadPic(choice.boolValue());
                                     });
}

// A downloaded file outlives its display only when the configuration has cacheOn set to 1 and the
// viewer was not opened as offline. Without a configuration nothing is kept.
bool PicViewController::keepsDownloadedPicture() const {
    auto record = commonAppDelegate::configDefine();
    return record && record->cacheOn() == 1 && !isOffline_;
}

// Forgets the path in every case, but deletes the file only if it is not to be kept. It runs
// before each new load and on closing, so at most one downloaded picture is tracked at a time.
void PicViewController::deleteDownloadedPicture() {
    if (lastPhotoPath_ && !keepsDownloadedPicture()) Path::deleteFile(*lastPhotoPath_);
    lastPhotoPath_.reset();
}

// Loads the picture at picIndex_, whole or as a thumbnail. Each branch must end in finishLoad
// while its load is current, because that is what removes the overlay put up by changeImage.
void PicViewController::loadPic(bool full) {
    deleteDownloadedPicture();
    auto record = currentInformation();
    if (record) displayName_ = record->displayName();
    std::int64_t result = CloudServiceResult::kFailure;
    const auto orientation = currentOrientation();
    // A picture still being decoded for an earlier load is no longer wanted.
    const std::uint64_t load = ++pictureLoads_;
    // Storing the new number outdates a worker still busy with an earlier load: if load 4 is
    // waiting to decode when 5 is stored, its test 5 == 4 fails and it gives up.
    wantedPictureLoad_->store(load);
    if (full) {
        if (isHavePhotoComment_) imageData_.reset();
        if (record) {
            auto response = StorageServiceLogic::downloadFileToFile(record, nullptr, [](bool) {});
            result = response ? response->res() : CloudServiceResult::kFailure;
            if (result == CloudServiceResult::kSuccess) {
                auto settings = commonAppDelegate::settings();
                // The file's place comes from the settings and not from the response. Without
                // settings lastPhotoPath_ stays empty, as it was cleared on entry, and the load
                // ends below without a picture.
                lastPhotoPath_ = settings ? settings->localPathOfCurrentFile() : std::nullopt;
            }
        }
        if (result != CloudServiceResult::kSuccess || !lastPhotoPath_) {
            // Goes through the same ending as a decoded picture, so that the overlay, the comment
            // button and the title are settled in one place.
            fullPictureDecoded(load, nullptr, nullptr, result, orientation);
            return;
        }
        // The whole picture is read and decoded off the main thread (decoded in the picture
        // decoder's process), under the loading indicator; the window keeps answering meanwhile.
        decodingPicture_ = true;
        std::weak_ptr<PicViewController> weak = self();
        // Everything the worker needs is captured by value: lastPhotoPath_ may be reset by another
        // load, and the viewer may be destroyed, while it runs.
        ns::dispatch::globalAsync([weak, path = *lastPhotoPath_, load, result, orientation, wanted = wantedPictureLoad_] {
            std::shared_ptr<const ns::Data> data;
            ui::ImagePtr picture;
            {
                // Dropped before it reaches a helper once another load replaced it or the viewer closed.
                cg::PictureDecoder::WantedWhile stillWanted([wanted, load] { return wanted->load() == load; });
                if (wanted->load() == load) {
                    // The bytes are kept beside the decoded picture because, for a JPEG, they
                    // become imageData_, which the comment functions depend on.
                    if (auto bytes = ns::FileManager::readFile(path)) data = std::make_shared<const ns::Data>(std::move(*bytes));
                }
                if (data) picture = ui::imageFromData(*data, ui::kPictureDecodeLimits);
            }
            ns::dispatch::mainAsync([weak, data, picture = std::move(picture), load, result, orientation] {
                if (auto viewer = weak.lock()) viewer->fullPictureDecoded(load, data, picture, result, orientation);
            });
        });
        return;
    }
    const bool wasJpeg = isHavePhotoComment_;
    isHavePhotoComment_ = isJpegName(displayName_);
    const bool readOnly = isCommentReadOnly(record);
    // The left side of the title bar is rebuilt only when the new picture differs from the last in
    // being a JPEG, as the comment button exists just for those. Between two JPEGs the button
    // stays and only its title follows the read-only state.
    if (wasJpeg != isHavePhotoComment_) {
        buildLeftItems(readOnly);
    } else if (isHavePhotoComment_ && barButtonCommentEdit_) {
        barButtonCommentEdit_->setTitle(text(readOnly ? "word_comment_show" : "button_commit_edit"));
    }
    commentAfterFullLoad_ = false;  // another picture was asked for meanwhile
    downloadThumbnail(record, [load, orientation](PicViewController& viewer, std::int64_t answer,
                                                  const ui::ImagePtr& thumbnail) {
        // Another load began meanwhile: it shows its own picture and ends its own indicator.
        if (load != viewer.pictureLoads_) return;
        viewer.decodingPicture_ = false;
        const std::int64_t code = viewer.takeThumbnail(answer, thumbnail);
        if (viewer.imageView_) viewer.imageView_->setImage(viewer.imageRemote_);
        viewer.showImageRotate(viewer.imageRemote_, orientation);
        viewer.setCommentButtonEnabled(viewer.isHavePhotoComment_);
        viewer.finishLoad(false, code);
    });
}

// The main-thread end of a full load. On success it replaces the picture on show; on failure it
// leaves the image view as it is, so the earlier picture stays visible, and clears the comment
// state.
void PicViewController::fullPictureDecoded(std::uint64_t load, const std::shared_ptr<const ns::Data>& data,
                                           const ui::ImagePtr& picture, std::int64_t result,
                                           ui::InterfaceOrientation orientation) {
    // Another load began meanwhile: it shows its own picture and ends its own indicator.
    if (load != pictureLoads_) return;
    decodingPicture_ = false;
    imageRemote_ = picture;
    // Bytes that arrived but could not be decoded mean an unsupported format. Without bytes the
    // message is not shown, since nothing is known about the format.
    if (data && !imageRemote_ && !data->empty())
        AlertView::alertWithTitle(text("title_error"), text("message_format_unknown"));
    imageData_ = isHavePhotoComment_ ? data : nullptr;
    if (result == CloudServiceResult::kSuccess) {
        setCommentButtonEnabled(isHavePhotoComment_ && imageData_ != nullptr);
        if (imageView_) imageView_->setImage(imageRemote_);
        showImageRotate(imageRemote_, orientation);
    } else {
        imageData_.reset();
        setCommentButtonEnabled(false);
        commentAfterFullLoad_ = false;
    }
    finishLoad(true, result);
}

// Ends the load that is current, for both kinds and for a cancel during decoding. The full flag
// also stops a loop: only a thumbnail load goes on to openOfflineImage, which itself starts a full
// load.
void PicViewController::finishLoad(bool full, std::int64_t result) {
    if (result == CloudServiceResult::kCancelled) alertCancelled();
    hideActivitorInSubView(waitView_);
    // Has to be cleared before openOfflineImage, which reaches changeImage and stores a new
    // overlay in waitView_.
    waitView_.reset();
    if (titleItem_) titleItem_->setTitle(displayName_.value_or(""));
    updateSegments();
    if (!full) openOfflineImage();
    // Opens the comment once its full load is done. The flag is cleared first, so one request
    // opens it at most once, and not at all when no bytes were kept.
    if (full && commentAfterFullLoad_) {
        commentAfterFullLoad_ = false;
        if (imageData_) photoCommentOpen();
    }
}

// An offline picture is opened whole without a press on zoom: the last segment is selected,
// changeImage reads that selection, and the segment is then disabled because there is nothing
// larger to ask for. For other pictures, or an index outside the list, zoom is enabled again,
// which matters after stepping away from an offline one.
void PicViewController::openOfflineImage() {
    if (!seg_) return;
    auto record = currentInformation();
    const std::size_t zoom = seg_->numberOfSegments() - 1;
    if (!record || !record->isOffLineMode()) {
        seg_->setEnabledForSegmentAtIndex(true, zoom);
        return;
    }
    seg_->setSelectedSegmentIndex(static_cast<std::int64_t>(zoom));
    changeImage();
    seg_->setEnabledForSegmentAtIndex(false, zoom);
    writeOfflineAccessRecord(record);
}

// Logs the opening of an offline picture unless the configuration turns that off. Without a
// configuration it is logged.
void PicViewController::writeOfflineAccessRecord(const std::shared_ptr<fileInformation>& record) const {
    auto policy = commonAppDelegate::configDefine();
    if (policy && policy->disableOffLineLog()) return;
    std::string path;
    if (record->isBriefCaseFile()) {
        path = ns::appendingPathComponent(
            localizeTitlePath(std::string("folder_name_offlinefolder2"), std::string("folder_name_briefcase")),
            record->displayName().value_or(""));
    } else {
        const std::string key = record->uk().value_or("");
        // The key's prefix picks a localized folder name to put before the full path. A key with
        // neither prefix gives no folder name, and the full path is logged alone.
        const char* area = key.starts_with("/FILE/")        ? "word_localfolder_myfolder"
                           : key.starts_with("/SHAREFILE/") ? "word_localfolder_sharefolder"
                                                            : nullptr;
        if (area) path = text(area);
        path += record->fullPath().value_or("");
    }
    auto manager = commonAppDelegate::calDataManger();
    if (auto log = manager ? manager->offlineLog() : nullptr) log->createJsonAndSaveOfflineLogFP(path);
}

// ---------------------------------------------------------------- the title bar and the buttons

void PicViewController::buildLeftItems(bool readOnly) {
    if (!titleItem_) return;
    if (isHavePhotoComment_) {
        auto bar = std::make_shared<CameraPicToolBar>(cg::Rect{0, 0, kCommentBarWidth, kTitleBarHeight});
        bar->setTintColor(appTintColor());
        bar->setBarStyle(ui::BarStyle::Black);
        barButtonCommentEdit_ = std::make_shared<ui::BarButtonItem>(
            text(readOnly ? "word_comment_show" : "button_commit_edit"), ui::BarButtonItemStyle::Plain,
            ns::weakly(this, [](PicViewController& self, ui::BarButtonItem&) { self.photoCommentOpen(); }));
        // Starts disabled; whoever rebuilds the items enables it afterwards through
        // setCommentButtonEnabled.
        barButtonCommentEdit_->setEnabled(false);
        // Inside the toolbar the item carries no tint of its own, as the bar was given the app
        // tint. In the other branch it has to be tinted directly.
        backButton_->setTintColor(std::nullopt);
        bar->setItems({backButton_, barButtonCommentEdit_});
        titleItem_->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(bar));
    } else {
        // With no button kept, setCommentButtonEnabled does nothing for pictures that are not
        // JPEGs.
        barButtonCommentEdit_.reset();
        backButton_->setTintColor(appTintColor());
        titleItem_->setLeftBarButtonItem(backButton_);
    }
}

void PicViewController::setCommentButtonEnabled(bool enabled) {
    if (barButtonCommentEdit_) barButtonCommentEdit_->setEnabled(enabled);
}

// Greys out the steps that would leave the list: with 3 pictures, index 0 disables previous and
// index 2 disables next. A control with only the zoom segment is left alone, since its index 0 is
// the zoom.
void PicViewController::updateSegments() {
    if (!seg_ || seg_->numberOfSegments() < 3) return;
    const auto count = static_cast<std::int64_t>(commonAppDelegate::picArray().size());
    seg_->setEnabledForSegmentAtIndex(picIndex_ > 0, 0);
    seg_->setEnabledForSegmentAtIndex(picIndex_ < count - 1, 1);
}

void PicViewController::showhideTitle() {
    if (isShowTitle_) hideTitle();
    else showTitle(true);
}

// Slides the title bar in below the status strip. The flag and background are set even before the
// bars exist, so the state is right once they are built.
void PicViewController::showTitle(bool animated) {
    if (scrollView_) scrollView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    isShowTitle_ = true;
    setNeedsStatusBarAppearanceUpdate();
    if (!navBar_ || !navViewBar_) return;
    if (animated) {
        ui::View::beginAnimations("IMAGE SHOW TITLE");
        ui::View::setAnimationDuration(kTitleAnimation);
        ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseIn);
    }
    navBar_->setFrame({0, kStripHeight, navBar_->frame().width(), navBar_->frame().height()});
    navViewBar_->setFrame({0, 0, navViewBar_->frame().width(), kStripHeight});
    if (animated) ui::View::commitAnimations();
}

void PicViewController::hideTitle() {
    if (scrollView_) scrollView_->setBackgroundColor(VHCommonUI::dynamicBlackColor());
    isShowTitle_ = false;
    setNeedsStatusBarAppearanceUpdate();
    if (!navBar_ || !navViewBar_) return;
    ui::View::beginAnimations("IMAGE HIDE TITLE");
    ui::View::setAnimationDuration(kTitleAnimation);
    ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseOut);
    // Moves both bars fully above the screen. With a strip of 20 and a bar of 44, say, barTop is
    // -64, so the bar covers -64 to -20 and the strip above it -84 to -64.
    const double barTop = -kStripHeight - navBar_->frame().height();
    navBar_->setFrame({0, barTop, navBar_->frame().width(), navBar_->frame().height()});
    navViewBar_->setFrame({0, barTop - kStripHeight, navViewBar_->frame().width(), kStripHeight});
    ui::View::commitAnimations();
}

void PicViewController::viewTouchesBegan(ui::View&, const ui::TouchSet&, ui::Event*) {
    // The toggle waits for kTitleToggleDelay after the touch begins; the destructor cancels it if
    // it is still pending.
    ns::DelayedPerform::performAfter(self(), kTitlePerform, ns::Value(), kTitleToggleDelay,
                                     [](PicViewController& viewer, const ns::Value&) { viewer.showhideTitle(); });
}

// ---------------------------------------------------------------- layout

bool PicViewController::showImage(const ui::ImagePtr& image) {
    // Asking for the view makes sure loadView has run, so activity_ exists before it is brought to
    // the front. The scroll view and the bars are built on the first call and reused later.
    // Returns false when there is no picture to show, although the title and buttons have been
    // updated by then.
    view();
    const auto record = currentInformation();
    if (!scrollView_) {
        scrollView_ = std::make_shared<UITouchScrollView>(ui::Screen::main().bounds());
        scrollView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight |
                                         ui::ViewAutoresizing::FlexibleLeftMargin |
                                         ui::ViewAutoresizing::FlexibleRightMargin |
                                         ui::ViewAutoresizing::FlexibleTopMargin |
                                         ui::ViewAutoresizing::FlexibleBottomMargin);
        scrollView_->setDelegate(static_cast<ui::ScrollViewDelegate*>(this));
        scrollView_->setTouchDelegate(std::static_pointer_cast<TouchesDelegate>(self()));
        scrollView_->setBackgroundColor(VHCommonUI::dynamicBlackColor());
        imageView_ = std::make_shared<ui::ImageView>();
        imageView_->setUserInteractionEnabled(true);
        scrollView_->addSubview(imageView_);
        view()->addSubview(scrollView_);
        // Each group of views is added on top, so the activity label is raised again after it;
        // otherwise its text and close button would be covered.
        if (activity_) view()->bringSubviewToFront(activity_);
    }
    if (!navBar_) {
        const double width = view()->bounds().width();
        navBar_ = std::make_shared<ui::NavigationBar>(cg::Rect{0, kStripHeight, width, kTitleBarHeight});
        navBar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleLeftMargin |
                                     ui::ViewAutoresizing::FlexibleRightMargin |
                                     ui::ViewAutoresizing::FlexibleBottomMargin);
        navBar_->setBarStyle(ui::BarStyle::Default);
        navBar_->setTintColor(ui::Color::white());
        navViewBar_ = std::make_shared<ui::View>(cg::Rect{0, 0, width, kStripHeight});
        navViewBar_->setBackgroundColor(stripColor());
        backButton_ = std::make_shared<ui::BarButtonItem>(
            text("button_back"), ui::BarButtonItemStyle::Plain,
            ns::weakly(this, [](PicViewController& self, ui::BarButtonItem&) { self.goBack(); }));
        titleItem_ = std::make_shared<ui::NavigationItem>(displayName_.value_or(""));
        // Has to be known before buildLeftItems, which reads it to decide whether the comment
        // button is created.
        isHavePhotoComment_ = isJpegName(displayName_);
        buildLeftItems(StorageServiceLogic::isFileReadOnly(record));
        // The number of segments is fixed here, from the list as it is at the first showing. Later
        // changes to the list only enable or disable segments.
        const bool several = commonAppDelegate::picArray().size() > 1;
        std::vector<ui::ImagePtr> pictures;
        if (several) pictures = {ui::Image::named("last"), ui::Image::named("next")};
        pictures.push_back(ui::Image::named("zoom"));
        seg_ = std::make_shared<ui::SegmentedControl>(pictures);
        for (std::size_t i = 0; i < pictures.size(); ++i) seg_->setWidth(kSegmentWidth, i);
        seg_->setFrame({0, 0, kSegmentWidth * static_cast<double>(pictures.size()), kSegmentWidth});
        seg_->setTintColor(appTintColor());
        seg_->setMomentary(true);
        seg_->addTarget(this, ns::weakly(this, [](PicViewController& self, ui::Control&, ui::Event*) {
                            self.changeImage();
                        }),
                        ui::ControlEvent::ValueChanged);
        titleItem_->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(seg_));
        navBar_->setItems({titleItem_});
        view()->addSubview(navViewBar_);
        view()->addSubview(navBar_);
        if (activity_) view()->bringSubviewToFront(activity_);
    }
    titleItem_->setTitle(displayName_.value_or(""));
    // A JPEG's comment can be asked for at once: over the thumbnail the button loads the whole
    // picture first (the comment lives in its EXIF data).
    setCommentButtonEnabled(isHavePhotoComment_);
    updateSegments();
    if (!image || (image->size().width == 0 && image->size().height == 0)) return false;
    imageView_->setImage(image);
    showImageRotate(image, ui::InterfaceOrientation::LandscapeLeft);
    view()->setHidden(false);
    showTitle(false);
    return true;
}

// Fits the picture into the long-by-short area for the given orientation, keeping its proportions,
// and resets zoom and scrolling. Returns false for a missing or empty picture, after the zoom has
// already been set back to 1.
bool PicViewController::showImageRotate(const ui::ImagePtr& image, ui::InterfaceOrientation orientation) {
    if (!scrollView_ || !imageView_) return false;
    scrollView_->setZoomScale(1.0);
    if (!image) return false;
    const cg::Size size = image->size();
    if (size.width <= 0 || size.height <= 0) return false;
    const double wide = kLongSide / kShortSide;
    cg::Size fitted;
    cg::Point centre;
    cg::Size content;
    double alongLong = 0;
    double alongShort = 0;
    if (!ui::isLandscape(orientation)) {
        const double q = size.height / size.width;
        // q is the picture's length along the long side over its length along the short one. With
        // sides of 480 and 320, say, wide is 1.5: a 100 by 300 picture has q = 3 and becomes 160
        // by 480, limited by the long side, while a 200 by 200 one has q = 1 and becomes 320 by
        // 320, limited by the short side.
        fitted = q > wide ? cg::Size{kLongSide / q, kLongSide} : cg::Size{kShortSide, kShortSide * q};
        centre = {kShortSide / 2, kLongSide / 2};
        content = {kShortSide, kLongSide};
        alongLong = fitted.height;
        alongShort = fitted.width;
    } else {
        const double q = size.width / size.height;
        fitted = q > wide ? cg::Size{kLongSide, kLongSide / q} : cg::Size{kShortSide * q, kShortSide};
        centre = {kLongSide / 2, kShortSide / 2};
        content = {kLongSide, kShortSide};
        alongLong = fitted.width;
        alongShort = fitted.height;
    }
    // A view's frame is only meaningful with an identity transform, and zooming leaves a scale in
    // it, so the transform is cleared before the frame is set.
    imageView_->setTransform(cg::AffineTransform::identity());
    imageView_->setFrame({centre.x - fitted.width / 2, centre.y - fitted.height / 2, fitted.width, fitted.height});
    scrollView_->setContentSize(content);
    scrollView_->setContentOffset({0, 0});
    // The fitted picture already lies within both sides, so neither ratio falls below 1 and zs_
    // comes out as 1, rounding aside. The zoom range is then 0.8 to 3 times the fitted size.
    zs_ = std::min({kLongSide / alongLong, kShortSide / alongShort, 1.0});
    scrollView_->setMinimumZoomScale(0.8 * zs_);
    scrollView_->setMaximumZoomScale(3.0 * zs_);
    scrollView_->setZoomScale(zs_, false);
    // Setting the zoom scale can change the content size, so the full area is set once more.
    scrollView_->setContentSize(content);
    imageView_->setUserInteractionEnabled(true);
    scrollView_->setUserInteractionEnabled(true);
    view()->setUserInteractionEnabled(true);
    view()->setHidden(false);
    showTitle(false);
    return true;
}

std::shared_ptr<ui::View> PicViewController::viewForZoomingInScrollView(ui::ScrollView&) { return imageView_; }

void PicViewController::scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double) {
    if (imageView_) imageView_->setNeedsDisplay();
}

// Keeps the picture centred while it is smaller than the scroll view, on each axis by itself. A
// width of 200 in bounds of 320 gives x = 60; a picture wider than the bounds starts at 0, so that
// scrolling reaches both edges.
void PicViewController::scrollViewDidZoom(ui::ScrollView& scrollView) {
    if (!imageView_) return;
    const cg::Rect bounds = scrollView.bounds();
    cg::Rect frame = imageView_->frame();
    frame.origin.x = frame.width() < bounds.width() ? (bounds.width() - frame.width()) / 2 : 0;
    frame.origin.y = frame.height() < bounds.height() ? (bounds.height() - frame.height()) / 2 : 0;
    imageView_->setFrame(frame);
}

// ---------------------------------------------------------------- the wait overlay

std::shared_ptr<ui::View> PicViewController::showActivitorInSubView(const std::shared_ptr<ui::View>& host) {
    // Starts the progress updates and lays a half-transparent view over the host. The caller keeps
    // the returned view and gives it back to hideActivitorInSubView; hiding also stops the timer,
    // so the two calls belong in pairs.
    startTimer();
    const bool landscape = ui::isLandscape(currentOrientation());
    const cg::Rect area = landscape ? cg::Rect{0, 0, kLongSide, kScreenShortSide}
                                    : cg::Rect{0, 0, kScreenShortSide, kLongSide};
    auto shadow = std::make_shared<ui::ImageView>(ui::Image::named("shadow.png"));
    shadow->setFrame(area);
    shadow->setAlpha(0.5);
    // The dimming view takes the touches itself, so the picture and the bars beneath do not react
    // during a load. The activity label is raised above it to keep its close button within reach.
    shadow->setUserInteractionEnabled(true);
    if (host) host->addSubview(shadow);
    if (activity_) {
        activity_->setText(text("word_loading2"));
        activity_->setHidden(false);
        if (host) host->bringSubviewToFront(activity_);
        activity_->setCenter({area.width() / 2, area.height() / 2});
    }
    return shadow;
}

void PicViewController::hideActivitorInSubView(const std::shared_ptr<ui::View>& dimmingView) {
    // Runs the main run loop for kHideSettleTime, so timers and queued main-thread work can run
    // inside this call. With no progress shown the value is -1 and the wait is skipped.
    if (activity_ && activity_->progress() > 0)
        ns::RunLoop::main().runUntil(ns::Date::now().secondsSince1970 + kHideSettleTime);
    if (dimmingView) dimmingView->removeFromSuperview();
    if (activity_) {
        activity_->setHidden(true);
        if (auto parent = activity_->superview()) parent->sendSubviewToBack(activity_);
    }
    stopTimer();
}

void PicViewController::startTimer() {
    // 0 means no timer is running, so repeated calls keep a single timer.
    if (refreshTimer_ != 0) return;
    std::weak_ptr<PicViewController> weak = self();
    refreshTimer_ = ns::RunLoop::main().addTimer(kProgressInterval, true, [weak] {
        if (auto viewer = weak.lock()) viewer->changePercent();
    });
}

void PicViewController::stopTimer() {
    if (refreshTimer_ != 0) ns::RunLoop::main().cancelTimer(refreshTimer_);
    refreshTimer_ = 0;
    // Forgets the finished command along with the timer, so the next overlay does not begin with
    // the old command's progress.
    commonAppDelegate::setCurrentCmd(nullptr);
    if (activity_) activity_->setProgress(-1);
}

// Timer tick that copies the current command's progress to the label. Progress is a fraction, so
// 0.4567 is shown as 45.67%. Exactly 0 is treated as not yet known: plain loading text, and -1 for
// the progress.
void PicViewController::changePercent() {
    auto command = commonAppDelegate::object()->currentCmd();
    if (!command || !activity_) return;
    const float progress = command->progress();
    if (progress == 0) {
        activity_->setText(text("word_loading2"));
        activity_->setProgress(-1);
        return;
    }
    activity_->setProgress(progress);
    activity_->setText(ns::format("%.2f%% %@", static_cast<double>(progress) * 100, text("word_loading2")));
}

// A cancel acts in one of two ways, depending on whether the load is still downloading or already
// decoding.
void PicViewController::doCancel() {
    if (!decodingPicture_) {
        requestCancelFlag.store(true);  // the download's wait ends as cancelled
        return;
    }
    // The file (or the thumbnail) is here and its picture is being decoded: nothing waits for a
    // request (a raised flag would cancel the next one). The load is dropped: its decoded picture
    // is not shown when it comes, and the picture shown stays.
    wantedPictureLoad_->store(++pictureLoads_);
    decodingPicture_ = false;
    imageData_.reset();
    setCommentButtonEnabled(false);
    commentAfterFullLoad_ = false;
    // Passing true keeps finishLoad from calling openOfflineImage, which would start an offline
    // picture loading again right after its cancel.
    finishLoad(true, CloudServiceResult::kCancelled);
}

// ---------------------------------------------------------------- closing

void PicViewController::goBack() {
    // A load under way is over: its picture, still waiting for a decoder, is dropped, and what
    // comes back of it (a dropped decode answers no picture) is neither shown nor said.
    ++pictureLoads_;
    wantedPictureLoad_->store(0);
    // Runs after the load has been outdated, so a worker that finds the file gone reports to a
    // load number that is no longer accepted.
    deleteDownloadedPicture();
    // Takes back the permission to rotate that viewWillAppear gave, before the screen underneath
    // returns.
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(false);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    dismissViewController(true);
}
