/*
 * Shows a server-rendered PDF, or a slide list in a subclass, by answering the paging viewer's
 * questions about page count, pictures and thumbnails while jobs on the global queue fetch the
 * pages. Each page has a state string that downloadPage() claims, fills or clears; the data
 * sources look at that state first and then read the picture from disk. A finished page is
 * announced by notification, which makes the strip and the page view ask again. loadView() has to
 * run before any download, since it sets the page count and empties the state table, and
 * forceGoBack() stops the jobs before it deletes files.
 */
#include "Classes/viewers/pageimage/PdfImageViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CloudResponse.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/slides/PdfInfoModel.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/CurrentNetworkStatus.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/BoundedImageDecode.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace {

// Both texts also serve as keys: showDownloadDialog() passes them through localizedString() before
// they are shown.
constexpr const char* kPdfImageNetworkErrorTitle = "Network Error";
constexpr const char* kPdfImageNetworkErrorMessage = "Can't connect to network.";

// The frame and the strip redraw the page.
void postPageChanged(std::int64_t index) {
    // Called from jobs on the global queue as well as from the main thread. The page state has to
    // be written before this runs, because whoever hears it asks for the page at once and is
    // answered from that state.
    ns::Notification note;
    note.name = PdfImageViewController::kNotificationImageDidDownloadAtIndex;
    note.objectValue = ns::Value(static_cast<long long>(index));
    ns::NotificationCenter::defaultCenter().post(note);
}

}  // namespace

std::shared_ptr<PdfImageViewController> PdfImageViewController::initWithIsUseCache(bool isUseCache) {
    return std::make_shared<PdfImageViewController>(isUseCache);
}

namespace {
// Zero means that no test budget is set. It is atomic because it is shared by every viewer of the
// process.
std::atomic<std::uint64_t> pdfThumbsBudgetForTesting{0};
}  // namespace

PdfImageViewController::PdfImageViewController(bool isUseCache) {
    isUseCache_.store(isUseCache);
    // Read once per viewer, so a later change of the test budget leaves an open screen as it is. A
    // budget of zero cannot be chosen this way: it leaves kThumbsBytes in force.
    if (const std::uint64_t budget = pdfThumbsBudgetForTesting.load()) thumbsBudget_ = budget;
}

PdfImageViewController::~PdfImageViewController() = default;

// ---------------------------------------------------------------- the screen

