/*
 * Builds a grid row once with its four item views in fixed places, then refills those same views
 * with other models when the row is reused.
 */
#include "Classes/media/AssetCell.h"

#include "Classes/frame/VHCommon+UI.h"

std::shared_ptr<AssetCell> AssetCell::initWithAssetViewsReuseIdentifier(const std::string& identifier,
                                                                        const std::weak_ptr<AssetViewDelegate>& delegate) {
    auto cell = std::make_shared<AssetCell>(identifier);
    const double m = margin();
    for (int i = 0; i < kItemsPerRow; ++i) {
        auto view = AssetView::initWithAsset();
        // With a margin of 4 the views start at x 4, 83, 162 and 241; with 15, at 15, 105, 195 and
        // 285.
        view->setFrame({m + (m + AssetView::kSide) * i, 2, AssetView::kSide, AssetView::kSide});
        view->setDelegate(delegate);
        cell->contentView()->addSubview(view);
        cell->assetViews_[static_cast<std::size_t>(i)] = view;
    }
    return cell;
}

AssetCell::AssetCell(const std::string& identifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, identifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

double AssetCell::margin() { return VHCommonUI::isIphoneXOverScreenSize() ? 15.0 : 4.0; }

void AssetCell::setAssetViewContent(const std::vector<std::shared_ptr<ModelPHAssetOne>>& models) {
    for (std::size_t i = 0; i < assetViews_.size(); ++i) {
        // Null clears a view past the end, which in a reused row may still hold an earlier item.
        assetViews_[i]->refreshView(i < models.size() ? models[i] : nullptr);
    }
}
