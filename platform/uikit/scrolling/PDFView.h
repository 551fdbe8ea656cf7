#pragma once
// ui::PDFView: the platform's PDF view. It shows the pages of a cg::PDFDocument in one
// continuous column, top to bottom, with a small gap around and between them, on a grey
// background; an empty view (just the background) without a document.
//
// Geometry. Every page is drawn as it looks on screen (its box turned by its rotation). At zoom
// 1 the widest page fills the view's width less a gap on either side (the fit to width); every
// page is shown at that one scale and centred across. The column lives in a scroll view that
// fills the view: it scrolls vertically and zooms by pinching between the fit (1) and four times
// the fit. When the view's width changes the column is laid out again at the fit and the
// current page is shown at the top.
//
// Pages. Only the pages near the visible part have a page view (the visible ones and
// kKeptPages on either side); the others have no view and keep no picture. A page's picture is
// rendered on a background serial queue shared by every PDF view (so one thread draws from a
// document at a time), at the scale the page is shown at (fit x zoom x the layer's contents scale, 1 unless set),
// and handed to the main thread; until it arrives the page shows white. When a zoom ends, the
// visible pages are rendered again at the new scale, sharper, and keep the old picture until
// the new one has come. Nothing is drawn from the document on the main thread.
//
// The current page is the page under the middle of the view (or, in a gap, the page above
// it). Whenever it changes, by scrolling, zooming, goToPage or a new document, the view posts
// PDFViewPageChangedNotification with itself as the object.
//
// Threads: main thread only. The pages are looked up once when the document is set, under the
// lock every PDF view's rendering holds, so the main thread never reads the document while a
// page of it is drawn. Held by std::shared_ptr; renders in flight hold no reference to the view.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/View.h"

namespace ui {

class ScrollView;
class PDFPageView;

// Posted by a PDF view (the object) when its current page changed.
inline constexpr const char* PDFViewPageChangedNotification = "PDFViewPageChangedNotification";

class PDFView : public View {
public:
    static constexpr double kPageGap = 8;
    static constexpr double kMaximumZoom = 4;
    // Pages kept (view and picture) on either side of the visible ones.
    static constexpr int kKeptPages = 2;

    PDFView();
    explicit PDFView(const cg::Rect& frame);
    ~PDFView() override;

    // ---------------------------------------------------------------- document
    const std::shared_ptr<cg::PDFDocument>& document() const { return document_; }
    // Shows the document from its first page at the fit (nullptr: an empty view).
    void setDocument(std::shared_ptr<cg::PDFDocument> document);

    // ---------------------------------------------------------------- pages
    // The current page (see above); nullptr without a document or pages.
    std::shared_ptr<cg::PDFPage> currentPage() const;
    // Scrolls so that the top of the page is at the top of the view (as far as the column
    // allows). The page is taken by its number (a page of this document); none is ignored.
    void goToPage(const std::shared_ptr<cg::PDFPage>& page);
    // The same by page number (from 1); a number outside the document is ignored.
    void goToPageNumber(std::int64_t number);

    // The page's frame in this view's coordinates now (zoom and scrolling applied); an empty
    // rectangle for a number outside the document.
    cg::Rect frameOfPage(std::int64_t number) const;
    // The page numbers that show now (some part inside the view), ascending.
    std::vector<std::int64_t> visiblePageNumbers() const;

    // ---------------------------------------------------------------- zoom
    // The fit to width: points on screen per PDF unit at zoom 1.
    double fitScale() const { return fitScale_; }
    // The zoom over the fit (1 ... kMaximumZoom).
    double zoomScale() const;
    void setZoomScale(double scale);
    // The scroll view that holds the column (its pan and pinch are the view's gestures).
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    // ---------------------------------------------------------------- pictures (tests, tools)
    struct Render {
        std::int64_t pageNumber = 0;
        int pixelWidth = 0;
        int pixelHeight = 0;
        bool onMainThread = false;
    };
    // Every picture rendered for this view and handed over, oldest first.
    const std::vector<Render>& renders() const { return renders_; }
    // The page numbers that have a page view now, ascending.
    std::vector<std::int64_t> keptPageNumbers() const;
    // The pixel width of the picture a page shows now (0: none yet).
    int pictureWidthOfPage(std::int64_t number) const;
    // The picture a page shows now (nullptr: none yet).
    cg::BitmapRef pictureOfPage(std::int64_t number) const;
    // True while a page near the visible part still waits for its picture at the wanted scale.
    bool isRendering() const { return !pending_.empty(); }

    void layoutSubviews() override;
    void didMoveToSuperview() override;

private:
    class ScrollHandler;
    struct RenderState;
    friend class ScrollHandler;

    void setUp();
    // Adds the scroll view as a subview (once this view is held by a shared_ptr).
    void attach();
    void layOutColumn();
    void viewDidScroll();
    void zoomDidEnd();
    void updatePages();
    void requestPicture(std::int64_t number, double pixelsPerUnit);
    void pictureArrived(std::int64_t number, double pixelsPerUnit, std::uint64_t generation,
                        const cg::BitmapRef& bitmap, bool onMainThread);
    void updateCurrentPage();
    // The page at a y of the column (document coordinates), from 1; 0 without pages.
    std::int64_t pageAtColumnY(double y) const;
    double wantedPixelsPerUnit() const;
    // The layer's contents scale when set, else 1.
    double pixelsPerPoint() const;

    std::shared_ptr<cg::PDFDocument> document_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<View> columnView_;
    std::shared_ptr<ScrollHandler> scrollHandler_;
    std::shared_ptr<RenderState> renderState_;

    std::vector<std::shared_ptr<cg::PDFPage>> pages_;  // looked up once, under the render lock
    std::vector<cg::Size> pageSizes_;      // each page as shown, in PDF units
    std::vector<cg::Rect> pageFrames_;     // each page in column coordinates at zoom 1
    double fitScale_ = 0;
    double laidOutWidth_ = -1;
    std::map<std::int64_t, std::shared_ptr<PDFPageView>> pageViews_;
    std::map<std::int64_t, double> pending_;  // page -> pixels per PDF unit asked for
    std::vector<Render> renders_;
    std::int64_t currentPageNumber_ = 0;
    bool goingToPage_ = false;
};

}  // namespace ui