void PdfImageViewController::loadView() {
    ImageViewController::loadView();
    auto& center = ns::NotificationCenter::defaultCenter();
    // The token is kept in a member so that the registration lasts as long as the screen. The
    // handler only raises the flag that runJob() and the background passes look at; it waits for
    // nothing.
    terminateObserver_ = ns::ObserverToken(
        center, center.addObserver(ui::ApplicationWillTerminateNotification,
                                   ns::weakly(this, [](PdfImageViewController& self, const ns::Notification&) {
                                       self.downloadCancelled_.store(true);
                                   })));
    isImageChanging_.store(false);
    isShowNetworkErrorDialog_.store(false);
    isFolderNeedRefresh_ = false;
    {
        // The worker lists are shared with the threads that make derived images, so even this
        // reset takes their mutex. -1 stands for no waiting worker, as page indexes start at 0.
        std::lock_guard<std::mutex> lock(generateAllMutex_);
        waitingWorkers_.clear();
        nearestWaitingWorker_ = -1;
    }
    auto settings = commonAppDelegate::settings();
    // A negative count (the server reported none) is no page at all.
    pageCount_ = std::max<std::int64_t>(0, settings ? settings->pdfImageViewerPageCount() : 0);
    {
        std::lock_guard<std::recursive_mutex> lock(pageInfoLock_);
        pageInfoDict_.clear();
    }
    arrayPdfInfoModelEdit() = PdfInfoModel::createArrayPdfInfoModelEdit(arrayPdfInfoModelOriginal());

    // The screen is its own data source and delegate, so these references are weak: a strong one
    // would make the screen own itself and it would never be destroyed.
    setDataSource(ns::weakSelf<ImageViewControllerDataSource>(this));
    setDelegate(ns::weakSelf<ImageViewControllerDelegate>(this));
    setFullImageDataSource(ns::weakSelf<FullImageDataSource>(this));
    setTilingViewDataSource(ns::weakSelf<TilingViewDataSource>(this));
    if (imageThumbView()) {
        imageThumbView()->setDataSource(ns::weakSelf<ImageThumbViewDataSource>(this));
        imageThumbView()->setTilingViewDataSource(ns::weakSelf<TilingViewDataSource>(this));
    }
    // A file given through setFileInfo() before the screen loads wins; the settings' current file
    // is only the fallback.
    if (!fileInfo_ && settings) fileInfo_ = settings->currentFileInfo();

    // Skipped when an annotation array is already there, so loading the view again does not
    // replace the user's annotations with those read from the file.
    if (!hasPsXmlDataArray()) {
        setPsXmlDataArray(createUploadXmlDataArrayFromXmlFile());
        // Annotations read in part are shown, not edited (the viewer says so once it is up).
        const bool editing = canSavePSInfo() && !annotationsReadInPart_;
        // The mode is switched only when it differs from the wanted one. The next line asks
        // isPSEditing() again, so the flag records the mode the viewer really ended up in.
        if (editing != isPSEditing()) forceGoToPhotoEdit();
        isLoadFromLocalFile_ = editing && isPSEditing();
    }

    // The slide viewer counts its rows after this opening; its page 0 is known by its row.
    if (pageCount_ > 0 || isSlideViewer()) {
        // Page 0 is entered as already downloaded, and for a PDF its path is recorded without
        // looking at the disk. downloadPage() leaves a PDF page with a state alone, so page 0's
        // file is expected to be in place before the screen loads.
        const std::string first = imageFileForPage2(0);
        if (!first.empty()) {
            {
                std::lock_guard<std::recursive_mutex> lock(pageInfoLock_);
                if (isSlideViewer() && !ns::FileManager::fileExists(first)) {
                    setPageState(0, std::string(PageObject::kFailureMarker));
                } else {
                    setPageState(0, first);
                }
            }
            // Page 0's smaller pictures are made off the main thread; its page shows once they are.
            std::weak_ptr<PdfImageViewController> weak =
                std::static_pointer_cast<PdfImageViewController>(sharedController());
            // The job holds the screen strongly through runJob(), while the block it sends to the
            // main thread holds it weakly, so a screen that is closed meanwhile is not kept just
            // to be redrawn.
            runJob([first, weak](PdfImageViewController& viewer) {
                auto image = imageFromFile(first);
                if (!image) return;
                viewer.generateAllForImage(image, 0);
                // Sent only after generateAllForImage() has returned, since the page view asks for
                // the low-quality file and the strip for the thumbnail. Views are touched on the
                // main thread only.
                ns::dispatch::mainAsync([weak] {
                    auto self = weak.lock();
                    if (!self) return;
                    self->updateImageAtIndex(0);
                    if (auto strip = self->imageThumbView()) strip->updateThumbAtIndex(0);
                });
            });
        }
    }
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void PdfImageViewController::viewDidAppear(bool animated) {
    ImageViewController::viewDidAppear(animated);
    // The view can appear more than once, for example after another screen covered it, so the flag
    // keeps the message from coming back.
    if (annotationsReadInPart_ && !toldReadInPart_) {
        toldReadInPart_ = true;
        refusedAsReadInPart();
    }
}

void PdfImageViewController::viewWillAppear(bool animated) {
    ImageViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
    // Lasts until forceGoBack() sets it to false again; a new way of closing the screen has to do
    // the same.
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(true);
}

unsigned PdfImageViewController::supportedInterfaceOrientations() const {
    return ImageViewController::supportedInterfaceOrientations();
}

// ---------------------------------------------------------------- page state

// The edit rows are the viewer's pages only in the slide viewer. A PDF viewer choosing slides
// (slide modes 1-3) keeps the chosen pages in the same list, where row i is some page of the PDF,
// not page i: its page states stay in the table alone, or page i's image would be shown for
// another page and handed over with the chosen row.
PdfInfoModel* PdfImageViewController::pageRow(std::int64_t index) {
    // The caller must hold pageInfoLock_ for as long as it uses the result: it is a bare pointer
    // into a row that another thread could change. Outside the slide viewer it is null, which
    // sends callers to the table.
    if (!isSlideViewer()) return nullptr;
    auto& rows = arrayPdfInfoModelEdit();
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    return rows[static_cast<std::size_t>(index)].get();
}

std::optional<std::string> PdfImageViewController::pageState(std::int64_t index) {
    std::lock_guard<std::recursive_mutex> lock(pageInfoLock_);
    // When a row exists its value is final, even if it is empty of any state; the table is not
    // asked as a second source.
    if (auto* row = pageRow(index)) return row->imagePageInfo;
    auto it = pageInfoDict_.find(index);
    if (it == pageInfoDict_.end()) return std::nullopt;
    return it->second;
}

void PdfImageViewController::setPageState(std::int64_t index, const std::optional<std::string>& state) {
    std::lock_guard<std::recursive_mutex> lock(pageInfoLock_);
    // The table is written for slides too, although reads prefer the row. downloadPage() uses the
    // table entry to tell whether this screen itself has recorded the slide, or the row merely
    // brought a state along.
    if (state) {
        pageInfoDict_[index] = *state;
    } else {
        pageInfoDict_.erase(index);
    }
    if (auto* row = pageRow(index)) row->imagePageInfo = state;
}

bool PdfImageViewController::isDownloadCompleted() {
    if (pageCount_ < 1) return true;
    for (std::int64_t i = 0; i < pageCount_; ++i) {
        // An empty string is a running download and so not complete, while the failure marker
        // counts as done. Two pages with a path and "error_access_failed" give true; a path and ""
        // give false. Without any page the answer is true.
        auto state = pageState(i);
        if (!state || state->empty()) return false;
    }
    return true;
}

bool PdfImageViewController::isReadOnlyFile() {
    if (!fileInfo_) return false;
    if (fileInfo_->isReadOnly()) return true;
    // A lock held by the user himself does not make the file read-only. If the user's name cannot
    // be had it is taken as empty, so any lock then counts as somebody else's.
    const std::string lockUser = fileInfo_->lockUserId().value_or("");
    if (!lockUser.empty()) {
        auto record = commonAppDelegate::configDefine();
        const std::string me = record ? record->userName().value_or("") : std::string();
        if (lockUser != me) return true;
    }
    auto settings = commonAppDelegate::settings();
    auto readOnly = settings ? settings->readOnlyInfo() : nullptr;
    return readOnly && readOnly->compareFileInformation(*fileInfo_);
}

// ---------------------------------------------------------------- downloads

void PdfImageViewController::runJob(std::function<void(PdfImageViewController& self)> job) {
    // Requires that the screen is already owned by a shared_ptr. The copy in the job lets the body
    // use the screen without checks. Cancelling is tested only before the body starts, so a long
    // job has to look at downloadCancelled_ itself.
    auto self = std::static_pointer_cast<PdfImageViewController>(sharedController());
    ns::dispatch::globalAsync([self, job = std::move(job)]() mutable {
        // A job still queued when the viewer went (or the application ended) does not start.
        if (!self->downloadCancelled_.load()) job(*self);
        // The last reference goes back to the main thread, where the screen is destroyed.
        ns::dispatch::mainAsync([keep = std::move(self)] {});
    });
}

void PdfImageViewController::startDownloadFromPage(std::int64_t index) {
    if (downloadCompleted_.load() || pageCount_ < 1) return;
    // Copied once, so that both passes wrap around at the same number even if a subclass changes
    // the page count meanwhile. downloadPage() checks each index against the current count.
    const std::int64_t count = pageCount_;
    // Recounts the states away from the calling thread. The other jobs do not wait for it; if it
    // finds everything done, the passes see the flag after their delay and end.
    runJob([](PdfImageViewController& self) { self.downloadCompleted_.store(self.isDownloadCompleted()); });
    runJob([index](PdfImageViewController& self) { self.downloadPage(index, 3); });
    runJob([index, count](PdfImageViewController& self) {
        self.downloadTaskFromStartPage(index, count, false);
    });
    runJob(
        [index, count](PdfImageViewController& self) { self.downloadTaskFromStartPage(index, count, true); });
}

void PdfImageViewController::downloadTaskFromStartPage(std::int64_t start, std::int64_t count, bool forward) {
    // Gives the page the user looks at a head start, and lets a quick flip through pages go by:
    // the loop's first test then finds another current page and returns without fetching anything.
    ns::sleepFor(kPassDelay);
    if (count <= 0) return;
    const std::int64_t step = forward ? 1 : -1;
    std::int64_t offset = 0;
    while (true) {
        // Tested before each page, so a pass ends as soon as the user moves on. The pass begun for
        // the new page carries on with what is still open.
        if (downloadCancelled_.load() || currentPageIndex() != start || downloadCompleted_.load()) return;
        if (offset != 0) {
            // Wraps around at both ends. With start 2 and count 5 the forward pass visits 3, 4, 0,
            // 1 and the backward pass 1, 0, 4, 3. Offset 0 is left out because the start page has
            // its own job. The passes meet, but the state checks in downloadPage() keep them from
            // fetching a page twice at once.
            const std::int64_t page = ((start + count + offset) % count + count) % count;
            if (downloadPage(page, 3)) return;
        }
        offset += step;
        if (std::llabs(offset) >= count) return;
    }
}

std::string PdfImageViewController::getDownloadFilePath(std::int64_t index) {
    const std::string base =
        Path::pdfPathFromFilePath(fileInfo_ ? fileInfo_->uk() : std::nullopt).value_or("");
    return base + "?pageno=" + std::to_string(index + 1);
}

// There is no slide row to offer here; downloadPage() adds "SlideNum" only when an override
// returns one.
std::shared_ptr<PdfInfoModel> PdfImageViewController::getPdfInfoModelFromPageIndex(std::int64_t /*index*/) {
    return nullptr;
}

// Claims the page, downloads it to a temporary name, then either records the path or takes the
// claim back. Each way out after the claim has to replace the empty state, or the page would look
// busy for good and nobody would fetch it again. It blocks while it downloads and may sleep, so it
// belongs on a background thread.
bool PdfImageViewController::downloadPage(std::int64_t index, std::int64_t /*autoRetryCount*/) {
    if (!fileInfo_ || index < 0 || index >= pageCount_) return false;
    bool reachable = true;
    {
        // The test and the claim happen under one lock; otherwise two passes could both find the
        // page free. The mutex is recursive because pageState() and setPageState() lock it again.
        std::lock_guard<std::recursive_mutex> lock(pageInfoLock_);
        const auto state = pageState(index);
        if (state && state->empty()) return false;
        if (isSlideViewer()) {
            // A slide keeps its image unless its cached copy went; a failed slide stays failed.
            const auto own = pageInfoDict_.find(index);
            const bool recorded = own != pageInfoDict_.end() && !own->second.empty();
            if (recorded && state && !state->empty() && !isNeedDownloadAgain(index)) return false;
            if (state && *state == PageObject::kFailureMarker) return false;
        } else if (state) {
            return false;
        }
        // Asked before claiming, so that without a network the page stays as it was and can be
        // tried later. The dialog is raised after the lock is released, because it may wait for
        // the pages to stop moving.
        reachable = CurrentNetworkStatus::reachable();
        if (reachable) setPageState(index, std::string());
    }
    if (!reachable) {
        showDownloadDialog(index, kPdfImageNetworkErrorTitle, std::string(kPdfImageNetworkErrorMessage));
        return true;
    }

    const std::string pagePath = imageFileForPage(index);
    const std::string remote = getDownloadFilePath(index);
    StorageServiceLogic::OptionDictionary options;
    if (isSlideViewer()) {
        // A slide's source is named by its path; its cached copy by the list and the slide.
        options["x-qvr-by-key"] = "0";
        options["SlideInfoUK"] = fileInfo_->uk().value_or("");
        options["NotAddRangeHeader"] = "1";
        if (auto row = getPdfInfoModelFromPageIndex(index)) options["SlideNum"] = std::to_string(row->slideNum);
    }
    options[kIndexPDF2JPGView] = std::to_string(index);
    std::string temp;
    // The temporary file gets a new name in the page's own folder with the page's extension: for
    // index 4 and a page file ending in .jpg the name ends in "_p4.jpg". An attempt therefore does
    // not write over the page file directly.
    if (!pagePath.empty()) {
        temp = ns::appendingPathComponent(ns::deletingLastPathComponent(pagePath),
                                          StorageServiceLogic::createNewPathUKValue() + "_p" +
                                              options[kIndexPDF2JPGView] + "." + ns::pathExtension(pagePath));
    }
    if (temp.empty()) {
        // The file has no local place (a name that is not one safe path component).
        setPageState(index, std::nullopt);
        // Ends the pass, because the other pages take their folder and name from the same file.
        return true;
    }
    Path::createIfNotExistDir(ns::deletingLastPathComponent(temp));
    if (auto service = commonAppDelegate::cloudSrv()) {
        service->setDicLocalFileUK1Value(temp, pagePath);
        service->setDicLocalFileUK2Value(temp, remote);
    }
    auto response = StorageServiceLogic::downloadFileToFile(
        temp, remote, static_cast<std::int64_t>(fileInfo_->fileSize()),
        isSlideViewer() ? std::nullopt : fileInfo_->timestamp(),
        fileInfo_->isOffLineMode(), true, fileInfo_->isBriefCaseFile(), &options);
    // A missing response counts as 0 and so takes the same way as a failed download.
    const std::int64_t result = response ? response->res() : 0;

    if (result == 1) {
        // The client may have put the finished file elsewhere; the picture is then read from there
        // and not from the temporary name.
        const std::string moved = response->localFileMoved().value_or("");
        const std::string source = moved.empty() ? temp : moved;
        ui::ImagePtr image = imageFromFile(source);
        // The limit is on the area, not on one side: 4000 by 3000 makes 12,000,000 and is halved,
        // while 2000 by 3000 makes 6,000,000 and stays.
        if (image && image->size().width * image->size().height > kPixelLimit) {
            bool expected = false;
            // Lets one thread of this viewer at a time shrink a picture, as holding several large
            // ones would cost much memory. A failed exchange writes the current value into
            // expected, so it has to be set back to false before the next try.
            while (!isImageChanging_.compare_exchange_strong(expected, true)) {
                expected = false;
                ns::sleepFor(kImageChangingPoll);
            }
            // The halved image replaces the file it was read from, so no full-size copy stays.
            StorageServiceLogic::halveLargePageImage(source);
            image = imageFromFile(source);
            isImageChanging_.store(false);
        }
        // A file that does not decode gets no derived images, but the page still leaves the
        // claimed state below.
        if (image) generateAllInBackgroundForImage(image, index);
        setPageState(index, temp);
        postPageChanged(index);
        return false;
    }

    // Clearing the state gives up the claim, so that the page can be asked for again, and no
    // partial file stays behind.
    ns::FileManager::removeItem(temp);
    setPageState(index, std::nullopt);
    if (!CurrentNetworkStatus::reachable()) {
        showDownloadDialog(index, kPdfImageNetworkErrorTitle, std::string(kPdfImageNetworkErrorMessage));
        return true;
    }
    if (isSlideViewer()) {
        // A slide whose source went or was refused shows as failed; the others load on.
        markPageFailed(index);
        return result == 9 || result == 7;
    }
    if (result == 9) {
        showDownloadDialog(index, ns::localizedString("message_file_have_be_deleted_can_not_get_page"),
                           std::nullopt);
        return true;
    }
    if (result == 7) {
        showDownloadDialog(index, ns::localizedString("message_can_not_get_file_for_updated"), std::nullopt);
        return true;
    }
    while (isMoving()) ns::sleepFor(kImageChangingPoll);
    // Only the page in view may raise this alert, and only once until
    // resetCurrentPageDialogCount(). exchange() returns the former value, so of two threads
    // arriving together just one gets through. The false below lets the pass go on to the next
    // page.
    if (index == currentPageIndex() && !isShowNetworkErrorDialog_.exchange(true)) {
        AlertView::alertWithTitle(ns::localizedString("message_please_try_to_get_page_again"));
    }
    return false;
}

void PdfImageViewController::markPageFailed(std::int64_t index) {
    setPageState(index, std::string(PageObject::kFailureMarker));
    postPageChanged(index);
}

void PdfImageViewController::showDownloadDialog(std::int64_t index, const std::string& title,
                                                const std::optional<std::string>& message) {
    while (isMoving()) ns::sleepFor(kImageChangingPoll);
    // Tested only after the pages have stopped moving, since the current page is not settled
    // before. An error on a page the user does not see is dropped without a message.
    if (index != currentPageIndex() || currentPageDialogCount() > 0) return;
    if (isShowNetworkErrorDialog_.exchange(true)) return;
    setCurrentPageDialogCount(currentPageDialogCount() + 1);
    // With a message, both texts are still keys and are translated here. Without one, the caller
    // has already translated the title.
    if (message) {
        AlertView::alertWithTitle(ns::localizedString(title), ns::localizedString(*message));
    } else {
        AlertView::alertWithTitle(title);
    }
}

void PdfImageViewController::resetCurrentPageDialogCount() {
    // Opens both gates again: showDownloadDialog() needs a zero count and a lowered flag, and
    // clearing just one of them would keep its errors silent.
    setCurrentPageDialogCount(0);
    isShowNetworkErrorDialog_.store(false);
}

// ---------------------------------------------------------------- data sources

ui::ImagePtr PdfImageViewController::imageFromFile(const std::string& path) {
    if (path.empty() || !ns::FileManager::fileExists(path)) return nullptr;
    // A page's picture comes from the server: decoded in the picture decoder's process.
    const auto bytes = ns::FileManager::readFile(path);
    return bytes ? ui::imageFromData(*bytes, ui::kPictureDecodeLimits) : nullptr;
}

// Gives one of three answers: an empty object for a page that is out of range or has no state, the
// marker for a failed slide, or the picture. The state only decides which; the file comes from
// fileOf, not from the path kept in the state.
PageObject PdfImageViewController::answerForPage(
    std::uint64_t index, std::string (PdfImageViewController::*fileOf)(std::int64_t)) {
    // The page count must not be negative: converted to unsigned, -1 would become the largest
    // value and let every index pass. loadView() raises a negative count to 0 for this reason.
    if (index >= static_cast<std::uint64_t>(pageCount_)) return {};
    const auto state = pageState(static_cast<std::int64_t>(index));
    if (!state) return {};
    if (*state == PageObject::kFailureMarker) return PageObject::marker();
    return PageObject(imageFromFile((this->*fileOf)(static_cast<std::int64_t>(index))));
}

std::uint64_t PdfImageViewController::imageCountForImageViewController(ImageViewController& /*viewer*/) {
    return static_cast<std::uint64_t>(pageCount_);
}

PageObject PdfImageViewController::imageAtIndex(std::uint64_t index, ImageViewController& /*viewer*/) {
    return answerForPage(index, &PdfImageViewController::lowQualityFilePathAtIndex);
}

std::optional<std::string> PdfImageViewController::titleForImageAtIndex(std::uint64_t /*index*/,
                                                                        ImageViewController& /*viewer*/) {
    if (isInSlideMode()) return std::nullopt;
    return fileInfo_ ? fileInfo_->displayName() : std::nullopt;
}

PageObject PdfImageViewController::imageScrollView(ImageScrollView& /*view*/, std::uint64_t index) {
    // The cast picks the one-argument imageFileForPage() from its overloads. The call through the
    // pointer is still virtual, so a subclass's path rule applies.
    return answerForPage(index, static_cast<std::string (PdfImageViewController::*)(std::int64_t)>(
                                    &PdfImageViewController::imageFileForPage));
}

std::uint64_t PdfImageViewController::thumbCountForImageThumbView(ImageThumbView& /*view*/) {
    return static_cast<std::uint64_t>(pageCount_);
}

PageObject PdfImageViewController::thumbAtIndex(std::uint64_t index, ImageThumbView& /*view*/) {
    if (index >= static_cast<std::uint64_t>(pageCount_)) return {};
    const auto state = pageState(static_cast<std::int64_t>(index));
    if (!state) return {};
    if (*state == PageObject::kFailureMarker) return PageObject::marker();
    const auto page = static_cast<std::int64_t>(index);
    {
        std::lock_guard<std::mutex> lock(thumbsLock_);
        if (const auto kept = thumbs_.find(page); kept != thumbs_.end()) {
            // Marks the thumbnail as the last one used. splice() moves the list node without
            // copying it, so the iterator stored in the map entry stays valid.
            thumbsUsed_.splice(thumbsUsed_.end(), thumbsUsed_, kept->second.used);
            return PageObject(kept->second.image);
        }
        // A thumbnail file of an earlier opening is read once, off the main thread; the strip
        // shows it when it comes (the page's download notification).
        if (!thumbReads_.insert(page).second) return {};
    }
    // Reached once per page until the thumbnail is evicted. If the file gives no picture the page
    // stays in thumbReads_, so the strip's repeated questions do not read the disk each time; it
    // is answered once keepThumb() receives a thumbnail.
    runJob([page](PdfImageViewController& viewer) {
        auto thumb = imageFromFile(viewer.thumbFilePathAtIndex(page));
        if (!thumb) return;
        // Kept before the notification goes out; in the other order the strip could ask again,
        // find nothing and leave the place empty.
        viewer.keepThumb(thumb, page);
        postPageChanged(page);
    });
    return {};
}

void PdfImageViewController::setThumbsBudgetForTesting(std::optional<std::uint64_t> bytes) {
    pdfThumbsBudgetForTesting.store(bytes.value_or(0));
}

void PdfImageViewController::keepThumb(const ui::ImagePtr& thumb, std::int64_t index) {
    if (!thumb) return;
    // Counts four bytes per pixel: 80 by 80 makes 25,600 bytes, so about 655 such thumbnails fit
    // into 16 MiB. A negative size is raised to 0, as it would turn into a huge unsigned number.
    const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(0, thumb->pixelWidth())) *
                                static_cast<std::uint64_t>(std::max(0, thumb->pixelHeight())) * 4;
    std::lock_guard<std::mutex> lock(thumbsLock_);
    // An older thumbnail of the page is taken out completely first; otherwise its bytes would be
    // counted twice and the page would stand twice in the order of use.
    if (const auto kept = thumbs_.find(index); kept != thumbs_.end()) {
        thumbsBytes_ -= kept->second.bytes;
        thumbsUsed_.erase(kept->second.used);
        thumbs_.erase(kept);
    }
    thumbsUsed_.push_back(index);
    // The entry remembers its own list node, so moving or removing it later needs no search. Each
    // map entry has exactly one node, and the eviction below relies on that when it uses the
    // result of find() unchecked.
    thumbs_[index] = KeptThumb{thumb, bytes, std::prev(thumbsUsed_.end())};
    thumbsBytes_ += bytes;
    // Past the budget the thumbnails used longest ago go (the one just kept stays); the strip
    // reads a page's file again when it asks for it again.
    while (thumbsBytes_ > thumbsBudget_ && thumbsUsed_.size() > 1) {
        // With a budget of 60,000 bytes and thumbnails of 25,600, the third brings the sum to
        // 76,800; the front one goes and 51,200 remain. A single thumbnail larger than the budget
        // is kept.
        const std::int64_t oldest = thumbsUsed_.front();
        thumbsUsed_.pop_front();
        const auto gone = thumbs_.find(oldest);
        thumbsBytes_ -= gone->second.bytes;
        thumbs_.erase(gone);
        // Allows the file to be read again. If the page stayed in the set, thumbAtIndex() would
        // take the read as already under way and answer with nothing from then on.
        thumbReads_.erase(oldest);
    }
}

