/*
 * Shows one page, or its thumbnail, in a scroll view that zooms between named scales and can carry
 * an annotation canvas. displayImage puts up a spinner, an error or a first image; for a page it
 * then schedules the whole image, which is loaded in the background and swapped in by
 * showFullImage. The place and scale being viewed travel as a text record that is updated when a
 * zoom or scroll ends and applied again to later images. Touches go either to the canvas or to tap
 * detection, depending on the editor's state. A load counter ties background results to the
 * content that asked for them, and the annotation list is used under its own mutex.
 */
#include "Classes/viewers/pageimage/ImageScrollView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <typeinfo>
#include <utility>

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/viewers/pageimage/PSTextShowLayer.h"
#include "Classes/viewers/pageimage/PSUnitUndoRedo.h"
#include "Classes/viewers/pageimage/PSXMLDataObject.h"
#include "Classes/viewers/pageimage/PhotoShopDelegate.h"
#include "Classes/viewers/pageimage/PhotoShopLayer.h"
#include "Classes/viewers/pageimage/UIImageViewForPSEdit.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/controls/ActivityIndicatorView.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// These names identify delayed calls. tapDetectionBegan cancels by name, so it must use the one
// the call was scheduled with.
const char* const kSingleTapPerform = "handleSingleTap";
const char* const kFullImagePerform = "delayDisplayImageWithZoomInfo";

// These texts are written into zoom records as "scaleName" and looked up again later, so the
// spelling is part of the record: a changed name would no longer be found and would be read as a
// number.
constexpr const char* kAllFit = "allFitScale";
constexpr const char* kHFit = "hFitScale";
constexpr const char* kVFit = "vFitScale";
constexpr const char* kActualSize = "acturalSizeScale";
constexpr const char* kMin = "minScale";
constexpr const char* kMax = "maxScale";
constexpr const char* kMid = "midScale";

// Scales closer than this count as the same step, which absorbs rounding and the cut to four
// decimals.
constexpr double kStepTolerance = 0.01;

// The side with the larger ratio decides. An image of 2000 by 1000 in 1000 by 800 has ratios 2 and
// 1.25, so the width fills and the result is 1000 by 500. An image with a zero side gives an empty
// size, which also avoids dividing by a zero ratio.
cg::Size aspectFitSize(cg::Size image, cg::Size bounds) {
    if (image.width == 0 || image.height == 0) return {};
    const double rw = image.width / bounds.width;
    const double rh = image.height / bounds.height;
    if (rw < rh) return {image.width / rh, bounds.height};
    return {bounds.width, image.height / rw};
}

float truncatedToFourDecimals(float value) {
    return static_cast<float>(std::trunc(value * 10000.0f) / 10000.0f);
}

// The shortest text that reads back as the same double, without regard to locale: 0.5 gives "0.5"
// and 100 gives "100". The buffer is longer than any double needs in this form.
std::string shortest(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A missing key and an empty entry look the same to callers.
std::string text(const ZoomInfo& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
}

// Relies on the order of the status values: everything from Select to Rectangle is handled by the
// canvas, so a status added between them would be too.
bool editsOnCanvas(std::int32_t status) {
    return status >= UIImageViewForPSEdit::Select && status <= UIImageViewForPSEdit::Rectangle;
}

// The content view passes its touches up to the page; every finger of a gesture must reach it.
void takeAllFingers(ui::View& content) {
    content.setMultipleTouchEnabled(true);
}

bool hasAnnotationEditor() {
    auto config = commonAppDelegate::config();
    return config && config->hasPhotoShop();
}

}  // namespace

// The view has to be owned by a shared_ptr, because delayed calls, loads and dissolves take
// references to it through sharedView().
std::shared_ptr<ImageScrollView> ImageScrollView::make(const cg::Rect& frame) {
    return std::make_shared<ImageScrollView>(frame);
}

ImageScrollView::ImageScrollView(const cg::Rect& frame) : ui::ScrollView(frame) {
    setBouncesZoom(true);
    setDecelerationRate(ui::ScrollViewDecelerationRate::Fast);
    // The view is its own delegate; that is how the zoom and scroll callbacks further down reach
    // it.
    setDelegate(static_cast<ui::ScrollViewDelegate*>(this));
    setUserInteractionEnabled(true);
    setMultipleTouchEnabled(true);
}

ImageScrollView::~ImageScrollView() {
    ns::DelayedPerform::cancelPrevious(this);
}

// ---------------------------------------------------------------- zoom scales

void ImageScrollView::configureForImageSize(cg::Size imageSize, cg::Size boundsSize) {
    // Rebuilds the named scales for an image and sets the zoom limits. For 1000 by 2000 in a 500
    // by 500 view, all-fit is 0.25, width 0.5, height 0.25 and actual size 1; the minimum is then
    // 0.25, the maximum 2 and the middle sqrt(0.25 * 2), about 0.707.
    scales_.clear();
    const cg::Size fit = aspectFitSize(imageSize, boundsSize);
    if (imageSize.width <= 0 || imageSize.height <= 0) {
        // An empty image has no fits; it is shown at its own size.
        setMaximumZoomScale(1.0);
        setMinimumZoomScale(1.0);
        return;
    }
    scales_.emplace_back(kAllFit, static_cast<float>(fit.width / imageSize.width));
    scales_.emplace_back(kHFit, static_cast<float>(boundsSize.width / imageSize.width));
    scales_.emplace_back(kVFit, static_cast<float>(boundsSize.height / imageSize.height));
    scales_.emplace_back(kActualSize, 1.0f);
    // Both are taken while the list holds just the four natural scales. Once the doubled maximum
    // is added, maxScale() returns that instead, so asking again would double it twice.
    const float mn = minScale();
    const float mx = 2 * maxScale();
    scales_.emplace_back(kMin, mn);
    scales_.emplace_back(kMax, mx);
    scales_.emplace_back(kMid, std::sqrt(mn * mx));
    setMaximumZoomScale(mx);
    setMinimumZoomScale(truncatedToFourDecimals(mn));
}

