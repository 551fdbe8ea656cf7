#pragma once
// AssetTablePicker: the picker's grid of one album, four items a row. The album's items are
// listed on a background queue as the folder has them (no file's content read, so that items
// whose dates are slow to read hold nothing back); each picture or video is then checked on the
// device (its data or its player item, without the network), and when every item has its answer
// the rows show: the items only in the cloud are left out, and the title turns from
// "word_loading" to "word_photo_select". Items of other kinds are left out from the start (an
// album without items keeps its loading title). Meanwhile what each file says (its date taken,
// a movie's duration) is read a few items at a time in the background and each item filled in
// once as it comes (its row alone updated when what it shows changed); once every item is read
// the grid takes the order of the dates taken, with one reload if that order is another.
//
// A tap chooses an item within maxSelectCount (below 1: no limit; one more shows an alert);
// deselecting is always allowed. Done (or, when the picker's maxSelectedCount is 1, the first
// tap) tells the delegate qmtImagePickerControllerWillFinish and exports the chosen items in
// grid order under the activity overlay (QMTImagePickerController.h).
//
// Main thread only, except the item fetch and the files' reads. The album list (parent) is held weakly; the export
// keeps the picker alive until it has handed its result over.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/media/AssetView.h"
#include "Classes/media/ModelPHAssetOne.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/controllers/TableViewController.h"

class AlbumPickerController;
class QMTImagePickerController;

class AssetTablePicker : public ui::TableViewController, public AssetViewDelegate {
public:
    static constexpr double kRowHeight = 79.0;
    static constexpr const char* kCellIdentifier = "Cell";

    AssetTablePicker();

    void viewDidLoad() override;
    // Reads the album's items (background) and checks each on the device.
    void preparePhotos();
    // The device check of one item; the answer reaches the completion on the main thread.
    static void judgeAssetIsInLocalAlbum(const photos::AssetPtr& asset, std::function<void(bool isLocal)> completion);
    // Every model has its item and its answer.
    bool isLoadFinishPickerAssetViews() const;
    // The models of a row (up to four).
    std::vector<std::shared_ptr<ModelPHAssetOne>> assetViewsForIndexPath(const ui::IndexPath& indexPath) const;
    // Done: hands the choice to the picker's export.
    void dismiss();
    // The chosen models, in grid order.
    std::vector<std::shared_ptr<ModelPHAssetOne>> selectedModels() const;

    // How often the whole grid was reloaded (tests).
    int tableReloads() const { return tableReloads_; }

    // Forwarded to the album list (and so to the picker).
    std::vector<ns::Value> selectedAssetsBefore(const std::vector<photos::AssetPtr>& assets);
    void selectedAssetsAfter(const std::vector<ns::Value>& info);

    // AssetViewDelegate.
    bool shouldAssetViewtoggleSelection(bool isSelected) override;
    void dismissIfNeed() override;

    long numberOfRowsInSection(ui::TableView& tableView, long section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const std::vector<std::shared_ptr<ModelPHAssetOne>>& pickerAssetViews() const { return pickerAssetViews_; }
    const photos::AssetCollectionPtr& assetGroup() const { return assetGroup_; }
    void setAssetGroup(photos::AssetCollectionPtr album) { assetGroup_ = std::move(album); }
    std::int64_t maxSelectCount() const { return maxSelectCount_; }
    void setMaxSelectCount(std::int64_t count) { maxSelectCount_ = count; }
    std::shared_ptr<AlbumPickerController> parent() const { return parent_.lock(); }
    void setParent(std::weak_ptr<AlbumPickerController> list) { parent_ = std::move(list); }

private:
    // The fetched items on the main thread: the models, then the device checks.
    void didFetchAssets(const std::vector<photos::AssetPtr>& assets, std::uint64_t fetch);
    void didJudge(const std::shared_ptr<ModelPHAssetOne>& model, bool isLocal, std::uint64_t fetch);
    // One item's file read (index: in the fetch's order).
    void didReadAsset(std::size_t index, const photos::AssetPtr& read, std::uint64_t fetch);
    static void fillIn(ModelPHAssetOne& model, const photos::AssetPtr& read);
    void sortIfAllRead();
    std::shared_ptr<QMTImagePickerController> picker() const;

    std::vector<std::shared_ptr<ModelPHAssetOne>> pickerAssetViews_;
    // Every model of the fetch, in its order (the cloud-only ones too), for the reads' answers.
    std::vector<std::shared_ptr<ModelPHAssetOne>> fetched_;
    std::size_t readCount_ = 0;
    // Raised by each preparePhotos: answers of an earlier fetch are dropped.
    std::uint64_t fetch_ = 0;
    int tableReloads_ = 0;
    photos::AssetCollectionPtr assetGroup_;
    std::int64_t maxSelectCount_ = -1;
    std::weak_ptr<AlbumPickerController> parent_;
    bool loaded_ = false;
    bool finishing_ = false;
};
