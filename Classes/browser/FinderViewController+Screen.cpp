// The browser's screen: the tool bars and their controls, the four display views (the cover flow
// is a placeholder filled by its own part), the page strip, the layout in
// both layout styles, display-style switching and the redraw.
#include <algorithm>
#include <cmath>

#include "Classes/browser/FileInfoSortCompare.h"
#include "Classes/browser/FinderViewController.h"
#include "Classes/frame/TabStatusBar.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/PageSelectScrollView.h"
#include "Classes/frame/VHSegmentedControl.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/StorageServiceAdaptor.h"
#include "CloudServiceSDK/CloudService/StorageServiceConfig.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/DelayedPerform.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/ImageView.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/SegmentedControl.h"
#include "platform/uikit/controls/Toolbar.h"
#include "platform/uikit/scrolling/PickerView.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"

namespace {

// The top offset of the browser's views (the status-bar offset is 0 on the supported systems).
constexpr double kScreenTop = 64;

// Returns a copy, so a layout pass keeps the same measures throughout. Without a manager or a
// current style it falls back to the layout beside the left column.
FinderViewStyle screenCurrentStyle() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return style ? *style : FinderViewStyle(FinderViewStyle::kBesideLeftColumn);
}

ui::ImagePtr image(const std::string& name) { return ui::Image::named(name); }

// The segments take the order of the names, and handlers identify a segment by that position.
std::shared_ptr<ui::SegmentedControl> imageSegments(const std::vector<std::string>& names) {
    std::vector<ui::ImagePtr> images;
    for (const auto& name : names) images.push_back(image(name));
    return std::make_shared<ui::SegmentedControl>(images);
}

}  // namespace

std::shared_ptr<ui::SegmentedControl> FinderViewController::styleSeg() const { return styleSeg_; }

// Gives -1 until loadView has built the control, which matches none of the four styles.
std::int64_t FinderViewController::displayStyle() const { return styleSeg_ ? styleSeg_->selectedSegmentIndex() : -1; }