// With no scales this is the largest float, so callers that may meet an empty image have to allow
// for it.
float ImageScrollView::minScale() const {
    float result = std::numeric_limits<float>::max();
    for (const auto& [name, value] : scales_) result = std::min(result, value);
    return result;
}

float ImageScrollView::maxScale() const {
    // numeric_limits<float>::min() is the smallest normal positive float, not a negative number;
    // that suffices because scales are positive.
    float result = std::numeric_limits<float>::min();
    for (const auto& [name, value] : scales_) result = std::max(result, value);
    return result;
}

// The next step up from the current zoom, going round to the smallest after the largest. With
// steps 0.25, 0.5, 0.707, 1 and 2, a zoom of 0.5 gives 0.707 and a zoom of 2 gives 0.25.
float ImageScrollView::biggerZoomScale() const {
    std::vector<float> values;
    for (const auto& [name, value] : scales_) values.push_back(value);
    std::sort(values.begin(), values.end());
    const double current = zoomScale();
    for (float v : values) {
        // The tolerance passes over the current step and its duplicates; without it a double tap
        // could choose a scale that looks the same.
        if (v > current + kStepTolerance) return v;
    }
    return minScale();
}

// The mirror of biggerZoomScale: the next step down, going round to the largest from the smallest,
// so 0.25 leads to 2 in the same example.
float ImageScrollView::smallerZoomScale() const {
    std::vector<float> values;
    for (const auto& [name, value] : scales_) values.push_back(value);
    std::sort(values.begin(), values.end(), [](float a, float b) { return a > b; });
    const double current = zoomScale();
    for (float v : values) {
        if (v + kStepTolerance < current) return v;
    }
    return maxScale();
}

float ImageScrollView::legalizedZoomScale(float scale) const {
    // With no scales minScale() is greater than maxScale(), and std::clamp requires ordered
    // limits; the inner min keeps them in order.
    return std::clamp(scale, std::min(minScale(), maxScale()), maxScale());
}

// The first match in insertion order wins, so a scale that is both the whole fit and the minimum
// is recorded as the fit. A name lets the record follow a change of view size, which a number
// cannot; a scale between steps becomes text such as "0.600000".
std::string ImageScrollView::scaleNameFromZoomScale(float scale) const {
    for (const auto& [name, value] : scales_) {
        if (scale - kStepTolerance < value && value < scale + kStepTolerance) return name;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(scale));
    return buffer;
}

