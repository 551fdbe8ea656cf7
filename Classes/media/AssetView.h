#pragma once
// AssetView: one item of the picker's grid, 75 x 75: the thumbnail (aspect fill), for a video
// the video mark ("Video-image") and the duration ("m:ss", whole seconds) at the top left, and
// the selection mark ("Overlay") while the item is chosen. A tap asks the delegate whether the
// selection may flip (shouldAssetViewtoggleSelection with the current state), flips it when
// allowed, and then tells the delegate dismissIfNeed either way. Without a model the view shows
// nothing and a tap does nothing.
//
// Main thread only. The delegate is held weakly.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/media/ModelPHAssetOne.h"
#include "platform/uikit/controls/Button.h"

namespace photos {
class CachingImageManager;
}
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class AssetViewDelegate {
public:
    virtual ~AssetViewDelegate() = default;
    // Whether a tap may flip the selection, given the item's current state.
    virtual bool shouldAssetViewtoggleSelection(bool isSelected) {
        (void)isSelected;
        return true;
    }
    virtual void dismissIfNeed() {}
};

class AssetView : public ui::Button {
public:
    static constexpr double kSide = 75.0;
    // What the grids' items keep of their thumbnails together at the most (about 370 cells at
    // twice the screen's scale): past it the items whose thumbnails came longest ago let theirs go
    // and ask again when a cell shows them (the image manager's cache usually still has it).
    static constexpr std::uint64_t kKeptThumbnailBytes = 32ull << 20;

    // Builds the empty view (initWithAsset).
    static std::shared_ptr<AssetView> initWithAsset();
    AssetView();  // use initWithAsset()

    // Shows the model (nullptr: nothing). Fetches and keeps the model's thumbnail when it has
    // none yet.
    void refreshView(const std::shared_ptr<ModelPHAssetOne>& model);
    void toggleSelection();

    // The manager of the grid's thumbnails and device checks, shared by every grid.
    static photos::CachingImageManager& imageManager();
    // The bytes of the thumbnails the items keep now (4 a pixel); another budget than
    // kKeptThumbnailBytes (tests; 0: kKeptThumbnailBytes).
    static std::uint64_t keptThumbnailBytes();
    static void setKeptThumbnailBudgetForTesting(std::uint64_t bytes);
    // "m:ss" of the whole seconds: 75 s gives "1:15", 3,725 s "62:05".
    static std::string durationText(double seconds);

    const std::shared_ptr<ui::ImageView>& assetImageView() const { return assetImageView_; }
    const std::shared_ptr<ui::ImageView>& videoImageView() const { return videoImageView_; }
    const std::shared_ptr<ui::Label>& videoLabel() const { return videoLabel_; }
    const std::shared_ptr<ui::ImageView>& overlayView() const { return overlayView_; }
    const std::shared_ptr<ModelPHAssetOne>& model() const { return model_; }
    std::shared_ptr<AssetViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<AssetViewDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    void build();

    std::shared_ptr<ui::ImageView> assetImageView_;
    std::shared_ptr<ui::ImageView> videoImageView_;
    std::shared_ptr<ui::Label> videoLabel_;
    std::shared_ptr<ui::ImageView> overlayView_;
    std::shared_ptr<ModelPHAssetOne> model_;
    std::weak_ptr<AssetViewDelegate> delegate_;
};
