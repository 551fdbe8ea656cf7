#pragma once
// QMTImagePickerController: the photo and video picker. A navigation stack of the album list
// (AlbumPickerController) and the grid of one album (AssetTablePicker); Done (or the first tap
// when maxSelectedCount is 1) exports the chosen items one by one into files of the temporary
// store's "do_not_delete_bin" category under the activity overlay, and the delegate receives one
// dictionary per item, in the order of the grid:
//
//   kCreateDateKey  the item's creation date (ns::Date)
//   kMediaTypeKey   kMediaTypePhoto or kMediaTypeVideo
//   kMediaURLKey    the full local path of the exported file (a random name, extension "bin")
//
// A picture's file holds its data as stored (HEIC and HEIF turned into JPEG), a video's file its
// movie, complete before the item is delivered. The files belong to the delegate from then on.
// A picture whose data cannot be read still gets its dictionary, without a file.
//
// The owner creates the picker (initImagePicker, or initImagePicker2 with the grid's selection
// limit), sets delegateQMT (and maxSelectedCount 1 for a one-tap pick), presents it, and
// dismisses it in qmtImagePickerControllerWillFinish and qmtImagePickerControllerDidCancel; the
// picker never dismisses itself. While it is shown the owner keeps it in
// AppConfig::tmpQMTPickerController, so that a forced sign-out sets isWillBack: the export then
// stops after the current item, deletes every file of its run and delivers an empty list.
//
// Threads: the screens on the main thread; the export (selectedAssetsBefore) on a background
// queue. isWillBack is written on the main thread and read by the export between items.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/uikit/controllers/NavigationController.h"

class QMTImagePickerController;
class AssetTablePicker;

class QMTImagePickerControllerDelegate {
public:
    virtual ~QMTImagePickerControllerDelegate() = default;
    // The export's result: one dictionary per item (empty after a sign-out).
    virtual void qmtImagePickerController(QMTImagePickerController& picker, const std::vector<ns::Value>& info) = 0;
    virtual void qmtImagePickerControllerDidCancel(QMTImagePickerController& picker) = 0;
    // Done was tapped on the grid, before the export: the owner dismisses the picker here.
    virtual void qmtImagePickerControllerWillFinish(AssetTablePicker& grid) = 0;
};

class QMTImagePickerController : public ui::NavigationController {
public:
    static constexpr const char* kCreateDateKey = "UIImagePickerControllerCreateDate";
    static constexpr const char* kMediaTypeKey = "UIImagePickerControllerMediaType";
    static constexpr const char* kMediaURLKey = "UIImagePickerControllerMediaURL";
    static constexpr const char* kMediaTypePhoto = "ALAssetTypePhoto";
    static constexpr const char* kMediaTypeVideo = "ALAssetTypeVideo";
    static constexpr const char* kExportExtension = "bin";

    // The album list as root, with no selection limit.
    static std::shared_ptr<QMTImagePickerController> initImagePicker();
    // The same with the grid's selection limit (below 1: none).
    static std::shared_ptr<QMTImagePickerController> initImagePicker2(std::int64_t maxSelectCount);
    QMTImagePickerController();  // use the initializers

    std::shared_ptr<QMTImagePickerControllerDelegate> delegateQMT() const { return delegateQMT_.lock(); }
    void setDelegateQMT(std::weak_ptr<QMTImagePickerControllerDelegate> delegate) { delegateQMT_ = std::move(delegate); }
    // 1: the grid finishes at its first tap; any other value waits for Done.
    std::int64_t maxSelectedCount() const { return maxSelectedCount_; }
    void setMaxSelectedCount(std::int64_t count) { maxSelectedCount_ = count; }
    bool isWillBack() const { return isWillBack_.load(); }
    void setIsWillBack(bool willBack) { isWillBack_.store(willBack); }

    // Tells the delegate the user cancelled.
    void cancelImagePicker();
    // The export (background queue): one dictionary per picture or video, in order; empty when
    // isWillBack was set during the run (no file of the run is left).
    std::vector<ns::Value> selectedAssetsBefore(const std::vector<photos::AssetPtr>& assets);
    // Hands the export's result to the delegate (main thread).
    void selectedAssetsAfter(const std::vector<ns::Value>& info);
    // A picture's data as stored, HEIC and HEIF turned into JPEG; nullopt when it cannot be read.
    virtual std::optional<ns::Data> loadUIImageByPHAsset(const photos::AssetPtr& asset);
    // Writes a video's movie to the path and returns once the file is complete; false when
    // nothing was written (not a video, a cloud-only item, a failed copy).
    virtual bool loadVideoByPHAsset(const photos::AssetPtr& asset, const std::string& dataFilePath);

private:
    void build(std::int64_t maxSelectCount);

    std::weak_ptr<QMTImagePickerControllerDelegate> delegateQMT_;
    std::int64_t maxSelectedCount_ = -1;
    std::atomic<bool> isWillBack_{false};
};