std::optional<float> ImageScrollView::scaleNamed(const std::string& name) const {
    for (const auto& [key, value] : scales_) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// A known name gives this image's own value for it; other text is read as a number, the form
// scaleNameFromZoomScale uses between steps.
float ImageScrollView::zoomScaleFromZoomInfo(const ZoomInfo& info) const {
    const std::string name = text(info, "scaleName");
    if (auto named = scaleNamed(name)) return *named;
    return static_cast<float>(ns::Value(name).doubleValue());
}

// The first image may have other pixel dimensions than the one the record was made with. Fit names
// still hold for it, but for other scales the recorded content width is divided by this image's
// width: 1500 recorded over an image 500 wide gives 3, which covers the same area on screen.
float ImageScrollView::lowQualityZoomScaleFromZoomInfo(const ZoomInfo& info) const {
    const std::string name = text(info, "scaleName");
    if (name == kAllFit || name == kHFit || name == kVFit) return scaleNamed(name).value_or(0.0f);
    if (imageSize_.width <= 0) return 0.0f;
    const cg::Size recorded = cg::sizeFromString(text(info, "contentSize"));
    return static_cast<float>(recorded.width / imageSize_.width);
}

// The middle of the visible area as a fraction of the image, so that setFrame can find the same
// spot after the scale has changed. Without an image, or with an empty one, it is 0, 0.
cg::Point ImageScrollView::centerPointInImageView() const {
    if (!imageView_) return {};
    const cg::Rect b = bounds();
    const cg::Point inContent = convertPointToView(b.center(), imageView_.get());
    const cg::Size size = imageView_->bounds().size;
    if (size.width <= 0 || size.height <= 0) return {};
    return {inContent.x / size.width, inContent.y / size.height};
}

// Keeps the view inside the zoomed image. With an image 1000 wide in a view 400 wide, x stays
// within 0 to 600, so 700 becomes 600. Along a side where the image is not larger the offset is 0,
// and layoutSubviews does the centring.
cg::Point ImageScrollView::legalizedContentOffset(cg::Point offset) const {
    if (!imageView_) return {};
    const cg::Size frameSize = imageView_->frame().size;
    const cg::Size boundsSize = bounds().size;
    cg::Point result;
    if (frameSize.width > boundsSize.width) result.x = std::clamp<double>(offset.x, 0, frameSize.width - boundsSize.width);
    if (frameSize.height > boundsSize.height) {
        result.y = std::clamp<double>(offset.y, 0, frameSize.height - boundsSize.height);
    }
    return result;
}

// ---------------------------------------------------------------- content

void ImageScrollView::pinZoom() {
    // Used for the spinner and the error views, which are not meant to zoom. Showing an image
    // later sets new limits and, for a page, allows scrolling again.
    setScrollEnabled(false);
    setMinimumZoomScale(1.0);
    setMaximumZoomScale(1.0);
}

void ImageScrollView::applyZoomScale(double scale) {
    // No scale (an empty record) means the smallest.
    setZoomScale(scale > 0 ? scale : minimumZoomScale());
}

// Holding an image view is not enough: displayImage can take the old one out of the tree while the
// member still refers to it.
bool ImageScrollView::contentShown() const {
    return imageView_ && imageView_->superview().get() == this;
}

void ImageScrollView::letPictureGo() {
    // Raising the counter makes a whole page still loading count as out of date, so it cannot
    // bring the picture back when it arrives.
    ++fullImageLoads_;
    if (imageView_) imageView_->removeFromSuperview();
    imageView_.reset();
    hasImage_ = false;
}

// Replaces what is shown according to the kind of content: none gives a spinner, a failure marker
// an error view, and an image the first picture, with the whole page to follow. A page's record
// supplies the scale and offset.
void ImageScrollView::displayImage(const PageObject& content, const ZoomInfo& zoomInfo, const ns::Value& options) {
    ++fullImageLoads_;  // a whole page still being loaded belongs to what was shown before
    if (imageView_) imageView_->removeFromSuperview();
    hasImage_ = content.isImage();
    // Zoom returns to 1 first, so that the new content is not sized under the old page's scale.
    setZoomScale(1.0);
    // Error views are hidden and kept; the failure branch finds them again by tag and reuses them.
    for (int tag : {kThumbErrorTag, kPageErrorLabelTag}) {
        if (auto tagged = viewWithTag(tag)) tagged->setHidden(true);
    }

    if (content.isNone()) {
        // A spinner already there is left running, so repeated empty content does not stack up
        // more of them.
        if (!activityIndicatorView_) {
            std::shared_ptr<ui::ActivityIndicatorView> spinner;
            if (isThumb_) {
                activityBackground_ = std::make_shared<ui::View>(bounds());
                activityBackground_->setBackgroundColor(ui::Color::white(1.0, 0.2));
                addSubview(activityBackground_);
                addIndexPageView();
                spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::White);
            } else {
                spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
            }
            activityIndicatorView_ = spinner;
            addSubview(spinner);
            // Called again after adding the spinner, because a thumbnail's page number has to stay
            // above whatever was added last.
            addIndexPageView();
            spinner->setHidden(false);
            spinner->setCenter(bounds().center());
            spinner->startAnimating();
        }
        pinZoom();
    } else if (content.isFailureMarker()) {
        hasImage_ = false;
        if (isThumb_) {
            auto picture = viewWithTag(kThumbErrorTag);
            if (!picture) {
                picture = std::make_shared<ui::ImageView>(ui::Image::named("icon_pdfthumbnail"));
                picture->setTag(kThumbErrorTag);
                addSubview(picture);
            }
            picture->setFrame(bounds());
            picture->setHidden(false);
            bringSubviewToFront(picture);
            addIndexPageView();
        } else {
            auto label = std::dynamic_pointer_cast<ui::Label>(viewWithTag(kPageErrorLabelTag));
            if (!label) {
                label = std::make_shared<ui::Label>();
                label->setTag(kPageErrorLabelTag);
                label->setFont(ui::Font::systemFont(17));
                label->setTextColor(ui::Color::white());
                label->setBackgroundColor(ui::Color::clear());
                label->setNumberOfLines(0);
                addSubview(label);
            }
            std::string slideInfo;
            if (auto delegate = actionDelegate()) {
                slideInfo = delegate->gotSlideInfoFromPageNo(options["pageindex"].integerValue()).value_or("");
            }
            label->setText(ns::localizedString("pdfpicker_err_page_not_found") + "\n" +
                           ns::localizedString("pdfpicker_ttl_slide_info") + "\n" + slideInfo);
            // The large height leaves the text free to wrap to the view's width and grow
            // downwards; the label is then cut to the fitted size and centred.
            const cg::Size fitted = label->sizeThatFits({bounds().size.width, 10000});
            label->setFrame(cg::Rect(cg::Point{0, 0}, {std::min(fitted.width, bounds().size.width), fitted.height}));
            label->setCenter(bounds().center());
            label->setHidden(false);
            bringSubviewToFront(label);
            if (activityIndicatorView_) {
                activityIndicatorView_->stopAnimating();
                activityIndicatorView_->setHidden(true);
            }
        }
        pinZoom();
    } else if (content.isImage()) {
        imageView_ = std::make_shared<ui::ImageView>(content.image);
        takeAllFingers(*imageView_);
        transitionToImageView();
        imageSize_ = content.image->size();
        configureForImageSize(imageSize_, bounds().size);
        setContentSize(imageSize_);
        float z = lowQualityZoomScaleFromZoomInfo(zoomInfo);
        // The first showing is no wider than the view: a recorded scale of 0.9 with a width fit of
        // 0.5 becomes 0.5. The offset is limited afterwards because its range depends on the scale
        // just applied.
        if (auto hFit = scaleNamed(kHFit); hFit && z > *hFit) z = *hFit;
        applyZoomScale(z);
        setContentOffset(legalizedContentOffset(cg::pointFromString(text(zoomInfo, "contentOffset"))));
        // A thumbnail keeps this image. A page asks for the whole one after a delay, and by then
        // delayDisplayImageWithZoomInfo can tell whether it is still the current page, so pages
        // passed quickly are not loaded.
        if (!isThumb_) {
            auto self = std::static_pointer_cast<ImageScrollView>(sharedView());
            ns::DelayedPerform::performAfter(self, kFullImagePerform, zoomInfoValue(zoomInfo), kFullImageDelay,
                                             [](ImageScrollView& page, const ns::Value& record) {
                                                 page.delayDisplayImageWithZoomInfo(zoomInfoFromValue(record));
                                             });
        }
        setScrollEnabled(!isThumb_);
    }

    if (options.contains("pageindex") && indexPageView_) {
        // The index counts from 0 and the label from 1.
        indexPageView_->setText(std::to_string(static_cast<std::uint64_t>(options["pageindex"].integerValue()) + 1));
    }
}

