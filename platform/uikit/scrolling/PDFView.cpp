#include "platform/uikit/scrolling/PDFView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace ui {

namespace {

// The lock every PDF view holds while it reads a document (page lookups, drawing).
std::mutex& documentLock() {
    static std::mutex lock;
    return lock;
}

// The one background queue of every PDF view's rendering.
ns::dispatch::Queue& renderQueue() {
    static std::shared_ptr<ns::dispatch::Queue> queue = ns::dispatch::makeSerialQueue("ui.PDFView.render");
    return *queue;
}

Color backgroundGray() { return Color::white(0.5); }

// The largest picture side rendered, in pixels: a page zoomed far in shows a softer picture
// rather than a bitmap of hundreds of megabytes.
constexpr double kMaximumPictureSide = 4096;

cg::BitmapRef renderPage(const cg::PDFPage& page, double pixelsPerUnit) {
    const cg::Rect shown = page.rotatedBox();
    const int width = std::max(1, static_cast<int>(std::lround(shown.width() * pixelsPerUnit)));
    const int height = std::max(1, static_cast<int>(std::lround(shown.height() * pixelsPerUnit)));
    // Drawn straight into the bitmap that is handed over: a picture is several megabytes, and
    // a copy of it costs a good part of a drawing. Its pixels are not cleared first: the opaque
    // white fill below covers every one of them (whole pixels, the fresh context's unit a pixel)
    // before the page is drawn, so clearing them would only be painted over.
    auto bitmap = std::make_shared<cg::Bitmap>(width, height, cg::PixelFormat::ARGB32, cg::Bitmap::uncleared);
    {
        auto context = cg::drawingInto(*bitmap);
        context->setFillColor(Color::white());
        context->fillRect(cg::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
        context->concat(cg::AffineTransform{static_cast<double>(width) / shown.width(), 0, 0,
                                            static_cast<double>(height) / shown.height(), 0, 0});
        std::lock_guard guard(documentLock());
        page.drawInContext(*context);
        context->flush();
    }
    return bitmap;
}

}  // namespace

// One page on screen: white until its picture arrives, then the picture stretched over it.
class PDFPageView : public View {
public:
    explicit PDFPageView(const cg::Rect& frame) : View(frame) { setBackgroundColor(Color::white()); }

    void setPicture(ImagePtr picture, double pixelsPerUnit) {
        picture_ = std::move(picture);
        pixelsPerUnit_ = pixelsPerUnit;
        setNeedsDisplay();
    }
    const ImagePtr& picture() const { return picture_; }
    double pixelsPerUnit() const { return pixelsPerUnit_; }

    void drawRect(cg::Context& context, const cg::Rect& rect) override {
        View::drawRect(context, rect);
        if (picture_) picture_->draw(context, bounds());
    }

private:
    ImagePtr picture_;
    double pixelsPerUnit_ = 0;
};

// What a render in flight shares with its view: whether the view still wants pictures of the
// document it was started for.
struct PDFView::RenderState {
    std::atomic<std::uint64_t> generation{0};
};

class PDFView::ScrollHandler : public ScrollViewDelegate {
public:
    explicit ScrollHandler(PDFView* owner) : owner_(owner) {}

    void scrollViewDidScroll(ScrollView&) override { owner_->viewDidScroll(); }
    void scrollViewDidZoom(ScrollView&) override { owner_->viewDidScroll(); }
    void scrollViewDidEndZooming(ScrollView&, View*, double) override { owner_->zoomDidEnd(); }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return owner_->columnView_; }

private:
    PDFView* owner_;  // owns this handler; the scroll view holds it weakly
};

PDFView::PDFView() : View() { setUp(); }

PDFView::PDFView(const cg::Rect& frame) : View(frame) { setUp(); }

PDFView::~PDFView() {
    // Renders still queued for this view hand nothing over.
    renderState_->generation.fetch_add(1);
}

