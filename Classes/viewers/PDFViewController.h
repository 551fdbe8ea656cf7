#pragma once
// PDFViewController: shows a downloaded PDF file (the settings' current local path when the
// view loads) in the platform's PDF view, under a navigation bar with a cancel button and the
// file's name as title. Scrolling, zooming and going through the pages are the PDF view's. A
// file that is not a readable PDF shows an empty PDF view.
//
// The PDF view takes the screen's width and its height less the bars (64 points) when the view
// loads; at each layout it fills the view (which lies under the bars), so it follows rotations
// and size changes.
//
// Closing (cancelAction): rotation is forbidden again, the screen behind is told not to reload
// once, and the viewer (its navigation controller) is dismissed. The local file stays, whatever
// the cache setting.
//
// Main thread only; held by std::shared_ptr. The cancel button holds it weakly.

#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"

namespace ui {
class BarButtonItem;
class PDFView;
}  // namespace ui

class PDFViewController : public VHViewController {
public:
    static constexpr double kBarsHeight = 64;

    static std::shared_ptr<PDFViewController> initWithDisplayName(const std::string& displayName,
                                                                  const std::string& fileuk,
                                                                  const std::string& filetimestamp, bool isOffline);
    PDFViewController() = default;
    ~PDFViewController() override;

    std::string className() const override { return "PDFViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void cancelAction();

    const std::string& displayName() const { return displayName_; }
    const std::string& fileuk() const { return fileuk_; }
    const std::string& filetimestamp() const { return filetimestamp_; }
    bool isOffline() const { return isOffline_; }
    const std::shared_ptr<ui::PDFView>& pdfView() const { return pdfView_; }
    const std::shared_ptr<ui::BarButtonItem>& cancelItem() const { return cancelItem_; }

private:
    std::string displayName_;
    std::string fileuk_;
    std::string filetimestamp_;
    bool isOffline_ = false;
    std::shared_ptr<ui::PDFView> pdfView_;
    std::shared_ptr<ui::BarButtonItem> cancelItem_;
};
