// The list and column displays: rows per page and per column, plain rows, taps through the layer
// tap, the column bookkeeping of the redraw, bar dragging and the automatic widening for long
// names, and the long presses handed to the long-touch menu.
#include <algorithm>

#include "Classes/browser/FinderViewController.h"
#include "Classes/frame/VHFolderListCell.h"
#include "Classes/browser/VHFolderListColumnViewCell.h"
#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/data/AppDelegateShared.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"
#include "platform/graphics/Color.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Touch.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/LongPressGestureRecognizer.h"
#include "platform/uikit/scrolling/ScrollView.h"
#include "platform/uikit/scrolling/TableView.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr double kDisplaysTop = 64;

FinderViewStyle displaysCurrentStyle() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return style ? *style : FinderViewStyle(FinderViewStyle::kBesideLeftColumn);
}

std::shared_ptr<ui::LongPressGestureRecognizer> longPress(std::function<void(ui::GestureRecognizer&)> action) {
    auto recognizer = std::make_shared<ui::LongPressGestureRecognizer>(std::move(action));
    recognizer->setMinimumPressDuration(FinderViewController::kLongPressDuration);
    return recognizer;
}

}  // namespace

void FinderViewController::createTableView() {
    const FinderViewStyle style = displaysCurrentStyle();
    listView_ = std::make_shared<ui::TableView>(cg::Rect{0, kDisplaysTop + double(style.toolBarHeight()),
                                                         double(style.findViewWidth()),
                                                         double(style.findViewHeight())});
    listView_->setSeparatorInset({0, 20, 0, 0});
    // The tables belong to this screen's view, so the screen outlives every call.
    listView_->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    listView_->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    view()->addSubview(listView_);
    listView_->addGestureRecognizer(longPress([this](ui::GestureRecognizer& r) { handleLongPressListView(r); }));
}

void FinderViewController::createColumnView() {
    const FinderViewStyle style = displaysCurrentStyle();
    columnView_ = std::make_shared<ui::ScrollView>(cg::Rect{0, kDisplaysTop + double(style.toolBarHeight()),
                                                            double(style.findViewWidth()),
                                                            double(style.findViewHeight())});
    columnView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
    columnView_->setBackgroundColor(ui::Color::white());
    view()->addSubview(columnView_);
    const std::int64_t minimum = style.findViewWidth() / static_cast<std::int64_t>(kColumnWidth + kBarWidth);
    for (std::int64_t i = 0; i < minimum; ++i) addBar();
    columnView_->setContentSize({barTable_.back()->frame().origin.x + 100, columnView_->frame().height()});
}

bool FinderViewController::addBar() {
    const FinderViewStyle style = displaysCurrentStyle();
    const double x = barTable_.empty() ? 0 : barTable_.back()->frame().maxX();
    const double h = double(style.findViewHeight());
    auto table = std::make_shared<ui::TableView>(cg::Rect{x, 0, kColumnWidth, h});
    table->setRowHeight(double(style.columnViewRowHeight()));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDataSource(static_cast<ui::TableViewDataSource*>(this));
    table->setDelegate(static_cast<ui::TableViewDelegate*>(this));
    table->addGestureRecognizer(longPress([this](ui::GestureRecognizer& r) { handleLongPressColumnView(r); }));
    columnView_->addSubview(table);
    folderTable_.push_back(table);

    auto bar = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    bar->setFrame({x + kColumnWidth, 0, kBarWidth, h});
    bar->setBackgroundImage(ui::Image::named("bar"), ui::ControlStates::Normal);
    bar->addTarget(this, [this](ui::Control& sender, ui::Event* event) { draggedOut(static_cast<ui::Button&>(sender), event); },
                   ui::ControlEvent::TouchDragInside | ui::ControlEvent::TouchDragOutside, "draggedOut:withEvent:");
    columnView_->addSubview(bar);
    barTable_.push_back(bar);
    return true;
}