void PDFView::setUp() {
    renderState_ = std::make_shared<RenderState>();
    setBackgroundColor(backgroundGray());
    setClipsToBounds(true);
    scrollView_ = std::make_shared<ScrollView>(bounds());
    scrollView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    scrollView_->setBackgroundColor(backgroundGray());
    scrollView_->setMinimumZoomScale(1);
    scrollView_->setMaximumZoomScale(kMaximumZoom);
    scrollView_->setAlwaysBounceVertical(true);
    scrollHandler_ = std::make_shared<ScrollHandler>(this);
    scrollView_->setDelegate(std::weak_ptr<ScrollViewDelegate>(scrollHandler_));
    columnView_ = std::make_shared<View>(cg::Rect{0, 0, bounds().width(), 0});
    scrollView_->addSubview(columnView_);
    // The scroll view becomes a subview once this view is held by a shared_ptr (attach()).
}

void PDFView::attach() {
    if (scrollView_->superview().get() == this) return;
    scrollView_->setFrame(bounds());
    addSubview(scrollView_);
}

void PDFView::didMoveToSuperview() {
    View::didMoveToSuperview();
    attach();
}

// ------------------------------------------------------------------------------------ document

void PDFView::setDocument(std::shared_ptr<cg::PDFDocument> document) {
    attach();
    renderState_->generation.fetch_add(1);
    pending_.clear();
    for (auto& [number, view] : pageViews_) view->removeFromSuperview();
    pageViews_.clear();
    pages_.clear();
    pageSizes_.clear();
    document_ = std::move(document);
    if (document_) {
        std::lock_guard guard(documentLock());
        const std::int64_t count = document_->numberOfPages();
        pages_.reserve(static_cast<std::size_t>(count));
        for (std::int64_t number = 1; number <= count; ++number) {
            auto page = document_->page(number);
            if (!page) break;
            pageSizes_.push_back(page->rotatedBox().size);
            pages_.push_back(std::move(page));
        }
    }
    currentPageNumber_ = 0;
    laidOutWidth_ = -1;
    scrollView_->setZoomScale(1);
    layOutColumn();
    scrollView_->setContentOffset(scrollView_->clampedContentOffset(cg::Point{0, 0}));
    updatePages();
    updateCurrentPage();
}

// ------------------------------------------------------------------------------------ layout

void PDFView::layoutSubviews() {
    View::layoutSubviews();
    attach();
    if (bounds().width() != laidOutWidth_) {
        const std::int64_t keep = currentPageNumber_;
        scrollView_->setZoomScale(1);
        layOutColumn();
        if (keep > 0) goToPageNumber(keep);
        updatePages();
        updateCurrentPage();
    }
}

void PDFView::layOutColumn() {
    const double width = bounds().width();
    laidOutWidth_ = width;
    pageFrames_.clear();
    double widest = 0;
    for (const auto& size : pageSizes_) widest = std::max(widest, size.width);
    fitScale_ = widest > 0 ? std::max(0.0, width - 2 * kPageGap) / widest : 0;
    double y = kPageGap;
    for (const auto& size : pageSizes_) {
        const double pageWidth = size.width * fitScale_;
        const double pageHeight = size.height * fitScale_;
        pageFrames_.push_back(cg::Rect{(width - pageWidth) / 2, y, pageWidth, pageHeight});
        y += pageHeight + kPageGap;
    }
    const double height = pageFrames_.empty() ? 0 : y;
    columnView_->setTransform(cg::AffineTransform::identity());
    columnView_->setFrame(cg::Rect{0, 0, width, height});
    scrollView_->setContentSize(cg::Size{width, height});
    for (auto& [number, view] : pageViews_) view->setFrame(pageFrames_[static_cast<std::size_t>(number - 1)]);
}

// ------------------------------------------------------------------------------------ pages

std::shared_ptr<cg::PDFPage> PDFView::currentPage() const {
    if (currentPageNumber_ < 1 || currentPageNumber_ > static_cast<std::int64_t>(pages_.size())) return nullptr;
    return pages_[static_cast<std::size_t>(currentPageNumber_ - 1)];
}

void PDFView::goToPage(const std::shared_ptr<cg::PDFPage>& page) {
    if (page) goToPageNumber(page->pageNumber());
}

