/*
 * Shows a registration's pages full screen in a horizontal pager whose views are recycled. Opening
 * at a page, ending a swipe and pressing a toolbar button all lead to the same steps: title,
 * button states, then showPageLarge. That method records the wanted page in largePage_, which the
 * background request tests around its download, and the finished picture comes back to the main
 * thread through pageArrivedLarge and refreshModel. The scroll view and buttons exist only once
 * loadView has run.
 */
#include "Classes/media/NetPrintPhotoShowViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/media/NetPrintPhotoModel.h"
#include "Classes/media/SharingRules.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Orientation.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/ReusedSlots.h"

namespace {

constexpr double kToolbarHeight = 44;

// Whole pages are fetched and decoded one at a time.
ns::dispatch::Queue& netPrintPageDecodeQueue() {
    // Shared by every viewer. Since it is serial, requests wait their turn and test the wanted
    // page then, so those overtaken by further paging end without a download.
    static const std::shared_ptr<ns::dispatch::Queue> queue = ns::dispatch::makeSerialQueue("net-print page");
    return *queue;
}

}  // namespace

NetPrintPhotoShowViewController::NetPrintPhotoShowViewController(std::vector<std::shared_ptr<NetPrintPhotoModel>> models)
    : showThumbnails_(std::move(models)) {
    screenW_ = CommonAppConfig::getScreenWidth();
    screenH_ = CommonAppConfig::getScreenHeight();
}

NetPrintPhotoShowViewController::~NetPrintPhotoShowViewController() {
    // No page has index -1, so queued requests find a mismatch and stop. They hold their own
    // reference to the flag, which therefore outlives the viewer.
    largePage_->store(-1);
    // The models stay with the grid: the whole page goes with the viewer.
    for (const auto& model : showThumbnails_)
        if (model) model->setPageImage(nullptr);
    showThumbnails_.clear();
}

void NetPrintPhotoShowViewController::loadView() {
    VHViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::All);
    view()->setBackgroundColor(ui::Color::black());
    const double w = screenW_;
    const double h = screenH_;
    const auto count = static_cast<double>(showThumbnails_.size());
    // Paging moves by the scroll view's own width, so the pager is as wide as a page and its gap.
    // On an 800 point screen it is 840 wide and pages rest at 0, 840 and 1680.
    scroll_ = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, pageWidth(), h});
    scroll_->setPagingEnabled(true);
    scroll_->setClipsToBounds(false);
    scroll_->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    scroll_->setContentSize({pageWidth() * count, h});
    scroll_->setDelegate(static_cast<ui::ScrollViewDelegate*>(this));
    view()->addSubview(scroll_);
    layoutPages();

    previousButton_ = std::make_shared<ui::BarButtonItem>(
        ui::Image::named("NetPrintPreviousIcon"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NetPrintPhotoShowViewController& self, ui::BarButtonItem&) { self.previousAction(); }));
    nextButton_ = std::make_shared<ui::BarButtonItem>(
        ui::Image::named("NetPrintNextIcon"), ui::BarButtonItemStyle::Plain,
        ns::weakly(this, [](NetPrintPhotoShowViewController& self, ui::BarButtonItem&) { self.nextAction(); }));
    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, h - kToolbarHeight, w, kToolbarHeight});
    toolbar_->setBarStyle(ui::BarStyle::Black);
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), previousButton_, ui::BarButtonItem::flexibleSpace(),
                        nextButton_, ui::BarButtonItem::flexibleSpace()});
    view()->addSubview(toolbar_);

    auto tap = std::make_shared<ui::TapGestureRecognizer>(
        ns::weakly(this, [](NetPrintPhotoShowViewController& self, ui::GestureRecognizer&) { self.TapOneClick(); }));
    view()->addGestureRecognizer(tap);
}

void NetPrintPhotoShowViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->navigationBar()->setBarStyle(ui::BarStyle::Black);
}

