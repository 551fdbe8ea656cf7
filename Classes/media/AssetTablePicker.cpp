/*
 * Shows one album as a grid and hands the chosen items to the picker. The album is listed in the
 * background; on the main thread each item is then tested for being available without the network,
 * and the grid stays empty until the last answer. File contents are read meanwhile and replace the
 * listed items, and once both strands are done the grid is put in date order. fetched_ keeps the
 * listing order that the reads count by, pickerAssetViews_ is what shows, and fetch_ tells current
 * answers from outdated ones.
 */
#include "Classes/media/AssetTablePicker.h"

#include <algorithm>

#include "Classes/data/AppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/media/AlbumPickerController.h"
#include "Classes/media/AssetCell.h"
#include "Classes/media/QMTImagePickerController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/photos/ImageManager.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

bool isPictureOrMovie(const photos::Asset& asset) {
    return asset.mediaType() == photos::AssetMediaType::Image || asset.mediaType() == photos::AssetMediaType::Video;
}

// Runs the completion on the main thread: at once when already there.
void onMain(std::function<void(bool)> completion, bool answer) {
    // An answer may therefore arrive inside judgeAssetIsInLocalAlbum itself, before didFetchAssets
    // has asked about the next item.
    if (ns::RunLoop::isMainThread()) {
        completion(answer);
    } else {
        ns::dispatch::mainAsync([completion = std::move(completion), answer] { completion(answer); });
    }
}

}  // namespace

AssetTablePicker::AssetTablePicker() = default;

void AssetTablePicker::viewDidLoad() {
    ui::TableViewController::viewDidLoad();
    view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    if (auto table = tableView()) {
        // No separators between the rows of items.
        table->setSeparatorColor(ui::Color::clear());
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        // The item views inside a cell are what gets selected, not the row.
        table->setAllowsSelection(false);
    }
    navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::BarButtonSystemItem::Done,
        ns::weakly(this, [](AssetTablePicker& self, ui::BarButtonItem&) { self.dismiss(); })));
    setTitle(ns::localizedString("word_loading"));
    preparePhotos();
}

void AssetTablePicker::preparePhotos() {
    const photos::AssetCollectionPtr album = assetGroup_;
    if (!album) return;
    auto weakSelf = ns::weakSelf(this);
    // A new number per call: a listing, an answer or a read that carries an older one is dropped
    // when it reaches the main thread.
    const std::uint64_t fetch = ++fetch_;
    ns::dispatch::globalAsync([album, weakSelf, fetch] {
        // As the folder lists them first (no file's content read), so that the grid shows at once.
        std::vector<photos::AssetPtr> assets = photos::Asset::fetchAssetsInAssetCollectionAsListed(*album);
        // Other media types must go before the judging: judgeAssetIsInLocalAlbum gives no answer
        // for them, and one missing answer would keep the grid empty.
        std::erase_if(assets, [](const photos::AssetPtr& asset) { return !asset || !isPictureOrMovie(*asset); });
        ns::dispatch::mainAsync([weakSelf, assets, fetch] {
            if (auto self = weakSelf.lock()) self->didFetchAssets(assets, fetch);
        });
        // Then what each file says, each item filled in as it is read.
        photos::Asset::readContentsAFewAtATime(
            assets,
            [weakSelf] { return !weakSelf.expired(); },
            [weakSelf, fetch](std::size_t index, photos::AssetPtr read) {
                // index is the position in assets and so in fetched_ too; neither may lose or
                // reorder items after the listing was posted.
                ns::dispatch::mainAsync([weakSelf, fetch, index, read = std::move(read)] {
                    if (auto self = weakSelf.lock()) self->didReadAsset(index, read, fetch);
                });
            });
    });
}