std::uint64_t PdfImageViewController::keptThumbBytes() {
    std::lock_guard<std::mutex> lock(thumbsLock_);
    return thumbsBytes_;
}

std::size_t PdfImageViewController::keptThumbCount() {
    std::lock_guard<std::mutex> lock(thumbsLock_);
    return thumbs_.size();
}

ui::ImagePtr PdfImageViewController::tilingView(TilingView& /*view*/, double /*tileForScale*/, std::int64_t /*row*/,
                                                std::int64_t /*col*/) {
    // No tiles are made (the page views show whole pictures), so none is read: a file that lies
    // where a tile would is no picture of this viewer's.
    return nullptr;
}

// ---------------------------------------------------------------- closing

void PdfImageViewController::imageViewControllerGoBack(ImageViewController& /*viewer*/,
                                                       ui::BarButtonItem& /*button*/) {
    // At most one question is asked. When the slide list has unsaved changes this one comes first,
    // and answering No closes the screen without asking about annotations.
    if (isInSlideMode() && canShowSlideExitDialog() && !isReadOnlyFile() &&
        !(fileInfo_ && fileInfo_->isRedIconFileForPS())) {
        AlertView::alertWithTitle(
            ns::localizedString("pdfpicker_cfm_save_b4_close"), std::nullopt,
            std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
            std::vector<AlertView::Block>{
                ns::weakly(this,
                           [](PdfImageViewController& self) {
                               if (auto item = self.barButtonItemSlideSave()) {
                                   self.goToSlideSave(*item);
                               }
                           }),
                ns::weakly(this, [](PdfImageViewController& self) { self.forceGoBack(); })},
            ns::localizedString("alert_cancel"), nullptr);
        return;
    }
    if (!canShowPSExitDialog()) {
        forceGoBack();
        return;
    }
    // Both answers go to alertViewTag() with the button's position, 0 for Yes and 1 for No, so the
    // order of the blocks must match the order of the titles. Cancel has no block, and the screen
    // stays open. The blocks hold the screen weakly.
    AlertView::alertWithTitle(
        ns::localizedString("message_question_editing_pdf_note_save"), std::nullopt,
        std::vector<std::string>{ns::localizedString("alert_yes"), ns::localizedString("alert_no")},
        std::vector<AlertView::Block>{
            ns::weakly(this, [](PdfImageViewController& self) { self.alertViewTag(kTagExitSave, 0, {}); }),
            ns::weakly(this, [](PdfImageViewController& self) { self.alertViewTag(kTagExitSave, 1, {}); })},
        ns::localizedString("alert_cancel"), nullptr);
}