const FinderViewController::Layer* FinderViewController::findFileInfo(const ui::TableView& table,
                                                                       std::int64_t* tableIndex) const {
    if (tableIndex) *tableIndex = 0;
    for (std::size_t i = 0; i < folderTable_.size(); ++i) {
        if (folderTable_[i].get() != &table) continue;
        if (tableIndex) *tableIndex = static_cast<std::int64_t>(i);
        return i < fileInfoTable_.size() ? &fileInfoTable_[i] : nullptr;
    }
    return nullptr;
}

long FinderViewController::numberOfRowsInSection(ui::TableView& tableView, long section) {
    (void)section;
    if (&tableView == listView_.get()) {
        if (currentLayer_ < 0 || currentLayer_ >= static_cast<std::int64_t>(fileInfoTable_.size())) return 0;
        const auto n = static_cast<std::int64_t>(fileInfoTable_[static_cast<std::size_t>(currentLayer_)].size());
        return static_cast<long>(std::clamp<std::int64_t>(n - kEntriesPerPage * currPage_, 0, kEntriesPerPage));
    }
    std::int64_t index = 0;
    const Layer* layer = findFileInfo(tableView, &index);
    if (!layer || index > currentLayer_) return 0;
    return static_cast<long>(layer->size());
}


std::shared_ptr<ui::TableViewCell> FinderViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                               const ui::IndexPath& indexPath) {
    if (&tableView == listView_.get()) {
        const std::int64_t row = currPage_ * kEntriesPerPage + indexPath.row;
        const bool selected = currentFileInfo_ && row == currentLayerSelection();
        return VHFolderListCell::folderListCellFromTableView(tableView, fileAtLayer(currentLayer_, row), currentDirInfo_,
                                                             selected);
    }
    std::int64_t index = 0;
    const Layer* layer = findFileInfo(tableView, &index);
    Entry entry = layer && indexPath.row < static_cast<long>(layer->size()) ? (*layer)[static_cast<std::size_t>(indexPath.row)]
                                                                            : nullptr;
    return VHFolderListColumnViewCell::folderListCellFromTableView(&tableView, entry, currentDirInfo_,
                                                                   displaysCurrentStyle());
}

std::optional<double> FinderViewController::heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    if (&tableView == listView_.get())
        return VHFolderListCell::folderListCellHeight(fileAtLayer(currentLayer_, currPage_ * kEntriesPerPage + indexPath.row));
    return tableView.rowHeight();
}

void FinderViewController::willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) {
    if (&tableView == listView_.get()) return;
    std::int64_t i = 0;
    if (!findFileInfo(tableView, &i) && i == 0 && (folderTable_.empty() || folderTable_[0].get() != &tableView)) return;
    cell.setBackgroundColor(ui::Color::white());
    const bool highlight = i < currentLayer_ || currentFileInfo_;
    if (highlight && i < static_cast<std::int64_t>(selectPath_.size()) && selectPath_[static_cast<std::size_t>(i)] == indexPath.row)
        cell.setBackgroundColor(ui::Color::lightGray());
    // Widen the column to show the name, a name counting at most 16 line heights.
    auto* row = dynamic_cast<VHFolderListColumnViewCell*>(&cell);
    auto label = row ? row->labName() : nullptr;
    if (!label || label->text().empty()) return;
    const cg::Size size = ui::sizeWithFont(label->text(), label->font());
    auto shared = commonAppDelegate::object();
    const double extra = shared && shared->hideFlag() ? 122 : 84;
    const float d = static_cast<float>(std::min(size.width, 16 * size.height) - cell.frame().width() + extra);
    if (d > 0) columnExpansionHorizonByDiffValue(i, d);
}

void FinderViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    isTurnOffFromTime();
    auto config = commonAppDelegate::config();
    auto manager = commonAppDelegate::calDataManger();
    if (config && !config->enableNewOfflineFunction() && manager && manager->loginStatus() != 1) return;
    if (&tableView == listView_.get()) {
        listOpensAtTop_ = true;
        selectEntryAtRow(currPage_ * kEntriesPerPage + indexPath.row);
        listOpensAtTop_ = false;
        return;
    }
    std::int64_t i = 0;
    const Layer* layer = findFileInfo(tableView, &i);
    if (!layer || indexPath.row >= static_cast<long>(layer->size())) return;
    updateFileDataForSelectLayer(i, indexPath.row, true, false);
    // A folder shortcut leads into its folder, as in the other displays, rather than showing its
    // information pane.
    if (currentFileInfo_ && currentFileInfo_->isShortCutOfFolder() &&
        currentFileInfo_->fileExt() == fileInformation::kFileExtShortCut) {
        tableView.reloadData();
        openSelectedFile();
        return;
    }
    if (i + 1 < static_cast<std::int64_t>(folderTable_.size()))
        columnExpansionHorizonByDiffValue(i + 1, 200 - folderTable_[static_cast<std::size_t>(i + 1)]->frame().width());
    tableView.reloadData();
    updatePageTabBar();
    refreshView(i + 1);
}

void FinderViewController::openSelectedFile() {
    const Entry& file = currentFileInfo_;
    if (!file) return;
    requestOpenFile(file, needsAutomaticLock(file));
}

namespace {

// Column `k` of the column display became `change` wider: its bar and every column and bar after
// it move right by as much.
void shiftColumnsAfter(const std::vector<std::shared_ptr<ui::TableView>>& columns,
                       const std::vector<std::shared_ptr<ui::Button>>& bars, std::size_t k, double change) {
    for (std::size_t b = k; b < bars.size(); ++b) {
        const cg::Rect f = bars[b]->frame();
        bars[b]->setFrame({f.origin.x + change, f.origin.y, f.width(), f.height()});
    }
    for (std::size_t t = k + 1; t < columns.size(); ++t) {
        const cg::Rect f = columns[t]->frame();
        columns[t]->setFrame({f.origin.x + change, f.origin.y, f.width(), f.height()});
    }
}

}  // namespace

void FinderViewController::columnExpansionHorizonByDiffValue(std::int64_t column, double change) {
    if (column < 0 || column >= static_cast<std::int64_t>(folderTable_.size())) return;
    const auto i = static_cast<std::size_t>(column);
    cg::Rect r = folderTable_[i]->frame();
    r = {r.origin.x, r.origin.y, r.width() + change, r.height()};
    if (r.width() < kMinimumColumnWidth) return;
    folderTable_[i]->setFrame(r);
    shiftColumnsAfter(folderTable_, barTable_, i, change);
    fitTrailingFillerColumn();
    columnView_->setContentSize({columnContentWidth(), columnView_->frame().height()});
}

void FinderViewController::fitTrailingFillerColumn() {
    // The columns after the listed layers list nothing and only fill the display: pushed past
    // the right edge by a wider column before them, they give up width, the last first and each
    // down to the narrowest column, and where that is not enough the last ones are not shown,
    // so that no column or bar is cut at the right edge. A column that holds the information
    // pane keeps its width.
    if (folderTable_.empty() || barTable_.size() != folderTable_.size() || !columnView_) return;
    for (std::size_t k = 0; k < folderTable_.size(); ++k) {
        folderTable_[k]->setHidden(false);
        barTable_[k]->setHidden(false);
    }
    // In use: a column per listed layer, and after them the information pane's while a file is
    // selected (the pane may not be in it yet).
    const Entry selected = getCurrentFileInformation();
    const std::size_t listed = fileInfoTable_.size() + (selected && !selected->isFolder() ? 1 : 0);
    const auto holdsPane = [this](std::size_t k) {
        return fileInfoView_ && fileInfoView_->superview().get() == folderTable_[k].get();
    };
    const double edge = columnView_->contentOffset().x + columnShownWidth();
    const auto widen = [this](std::size_t k, double change) {
        const cg::Rect r = folderTable_[k]->frame();
        folderTable_[k]->setFrame({r.origin.x, r.origin.y, r.width() + change, r.height()});
        shiftColumnsAfter(folderTable_, barTable_, k, change);
    };
    // Width given up earlier comes back where there is room again (a wider display).
    for (std::size_t k = listed; k < folderTable_.size(); ++k) {
        const double room = edge - barTable_.back()->frame().maxX();
        const double missing = kColumnWidth - folderTable_[k]->frame().width();
        if (room <= 0) break;
        if (missing > 0 && !holdsPane(k)) widen(k, std::min(missing, room));
    }
    double overflow = barTable_.back()->frame().maxX() - edge;
    for (std::size_t k = folderTable_.size(); overflow > 0 && k-- > listed;) {
        if (holdsPane(k)) return;
        const double width = folderTable_[k]->frame().width();
        const double change = std::max(kMinimumColumnWidth, width - overflow) - width;
        if (change >= 0) continue;
        widen(k, change);
        overflow += change;
    }
    for (std::size_t k = folderTable_.size(); k-- > std::max<std::size_t>(listed, 1) && !holdsPane(k);) {
        if (barTable_[k]->frame().maxX() <= edge) break;
        folderTable_[k]->setHidden(true);
        barTable_[k]->setHidden(true);
    }
}

