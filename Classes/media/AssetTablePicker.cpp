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
    ns::dispatch::globalAsync([album, weakSelf] {
        std::vector<photos::AssetPtr> assets = photos::Asset::fetchAssetsInAssetCollection(*album);
        ns::dispatch::mainAsync([weakSelf, assets = std::move(assets)] {
            if (auto self = weakSelf.lock()) self->didFetchAssets(assets);
        });
    });
}

void AssetTablePicker::didFetchAssets(const std::vector<photos::AssetPtr>& assets) {
    // Items that are neither pictures nor movies would never be answered: they are left out.
    std::vector<photos::AssetPtr> items;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(items),
                 [](const photos::AssetPtr& asset) { return asset && isPictureOrMovie(*asset); });
    pickerAssetViews_.clear();
    loaded_ = false;
    for (std::size_t i = 0; i < items.size(); ++i) pickerAssetViews_.push_back(std::make_shared<ModelPHAssetOne>());
    auto weakSelf = ns::weakSelf(this);
    for (std::size_t i = 0; i < items.size(); ++i) {
        pickerAssetViews_[i]->asset = items[i];
        judgeAssetIsInLocalAlbum(items[i], [weakSelf, i, asset = items[i]](bool isLocal) {
            if (auto self = weakSelf.lock()) self->didJudge(i, asset, isLocal);
        });
    }
}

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

void AssetTablePicker::didJudge(std::size_t index, const photos::AssetPtr& asset, bool isLocal) {
    // A newer fetch has replaced the models this answer was asked for.
    if (loaded_ || index >= pickerAssetViews_.size() || pickerAssetViews_[index]->asset != asset) return;
    pickerAssetViews_[index]->isInLocalAlbum = isLocal ? ModelPHAssetOne::kLocal : ModelPHAssetOne::kNotLocal;
    if (!isLoadFinishPickerAssetViews()) return;
    std::erase_if(pickerAssetViews_, [](const std::shared_ptr<ModelPHAssetOne>& model) {
        return model->isInLocalAlbum == ModelPHAssetOne::kNotLocal;
    });
    loaded_ = true;
    if (auto table = tableView()) table->reloadData();
    setTitle(ns::localizedString("word_photo_select"));
}

bool AssetTablePicker::isLoadFinishPickerAssetViews() const {
    return std::all_of(pickerAssetViews_.begin(), pickerAssetViews_.end(), [](const auto& model) {
        return model->asset && model->isInLocalAlbum != ModelPHAssetOne::kUnknown;
    });
}

std::vector<std::shared_ptr<ModelPHAssetOne>> AssetTablePicker::assetViewsForIndexPath(const ui::IndexPath& indexPath) const {
    std::vector<std::shared_ptr<ModelPHAssetOne>> row;
    const auto first = static_cast<std::size_t>(indexPath.row) * AssetCell::kItemsPerRow;
    for (std::size_t i = first; i < first + AssetCell::kItemsPerRow && i < pickerAssetViews_.size(); ++i)
        row.push_back(pickerAssetViews_[i]);
    return row;
}

std::vector<std::shared_ptr<ModelPHAssetOne>> AssetTablePicker::selectedModels() const {
    std::vector<std::shared_ptr<ModelPHAssetOne>> chosen;
    std::copy_if(pickerAssetViews_.begin(), pickerAssetViews_.end(), std::back_inserter(chosen),
                 [](const auto& model) { return model->isSelected; });
    return chosen;
}

std::shared_ptr<QMTImagePickerController> AssetTablePicker::picker() const {
    auto list = parent();
    return list ? list->parent() : nullptr;
}

void AssetTablePicker::dismiss() {
    auto picker = this->picker();
    // One export per grid: a second Done (or tap) while the picker goes away does nothing.
    if (!picker || finishing_) return;
    finishing_ = true;
    auto keep = shared_from_this();
    auto config = commonAppDelegate::config();
    if (config) {
        config->setTmpSelectedAssetsImages({});
        config->setTmpQMTImagePickerController(picker);
    }
    if (auto delegate = picker->delegateQMT()) delegate->qmtImagePickerControllerWillFinish(*this);

    std::vector<photos::AssetPtr> assets;
    for (const auto& model : selectedModels()) assets.push_back(model->asset);
    if (config) config->setTmpSelectedAssetsImages(assets);

    ns::dispatch::mainAsync([picker, assets] {
        commonAppDelegate::showActivitor2(ns::localizedString("word_proc_preparing"));
        commonAppDelegate::showActivitor2Process(0.0);
        ns::dispatch::globalAsync([picker, assets] {
            std::vector<ns::Value> result = picker->selectedAssetsBefore(assets);
            ns::dispatch::mainAsync([picker, result = std::move(result)] {
                picker->selectedAssetsAfter(result);
                commonAppDelegate::hideActivitor();
                if (auto config = commonAppDelegate::config()) {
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
    if (isSelected || maxSelectCount_ < 1) return true;
    const auto chosen = static_cast<std::int64_t>(selectedModels().size());
    if (chosen < maxSelectCount_) return true;
    AlertView::alertWithTitle(ns::localizedString("title_error"),
                              ns::localizedString("message_can_not_select_more_photo2"));
    return false;
}

void AssetTablePicker::dismissIfNeed() {
    auto picker = this->picker();
    if (picker && picker->maxSelectedCount() == 1) dismiss();
}

long AssetTablePicker::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)tableView;
    (void)section;
    if (!loaded_) return 0;
    const auto count = static_cast<long>(pickerAssetViews_.size());
    return (count + AssetCell::kItemsPerRow - 1) / AssetCell::kItemsPerRow;
}

std::shared_ptr<ui::TableViewCell> AssetTablePicker::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<AssetCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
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
