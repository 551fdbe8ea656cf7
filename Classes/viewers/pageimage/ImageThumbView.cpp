/*
 * Shows a horizontal row of page thumbnails and keeps only the views near the visible part alive.
 * updateLayout fixes the thumbnail size, places the strip and its row, then moves the indicator.
 * Scrolling calls tileThumbs, which moves views between visibleThumbs_ and recycledThumbs_ and
 * fills them from the data source. Taps and scrolling go to the delegate as action names, and
 * downloads end in redisplayVisibleThumbs. tileThumbs does nothing until the thumbnail width is
 * known, so a layout has to come first.
 */
#include "Classes/viewers/pageimage/ImageThumbView.h"

#include <algorithm>
#include <cmath>

#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/WeakSelf.h"

namespace {

const ui::Color kOrange = ui::Color::rgba(1, 0.5, 0, 1);

ZoomInfo wholeThumb() {
    return {{"scaleName", "allFitScale"}};
}

// uint64_t is a different built-in type on different platforms; the cast hands ns::Value the same
// one everywhere.
ns::Value pageIndexOption(std::uint64_t index) {
    return ns::Value::dictionary({{"pageindex", ns::Value(static_cast<unsigned long long>(index))}});
}

std::uint32_t pageIndexOf(const ns::Notification& note) {
    return static_cast<std::uint32_t>(note.objectValue.integerValue());
}

}  // namespace

// The delegate and both observers need a weak pointer to the strip, which exists only once a
// shared_ptr owns it, so this wiring cannot move into the constructor. Subviews come first because
// the delegate is set on scrollView_.
std::shared_ptr<ImageThumbView> ImageThumbView::make(const cg::Rect& frame) {
    auto strip = std::make_shared<ImageThumbView>(frame);
    strip->buildSubviews();
    strip->scrollView_->setDelegate(ns::weakSelf<ui::ScrollViewDelegate>(strip.get()));
    std::weak_ptr<ImageThumbView> weak = strip;
    auto& center = ns::NotificationCenter::defaultCenter();
    // Posted by the download workers on their own threads.
    strip->downloadObserver_ = ns::ObserverToken(
        center, center.addObserver(kImageDidDownloadNotification, [weak](const ns::Notification& note) {
            // The index is read on the posting thread, so only a number and a weak pointer travel
            // to the main thread and the notification need not outlive this call.
            const std::uint32_t index = pageIndexOf(note);
            ns::dispatch::mainAsync([weak, index] {
                if (auto self = weak.lock()) self->updateThumbAtIndex(index);
            });
        }));
    strip->downloadObserver2_ = ns::ObserverToken(
        center, center.addObserver(kImageDidDownloadNotification2, [weak](const ns::Notification& note) {
            const std::uint32_t index = pageIndexOf(note);
            VHCommon::runInMainThread([weak, index] {
                // Passing false replaces an image that is already shown, unlike the first
                // observer.
                if (auto self = weak.lock()) self->redisplayVisibleThumbs(index, false);
            });
        }));
    return strip;
}

ImageThumbView::ImageThumbView(const cg::Rect& frame) : ui::View(frame) {}

// The order of adding sets the stacking: the black band lies behind the row. Only the band gets
// the 0.5 alpha, so the thumbnails are not dimmed with it.
void ImageThumbView::buildSubviews() {
    backgroundView_ = std::make_shared<ui::View>(bounds());
    backgroundView_->setBackgroundColor(ui::Color::black());
    backgroundView_->setAlpha(0.5);
    addSubview(backgroundView_);

    scrollView_ = std::make_shared<ui::ScrollView>(bounds());
    addSubview(scrollView_);

    // A child of the row rather than of the strip, so its frame is in content coordinates and it
    // scrolls along with the thumbnails.
    indicatorView_ = std::make_shared<ui::View>();
    indicatorView_->setBackgroundColor(ui::Color::rgba(1, 0.5, 0, 0.5));
    indicatorView_->layer()->setBorderColor(kOrange);
    indicatorView_->layer()->setBorderWidth(3);
    scrollView_->addSubview(indicatorView_);
}

ImageThumbView::~ImageThumbView() = default;

// ---------------------------------------------------------------- size

cg::Size ImageThumbView::thumbSizeOfImageSize(cg::Size size) {
    // Dividing both sides by the larger ratio keeps the aspect: 1600 x 1200 gives ratios 20 and
    // 15, hence 80 x 60; 600 x 1200 gives 7.5 and 15, hence 40 x 80. Images smaller than the box
    // are enlarged. The zero test also prevents a division by zero below.
    if (size.width == 0 || size.height == 0) return {};
    const double rx = size.width / kThumbBox;
    const double ry = size.height / kThumbBox;
    if (rx >= ry) return {kThumbBox, size.height / rx};
    return {size.width / ry, kThumbBox};
}

