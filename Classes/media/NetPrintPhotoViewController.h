#pragma once
// NetPrintPhotoViewController: the page thumbnails of one net-print registration in a grid of
// eight columns; each page starts as a placeholder and shows its image once its own download
// (one task per page on a global queue) has ended and its picture was made at the grid's size
// (one page at a time, NetPrintPhotoModel::gridImage); the grid keeps at most
// NetPrintPhotoModel::kGridBytes of pictures. A tap on a page opens the viewer
// (NetPrintPhotoShowViewController) on it. When the grid goes away it clears the data manager's
// flag, so the registration list redraws without asking the server.
//
// Main thread only (the downloads hand their images to the main queue). Made by the
// registration list inside a navigation controller of its own.

#include <cstdint>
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

private:
    void startDownloads();
    void pageArrived(std::size_t index, const ui::ImagePtr& image);

    std::vector<std::shared_ptr<NetPrintPhotoModel>> showThumbnails_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::shared_ptr<ui::ImageView>> placeholders_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    std::uint64_t keptBytes_ = 0;  // of the grid's pictures
};
