#include "platform/uikit/controllers/PreviewController.h"

#include <algorithm>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/graphics/PDFDocument.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/PDFView.h"

namespace ui {
namespace {

PreviewController::ViewerFactory& viewerFactory() {
    static PreviewController::ViewerFactory factory;
    return factory;
}

// The platform's own viewer of an item: a PDF view for a readable PDF file.
std::shared_ptr<View> platformViewer(const std::string& path, const cg::Rect& frame) {
    if (ns::lowercase(ns::pathExtension(path)) != "pdf") return nullptr;
    auto document = cg::PDFDocument::openFile(path);
    if (!document) return nullptr;
    auto view = std::make_shared<PDFView>(frame);
    view->setDocument(std::move(document));
    return view;
}

}  // namespace

PreviewController::PreviewController() {
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

PreviewController::~PreviewController() = default;

bool PreviewController::canPreviewItem(const std::string& url) {
    bool isDirectory = false;
    return ns::FileManager::fileExists(ns::pathOfFileURL(url), &isDirectory) && !isDirectory;
}

void PreviewController::setViewerFactory(ViewerFactory factory) {
    viewerFactory() = std::move(factory);
}

void PreviewController::loadView() {
    ViewController::loadView();
    view()->setBackgroundColor(Color::systemBackground());
}

void PreviewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    reloadData();
}

void PreviewController::reloadData() {
    auto source = dataSource();
    count_ = source ? std::max<std::int64_t>(0, source->numberOfPreviewItemsInPreviewController(*this)) : 0;
    if (currentIndex_ >= count_) currentIndex_ = count_ > 0 ? count_ - 1 : 0;
    showCurrent();
}

void PreviewController::setCurrentPreviewItemIndex(std::int64_t index) {
    if (index < 0 || index >= count_ || index == currentIndex_) return;
    currentIndex_ = index;
    showCurrent();
}

void PreviewController::showCurrent() {
    auto source = dataSource();
    std::optional<std::string> item;
    if (source && count_ > 0) item = source->previewItemAtIndex(*this, currentIndex_);
    if (item == currentItem_ && itemView_) return;
    currentItem_ = item;
    if (itemView_) itemView_->removeFromSuperview();
    itemView_.reset();
    if (!item || !isViewLoaded()) return;
    shown_.push_back(*item);
    auto root = view();
    const std::string path = ns::pathOfFileURL(*item);
    if (auto& factory = viewerFactory()) itemView_ = factory(path, root->bounds());
    if (!itemView_) itemView_ = platformViewer(path, root->bounds());
    if (!itemView_) {
        auto label = std::make_shared<Label>(root->bounds());
        label->setText(ns::lastPathComponent(path));
        label->setTextAlignment(TextAlignment::Center);
        itemView_ = label;
    }
    itemView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    root->addSubview(itemView_);
}

void PreviewController::dismissViewController(bool animated, std::function<void()> completion) {
    // Only the preview's own dismissal (not one of something it presents) tells the delegate.
    if (presentedViewController() || !presentingViewController()) {
        ViewController::dismissViewController(animated, std::move(completion));
        return;
    }
    auto keep = sharedController();
    if (auto d = delegate()) d->previewControllerWillDismiss(*this);
    std::weak_ptr<ViewController> weak = keep;
    ViewController::dismissViewController(animated, [weak, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<PreviewController>(weak.lock());
        if (self) {
            if (auto d = self->delegate()) d->previewControllerDidDismiss(*self);
        }
        if (completion) completion();
    });
}

}  // namespace ui