// Fades one view into another and tidies up when the fade ends. The completion holds the page
// weakly, so a running fade does not keep it alive, while the backing is removed even if the page
// is gone.
void ImageScrollView::crossDissolve(const std::shared_ptr<ui::View>& from, const std::shared_ptr<ui::View>& to,
                                    const std::shared_ptr<ui::View>& backing) {
    ++dissolvesRunning_;
    std::weak_ptr<ImageScrollView> weak = std::static_pointer_cast<ImageScrollView>(sharedView());
    ui::View::transition(from, to, kCrossDissolveDuration,
                         ui::ViewAnimationOptions::TransitionCrossDissolve |
                             ui::ViewAnimationOptions::AllowUserInteraction,
                         [weak, backing](bool) {
                             auto self = weak.lock();
                             if (backing) backing->removeFromSuperview();
                             if (!self) return;
                             // A newer spinner may have brought its own background during the
                             // fade; the member is cleared only if it still refers to the one just
                             // removed.
                             if (self->activityBackground_ == backing) self->activityBackground_.reset();
                             self->dissolvesRunning_ = std::max(0, self->dissolvesRunning_ - 1);
                             // The incoming view was added above the page number, so the number is
                             // brought forward again.
                             if (self->isThumb_ && self->indexPageView_) self->bringSubviewToFront(self->indexPageView_);
                         });
}

// Puts the first image on screen: directly if there is no spinner, directly after removing the
// spinner if the viewer is moving, and otherwise with a fade from the spinner.
void ImageScrollView::transitionToImageView() {
    if (!imageView_) return;
    if (!activityIndicatorView_) {
        addSubview(imageView_);
        addIndexPageView();
        return;
    }
    // While pages are being moved the views are exchanged at once, without starting an animation.
    if (isMoving()) {
        activityIndicatorView_->removeFromSuperview();
        activityIndicatorView_.reset();
        if (activityBackground_) activityBackground_->removeFromSuperview();
        activityBackground_.reset();
        addSubview(imageView_);
        addIndexPageView();
        return;
    }
    // The member is emptied before the fade, so empty content arriving meanwhile makes a new
    // spinner and does not take the one fading out for its own.
    auto spinner = std::move(activityIndicatorView_);
    activityIndicatorView_.reset();
    // The transition adds the new view to the old one's superview, so the old view has to be in
    // the tree.
    if (!spinner->superview()) addSubview(spinner);
    crossDissolve(spinner, imageView_, activityBackground_);
}

// The same choice for the step from the first image to the whole page. imageView_ must already be
// the new view, and there is no backing to remove.
void ImageScrollView::transitionToFullImageViewFromOldImageView(const std::shared_ptr<ui::View>& oldView) {
    if (!oldView) return;
    if (isMoving()) {
        oldView->removeFromSuperview();
        addSubview(imageView_);
        addIndexPageView();
        return;
    }
    if (!oldView->superview()) addSubview(oldView);
    crossDissolve(oldView, imageView_, nullptr);
}

void ImageScrollView::delayDisplayImageWithZoomInfo(const ZoomInfo& zoomInfo) {
    // A page that is no longer the current one when the delay ends does not load its whole image.
    if (static_cast<std::int64_t>(index_) != viewerCurrentPageIndex()) return;
    auto source = fullImageDataSource();
    if (!source || !imageView_) return;
    // The whole page is read and decoded off the main thread; the page shows it when it comes if
    // it still shows what it showed. The references go back to the main thread to be released.
    const std::uint64_t load = ++fullImageLoads_;
    auto self = std::static_pointer_cast<ImageScrollView>(sharedView());
    ns::dispatch::globalAsync([self, source, load, index = index_, zoomInfo]() mutable {
        // The data source is called on a background thread here, so its imageScrollView has to be
        // able to work there.
        PageObject full = source->imageScrollView(*self, index);
        ns::dispatch::mainAsync([self = std::move(self), source = std::move(source), full = std::move(full), load,
                                 zoomInfo] {
            if (load != self->fullImageLoads_ ||
                static_cast<std::int64_t>(self->index_) != self->viewerCurrentPageIndex())
                return;
            self->showFullImage(full, zoomInfo);
        });
    });
}

