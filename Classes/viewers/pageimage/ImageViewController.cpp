/*
 * Runs a horizontally paged page viewer, from building its views to keeping page, picker and
 * thumbnail strip in step. Scrolling leads to tilePages(), which drops page views that left the
 * visible range, reuses them for pages that entered it, and asks imageAtIndex() for each picture.
 * A cached picture comes back at once; otherwise a background load asks the data source, stores
 * the result under the cache lock and hands it to the main thread for display. Moves from the
 * strip or picker record their target row first and make it current when the move ends. The layout
 * methods need the views that loadView() creates.
 */
#include "Classes/viewers/pageimage/ImageViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/slides/PdfInfoModel.h"
#include "Classes/viewers/pageimage/PSColorSelectView.h"
#include "Classes/viewers/pageimage/PSEditBarView.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/TransitionCoordinator.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

// Builds the options handed to a page view together with its picture; page 4 gives a dictionary
// whose "pageindex" is 4.
ns::Value imagePageIndexOption(std::uint64_t index) {
    return ns::Value::dictionary({{"pageindex", ns::Value(static_cast<unsigned long long>(index))}});
}

// The download workers post the page index as the notification's object.
std::uint32_t imagePageIndexOf(const ns::Notification& note) {
    // The index is narrowed to 32 bits here and widened again when the handlers compare it with
    // the indexes of the visible pages.
    return static_cast<std::uint32_t>(note.objectValue.integerValue());
}

// Callers test the result for null and treat a null configuration as a feature that is switched
// off.
std::shared_ptr<AppConfig> appConfig() {
    return commonAppDelegate::config();
}

}  // namespace

ImageViewController::ImageViewController() = default;

// The tests for null cover a screen whose loadView() never ran. The views are shared and can
// outlive this object, so their delegates are cleared, and a picker still open is closed with the
// screen that would have answered it.
ImageViewController::~ImageViewController() {
    // Delayed calls are registered under this object's address, so they are dropped before its
    // members go.
    ns::DelayedPerform::cancelPrevious(this);
    if (pagingScrollView_) pagingScrollView_->setDelegate(std::weak_ptr<ui::ScrollViewDelegate>());
    if (imageThumbView_) imageThumbView_->setDelegate(std::weak_ptr<ImageThumbViewDelegate>());
    if (pickerDialogIOS7_) pickerDialogIOS7_->close();
}

ui::Color ImageViewController::buttonBlue() {
    return ui::Color::rgba(0, 140.0 / 255, 252.0 / 255, 1);
}

double ImageViewController::bottomInset() {
    return VHCommonUI::isIphoneXOverScreenSize() ? kNotchedBottomInset : 0;
}

// The strip is created in loadView() just when the configuration asks for it, so the pointer
// doubles as the flag.
bool ImageViewController::showsThumbStrip() const {
    return imageThumbView_ != nullptr;
}

unsigned ImageViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMask::All;
}

// ---------------------------------------------------------------- building the screen

void ImageViewController::loadView() {
    VHViewController::loadView();
    // The annotation bar made further down takes its hidden state from this flag, so it starts
    // hidden.
    isPSEditing_ = false;
    isFirstShowDialogDeleteXmlFile_ = false;
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    auto root = view();

    // Behind the status bar.
    if (!VHCommonUI::isIphoneXOverScreenSize()) {
        // Its 20 points of height match the strip that frameForPagingScrollView() leaves free at
        // the top of screens without a notch.
        statusBarBackground_ = std::make_shared<ui::View>(cg::Rect(0, 0, 1024, 20));
        statusBarBackground_->setBackgroundColor(ui::Color::black());
        root->addSubview(statusBarBackground_);
    }

    // The y of 0 is provisional: viewWillAppear() moves the bar down to 20, or to 44 on a notched
    // screen.
    navigationBar_ = std::make_shared<ui::NavigationBar>(cg::Rect(0, 0, screen.size.width, kNavigationBarHeight));
    navigationBar_->setBarStyle(ui::BarStyle::Black);
    navigationBar_->setTranslucent(true);
    if (!VHCommon::isVHisMacOSX()) navigationBar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    root->addSubview(navigationBar_);

    // Has to come before the navigation item is filled: the back item is used right below, and
    // createRightItems() can be overridden and then finds the button members already set.
    buildBarButtons();
    auto item = std::make_shared<ui::NavigationItem>();
    item->setLeftBarButtonItem(barButtonItemBack_);
    item->setRightBarButtonItems(createRightItems());
    navigationBar_->pushNavigationItem(item, false);

    pagingScrollView_ = std::make_shared<ui::ScrollView>(frameForPagingScrollView());
    pagingScrollView_->setPagingEnabled(true);
    pagingScrollView_->setBackgroundColor(ui::Color::black());
    pagingScrollView_->setShowsHorizontalScrollIndicator(false);
    pagingScrollView_->setShowsVerticalScrollIndicator(false);
    pagingScrollView_->setDelegate(ns::weakSelf<ui::ScrollViewDelegate>(this));
    // Inserted at the bottom of the stack, so that the bars added before it stay above the pages.
    root->insertSubview(pagingScrollView_, 0);
    // If the view is loaded a second time, page views from the first load still sit in the former
    // paging view, and tilePages() would take them for pages already shown.
    visiblePages_.clear();
    recycledPages_.clear();

    auto config = appConfig();
    if (config && config->pdfImageViewerShowThumbs()) {
        // Made without a frame; updateLayout() passes each layout on to the strip.
        imageThumbView_ = ImageThumbView::make(cg::Rect{});
        root->addSubview(imageThumbView_);
        imageThumbView_->setDelegate(ns::weakSelf<ImageThumbViewDelegate>(this));
    }

    // A starting frame; updateLayout() moves the bar to the bottom 48 points of the current
    // screen.
    psEditBarView_ = PSEditBarView::initWithFrame(cg::Rect(0, 720, 1024, kToolBarHeight));
    psEditBarView_->setPsDelegate(ns::weakSelf<PhotoShopDelegate>(this));
    root->addSubview(psEditBarView_);
    psEditBarView_->setHidden(!isPSEditing_);

    {
        // A background load can be storing a picture at this moment, so even the clear takes the
        // lock.
        std::lock_guard<std::mutex> lock(imageCacheMutex_);
        imageCache_.clear();
    }
    // The zoom given to each page when it is displayed. The zoom notification replaces it whole,
    // so a zoom chosen on one page carries over to the pages displayed after it.
    commonZoomInfo_ = {{"scaleName", "allFitScale"}};
    observeNotifications();
}

