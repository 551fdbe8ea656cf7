// The cover-flow strip: the cover window, the 3-D placement and the touches.
#include "Classes/browser/QXSpindralView.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>

#include "Classes/browser/SpindralExtras.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {
// Together with the strip's address this name identifies the pending perform, so scheduling,
// cancelling and counting must all use it.
constexpr const char* kLongTapPerform = "longTapDeteceted";
}  // namespace

QXSpindralView::QXSpindralView(const cg::Rect& frame) : ui::View(frame) {}

// The perform is registered under this raw address, so it is withdrawn before the address can
// belong to another object.
QXSpindralView::~QXSpindralView() { ns::DelayedPerform::cancelPrevious(this); }

std::shared_ptr<QXSpindralView> QXSpindralView::create(const cg::Rect& frame) {
    // The scroll view is made in setUpInitialState, not in the constructor; methods such as
    // setNumberOfImages use it unchecked, so a strip has to come from here.
    auto strip = std::make_shared<QXSpindralView>(frame);
    strip->setUpInitialState();
    return strip;
}

void QXSpindralView::setUpInitialState() {
    if (auto source = dataSource_.lock()) setDefaultImage(source->defaultImage());
    coverImages_.clear();
    coverImageBytes_.clear();
    // This running total must equal the sum of coverImageBytes_, so the two are reset together.
    coverImagesBytes_ = 0;
    coverImageHeights_.clear();
    onscreenCovers_.clear();
    offscreenCovers_.clear();

    const cg::Rect stripFrame = frame();
    scrollView_ = std::make_shared<ui::ScrollView>(stripFrame);
    // The scroll view takes no touches itself: the strip's own touch methods move its content
    // offset and choose the cover.
    scrollView_->setUserInteractionEnabled(false);
    scrollView_->setMultipleTouchEnabled(false);
    scrollView_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    addSubview(scrollView_);
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(false);
    setAutoresizesSubviews(true);

    lowerVisibleCover_ = -1;
    upperVisibleCover_ = -1;
    selectedCoverView_ = nullptr;

    leftTransform_ = cg::Transform3D::identity().rotated(kSideAngle, 0, 1, 0);
    rightTransform_ = cg::Transform3D::identity().rotated(kSideAngle, 0, -1, 0);
    cg::Transform3D perspective = cg::Transform3D::identity();
    // This entry gives the perspective: a layer at height z is scaled by d / (d - z), d being the
    // eye distance, so at z = d / 2 it is drawn twice as large. As a sublayer transform it acts on
    // each cover placed in the scroll view.
    perspective.m34 = -1.0 / kEyeDistance;
    scrollView_->layer()->setSublayerTransform(perspective);

    setBounds(stripFrame);
}

std::int64_t QXSpindralView::selectedIndex() const {
    // Zero also stands for "nothing selected"; code that must tell the two apart tests
    // selectedCoverView_ itself.
    return selectedCoverView_ ? selectedCoverView_->number() : 0;
}

void QXSpindralView::setBounds(const cg::Rect& bounds) {
    ui::View::setBounds(bounds);
    halfScreenWidth_ = bounds.width() / 2;
    halfScreenHeight_ = bounds.height() / 2;
    // Bounds may arrive before the scroll view exists; then only the half sizes are kept.
    if (!scrollView_) return;
    const std::int64_t selected = selectedIndex();
    layoutCovers(selected, std::max<std::int64_t>(selected - kWindowRadius, -1),
                 std::min(selected + kWindowRadius, numberOfImages_ - 1));
    centerOnSelectedCover(false);
}

// ---------------------------------------------------------------- placement

