/*
 * Builds and fills the cells of the picker grid and holds the thumbnails of all grids within one
 * byte budget. refreshView puts a model into a reused cell and, if it has no thumbnail yet, asks
 * the shared image manager for one. The answer is stored on the model first and shown only if the
 * cell still has that model. Each thumbnail that comes is entered in a process-wide list, which
 * makes older items give theirs up; the flag thumbnailRequested on the model ties the two halves
 * together.
 */
#include "Classes/media/AssetView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>

#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"

std::shared_ptr<AssetView> AssetView::initWithAsset() {
    auto view = std::make_shared<AssetView>();
    view->build();
    return view;
}

// A view made by the constructor alone has no subviews, and refreshView would then go through null
// pointers; build() must have run first.
AssetView::AssetView() : ui::Button(ui::ButtonType::Custom) {}

// Made at the first call and kept until the process ends, so pictures it has cached outlive any
// single grid.
photos::CachingImageManager& AssetView::imageManager() {
    static photos::CachingImageManager manager;
    return manager;
}

namespace {

// The items that keep a thumbnail, the one whose thumbnail came first at the front (main thread).
struct KeptAssetThumbnails {
    struct Kept {
        // Weak, so that this list never keeps a model alive after its grid has gone.
        std::weak_ptr<ModelPHAssetOne> item;
        // The size as counted on arrival; it is subtracted later, when the image itself may no
        // longer exist.
        std::uint64_t bytes = 0;
    };
    std::deque<Kept> kept;
    std::uint64_t bytes = 0;
    std::uint64_t budget = 0;  // 0: AssetView::kKeptThumbnailBytes
};

KeptAssetThumbnails& keptAssetThumbnails() {
    static KeptAssetThumbnails kept;
    return kept;
}

// Four bytes a pixel: a 150 x 150 thumbnail counts 90,000 bytes, so 32 MiB hold about 372 of them.
// A negative size is raised to 0 before the cast, which would otherwise make it a huge unsigned
// number.
std::uint64_t assetThumbnailBytes(const ui::ImagePtr& image) {
    return image ? static_cast<std::uint64_t>(std::max(0, image->pixelWidth())) *
                       static_cast<std::uint64_t>(std::max(0, image->pixelHeight())) * 4
                 : 0;
}

// Counts the item's new thumbnail and lets the oldest go past the budget (never the item's own).
void keepAssetThumbnail(const std::shared_ptr<ModelPHAssetOne>& item) {
    KeptAssetThumbnails& all = keptAssetThumbnails();
    const std::uint64_t budget = all.budget ? all.budget : AssetView::kKeptThumbnailBytes;
    const std::uint64_t bytes = assetThumbnailBytes(item->imageThumnail);
    all.kept.push_back({item, bytes});
    all.bytes += bytes;
    // The size test spares the newest entry, even when it alone is over the budget.
    while (all.bytes > budget && all.kept.size() > 1) {
        // A copy, because pop_front destroys the entry whose bytes and item are still needed
        // below.
        const KeptAssetThumbnails::Kept oldest = all.kept.front();
        all.kept.pop_front();
        all.bytes -= oldest.bytes;
        auto gone = oldest.item.lock();
        // An earlier entry of the same item is only uncounted; its image is the one that has just
        // come.
        if (!gone || gone == item) continue;
        // Asked again when a cell shows it.
        gone->imageThumnail.reset();
        // Cleared together with the image: refreshView asks only when there is no image and no
        // request, so a flag left set would keep the cell empty.
        gone->thumbnailRequested = false;
    }
    // Items that went let their thumbnails go with them.
    while (!all.kept.empty() && all.kept.front().item.expired()) {
        all.bytes -= all.kept.front().bytes;
        all.kept.pop_front();
    }
}

}  // namespace

// Counts what is really held. The running total can be higher, since an item that has gone stays
// in it until its entry reaches the front of the list.
std::uint64_t AssetView::keptThumbnailBytes() {
    KeptAssetThumbnails& all = keptAssetThumbnails();
    std::uint64_t bytes = 0;
    for (const auto& kept : all.kept)
        if (auto item = kept.item.lock(); item && item->imageThumnail) bytes += kept.bytes;
    return bytes;
}

// Nothing is let go here; the new budget applies when the next thumbnail comes.
void AssetView::setKeptThumbnailBudgetForTesting(std::uint64_t bytes) { keptAssetThumbnails().budget = bytes; }

