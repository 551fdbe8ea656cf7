// The cover-flow display style: the strip showing the current page's entries as covers (large
// kind icons, or the 400-point thumbnails of pictures fetched in the background), the name of the
// middle entry above them, clicks that open and long taps that show the menu.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/browser/QXGetImageOperation.h"
#include "Classes/browser/SpindralExtras.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/Label.h"

namespace {

// Compared with an entry's fileExt() in coverIconName. A file of this kind that has no offline
// icon is the one file case that gets a fetched thumbnail instead of an icon.
constexpr std::int64_t kKindPicture = 2;
constexpr double kCoverFlowTop = 64;
constexpr const char* kPlaceholder = "coverflow_default";
constexpr double kIconCoverSide = 740;
constexpr double kPictureCoverShort = 656;
constexpr double kPictureCoverLong = 984;
constexpr double kNameLabelWidth = 300;
constexpr double kNameLabelTop = 134;
constexpr double kNameLabelHeight = 30;

// Returned by value, so callers keep no pointer into the manager's style. Without a manager or a
// current style the kBesideLeftColumn layout is used, and the strip can still be laid out.
FinderViewStyle layoutStyle() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return style ? *style : FinderViewStyle(FinderViewStyle::kBesideLeftColumn);
}

// Expects a non-null entry. A missing name becomes an empty string, which showPageAsCovers would
// read as "no name set yet".
std::string shownName(const FinderViewController::Entry& entry) {
    auto config = commonAppDelegate::config();
    const auto dic = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    return entry->displayNameShow(&dic).value_or("");
}

// The queue of the cover operations. Going with the browser, it is let go on a thread of its
// own: its end waits for a running download, which the main thread never does.
std::shared_ptr<ns::OperationQueue> makeCoverQueue() {
    // The deleter runs when the last shared_ptr goes. Cancelling happens right there on the
    // releasing thread, so waiting operations are dropped early; only the delete, which can block,
    // moves to the detached thread.
    return std::shared_ptr<ns::OperationQueue>(new ns::OperationQueue(), [](ns::OperationQueue* queue) {
        queue->cancelAllOperations();
        ns::Thread::detach([queue] { delete queue; }, "loadImagesOperationQueue");
    });
}

}  // namespace

// ---------------------------------------------------------------- building

void FinderViewController::createCoverFlowView() {
    // Builds a new strip and label and overwrites both members without removing earlier views. Go
    // through refreshCoverFlowView when a strip may already be on screen.
    const FinderViewStyle style = layoutStyle();
    const double offset = getStatusBarOffset();
    const auto width = style.findViewWidth();
    // The status bar offset is taken off the top: with a tool bar height of 44 and an offset of 20
    // the strip starts at 44 + 64 - 20 = 88.
    auto strip = QXSpindralView::create(cg::Rect{0, double(style.toolBarHeight()) + kCoverFlowTop - offset,
                                                 double(width), double(style.findViewHeight())});
    strip->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    // The controller owns the strip, so the strip gets weak references back; strong ones would
    // keep both alive in a cycle.
    strip->setDataSource(ns::weakSelf<QXSpindralViewDataSource>(this));
    strip->setViewDelegate(ns::weakSelf<QXSpindralViewDelegate>(this));
    strip->setDefaultImage(ui::Image::named(kPlaceholder));

    // Centred by halving what the label leaves free: a width of 704 gives (704 - 300) / 2 = 202.
    // The 300 has to stay equal to kNameLabelWidth. The label is a subview of the strip, so this
    // frame counts from the strip's corner and hiding the strip hides the name too.
    auto label = std::make_shared<ui::Label>(
        cg::Rect{double((width - 300) / 2), kNameLabelTop - offset, kNameLabelWidth, kNameLabelHeight});
    label->setFont(ui::Font::systemFont(24));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clear());
    // Has to start empty: showPageAsCovers puts in the first entry's name only while the text is
    // still empty.
    label->setText("");
    strip->addSubview(label);
    view()->addSubview(strip);
    coverFlowView_ = strip;
    coverFlowFileNameLabel_ = label;
    // The queue outlives the strips. A refresh cancels its operations but goes on using the same
    // queue.
    if (!loadImagesOperationQueue_) loadImagesOperationQueue_ = makeCoverQueue();
}

