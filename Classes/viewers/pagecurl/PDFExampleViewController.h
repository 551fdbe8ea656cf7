#pragma once
// PDFExampleViewController: the page-curl viewer of a downloaded PDF file (the settings' current
// local path when it is made). The shape of the first page, as shown (its box turned by its
// rotation), chooses the layout once: a wide page turns upwards and inverts the page mode taken
// from the screen's orientation, so wide pages show one at a time on a landscape screen and two
// stacked on a portrait one, tall pages two side by side on a landscape screen and one at a time
// on a portrait one. Pages are fitted and centred into the page-curl view's bitmaps.
//
// A file that is not a readable PDF has no pages: nothing is drawn and nothing turns.
//
// Closing: when the view goes away the page-curl view loses its data source and delegate under
// the viewer's lock, so renders still queued on background threads draw nothing; then the file
// is deleted unless the cache is on and the file is not from the offline store.
//
// Threads: renderPageAtIndex runs on the main thread and on the page cache's background threads;
// it holds the viewer's lock for the whole drawing, which also keeps the PDF document to one
// thread at a time. Everything else runs on the main thread.

#include <memory>
#include <mutex>
#include <string>

#include "Classes/viewers/pagecurl/FolvetViewController.h"
#include "platform/graphics/PDFDocument.h"

class PDFExampleViewController : public FolvetViewController {
public:
    static std::shared_ptr<PDFExampleViewController> initWithDisplayName(const std::string& displayName,
                                                                         bool isOffline);
    PDFExampleViewController() = default;
    ~PDFExampleViewController() override;

    std::string className() const override { return "PDFExampleViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    std::uint64_t numberOfPagesInFolvetView(FolvetView& view) override;
    void renderPageAtIndex(std::uint64_t index, cg::Context& context) override;
    // Fits the page, turned by its rotation, into the context's clip box and centres it.
    void doRenderPageAtIndex(std::uint64_t index, cg::Context& context);
    void folvetViewDidTurnToPageAtIndex(FolvetView& view, std::uint64_t index) override;
    // The page number title: "n/N", with spreads "n-1-n/N" (the last spread of an even count
    // holds one page: "N/N").
    void displayPageNumber(std::uint64_t pageNumber);
    void logPdfInfo(const std::string& /*info*/) {}

    const std::string& displayName() const { return displayName_; }
    const std::shared_ptr<cg::PDFDocument>& pdfDoc() const { return pdfDoc_; }
    cg::Rect rotatedFirstPageRect() const { return rotatedFirstPageRect_; }
    bool isOffline() const { return isOffline_; }
    // The file shown (the current local path when the viewer was made).
    const std::string& localPath() const { return localPath_; }

private:
    std::string displayName_;
    std::shared_ptr<cg::PDFDocument> pdfDoc_;
    cg::Rect rotatedFirstPageRect_;
    bool isOffline_ = false;
    std::string localPath_;
    bool fileHandled_ = false;
    std::mutex lock_;  // the lock on the viewer
};