// Swaps the whole page in for the first image and applies the record once more, now against the
// full size. A result that is not an image leaves the first one in place.
void ImageScrollView::showFullImage(const PageObject& full, const ZoomInfo& zoomInfo) {
    if (!full.isImage() || !imageView_) return;
    auto oldView = imageView_;
    // Done while imageView_ is still the old view, because that is the view the scroll view zooms;
    // after the exchange the reset would act on the new one.
    setZoomScale(1.0);
    const cg::Size boundsSize = bounds().size;
    const cg::Size fullSize = full.image->size();

    auto editor = psDelegate();
    // Annotations need both the configured feature and an editor; without either the page is a
    // plain image view and canvas() returns null.
    if (hasAnnotationEditor() && editor) {
        auto canvas = UIImageViewForPSEdit::make();
        canvas->setImage(full.image);
        auto layer = editor->getSimpleOnePSLayer();
        canvas->setStatusForPsLayer(layer);
        const cg::Rect pageRect(cg::Point{0, 0}, fullSize);
        canvas->setBounds(pageRect);
        canvas->setFrame(pageRect);
        if (layer) layer->setBounds(pageRect);
        canvas->setPsDelegate(psDelegate_);
        auto items = editor->getXmlDataImageArrayFromIndex(static_cast<std::int64_t>(index_), fullSize);
        canvas->setPsImageArray(items);
        if (items) {
            // The list is shared with the editor, so it is walked under its mutex. The inner block
            // releases the lock before the layer is redrawn.
            Lock lock(items->mutex());
            for (const auto& item : items->items) {
                if (!item) continue;
                // The canvas is new for each load, so items that reported to an earlier one have
                // to be pointed at this one.
                item->setDelegate(std::static_pointer_cast<PSDrawBaseViewDelegate>(canvas));
                item->setIsSelected(false);
            }
        }
        if (layer) layer->redrawAll();
        // A gesture begun on the old picture must not go on as a stroke on the new canvas;
        // touchesBegan sets the flag again.
        isAllowPSTouch_ = false;
        imageView_ = canvas;
    } else {
        imageView_ = std::make_shared<ui::ImageView>(full.image);
    }

    takeAllFingers(*imageView_);
    transitionToFullImageViewFromOldImageView(oldView);
    imageSize_ = fullSize;
    configureForImageSize(imageSize_, boundsSize);
    setContentSize(imageSize_);
    float z = zoomScaleFromZoomInfo(zoomInfo);
    if (auto hFit = scaleNamed(kHFit); hFit && z > *hFit) z = *hFit;
    // Cut the same way as the minimum limit, so a page shown at its smallest scale lands exactly
    // on that limit: 0.33337 gives 0.3333 for both.
    applyZoomScale(truncatedToFourDecimals(z));
    setContentOffset(legalizedContentOffset(cg::pointFromString(text(zoomInfo, "contentOffset"))));
}

// Records where the page is being viewed and posts the record. Thumbnails, and pages showing a
// spinner or an error, are left out so that they do not overwrite a record with values that mean
// nothing.
void ImageScrollView::updateZoomInfo() {
    if (isThumb_ || !contentShown()) return;
    zoomInfo_["scaleName"] = scaleNameFromZoomScale(static_cast<float>(zoomScale()));
    zoomInfo_["contentOffset"] = zoomInfoPointText(contentOffset());
    zoomInfo_["contentSize"] = zoomInfoSizeText(contentSize());
    ns::Notification note;
    note.name = kZoomInfoUpdatedNotification;
    note.object = this;
    note.objectValue = zoomInfoValue(zoomInfo_);
    ns::NotificationCenter::defaultCenter().post(note);
}

std::int64_t ImageScrollView::viewerCurrentPageIndex() {
    auto source = fullImageDataSource();
    // Without a data source the answer is -1 in place of a page index.
    return source ? source->viewerCurrentPageIndex() : -1;
}

// Fetches the whole page on the calling thread, unlike delayDisplayImageWithZoomInfo, so the
// caller waits for it.
PageObject ImageScrollView::fullIamgeAtIndex(std::uint64_t index) {
    auto source = fullImageDataSource();
    return source ? source->imageScrollView(*this, index) : PageObject{};
}

bool ImageScrollView::isMoving() {
    auto delegate = actionDelegate();
    return delegate && delegate->isMoving();
}

// Makes or raises a thumbnail's page number, a strip 14 high along the bottom edge: at a height of
// 100 it starts at y 86. It stays empty until displayImage is given a page index.
void ImageScrollView::addIndexPageView(const std::shared_ptr<ui::View>&) {
    if (!isThumb_) return;
    if (indexPageView_) {
        bringSubviewToFront(indexPageView_);
        return;
    }
    const cg::Rect f = frame();
    indexPageView_ = std::make_shared<ui::Label>(cg::Rect(0, f.size.height - 14, f.size.width, 14));
    indexPageView_->setText("");
    indexPageView_->setTextAlignment(ui::TextAlignment::Center);
    indexPageView_->setTextColor(ui::Color::orange());
    indexPageView_->setFont(ui::Font::boldSystemFont(12));
    indexPageView_->setBackgroundColor(ui::Color::clear());
    addSubview(indexPageView_);
}

// Turning this on hides the scroll indicators; turning it off does not bring them back.
void ImageScrollView::setIsThumb(bool on) {
    isThumb_ = on;
    if (on) {
        setShowsHorizontalScrollIndicator(false);
        setShowsVerticalScrollIndicator(false);
    }
}

// Null while the page is a plain image view, such as the first image; the annotation commands test
// for this before doing anything.
std::shared_ptr<UIImageViewForPSEdit> ImageScrollView::canvas() const {
    return std::dynamic_pointer_cast<UIImageViewForPSEdit>(imageView_);
}

