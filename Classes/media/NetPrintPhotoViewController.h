#pragma once
// NetPrintPhotoViewController: the page thumbnails of one net-print registration in a grid of
// eight columns, whose cells are made for the rows in view and a row around them and reused as it
// scrolls (a grid of any length makes a screenful of cells); each page starts as a placeholder and shows its image once its download (on a
// global queue) has ended and its picture was made at the grid's size (one page at a time,
// NetPrintPhotoModel::gridImage). The registration's pages are bounded (sharing::kMostGridPages;
// past it the grid says so below its last row). The grid keeps at most NetPrintPhotoModel::
// kGridBytes of pictures: pages are asked in view first, then ahead in their order while the
// budget has room; a page that arrives past the budget lets go of the picture farthest from the
// view, and a page let go is asked again when it comes back into view. What waits is bounded too:
// at most kPagesInFlight pages are fetched or wait for their decode at once in the whole process
// (whatever the number of grids), so at most that many bodies of NetPrintPhotoModel::kMaxBodyBytes.
// A page whose fetch or decode failed is asked again while in view, after kRetryPauseSeconds, up to
// kMostAttempts in all; then its cell says it cannot be shown. The next page to ask is found from
// the rows in view and a cursor in the pages' order, without walking them all. The page fetches
// end with the grid: they run under a cancel that the grid's close (and its end) raises. A tap on
// a page opens the viewer (NetPrintPhotoShowViewController) on it. When the grid goes away it
// clears the data manager's flag, so the registration list redraws without asking the server.
//
// Main thread only (the downloads hand their images to the main queue). Made by the
// registration list inside a navigation controller of its own.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/scrolling/ScrollView.h"

class NetPrintPhotoModel;
namespace ns::net {
class PlainGetCancel;
}
namespace ui {
class BarButtonItem;
class Label;
class Button;
class ImageView;
class ScrollView;
}  // namespace ui

class NetPrintPhotoViewController : public VHViewController, public ui::ScrollViewDelegate {
public:
    static constexpr int kButtonTagBase = 1000;
    // Pages downloaded or waiting for their decode at once, in the whole process.
    static constexpr std::size_t kPagesInFlight = 2;
    // A failed page: asked again while in view after this pause, this many times in all.
    static constexpr double kRetryPauseSeconds = 2;
    static constexpr int kMostAttempts = 3;

