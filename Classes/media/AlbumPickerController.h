#pragma once
// AlbumPickerController: the picker's first screen, the list of albums: the library's
// user-library smart album first, then every regular album, each in the library's order, with
// its title, the thumbnail of its newest item and a disclosure mark. Cancel tells the picker's
// delegate; a row opens the album's grid (AssetTablePicker) with this list's selection limit.
//
// Main thread only. The albums are listed on the main queue after the view has loaded, at once
// (their titles; no item is read for that); each album's newest item is then found on a global
// queue (the items' dates are read from their files, in the picture decoder's helpers, so one
// that is slow to read holds back only its own albums) and its thumbnail asked for, and each row
// is updated once when its thumbnail comes. The picker (parent) is held weakly: it owns this screen.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/media/ModelCollectionThumnail.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/TableViewController.h"

class QMTImagePickerController;

class AlbumPickerController : public ui::TableViewController {
public:
    static constexpr double kRowHeight = 57.0;
    static constexpr double kThumbnailSide = 57.0;
    static constexpr const char* kCellIdentifier = "Cell";

    AlbumPickerController();

    void viewDidLoad() override;
    // Reads the albums again and starts their thumbnails.
    void preparePhotos();
    // Cancel: the picker's cancelImagePicker.
    void dismiss();

    // Forwarded to the picker.
    std::vector<ns::Value> selectedAssetsBefore(const std::vector<photos::AssetPtr>& assets);
    void selectedAssetsAfter(const std::vector<ns::Value>& info);

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::shared_ptr<ModelCollectionThumnail>>& assetGroups() const { return assetGroups_; }
    // How often the whole table was reloaded, and each row on its own (tests).
    int tableReloads() const { return tableReloads_; }
    const std::vector<int>& rowUpdates() const { return rowUpdates_; }
    std::int64_t maxSelectCount() const { return maxSelectCount_; }
    void setMaxSelectCount(std::int64_t count) { maxSelectCount_ = count; }
    std::shared_ptr<QMTImagePickerController> parent() const { return parent_.lock(); }
    void setParent(std::weak_ptr<QMTImagePickerController> picker) { parent_ = std::move(picker); }

private:
    void startThumbnail(const std::shared_ptr<ModelCollectionThumnail>& model);
    void thumbnailArrived(const std::shared_ptr<ModelCollectionThumnail>& model, ui::ImagePtr image);
    void reloadTable();

    std::vector<std::shared_ptr<ModelCollectionThumnail>> assetGroups_;
    std::int64_t maxSelectCount_ = -1;
    int tableReloads_ = 0;
    std::vector<int> rowUpdates_;
    // Raised by each preparePhotos: thumbnails of an earlier listing are not shown.
    std::uint64_t listing_ = 0;
    std::weak_ptr<QMTImagePickerController> parent_;
};