void NetPrintPhotoShowViewController::viewWillDisappear(bool animated) {
    VHViewController::viewWillDisappear(animated);
    if (auto manager = commonAppDelegate::calDataManger()) manager->setNetprintArrayNeedRefresh(false);
    if (auto navigation = navigationController()) {
        navigation->setNavigationBarHidden(false, false);
        navigation->navigationBar()->setBarStyle(ui::BarStyle::Default);
    }
}

unsigned NetPrintPhotoShowViewController::supportedInterfaceOrientations() const {
    return ui::InterfaceOrientationMask::Landscape;
}

// Nests an image view in a container in a page scroll view. Zooming is meant for the container, so
// the image view's fitted frame stays in unzoomed points. The new slot has no page until
// fillPageSlot places it.
NetPrintPhotoShowViewController::PageSlot NetPrintPhotoShowViewController::makePageSlot() {
    PageSlot slot;
    slot.page = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, screenW_, screenH_});
    slot.page->setMaximumZoomScale(kMaximumZoom);
    slot.page->setBouncesZoom(true);
    slot.page->setDecelerationRate(ui::ScrollViewDecelerationRate::Fast);
    slot.page->setMultipleTouchEnabled(true);
    slot.page->setContentInsetAdjustmentBehavior(ui::ScrollViewContentInsetAdjustmentBehavior::Never);
    slot.page->setDelegate(static_cast<ui::ScrollViewDelegate*>(this));
    auto container = std::make_shared<ui::View>(cg::Rect{0, 0, screenW_, screenH_});
    container->setTag(kContainerTag);
    slot.image = std::make_shared<ui::ImageView>(cg::Rect{0, 0, screenW_, screenH_});
    slot.image->setTag(kImageTag);
    container->addSubview(slot.image);
    slot.page->addSubview(container);
    scroll_->addSubview(slot.page);
    ++pageViewsMade_;
    return slot;
}

void NetPrintPhotoShowViewController::fillPageSlot(PageSlot& slot) {
    const long index = slot.index;
    slot.page->setZoomScale(1.0);
    // On an 800 point screen page 3 spans 2520 to 3320 and page 4 begins at 3360.
    // scrollViewDidEndDecelerating compares this x with the pager's offset.
    slot.page->setFrame({pageWidth() * static_cast<double>(index), 0, screenW_, screenH_});
    slot.page->setTag(kPageTagBase + static_cast<int>(index));
    slot.page->setHidden(false);
    fitImage(*slot.image, showThumbnails_[static_cast<std::size_t>(index)]);
}

// Rounds the offset to the nearest page. With ten pages 840 wide, offset 1300 gives 1.55, so page
// 2 counts as shown and pages 1 to 3 have views. The set changes as the pager passes halfway
// between two pages.
void NetPrintPhotoShowViewController::layoutPages() {
    if (!scroll_) return;
    const long count = static_cast<long>(showThumbnails_.size());
    const long shown = static_cast<long>(std::lround(scroll_->contentOffset().x / pageWidth()));
    // Pulling past an end can round to a page that does not exist: offset -500 gives -1, and the
    // clamps leave page 0 alone.
    const long first = std::max(0L, shown - kPagesAround);
    const long end = std::min(count, shown + kPagesAround + 1);
    // The views of the pages the pager left are taken for those it came to.
    ui::reuseSlotsForRange(
        pageSlots_, &PageSlot::index, -1L, first, end, [this] { return makePageSlot(); },
        [this](PageSlot& slot, long) { fillPageSlot(slot); },
        [](PageSlot& slot) {
            slot.page->setTag(-1);
            slot.page->setHidden(true);
            slot.page->setZoomScale(1.0);
            // A parked view would otherwise keep a decoded page in memory after its model let it
            // go.
            slot.image->setImage(nullptr);
        });
}

const NetPrintPhotoShowViewController::PageSlot* NetPrintPhotoShowViewController::slotOf(long index) const {
    // Slots without a page carry -1 and would match a search for it.
    if (index < 0) return nullptr;
    for (const auto& slot : pageSlots_)
        if (slot.index == index) return &slot;
    return nullptr;
}