void PdfImageViewController::forceGoBack() {
    if (auto config = commonAppDelegate::config()) config->setIsAllowScreenOrientation(false);
    // Set before any file is deleted, so that queued jobs do not start and the passes stop at
    // their next page rather than fill the folder again.
    downloadCancelled_.store(true);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNoNeedRefresh(true);
    // Inside a navigation controller it is the controller that gets dismissed, with this screen in
    // it; otherwise the screen itself.
    std::shared_ptr<ui::ViewController> shown = navigationController();
    if (!shown) shown = sharedController();
    SafeModalViewControllerPresenter::dismiss(shown, true);

    const std::string folder = Path::fullPathOfTempFile("", std::string(kCategoryPdfImage), false);
    if (!folder.empty() && ns::FileManager::fileExists(folder)) ns::FileManager::removeItem(folder);
    // The page images stay in the cache for the next opening, and only pictures derived from them
    // go. The stem decides, whatever the extension: "3_low.jpg" has the stem "3_low" and is
    // removed, "3.jpg" is not.
    if (isUseCache_.load()) {
        const std::string first = imageFileForPage(0);
        const std::string cacheFolder = first.empty() ? std::string() : ns::deletingLastPathComponent(first);
        if (!cacheFolder.empty()) {
            for (const auto& name :
                 ns::FileManager::contentsOfDirectory(cacheFolder).value_or(std::vector<std::string>{})) {
                const std::string stem = ns::deletingPathExtension(name);
                if (stem.ends_with("_low") || stem.ends_with("_thumb")) {
                    ns::FileManager::removeItem(ns::appendingPathComponent(cacheFolder, name));
                }
            }
        }
    }
    if (isFolderNeedRefresh_) {
        ns::Notification note;
        note.name = StorageServiceLogic::kFolderNeedRefresh;
        note.object = commonAppDelegate::object().get();
        ns::NotificationCenter::defaultCenter().post(note);
    }
}