// The screen owns these items and their actions refer back to it, so the actions hold it weakly;
// strong references would form a cycle and the screen would not be destroyed.
void ImageViewController::buildBarButtons() {
    barButtonItemBack_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_back"), ui::BarButtonItemStyle::Done,
        ns::weakly(this, [](ImageViewController& self, ui::BarButtonItem& item) { self.goBack(item); }));
    barButtonItemFixBar_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("button_fix"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](ImageViewController& self, ui::BarButtonItem& item) { self.fixBar(item); }));
    // The title stays empty until viewWillAppear() writes the page number into it.
    barButtonItemPageInfo_ = std::make_shared<ui::BarButtonItem>(
        "", ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](ImageViewController& self, ui::BarButtonItem& item) { self.goToPage(item); }));
    barButtonItemPhotoEditBar_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString("PDFNote_default_text"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](ImageViewController& self, ui::BarButtonItem& item) { self.goToPhotoEdit(item); }));

    slideUseButton_ = std::make_shared<ui::Button>(cg::Rect(0, 0, 28, 28));
    slideUseButton_->setImage(ui::Image::named("icon_add_slide"), ui::ControlStates::Normal);
    slideUseButton_->setImage(ui::Image::named("icon_add_slide_sel"), ui::ControlStates::Selected);
    slideUseButton_->addTarget(
        this, ns::weakly(this, [](ImageViewController& self, ui::Control& control, ui::Event*) {
            if (auto* button = dynamic_cast<ui::Button*>(&control)) self.goToSlideUse(*button);
        }),
        ui::ControlEvent::TouchUpInside, "goToSlideUse:");
    barButtonItemSlideUse_ = std::make_shared<ui::BarButtonItem>(slideUseButton_);

    // The title is chosen from isSlideMode2_ at this moment, so the flag has to be set before
    // loadView() for it to count here.
    barButtonItemSlideSave_ = std::make_shared<ui::BarButtonItem>(
        ns::localizedString(isSlideMode2_ ? "word_over" : "button_save"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](ImageViewController& self, ui::BarButtonItem& item) { self.goToSlideSave(item); }));
    barButtonItemSlideSave_->setEnabled(false);
}