// Replaces the strip as a whole instead of updating it. Afterwards coverFlowView_ and
// coverFlowFileNameLabel_ are set, which showPageAsCovers relies on when it uses them without a
// check.
void FinderViewController::refreshCoverFlowView() {
    record("refreshCoverFlowView");
    // Pictures still on their way belong to the strip that goes.
    ++coverFlowGeneration_;
    // Cancelling alone would not do, since an operation that is already reporting can still reach
    // imageDidLoad. The raised generation makes that late picture count as foreign.
    if (loadImagesOperationQueue_) loadImagesOperationQueue_->cancelAllOperations();
    // Read before the old strip is replaced, and carried over to the new one. With no earlier
    // strip the new one starts hidden, so building it does not bring it on screen.
    const bool hidden = coverFlowView_ ? coverFlowView_->isHidden() : true;
    if (coverFlowFileNameLabel_) coverFlowFileNameLabel_->removeFromSuperview();
    if (coverFlowView_) coverFlowView_->removeFromSuperview();
    createCoverFlowView();
    coverFlowView_->setHidden(hidden);
    // The new strip was added last and so lies above its siblings; the page bar has to be lifted
    // over it again.
    if (pageBar_) view()->bringSubviewToFront(pageBar_);
}

void FinderViewController::showPageAsCovers() {
    refreshCoverFlowView();
    const Layer page = currentPageEntries();
    // Set only after the refresh, because image requests are answered only for the strip held in
    // coverFlowView_ and only while it is visible.
    coverFlowView_->setNumberOfImages(static_cast<std::int64_t>(page.size()));
    // The first entry's name is a fallback, for when no selection report has filled the label by
    // now.
    if (coverFlowFileNameLabel_->text().empty() && !page.empty()) coverFlowFileNameLabel_->setText(shownName(page.front()));
}

std::size_t FinderViewController::coverOperationCount() const {
    return loadImagesOperationQueue_ ? loadImagesOperationQueue_->operationCount() : 0;
}

