/*
 * Keeps a table of memo records in step with one folder and passes taps on its rows to the memo
 * opener or an option sheet. Listing and searching take the same path: the main thread starts a
 * cancellable overlay and copies its inputs, a background task makes the request, and a second hop
 * to the main thread ends the overlay and swaps the rows through replaceRows. Readers of the rows
 * work on a copy or under dataLock_. A tap or an option button first stores the record in
 * currentFile_, which the open and delete steps then use without taking a parameter. Subclasses
 * decide what the option sheet and the delete confirmation do, by overriding actionSheetTag and
 * alertViewTag.
 */
#include "Classes/memo/MemoListViewController.h"

#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/BinderListRules.h"
#include "Classes/memo/BinderViews.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/PushedScreenSlot.h"
#include "CloudServiceSDK/CloudService/CloudServiceResultCodes.h"
#include "CloudServiceSDK/CloudService/NSStringExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controllers/Screen.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

// Gives an empty string when there is no calendar manager or no current binder, so callers can use
// the result without a check.
std::string memoListBinderName() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->currentBinderName().value_or("") : std::string();
}

// Falls back to the path as given when it can't be escaped, so a request still has a path to work
// with.
std::string escapedMemoPath(const std::string& path) { return Path::urlPathFromPath(path).value_or(path); }

// One slot serves the lists of the whole process. As a function-local static it is built at its
// first use, so the factory can be installed before any list exists.
PushedScreenSlot& formerMemoScreen() {
    static PushedScreenSlot slot;
    return slot;
}

}  // namespace

MemoListViewController::MemoListViewController() {
    // The path is fixed here, for the binder and month current at construction. A refresh reads
    // homeDirPath_ again but doesn't compute it anew, so after a change of binder or month
    // setHomeDirPath must be called before refreshDataBackGroud.
    homeDirPath_ = currentMonthPath();
    setTitle(ns::localizedString("binder_title_notes"));
}

MemoListViewController::~MemoListViewController() = default;

std::string MemoListViewController::currentMonthPath() {
    // The path is built unescaped. refreshDataBackGroud escapes it just before the request, so a
    // path handed to setHomeDirPath must be unescaped too, or it would be escaped twice.
    return ns::format("/MEMOCAT/.MEMO./%@/%@", memoListBinderName(), Path::partialCurrentMouthPathFromDate());
}

double MemoListViewController::columnWidth() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentBinderViewStyle() : nullptr;
    // Without a manager or a current style the width of style 0 is used, so the layout gets a
    // width in either case.
    return style ? double(style->binderViewWidth()) : double(BinderViewStyle(0).binderViewWidth());
}

std::shared_ptr<MemoListViewController> MemoListViewController::selfPointer() {
    // Needs a list that a shared_ptr already owns, so it can't be used in the constructor. The
    // wiring that needs it is done from loadView on.
    return std::static_pointer_cast<MemoListViewController>(sharedController());
}

void MemoListViewController::loadView() {
    VHViewController::loadView();
    auto self = selfPointer();
    // The closures held by the bar item and the buttons take the list weakly. A strong pointer
    // would make a cycle, list to button to closure to list, and the list would never be freed.
    std::weak_ptr<MemoListViewController> weak = self;
    const double width = columnWidth();

    auto search = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->doSearch();
    });
    search->setTintColor(appTintColor());
    navigationItem()->setRightBarButtonItem(search);

    // The header is 44 high: the title takes 0 to 22, the button 22 to 44, and the line sits at
    // 43. The table starts at y 44 and the search bar covers the same 44, so a new height has to
    // be changed in all of these places.
    headerView_ = BinderDefaulteHeader::make(cg::Rect{0, 0, width, 44});
    headerView_->binderDefaultTitle()->setText(memoListBinderName());
    headerView_->binderDefaultBtn()->setTitle(
        ns::format("%@ %@", ns::localizedString("binder_new_note"), ns::localizedString("greater_than")),
        ui::ControlStates::Normal);
    headerView_->binderDefaultBtn()->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    headerView_->binderDefaultTitle()->setFrame({15, 0, width - 15, 22});
    headerView_->binderDefaultBtn()->setFrame({15, 22, width - 15, 22});
    headerView_->lineLabel()->setFrame({0, 43, kHeaderLineWidth, 1});
    view()->addSubview(headerView_);

    tableView_ = std::make_shared<ui::TableView>(cg::Rect{0, 44, width, kTableHeight}, ui::TableViewStyle::Plain);
    tableView_->setRowHeight(kRowHeight);
    tableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(tableView_);
    // Must come after tableView_ is made: addTableFooter returns without doing anything while
    // there is no table.
    addTableFooter();
}