// ---------------------------------------------------------------- view

void ImageScrollView::setFrame(const cg::Rect& frame) {
    // The centre is read before the frame changes, since afterwards the old bounds are gone.
    const bool shown = contentShown();
    const cg::Point relative = shown ? centerPointInImageView() : cg::Point{};
    ui::ScrollView::setFrame(frame);
    if (shown) {
        configureForImageSize(imageSize_, bounds().size);
        // A record with a name is worked out against the new size, so a page that filled the width
        // still does so after a rotation.
        applyZoomScale(zoomScaleFromZoomInfo(zoomInfo_));
        const cg::Size f = imageView_->frame().size;
        const cg::Size b = bounds().size;
        // Puts the remembered spot back in the middle: a fraction of 0.5 on an image 1000 wide in
        // a view 400 wide gives 500 - 200 = 300. The next step keeps the offset inside the image.
        const double x = f.width > b.width ? relative.x * f.width - b.width / 2 : 0;
        const double y = f.height > b.height ? relative.y * f.height - b.height / 2 : 0;
        setContentOffset(legalizedContentOffset({x, y}));
    }
    if (!isThumb_ && activityIndicatorView_) activityIndicatorView_->setCenter(bounds().center());
}

void ImageScrollView::layoutSubviews() {
    ui::ScrollView::layoutSubviews();
    if (!contentShown()) return;
    const cg::Size b = bounds().size;
    cg::Rect f = imageView_->frame();
    // Centres an image smaller than the view: 300 wide in 500 starts at x 100. A larger one starts
    // at 0 and scrolls.
    const double x = f.size.width < b.width ? (b.width - f.size.width) / 2 : 0;
    const double y = f.size.height < b.height ? (b.height - f.size.height) / 2 : 0;
    const float dx = static_cast<float>(x - f.origin.x);
    const float dy = static_cast<float>(y - f.origin.y);
    // Moves of less than a point are skipped, so rounding differences do not set the frame again
    // at each layout pass.
    if (std::sqrt(dx * dx + dy * dy) >= 1.0f) {
        f.origin = {x, y};
        imageView_->setFrame(f);
    }
}

void ImageScrollView::willMoveToSuperview(ui::View* newSuperview) {
    // Leaving the view tree: no single-tap report and no full image for a page that is gone.
    if (!newSuperview) ns::DelayedPerform::cancelPrevious(this);
    ui::ScrollView::willMoveToSuperview(newSuperview);
}

std::shared_ptr<ui::View> ImageScrollView::viewForZoomingInScrollView(ui::ScrollView&) {
    // With no view to zoom, a thumbnail does not react to pinches.
    if (isThumb_) return nullptr;
    return imageView_;
}

void ImageScrollView::scrollViewDidEndZooming(ui::ScrollView&, ui::View*, double) {
    if (auto page = canvas(); page && !page->savedtouches().empty()) {
        // The pinch took over a drawing gesture: it ends where the finger was last.
        const ui::TouchSet saved = page->savedtouches();
        const std::int32_t status = psDelegate() ? psDelegate()->getCurrentPSEditStatus() : 0;
        page->touchesEnded(saved, nullptr, status);
    }
    updateZoomInfo();
}

void ImageScrollView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    // If the page goes on gliding, the record waits for scrollViewDidEndDecelerating, when the
    // offset has settled.
    if (!willDecelerate) updateZoomInfo();
}

void ImageScrollView::scrollViewDidEndDecelerating(ui::ScrollView&) {
    updateZoomInfo();
}

// ---------------------------------------------------------------- touches

bool ImageScrollView::annotating(ui::Event* event) const {
    // Two or more fingers mean scrolling or pinching, even while editing. A call without an event
    // goes on to the editor test.
    if (event && event->allTouches().size() >= 2) return false;
    auto editor = psDelegate();
    return editor && editor->getisPSEditing() && canvas() && contentShown();
}

// Counts the event's fingers on this view or anything inside it, so a finger resting elsewhere
// does not affect tap detection. Without an event the caller's number is used.
std::size_t ImageScrollView::touchesOnThisView(ui::Event* event, std::size_t fallback) const {
    if (!event) return fallback;
    std::size_t count = 0;
    for (const auto& touch : event->allTouches()) {
        auto view = touch ? touch->view() : nullptr;
        if (view && view->isDescendantOfView(this)) ++count;
    }
    return count;
}

namespace {

// How far a finger may wander and still tap.
constexpr double kTapSlop = 10;

std::optional<cg::Point> firstLocation(const ui::TouchSet& touches, const ui::View& view) {
    if (touches.empty() || !touches.front()) return std::nullopt;
    return touches.front()->locationInView(&view);
}

}  // namespace

// While annotating, an editing status hands the touch to the canvas and Drag lets it go on to tap
// detection; any other status takes the touch and does nothing more with it.
void ImageScrollView::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    if (annotating(event)) {
        isAllowPSTouch_ = true;
        annotationTouchStart_ = firstLocation(touches, *this);
        const std::int32_t status = psDelegate()->getCurrentPSEditStatus();
        if (editsOnCanvas(status)) {
            canvas()->touchesBegan(touches, event, status);
            return;
        }
        if (status != UIImageViewForPSEdit::Drag) return;
    }
    tapDetectionBegan(event);
}

