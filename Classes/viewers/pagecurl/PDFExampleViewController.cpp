/*
 * Shows a PDF file on the page-curl screen, drawing its pages on request and removing the file
 * afterwards when it should not be kept. initWithDisplayName opens the document and settles the
 * layout before the screen loads; the page view then asks for the page count and for drawings, and
 * reports each turn so that the title follows. Drawing and disconnecting share one lock, and the
 * data source link read under it decides whether a late drawing still goes ahead.
 */
#include "Classes/viewers/pagecurl/PDFExampleViewController.h"

#include <algorithm>

#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Label.h"

PDFExampleViewController::~PDFExampleViewController() = default;

// Needs the page view's mode as the base constructor left it, from the screen's orientation,
// because a wide document inverts that value.
std::shared_ptr<PDFExampleViewController> PDFExampleViewController::initWithDisplayName(const std::string& displayName,
                                                                                       bool isOffline) {
    auto viewer = std::make_shared<PDFExampleViewController>();
    viewer->isOffline_ = isOffline;
    viewer->displayName_ = displayName;
    // Without settings or a current file the path is empty, which viewWillDisappear takes as
    // nothing to delete.
    if (auto settings = commonAppDelegate::settings()) viewer->localPath_ = settings->localPathOfCurrentFile().value_or("");
    viewer->pdfDoc_ = cg::PDFDocument::openFile(viewer->localPath_);

    auto& view = *viewer->folvetView_;
    // PDF pages count from 1. With no readable first page the rectangle stays empty and the
    // document is laid out as a tall one, as a square page is too.
    if (auto first = viewer->pdfDoc_ ? viewer->pdfDoc_->page(1) : nullptr) viewer->rotatedFirstPageRect_ = first->rotatedBox();
    const cg::Rect shape = viewer->rotatedFirstPageRect_;
    const bool wide = shape.width() > shape.height();
    view.setTopBottomMode(wide);
    if (auto config = commonAppDelegate::config())
        view.setTopBottomModeInSinglePage(config->pdfViewerTopBottomModeInSinglePage());
    if (wide) view.setMode(1 - view.mode());
    return viewer;
}

// ---------------------------------------------------------------- screen

void PDFExampleViewController::viewDidLoad() {
    FolvetViewController::viewDidLoad();
    folvetView_->setBackgroundRendering(true);
    // Shows the first title before any page has turned. The toolbar items it and the next line
    // write to were made in loadView.
    displayPageNumber(1);
    fileName_->setText(displayName_);
}

void PDFExampleViewController::viewDidLayoutSubviews() {
    FolvetViewController::viewDidLayoutSubviews();
    // The content starts below the status bar.
    const double topGuide =
        prefersStatusBarHidden() ? 0 : ui::Application::sharedApplication().statusBarFrame().size.height;
    // Moving the bounds' origin shifts all subviews without touching their frames: a status bar 20
    // points high gives an origin of -20, so content at y 0 appears 20 points down.
    cg::Rect bounds = view()->bounds();
    // Writes the bounds only when they differ, because a change here can cause another layout
    // pass, which would call this method again.
    if (bounds.origin.y != -topGuide) {
        bounds.origin.y = -topGuide;
        view()->setBounds(bounds);
    }
}

void PDFExampleViewController::viewWillDisappear(bool animated) {
    FolvetViewController::viewWillDisappear(animated);
    {
        // Taking the lock also waits for a page being drawn, so no drawing is under way once the
        // links are cleared.
        std::lock_guard guard(lock_);
        folvetView_->setDataSource({});
        folvetView_->setDelegate({});
    }
    // The flag lets the file be dealt with once, even if the view disappears again later.
    if (fileHandled_ || localPath_.empty()) return;
    fileHandled_ = true;
    auto config = commonAppDelegate::configDefine();
    // A missing configuration counts as the cache being off, so the file is deleted.
    const bool cacheOn = config && config->cacheOn() != 0;
    if (cacheOn && !isOffline_) return;
    Path::deleteFile(localPath_);
}

// ---------------------------------------------------------------- pages

std::uint64_t PDFExampleViewController::numberOfPagesInFolvetView(FolvetView& /*view*/) {
    return pdfDoc_ ? static_cast<std::uint64_t>(pdfDoc_->numberOfPages()) : 0;
}

void PDFExampleViewController::renderPageAtIndex(std::uint64_t index, cg::Context& context) {
    std::lock_guard guard(lock_);
    // Tested under the lock: a drawing that waited while viewWillDisappear cleared the link stops
    // here.
    if (!folvetView_->dataSource()) return;
    doRenderPageAtIndex(index, context);
}

// Runs with lock_ held by renderPageAtIndex. A 600 by 800 page in an 800 by 600 box gets the scale
// min(1.33, 0.75) = 0.75, so it is 450 wide and starts 175 from the left, filling the height.
void PDFExampleViewController::doRenderPageAtIndex(std::uint64_t index, cg::Context& context) {
    const cg::Rect target = context.clipBoundingBox();
    if (target.width() <= 0 || target.height() <= 0 || !pdfDoc_) return;
    auto page = pdfDoc_->page(static_cast<std::int64_t>(index) + 1);
    if (!page) return;
    const cg::Rect shown = page->rotatedBox();
    if (shown.width() <= 0 || shown.height() <= 0) return;
    const double scale = std::min(target.width() / shown.width(), target.height() / shown.height());
    const double tx = target.minX() + (target.width() - shown.width() * scale) / 2;
    const double ty = target.minY() + (target.height() - shown.height() * scale) / 2;
    // Save and restore keep the page's transform from staying on the caller's context.
    context.save();
    context.concat(cg::AffineTransform{scale, 0, 0, scale, tx, ty});
    page->drawInContext(context);
    context.restore();
}

void PDFExampleViewController::folvetViewDidTurnToPageAtIndex(FolvetView& /*view*/, std::uint64_t index) {
    displayPageNumber(index + 1);
}

// In a spread n is the second of the two pages. With 10 pages, n = 1 gives "1/10", n = 5 gives
// "4-5/10" and n = 11, past the end, gives "10/10".
void PDFExampleViewController::displayPageNumber(std::uint64_t n) {
    const std::uint64_t count = numberOfPagesInFolvetView(*folvetView_);
    const std::string all = std::to_string(count);
    std::string title = std::to_string(n) + "/" + all;
    if (folvetView_->mode() != 0) {
        if (n > count) {
            title = std::to_string(n - 1) + "/" + all;
        } else if (n >= 2) {
            title = std::to_string(n - 1) + "-" + std::to_string(n) + "/" + all;
        }
    }
    // The item does not exist until loadView has run.
    if (buttonTitle_) buttonTitle_->setTitle(title);
}
