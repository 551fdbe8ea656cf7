/*
 * Shows the binders in a left column and the tapped binder's memos of the current month in a right
 * one, above a shared status bar. A background listing reaches applyBinders on the main thread,
 * which keeps the full set in fillerArray_ and the shown rows in dataArray_. A row tap stores the
 * binder's name in the data manager, and the memo path is built from that name. The option button
 * fixes currentLogBinderItem_, which the rename and delete dialogs then act on through
 * alertViewTag before the binders are read again.
 */
#include "Classes/memo/BinderViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/BinderViewStyle.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/TabStatusBar.h"
#include "Classes/frame/TextLimit.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHNavigationController.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/memo/BinderListRules.h"
#include "Classes/memo/BinderMemoListViewController.h"
#include "Classes/memo/BinderViews.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/SelectBinderViewController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/RequestCancelScope.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationBar.h"
#include "platform/uikit/controls/NavigationItem.h"

namespace {

// No data manager and no chosen binder look the same to callers: both give none.
std::optional<std::string> binderTabCurrentBinder() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->currentBinderName() : std::nullopt;
}

// Passing none clears the choice; without a data manager the call does nothing.
void setBinderTabCurrentBinder(const std::optional<std::string>& name) {
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentBinderName(name);
}

std::int64_t binderTabSortType() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->binderSortType() : memo::kBinderSortNewest;
}

// Answers a copy, so callers can lay out from it without holding the manager's object; with no
// current style it falls back to style 0.
FinderViewStyle binderTabFinderStyle() {
    auto manager = commonAppDelegate::calDataManger();
    auto style = manager ? manager->currentFinderViewStyle() : nullptr;
    return style ? *style : FinderViewStyle(0);
}

// The flag and the dialog change together: a dialog sets both and null clears both. Both buttons
// of the rename dialog call this with null.
void setRenameDialogShown(const std::shared_ptr<ui::AlertController>& dialog) {
    if (auto record = commonAppDelegate::configDefine()) {
        record->setIsShowRenameDialog(dialog != nullptr);
        record->setRenameDialog(dialog);
    }
}

}  // namespace

BinderViewController::BinderViewController() : homeDirPath_(kMemoBinderRoot) {}

BinderViewController::~BinderViewController() = default;

std::int64_t BinderViewController::rightTabKind() const { return AppConfig::kRightTabBinder; }

// Callbacks in this class take a weak pointer made from this one, so a pending request or an open
// dialog does not keep the screen alive.
std::shared_ptr<BinderViewController> BinderViewController::selfPointer() {
    return std::static_pointer_cast<BinderViewController>(sharedController());
}

// Built afresh at each call from the current binder and month. Callers must therefore store a
// newly chosen binder first, or the path still names the previous one.
std::string BinderViewController::currentMonthPathOfCurrentBinder() {
    return ns::format("/MEMOCAT/.MEMO./%@/%@", binderTabCurrentBinder().value_or(""),
                      Path::partialCurrentMouthPathFromDate());
}

double BinderViewController::memoColumnWidth() { return MemoListViewController::columnWidth(); }