void QXSpindralView::layoutCover(const std::shared_ptr<QXItemView>& cover, std::int64_t selected, bool animated) {
    // Positions are in content coordinates. In a strip 320 wide, cover 2 starts from 160 + 2 x 231
    // = 622; scrolling by its horizontal position brings it back to 160, the middle.
    double x = halfScreenWidth_ + cover->horizontalPosition();
    const double y = halfScreenHeight_ + cover->verticalPosition();
    cg::Transform3D transform = cg::Transform3D::identity();
    double depth = kSelectedDepth;
    // The side is judged against the selection passed in, not selectedIndex(), because
    // setSelectedCover places covers before it changes selectedCoverView_.
    if (cover->number() < selected) {
        x -= kSideOffset;
        transform = leftTransform_;
        depth = kSideDepth;
    } else if (cover->number() > selected) {
        x += kSideOffset;
        transform = rightTransform_;
        depth = kSideDepth;
    }
    if (animated) {
        ui::View::setAnimationsEnabled(true);
        ui::View::beginAnimations();
        ui::View::setAnimationCurve(ui::ViewAnimationCurve::EaseOut);
        // Starting from the current state lets a cover that is still moving turn smoothly to its
        // new place when selections follow quickly.
        ui::View::setAnimationBeginsFromCurrentState(true);
    }
    const auto& layer = cover->layer();
    // Placement goes through transform and position, since a frame is not meaningful on a layer
    // that is turned.
    layer->setTransform(transform);
    layer->setZPosition(depth);
    layer->setPosition({x, y});
    if (animated) ui::View::commitAnimations();
}

void QXSpindralView::layoutCovers(std::int64_t selected, std::int64_t from, std::int64_t to) {
    for (std::int64_t i = from; i <= to; ++i) {
        // Indices without a cover are skipped, so callers may pass a range wider than the window.
        auto it = onscreenCovers_.find(i);
        if (it != onscreenCovers_.end()) layoutCover(it->second, selected, true);
    }
}

void QXSpindralView::centerOnSelectedCover(bool animated) {
    scrollView_->setContentOffset({static_cast<double>(selectedIndex()) * kCoverSpacing, 0}, animated);
}

// ---------------------------------------------------------------- count and images

void QXSpindralView::setNumberOfImages(std::int64_t count) {
    numberOfImages_ = count;
    const cg::Rect b = bounds();
    // The extra width lets the last cover reach the middle: the offset can run up to count x
    // spacing, and the last cover needs only (count - 1) x spacing.
    scrollView_->setContentSize({static_cast<double>(count) * kCoverSpacing + b.width(), b.height()});
    if (selectedCoverView_) {
        const std::int64_t selected = selectedIndex();
        layoutCovers(selected, std::max<std::int64_t>(selected - kWindowRadius, 0),
                     std::min(selected + kWindowRadius, count - 1));
    } else {
        // The first count fills the window. numberOfImages_ must already be set, as the window is
        // cut to it; with a count of 0 no cover is made and nothing becomes selected.
        setSelectedCover(0);
    }
    centerOnSelectedCover(false);
}

void QXSpindralView::setDefaultImage(const ui::ImagePtr& image) {
    // The height is taken before the reflection is added, because the vertical offset is computed
    // from the picture alone. Covers already showing the former default keep it until their image
    // is next updated.
    defaultImageHeight_ = image ? image->size().height : 0;
    defaultImage_ = SpindralExtras::addImageReflection(image, kReflectionFraction);
}

void QXSpindralView::setImage(const ui::ImagePtr& image, std::int64_t index) {
    if (!image) return;
    auto reflected = SpindralExtras::addImageReflection(image, kReflectionFraction);
    const double height = image->size().height;
    // The cost is estimated at four bytes per pixel, reflection included: 400 x 500 pixels count
    // as 800,000 bytes.
    const std::uint64_t bytes = reflected ? static_cast<std::uint64_t>(std::max(0, reflected->pixelWidth())) *
                                                static_cast<std::uint64_t>(std::max(0, reflected->pixelHeight())) * 4
                                          : 0;
    // For a new index the map lookup creates a zero, so nothing is subtracted; for a replaced
    // picture its former size leaves the total first.
    coverImagesBytes_ -= coverImageBytes_[index];
    coverImagesBytes_ += bytes;
    coverImageBytes_[index] = bytes;
    coverImages_[index] = reflected;
    coverImageHeights_[index] = static_cast<float>(height);
    letFarCoverImagesGo(index);
    auto it = onscreenCovers_.find(index);
    // A picture for an index outside the window is only stored; updateCoverImage finds it when a
    // cover takes that index.
    if (it == onscreenCovers_.end()) return;
    it->second->setImage(reflected, height, kReflectionFraction);
    // The new picture may have another height and so another vertical offset, which only takes
    // effect when the cover is placed again.
    layoutCover(it->second, selectedIndex(), false);
}