// ---------------------------------------------------------------- busy overlay

std::shared_ptr<ui::View> PdfImageViewController::showActivitorInSubView(
    const std::shared_ptr<ui::View>& view) {
    if (!view) return nullptr;
    const double w = view->bounds().width();
    const double h = view->bounds().height();
    auto overlay = std::make_shared<ui::ImageView>(view->bounds());
    overlay->setImage(ui::Image::named("shadow.png"));
    overlay->setAlpha(0.5);
    // An image view lets touches through by default; enabled, the overlay catches them, so the
    // view below cannot be used while it is busy.
    overlay->setUserInteractionEnabled(true);
    // Centres a box 200 wide just below the middle: in a view of 320 by 480 it starts at x 60 and
    // y 290. The position is worked out once and does not follow a later change of the view's
    // size.
    auto label = std::make_shared<ui::Label>(cg::Rect(w / 2 - 100, h / 2 + 50, 200, 50));
    label->setText(ns::localizedString("word_loading2"));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::boldSystemFont(24));
    label->setTextColor(ui::Color::white());
    label->setBackgroundColor(ui::Color::black().withAlphaComponent(0.7));
    label->layer()->setCornerRadius(10);
    overlay->addSubview(label);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(cg::Rect(w / 2 - 30, h / 2, 50, 50));
    spinner->startAnimating();
    overlay->addSubview(spinner);
    view->addSubview(overlay);
    return overlay;
}

void PdfImageViewController::hideActivitorInSubView(const std::shared_ptr<ui::View>& overlay) {
    // Accepts null, because showActivitorInSubView() returns null when it is given no view;
    // callers can pass its result back unchecked.
    if (overlay) overlay->removeFromSuperview();
}