void ImageScrollView::touchesMoved(const ui::TouchSet& touches, ui::Event* event) {
    // The flag is set in touchesBegan, so moves of a gesture that did not begin as annotation on
    // this canvas go to the scroll view.
    if (annotating(event) && isAllowPSTouch_) {
        const std::int32_t status = psDelegate()->getCurrentPSEditStatus();
        if (editsOnCanvas(status)) canvas()->touchesMoved(touches, event, status);
        return;
    }
    ui::ScrollView::touchesMoved(touches, event);
}

// Ends the stroke on the canvas first, then reports a tap if the finger hardly moved, so a
// delegate sees the finished state.
void ImageScrollView::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    if (annotating(event) && isAllowPSTouch_) {
        auto editor = psDelegate();
        const std::int32_t status = editor->getCurrentPSEditStatus();
        if (editsOnCanvas(status)) canvas()->touchesEnded(touches, event, status);
        // Taken and cleared in one step, so a later gesture cannot be measured from this start.
        const auto start = std::exchange(annotationTouchStart_, std::nullopt);
        const auto end = firstLocation(touches, *this);
        // The distance must be under 10: 3 across and 4 down is 5 and counts as a tap, while 6 and
        // 8 make exactly 10 and do not.
        if (editsOnCanvas(status) && start && end && std::hypot(end->x - start->x, end->y - start->y) < kTapSlop) {
            if (auto delegate = actionDelegate()) delegate->viewGotTapWhileAnnotating(*this, *end);
        }
        // The status is asked for again because the canvas or the delegate may have changed it
        // since it was read above.
        if (editor->getCurrentPSEditStatus() != UIImageViewForPSEdit::Drag) return;
    }
    tapDetectionEnded(touches, event);
}

void ImageScrollView::touchesCancelled(const ui::TouchSet& touches, ui::Event* event) {
    auto editor = psDelegate();
    if (editor && editor->getisPSEditing()) {
        // While editing, a cancelled gesture is treated as a finished one, so the canvas gets its
        // end and is not left inside an open stroke.
        touchesEnded(touches, event);
        return;
    }
    taps_.cancelled();
}

void ImageScrollView::tapDetectionBegan(ui::Event* event) {
    // A new touch withdraws a single tap still waiting, which is how a second tap becomes a double
    // tap. Name and empty argument are the ones it was scheduled with.
    ns::DelayedPerform::cancelPrevious(this, kSingleTapPerform, ns::Value());
    taps_.began(touchesOnThisView(event, 1));
}

void ImageScrollView::tapDetectionEnded(const ui::TouchSet& touches, ui::Event* event) {
    if (touches.empty()) return;
    const std::size_t onView = touchesOnThisView(event, touches.size());
    // The second argument tells whether all fingers on this view were lifted together.
    switch (taps_.ended(touches, touches.size() == onView, *this)) {
        case TapReading::Tap::Single: {
            auto self = std::static_pointer_cast<ImageScrollView>(sharedView());
            // The report is held back for the delay, because only then is it known that no second
            // tap follows.
            ns::DelayedPerform::performAfter(self, kSingleTapPerform, ns::Value(), kSingleTapDelay,
                                             [](ImageScrollView& page, const ns::Value&) { page.handleSingleTap(); });
            break;
        }
        case TapReading::Tap::Double: handleDoubleTap(); break;
        case TapReading::Tap::TwoFinger: handleTwoFingerTap(); break;
        case TapReading::Tap::None: break;
    }
}

// Zooms so that the tapped spot is in the middle. The rectangle is in the image's own units, so
// its size is the view's divided by the scale: 500 wide at 0.5 shows 1000 units. A scale of zero
// is refused because it would divide by zero.
void ImageScrollView::zoomAroundTap(float scale) {
    if (!imageView_ || scale <= 0) return;
    const cg::Size b = bounds().size;
    const cg::Point c = convertPointToView(taps_.location(), imageView_.get());
    const double w = b.width / scale;
    const double h = b.height / scale;
    zoomToRect(cg::Rect(c.x - w / 2, c.y - h / 2, w, h), true);
}

void ImageScrollView::handleSingleTap() {
    if (auto delegate = actionDelegate()) delegate->viewGotSingleTapAtPoint(*this, taps_.location());
}

void ImageScrollView::handleDoubleTap() {
    zoomAroundTap(biggerZoomScale());
    if (auto delegate = actionDelegate()) delegate->viewGotDoubleTapAtPoint(*this, taps_.location());
}

void ImageScrollView::handleTwoFingerTap() {
    zoomAroundTap(smallerZoomScale());
    if (auto delegate = actionDelegate()) delegate->viewGotTwoFingerTapAtPoint(*this, taps_.location());
}

// ---------------------------------------------------------------- annotation commands

void ImageScrollView::redrawCanvas() const {
    if (auto page = canvas()) page->setViewNeedDisplay();
}

