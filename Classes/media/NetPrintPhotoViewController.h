#pragma once
// NetPrintPhotoViewController: the page thumbnails of one net-print registration in a grid of
// eight columns; each page starts as a placeholder and shows its image once its download (on a
// global queue) has ended and its picture was made at the grid's size (one page at a time,
// NetPrintPhotoModel::gridImage); the grid keeps at most NetPrintPhotoModel::kGridBytes of
// pictures. What waits is bounded too: at most kPagesInFlight pages are fetched or wait for their
// decode at once (so at most that many bodies of NetPrintPhotoModel::kMaxBodyBytes), the next
// asked when one is done, the pages in view first, then the rest in their order. A tap on a page opens the viewer
// (NetPrintPhotoShowViewController) on it. When the grid goes away it clears the data manager's
// flag, so the registration list redraws without asking the server.
//
// Main thread only (the downloads hand their images to the main queue). Made by the
// registration list inside a navigation controller of its own.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/frame/VHViewController.h"
#include "platform/graphics/Image.h"

class NetPrintPhotoModel;
namespace ui {
class BarButtonItem;
class Button;
class ImageView;
class ScrollView;
}  // namespace ui

class NetPrintPhotoViewController : public VHViewController {
public:
    static constexpr int kButtonTagBase = 1000;
    // Pages downloaded or waiting for their decode at once.
    static constexpr std::size_t kPagesInFlight = 2;

    explicit NetPrintPhotoViewController(const std::vector<std::string>& thumbnails);
    ~NetPrintPhotoViewController() override;
    std::string className() const override { return "NetPrintPhotoViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    void clickNetPrintThumbnail(int tag);
    void clickBack();

    const std::vector<std::shared_ptr<NetPrintPhotoModel>>& showThumbnails() const { return showThumbnails_; }
    const std::shared_ptr<ui::ScrollView>& scroll() const { return scroll_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& placeholders() const { return placeholders_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    // The bytes of the pages' bodies downloaded and not yet decoded, now and at the most since the
    // grid opened; the pages asked and not yet done.
    std::uint64_t waitingBodyBytes() const { return waiting_->now.load(); }
    std::uint64_t mostWaitingBodyBytes() const { return waiting_->most.load(); }
    std::size_t pagesInFlight() const { return inFlight_; }
    // Whether every page has been asked for; the bytes of the pictures the grid keeps.
    bool everyPageAsked() const { return std::find(asked_.begin(), asked_.end(), false) == asked_.end(); }
    std::uint64_t keptBytes() const { return keptBytes_; }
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

    void startDownloads();
    // Asks the next pages while fewer than kPagesInFlight are under way.
    void askNextPages();
    // The page not yet asked that is asked next: the first in view, else the first.
    std::optional<std::size_t> nextPageToAsk() const;
    void askPage(std::size_t index);
    void pageDone();
    void pageArrived(std::size_t index, const ui::ImagePtr& image);

    std::vector<std::shared_ptr<NetPrintPhotoModel>> showThumbnails_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::shared_ptr<ui::ImageView>> placeholders_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    std::uint64_t keptBytes_ = 0;  // of the grid's pictures
    std::vector<bool> asked_;
    std::size_t inFlight_ = 0;
    std::shared_ptr<WaitingBodies> waiting_ = std::make_shared<WaitingBodies>();
};