double FinderViewController::columnShownWidth() const {
    // A picker in a sheet narrower than the display cuts the view at the sheet's edge.
    double shown = columnView_->frame().width();
    if (auto holder = columnView_->superview()) shown = std::min(shown, holder->bounds().width() - columnView_->frame().minX());
    return shown;
}

double FinderViewController::columnContentWidth() const {
    // To the last column shown, and 100 points more.
    for (std::size_t k = barTable_.size(); k-- > 0;)
        if (!barTable_[k]->isHidden()) return barTable_[k]->frame().origin.x + 100;
    return barTable_.empty() ? 0 : barTable_.back()->frame().origin.x + 100;
}

void FinderViewController::draggedOut(ui::Button& bar, ui::Event* event) {
    if (!event || event->allTouches().empty()) return;
    const cg::Point p = (*event->allTouches().begin())->locationInView(columnView_.get());
    if (p.y < 500) return;
    for (std::size_t i = 0; i < barTable_.size(); ++i) {
        if (barTable_[i].get() != &bar) continue;
        columnExpansionHorizonByDiffValue(static_cast<std::int64_t>(i), p.x - bar.center().x);
        return;
    }
}

void FinderViewController::refreshColumns(std::int64_t firstColumn) {
    const FinderViewStyle style = displaysCurrentStyle();
    const auto layers = static_cast<std::int64_t>(fileInfoTable_.size());
    const std::int64_t c = currentLayer_;
    const std::int64_t minimum = style.findViewWidth() / static_cast<std::int64_t>(kColumnWidth + kBarWidth);
    auto removeLast = [this](std::int64_t count) {
        for (std::int64_t k = 0; k < count; ++k) {
            folderTable_.back()->removeFromSuperview();
            folderTable_.pop_back();
            barTable_.back()->removeFromSuperview();
            barTable_.pop_back();
        }
    };
    auto reloadFrom = [this](std::int64_t f) {
        for (std::size_t t = static_cast<std::size_t>(std::max<std::int64_t>(f, 0)); t < folderTable_.size(); ++t)
            folderTable_[t]->reloadData();
    };
    Entry selected = getCurrentFileInformation();
    const auto n = static_cast<std::int64_t>(folderTable_.size());
    if (!selected || selected->isFolder()) {
        fileInfoView_->setHidden(true);
        fileInfoView_->removeFromSuperview();
        std::int64_t appended = 0;
        if (c + 1 > n) {
            for (; appended < c + 1 - n; ++appended) addBar();
        } else {
            removeLast(std::max<std::int64_t>(n - std::max(c + 1, minimum), 0));
        }
        reloadFrom(firstColumn);
        fitTrailingFillerColumn();
        columnView_->setContentSize({columnContentWidth(), columnView_->frame().height()});
        if (appended > 0) {
            const cg::Point o = columnView_->contentOffset();
            columnView_->setContentOffset({o.x + 175.0 * double(appended), o.y}, false);
        }
        if (appended > 0 ||
            (!columnView_->isTracking() && !columnView_->isDecelerating() && !columnView_->isAnimatingScroll())) {
            // The open folder's column comes whole into view: back to a shallower layer (the
            // roots after a new sign-in) an offset left where the deeper columns were showed
            // empty columns only; a deeper folder opened into a column the display already had
            // (it keeps at least four), or one pushed right by wider columns before it, lay cut
            // at the right edge.
            columnView_->bringOffsetBackWithinContent();
            showWorkingColumnWhole();
        }
        return;
    }
    bool scroll = false;
    if (layers >= n) {
        for (std::int64_t k = 0; k < layers - n + 1; ++k) addBar();
        scroll = true;
    } else {
        removeLast(std::max<std::int64_t>(n - std::max(layers + 1, minimum), 0));
    }
    reloadFrom(firstColumn);
    // The pane's column, while the columns still have it: screen code run from here on (a table's
    // reload, the pane's fill) may have laid out other columns meanwhile, which then show them.
    const auto pane = static_cast<std::size_t>(layers);
    const auto paneColumnGone = [this, pane] { return pane >= folderTable_.size() || pane >= barTable_.size(); };
    if (paneColumnGone()) return;
    if (folderTable_[pane]->frame().width() < 200) {
        columnExpansionHorizonByDiffValue(layers, 200 - folderTable_[pane]->frame().width());
        scroll = true;
    }
    fillFileInfoView(selected);
    if (paneColumnGone()) return;
    fileInfoView_->setFrame({0, 0, folderTable_[pane]->frame().width(), fileInfoView_->frame().height()});
    folderTable_[pane]->addSubview(fileInfoView_);
    fileInfoView_->setHidden(false);
    fitTrailingFillerColumn();
    columnView_->setContentSize({columnContentWidth(), columnView_->frame().height()});
    // Towards the right end when columns were added or widened, and always far enough that the
    // pane shows whole (a pane beyond the right edge showed its labels cut).
    const double width = columnView_->frame().width();
    const double x = scroll ? columnView_->contentSize().width - width : columnView_->contentOffset().x;
    const cg::Point target =
        columnView_->clampedContentOffset({offsetShowingColumnWhole(pane, x), columnView_->contentOffset().y});
    if (target != columnView_->contentOffset()) columnView_->setContentOffset(target, true);
}