// Removes the selected annotations under the list's lock, storing an undo entry for each one, and
// redraws only if something went.
void ImageScrollView::deleteSelectedViewForPS() {
    auto page = canvas();
    if (!page || !page->psImageArray()) return;
    auto items = page->psImageArray();
    Lock lock(items->mutex());
    bool removed = false;
    for (std::size_t i = 0; i < items->items.size();) {
        auto item = items->items[i];
        if (item && item->isSelected()) {
            // The undo entry is made from the item before it is erased. The index stays where it
            // is afterwards, because the next item has moved into that place.
            page->psUndoRedoArrayAddObject(PSUnitUndoRedo::createNewControlForDelete(item));
            items->items.erase(items->items.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed) redrawCanvas();
}

// Undo may change the annotation list, so it runs under the list's mutex when there is a list; the
// mutex is recursive, so code called inside may lock it again on this thread.
void ImageScrollView::undoStepForPS() {
    auto page = canvas();
    if (!page) return;
    if (auto items = page->psImageArray()) {
        Lock lock(items->mutex());
        page->undoStepForPS();
    } else {
        page->undoStepForPS();
    }
}

void ImageScrollView::redoStepForPS() {
    auto page = canvas();
    if (!page) return;
    if (auto items = page->psImageArray()) {
        Lock lock(items->mutex());
        page->redoStepForPS();
    } else {
        page->redoStepForPS();
    }
}

// Finishes editing a text annotation. Missing or empty text deletes the item if it was already in
// the list, and a new item is added with an undo entry. An existing one is changed in place, with
// no undo entry made here.
void ImageScrollView::showCurrentEditingTextShowViewInImageScroll(const std::optional<std::string>& newText) {
    auto page = canvas();
    if (!page || !page->psLayer()) return;
    auto layer = page->psLayer();
    auto item = layer->currentEditingTextShowView();
    auto items = page->psImageArray();
    if (item && items) {
        Lock lock(items->mutex());
        auto& list = items->items;
        auto found = std::find(list.begin(), list.end(), std::static_pointer_cast<PSDrawBaseView>(item));
        if (!newText || newText->empty()) {
            if (found != list.end()) {
                page->psUndoRedoArrayAddObject(PSUnitUndoRedo::createNewControlForDelete(item));
                list.erase(found);
            }
        } else {
            if (found == list.end()) {
                list.push_back(item);
                page->psUndoRedoArrayAddObject(PSUnitUndoRedo::createNewControlForAdd(item));
            }
            item->setText(*newText);
            if (auto editor = psDelegate()) {
                item->setTextFontType(editor->getPSDrawTextType());
                // Sizes are chosen in screen terms and scaled to the page, then cut to a whole
                // number: 16 at a proportion of 1.55 is 24.8 and becomes 24.
                item->setTextFontSize(std::trunc(editor->getPSDrawTextSize() * page->linewidthproportion()));
                item->setTextColor(editor->getPsDrawColor());
                item->setBackColor(editor->getPSDrawTextBackColor());
                // Back to selecting, which goes with the finished text being marked as selected
                // below.
                editor->setCurrentPSEditStatusTo(UIImageViewForPSEdit::Select);
            }
            item->setIsSelected(true);
        }
    }
    // Cleared whichever branch ran, even without an item or a list, so the layer does not go on
    // treating an old text as being edited.
    layer->setCurrentEditingTextShowView(nullptr);
    redrawCanvas();
}

void ImageScrollView::unselectedPSInfoForPS() {
    auto page = canvas();
    if (!page || !page->psImageArray()) return;
    auto items = page->psImageArray();
    Lock lock(items->mutex());
    for (const auto& item : items->items) {
        if (item) item->setIsSelected(false);
    }
    redrawCanvas();
}

void ImageScrollView::updateCurrentColorAndWidth(const std::optional<ui::Color>& color, double width) {
    auto page = canvas();
    if (!page || !page->psImageArray()) return;
    auto items = page->psImageArray();
    Lock lock(items->mutex());
    const double lp = page->linewidthproportion();
    for (const auto& item : items->items) {
        // The width is scaled to the page like the text size: 4 at a proportion of 2.5 is stored
        // as 10. Unselected items keep their look.
        if (item && item->isSelected()) item->updateCurrentColorAndWidthBase(color, width * lp);
    }
    redrawCanvas();
}

// False only when something is selected and all of it is text, for which a line width has no use.
// With no canvas, no list or no selection the answer is true.
bool ImageScrollView::canShowLineWidthSelectedImage() const {
    auto page = canvas();
    if (!page || !page->psImageArray()) return true;
    auto items = page->psImageArray();
    Lock lock(items->mutex());
    bool anySelected = false;
    for (const auto& item : items->items) {
        if (!item || !item->isSelected()) continue;
        anySelected = true;
        const auto& selected = *item;
        // Compares the exact type, so a class derived from PSTextShowLayer would count as not
        // being text.
        if (typeid(selected) != typeid(PSTextShowLayer)) return true;
    }
    return !anySelected;
}

// ---------------------------------------------------------------- record texts

std::string ImageScrollView::zoomInfoPointText(cg::Point p) {
    // Writes the form that displayImage and showFullImage read back with cg::pointFromString, for
    // example "{12.5, 0}".
    return "{" + shortest(p.x) + ", " + shortest(p.y) + "}";
}

std::string ImageScrollView::zoomInfoSizeText(cg::Size s) {
    return "{" + shortest(s.width) + ", " + shortest(s.height) + "}";
}

// Packs the record so that it can travel with a delayed call or a notification; zoomInfoFromValue
// unpacks it.
ns::Value ImageScrollView::zoomInfoValue(const ZoomInfo& info) {
    ns::Value value = ns::Value::dictionary();
    for (const auto& [key, entry] : info) value.set(key, entry);
    return value;
}

// A value that is not a dictionary gives an empty record, and a page shown with that starts at its
// smallest scale.
ZoomInfo ImageScrollView::zoomInfoFromValue(const ns::Value& value) {
    ZoomInfo info;
    if (const auto* dict = value.asDictionary()) {
        for (const auto& [key, entry] : *dict) info[key] = entry.stringValue();
    }
    return info;
}