// Builds the controls from back to front and then sets the first visible view. The order matters:
// the bars must exist before the controls placed in them, and the display views before their
// hidden flags are set.
void FinderViewController::loadView() {
    VHViewController::loadView();
    const FinderViewStyle style = screenCurrentStyle();
    refreshViewDone_ = true;
    view()->setBackgroundColor(ui::Color::white());

    toolBar_ = std::make_shared<ui::Toolbar>(
        cg::Rect{0, kScreenTop, double(style.findViewWidth()), double(style.toolBarHeight())});
    view()->addSubview(toolBar_);

    auto seg = std::make_shared<VHSegmentedControl>();
    // The order of these images must agree with the kStyle constants, because displayStyle returns
    // the segment's position and selectView compares it with them.
    const char* styleImages[] = {"icon_off", "list_off", "column_off", "coverflow_off"};
    for (std::size_t i = 0; i < 4; ++i) seg->insertSegmentWithImage(image(styleImages[i]), i);
    styleSeg_ = seg;
    styleSeg_->addTarget(this, [this](ui::Control&, ui::Event*) { selectView(); }, ui::ControlEvent::ValueChanged, "selectView:");
    toolBar_->addSubview(styleSeg_);

    actionSeg_ = imageSegments({"ic_menu_play_prev", "ic_menu_play_next"});
    // A momentary segment does not stay selected, so pressing the same arrow twice moves twice.
    actionSeg_->setMomentary(true);
    actionSeg_->addTarget(this, [this](ui::Control&, ui::Event*) { moveCurrentFolder(actionSeg_->selectedSegmentIndex()); }, ui::ControlEvent::ValueChanged,
                          "moveCurrentFolder:");
    toolBar_->addSubview(actionSeg_);

    sortBtn_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{ns::localizedString("button_sort")});
    sortBtn_->setMomentary(true);
    sortBtn_->addTarget(this, [this](ui::Control&, ui::Event*) { sortSelect(sortBtn_); }, ui::ControlEvent::ValueChanged,
                        "sortSelect:");
    toolBar_->addSubview(sortBtn_);

    auto config = commonAppDelegate::config();
    if (config && config->enableNewOfflineFunction() && !browserOfflineBtn_) {
        browserOfflineBtn_ = imageSegments({"icon_folder_offline"});
        browserOfflineBtn_->setMomentary(true);
        browserOfflineBtn_->addTarget(this, [this](ui::Control& sender, ui::Event*) { offLineSet(sender); },
                                      ui::ControlEvent::ValueChanged, "offLineSet:");
        toolBar_->addSubview(browserOfflineBtn_);
        // The offline button has only just been created, so its state is brought up to date at
        // once.
        reSetOfflineBtn();
    }

    pasteBtn_ = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{ns::localizedString("button_save_space")});
    pasteBtn_->setMomentary(true);
    pasteBtn_->setHidden(true);
    pasteBtn_->setTintColor(ui::Color::rgba(0.158, 0.128, 0.517, 1.0));
    pasteBtn_->addTarget(this, [this](ui::Control&, ui::Event*) { record("showPaste:"); }, ui::ControlEvent::ValueChanged,
                         "showPaste:");
    toolBar_->addSubview(pasteBtn_);

    bottomToolBar_ = std::make_shared<ui::Toolbar>(
        cg::Rect{0, double(style.bottomToolBarTop()) + kScreenTop, double(style.findViewWidth()), 44});
    view()->addSubview(bottomToolBar_);
    pathInfoScroll_ = std::make_shared<ui::ScrollView>(cg::Rect{0, 0, double(style.findViewWidth()) - 10, 44});
    pathInfoIcon_ = std::make_shared<ui::ImageView>(cg::Rect{0, 0, 44, 44});
    pathInfoIcon_->setImage(image("icon_folder"));
    pathInfoLabel_ = std::make_shared<ui::Label>(cg::Rect{49, 0, 0, 44});
    pathInfoLabel_->setBackgroundColor(ui::Color::clear());
    pathInfoLabel_->setFont(ui::Font::systemFont(16));
    pathInfoLabel_->setText("Ready");
    pathInfoLabel_->setLineBreakMode(ui::LineBreakMode::TruncatingHead);
    pathInfoScroll_->addSubview(pathInfoIcon_);
    pathInfoScroll_->addSubview(pathInfoLabel_);
    bottomToolBar_->addSubview(pathInfoScroll_);
    // Comes after the bottom bar is built, as the information area is later raised above the path
    // inside that bar.
    createInformationArea();

    createColumnView();
    createFileInfoView();
    createIconView();
    iconView_->setHidden(true);
    view()->addSubview(iconView_);
    createCoverFlowView();
    coverFlowView_->setHidden(true);
    createTableView();

    // Without a configuration the screen opens in the column view.
    const std::int64_t initial = config ? config->defaultFinderStyle() : kStyleColumns;
    styleSeg_->setSelectedSegmentIndex(initial);
    iconView_->setHidden(initial != kStyleIconGrid);
    listView_->setHidden(initial != kStyleList);
    columnView_->setHidden(initial != kStyleColumns);
    // The list and the icon grid get their content here. The page strip does not exist yet at this
    // point, which is fine because refreshView does not touch it.
    if (initial == kStyleList || initial == kStyleIconGrid) refreshView(currentLayer_);

    // Starts with height 0, which refreshStyle reads as "no strip shown"; updatePageTabBar at the
    // end of this method gives it a real height if the layer needs pages.
    pageBar_ = PageSelectScrollView::create(cg::Rect{0, 0, double(style.findViewWidth()), 0});
    // This constructor shares ownership with the controller's own shared pointer while pointing at
    // its delegate base. A separate shared pointer made from "this" would have its own count and
    // delete the controller a second time.
    pageBar_->setDelegatePageSelectScrollView(
        std::shared_ptr<PageSelectScrollViewDelegate>(weak_from_this().lock(), static_cast<PageSelectScrollViewDelegate*>(this)));
    view()->addSubview(pageBar_);
    // Built as the screen has always had it; nothing fills or shows it.
    pagePicker_ = std::make_shared<ui::PickerView>(cg::Rect{0, 64, 320, 216});

    // Needs the final tool bar frame and all its controls, so it runs last, followed by the page
    // strip.
    layoutToolBar(style);
    updatePageTabBar();
}