void ImageViewController::observeNotifications() {
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<ImageViewController> weak =
        std::static_pointer_cast<ImageViewController>(sharedController());
    // The handler writes commonZoomInfo_ directly, without a lock or a hop, so this notification
    // has to be posted on the main thread.
    zoomObserver_ = ns::ObserverToken(
        center, center.addObserver(ImageScrollView::kZoomInfoUpdatedNotification,
                                   ns::weakly(this, [](ImageViewController& self, const ns::Notification& note) {
                                       self.commonZoomInfo_ = ImageScrollView::zoomInfoFromValue(note.objectValue);
                                   })));
    // The download workers post these on their own threads: the viewer is only touched on the
    // main thread (a weak reference locked there, so it is never released elsewhere).
    downloadObserver_ =
        ns::ObserverToken(center, center.addObserver(ImageThumbView::kImageDidDownloadNotification,
                                                     [weak](const ns::Notification& note) {
                                                         // The index is taken out before the hop because the
                                                         // notification is passed by reference and may be
                                                         // gone when the block runs.
                                                         const std::uint32_t index = imagePageIndexOf(note);
                                                         ns::dispatch::mainAsync([weak, index] {
                                                             if (auto self = weak.lock())
                                                                 self->updateImageAtIndex(index);
                                                         });
                                                     }));
    // Unlike the handler above, which fills pages that have no picture yet, this one redisplays a
    // visible page even when it already shows something.
    downloadObserver2_ =
        ns::ObserverToken(center, center.addObserver(ImageThumbView::kImageDidDownloadNotification2,
                                                     [weak](const ns::Notification& note) {
                                                         const std::uint32_t index = imagePageIndexOf(note);
                                                         VHCommon::runInMainThread([weak, index] {
                                                             if (auto self = weak.lock())
                                                                 self->redisplayVisiblePages(index, false);
                                                         });
                                                     }));
}

// ---------------------------------------------------------------- geometry

cg::Rect ImageViewController::frameForPagingScrollView() const {
    // The paging view sticks out 10 points on both sides, so one paging step is a page plus a 20
    // point gap that is off screen at rest. A screen 1024 wide gives x = -10 and width 1044.
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    if (VHCommonUI::isIphoneXOverScreenSize()) {
        return {screen.origin.x - kPageGap, screen.origin.y, screen.size.width + 2 * kPageGap, screen.size.height};
    }
    // Without a notch the pages begin below the 20 point status bar, and the height shrinks by the
    // same amount to keep the bottom edge on the screen's.
    return {screen.origin.x - kPageGap, 20, screen.size.width + 2 * kPageGap, screen.size.height - 20};
}

// Uses the size of the bounds but not their origin, so the result does not depend on the scroll
// position. With a paging view 1044 wide, page 2 starts at 2 * 1044 + 10 = 2098 and is 1024 wide.
// Before loadView() the frame the paging view would get stands in for its bounds.
cg::Rect ImageViewController::frameForPageAtIndex(std::uint64_t index) const {
    const cg::Rect bounds = pagingScrollView_ ? pagingScrollView_->bounds() : frameForPagingScrollView();
    const double w = bounds.size.width;
    return {w * static_cast<double>(index) + kPageGap, 0, w - 2 * kPageGap, bounds.size.height};
}

// The paging view is resized first because the content size and the page frames are computed from
// its bounds. The scroll offset is not corrected here; after a change of width the caller has to
// go to the current page again, as the rotation code does.
void ImageViewController::updateLayout() {
    pagingScrollView_->setFrame(frameForPagingScrollView());
    const cg::Size size = pagingScrollView_->bounds().size;
    // Five pages at a width of 1044 give a content 5220 wide; with no data source the count is 0
    // and nothing can be scrolled.
    pagingScrollView_->setContentSize({size.width * static_cast<double>(imageCount()), size.height});
    for (const auto& page : visiblePages_) page->setFrame(frameForPageAtIndex(page->index()));
    if (imageThumbView_) imageThumbView_->updateLayout();

    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    psEditBarView_->setFrame({screen.minX(), screen.maxY() - kToolBarHeight, screen.size.width, kToolBarHeight});
    psEditBarView_->updateLayout();

    // An open colour dialog or text panel covers the screen again.
    for (const auto& subview : view()->subviews()) {
        // The loop stops at the first colour dialog or text panel it meets, so one of them is laid
        // out per call.
        if (auto colour = std::dynamic_pointer_cast<PSColorSelectView>(subview)) {
            colour->setFrame(screen);
            colour->setNeedsDisplay();
            colour->updateLayout();
            break;
        }
        if (auto panel = std::dynamic_pointer_cast<PSTextEditorView>(subview)) {
            panel->setFrame(screen);
            panel->setNeedsDisplay();
            panel->updateLayout();
            break;
        }
    }
}

// ---------------------------------------------------------------- laying out pages