void BinderViewController::loadView() {
    TabScreenViewController::loadView();
    auto self = selfPointer();
    std::weak_ptr<BinderViewController> weak = self;

    // The left column is stacked by hand: this bar covers 64 to 108, the default binder header 108
    // to 152, and the table starts at 152. Changing one height means moving everything below it.
    binderNavigationBar_ = std::make_shared<ui::NavigationBar>(cg::Rect{0, 64, kColumnWidth, 44});
    auto item = std::make_shared<ui::NavigationItem>(ns::localizedString("binder_title_binders"));
    auto search = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->doSearch();
    });
    search->setTintColor(appTintColor());
    item->setRightBarButtonItem(search);
    binderNavigationBar_->setItems({item});
    binderNavigationBar_->setBarTintColor(VHCommonUI::getToolBarColor());
    view()->addSubview(binderNavigationBar_);

    headerView_ = BinderDefaulteHeader::make(cg::Rect{0, 108, kColumnWidth, 44});
    headerView_->binderDefaultTitle()->setText(ns::localizedString("word_default_binder"));
    headerView_->binderDefaultTitle()->setTextColor(VHCommonUI::dynamicBlackColor());
    // Title and button split the 44-point header into halves, 0 to 22 and 22 to 44, with the
    // separator on its last point, 43.
    headerView_->binderDefaultTitle()->setFrame({15, 0, 305, 22});
    headerView_->binderDefaultBtn()->setTitle(
        ns::format("%@ %@", ns::localizedString("binder_new_note"), ns::localizedString("greater_than")),
        ui::ControlStates::Normal);
    headerView_->binderDefaultBtn()->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    headerView_->binderDefaultBtn()->setFrame({15, 22, 305, 22});
    headerView_->lineLabel()->setFrame({0, 43, kColumnWidth, 1});
    view()->addSubview(headerView_);

    bindertableView_ = std::make_shared<ui::TableView>(cg::Rect{0, 152, kColumnWidth, 572}, ui::TableViewStyle::Plain);
    bindertableView_->setRowHeight(kRowHeight);
    bindertableView_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    bindertableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    bindertableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    view()->addSubview(bindertableView_);

    // This one-point line sits between the columns, which is why the memo column starts at
    // kColumnWidth + 1 and the status bar's width includes an extra 1.
    labelLineBar_ = std::make_shared<ui::Label>(cg::Rect{kColumnWidth, kMemoColumnTop, 1, kMemoColumnHeight});
    labelLineBar_->setBackgroundColor(ui::Color::black());
    labelLineBar_->setAlpha(0.5);
    view()->addSubview(labelLineBar_);

    // Has to exist before the calls below: updateStatusBar and layoutInformationArea skip a
    // missing bar, and the animation call uses it directly.
    statusBar_ = TabStatusBar::build(view(), {0, kStatusBarTop, memoColumnWidth() + kColumnWidth + 1, 44},
                                     std::static_pointer_cast<ui::ViewController>(self));
    updateStatusBar();
    layoutInformationArea();
    statusBar_->startAnimatingNotification();
}

void BinderViewController::viewWillAppear(bool animated) {
    TabScreenViewController::viewWillAppear(animated);
    std::weak_ptr<BinderViewController> weak = selfPointer();
    auto& center = ns::NotificationCenter::defaultCenter();
    // The old registration goes before the new one is made. Assigning alone would register the
    // second observer while the first was still there; this way repeated appearances leave one
    // observer, and one notification causes one refresh.
    refreshContentObserver_.reset();
    refreshContentObserver_ = ns::ObserverToken(center, center.addObserver(kRefreshContentNotification, [weak](const ns::Notification&) {
        // Posted on the main thread by the binder memo editor.
        if (auto s = weak.lock()) s->refreshContent();
    }));
}

void BinderViewController::viewDidAppear(bool animated) {
    TabScreenViewController::viewDidAppear(animated);
    if (statusBar_) statusBar_->bottomToolBar()->bringSubviewToFront(statusBar_->informationArea());
}

void BinderViewController::doManualWillAppear() {
    record("doManualWillAppear");
    // The memo column stays hidden until a row is tapped; didSelectRowAtIndexPath shows it again.
    if (nav_) nav_->view()->setHidden(true);
    refreshDataBackGroud();
    updateStatusBar();
    layoutInformationArea();
    refreshAnimatingNotification();
}

void BinderViewController::doManualWillDisAppear() {
    record("doManualWillDisAppear");
    // A search left on would be repeated by the next row tap, because didSelectRowAtIndexPath
    // looks at this same state.
    if (memoList_ && memoList_->isSearchResultStatus()) memoList_->endSearchState();
}

void BinderViewController::refreshStyle() {
    record("refreshStyle");
    if (memoList_ && memoList_->tableView()) {
        memoList_->tableView()->setFrame({0, 44, memoColumnWidth(), MemoListViewController::kTableHeight});
        memoList_->tableView()->reloadData();
    }
    if (!statusBar_) return;
    const FinderViewStyle style = binderTabFinderStyle();
    // The style gives the bar's top relative to the memo column, so the column's own top is added
    // to get a position in this view.
    statusBar_->bottomToolBar()->setFrame(
        {0, double(style.bottomToolBarTop()) + kMemoColumnTop, double(style.findViewWidth()), 44});
    updateStatusBar();
    layoutInformationArea();
}

void BinderViewController::startAnimatingNotification() {
    record("startAnimatingNotification");
    if (statusBar_) statusBar_->startAnimatingNotification();
}