// Each control starts where the one before it ends, so they must be placed in this order. With a
// segment width of 200, a gap of 10 and a bar 44 high, all are 32 high; the style control spans 10
// to 210, the arrows 220 to 320, the sort button 330 to 410 and the offline button 420 to 480.
void FinderViewController::layoutToolBar(const FinderViewStyle& style) {
    const double h = toolBar_->frame().height() - 12;
    const double segment = double(style.segmentWidth());
    const double gap = double(style.intervalWidth());
    styleSeg_->setFrame({10, 6, segment, h});
    actionSeg_->setFrame({styleSeg_->frame().maxX() + gap, 6, double(style.segmentWidth() / 2), h});
    sortBtn_->setFrame({actionSeg_->frame().maxX() + gap, 6, segment * 0.4, h});
    if (browserOfflineBtn_) browserOfflineBtn_->setFrame({sortBtn_->frame().maxX() + gap, 6, segment * 0.3, h});
    resetOfflineBtnImage();
    layoutPasteButton();
}

void FinderViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    setAutomaticallyAdjustsScrollViewInsets(false);
}

void FinderViewController::viewDidAppear(bool animated) {
    VHViewController::viewDidAppear(animated);
    // The view can appear without a tool bar having been built; there is then nothing to raise.
    if (!toolBar_) return;
    for (const auto& control : {styleSeg_, actionSeg_, sortBtn_, browserOfflineBtn_})
        if (control) toolBar_->bringSubviewToFront(control);
    if (searchBar_) toolBar_->bringSubviewToFront(searchBar_);
    // The information area is raised after the path, so it ends up on top where the two overlap.
    bottomToolBar_->bringSubviewToFront(pathInfoScroll_);
    bottomToolBar_->bringSubviewToFront(statusBar_->informationArea());
}

double FinderViewController::rightButtonArrayLeft() const {
    return double(screenCurrentStyle().findViewWidth());
}

// Places the button from the right edge, with 13 points left free. With a view width of 768 and a
// segment width of 200 it is 100 wide and starts at 655. The height comes from the tool bar, so
// the bar's frame must be set first.
void FinderViewController::layoutPasteButton() {
    if (!pasteBtn_) return;
    const FinderViewStyle style = screenCurrentStyle();
    pasteBtn_->setFrame({rightButtonArrayLeft() - 13 - double(style.segmentWidth() / 2), 6,
                         double(style.segmentWidth() / 2), toolBar_->frame().height() - 12});
}

void FinderViewController::doManualWillAppear() {
    record("doManualWillAppear");
    // Dropping the file data must come before showAgain, which would otherwise draw the old
    // folders.
    resetFileData();
    showAgain();
}

void FinderViewController::doManualWillAppearFromTab() {
    // Back from another tab: the folders the person had open stay open (a sign-in resets them
    // through doManualWillAppear).
    record("doManualWillAppearFromTab");
    showAgain();
}

// The redraw comes first because it sorts the layers and brings currPage_ into range, and the
// updates after it read that state. refreshView asks for a tool bar update as well; the later
// request replaces its pending one, so only one delayed update remains.
void FinderViewController::showAgain() {
    refreshView(0);
    reSetOfflineBtn();
    updatePathBar();
    updateToolBar();
    updateSearchStatus();
    updatePageTabBar();
    updateStatusBar();
    layoutInformationArea();
    refreshAnimatingNotification();
}

void FinderViewController::reSetOfflineBtn() {
    record("reSetOfflineBtn");
    applyOfflineGrants();
}