void ImageViewController::tilePages() {
    // During a rotation the bounds and the page frames may not agree, so the present set of pages
    // is kept until the flag is cleared.
    if (isRotating_) return;
    const std::uint64_t count = imageCount();
    if (count == 0) return;
    const cg::Rect visible = pagingScrollView_->bounds();
    // The width is the divisor below, so an empty paging view has to leave here.
    if (visible.size.width <= 0) return;
    // The quotients are taken in single precision, as the page arithmetic always was.
    const auto width = static_cast<float>(visible.size.width);
    // floor() rounds an overscrolled offset such as -30 down to page -1, which the clamp below
    // brings back to 0.
    auto first = static_cast<std::int64_t>(std::floor(static_cast<float>(visible.minX()) / width));
    // The right edge is exclusive. At rest on page 2 with width 1044 the bounds run from 2088 to
    // 3132: 3131 / 1044 gives 2, while 3132 / 1044 would give 3 and load a page that is not in
    // view.
    auto last = static_cast<std::int64_t>(std::floor(static_cast<float>(visible.maxX() - 1) / width));
    // Scrolled far enough past the end, first can exceed last; then every page that may be reused
    // is let go and the second loop adds none.
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, static_cast<std::int64_t>(count) - 1);

    // Pages that went out of view are kept for reuse, unless an image transition still runs; their
    // pictures go at once (a whole page is up to 100 megapixels).
    for (auto it = visiblePages_.begin(); it != visiblePages_.end();) {
        // Compared as signed numbers, since last and first are signed and mixing them with an
        // unsigned index would distort negative values.
        const auto index = static_cast<std::int64_t>((*it)->index());
        if ((index < first || index > last) && !(*it)->nonreusable()) {
            (*it)->letPictureGo();
            // The reuse list takes its reference before the erase below drops the one in
            // visiblePages_, so the view survives.
            recycledPages_.push_back(*it);
            (*it)->removeFromSuperview();
            it = visiblePages_.erase(it);
        } else {
            ++it;
        }
    }

    // Runs after the recycling loop so that a view that has just left can serve a page that enters
    // in the same pass.
    for (std::int64_t index = first; index <= last; ++index) {
        const auto pageIndex = static_cast<std::uint64_t>(index);
        // A page already shown is left untouched, so calling this for every scroll event does not
        // reload its picture.
        if (isDisplayingPageForIndex(pageIndex)) continue;
        auto page = dequeueRecycledPage();
        if (!page) {
            page = ImageScrollView::make();
            auto config = appConfig();
            // Set once when the view is made and not in configurePage(), so a recycled view keeps
            // this delegate from its first use.
            if (config && config->hasPhotoShop()) page->setPsDelegate(ns::weakSelf<PhotoShopDelegate>(this));
        }
        configurePage(page, pageIndex);
        pagingScrollView_->addSubview(page);
        visiblePages_.push_back(page);
    }
}

bool ImageViewController::isDisplayingPageForIndex(std::uint64_t index) const {
    return std::any_of(visiblePages_.begin(), visiblePages_.end(),
                       [index](const auto& page) { return page->index() == index; });
}

// Hands out the view recycled last; nullptr tells tilePages() to make a new one.
std::shared_ptr<ImageScrollView> ImageViewController::dequeueRecycledPage() {
    if (recycledPages_.empty()) return nullptr;
    auto page = recycledPages_.back();
    recycledPages_.pop_back();
    return page;
}

// A recycled view still carries the index, frame and zoom of its former page, so all of them are
// set again. The index matters beyond layout: when the picture is not cached, the page is
// displayed empty now and showLoadedImage() finds it later by that index.
void ImageViewController::configurePage(const std::shared_ptr<ImageScrollView>& page, std::uint64_t index) {
    page->setIndex(index);
    page->setFrame(frameForPageAtIndex(index));
    page->setActionDelegate(ns::weakSelf<ImageScrollViewActionDelegate>(this));
    page->setTilingViewDataSource(tilingViewDataSource_);
    page->setFullImageDataSource(fullImageDataSource_);
    page->displayImage(imageAtIndex(index), commonZoomInfo_, imagePageIndexOption(index));
}

std::shared_ptr<ImageScrollView> ImageViewController::currentPageView() const {
    const std::int64_t current = currentPageIndex_;
    for (const auto& page : visiblePages_) {
        // The sign is tested before the cast, because -1 as an unsigned number would be a huge
        // index.
        if (current >= 0 && page->index() == static_cast<std::uint64_t>(current)) return page;
    }
    return nullptr;
}

void ImageViewController::updateImageAtIndex(std::uint64_t index) {
    redisplayVisiblePages(index, true);
}

// Goes through imageAtIndex(), so a picture the cache does not hold shows as empty now and arrives
// through showLoadedImage(). With onlyWithoutImage set, a page that already shows a picture is
// left alone.
void ImageViewController::redisplayVisiblePages(std::uint64_t index, bool onlyWithoutImage) {
    // A copy: a redisplay may change nothing in the list, but the handlers must not depend on it.
    const auto pages = visiblePages_;
    for (const auto& page : pages) {
        if (page->index() != index) continue;
        if (onlyWithoutImage && page->hasImage()) continue;
        page->displayImage(imageAtIndex(index), commonZoomInfo_, imagePageIndexOption(index));
    }
}

// ---------------------------------------------------------------- the page window

std::uint64_t ImageViewController::imageCount() {
    auto source = dataSource();
    // The data source is held weakly; once it is gone the viewer counts as having no pages, which
    // makes tilePages() return early.
    return source ? source->imageCountForImageViewController(*this) : 0;
}