    // `cut`: the registration had more pages than the grid takes (said below its last row).
    explicit NetPrintPhotoViewController(const std::vector<std::string>& thumbnails, bool cut = false);
    ~NetPrintPhotoViewController() override;
    std::string className() const override { return "NetPrintPhotoViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    void clickNetPrintThumbnail(int tag);
    void clickBack();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    const std::vector<std::shared_ptr<NetPrintPhotoModel>>& showThumbnails() const { return showThumbnails_; }
    const std::shared_ptr<ui::ScrollView>& scroll() const { return scroll_; }
    // The cell of page `index` while it is in view or a row from it (nullptr otherwise): its
    // placeholder, its button (tagged kButtonTagBase + index), the picture it shows (nullptr:
    // the placeholder), the label that says it cannot be shown (nullptr: none).
    std::shared_ptr<ui::ImageView> placeholderOf(std::size_t index) const;
    std::shared_ptr<ui::Button> buttonOf(std::size_t index) const;
    ui::ImagePtr pictureShownOn(std::size_t index) const;
    std::shared_ptr<ui::Label> refusalLabelOf(std::size_t index) const;
    // The cells made since the grid opened (reused as the grid scrolls).
    std::size_t cellsMade() const { return cellsMade_; }
    // The bytes of the pages' bodies downloaded and not yet decoded, now and at the most since the
    // grid opened; the pages asked and not yet done.
    std::uint64_t waitingBodyBytes() const { return waiting_->now.load(); }
    std::uint64_t mostWaitingBodyBytes() const { return waiting_->most.load(); }
    std::size_t pagesInFlight() const { return inFlight_; }
    // The pages fetched or waiting for their decode now, of every grid (main thread).
    static std::size_t processPagesInFlight();
    // Whether every page has been asked for; the bytes of the pictures the grid keeps.
    bool everyPageAsked() const { return nextInOrder_ >= states_.size(); }
    std::uint64_t keptBytes() const { return keptBytes_; }
    // How often page `index` was asked; how many pages the grid looked at to find the pages to ask
    // (since it opened); the label under the last row when the registration was cut.
    int attemptsOf(std::size_t index) const { return index < attempts_.size() ? attempts_[index] : 0; }
    std::uint64_t pagesLookedAt() const { return pagesLookedAt_; }
    // The fetches and decodes of pages that failed while the grid was open.
    std::uint64_t pageFailures() const { return pageFailures_; }
    const std::shared_ptr<ui::Label>& cutLabel() const { return cutLabel_; }
    // The grid's budget for its pictures (0: NetPrintPhotoModel::kGridBytes), for tests.
    static void setGridBytesForTesting(std::uint64_t bytes);

private:
    // What waits of the pages' bodies, counted on the worker threads.
    struct WaitingBodies {
        std::atomic<std::uint64_t> now{0};
        std::atomic<std::uint64_t> most{0};
        void add(std::uint64_t bytes);
        void remove(std::uint64_t bytes) { now.fetch_sub(bytes); }
    };

    enum class PageState { NotAsked, Asked, Shown, LetGo, Failed, Refused };
    static constexpr std::size_t kNoPage = static_cast<std::size_t>(-1);
    // One cell of the grid, showing page `page` (none: kNoPage) while it is in view or a row from it.
    struct PageCell {
        std::shared_ptr<ui::ImageView> placeholder;
        std::shared_ptr<ui::Button> button;
        std::shared_ptr<ui::ImageView> picture;
        std::shared_ptr<ui::Label> refusal;
        std::size_t page = kNoPage;
    };
    PageCell makeCell();
    // Lays the cell out for its page (set by ui::reuseSlotsForRange).
    void fillCell(PageCell& cell);
    void refreshCell(PageCell& cell);
    void refreshCellOf(std::size_t page);
    // Gives the pages in view and a row around them their cells, reusing those of pages gone.
    void layoutCells();
    const PageCell* cellOf(std::size_t page) const;

    void startDownloads();
    // Asks the next pages while fewer than kPagesInFlight are under way in the process.
    void askNextPages();
    // The page asked next: one in view (or a row from it) not shown, else the first not yet asked
    // while the budget has room for it; nullopt when none.
    std::optional<std::size_t> nextPageToAsk();
    // The pages [first, end) in view, with `rowsAround` rows before and after.
    std::pair<std::size_t, std::size_t> pagesNearView(std::size_t rowsAround = 1) const;
    bool askable(std::size_t index, double now) const;
    void askPage(std::size_t index);
    void pageDone(std::size_t index, const ui::ImagePtr& image);
    void pageArrived(std::size_t index, const ui::ImagePtr& image);
    void pageFailed(std::size_t index);
    // Lets go of the kept picture farthest from the view and outside it; false when there is none.
    bool letGoFarthest();
    void showPicture(std::size_t index, const ui::ImagePtr& image);
    // Wakes the grids that wait for a place under the process's bound.
    static void wakeWaitingGrids();

    std::vector<std::shared_ptr<NetPrintPhotoModel>> showThumbnails_;
    bool cut_ = false;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<PageCell> cells_;
    std::size_t cellsMade_ = 0;
    std::shared_ptr<ui::Label> cutLabel_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    std::uint64_t keptBytes_ = 0;  // of the grid's pictures
    std::vector<PageState> states_;
    std::vector<int> attempts_;
    std::vector<double> failedAt_;
    std::set<std::size_t> shown_;  // the pages whose pictures are kept
    std::size_t nextInOrder_ = 0;  // every page before it has been asked
    std::uint64_t pagesLookedAt_ = 0;
    std::uint64_t pageFailures_ = 0;
    std::size_t inFlight_ = 0;
    std::shared_ptr<WaitingBodies> waiting_ = std::make_shared<WaitingBodies>();
    std::shared_ptr<ns::net::PlainGetCancel> fetches_;
};