// Lays everything out again for the current style, for instance after the width has changed. It
// moves existing views and builds none, so it returns early if loadView has not run.
void FinderViewController::refreshStyle() {
    record("refreshStyle");
    if (!toolBar_) return;
    const FinderViewStyle style = screenCurrentStyle();
    const double top = kScreenTop + double(style.toolBarHeight());
    const double width = double(style.findViewWidth());
    const double height = double(style.findViewHeight());
    // The bar gets its frame before layoutToolBar, which derives the height of the controls from
    // it.
    toolBar_->setFrame({0, kScreenTop, width, double(style.toolBarHeight())});
    layoutToolBar(style);
    bottomToolBar_->setFrame({0, double(style.bottomToolBarTop()) + kScreenTop, width, 44});
    pathInfoScroll_->setFrame({0, 0, width - 10, 44});
    layoutInformationArea();
    columnView_->setFrame({0, top, width, height});
    // Only the height follows the style; each column keeps its position and its own width.
    for (const auto& table : folderTable_) {
        table->setFrame({table->frame().origin.x, table->frame().origin.y, table->frame().width(), height});
        table->setRowHeight(double(style.columnViewRowHeight()));
        table->reloadData();
    }
    for (const auto& bar : barTable_) bar->setFrame({bar->frame().origin.x, bar->frame().origin.y, kBarWidth, height});
    // The empty columns at the end follow the new width.
    fitTrailingFillerColumn();
    // Measured after the trailing columns have been fitted, since they are part of the content
    // width.
    if (!barTable_.empty()) columnView_->setContentSize({columnContentWidth(), columnView_->frame().height()});
    showWorkingColumnWhole();
    iconView_->setFrame({0, top, width, height - 40});
    refreshCoverFlowView();
    if (!coverFlowView_->isHidden()) refreshView(currentLayer_);
    // The strip's height serves as the record of whether pages are in use, as updatePageTabBar
    // left it. The strip is 40 high and the bottom bar starts 64 below bottomToolBarTop, so an
    // offset of 24 puts the strip directly above the bar: with a top of 900 it runs from 924 to
    // 964.
    if (pageBar_->frame().height() > 0 && !pageBar_->isHidden()) {
        listView_->setFrame({0, top, width, height - 40});
        pageBar_->setFrame({0, double(style.bottomToolBarTop()) + 24, width, 40});
    } else {
        listView_->setFrame({0, top, width, height});
        pageBar_->setFrame({0, double(style.bottomToolBarTop()) + kScreenTop, width, 0});
    }
    if (!listView_->isHidden()) listView_->reloadRowsAtIndexPaths(listView_->indexPathsForVisibleRows(), ui::TableViewRowAnimation::None);
    pageBar_->refreshView();
    layoutSearchArea();
}

// The hidden flags are set before the redraw because refreshView fills only the views that are
// visible. An index outside the four styles, such as -1, leaves the visible view as it is.
void FinderViewController::selectView() {
    const std::int64_t index = displayStyle();
    if (index >= kStyleIconGrid && index <= kStyleCoverFlow) {
        iconView_->setHidden(index != kStyleIconGrid);
        listView_->setHidden(index != kStyleList);
        columnView_->setHidden(index != kStyleColumns);
        coverFlowView_->setHidden(index != kStyleCoverFlow);
        if (index == kStyleCoverFlow) refreshCoverFlowView();
        if (index == kStyleColumns) {
            // The two lists can differ in length, so only the columns present in both are
            // reloaded.
            const std::size_t n = std::min(selectPath_.size(), folderTable_.size());
            for (std::size_t i = 0; i < n; ++i) folderTable_[i]->reloadData();
        }
    }
    updatePageTabBar();
    refreshView(static_cast<std::int64_t>(selectPath_.size()));
}