std::optional<std::string> ImageViewController::titleForImageAtIndex(std::uint64_t index) {
    auto source = dataSource();
    return source ? source->titleForImageAtIndex(index, *this) : std::nullopt;
}

std::string ImageViewController::pageNumberInfo() {
    // Index 0 of 12 pages gives "1/12"; without a data source the same index gives "1/0".
    return ns::format("%ld/%ld", static_cast<long>(currentPageIndex_.load() + 1), static_cast<long>(imageCount()));
}

// Called on background threads by the loads. No lock is held while the data source works, so two
// threads can both miss and load the same page; the later store then replaces the earlier one.
PageObject ImageViewController::loadImageAtIndex(std::uint64_t index) {
    // The slide viewer's page images change while it is open: it never reads the cache.
    if (className() != "SlideImageViewController") {
        if (auto cached = cachedImageAtIndex(index)) return *cached;
    }
    auto source = dataSource();
    if (!source) return {};
    PageObject image = source->imageAtIndex(index, *this);
    // An empty result is not cached, so a page that is still being downloaded is asked for again
    // next time instead of staying blank.
    if (!image.isNone()) cacheImage(image, index);
    return image;
}

// Returns a copy, so the caller's picture stays usable when a trim erases the entry right after
// the lock is released. No value means not held.
std::optional<PageObject> ImageViewController::cachedImageAtIndex(std::uint64_t index) const {
    std::lock_guard<std::mutex> lock(imageCacheMutex_);
    auto it = imageCache_.find(index);
    if (it == imageCache_.end()) return std::nullopt;
    return it->second;
}

void ImageViewController::cacheImage(const PageObject& image, std::uint64_t index) {
    std::lock_guard<std::mutex> lock(imageCacheMutex_);
    imageCache_[index] = image;
}

// Keeps the pages at most 2 away from index: for index 10 that is 8 to 12, for index 1 it is 0 to
// 3. The trim runs beside the loads, so a load that ends after it can store a page outside this
// range, which stays until a later trim.
void ImageViewController::clearCachedImageAwayFromIndex(std::uint64_t index) {
    std::vector<std::uint64_t> keys;
    {
        std::lock_guard<std::mutex> lock(imageCacheMutex_);
        // The keys are copied first so that the lock is released between removals; erasing a key
        // that another trim has already removed does nothing.
        for (const auto& entry : imageCache_) keys.push_back(entry.first);
    }
    for (std::uint64_t key : keys) {
        // Subtracts the smaller from the larger, since the unsigned difference would wrap around
        // otherwise.
        const std::uint64_t distance = key > index ? key - index : index - key;
        if (distance < 3) continue;
        std::lock_guard<std::mutex> lock(imageCacheMutex_);
        imageCache_.erase(key);
    }
}

std::vector<std::uint64_t> ImageViewController::cachedIndexes() const {
    std::lock_guard<std::mutex> lock(imageCacheMutex_);
    std::vector<std::uint64_t> keys;
    for (const auto& entry : imageCache_) keys.push_back(entry.first);
    return keys;
}

void ImageViewController::runInBackground(std::function<void(ImageViewController& self)> work) {
    auto self = std::static_pointer_cast<ImageViewController>(sharedController());
    // The block is mutable so that it can move its own reference out at the end. Copying it would
    // leave a second reference to be dropped on the worker thread, possibly as the last one.
    ns::dispatch::globalAsync([self, work = std::move(work)]() mutable {
        work(*self);
        // The last reference may be this one: the screen goes on the main thread.
        ns::dispatch::mainAsync([keep = std::move(self)] {});
    });
}

void ImageViewController::loadImageLater(std::uint64_t index) {
    std::weak_ptr<ImageViewController> weak = std::static_pointer_cast<ImageViewController>(sharedController());
    // The self handed to the work is borrowed for the length of that call. The block for the main
    // queue runs later, so it locks the weak reference instead.
    runInBackground([weak, index](ImageViewController& self) {
        PageObject image = self.loadImageAtIndex(index);
        // Nothing is shown for a page whose picture is not there yet; the download notification
        // redisplays it through updateImageAtIndex().
        if (image.isNone()) return;
        ns::dispatch::mainAsync([weak, index, image = std::move(image)] {
            if (auto viewer = weak.lock()) viewer->showLoadedImage(index, image);
        });
    });
}

// Matches by the index each view has now, so a view reused for another page since the load began
// does not get the wrong picture. It displays the picture directly: going through imageAtIndex()
// would start another load in the slide viewer, which skips the cache, and each result would
// trigger the next.
void ImageViewController::showLoadedImage(std::uint64_t index, const PageObject& image) {
    const auto pages = visiblePages_;
    for (const auto& page : pages) {
        if (page->index() == index) page->displayImage(image, commonZoomInfo_, imagePageIndexOption(index));
    }
}