void ImageThumbView::updateThumbSizeIfNeeded() {
    // Once both sides are positive they are not computed again, even if the fallback square was
    // used because there was no page or no image yet.
    if (thumbWidth_ > 0 && thumbHeight_ > 0) return;
    const PageObject first = thumbCount() > 0 ? thumbAtIndex(0) : PageObject{};
    cg::Size size{kThumbBox, kThumbBox};
    if (!first.isText()) {
        const cg::Size fitted = thumbSizeOfImageSize(first.image ? first.image->size() : cg::Size{});
        if (fitted.width != 0 || fitted.height != 0) size = fitted;
    }
    thumbWidth_ = size.width;
    thumbHeight_ = size.height;
}

// ---------------------------------------------------------------- layout

cg::Rect ImageThumbView::frameForThumbAtIndex(std::uint64_t index) const {
    const auto i = static_cast<double>(index);
    // There is a gap before each thumbnail: at width 80, index 0 starts at x = 6 and index 2 at 18
    // + 160 = 178. tileThumbs inverts this formula, so the two must change together.
    return {kSpacing * (i + 1) + thumbWidth_ * i, kSpacing, thumbWidth_, thumbHeight_};
}

cg::Rect ImageThumbView::indicatorFrameForThumbAtIndex(std::uint64_t index) const {
    const cg::Rect f = frameForThumbAtIndex(index);
    // The 3 points on each side equal the border width, so the border runs around the thumbnail
    // and not over it.
    return {f.origin.x - 3, f.origin.y - 3, f.size.width + 6, f.size.height + 6};
}

void ImageThumbView::updateLayout() {
    // Must run first: the strip's height and the content width below are derived from the
    // thumbnail size.
    updateThumbSizeIfNeeded();
    const cg::Rect screen = VHCommonUI::getMainScreenBounds();
    const bool notched = VHCommonUI::isIphoneXOverScreenSize();
    const double height = thumbHeight_ + 2 * kSpacing;
    double y = screen.maxY() - height;
    if (notched && screen.size.width < screen.size.height) y -= kNotchedBottomInset;
    auto d = delegate();
    // Without a delegate the tool bar counts as hidden.
    const bool toolBarHidden = d ? d->isPsEditBarViewHidden() : true;
    if (!toolBarHidden) y -= kToolBarHeight + (notched ? kNotchedBottomInset : 0);
    setFrame(cg::Rect(screen.minX(), y, screen.size.width, height));

    backgroundView_->setFrame(bounds());
    // One gap more than there are thumbnails: three of width 80 need 86 * 3 + 6 = 264 points.
    const cg::Size content{(thumbWidth_ + kSpacing) * static_cast<double>(thumbCount()) + kSpacing, height};
    cg::Rect row = bounds();
    // A row that fits is narrowed and centred: 264 points of content in a 375-point strip leave a
    // margin of 55.5 on each side. A longer row keeps the full width and scrolls.
    if (content.width <= row.size.width) {
        const double margin = (row.size.width - content.width) / 2;
        row.origin.x += margin;
        row.size.width -= 2 * margin;
    }
    scrollView_->setFrame(row);
    scrollView_->setContentSize(content);
    // Comes last because bringing the selection into view reads the row's new bounds.
    indicateSelectedThumb();
}

// ---------------------------------------------------------------- tiling

std::uint64_t ImageThumbView::thumbCount() {
    auto source = dataSource();
    return source ? source->thumbCountForImageThumbView(*this) : 0;
}

PageObject ImageThumbView::thumbAtIndex(std::uint64_t index) {
    auto source = dataSource();
    return source ? source->thumbAtIndex(index, *this) : PageObject{};
}

bool ImageThumbView::isDisplayingThumbForIndex(std::uint64_t index) const {
    return std::any_of(visibleThumbs_.begin(), visibleThumbs_.end(),
                       [index](const auto& thumb) { return thumb->index() == index; });
}

std::shared_ptr<ImageScrollView> ImageThumbView::dequeueRecycledThumb() {
    if (recycledThumbs_.empty()) return nullptr;
    auto thumb = recycledThumbs_.back();
    recycledThumbs_.pop_back();
    return thumb;
}

// A recycled view still carries its former page, so index, frame and image are all set again. The
// delegates are in place before displayImage runs.
void ImageThumbView::configureThumb(const std::shared_ptr<ImageScrollView>& thumb, std::uint64_t index) {
    thumb->setIndex(index);
    thumb->setIsThumb(true);
    thumb->setFrame(frameForThumbAtIndex(index));
    thumb->setActionDelegate(ns::weakSelf<ImageScrollViewActionDelegate>(this));
    thumb->setTilingViewDataSource(tilingViewDataSource_);
    thumb->displayImage(thumbAtIndex(index), wholeThumb(), pageIndexOption(index));
}