// The memo lists are refreshed in the completion, so they start only after the new binders have
// been applied. If the binder read is cancelled, the completion does not run and the memo lists
// stay as they are.
void BinderViewController::refreshContent() {
    std::weak_ptr<BinderViewController> weak = selfPointer();
    refreshDataBackGroud([weak] {
        auto self = weak.lock();
        if (!self || !self->memoList_) return;
        auto top = self->nav_ ? self->nav_->topViewController() : nullptr;
        // The search is repeated only while its list is on top. With a history list on top, the
        // month listings below are refreshed instead, even if the search state is still on.
        if (self->memoList_->isSearchResultStatus() && top == self->memoList_) {
            self->memoList_->doSearchText(self->memoList_->searchKey());
            return;
        }
        // A past month's list (the memo history) on top refreshes too.
        if (auto month = std::dynamic_pointer_cast<MemoListViewController>(top); month && month != self->memoList_)
            month->refreshDataBackGroud();
        self->memoList_->refreshDataBackGroud();
    });
}

void BinderViewController::refreshDataBackGroud(std::function<void()> completion) {
    // The overlay's Cancel ends the read; the binders shown then stay as they were.
    auto wait = OverlayWait::start();
    // Counted up here and down in the main-thread block, so the worker never touches the counter.
    ++pendingRequests_;
    std::weak_ptr<BinderViewController> weak = selfPointer();
    // Copied so that the worker reads no member of the screen, which may change or be gone by
    // then.
    const std::string root = homeDirPath_;
    VHCommon::runInBackground([weak, root, wait, completion = std::move(completion)] {
        // Held by a shared pointer so that the worker can fill it and the main-thread block can
        // then move the records out without copying the list.
        auto binders = std::make_shared<Records>();
        {
            // The inner braces end the scope right after the listing, so the wait's cancel governs
            // these requests and not the hand-over to the main thread.
            RequestCancelScope scope(wait->cancel());
            *binders = listMemoBinders(root);
        }
        VHCommon::runInMainThread([weak, binders, completion, wait] {
            // The wait is finished before the screen is checked, so it ends even if the controller
            // has gone away in the meantime.
            const bool taken = wait->finish();
            auto self = weak.lock();
            if (!self) return;
            // Comes before the cancel test: a cancelled read is over too and must be counted down.
            --self->pendingRequests_;
            if (!taken) return;
            self->applyBinders(std::move(*binders));
            if (completion) completion();
        });
    });
}

// Sorts twice for two purposes. The first pass finds the newest binder for the header, the second
// puts the rows in the user's order. With an older "A" and a newer "B" sorted by name, the header
// shows "B" and the rows read A, B.
void BinderViewController::applyBinders(Records binders) {
    if (!binders.empty()) {
        memo::sortBinders(binders, memo::kBinderSortContextNewest, binderTabSortType());
        if (headerView_) headerView_->binderDefaultTitle()->setText(SelectBinderViewController::shownName(*binders.front()));
    } else {
        // With no binders left, a remembered name would point at nothing, so the choice is
        // cleared.
        setBinderTabCurrentBinder(std::nullopt);
        if (headerView_) headerView_->binderDefaultTitle()->setText(ns::localizedString("word_default_binder"));
    }
    // Stable after the first pass, so binders with equal names stay newest first.
    memo::sortBinders(binders, memo::kBinderSortContextUser, binderTabSortType());
    // Copied first and moved second: both lists start out the same, and a later search narrows
    // only dataArray_. A fresh listing therefore also replaces any search result on show.
    fillerArray_ = binders;
    dataArray_ = std::move(binders);
    refreshView();
}

void BinderViewController::refreshView() {
    if (bindertableView_) bindertableView_->reloadData();
}

long BinderViewController::numberOfRowsInSection(ui::TableView&, long) { return static_cast<long>(dataArray_.size()); }

std::optional<double> BinderViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

std::shared_ptr<ui::TableViewCell> BinderViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath) {
    // A negative row turns into a huge unsigned number and fails the same range test as one past
    // the end; either way the cell gets empty texts.
    const auto row = static_cast<std::size_t>(indexPath.row);
    const auto binder = row < dataArray_.size() ? dataArray_[row] : nullptr;
    const std::string name = binder ? SelectBinderViewController::shownName(*binder) : std::string();
    const std::string time =
        binder ? memo::rowTimeText("binder_update_time", binder->lastModifiedTime(), false) : std::string();
    std::weak_ptr<BinderViewController> weak = selfPointer();
    return VHBinderViewCell::folderListCellFromTableView(
        tableView, name, time, "",
        [weak](ui::Button& button) {
            // The tag comes back to optionClick as an index into dataArray_, so it has to be the
            // row number of the cell.
            if (auto s = weak.lock()) s->optionClick(button.tag());
        },
        static_cast<int>(indexPath.row));
}

void BinderViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= dataArray_.size()) return;
    const auto& binder = dataArray_[static_cast<std::size_t>(indexPath.row)];
    if (!binder) return;
    // Stored before the path is built below, since currentMonthPathOfCurrentBinder reads the name
    // back from the data manager.
    setBinderTabCurrentBinder(SelectBinderViewController::shownName(*binder));
    const cg::Rect column{kColumnWidth + 1, kMemoColumnTop, memoColumnWidth(), kMemoColumnHeight};
    // The memo list and its navigation controller are made at the first tap and reused afterwards;
    // later taps only show them again and change the path.
    if (!memoList_) {
        memoList_ = std::make_shared<BinderMemoListViewController>();
        memoList_->view()->setFrame(column);
        nav_ = std::make_shared<VHNavigationController>(memoList_);
        nav_->navigationBar()->setBarTintColor(VHCommonUI::getToolBarColor());
        addChildViewController(nav_);
        nav_->view()->setFrame(column);
    } else {
        nav_->view()->setHidden(false);
    }
    // True at the first tap and again after deleteBinder has taken the column off, so the view is
    // attached in both cases and not on an ordinary change of binder.
    if (!nav_->view()->superview()) {
        view()->addSubview(nav_->view());
        nav_->didMoveToParentViewController(this);
        // The history lists' tables reach below the column; the status bar stays on top of them.
        if (statusBar_) view()->bringSubviewToFront(statusBar_->bottomToolBar());
    }
    // The path must be in place before either load below, because both work on the list's current
    // folder.
    memoList_->setHomeDirPath(currentMonthPathOfCurrentBinder());
    // Drops a history list left open for the previous binder, so the new binder's current month is
    // what shows.
    nav_->popToRootViewController(false);
    // An active search carries over to the new binder with the same keyword instead of being
    // dropped.
    if (memoList_->isSearchResultStatus()) {
        if (memoList_->headerView())
            memoList_->headerView()->binderDefaultTitle()->setText(binderTabCurrentBinder().value_or(""));
        memoList_->doSearchText(memoList_->searchKey());
    } else {
        memoList_->refreshDataBackGroud();
    }
}

// The search bar takes the same rectangle as the default binder header and so covers it while it
// is shown.
void BinderViewController::doSearch() {
    MemoListViewController::showSearchBar(searchBar_, *view(), {0, 108, kColumnWidth, 44},
                                          ns::localizedString("word_binder_search"),
                                          std::static_pointer_cast<ui::SearchBarDelegate>(selfPointer()));
}

void BinderViewController::searchBarSearchButtonClicked(ui::SearchBar& bar) {
    // Filters the full set, not the rows on show, so a second search is not limited by the first:
    // "ab" and then "c" finds every binder containing "c". An empty text leaves no rows.
    Records matches = memo::filterBindersByName(fillerArray_, bar.text());
    // A binder already chosen is kept; only when there is none does the first match become
    // current. This reads `matches`, so it has to come before the move below.
    if (!matches.empty() && !binderTabCurrentBinder())
        setBinderTabCurrentBinder(SelectBinderViewController::shownName(*matches.front()));
    dataArray_ = std::move(matches);
    refreshView();
}

void BinderViewController::searchBarCancelButtonClicked(ui::SearchBar& bar) {
    bar.resignFirstResponder();
    bar.removeFromSuperview();
    // Reading the binders again brings back the full list, since applyBinders refills dataArray_.
    refreshDataBackGroud();
}