void MemoListViewController::addTableFooter() {
    if (!tableView_) return;
    // The footer spans the whole screen width, unlike the header and the table, which use
    // columnWidth().
    const double screenWidth = ui::Screen::main().bounds().width();
    auto footer = std::make_shared<ui::View>(cg::Rect{0, 0, screenWidth, 44});
    footer->setBackgroundColor(ui::Color::clear());
    // The lines take the first and last point of the 44-high footer (0 and 43), and the button
    // fills the 42 points between them, from 1 to 43.
    for (double y : {0.0, 43.0}) {
        auto line = std::make_shared<ui::Label>(cg::Rect{0, y, screenWidth, 1});
        line->setBackgroundColor(ui::Color::gray());
        line->setAlpha(0.5);
        footer->addSubview(line);
    }
    formerMemoButton_ = std::make_shared<ui::Button>(cg::Rect{15, 1, screenWidth - 15, 42});
    formerMemoButton_->setBackgroundColor(ui::Color::clear());
    formerMemoButton_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    formerMemoButton_->setTitle(ns::localizedString("get_former_memo"), ui::ControlStates::Normal);
    formerMemoButton_->titleLabel()->setFont(ui::Font::systemFont(14));
    formerMemoButton_->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    std::weak_ptr<MemoListViewController> weak = selfPointer();
    formerMemoButton_->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->getFormerMemo();
        },
        ui::ControlEvent::TouchUpInside, "getFormerMemo");
    footer->addSubview(formerMemoButton_);
    tableView_->setTableFooterView(footer);
}

void MemoListViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

MemoListViewController::Records MemoListViewController::dataArray() const {
    // The lock covers the copying of the vector only. The copy shares its records with the list,
    // but its size can't change, so a caller can check an index and then use it on the same copy.
    std::lock_guard lock(dataLock_);
    return dataArray_;
}

void MemoListViewController::replaceRows(Records rows) {
    {
        // The lock is released before refreshView. A reload can ask numberOfRowsInSection for the
        // count, which takes the same non-recursive mutex and would deadlock if it were still held
        // here.
        std::lock_guard lock(dataLock_);
        dataArray_ = std::move(rows);
    }
    refreshView();
}

void MemoListViewController::refreshView() {
    if (tableView_) tableView_->reloadData();
}

void MemoListViewController::refreshDataBackGroud() {
    if (headerView_) headerView_->binderDefaultTitle()->setText(memoListBinderName());
    // The overlay's Cancel ends the read; the memos shown then stay as they were.
    auto wait = OverlayWait::start();
    // Raised and lowered on the main thread only, so it needs no lock. The way back lowers it
    // before looking at whether the wait was cancelled, so a cancelled request doesn't stay
    // counted.
    ++pendingRequests_;
    std::weak_ptr<MemoListViewController> weak = selfPointer();
    // Copied before the work is queued, so a later setHomeDirPath doesn't touch a listing already
    // under way.
    const std::string path = escapedMemoPath(homeDirPath_);
    VHCommon::runInBackground([weak, path, wait] {
        auto listed = std::make_shared<StorageServiceLogic::FileInfoList>();
        {
            RequestCancelScope scope(wait->cancel());
            StorageServiceLogic::getFolderInfo(path, *listed, false, nullptr);
        }
        VHCommon::runInMainThread([weak, listed, wait] {
            // finish() comes before the check of the weak pointer, so the wait is ended even when
            // the list has gone in the meantime.
            const bool taken = wait->finish();
            auto self = weak.lock();
            if (!self) return;
            --self->pendingRequests_;
            if (!taken) return;
            Records rows(listed->begin(), listed->end());
            // Null records are skipped here but stay in the rows; cellForRowAtIndexPath shows them
            // as blank cells.
            for (const auto& row : rows)
                if (row) memo::markAsBinderMemo(*row);
            memo::sortMemos(rows);
            self->replaceRows(std::move(rows));
        });
    });
}

void MemoListViewController::showSearchBar(std::shared_ptr<ui::SearchBar>& bar, ui::View& parent, const cg::Rect& frame,
                                           const std::string& placeholder,
                                           const std::weak_ptr<ui::SearchBarDelegate>& delegate) {
    // `bar` is the caller's own pointer, filled at the first call. Later calls ignore the frame,
    // placeholder and delegate, so a changed column width doesn't reach a bar that already exists.
    if (!bar) {
        bar = ui::SearchBar::make(frame);
        bar->setShowsCancelButton(true);
        bar->setPlaceholder(placeholder);
        bar->setDelegate(delegate);
    } else {
        bar->setText("");
    }
    parent.addSubview(bar);
    bar->becomeFirstResponder();
}