void AssetView::build() {
    setFrame({0, 0, kSide, kSide});
    assetImageView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, kSide, kSide});
    assetImageView_->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    // Aspect fill lets a picture that is not square reach past the view's edges, so it is cut to
    // the square.
    assetImageView_->setClipsToBounds(true);
    addSubview(assetImageView_);

    videoImageView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, kSide, kSide});
    videoImageView_->setImage(VHCommonUI::createDarkModeImage("Video-image"));
    videoImageView_->setHidden(true);
    addSubview(videoImageView_);

    videoLabel_ = std::make_shared<ui::Label>(cg::Rect{3, 2, 100, 20});
    videoLabel_->setFont(ui::Font::boldSystemFont(14));
    videoLabel_->setTextColor(ui::Color::white());
    videoLabel_->setBackgroundColor(ui::Color::clear());
    videoLabel_->setHidden(true);
    addSubview(videoLabel_);

    // Added last so that the selection mark lies over the thumbnail and the video mark.
    overlayView_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, kSide, kSide});
    overlayView_->setImage(VHCommonUI::createDarkModeImage("Overlay"));
    overlayView_->setHidden(true);
    addSubview(overlayView_);

    addTarget(this, ns::weakly(this, [](AssetView& self, ui::Control&, ui::Event*) { self.toggleSelection(); }),
              ui::ControlEvent::TouchUpInside, "toggleSelection");
}

std::string AssetView::durationText(double seconds) {
    // Tested before the cast, which is undefined for NaN and infinity; those and negative
    // durations give "0:00". Fractions are cut: 59.9 s gives "0:59".
    const long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total - 60 * (total / 60));
    return text;
}

void AssetView::refreshView(const std::shared_ptr<ModelPHAssetOne>& model) {
    // Set before any request, because the answer compares model_ with its own item to see whether
    // this cell still shows it.
    model_ = model;
    const bool video = model && model->asset && model->asset->mediaType() == photos::AssetMediaType::Video;
    videoImageView_->setHidden(!video);
    videoLabel_->setHidden(!video);
    videoLabel_->setText(video ? durationText(model->asset->duration()) : std::string());
    overlayView_->setHidden(!(model && model->isSelected));
    if (!model || !model->asset) {
        assetImageView_->setImage(nullptr);
        return;
    }
    // Also set when it is null, so that a reused cell drops the previous item's picture while the
    // new one is on its way.
    assetImageView_->setImage(model->imageThumnail);
    if (!model->imageThumnail && !model->thumbnailRequested) {
        // Decoded off the main thread, on the image manager's picture queue (a few pictures at a
        // time, each within the thumbnail bound): a picture that is slow to decode never holds the
        // main thread, and a screenful of cells never decodes all at once. The cell shows the
        // thumbnail when it comes, unless it shows another item by then.
        model->thumbnailRequested = true;
        // The request is in pixels, not points: 75 points at scale 2 ask for 150 x 150.
        const double side = kSide * ui::Screen::main().scale();
        photos::ImageRequestOptions options;
        options.synchronous = false;
        options.resizeMode = photos::ImageRequestResizeMode::Exact;
        std::weak_ptr<ModelPHAssetOne> weakModel = model;
        std::weak_ptr<ui::View> weakSelf = sharedView();
        imageManager().requestImageForAsset(
            model->asset, {side, side}, photos::ImageContentMode::AspectFill, options,
            [weakModel, weakSelf](ui::ImagePtr image, const photos::ImageRequestInfo&) {
                auto item = weakModel.lock();
                if (!item) return;
                // Stored even if the cell has gone or moved on, so the next cell for this item has
                // it without a request.
                item->imageThumnail = std::move(image);
                if (item->imageThumnail) keepAssetThumbnail(item);
                auto self = std::dynamic_pointer_cast<AssetView>(weakSelf.lock());
                if (self && self->model_ == item) self->assetImageView_->setImage(item->imageThumnail);
            });
    }
}

void AssetView::toggleSelection() {
    if (!model_) return;
    // Holds the view until the end of the method, as the delegate's calls may take down the grid
    // that owns it.
    auto keep = sharedView();
    auto delegate = delegate_.lock();
    // Without a delegate the selection flips freely.
    if (!delegate || delegate->shouldAssetViewtoggleSelection(model_->isSelected)) {
        model_->isSelected = !model_->isSelected;
        overlayView_->setHidden(!model_->isSelected);
    }
    // Comes after the flip, so a delegate that finishes here already finds this item in the
    // selection.
    if (delegate) delegate->dismissIfNeed();
}