void FinderViewController::refreshView(std::int64_t firstColumn) {
    // A full redraw replaces a pending light refresh.
    ns::DelayedPerform::cancelPrevious(this, "refreshView", ns::Value());
    // No layer is open, so there is nothing to draw. The refresh still counts as done.
    if (currentLayer_ < 0) {
        refreshViewDone_ = true;
        return;
    }
    // Re-sort every layer that is no longer in its order (entries added, replaced or changed, the
    // sort type or the shown names changed); a layer keeps its selected entry at that entry's new row.
    const std::int64_t sortType = currentSortType();
    // Keeps one order stamp for each layer. A layer whose stamp still holds is skipped, so a
    // redraw without changes does not sort again.
    layerOrders_.resize(fileInfoTable_.size());
    for (std::size_t i = 0; i < fileInfoTable_.size(); ++i) {
        Layer& layer = fileInfoTable_[i];
        if (layerOrders_[i].holdsFor(layer, sortType)) continue;
        // The selected entry has to be fetched before sorting, while the stored row still points
        // at it. Afterwards it is looked up by identity: if the sort moves it from row 2 to row 5,
        // selectPath_ becomes 5.
        Entry selected = i < selectPath_.size() ? fileAtLayer(static_cast<std::int64_t>(i), selectPath_[i]) : nullptr;
        layerOrders_[i] = sortFileInfosStamped(layer, sortType);
        ++redrawSorts_;
        if (selected) {
            const auto at = std::find(layer.begin(), layer.end(), selected);
            selectPath_[i] = static_cast<std::int64_t>(at - layer.begin());
        }
    }
    // Clamp the page.
    const std::int64_t n = currentLayer_ < static_cast<std::int64_t>(fileInfoTable_.size())
                               ? static_cast<std::int64_t>(fileInfoTable_[static_cast<std::size_t>(currentLayer_)].size())
                               : 0;
    // Rounds up, so a partly filled page counts. If a page held 100 entries, 250 entries would
    // give 3 pages, and a current page of 3 would drop to 2. An empty layer gives 0 pages and
    // first -1, which the next test lifts to 0.
    const std::int64_t pages = (n + kEntriesPerPage - 1) / kEntriesPerPage;
    if (currPage_ >= pages) currPage_ = pages - 1;
    if (currPage_ < 0) currPage_ = 0;
    // Thumbnails of the page shown.
    lastThumbnailRequest_.clear();
    // Stops at the end of the page or of the layer, whichever comes first. With no entries the
    // loop does not run, so the layer index is not used when it is out of range.
    for (std::int64_t i = currPage_ * kEntriesPerPage; i < std::min(n, currPage_ * kEntriesPerPage + kEntriesPerPage); ++i)
        lastThumbnailRequest_.push_back(fileInfoTable_[static_cast<std::size_t>(currentLayer_)][static_cast<std::size_t>(i)]);
    startDownloadThumbnail(lastThumbnailRequest_);

    // Hidden views are left alone; selectView redraws after it has made one visible.
    if (launcherView_ && !launcherView_->isHidden()) launcherView_->reloadData();
    if (listView_ && !listView_->isHidden()) reloadListDisplay();
    if (columnView_ && !columnView_->isHidden()) refreshColumns(firstColumn);
    if (coverFlowView_ && !coverFlowView_->isHidden()) showPageAsCovers();
    updateToolBar();
    refreshViewDone_ = true;
}

// Identifies what the list shows by layer, folder and page, for example "2|/FOLDER/Photos|0".
// Layer 0 leaves the folder part empty. As the page is included, every page remembers its own
// scroll offset.
std::string FinderViewController::listFolderKey() const {
    const std::string folder = currentLayer_ > 0 && currentDirInfo_ ? currentDirInfo_->uk().value_or("") : std::string();
    return std::to_string(currentLayer_) + "|" + folder + "|" + std::to_string(currPage_);
}

void FinderViewController::reloadListDisplay() {
    const std::string key = listFolderKey();
    const bool otherFolder = key != listShownKey_;
    // The old offset is saved before reloadData, since reloading may move it. An empty key means
    // that nothing has been shown yet, so there is nothing to save.
    if (otherFolder && !listShownKey_.empty()) listOffsets_[listShownKey_] = listView_->contentOffset().y;
    listView_->reloadData();
    // The rows may now end above the old offset: it never stays past the end.
    double y = listView_->contentOffset().y;
    if (otherFolder) {
        // When the list is to open at the top, the remembered offset is forgotten, and the lookup
        // below then falls back to the start of the content.
        if (listOpensAtTop_) listOffsets_.erase(key);
        const auto kept = listOffsets_.find(key);
        y = kept != listOffsets_.end() ? kept->second : listView_->contentOffsetRange().origin.y;
    }
    // A remembered offset may be too large by now. If 300 was kept but the shorter list can scroll
    // only to 120, the result is 120.
    const cg::Point target = listView_->clampedContentOffset({listView_->contentOffset().x, y});
    if (target != listView_->contentOffset()) listView_->setContentOffset(target, false);
    // Set last, because the comparison and the saving above need the key of the folder shown
    // before.
    listShownKey_ = key;
}