void PDFView::goToPageNumber(std::int64_t number) {
    if (number < 1 || number > static_cast<std::int64_t>(pageFrames_.size())) return;
    const double zoom = scrollView_->zoomScale();
    const double top = pageFrames_[static_cast<std::size_t>(number - 1)].minY() * zoom;
    const cg::Point target = scrollView_->clampedContentOffset(cg::Point{scrollView_->contentOffset().x, top});
    // The page asked for is current even when the column's end keeps it below the middle.
    goingToPage_ = true;
    scrollView_->setContentOffset(target, false);
    goingToPage_ = false;
    updatePages();
    if (number != currentPageNumber_) {
        currentPageNumber_ = number;
        ns::NotificationCenter::defaultCenter().post(PDFViewPageChangedNotification, this);
    }
}

cg::Rect PDFView::frameOfPage(std::int64_t number) const {
    if (number < 1 || number > static_cast<std::int64_t>(pageFrames_.size())) return {};
    const double zoom = scrollView_->zoomScale();
    const cg::Rect frame = pageFrames_[static_cast<std::size_t>(number - 1)];
    const cg::Point offset = scrollView_->contentOffset();
    const cg::Point origin = scrollView_->frame().origin;
    return cg::Rect{origin.x + frame.minX() * zoom - offset.x, origin.y + frame.minY() * zoom - offset.y,
                    frame.width() * zoom, frame.height() * zoom};
}

std::vector<std::int64_t> PDFView::visiblePageNumbers() const {
    std::vector<std::int64_t> numbers;
    const double zoom = scrollView_->zoomScale();
    if (zoom <= 0) return numbers;
    const cg::Point offset = scrollView_->contentOffset();
    const double top = offset.y / zoom;
    const double bottom = (offset.y + scrollView_->bounds().height()) / zoom;
    for (std::size_t i = 0; i < pageFrames_.size(); ++i) {
        const cg::Rect& frame = pageFrames_[i];
        if (frame.maxY() > top && frame.minY() < bottom) numbers.push_back(static_cast<std::int64_t>(i) + 1);
        if (frame.minY() >= bottom) break;
    }
    return numbers;
}

std::vector<std::int64_t> PDFView::keptPageNumbers() const {
    std::vector<std::int64_t> numbers;
    for (const auto& [number, view] : pageViews_) numbers.push_back(number);
    return numbers;
}

int PDFView::pictureWidthOfPage(std::int64_t number) const {
    const cg::BitmapRef bitmap = pictureOfPage(number);
    return bitmap ? bitmap->width() : 0;
}

cg::BitmapRef PDFView::pictureOfPage(std::int64_t number) const {
    auto found = pageViews_.find(number);
    if (found == pageViews_.end() || !found->second->picture()) return nullptr;
    return found->second->picture()->bitmap();
}

std::int64_t PDFView::pageAtColumnY(double y) const {
    if (pageFrames_.empty()) return 0;
    // The last page whose top is at or above y; the first page above the first top.
    auto after = std::upper_bound(pageFrames_.begin(), pageFrames_.end(), y,
                                  [](double value, const cg::Rect& frame) { return value < frame.minY(); });
    if (after == pageFrames_.begin()) return 1;
    return static_cast<std::int64_t>(after - pageFrames_.begin());
}

void PDFView::updateCurrentPage() {
    const double zoom = scrollView_->zoomScale();
    std::int64_t number = 0;
    if (zoom > 0 && !pageFrames_.empty()) {
        const double middle = (scrollView_->contentOffset().y + scrollView_->bounds().height() / 2) / zoom;
        number = pageAtColumnY(middle);
    }
    if (number == currentPageNumber_) return;
    currentPageNumber_ = number;
    ns::NotificationCenter::defaultCenter().post(PDFViewPageChangedNotification, this);
}

// ------------------------------------------------------------------------------------ zoom

double PDFView::zoomScale() const { return scrollView_->zoomScale(); }

void PDFView::setZoomScale(double scale) {
    scrollView_->setZoomScale(scale);
    zoomDidEnd();
}

void PDFView::viewDidScroll() {
    if (goingToPage_) return;
    updatePages();
    updateCurrentPage();
}

void PDFView::zoomDidEnd() {
    updatePages();
    updateCurrentPage();
}

double PDFView::pixelsPerPoint() const {
    const double scale = layer()->contentsScale();
    return scale > 0 ? scale : 1.0;
}