void QXSpindralView::letFarCoverImagesGo(std::int64_t keep) {
    const std::int64_t selected = selectionForImages_;
    // One picture is kept even if it alone exceeds the budget.
    while (coverImagesBytes_ > coverImagesBudget_ && coverImages_.size() > 1) {
        // The kept index farthest from the selection: the first or the last of the map.
        const std::int64_t first = coverImages_.begin()->first, last = coverImages_.rbegin()->first;
        // The map is ordered by index, so the farthest entry is at one of its ends. With 2 to 12
        // kept and 5 selected, the distances are 3 and 7, so 12 goes; on a tie the first goes.
        std::int64_t gone = std::llabs(first - selected) >= std::llabs(last - selected) ? first : last;
        // The picture just stored is spared and the other end goes instead; the loop condition
        // guarantees that there is another.
        if (gone == keep) gone = gone == first ? last : first;
        coverImages_.erase(gone);
        coverImageHeights_.erase(gone);
        // The size is subtracted before its entry is erased. An index dropped here is requested
        // again the next time a cover needs it.
        coverImagesBytes_ -= coverImageBytes_[gone];
        coverImageBytes_.erase(gone);
    }
}

void QXSpindralView::updateCoverImage(const std::shared_ptr<QXItemView>& cover) {
    auto it = coverImages_.find(cover->number());
    if (it != coverImages_.end()) {
        cover->setImage(it->second, coverImageHeights_[cover->number()], kReflectionFraction);
        return;
    }
    // The default goes in before the request: a source that answers within the call through
    // setImage would otherwise have its picture overwritten.
    cover->setImage(defaultImage_, defaultImageHeight_, kReflectionFraction);
    if (auto source = dataSource_.lock()) source->spindralViewRequestImageForIndex(*this, cover->number());
}

// ---------------------------------------------------------------- the window

std::shared_ptr<QXItemView> QXSpindralView::coverForIndex(std::int64_t index) {
    std::shared_ptr<QXItemView> cover;
    if (!offscreenCovers_.empty()) {
        // A reused cover still carries its former picture and transform, so the caller must update
        // its image and place it.
        cover = *offscreenCovers_.begin();
        offscreenCovers_.erase(offscreenCovers_.begin());
    } else {
        cover = QXItemView::create(cg::Rect{0, 0, 0, 0});
    }
    cover->setNumber(index);
    return cover;
}

std::shared_ptr<QXItemView> QXSpindralView::takeCover(std::int64_t index) {
    auto cover = coverForIndex(index);
    // The cover is registered before its image is updated, so that setImage can find it if the
    // source answers at once.
    onscreenCovers_[index] = cover;
    updateCoverImage(cover);
    // Only the layer joins the scroll view; the cover object is kept alive by onscreenCovers_.
    // Placing it is left to the caller.
    scrollView_->layer()->addSublayer(cover->layer());
    return cover;
}

void QXSpindralView::retireCover(const std::shared_ptr<QXItemView>& cover) {
    // The caller removes the entry from onscreenCovers_; doing it here would break the loop in
    // setSelectedCover that walks that map.
    offscreenCovers_.insert(cover);
    cover->layer()->removeFromSuperlayer();
}