// Returns a copy of the page's slice. With 25 entries and, say, 10 to a page, page 2 gives rows 20
// to 24 and page 3 gives nothing. A negative page counts as page 0, and a layer outside the table
// gives an empty page.
FinderViewController::Layer FinderViewController::currentPageEntries() const {
    if (currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return {};
    const Layer& layer = fileInfoTable_[static_cast<std::size_t>(currentLayer_)];
    const auto first = static_cast<std::size_t>(std::max<std::int64_t>(currPage_, 0) * kEntriesPerPage);
    if (first >= layer.size()) return {};
    const std::size_t last = std::min(layer.size(), first + static_cast<std::size_t>(kEntriesPerPage));
    return Layer(layer.begin() + static_cast<std::ptrdiff_t>(first), layer.begin() + static_cast<std::ptrdiff_t>(last));
}

// ---------------------------------------------------------------- images

ui::ImagePtr FinderViewController::defaultImage() { return ui::Image::named(kPlaceholder); }

// "icon_folder.png" becomes "icon_folder_bigX.png". Names without the .png ending, such as the
// trash icons that already carry _bigX, pass through unchanged.
std::string FinderViewController::bigXIconName(const std::string& name) {
    if (!ns::hasSuffix(name, ".png")) return name;
    return name.substr(0, name.size() - 4) + "_bigX.png";
}

// For a file, nullopt means that there is no icon to show and the picture itself has to be
// fetched; spindralViewRequestImageForIndex starts the download on that answer.
std::optional<std::string> FinderViewController::coverIconName(const Entry& entry) const {
    auto config = commonAppDelegate::config();
    const bool newOffline = config && config->enableNewOfflineFunction();
    if (entry->isFile()) {
        const auto offlineIcon = newOffline ? getIconNameForOffLine(entry, std::nullopt) : std::nullopt;
        if (entry->fileExt() == kKindPicture && !offlineIcon) return std::nullopt;
        return getFileImage(entry, 0);
    }
    if (!newOffline) return std::string("icon_folder.png");
    const std::string uk = entry->uk().value_or("");
    std::optional<std::string> icon = getIconNameForOffLine(entry, std::nullopt);
    // An offline icon wins over everything in this block. Inside it the later tests overwrite the
    // earlier ones: shared or plain folder first, then favourites, then trash.
    if (!icon) {
        if (ns::hasPrefix(uk, "/SHAREFOLDER/") || uk == "UK_SHAREFOLDER")
            icon = entry->isReadOnly() ? "icon_folder_readonly.png" : "icon_folder_share.png";
        else
            icon = "icon_folder.png";
        if (uk == "UK_FVRTFOLDER" || uk == "/FOLDER/.Favorite.") icon = "icon_folder_fvrt.png";
        if (entry->isTrashFolder())
            icon = entry->isShareFileOrFolder() && entry->isReadOnly() ? "icon_folder_readonly_trash_bigX"
                                                                       : "icon_folder_trash_bigX";
    }
    if (currentLayer_ == 0) {
        // The root entries other than the offline folder never show the offline folder icon.
        if (uk == "UK_OFFLINEFOLDER") icon = getIconNameForOffLine(entry, std::string("UK_OFFLINEFOLDER"));
        else if (icon == std::optional<std::string>("icon_folder_offline.png")) icon = "icon_folder.png";
    }
    return icon;
}

void FinderViewController::spindralViewRequestImageForIndex(QXSpindralView& strip, std::int64_t index) {
    // A strip that has been replaced asks for nothing.
    if (&strip != coverFlowView_.get() || strip.isHidden()) return;
    // The strip's index counts within the page, not within the layer, so it is checked against the
    // page's size.
    const Layer page = currentPageEntries();
    if (index < 0 || index >= static_cast<std::int64_t>(page.size())) return;
    const Entry& entry = page[static_cast<std::size_t>(index)];
    const auto icon = coverIconName(entry);
    if (!icon) {
        // The operation takes a weak reference and the current generation: a slow download does
        // not keep the browser alive, and its picture is dropped once the strip has been replaced.
        auto operation = std::make_shared<QXGetImageOperation>(index, weak_from_this(), entry->isOffLineMode(),
                                                               coverFlowGeneration_);
        operation->imageURL = entry->uk();
        operation->timestamp = entry->timestamp();
        operation->isBriefCaseFile = entry->isBriefCaseFile();
        if (!loadImagesOperationQueue_) loadImagesOperationQueue_ = makeCoverQueue();
        loadImagesOperationQueue_->addOperation(operation);
        return;
    }
    // Icons are ready at once and are set during the request; only pictures take the way through
    // the queue and imageDidLoad.
    auto image = ui::Image::named(bigXIconName(*icon));
    if (!image) return;
    strip.setImage(SpindralExtras::rescaleImageToSize(image, {kIconCoverSide, kIconCoverSide}), index);
}

// The way back for the queued pictures. A failed load (null image) leaves the cover as it is, and
// an older generation means that the strip which asked is gone.
void FinderViewController::imageDidLoad(const ui::ImagePtr& image, std::int64_t index, std::uint64_t generation) {
    if (!image || !coverFlowView_ || generation != coverFlowGeneration_) return;
    // 656 x 984, turned to 984 x 656 by the fitting for a picture wider than high.
    coverFlowView_->setImage(CalendarDataManager::fitToSize(image, kPictureCoverShort, kPictureCoverLong), index);
}

// ---------------------------------------------------------------- the strip's reports

void FinderViewController::spindralViewSelectionDidChange(QXSpindralView& strip, std::int64_t index) {
    (void)strip;
    // An index outside the page leaves the last name standing.
    const Layer page = currentPageEntries();
    if (index < 0 || index >= static_cast<std::int64_t>(page.size()) || !coverFlowFileNameLabel_) return;
    coverFlowFileNameLabel_->setText(shownName(page[static_cast<std::size_t>(index)]));
}

void FinderViewController::spindralViewClickItem(QXSpindralView& strip, std::int64_t index) {
    (void)strip;
    // Turns the page index into a row of the layer: with 10 entries to a page, index 3 on page 2
    // is row 23.
    const std::int64_t row = index + currPage_ * kEntriesPerPage;
    // A click on an empty strip names no entry: nothing is opened again.
    if (!fileAtLayer(currentLayer_, row)) return;
    // Selecting the row updates the browser's state, and the checks below read the outcome. The
    // error flag ends the click, as does an isNeedReturn of exactly "1"; a missing key or another
    // value lets it go on.
    const auto answer = updateFileDataForSelectLayer(currentLayer_, row, true, false);
    if (isNetworkErrorWhenNotOffline_) return;
    if (answer) {
        const auto it = answer->find("isNeedReturn");
        if (it != answer->end() && it->second == "1") return;
    }
    isTurnOffFromTime();
    logFileInfoTable();
    // currentFileInfo_ decides the rest: when it is set the click opens that file, otherwise the
    // tab bar and the current layer are drawn anew.
    if (currentFileInfo_) {
        requestOpenFile(currentFileInfo_, needsAutomaticLock(currentFileInfo_));
        return;
    }
    updatePageTabBar();
    refreshView(currentLayer_);
}

void FinderViewController::spindralViewDidLongTapItem(QXSpindralView& strip, std::int64_t index) {
    (void)strip;
    if (Entry entry = fileAtLayer(currentLayer_, index + currPage_ * kEntriesPerPage)) openLongTouch(entry);
}