void MemoListViewController::alertSearchFailure(std::int64_t result) {
    if (result == kSearchClientError)
        StorageServiceLogic::showAlert({"message_network_error_ex_css", std::nullopt});
    else if (result == kSearchBadRequest)
        StorageServiceLogic::showAlert({"message_error_bad_requst_400", std::nullopt});
}

void MemoListViewController::showOverlayWithCancel(const std::string& text) {
    // The fallback overlay takes no text, so `text` is shown only where there is a split view
    // controller.
    if (appDelegate && appDelegate->varnholtSplitViewController)
        appDelegate->varnholtSplitViewController->showActivitorWithCancelButton(text);
    else
        commonAppDelegate::showActivitorWithCancelButton();
}

void MemoListViewController::doSearch() {
    showSearchBar(searchBar_, *view(), {0, 0, columnWidth(), 44}, ns::localizedString("word_memo_content_search"),
                  std::static_pointer_cast<ui::SearchBarDelegate>(selfPointer()));
}

void MemoListViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    doSearchText(bar.text());
}

void MemoListViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    bar.removeFromSuperview();
    // Lists homeDirPath_ again, so the month's memos take the place of the hits. endSearchState,
    // in contrast, starts no listing.
    isSearchResultStatus_ = false;
    refreshDataBackGroud();
}

void MemoListViewController::endSearchState() {
    isSearchResultStatus_ = false;
    searchKey_.clear();
    if (searchBar_) {
        searchBar_->resignFirstResponder();
        searchBar_->removeFromSuperview();
    }
}

void MemoListViewController::doSearchText(const std::string& key) {
    // The overlay's Cancel ends the search: the list shown stays, with nothing said.
    auto wait = OverlayWait::start(ns::localizedString("word_searching"));
    ++pendingRequests_;
    std::weak_ptr<MemoListViewController> weak = selfPointer();
    // Leaves out the month part of homeDirPath_, so the search isn't tied to the month being
    // listed.
    const std::string folder = escapedMemoPath("/MEMOCAT/.MEMO./" + memoListBinderName());
    // The facade encodes the keyword once more: the names hold it encoded.
    const std::string keyword = urlEncoded(key);
    // Both forms of the keyword travel along: the encoded one for the request, the plain `key` for
    // the title test in applySearchResult.
    VHCommon::runInBackground([weak, folder, keyword, key, wait] {
        auto hits = std::make_shared<StorageServiceLogic::FileInfoList>();
        std::int64_t result = CloudServiceResult::kCancelled;
        {
            RequestCancelScope scope(wait->cancel());
            result = StorageServiceLogic::searchBinderFolder(folder, keyword, false, *hits);
        }
        VHCommon::runInMainThread([weak, hits, result, key, wait] {
            const bool taken = wait->finish();
            auto self = weak.lock();
            if (!self) return;
            --self->pendingRequests_;
            if (!taken) return;
            self->applySearchResult(result, Records(hits->begin(), hits->end()), key);
        });
    });
}

void MemoListViewController::applySearchResult(std::int64_t result, Records hits, const std::string& key) {
    // A failed search returns before any state changes: the rows, the flag and the last key stay
    // as they were.
    if (result != CloudServiceResult::kSuccess) {
        alertSearchFailure(result);
        return;
    }
    // Sorting first is enough, as the loop below appends the hits it keeps in their order. It
    // drops null records and hits whose title doesn't match the key.
    memo::sortMemos(hits);
    Records rows;
    for (const auto& hit : hits) {
        if (!hit) continue;
        memo::markAsBinderMemo(*hit);
        if (memo::memoTitleMatchesKey(memo::memoSearchTitle(hit->displayName().value_or("")), key)) rows.push_back(hit);
    }
    // Set for an empty result too: a search without matches counts as a search result and shows an
    // empty table.
    isSearchResultStatus_ = true;
    searchKey_ = key;
    replaceRows(std::move(rows));
}

long MemoListViewController::numberOfRowsInSection(ui::TableView&, long) {
    std::lock_guard lock(dataLock_);
    return static_cast<long>(dataArray_.size());
}

