#pragma once
// AssetCell: one row of the picker's grid: four AssetViews of 75 x 75 at y 2, x = m + (m + 75) i,
// with the margin m 15 on a screen 812 points high or wide and 4 otherwise. A row with fewer
// than four items leaves the rest empty.
//
// Main thread only.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Classes/media/AssetView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

class AssetCell : public ui::TableViewCell {
public:
    static constexpr int kItemsPerRow = 4;

    static std::shared_ptr<AssetCell> initWithAssetViewsReuseIdentifier(const std::string& identifier,
                                                                        const std::weak_ptr<AssetViewDelegate>& delegate);
    explicit AssetCell(const std::string& identifier);  // use the initializer

    // The row's models (up to four); the views past them show nothing.
    void setAssetViewContent(const std::vector<std::shared_ptr<ModelPHAssetOne>>& models);
    // The margin of the row for the current screen.
    static double margin();

    const std::array<std::shared_ptr<AssetView>, kItemsPerRow>& assetViews() const { return assetViews_; }

private:
    std::array<std::shared_ptr<AssetView>, kItemsPerRow> assetViews_;
};
