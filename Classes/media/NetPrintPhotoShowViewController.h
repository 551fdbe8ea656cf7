#pragma once
// NetPrintPhotoShowViewController: the full-screen viewer of a registration's page thumbnails:
// a pager of zoomable pages (each W + 40 points wide: the page and a gap), a title "page / pages",
// previous and next in a toolbar, and a single tap that hides and shows both bars. A page whose
// image arrives while the viewer is open is drawn at once (refreshModel). Previous and next do
// nothing while the pager is between pages.
//
// The grid's pictures are small (NetPrintPhotoModel::kGridSide); the page the pager stops on is
// fetched again and decoded whole (NetPrintPhotoModel::pageImage), drawn over its small picture
// when it comes, and let go when the pager stops on another page or the viewer goes: one whole
// page at a time. A request for a page the pager has left is dropped before its download.
//
// The pager holds views for the page in view and one on each side (kPagesAround), whatever the
// registration's length: as it moves, the views of the pages it left are given to those it came
// to (their zoom back to 1.0, their picture the new page's).
//
// Main thread only. Pushed by the grid (NetPrintPhotoViewController) over the same models.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/scrolling/ScrollView.h"

class NetPrintPhotoModel;
namespace ui {
class BarButtonItem;
class ImageView;
class Toolbar;
}  // namespace ui

class NetPrintPhotoShowViewController : public VHViewController, public ui::ScrollViewDelegate {
public:
    static constexpr int kPageTagBase = 200;
    static constexpr int kContainerTag = 300;
    static constexpr int kImageTag = 100;
    static constexpr double kPageGap = 40;
    static constexpr double kMaximumZoom = 2.4;
    // The pages on each side of the one in view that have views.
    static constexpr long kPagesAround = 1;

    explicit NetPrintPhotoShowViewController(std::vector<std::shared_ptr<NetPrintPhotoModel>> models);
    ~NetPrintPhotoShowViewController() override;
    std::string className() const override { return "NetPrintPhotoShowViewController"; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willPopViewControllerAnimated() override;
    unsigned supportedInterfaceOrientations() const override;

    void scrollToIndex(long index);
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void TapOneClick();
    void previousAction();
    void nextAction();
    void refreshModel(int index, const std::shared_ptr<NetPrintPhotoModel>& model);

    const std::vector<std::shared_ptr<NetPrintPhotoModel>>& showThumbnails() const { return showThumbnails_; }
    const std::shared_ptr<ui::ScrollView>& scroll() const { return scroll_; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<ui::BarButtonItem>& previousButton() const { return previousButton_; }
    const std::shared_ptr<ui::BarButtonItem>& nextButton() const { return nextButton_; }
    // The page scroll view and its image view while the page is in view or next to it (nullptr
    // otherwise); the page views made since the viewer opened (reused as the pager moves).
    std::shared_ptr<ui::ScrollView> pageView(long index) const;
    std::shared_ptr<ui::ImageView> pageImageView(long index) const;
    std::size_t pageViewsMade() const { return pageViewsMade_; }

private:
    // A page view, showing page `index` (-1: none) while it is in view or next to it.
    struct PageSlot {
        std::shared_ptr<ui::ScrollView> page;
        std::shared_ptr<ui::ImageView> image;
        long index = -1;
    };
    PageSlot makePageSlot();
    // Lays the view out for its page (set by ui::reuseSlotsForRange).
    void fillPageSlot(PageSlot& slot);
    // Gives the page at the pager's offset and kPagesAround on each side their views, reusing
    // those of the pages left.
    void layoutPages();
    const PageSlot* slotOf(long index) const;
    void setPageTitle(long pageNumber);
    // The page the pager stopped on: its whole picture asked for, every other page's let go.
    void showPageLarge(long index);
    void pageArrivedLarge(long index, const ui::ImagePtr& page);
    void fitImage(ui::ImageView& imageView, const std::shared_ptr<NetPrintPhotoModel>& model) const;
    double pageWidth() const { return screenW_ + kPageGap; }

    std::vector<std::shared_ptr<NetPrintPhotoModel>> showThumbnails_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<ui::BarButtonItem> previousButton_;
    std::shared_ptr<ui::BarButtonItem> nextButton_;
    std::vector<PageSlot> pageSlots_;
    std::size_t pageViewsMade_ = 0;
    double screenW_ = 0;
    double screenH_ = 0;
    // The page shown large (-1: none), shared with the requests so that one for a page the pager
    // left is dropped on its worker.
    std::shared_ptr<std::atomic<long>> largePage_ = std::make_shared<std::atomic<long>>(-1);
};