std::shared_ptr<ui::ScrollView> NetPrintPhotoShowViewController::pageView(long index) const {
    const PageSlot* slot = slotOf(index);
    return slot ? slot->page : nullptr;
}

std::shared_ptr<ui::ImageView> NetPrintPhotoShowViewController::pageImageView(long index) const {
    const PageSlot* slot = slotOf(index);
    return slot ? slot->image : nullptr;
}

void NetPrintPhotoShowViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (&scrollView == scroll_.get()) layoutPages();
}

void NetPrintPhotoShowViewController::fitImage(ui::ImageView& imageView,
                                               const std::shared_ptr<NetPrintPhotoModel>& model) const {
    const auto image = model ? model->shownImage() : nullptr;
    imageView.setImage(image);
    if (!image) {
        imageView.setFrame({0, 0, screenW_, screenH_});
        return;
    }
    imageView.setFrame(sharing::fitImage(image->size().width, image->size().height, screenW_, screenH_));
}

void NetPrintPhotoShowViewController::setPageTitle(long pageNumber) {
    setTitle(ns::format("%ld / %ld", pageNumber, static_cast<long>(showThumbnails_.size())));
}

// Moves without animation and so without a swipe ending, which is why title, buttons and the whole
// page are set here directly. The caller must pass the index of an existing page.
void NetPrintPhotoShowViewController::scrollToIndex(long index) {
    // Asking for the view loads it, which creates the scroll view and buttons used below.
    view();
    scroll_->setContentOffset({pageWidth() * static_cast<double>(index), 0});
    setPageTitle(index + 1);
    const long last = static_cast<long>(showThumbnails_.size()) - 1;
    previousButton_->setEnabled(index != 0);
    nextButton_->setEnabled(index != last && last >= 0);
    showPageLarge(index);
}

void NetPrintPhotoShowViewController::showPageLarge(long index) {
    const long count = static_cast<long>(showThumbnails_.size());
    if (index < 0 || index >= count) return;
    // Stored before the new request is queued, so that older requests fail their next test.
    largePage_->store(index);
    for (long i = 0; i < count; ++i) {
        const auto& model = showThumbnails_[static_cast<std::size_t>(i)];
        if (i == index || !model || !model->pageImage()) continue;
        model->setPageImage(nullptr);
        // The neighbour's view still holds the released picture, so it is fitted again to what its
        // model has left.
        if (auto imageView = pageImageView(i)) fitImage(*imageView, model);
    }
    const auto model = showThumbnails_[static_cast<std::size_t>(index)];
    if (!model || model->pageImage()) return;
    std::weak_ptr<NetPrintPhotoShowViewController> weak = ns::weakSelf(this);
    // The worker gets copies of the address and setting and shares only this flag, so it never
    // touches the model, which belongs to the main thread.
    const auto wanted = largePage_;
    const std::string url = model->urlStr();
    const bool validate = NetPrintPhotoModel::validatesCertificates();
    netPrintPageDecodeQueue().async([weak, wanted, index, url, validate] {
        if (wanted->load() != index) return;  // the pager left the page (or the viewer went)
        auto page = NetPrintPhotoModel::downloadThumbnail(url, validate);
        // The pager may have moved during the download, and a late page is dropped here instead of
        // being carried to the main thread.
        if (!page || wanted->load() != index) return;
        ns::dispatch::mainAsync([weak, index, page] {
            if (auto self = weak.lock()) self->pageArrivedLarge(index, page);
        });
    });
}

// Tests once more on the main thread, since the pager can move between the worker's post and this
// call. The model must hold the picture before refreshModel draws it.
void NetPrintPhotoShowViewController::pageArrivedLarge(long index, const ui::ImagePtr& page) {
    if (largePage_->load() != index || index < 0 || index >= static_cast<long>(showThumbnails_.size())) return;
    const auto& model = showThumbnails_[static_cast<std::size_t>(index)];
    if (!model) return;
    model->setPageImage(page);
    refreshModel(static_cast<int>(index), model);
}