double PDFView::wantedPixelsPerUnit() const {
    return fitScale_ * scrollView_->zoomScale() * pixelsPerPoint();
}

// Gives the pages near the visible ones a view, drops the others, and asks for the pictures
// that are missing or softer than the zoom now shows.
void PDFView::updatePages() {
    const auto visible = visiblePageNumbers();
    if (visible.empty()) {
        for (auto& [number, view] : pageViews_) view->removeFromSuperview();
        pageViews_.clear();
        pending_.clear();
        return;
    }
    const std::int64_t count = static_cast<std::int64_t>(pageFrames_.size());
    const std::int64_t first = std::max<std::int64_t>(1, visible.front() - kKeptPages);
    const std::int64_t last = std::min<std::int64_t>(count, visible.back() + kKeptPages);
    for (auto it = pageViews_.begin(); it != pageViews_.end();) {
        if (it->first < first || it->first > last) {
            it->second->removeFromSuperview();
            pending_.erase(it->first);
            it = pageViews_.erase(it);
        } else {
            ++it;
        }
    }
    const double wanted = wantedPixelsPerUnit();
    if (wanted <= 0) return;
    // The visible pages first (their pictures are drawn first), then those around them.
    std::vector<std::int64_t> order(visible);
    for (std::int64_t number = first; number <= last; ++number) {
        if (number < visible.front() || number > visible.back()) order.push_back(number);
    }
    for (std::int64_t number : order) {
        auto& view = pageViews_[number];
        if (!view) {
            view = std::make_shared<PDFPageView>(pageFrames_[static_cast<std::size_t>(number - 1)]);
            columnView_->addSubview(view);
        }
        // Pages off screen keep whatever picture they have (a new one gets the fit's); a
        // visible page wants the zoom's once the zoom has ended.
        const bool isVisible = number >= visible.front() && number <= visible.back();
        const double have = view->pixelsPerUnit();
        const bool missing = have <= 0;
        const bool softer = isVisible && have < wanted * 0.99 && !scrollView_->isZooming();
        if (missing || softer) requestPicture(number, missing && !isVisible ? fitScale_ * pixelsPerPoint() : wanted);
    }
}

void PDFView::requestPicture(std::int64_t number, double pixelsPerUnit) {
    const cg::Size size = pageSizes_[static_cast<std::size_t>(number - 1)];
    const double side = std::max(size.width, size.height);
    if (side > 0) pixelsPerUnit = std::min(pixelsPerUnit, kMaximumPictureSide / side);
    auto asked = pending_.find(number);
    if (asked != pending_.end() && std::fabs(asked->second - pixelsPerUnit) < 1e-9) return;
    pending_[number] = pixelsPerUnit;

    auto page = pages_[static_cast<std::size_t>(number - 1)];
    auto state = renderState_;
    const std::uint64_t generation = state->generation.load();
    std::weak_ptr<PDFView> weakView = std::static_pointer_cast<PDFView>(sharedView());
    renderQueue().async([page, state, generation, pixelsPerUnit, number, weakView] {
        // A view that went or changed its document meanwhile wants nothing.
        if (state->generation.load() != generation) return;
        cg::BitmapRef bitmap = renderPage(*page, pixelsPerUnit);
        const bool onMain = ns::RunLoop::isMainThread();
        ns::RunLoop::main().perform([weakView, number, pixelsPerUnit, generation, bitmap, onMain] {
            if (auto view = weakView.lock()) view->pictureArrived(number, pixelsPerUnit, generation, bitmap, onMain);
        });
    });
}

void PDFView::pictureArrived(std::int64_t number, double pixelsPerUnit, std::uint64_t generation,
                             const cg::BitmapRef& bitmap, bool onMainThread) {
    if (generation != renderState_->generation.load()) return;
    auto asked = pending_.find(number);
    if (asked == pending_.end() || std::fabs(asked->second - pixelsPerUnit) > 1e-9) return;
    pending_.erase(asked);
    auto view = pageViews_.find(number);
    if (view == pageViews_.end() || !bitmap) return;
    renders_.push_back(Render{number, bitmap->width(), bitmap->height(), onMainThread});
    view->second->setPicture(Image::withBitmap(bitmap), pixelsPerUnit);
}

}  // namespace ui
