// The browser's rows and its icon grid: list rows and column rows through the cell classes, and
// the grid's data source (one page of the current layer, thumbnails in place of kind icons) and
// its tap and long press.
#include "Classes/browser/FinderViewController.h"
#include "Classes/frame/VHFolderListCell.h"
#include "Classes/browser/VHLauncherButton.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/graphics/Image.h"

namespace {

constexpr double kTop = 64;
constexpr std::int64_t kGridColumns = 4;
constexpr std::int64_t kGridRows = 6;

FinderViewStyle currentStyle() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return style ? *style : FinderViewStyle(FinderViewStyle::kBesideLeftColumn);
}

// The grid reports to the browser that owns it.
class LauncherDelegate : public VHLauncherViewDelegate {
public:
    explicit LauncherDelegate(FinderViewController& browser) : browser_(browser) {}
    std::optional<CellImage> getImageFromCellIndex(std::int64_t index) override {
        return browser_.getImageFromCellIndex(index);
    }
    std::string getNameFromCellIndex(std::int64_t index) override { return browser_.getNameFromCellIndex(index); }
    void didSelectIndexShort(std::int64_t index) override { browser_.didSelectIndexShort(index); }
    void didSelectIndexLongth(std::int64_t index) override { browser_.didSelectIndexLongth(index); }

private:
    FinderViewController& browser_;  // owns the grid, so outlives it
};

}  // namespace

void FinderViewController::createIconView() {
    const FinderViewStyle style = currentStyle();
    launcherView_ = VHLauncherView::create(kGridColumns, kGridRows);
    launcherView_->setFrame({0, double(style.toolBarHeight()) + kTop, double(style.findViewWidth()),
                             double(style.findViewHeight()) - 40});
    launcherView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    launcherDelegate_ = std::make_unique<LauncherDelegate>(*this);
    launcherView_->setDelegate(launcherDelegate_.get());
    iconView_ = launcherView_;
}

std::optional<VHLauncherViewDelegate::CellImage> FinderViewController::getImageFromCellIndex(std::int64_t index) {
    // Each grid cell waits for its own entry's thumbnail, once; a cell that shows another entry
    // (or none) stops waiting for the one before.
    const void* waiter = nullptr;
    if (launcherView_ && index >= 0 && index < static_cast<std::int64_t>(launcherView_->buttons().size()))
        waiter = launcherView_->buttons()[static_cast<std::size_t>(index)].get();
    Entry entry = fileAtLayer(currentLayer_, index + currPage_ * kEntriesPerPage);
    if (!entry) {
        if (waiter) VHFolderListCell::stopWaitingForThumbnail(waiter);
        return std::nullopt;
    }
    const auto iconName = StorageServiceLogic::getFileImageByFileInfo(entry);
    // A thumbnail still being decoded: the icon now, that one cell drawn again when it comes.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    const auto whenDecoded = [weak, entry, index] {
        auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock());
        if (!self || !self->launcherView_ || self->launcherView_->isHidden()) return;
        if (self->fileAtLayer(self->currentLayer_, index + self->currPage_ * kEntriesPerPage) == entry)
            self->launcherView_->reloadCell(index);
    };
    if (auto thumbnail = VHFolderListCell::thumbnailOf(entry, iconName, waiter, whenDecoded))
        return VHLauncherViewDelegate::CellImage{thumbnail, true};
    if (!iconName || iconName->empty()) return std::nullopt;
    return VHLauncherViewDelegate::CellImage{ui::Image::named(*iconName), false};
}

std::string FinderViewController::getNameFromCellIndex(std::int64_t index) {
    Entry entry = fileAtLayer(currentLayer_, index + currPage_ * kEntriesPerPage);
    if (!entry) return "";
    auto config = commonAppDelegate::config();
    const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    return entry->displayNameShow(&dic).value_or("");
}

void FinderViewController::didSelectIndexShort(std::int64_t index) {
    selectEntryAtRow(index + currPage_ * kEntriesPerPage);
}

void FinderViewController::didSelectIndexLongth(std::int64_t index) {
    if (Entry entry = fileAtLayer(currentLayer_, index + currPage_ * kEntriesPerPage)) openLongTouch(entry);
}