PageObject ImageViewController::imageAtIndex(std::uint64_t index) {
    // The page's picture is read (and decoded) off the main thread, unless the window holds it:
    // the page shows none meanwhile, as a page still being downloaded does.
    std::optional<PageObject> image;
    // For the slide viewer this stays empty, so each request there leads to a fresh load.
    if (className() != "SlideImageViewController") image = cachedImageAtIndex(index);
    if (!image) loadImageLater(index);
    // Called for a cached page too, so the hook hears of each page asked for.
    startDownloadFromPage(static_cast<std::int64_t>(index));
    const std::uint64_t count = imageCount();
    // Testing for at least 1 comes first because 0 - 1 would wrap around. The neighbour's result
    // is dropped here; what counts is that loadImageAtIndex() stores it for the next move.
    if (index >= 1 && index - 1 < count) {
        runInBackground([index](ImageViewController& self) { self.loadImageAtIndex(index - 1); });
    }
    if (index + 1 < count) {
        runInBackground([index](ImageViewController& self) { self.loadImageAtIndex(index + 1); });
    }
    // Queued after the loads but not ordered with them, as the queue is concurrent.
    runInBackground([index](ImageViewController& self) { self.clearCachedImageAwayFromIndex(index); });
    return image.value_or(PageObject{});
}

// ---------------------------------------------------------------- the current page and moves

void ImageViewController::setCurrentPageIndex(std::int64_t index) {
    // The index starts at 0, so setting page 0 on a new screen stops here; viewWillAppear()
    // therefore fills in the page number itself.
    if (index == currentPageIndex_) return;
    // Stored before the title is refreshed, because pageNumberInfo() reads it.
    currentPageIndex_ = index;
    if (barButtonItemPageInfo_) barButtonItemPageInfo_->setTitle(pageNumberInfo());
    refreshSlideStatus();
    if (imageThumbView_ && index >= 0) imageThumbView_->setSelectedIndex(static_cast<std::uint64_t>(index));
    currentPageDialogCount_ = 0;
}

void ImageViewController::scrollViewWillBeginDragging(ui::ScrollView& /*scrollView*/) {
    isMoving_ = true;
    resetCurrentPageDialogCount();
}

void ImageViewController::scrollViewDidScroll(ui::ScrollView& /*scrollView*/) {
    // During an animated move from page 1 to page 40 each page on the way would otherwise be
    // configured and loaded; finishAnimatedMove() lays out the destination instead.
    if (isMovingAnimation_) return;
    tilePages();
    hideNavigationBar();
}

void ImageViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    // At rest the set holds the page in view; a page still in an image transition may linger
    // beside it, so the one under the middle of the paging view is preferred.
    std::shared_ptr<ImageScrollView> inView;
    const double w = scrollView.bounds().size.width;
    if (w > 0) {
        // The middle of the bounds falls well inside a page at rest: offset 2088 with width 1044
        // has its middle at 2610, and 2610 / 1044 rounds down to 2.
        const auto middle = static_cast<std::int64_t>(std::floor(scrollView.bounds().midX() / w));
        for (const auto& page : visiblePages_) {
            if (static_cast<std::int64_t>(page->index()) == middle) inView = page;
        }
    }
    // Falls back to the first visible page when none lies under the middle; with no pages at all
    // the current page stays as it was.
    if (!inView && !visiblePages_.empty()) inView = visiblePages_.front();
    if (inView) setCurrentPageIndex(static_cast<std::int64_t>(inView->index()));
    isMoving_ = false;
}

void ImageViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& /*scrollView*/) {
    finishAnimatedMove();
}

// The hide is requested before the two acting flags are cleared, so the move still counts as
// pending when the hide is decided.
void ImageViewController::finishAnimatedMove() {
    tilePages();
    hideNavigationBar();
    thumbViewActing_ = false;
    selectPageActing_ = false;
    isMovingAnimation_ = false;
    isMoving_ = false;
    resetCurrentPageDialogCount();
    // Reads the target recorded by whoever started the move, so selectedRowWhenPageMove_ has to be
    // set before an animated gotoPageAtIndex().
    setCurrentPageIndex(selectedRowWhenPageMove_);
}