void BinderViewController::optionClick(std::int64_t tag) {
    // The rows may have changed since the button's cell was made, so the tag is checked against
    // the present list.
    if (tag < 0 || tag >= static_cast<std::int64_t>(dataArray_.size())) return;
    // Keeps the record rather than its index, so a listing that arrives while the sheet is open
    // cannot turn the action onto another binder.
    currentLogBinderItem_ = dataArray_[static_cast<std::size_t>(tag)];
    std::weak_ptr<BinderViewController> weak = selfPointer();
    // Makes one handler per choice: 0 renames, 1 deletes, and the cancel button's -1 matches no
    // branch in actionSheetTag.
    auto answer = [weak](std::int64_t index) {
        return [weak, index] {
            if (auto s = weak.lock()) s->actionSheetTag(kOptionSheetTag, index);
        };
    };
    SheetView::sheetWithTitle(std::nullopt, std::nullopt,
                              {ns::localizedString("menu_file_rename"), ns::localizedString("menu_file_delete")},
                              {answer(0), answer(1)}, ns::localizedString("button_cancel_japanese"), answer(-1));
}

void BinderViewController::actionSheetTag(std::int64_t tag, std::int64_t buttonIndex) {
    if (tag != kOptionSheetTag) return;
    if (buttonIndex == 0) {
        binderRename();
    } else if (buttonIndex == 1) {
        // Deleting needs a second answer, so this only opens the confirmation. Its OK goes on to
        // alertViewTag with no fields, and its cancel has no handler.
        std::weak_ptr<BinderViewController> weak = selfPointer();
        AlertView::alertWithTitle(ns::localizedString("alert"), ns::localizedString("delete_binder_confirm"),
                                  ns::localizedString("alert_ok"),
                                  [weak] {
                                      if (auto s = weak.lock()) s->alertViewTag(kDeleteConfirmTag, 0, {});
                                  },
                                  ns::localizedString("alert_cancel"), nullptr);
    }
}

// `typed` is set when a stopped rename is offered again, so the user finds the entered name rather
// than the binder's present one.
void BinderViewController::binderRename(const std::optional<std::string>& typed) {
    if (!currentLogBinderItem_) return;
    auto dialog = ui::AlertController::alertControllerWithTitle(ns::localizedString("binder_title_rename_binder"),
                                                                ns::localizedString("binder_rename_binder_enter_new_name"),
                                                                ui::AlertControllerStyle::Alert);
    std::weak_ptr<BinderViewController> weak = selfPointer();
    const std::string name = typed ? *typed : SelectBinderViewController::shownName(*currentLogBinderItem_);
    dialog->addTextField([weak, name](ui::TextField& field) {
        // The tag and the delegate below work together: they bring this field's edits to
        // textFieldShouldChangeCharactersInRange, which applies the length limit to this tag only.
        field.setTag(kRenameFieldTag);
        field.setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field.setText(name);
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        if (auto s = weak.lock()) field.setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(s));
    });
    // The dialog owns its actions, so an action holding the dialog strongly would form a cycle and
    // neither would be freed.
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    dialog->addAction(ui::AlertAction::actionWithTitle(
        ns::localizedString("alert_ok"), ui::AlertActionStyle::Default, [weak, weakDialog](ui::AlertAction&) {
            // Cleared before the early return, so the dialog is no longer recorded as shown even
            // when the screen is gone.
            setRenameDialogShown(nullptr);
            auto self = weak.lock();
            auto shown = weakDialog.lock();
            if (!self || !shown || shown->textFields().empty()) return;
            self->alertViewTag(kRenameTag, 0, {{"TEXTFIELD_RENAME", shown->textFields().front()}});
        }));
    dialog->addAction(ui::AlertAction::actionWithTitle(ns::localizedString("alert_cancel"), ui::AlertActionStyle::Cancel,
                                                       [](ui::AlertAction&) { setRenameDialogShown(nullptr); }));
    setRenameDialogShown(dialog);
    VHCommonUI::showAlertController(dialog);
}

bool BinderViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                  const std::string& replacement) {
    if (field.tag() != kRenameFieldTag) return true;
    return TextLimit::shouldChange(field, range, replacement, kRenameLimit);
}

void BinderViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const DialogFields& option) {
    // Index 0 is the OK button for both dialogs; any other answer changes nothing.
    if (buttonIndex != 0) return;
    if (tag == kDeleteConfirmTag) {
        deleteBinder();
        return;
    }
    if (tag != kRenameTag || !currentLogBinderItem_) return;
    const auto field = option.find("TEXTFIELD_RENAME");
    // A missing field is treated as an empty name and left to the name check below.
    const std::string name = field != option.end() && field->second ? field->second->text() : std::string();
    // A refused name ends here, before anything is written or read again.
    if (!Path::checkFileName(name, true, PathFileNames::Options{{PathFileNames::kOptionIsBinderRename, "1"}})) return;
    const std::string oldName = currentLogBinderItem_->displayName().value_or("");
    // Taken before the rename, so the test compares the old name with the binder that was open
    // when OK was pressed.
    const bool wasOpen = binderTabCurrentBinder() == oldName;
    // Stopped by the overlay's Cancel, it is said and the typed name offered again once the alert
    // is read; either way the binders are read again.
    std::weak_ptr<BinderViewController> weak = selfPointer();
    // Held separately because currentLogBinderItem_ may point to another binder by the time the
    // name is offered again; the handler puts this one back first.
    const auto item = currentLogBinderItem_;
    const bool done = OverlayWrite::here([&] { renameMemoBinder(name, oldName); },
                                         {.offerAgain =
                                              [weak, item, name] {
                                                  auto self = weak.lock();
                                                  if (!self) return;
                                                  self->currentLogBinderItem_ = item;
                                                  self->binderRename(name);
                                              },
                                          .relist = [weak] {
                                              if (auto self = weak.lock()) self->refreshDataBackGroud();
                                          }});
    // A rename that did not complete leaves the memo column alone and only reads the binders
    // again.
    if (!done) {
        refreshDataBackGroud();
        return;
    }
    commonAppDelegate::showActivitor();
    // Only the renamed binder's own memo list needs a new folder; a list showing another binder
    // keeps its path.
    if (wasOpen && memoList_) {
        memoList_->setHomeDirPath(currentMonthPathOfCurrentBinder());
        memoList_->refreshDataBackGroud();
    }
    refreshDataBackGroud();
    commonAppDelegate::hideActivitor();
}

void BinderViewController::deleteBinder() {
    if (!currentLogBinderItem_) return;
    MemoListViewController::showOverlayWithCancel(ns::localizedString("word_deleting"));
    // Its listings and deletes under one wait: the overlay's Cancel ends them (said), none goes
    // out after it, and the binders are read again.
    const std::string binder = currentLogBinderItem_->uk().value_or("");
    std::weak_ptr<BinderViewController> weakBinders = std::static_pointer_cast<BinderViewController>(sharedController());
    (void)OverlayWrite::here([&] { deleteMemoBinderContents(binder, 3); },
                             {.relist = [weakBinders] {
                                 if (auto self = weakBinders.lock()) self->refreshDataBackGroud();
                             }});
    setBinderTabCurrentBinder(std::nullopt);
    // Takes the memo column off but keeps nav_ and memoList_; with no superview, the next row tap
    // attaches the same pair again.
    if (nav_ && nav_->view()->superview()) {
        nav_->willMoveToParentViewController(nullptr);
        nav_->view()->removeFromSuperview();
    }
    commonAppDelegate::hideActivitor();
    refreshDataBackGroud();
}

// The status bar is made in loadView, so this and the forwarding calls below do nothing before
// then.
void BinderViewController::updateStatusBar() {
    if (statusBar_) statusBar_->updateStatusBar();
}

void BinderViewController::layoutInformationArea() {
    if (statusBar_) statusBar_->layoutInformationArea();
}

void BinderViewController::refreshAnimatingNotification() {
    if (statusBar_) statusBar_->refreshAnimatingNotification();
}

void BinderViewController::informationAreaClicked() {
    if (statusBar_) statusBar_->informationAreaClicked();
}

// Null until loadView has run, as with the accessors below; callers have to check.
std::shared_ptr<ui::View> BinderViewController::bottomToolBar() const {
    return statusBar_ ? statusBar_->bottomToolBar() : nullptr;
}
std::shared_ptr<ui::Button> BinderViewController::informationArea() const {
    return statusBar_ ? statusBar_->informationArea() : nullptr;
}
std::shared_ptr<ui::ImageView> BinderViewController::notificationIconView() const {
    return statusBar_ ? statusBar_->notificationIconView() : nullptr;
}
std::shared_ptr<ui::Label> BinderViewController::userNameLabel() const {
    return statusBar_ ? statusBar_->userNameLabel() : nullptr;
}
std::shared_ptr<ui::Label> BinderViewController::spaceLabel() const {
    return statusBar_ ? statusBar_->spaceLabel() : nullptr;
}
