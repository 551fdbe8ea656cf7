#pragma once
// ui::PreviewController: the system's document preview, shown full screen. It asks its data
// source for the number of items and the file URL of each, and shows the current one.
//
// What shows an item is the viewer the application routes it to (setViewerFactory(): the
// platform's own viewers — PDF, images, text — are installed by the layers that have them);
// without one, or when the factory answers nullptr, the preview shows a readable PDF file in
// the platform's PDF view (ui::PDFView) and anything else as its file name in a label. Headless, every item shown is recorded (shownItems()) so tests can see what was
// previewed.
//
// The data source and the delegate are held weakly. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class PreviewController;
class Label;

class PreviewControllerDataSource {
public:
    virtual ~PreviewControllerDataSource() = default;
    virtual std::int64_t numberOfPreviewItemsInPreviewController(PreviewController& controller) = 0;
    // A file URL ("file:///...") or a local path.
    virtual std::string previewItemAtIndex(PreviewController& controller, std::int64_t index) = 0;
};

class PreviewControllerDelegate {
public:
    virtual ~PreviewControllerDelegate() = default;
    virtual void previewControllerWillDismiss(PreviewController& controller) { (void)controller; }
    virtual void previewControllerDidDismiss(PreviewController& controller) { (void)controller; }
};

class PreviewController : public ViewController {
public:
    // Makes the view that shows the file at `path` (nullptr: no viewer for it).
    using ViewerFactory =
        std::function<std::shared_ptr<View>(const std::string& path, const cg::Rect& frame)>;

    PreviewController();
    ~PreviewController() override;

    std::shared_ptr<PreviewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::weak_ptr<PreviewControllerDataSource>& source) { dataSource_ = source; }
    std::shared_ptr<PreviewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<PreviewControllerDelegate>& delegate) { delegate_ = delegate; }

    // Asks the data source again and shows the current item.
    void reloadData();
    std::int64_t currentPreviewItemIndex() const { return currentIndex_; }
    void setCurrentPreviewItemIndex(std::int64_t index);
    // The current item's URL (nullopt without data source or items).
    std::optional<std::string> currentPreviewItem() const { return currentItem_; }
    // A file that exists can be previewed.
    static bool canPreviewItem(const std::string& url);

    // The items shown so far (their URLs), oldest first.
    const std::vector<std::string>& shownItems() const { return shown_; }

    static void setViewerFactory(ViewerFactory factory);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void dismissViewController(bool animated, std::function<void()> completion = {}) override;

private:
    void showCurrent();

    std::weak_ptr<PreviewControllerDataSource> dataSource_;
    std::weak_ptr<PreviewControllerDelegate> delegate_;
    std::int64_t currentIndex_ = 0;
    std::int64_t count_ = 0;
    std::optional<std::string> currentItem_;
    std::shared_ptr<View> itemView_;
    std::vector<std::string> shown_;
};

}  // namespace ui