void AssetTablePicker::didFetchAssets(const std::vector<photos::AssetPtr>& items, std::uint64_t fetch) {
    if (fetch != fetch_) return;
    pickerAssetViews_.clear();
    fetched_.clear();
    // These start over with the lists: loaded_ left true would make didJudge ignore the new
    // answers, and a leftover count would let the sort run before the reads are in.
    loaded_ = false;
    readCount_ = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto model = std::make_shared<ModelPHAssetOne>();
        model->asset = items[i];
        pickerAssetViews_.push_back(model);
    }
    // Both lists share the same models, so a read found by index here shows in the grid even after
    // pickerAssetViews_ has lost or moved items.
    fetched_ = pickerAssetViews_;
    auto weakSelf = ns::weakSelf(this);
    // A separate loop, after all models are in: with the list half built, an immediate answer for
    // the first item would pass for the last one and load the grid too early.
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::weak_ptr<ModelPHAssetOne> weakModel = fetched_[i];
        judgeAssetIsInLocalAlbum(items[i], [weakSelf, weakModel, fetch](bool isLocal) {
            auto self = weakSelf.lock();
            auto model = weakModel.lock();
            if (self && model) self->didJudge(model, isLocal, fetch);
        });
    }
}

// Tests an item by requesting it with network access off: a picture is local when its data comes
// back, a movie when a player item does.
void AssetTablePicker::judgeAssetIsInLocalAlbum(const photos::AssetPtr& asset, std::function<void(bool isLocal)> completion) {
    if (asset->mediaType() == photos::AssetMediaType::Image) {
        photos::ImageRequestOptions options;
        options.networkAccessAllowed = false;
        AssetView::imageManager().requestImageDataForAsset(
            asset, options,
            [completion](std::optional<ns::Data> data, const std::string&, ui::ImageOrientation,
                         const photos::ImageRequestInfo&) { onMain(completion, data.has_value()); });
    } else if (asset->mediaType() == photos::AssetMediaType::Video) {
        photos::VideoRequestOptions options;
        options.networkAccessAllowed = false;
        AssetView::imageManager().requestPlayerItemForVideo(
            asset, options, [completion](std::shared_ptr<const photos::PlayerItem> item, const photos::ImageRequestInfo&) {
                onMain(completion, item != nullptr);
            });
    }
}

void AssetTablePicker::didJudge(const std::shared_ptr<ModelPHAssetOne>& model, bool isLocal, std::uint64_t fetch) {
    // A newer fetch has replaced the models this answer was asked for.
    if (loaded_ || fetch != fetch_) return;
    model->isInLocalAlbum = isLocal ? ModelPHAssetOne::kLocal : ModelPHAssetOne::kNotLocal;
    // With three items, the first two answers end here and the third goes on to show the grid,
    // whatever order they come in.
    if (!isLoadFinishPickerAssetViews()) return;
    // Erased from the shown list alone. fetched_ keeps these models, so the read indexes still fit
    // and readCount_ can reach the full count.
    std::erase_if(pickerAssetViews_, [](const std::shared_ptr<ModelPHAssetOne>& model) {
        return model->isInLocalAlbum == ModelPHAssetOne::kNotLocal;
    });
    // Set before the reload, because numberOfRowsInSection answers 0 until then.
    loaded_ = true;
    ++tableReloads_;
    if (auto table = tableView()) table->reloadData();
    setTitle(ns::localizedString("word_photo_select"));
    // The reads may all have come in before the last answer; no later didReadAsset would then be
    // left to start the sort.
    sortIfAllRead();
}

void AssetTablePicker::fillIn(ModelPHAssetOne& model, const photos::AssetPtr& read) {
    ++model.fillIns;
    // A null read keeps the listed item. Swapping the asset inside the model leaves its selection
    // and its local mark untouched.
    if (!read || read == model.asset) return;
    model.asset = read;
}