void FinderViewController::updateToolBar() {
    record("updateToolBar");
    doUpdateToolBar();
    // The second update 0.5 s later; a newer request replaces a pending one.
    ns::DelayedPerform::cancelPrevious(this, "updateToolBarOnMainThread", ns::Value());
    // The delayed call holds only a weak reference, so it neither keeps the controller alive nor
    // runs once the controller is gone.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    ns::DelayedPerform::performAfter(this, "updateToolBarOnMainThread", ns::Value(), kToolBarSecondUpdateDelay, [weak] {
        if (auto self = std::dynamic_pointer_cast<FinderViewController>(weak.lock())) self->updateToolBarOnMainThread();
    });
}

// Calls doUpdateToolBar and not updateToolBar, which would schedule another delayed call each time
// and never come to rest.
void FinderViewController::updateToolBarOnMainThread() {
    ++delayedToolBarUpdates_;
    doUpdateToolBar();
}

void FinderViewController::doUpdateToolBar() {
    // Whether the button is enabled follows canPasteInDir for the open folder, so a change of
    // folder, clipboard or network shows only after an update.
    if (pasteBtn_) pasteBtn_->setEnabled(canPasteInDir(currentDirInfo_));
    showPasteBtn();
    if (sortBtn_) sortBtn_->setEnabled(sortBtnEnable());
}

// Decides whether the layer needs a page strip and divides the height between list and strip. The
// frame height it leaves is what refreshStyle later relies on. Without a strip or a valid layer
// nothing changes.
void FinderViewController::updatePageTabBar() {
    if (!pageBar_ || currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return;
    const FinderViewStyle style = screenCurrentStyle();
    const double width = double(style.findViewWidth());
    const double top = kScreenTop + double(style.toolBarHeight());
    const auto n = static_cast<std::int64_t>(fileInfoTable_[static_cast<std::size_t>(currentLayer_)].size());
    // Everything fits on one page: the list takes the full height and the strip shrinks to 0 and
    // goes to the back.
    if (n <= kEntriesPerPage) {
        listView_->setFrame({0, top, width, double(style.findViewHeight())});
        pageBar_->setFrame({0, double(style.bottomToolBarTop()) + kScreenTop, width, 0});
        view()->sendSubviewToBack(pageBar_);
        return;
    }
    listView_->setFrame({0, top, width, double(style.findViewHeight()) - 40});
    pageBar_->setFrame({0, double(style.bottomToolBarTop()) + 24, width, 40});
    view()->bringSubviewToFront(pageBar_);
    // The column style shows no strip, so the frame just set is collapsed again. The titles are
    // still filled in below.
    if (displayStyle() == kStyleColumns) {
        pageBar_->setFrame({0, double(style.toolBarHeight() + style.findViewHeight()) + 64, width, 0});
        view()->sendSubviewToBack(pageBar_);
    }
    const std::int64_t pages = (n + kEntriesPerPage - 1) / kEntriesPerPage;
    std::vector<std::string> titles;
    // Titles count from 1 while currPage_ counts from 0, so page 0 is shown as the first title.
    for (std::int64_t p = 1; p <= pages; ++p) titles.push_back(ns::localizedFormat("custom_page_number", p));
    if (currPage_ >= pages) currPage_ = std::max<std::int64_t>(pages - 1, 0);
    // The titles are set before the selection, because the index refers to them, and the strip is
    // redrawn once both are in place.
    pageBar_->setTabItems(titles);
    pageBar_->setSelectedTabIndex(currPage_);
    pageBar_->refreshView();
}

// The tab index is used directly as the zero-based page. refreshView brings it into range,
// requests that page's thumbnails and, as the list key contains the page, restores that page's
// scroll offset.
void FinderViewController::pageSelectScrollViewClicked() {
    currPage_ = pageBar_->selectedTabIndex();
    refreshView(currentLayer_);
}