void QXSpindralView::setSelectedCover(std::int64_t selected) {
    if (selectedCoverView_ && selectedCoverView_->number() == selected) return;
    // The images kept are those near the selection coming (the window's covers ask for theirs
    // before it is made).
    selectionForImages_ = selected;
    // The window is cut at both ends of the strip. If the radius were 3, selecting 1 of 20 images
    // would give 0 to 4.
    const std::int64_t lower = std::max<std::int64_t>(0, selected - kWindowRadius);
    const std::int64_t upper = std::min(numberOfImages_ - 1, selected + kWindowRadius);
    auto onscreen = [this](std::int64_t i) {
        auto it = onscreenCovers_.find(i);
        return it == onscreenCovers_.end() ? nullptr : it->second;
    };

    if (!selectedCoverView_) {
        // On the first selection there is no former place to move from, so the covers are set
        // without animation.
        for (std::int64_t i = lower; i <= upper; ++i) layoutCover(takeCover(i), selected, false);
        lowerVisibleCover_ = lower;
        upperVisibleCover_ = upper;
        selectedCoverView_ = onscreen(selected);
        return;
    }

    // The number is read before any cover is recycled: on a longer jump the selected cover itself
    // can leave the window and be renumbered below.
    const std::int64_t old = selectedCoverView_->number();
    if (lower > upperVisibleCover_ || upper < lowerVisibleCover_) {
        // No overlap: every cover of the old window is retired, the new window made afresh.
        for (auto& [index, cover] : onscreenCovers_) retireCover(cover);
        onscreenCovers_.clear();
        for (std::int64_t i = lower; i <= upper; ++i) takeCover(i);
        lowerVisibleCover_ = lower;
        upperVisibleCover_ = upper;
        selectedCoverView_ = onscreen(selected);
        layoutCovers(selected, lower, upper);
        return;
    }

    // Suppose a radius of 3 and 20 images. Going from 10 to 8 moves the window from 7-13 to 5-11:
    // cover 13 becomes 6 and cover 12 becomes 5, so nothing is created.
    if (selected < old) {
        // The covers leaving the upper end move to the lower end while it still has to grow.
        for (std::int64_t i = upperVisibleCover_; i > upper; --i) {
            auto cover = onscreen(i);
            onscreenCovers_.erase(i);
            if (!cover) continue;
            // Near the start the lower end cannot grow: going from 2 to 1 with that radius, cover
            // 5 leaves and is retired.
            if (lowerVisibleCover_ <= lower) {
                retireCover(cover);
            } else {
                --lowerVisibleCover_;
                cover->setNumber(lowerVisibleCover_);
                // The map key must stay equal to the cover's number, so the cover is entered again
                // under its new index.
                onscreenCovers_[lowerVisibleCover_] = cover;
                updateCoverImage(cover);
                layoutCover(cover, selected, false);
            }
        }
        upperVisibleCover_ = upper;
        // Covers are still wanting if the old window was cut at the end of the strip: from 19 to
        // 17 none leaves, and 15 and 14 are taken here.
        for (std::int64_t i = lowerVisibleCover_ - 1; i >= lower; --i) layoutCover(takeCover(i), selected, false);
        lowerVisibleCover_ = lower;
        // Only covers between the new and the old selection change side or reach the middle, so
        // only these are animated.
        layoutCovers(selected, selected, old);
    } else {
        // The mirror case: from 10 to 12 with the same radius, covers 7 and 8 become 14 and 15.
        for (std::int64_t i = lowerVisibleCover_; i < lower; ++i) {
            auto cover = onscreen(i);
            onscreenCovers_.erase(i);
            if (!cover) continue;
            if (upperVisibleCover_ >= upper) {
                retireCover(cover);
            } else {
                ++upperVisibleCover_;
                cover->setNumber(upperVisibleCover_);
                onscreenCovers_[upperVisibleCover_] = cover;
                updateCoverImage(cover);
                layoutCover(cover, selected, false);
            }
        }
        lowerVisibleCover_ = lower;
        for (std::int64_t i = upperVisibleCover_ + 1; i <= upper; ++i) layoutCover(takeCover(i), selected, false);
        upperVisibleCover_ = upper;
        layoutCovers(selected, old, selected);
    }
    // This comes last: until here selectedIndex() still answers with the old selection.
    selectedCoverView_ = onscreen(selected);
}

// ---------------------------------------------------------------- touches

std::shared_ptr<QXItemView> QXSpindralView::findCoverOnscreen(cg::Point point) const {
    // The covers are in the scroll view as layers only, so the search goes through layers. The
    // image view fills its cover, so its layer is the one expected to be hit.
    auto hit = scrollView_->layer()->hitTest(point);
    if (!hit) return nullptr;
    for (const auto& [index, cover] : onscreenCovers_)
        if (cover->imageView()->layer() == hit) return cover;
    return nullptr;
}