void ImageThumbView::tileThumbs() {
    const std::uint64_t count = thumbCount();
    if (count == 0 || thumbWidth_ <= 0) return;
    const double slot = thumbWidth_ + kSpacing;
    const cg::Rect visible = scrollView_->bounds();
    // A slot is a thumbnail plus one gap. With width 80 the slot is 86, so a visible range from 0
    // to 375 gives first 0 and last floor(374 / 86) = 4. The 1 subtracted keeps out a slot that
    // starts exactly at the right edge.
    const double firstSlot = std::floor(static_cast<float>(visible.minX() / slot));
    const double lastSlot = std::floor(static_cast<float>((visible.maxX() - 1) / slot));
    // Pulling the row past its ends gives slots outside the page range; both ends are clamped to
    // existing pages.
    const auto first = static_cast<std::int64_t>(std::max(0.0, firstSlot));
    const auto last = std::min(static_cast<std::int64_t>(lastSlot), static_cast<std::int64_t>(count) - 1);

    for (auto it = visibleThumbs_.begin(); it != visibleThumbs_.end();) {
        const auto index = static_cast<std::int64_t>((*it)->index());
        // A nonreusable view stays in visibleThumbs_ even out of range, so the loop below finds
        // its index and makes no second view for it.
        if ((index < first || index > last) && !(*it)->nonreusable()) {
            recycledThumbs_.push_back(*it);
            (*it)->removeFromSuperview();
            it = visibleThumbs_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs after the recycling pass so that views which just left can be reused at once. The
    // signed index makes the loop empty when last is below first.
    for (std::int64_t index = first; index <= last; ++index) {
        const auto page = static_cast<std::uint64_t>(index);
        if (isDisplayingThumbForIndex(page)) continue;
        auto thumb = dequeueRecycledThumb();
        if (!thumb) thumb = ImageScrollView::make();
        configureThumb(thumb, page);
        scrollView_->addSubview(thumb);
        visibleThumbs_.push_back(thumb);
    }
}

// ---------------------------------------------------------------- selection

void ImageThumbView::setSelectedIndex(std::uint64_t index) {
    // The selection starts at 0, so choosing page 0 first returns here; updateLayout has the
    // indicator placed in that case.
    if (index == selectedIndex_) return;
    selectedIndex_ = index;
    indicateSelectedThumb();
}

void ImageThumbView::indicateSelectedThumb() {
    // This switch is global; had other code left it off, the indicator would jump instead of
    // glide.
    ui::View::setAnimationsEnabled(true);
    const cg::Rect target = indicatorFrameForThumbAtIndex(selectedIndex_);
    auto indicator = indicatorView_;
    ui::View::animate(kIndicatorDuration, 0, ui::ViewAnimationOptions::None,
                      [indicator, target] { indicator->setFrame(target); });
    makeVisibleSelectedThumb();
}

void ImageThumbView::makeVisibleSelectedThumb() {
    const cg::Rect target = indicatorFrameForThumbAtIndex(selectedIndex_);
    const cg::Rect visible = scrollView_->bounds();
    // A target at least partly in view is scrolled just far enough to show it whole. One fully
    // outside is centred: with width 80, index 10 has its middle at 906, so a 375-point row aims
    // at x = 718.5.
    if (target.maxX() > visible.minX() && target.minX() < visible.maxX()) {
        scrollView_->scrollRectToVisible(target, true);
        return;
    }
    const cg::Rect centred(target.midX() - visible.size.width / 2, target.origin.y, visible.size.width,
                           target.size.height);
    scrollView_->scrollRectToVisible(centred, true);
}

// ---------------------------------------------------------------- thumbnails' taps

void ImageThumbView::reportAction(const std::string& action) {
    if (auto d = delegate()) d->imageThumbViewDidAction(*this, action);
}

void ImageThumbView::viewGotSingleTapAtPoint(ImageScrollView& view, cg::Point) {
    const std::uint64_t index = view.index();
    // The selection changes before the delegate hears of the tap, so a delegate that sets the same
    // index again hits the early return.
    setSelectedIndex(index);
    if (auto d = delegate()) d->imageThumbViewThumbTappedAtIndex(*this, index);
    reportAction("gotSingleTap");
}

void ImageThumbView::viewGotDoubleTapAtPoint(ImageScrollView&, cg::Point) {
    reportAction("gotDoubleTap");
}

void ImageThumbView::viewGotTwoFingerTapAtPoint(ImageScrollView&, cg::Point) {
    reportAction("gotTwoFingerTap");
}

// ---------------------------------------------------------------- the row

void ImageThumbView::scrollViewDidScroll(ui::ScrollView&) {
    // Tiling precedes the report, so the delegate finds the thumbnails of the new position.
    tileThumbs();
    reportAction("DidScroll");
}

void ImageThumbView::scrollViewWillBeginDragging(ui::ScrollView&) {
    isMoving_ = true;
}

void ImageThumbView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    isMoving_ = false;
}

// ---------------------------------------------------------------- downloads

void ImageThumbView::updateThumbAtIndex(std::uint64_t index) {
    redisplayVisibleThumbs(index, true);
}

void ImageThumbView::redisplayVisibleThumbs(std::uint64_t index, bool onlyWithoutImage) {
    // Works on a copy, so the loop stays valid if displaying an image leads to a change of
    // visibleThumbs_.
    const auto thumbs = visibleThumbs_;
    for (const auto& thumb : thumbs) {
        if (thumb->index() != index) continue;
        if (onlyWithoutImage && thumb->hasImage()) continue;
        thumb->displayImage(thumbAtIndex(index), wholeThumb(), pageIndexOption(index));
    }
}