// With animated false this scrolls but neither sets the moving flags nor changes the current page.
void ImageViewController::gotoPageAtIndex(std::uint64_t index, bool animated) {
    if (auto page = currentPageView()) page->setScrollEnabled(true);
    if (animated) {
        // Both flags are set before the scroll starts, so that scroll callbacks coming from it
        // already see a move in progress.
        isMoving_ = true;
        isMovingAnimation_ = true;
    }
    const cg::Rect bounds = pagingScrollView_->bounds();
    cg::Rect target{bounds.size.width * static_cast<double>(index), bounds.minY(), bounds.size.width,
                    bounds.size.height};
    // Shrinks the target by 54 at both ends for this one width: page 2 then asks for x = 1664 + 54
    // = 1718 and a width of 832 - 108 = 724.
    if (VHCommonUI::isIphoneXOverScreenSize() && bounds.size.width == 832) {
        target.origin.x += kNotchedLandscapeNarrowing;
        target.size.width -= 2 * kNotchedLandscapeNarrowing;
    }
    pagingScrollView_->scrollRectToVisible(target, animated);
    // A target already in view starts no animation, so no end of the move would ever come and
    // the screen would stay in its moving state (no pages laid out, bars kept up): end it now.
    if (animated && !pagingScrollView_->isAnimatingScroll()) finishAnimatedMove();
}

// ---------------------------------------------------------------- the page picker

void ImageViewController::goToPage(ui::BarButtonItem& /*button*/) {
    selectPageActing_ = true;
    // The labels are built at the first opening and kept. They count from 1 while the rows count
    // from 0, so row 0 is labelled as page 1.
    if (pagePickerDialogDataArray_.empty()) {
        const std::uint64_t count = imageCount();
        for (std::uint64_t k = 1; k <= count; ++k) {
            pagePickerDialogDataArray_.push_back(ns::localizedFormat("custom_page_number", static_cast<long>(k)));
        }
    }
    auto dialog = std::make_shared<PickerDialogIOS7>();
    if (auto content = dialog->containerView()) content->setBackgroundColor(ui::Color::white());
    dialog->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
    dialog->setTitle(ns::localizedString("button_page_move"));
    dialog->setDataArray(pagePickerDialogDataArray_);
    // The rows match the page indexes; a negative current page is shown as row 0.
    dialog->setSelectedRow(static_cast<int>(std::max<std::int64_t>(currentPageIndex_.load(), 0)));
    dialog->setTag(kPagePickerTag);
    dialog->setDelegate(ns::weakSelf<TessaraAlertViewDelegate>(this));
    // Kept as a member so that a rotation can pass the change on to the open picker and the
    // destructor can close it.
    pickerDialogIOS7_ = dialog;
    dialog->show(ui::Application::sharedApplication().statusBarOrientation());
}

void ImageViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    // The dialog may be owned by the member alone. This local reference keeps it alive after the
    // reset, since it is still read further down.
    auto picker = pickerDialogIOS7_;
    pickerDialogIOS7_.reset();
    dialog.close();
    // Button 0 is the OK title, given first in goToPage(); other buttons just close the dialog.
    if (buttonIndex != 0 || dialog.tag() != kPagePickerTag) return;
    auto* pages = dynamic_cast<PickerDialogIOS7*>(&dialog);
    if (!pages) return;
    const int row = pages->pickerView()->selectedRowInComponent(0);
    // Guards the cast to an unsigned page index below.
    if (row < 0) return;
    // Stops the user from dragging the pages during the 0.8 s before the move; the delayed block
    // turns scrolling on again.
    pagingScrollView_->setScrollEnabled(false);
    std::weak_ptr<ImageViewController> weak = std::static_pointer_cast<ImageViewController>(sharedController());
    ns::dispatch::after(kPickerMoveDelay, ns::dispatch::mainQueue(), [weak, row] {
        auto self = weak.lock();
        if (!self) return;
        self->pagingScrollView_->setScrollEnabled(true);
        // Recorded before the move starts, because a page already in view ends the move inside
        // gotoPageAtIndex(), which then reads this row.
        self->selectedRowWhenPageMove_ = row;
        self->gotoPageAtIndex(static_cast<std::uint64_t>(row), true);
    });
}

// ---------------------------------------------------------------- the strip and the pages

void ImageViewController::imageThumbViewThumbTappedAtIndex(ImageThumbView& /*view*/, std::uint64_t index) {
    thumbViewActing_ = true;
    // Must precede the move for the same reason as in the picker: a tap on the page in view
    // finishes the move at once.
    selectedRowWhenPageMove_ = static_cast<std::int64_t>(index);
    gotoPageAtIndex(index, true);
}

void ImageViewController::imageThumbViewDidAction(ImageThumbView& /*view*/, const std::string& /*action*/) {
    rescheduleHideNavigationBar();
}

bool ImageViewController::isPsEditBarViewHidden() {
    auto config = appConfig();
    // Without a configuration or the annotation feature the bar counts as hidden, whatever its own
    // state.
    if (!psEditBarView_ || !config || !config->hasPhotoShop()) return true;
    return psEditBarView_->isHidden();
}

void ImageViewController::viewGotSingleTapAtPoint(ImageScrollView& /*view*/, cg::Point /*tapPoint*/) {
    toggleNavigationBarShowStatus();
}

