/*
 * Shows the albums in two stages: a listing on the main queue gives the rows their titles, then
 * background requests bring the pictures one by one. preparePhotos builds one shared model per
 * album, reloads the table and passes the models to startThumbnail, whose answers come back
 * through thumbnailArrived to the model and its row. The table callbacks read assetGroups_ by row
 * number, and rowUpdates_ runs parallel to it. The controller is also the link between a grid and
 * the picker: it opens the grid and forwards the export calls upwards.
 */
#include "Classes/media/AlbumPickerController.h"

#include <algorithm>

#include "Classes/frame/VHCommon+UI.h"
#include "Classes/media/AssetTablePicker.h"
#include "Classes/media/QMTImagePickerController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

// Among the album's key items, the one created last (on equal dates the earlier one stays).
photos::AssetPtr newestKeyAsset(const photos::AssetCollection& album) {
    // Stays null when the album has no key items; startThumbnail then stops and the row keeps its
    // title without a picture.
    photos::AssetPtr newest;
    for (const auto& asset : photos::Asset::fetchKeyAssetsInAssetCollection(album)) {
        if (!newest || asset->creationDate() > newest->creationDate()) newest = asset;
    }
    return newest;
}

}  // namespace

AlbumPickerController::AlbumPickerController() = default;

void AlbumPickerController::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    setTitle(ns::localizedString("word_loading"));
    navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::BarButtonSystemItem::Cancel,
        ns::weakly(this, [](AlbumPickerController& self, ui::BarButtonItem&) { self.dismiss(); })));
    // Queued rather than called, so viewDidLoad returns with the loading title set before the
    // albums are listed.
    ns::dispatch::mainAsync(ns::weakly(this, [](AlbumPickerController& self) { self.preparePhotos(); }));
}

void AlbumPickerController::preparePhotos() {
    assetGroups_.clear();
    // Raised before any request starts, since startThumbnail copies the new number into its
    // callback: an answer from listing 1 fails the comparison once listing_ is 2.
    ++listing_;
    std::vector<photos::AssetCollectionPtr> albums = photos::AssetCollection::fetchAssetCollections(
        photos::AssetCollectionType::SmartAlbum, photos::AssetCollectionSubtype::SmartAlbumUserLibrary);
    for (auto& album : photos::AssetCollection::fetchAssetCollections(photos::AssetCollectionType::Album,
                                                                      photos::AssetCollectionSubtype::Any))
        albums.push_back(std::move(album));
    for (const auto& album : albums) {
        auto model = std::make_shared<ModelCollectionThumnail>();
        model->collection = album;
        assetGroups_.push_back(model);
    }
    // Same length and order as assetGroups_, because thumbnailArrived uses one row number for
    // both: three albums give {0, 0, 0}.
    rowUpdates_.assign(assetGroups_.size(), 0);
    // The list shows at once; the thumbnails fill in as they come.
    reloadTable();
    for (const auto& model : assetGroups_) startThumbnail(model);
}

void AlbumPickerController::startThumbnail(const std::shared_ptr<ModelCollectionThumnail>& model) {
    std::weak_ptr<ModelCollectionThumnail> weakModel = model;
    auto weakSelf = ns::weakSelf(this);
    // Taken by value on the main thread; the background block must not read listing_, which a
    // later preparePhotos may change meanwhile.
    const std::uint64_t listing = listing_;
    const photos::AssetCollectionPtr album = model->collection;
    // Points to pixels: at a scale of 3 the request is for 57 * 3 = 171 on a side.
    const double side = kThumbnailSide * ui::Screen::main().scale();
    ns::dispatch::globalAsync([weakModel, weakSelf, listing, album, side] {
        // Spares the search for the newest item when the screen has gone. A null album must stop
        // here too, as the next line dereferences it.
        if (weakSelf.expired() || !album) return;
        const photos::AssetPtr newest = newestKeyAsset(*album);
        if (!newest) return;
        photos::ImageRequestOptions options;
        options.resizeMode = photos::ImageRequestResizeMode::Exact;
        photos::ImageManager::defaultManager().requestImageForAsset(
            newest, {side, side}, photos::ImageContentMode::AspectFill, options,
            [weakModel, weakSelf, listing](ui::ImagePtr image, const photos::ImageRequestInfo&) {
                auto model = weakModel.lock();
                auto self = weakSelf.lock();
                // The model or the screen may have gone while the image was made, and a null image
                // leaves the row as it was.
                if (!model || !self || !image || self->listing_ != listing) return;
                self->thumbnailArrived(model, std::move(image));
            });
    });
}

void AlbumPickerController::thumbnailArrived(const std::shared_ptr<ModelCollectionThumnail>& model,
                                             ui::ImagePtr image) {
    // Looked up by pointer instead of carrying a row number with the request, so the row is the
    // one in the current list.
    const auto at = std::find(assetGroups_.begin(), assetGroups_.end(), model);
    if (at == assetGroups_.end()) return;
    const auto row = static_cast<std::size_t>(at - assetGroups_.begin());
    // Stored before the reload, because cellForRowAtIndexPath reads the picture back from the
    // model; without a table it simply waits there.
    model->imageThumnail = std::move(image);
    // Its own row only.
    ++rowUpdates_[row];
    if (auto table = tableView())
        table->reloadRowsAtIndexPaths({ui::IndexPath{0, static_cast<long>(row)}}, ui::TableViewRowAnimation::None);
}

void AlbumPickerController::reloadTable() {
    setTitle(ns::localizedString("word_album_select"));
    ++tableReloads_;
    if (auto table = tableView()) table->reloadData();
}

void AlbumPickerController::dismiss() {
    if (auto picker = parent()) picker->cancelImagePicker();
}

// An empty result can also mean that the picker has gone, since the parent link is weak.
std::vector<ns::Value> AlbumPickerController::selectedAssetsBefore(const std::vector<photos::AssetPtr>& assets) {
    auto picker = parent();
    return picker ? picker->selectedAssetsBefore(assets) : std::vector<ns::Value>{};
}

void AlbumPickerController::selectedAssetsAfter(const std::vector<ns::Value>& info) {
    if (auto picker = parent()) picker->selectedAssetsAfter(info);
}

long AlbumPickerController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    return static_cast<long>(assetGroups_.size());
}

std::shared_ptr<ui::TableViewCell> AlbumPickerController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kCellIdentifier);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A negative row becomes a huge unsigned number, so this one test covers both ends of the
    // list.
    if (row >= assetGroups_.size()) return cell;
    const auto& model = assetGroups_[row];
    cell->textLabel()->setText(model->collection->localizedTitle());
    // Set even when null: a reused cell would otherwise keep another album's picture until this
    // one's arrives.
    cell->imageView()->setImage(model->imageThumnail);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

std::optional<double> AlbumPickerController::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                     const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kRowHeight;
}

void AlbumPickerController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    (void)tableView;
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= assetGroups_.size()) return;
    auto grid = std::make_shared<AssetTablePicker>();
    // All three values go in before the push, since the grid's viewDidLoad starts its fetch from
    // the album and fetches nothing without one. The grid finds the picker through this list, so
    // the parent is needed for Done as well.
    grid->setParent(ns::weakSelf(this));
    grid->setMaxSelectCount(maxSelectCount_);
    grid->setAssetGroup(assetGroups_[row]->collection);
    if (auto navigation = navigationController()) navigation->pushViewController(grid, true);
}