void QXSpindralView::scheduleLongTap() {
    // The weak pointer keeps a waiting long tap from prolonging the strip's life.
    std::weak_ptr<QXSpindralView> weak = std::static_pointer_cast<QXSpindralView>(sharedView());
    ns::DelayedPerform::performAfter(this, kLongTapPerform, ns::Value(), kLongTapDelay, [weak] {
        if (auto strip = weak.lock()) strip->longTapDeteceted();
    });
}

void QXSpindralView::cancelLongTap() { ns::DelayedPerform::cancelPrevious(this, kLongTapPerform, ns::Value()); }

bool QXSpindralView::longTapPending() const { return ns::DelayedPerform::pendingCount(this, kLongTapPerform) != 0; }

void QXSpindralView::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    (void)event;
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    startPointMemoForLongth_ = p;
    isDraggingACover_ = findCoverOnscreen(p) != nullptr;
    beginningCover_ = selectedIndex();
    // Chosen so that the first move causes no jump. With a gain of 2, an offset of 462 and a touch
    // at 100, this is 662; moving to 80 gives 662 - 160 = 502.
    startPosition_ = p.x * kDragGain + scrollView_->contentOffset().x;
    isSingleTap_ = touches.size() == 1;
    longTapConsumed_ = false;
    // An earlier perform is withdrawn first, so the delay counts from the latest touch and only
    // one is pending.
    cancelLongTap();
    scheduleLongTap();
}

void QXSpindralView::touchesMoved(const ui::TouchSet& touches, ui::Event* event) {
    (void)event;
    if (touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    isSingleTap_ = false;
    if (!isDraggingACover_) return;
    const double offset = startPosition_ - p.x * kDragGain;
    scrollView_->setContentOffset({offset, 0}, false);
    // The cast cuts toward zero: 2.9 spacings give 2, and an offset left of cover 0 gives 0 until
    // it is a whole spacing away.
    const auto k = static_cast<std::int64_t>(offset / kCoverSpacing);
    if (k != selectedIndex()) {
        if (k < 0) {
            setSelectedCover(0);
        } else if (k < numberOfImages_) {
            setSelectedCover(k);
            cancelLongTap();
        } else {
            setSelectedCover(numberOfImages_ - 1);
        }
    }
    // Small shifts of the finger within the tolerance do not spoil a long tap.
    if (std::fabs(p.x - startPointMemoForLongth_.x) > kLongTapTolerance ||
        std::fabs(p.y - startPointMemoForLongth_.y) > kLongTapTolerance)
        cancelLongTap();
}

void QXSpindralView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    (void)event;
    if (isSingleTap_ && !touches.empty()) {
        auto cover = findCoverOnscreen(touches.front()->locationInView(this));
        // Tapping a side cover selects it. The selection then differs from beginningCover_, so the
        // delegate hears of a change and not of a click.
        if (cover && cover != selectedCoverView_) setSelectedCover(cover->number());
    }
    centerOnSelectedCover(true);
    // The delegate may rebuild the screen: keep this strip alive until the touch is answered.
    auto self = sharedView();
    const std::int64_t selected = selectedIndex();
    auto delegate = viewDelegate_.lock();
    if (selected != beginningCover_ && delegate) delegate->spindralViewSelectionDidChange(*this, selected);
    // After a long tap the same touch must not count as a click too, though a changed selection is
    // still reported above.
    if (!longTapConsumed_) {
        cancelLongTap();
        if (isSingleTap_ && selected == beginningCover_ && delegate) delegate->spindralViewClickItem(*this, selected);
    }
}

void QXSpindralView::longTapDeteceted() {
    // Set before the delegate is called, so that touchesEnded sees it however long the delegate's
    // answer takes; the next touchesBegan clears it.
    longTapConsumed_ = true;
    auto delegate = viewDelegate_.lock();
    // The index reported is that of the selected cover, not of the place touched.
    if (delegate && selectedCoverView_) delegate->spindralViewDidLongTapItem(*this, selectedIndex());
}