void ImageViewController::viewGotTapWhileAnnotating(ImageScrollView& /*view*/, cg::Point /*tapPoint*/) {
    // Hidden bars are brought back; in the other states the tap merely restarts the countdown to
    // the next hide.
    if (navBarShowStatus_.load() == 1) showNavigationBar();
    else rescheduleHideNavigationBar();
}

void ImageViewController::viewGotDoubleTapAtPoint(ImageScrollView& /*view*/, cg::Point /*tapPoint*/) {
    hideNavigationBar();
}

void ImageViewController::viewGotTwoFingerTapAtPoint(ImageScrollView& /*view*/, cg::Point /*tapPoint*/) {
    hideNavigationBar();
}

void ImageViewController::goBack(ui::BarButtonItem& button) {
    // When the delegate is gone the press has no effect, as the screen does not close itself.
    if (auto d = delegate()) d->imageViewControllerGoBack(*this, button);
}

// ---------------------------------------------------------------- appearing and rotation

void ImageViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    auto& center = ns::NotificationCenter::defaultCenter();
    // Observed from here until viewWillDisappear() resets the token, so a covered screen does not
    // redraw its pages when the application becomes active.
    becomeActiveObserver_ = ns::ObserverToken(
        center, center.addObserver(kApplicationDidBecomeActive,
                                   ns::weakly(this, [](ImageViewController& self, const ns::Notification&) {
                                       for (const auto& page : self.visiblePages_) page->resetImageView();
                                   })));
    // Otherwise UIKit may add insets for the bars to the paging view and shift pages whose frames
    // are already computed.
    if (commonAppDelegate::isIPhone()) setAutomaticallyAdjustsScrollViewInsets(false);
    // The layout comes first: tilePages() derives the pages in view from the width that
    // updateLayout() sets.
    updateLayout();
    tilePages();
    if (imageThumbView_) imageThumbView_->tileThumbs();
    cg::Rect bar = navigationBar_->frame();
    bar.origin.y = VHCommonUI::isIphoneXOverScreenSize() ? 44 : 20;
    navigationBar_->setFrame(bar);
    if (auto item = navigationBar_->topItem()) item->setTitle(titleForImageAtIndex(0).value_or(""));
    barButtonItemPageInfo_->setTitle(pageNumberInfo());
    refreshSlideStatus();
    currentPageDialogCount_ = 0;
    // A move cut short when the screen went away could leave this set, and scrollViewDidScroll()
    // would then lay out no pages.
    isMovingAnimation_ = false;
    refreshButtonItemForIOS7();
    refreshPDFNoteItemForIOS7();
}

void ImageViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    // The countdown to the first hide starts once the screen is fully shown.
    rescheduleHideNavigationBar();
}

void ImageViewController::viewWillDisappear(bool animated) {
    VHViewController::viewWillDisappear(animated);
    // Drops the pending hide, so it does not fire on a screen that is no longer in front.
    ns::DelayedPerform::cancelPrevious(this, kHideNavigationBarName, ns::Value());
    becomeActiveObserver_.reset();
}

void ImageViewController::viewWillTransitionToSize(cg::Size size, ui::TransitionCoordinator& coordinator) {
    VHViewController::viewWillTransitionToSize(size, coordinator);
    std::weak_ptr<ImageViewController> weak = std::static_pointer_cast<ImageViewController>(sharedController());
    coordinator.animateAlongsideTransition(
        [weak, size](ui::TransitionCoordinator&) {
            auto self = weak.lock();
            if (!self) return;
            if (self->pickerDialogIOS7_) self->pickerDialogIOS7_->willAnimateRotationToInterfaceOrientationForTessara();
            for (const auto& subview : self->view()->subviews()) {
                if (auto panel = std::dynamic_pointer_cast<PSTextEditorView>(subview)) {
                    if (panel->pickerDialogIOS7()) panel->pickerDialogIOS7()->willAnimateRotationToInterfaceOrientationForTessara();
                    break;
                }
            }
            // Called before updateLayout() gives the page its new frame.
            if (auto page = self->currentPageView()) page->updateZoomInfo();
            if (VHCommonUI::isIphoneXOverScreenSize()) {
                cg::Rect bar = self->navigationBar_->frame();
                // Decided from the size being rotated to: wider than high puts the bar at the top
                // edge, otherwise it sits at 44.
                bar.origin.y = size.width > size.height ? 0 : 44;
                self->navigationBar_->setFrame(bar);
            }
            self->updateLayout();
            // The old offset no longer fits the new page width. Page 3 at width 788 sits at 2364,
            // which at width 1044 falls on page 2, so the current page is scrolled to again
            // without animation, after the layout has set the new width.
            self->gotoPageAtIndex(static_cast<std::uint64_t>(std::max<std::int64_t>(self->currentPageIndex_.load(), 0)), false);
            if (self->imageThumbView_) self->imageThumbView_->tileThumbs();
        },
        {});
}