void AssetTablePicker::didReadAsset(std::size_t index, const photos::AssetPtr& read, std::uint64_t fetch) {
    if (fetch != fetch_) return;
    // The listing reached this thread before any of its reads (one queue, in order).
    if (index >= fetched_.size()) return;
    // Null reads count too, or one unreadable file would keep the grid unsorted.
    ++readCount_;
    const auto& model = fetched_[index];
    // Taken before fillIn replaces the asset, as the old duration is gone afterwards.
    const double durationBefore = model->asset ? model->asset->duration() : 0;
    fillIn(*model, read);
    // Its own row, when it shows and what it shows changed (a movie's duration).
    if (loaded_ && model->asset && model->asset->duration() != durationBefore) {
        // index does not serve here: it counts in the listing, while the shown list lacks the
        // items that are not local. One of those is not found and needs no reload.
        const auto at = std::find(pickerAssetViews_.begin(), pickerAssetViews_.end(), model);
        if (at != pickerAssetViews_.end()) {
            // Four items share a row: position 6 is in row 6 / 4 = 1.
            const auto row = static_cast<long>(static_cast<std::size_t>(at - pickerAssetViews_.begin()) /
                                               AssetCell::kItemsPerRow);
            if (auto table = tableView())
                table->reloadRowsAtIndexPaths({ui::IndexPath{0, row}}, ui::TableViewRowAnimation::None);
        }
    }
    sortIfAllRead();
}

void AssetTablePicker::sortIfAllRead() {
    if (!loaded_ || readCount_ < fetched_.size()) return;
    // Every date is in: the grid is in the order of the dates taken, once, if that is another.
    const auto earlier = [](const std::shared_ptr<ModelPHAssetOne>& a, const std::shared_ptr<ModelPHAssetOne>& b) {
        if (a->asset->creationDate() != b->asset->creationDate())
            return a->asset->creationDate() < b->asset->creationDate();
        // Items with equal dates go by identifier, which gives them a definite order of their own.
        return a->asset->localIdentifier() < b->asset->localIdentifier();
    };
    // Spares a second reload when the listing was in date order already.
    if (std::is_sorted(pickerAssetViews_.begin(), pickerAssetViews_.end(), earlier)) return;
    std::stable_sort(pickerAssetViews_.begin(), pickerAssetViews_.end(), earlier);
    ++tableReloads_;
    if (auto table = tableView()) table->reloadData();
}

bool AssetTablePicker::isLoadFinishPickerAssetViews() const {
    return std::all_of(pickerAssetViews_.begin(), pickerAssetViews_.end(), [](const auto& model) {
        return model->asset && model->isInLocalAlbum != ModelPHAssetOne::kUnknown;
    });
}

std::vector<std::shared_ptr<ModelPHAssetOne>> AssetTablePicker::assetViewsForIndexPath(const ui::IndexPath& indexPath) const {
    std::vector<std::shared_ptr<ModelPHAssetOne>> row;
    // Row 2 starts at item 8; with 10 items it yields items 8 and 9, and a row past the end yields
    // an empty list.
    const auto first = static_cast<std::size_t>(indexPath.row) * AssetCell::kItemsPerRow;
    for (std::size_t i = first; i < first + AssetCell::kItemsPerRow && i < pickerAssetViews_.size(); ++i)
        row.push_back(pickerAssetViews_[i]);
    return row;
}

// The result follows the grid's order, not the order of the taps, and the export passes it on that
// way.
std::vector<std::shared_ptr<ModelPHAssetOne>> AssetTablePicker::selectedModels() const {
    std::vector<std::shared_ptr<ModelPHAssetOne>> chosen;
    std::copy_if(pickerAssetViews_.begin(), pickerAssetViews_.end(), std::back_inserter(chosen),
                 [](const auto& model) { return model->isSelected; });
    return chosen;
}

// Two weak links, grid to list and list to picker: null as soon as either has gone.
std::shared_ptr<QMTImagePickerController> AssetTablePicker::picker() const {
    auto list = parent();
    return list ? list->parent() : nullptr;
}