std::optional<double> MemoListViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> MemoListViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                const ui::IndexPath& indexPath) {
    const Records rows = dataArray();
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A null record, or a row beyond the copied rows, gives a cell with empty time and title
    // instead of an access out of range.
    const auto record = row < rows.size() ? rows[row] : nullptr;
    const std::string time =
        record ? memo::rowTimeText("binder_note_update_time", record->lastModifiedTime(), true) : std::string();
    const std::string title = record ? memoDisplayNameFromPath(record->displayName().value_or("")) : std::string();
    std::weak_ptr<MemoListViewController> weak = selfPointer();
    // The row number goes in as the last argument, and optionClick takes the button's tag as an
    // index into the rows.
    return VHBinderViewCell::folderListCellFromTableView(
        tableView, time, title, "",
        [weak](ui::Button& button) {
            if (auto s = weak.lock()) s->optionClick(button.tag());
        },
        static_cast<int>(indexPath.row));
}

void MemoListViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const Records rows = dataArray();
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A tap can arrive for a row that a newer listing no longer has; it is then ignored.
    if (indexPath.row < 0 || row >= rows.size()) return;
    // Makes the binder named in the header the current one before the memo opens, since the
    // manager's current binder may have changed after the header was filled.
    if (auto manager = commonAppDelegate::calDataManger(); manager && headerView_)
        manager->setCurrentBinderName(headerView_->binderDefaultTitle()->text());
    currentFile_ = rows[row];
    editMemo();
}

void MemoListViewController::editMemo() {
    if (!currentFile_) return;
    StorageServiceLogic::openFile(currentFile_, nullptr, false, navigationController());
}

void MemoListViewController::optionClick(std::int64_t tag) {
    const Records rows = dataArray();
    // The tag is checked against the rows as they are now, which may be fewer than when the button
    // was made.
    if (tag < 0 || tag >= static_cast<std::int64_t>(rows.size())) return;
    currentFile_ = rows[static_cast<std::size_t>(tag)];
    std::weak_ptr<MemoListViewController> weak = selfPointer();
    // Builds one closure for each answer, carrying its index: 0 to view, 1 to delete, -1 for
    // Cancel. The order of the titles below must match the indexes that answerOptionSheet tests.
    auto answer = [weak](std::int64_t index) {
        return [weak, index] {
            if (auto s = weak.lock()) s->actionSheetTag(kOptionSheetTag, index);
        };
    };
    SheetView::sheetWithTitle(std::nullopt, std::nullopt,
                              {ns::localizedString("binder_view_note"), ns::localizedString("menu_file_delete")},
                              {answer(0), answer(1)}, ns::localizedString("button_cancel_japanese"), answer(-1));
}

void MemoListViewController::actionSheetTag(std::int64_t, std::int64_t) {}

// For a subclass to call from its actionSheetTag. Choosing delete runs so: answer(1) calls
// actionSheetTag(100, 1), this method asks for confirmation, and OK calls alertViewTag(2800, 0).
// Cancel in the question has no callback, so nothing follows.
void MemoListViewController::answerOptionSheet(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag != kOptionSheetTag) return;
    if (buttonIndex == 0) {
        editMemo();
    } else if (buttonIndex == 1) {
        std::weak_ptr<MemoListViewController> weak = selfPointer();
        AlertView::alertWithTitle(ns::localizedString("alert"), ns::localizedString("binder_delete_note_confirm"),
                                  ns::localizedString("alert_ok"),
                                  [weak] {
                                      if (auto s = weak.lock()) s->alertViewTag(kDeleteConfirmTag, 0);
                                  },
                                  ns::localizedString("alert_cancel"), nullptr);
    }
}

void MemoListViewController::deleteCurrentMemo(const std::function<void()>& reload) {
    if (!currentFile_) return;
    showOverlayWithCancel(ns::localizedString("word_deleting"));
    const std::string uk = currentFile_->uk().value_or("");
    // Stopped by the overlay's Cancel, it is said; either way the list is read again.
    (void)OverlayWrite::here([&] { deleteMemoFile(Path::urlPathFromPath(uk).value_or(uk), true); },
                             {.relist = reload});
    reload();
    commonAppDelegate::hideActivitor();
}

void MemoListViewController::setFormerMemoScreenFactory(ScreenFactory factory) {
    formerMemoScreen().set(std::move(factory));
}

void MemoListViewController::getFormerMemo() {
    // Counted before the push, so a request is counted whether or not a screen gets shown.
    ++formerMemoRequests_;
    formerMemoScreen().pushFrom(*this);
}