// The pager itself gets no view to zoom, so a pinch cannot scale the whole row of pages.
std::shared_ptr<ui::View> NetPrintPhotoShowViewController::viewForZoomingInScrollView(ui::ScrollView& scrollView) {
    if (&scrollView == scroll_.get()) return nullptr;
    return scrollView.viewWithTag(kContainerTag);
}

// Finishes a swipe. Layout comes first so that the slots match the resting offset. Pages other
// than the one at rest go back to zoom 1.0.
void NetPrintPhotoShowViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != scroll_.get()) return;
    layoutPages();
    long current = 0;
    const double offset = scroll_->contentOffset().x;
    for (const auto& slot : pageSlots_) {
        // A parked view keeps the frame of its last page, which could equal the offset.
        if (slot.index < 0) continue;
        if (slot.page->frame().origin.x == offset)
            current = slot.index;
        else
            slot.page->setZoomScale(1.0);
    }
    setPageTitle(current + 1);
    previousButton_->setEnabled(true);
    nextButton_->setEnabled(true);
    if (current == 0) previousButton_->setEnabled(false);
    if (current >= static_cast<long>(showThumbnails_.size()) - 1) nextButton_->setEnabled(false);
    showPageLarge(current);
}

void NetPrintPhotoShowViewController::TapOneClick() {
    auto navigation = navigationController();
    if (!navigation) return;
    const bool hide = !navigation->isNavigationBarHidden();
    navigation->setNavigationBarHidden(hide, true);
    toolbar_->setHidden(hide);
}

void NetPrintPhotoShowViewController::previousAction() {
    const double offset = scroll_->contentOffset().x;
    const float p = static_cast<float>(offset / pageWidth());
    if (p != std::floor(p)) return;
    nextButton_->setEnabled(true);
    // With pages 840 wide, going back from offset 1680 targets 840 and the button stays on; from
    // 840 the target is 0, the first page, and it goes off.
    previousButton_->setEnabled(!(offset - screenW_ - kPageGap <= 0));
    setPageTitle(static_cast<long>(p));
    scroll_->setContentOffset({offset - screenW_ - kPageGap, 0}, true);
    showPageLarge(static_cast<long>(p) - 1);
}

void NetPrintPhotoShowViewController::nextAction() {
    const double offset = scroll_->contentOffset().x;
    const float p = static_cast<float>(offset / pageWidth());
    if (p != std::floor(p)) return;
    previousButton_->setEnabled(true);
    // Four pages of 840 make a width of 3360. From page 1, 840 + 1680 is 2520 and the button stays
    // on; from page 2, 1680 + 1680 reaches 3360, so the target is the last page.
    nextButton_->setEnabled(!(offset + 2 * pageWidth() >= scroll_->contentSize().width));
    setPageTitle(static_cast<long>(p) + 2);
    scroll_->setContentOffset({offset + screenW_ + kPageGap, 0}, true);
    showPageLarge(static_cast<long>(p) + 1);
}

// Also called by the grid when a small picture arrives. A page without a view needs nothing now,
// since fillPageSlot reads the model when the page comes near.
void NetPrintPhotoShowViewController::refreshModel(int index, const std::shared_ptr<NetPrintPhotoModel>& model) {
    auto imageView = pageImageView(index);
    if (!imageView) return;
    if (auto page = pageView(index)) page->setZoomScale(1.0);
    fitImage(*imageView, model);
}

void NetPrintPhotoShowViewController::willPopViewControllerAnimated() {
    const float p = static_cast<float>(scroll_->contentOffset().x / pageWidth());
    // The page to the left lies just outside the pager, which does not clip, so it could show
    // while the screen slides away to the right. Page 0 has no such neighbour.
    if (p == std::floor(p) && p != 0) {
        if (auto left = pageView(static_cast<long>(p) - 1)) left->setHidden(true);
    }
}