double FinderViewController::offsetShowingColumnWhole(std::size_t column, double x) const {
    const double width = columnShownWidth();
    const double end = barTable_[column]->frame().maxX();
    if (end > x + width) x = end - width;
    const double left = folderTable_[column]->frame().minX();
    if (left < x) x = left;
    return x;
}

void FinderViewController::showWorkingColumnWhole() {
    if (!columnView_ || columnView_->isHidden() || folderTable_.empty() || barTable_.size() != folderTable_.size())
        return;
    // The information pane's column while a file is selected, else the open folder's.
    std::optional<std::size_t> column;
    if (fileInfoView_ && !fileInfoView_->isHidden()) {
        for (std::size_t k = 0; k < folderTable_.size(); ++k)
            if (fileInfoView_->superview().get() == folderTable_[k].get()) column = k;
    }
    if (!column && currentLayer_ >= 0 && currentLayer_ < static_cast<std::int64_t>(folderTable_.size()))
        column = static_cast<std::size_t>(currentLayer_);
    if (!column) return;
    const cg::Point at = columnView_->contentOffset();
    const cg::Point target = columnView_->clampedContentOffset({offsetShowingColumnWhole(*column, at.x), at.y});
    if (target != at) columnView_->setContentOffset(target, false);
}

void FinderViewController::handleLongPressListView(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    auto path = listView_->indexPathForRowAtPoint(recognizer.locationInView(listView_.get()));
    if (!path) return;
    if (Entry entry = fileAtLayer(currentLayer_, path->row + currPage_ * kEntriesPerPage)) openLongTouch(entry);
}

void FinderViewController::handleLongPressColumnView(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    auto table = std::dynamic_pointer_cast<ui::TableView>(recognizer.view() ? recognizer.view()->sharedView() : nullptr);
    if (!table) return;
    auto path = table->indexPathForRowAtPoint(recognizer.locationInView(table.get()));
    if (!path) return;
    std::int64_t index = 0;
    if (!findFileInfo(*table, &index)) return;
    Entry entry = fileAtLayer(index, path->row);
    // Files in the column display get no menu.
    if (entry && !entry->isFile()) openLongTouch(entry);
}