void AssetTablePicker::dismiss() {
    auto picker = this->picker();
    // One export per grid: a second Done (or tap) while the picker goes away does nothing.
    if (!picker || finishing_) return;
    finishing_ = true;
    // Holds the grid through the delegate call below, which may release it, since the selection is
    // read after that.
    auto keep = shared_from_this();
    auto config = commonAppDelegate::config();
    if (config) {
        // Emptied first, so that during the delegate's call the config holds no items from an
        // earlier choice; the new ones are stored after it.
        config->setTmpSelectedAssetsImages({});
        config->setTmpQMTImagePickerController(picker);
    }
    if (auto delegate = picker->delegateQMT()) delegate->qmtImagePickerControllerWillFinish(*this);

    std::vector<photos::AssetPtr> assets;
    for (const auto& model : selectedModels()) assets.push_back(model->asset);
    if (config) config->setTmpSelectedAssetsImages(assets);

    // The picker is captured strongly for all three steps, main, global and main again, because
    // the parent links would not keep it. The grid is not captured, so the export does not depend
    // on it.
    ns::dispatch::mainAsync([picker, assets] {
        commonAppDelegate::showActivitor2(ns::localizedString("word_proc_preparing"));
        commonAppDelegate::showActivitor2Process(0.0);
        ns::dispatch::globalAsync([picker, assets] {
            // The chosen items as their files say (their dates taken): those not yet read while
            // the grid showed are read now (the others come from what was kept of that).
            std::vector<photos::AssetPtr> read = assets;
            // The empty second argument sets no stop condition, unlike in preparePhotos, where
            // reading ends with the grid. read is filled by reference, so the callbacks must all
            // have run before this call returns. An item that comes back null keeps its listed
            // version.
            photos::Asset::readContentsAFewAtATime(assets, {}, [&read](std::size_t k, photos::AssetPtr item) {
                if (item) read[k] = std::move(item);
            });
            // This half of the export runs off the main thread; selectedAssetsAfter gets its
            // result back on it.
            std::vector<ns::Value> result = picker->selectedAssetsBefore(read);
            ns::dispatch::mainAsync([picker, result = std::move(result)] {
                picker->selectedAssetsAfter(result);
                commonAppDelegate::hideActivitor();
                if (auto config = commonAppDelegate::config()) {
                    // Cleared after the picker has had its results, so both values last for the
                    // whole export.
                    config->setTmpQMTImagePickerController({});
                    config->setTmpSelectedAssetsImages({});
                }
            });
        });
    });
}

std::vector<ns::Value> AssetTablePicker::selectedAssetsBefore(const std::vector<photos::AssetPtr>& assets) {
    auto list = parent();
    return list ? list->selectedAssetsBefore(assets) : std::vector<ns::Value>{};
}

void AssetTablePicker::selectedAssetsAfter(const std::vector<ns::Value>& info) {
    if (auto list = parent()) list->selectedAssetsAfter(info);
}

bool AssetTablePicker::shouldAssetViewtoggleSelection(bool isSelected) {
    // Deselecting passes whatever the count, and a limit below 1 means no limit. With a limit of
    // 3, the third item passes as 2 < 3, while a fourth brings the alert and is refused.
    if (isSelected || maxSelectCount_ < 1) return true;
    const auto chosen = static_cast<std::int64_t>(selectedModels().size());
    if (chosen < maxSelectCount_) return true;
    AlertView::alertWithTitle(ns::localizedString("title_error"),
                              ns::localizedString("message_can_not_select_more_photo2"));
    return false;
}

// With a limit of one the first choice is final and takes the same path as Done. The limit is
// asked of the picker here, not taken from maxSelectCount_.
void AssetTablePicker::dismissIfNeed() {
    auto picker = this->picker();
    if (picker && picker->maxSelectedCount() == 1) dismiss();
}

long AssetTablePicker::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    // Before the judging ends the list still holds items that are about to be removed, so no rows
    // are offered.
    if (!loaded_) return 0;
    const auto count = static_cast<long>(pickerAssetViews_.size());
    // Rounded up: 9 items give (9 + 3) / 4 = 3 rows, the last with a single item.
    return (count + AssetCell::kItemsPerRow - 1) / AssetCell::kItemsPerRow;
}

std::shared_ptr<ui::TableViewCell> AssetTablePicker::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<AssetCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    // The delegate is handed to the item views when the cell is made; a reused cell has it already
    // and needs new models alone.
    if (!cell) cell = AssetCell::initWithAssetViewsReuseIdentifier(kCellIdentifier, ns::weakSelf<AssetViewDelegate>(this));
    cell->setAssetViewContent(assetViewsForIndexPath(indexPath));
    return cell;
}

std::optional<double> AssetTablePicker::heightForRowAtIndexPath(ui::TableView& tableView,
                                                                const ui::IndexPath& indexPath) {
    (void)tableView;
    (void)indexPath;
    return kRowHeight;
}
