/*
 * Lists the memo binders in a table, lets a tap choose the current one and creates new ones
 * through a name dialog. The current binder is known by name alone and lives in the calendar data
 * manager, so a tap writes the name there before the header and the memo editor are refreshed.
 * syncTable rebuilds the rows from the store and then refreshes the header, the checkmark and the
 * editor's button; it runs on each appearance and after a create attempt. The table callbacks read
 * only tableSource_ and currentSelectedBinder_, so a change to either shows in the rows once the
 * table is reloaded.
 */
#include "Classes/memo/SelectBinderViewController.h"

#include <algorithm>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/CommonAppConfig.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/frame/VarnholtHDAppDelegate.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/memo/BinderViews.h"
#include "Classes/memo/MemoBinderStore.h"
#include "Classes/memo/MemoEditRules.h"
#include "Classes/memo/NewMemoEditViewController.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/controls/NavigationItem.h"
#include "platform/uikit/scrolling/TableViewCell.h"

namespace {

constexpr const char* kChooserCellIdentifier = "SettingCellSelectBinder";

std::string chooserText(const char* key) { return ns::localizedString(key); }

// Gives an empty string both without a data manager and without a current binder, so callers can
// put the result straight into a title.
std::string chooserBinderName() {
    auto manager = commonAppDelegate::calDataManger();
    return manager ? manager->currentBinderName().value_or("") : std::string();
}

}  // namespace

SelectBinderViewController::SelectBinderViewController() { initialize(); }

SelectBinderViewController::~SelectBinderViewController() { tableSource_.clear(); }

// Runs from the constructor and again at the top of loadView; the flag makes the second call
// return at once, so a list already loaded is not cleared.
void SelectBinderViewController::initialize() {
    if (initialized_) return;
    setHidesBottomBarWhenPushed(true);
    setTitle(chooserText("word_binder_select"));
    tableSource_.clear();
    initialized_ = true;
}

std::shared_ptr<SelectBinderViewController> SelectBinderViewController::selfPointer() {
    return std::static_pointer_cast<SelectBinderViewController>(sharedController());
}

// Without a config an empty name map stands in. The map is kept in a local because displayNameShow
// takes its address and needs it alive during the call. This shown name is also what a tap stores
// as the current binder, so comparisons with the current name must go through here.
std::string SelectBinderViewController::shownName(const fileInformation& binder) {
    auto config = commonAppDelegate::config();
    const auto dictionary = config ? config->displaynameShowDic() : fileInformation::DisplayNameDictionary{};
    return binder.displayNameShow(&dictionary).value_or("");
}

// The layout fills 320 x 500 from the top: header 0 to 44, new-binder button 44 to 84, table 84 to
// 500 (84 + 416). The base class builds the view first, since the subviews are added to it at the
// end.
void SelectBinderViewController::loadView() {
    initialize();
    VHViewController::loadView();
    auto self = selfPointer();
    std::weak_ptr<SelectBinderViewController> weak = self;

    // The handlers hold the controller weakly: it owns the views and items that own the handlers,
    // so a strong pointer here would form a cycle and neither would be freed.
    auto search = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Search, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->doSearch();
    });
    search->setTintColor(appTintColor());
    navigationItem()->setRightBarButtonItem(search);
    if (auto left = navigationItem()->leftBarButtonItem()) left->setTintColor(appTintColor());

    myTableView_ = std::make_shared<ui::TableView>(cg::Rect{0, 84, 320, 416});
    myTableView_->setRowHeight(kRowHeight);
    myTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    myTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));

    headerView_ = BinderDefaulteHeader::make(cg::Rect{0, 0, 320, 44});
    headerView_->binderDefaultTitle()->setText(chooserText("word_current_binder"));
    headerView_->binderDefaultBtn()->setTitle(chooserBinderName(), ui::ControlStates::Normal);
    // The button only displays the current binder's name, so it takes no taps. Title and button
    // each get half of the 44 point header, 22 points.
    headerView_->binderDefaultBtn()->setUserInteractionEnabled(false);
    headerView_->binderDefaultTitle()->setFrame({15, 0, 305, 22});
    headerView_->binderDefaultBtn()->setFrame({15, 22, 305, 22});
    headerView_->lineLabel()->setFrame({0, 43, 320, 1});

    addBinderBtn_ = std::make_shared<ui::Button>(cg::Rect{15, 44, 305, 40});
    addBinderBtn_->setTitle(ns::format("%@ %@", chooserText("binder_new_binder"), chooserText("greater_than")),
                            ui::ControlStates::Normal);
    addBinderBtn_->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    addBinderBtn_->titleLabel()->setFont(ui::Font::systemFont(14));
    addBinderBtn_->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    addBinderBtn_->addTarget(
        this,
        [weak](ui::Control&, ui::Event*) {
            if (auto s = weak.lock()) s->toMakeDir();
        },
        ui::ControlEvent::TouchUpInside, "toMakeDir");

    // The line lies on the last point of the button's area, 83 to 84, and is added after the
    // button so that it is drawn over it.
    lineView_ = std::make_shared<ui::Label>(cg::Rect{0, 83, 320, 1});
    lineView_->setBackgroundColor(ui::Color::gray());
    lineView_->setAlpha(0.5);

    view()->addSubview(headerView_);
    view()->addSubview(addBinderBtn_);
    view()->addSubview(lineView_);
    view()->addSubview(myTableView_);
}

void SelectBinderViewController::viewDidAppear(bool animated) {
    syncTable();
    VHViewController::viewDidAppear(animated);
}

long SelectBinderViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

long SelectBinderViewController::numberOfRowsInSection(ui::TableView&, long) {
    return static_cast<long>(tableSource_.size());
}

std::optional<double> SelectBinderViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

// Cells are reused and keep what their former row set, so each property is set anew, including the
// accessory None that removes an old checkmark. A row outside the list or a null entry gets an
// empty name. While no binder has been marked, currentSelectedBinder_ holds no value and equals no
// name, so no row is checked.
std::shared_ptr<ui::TableViewCell> SelectBinderViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                    const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kChooserCellIdentifier);
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kChooserCellIdentifier);
    const auto row = static_cast<std::size_t>(indexPath.row);
    const std::string name = row < tableSource_.size() && tableSource_[row] ? shownName(*tableSource_[row]) : "";
    cell->textLabel()->setText(name);
    cell->textLabel()->setFont(ui::Font::systemFont(14));
    cell->textLabel()->setTextColor(appTintColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(currentSelectedBinder_ == name ? ui::TableViewCellAccessoryType::Checkmark
                                                          : ui::TableViewCellAccessoryType::None);
    return cell;
}

// The header exists only once loadView has run, and the editor may be gone, so each is updated
// only if present. The editor is handed no name, so the data manager must hold the new one before
// this call.
void SelectBinderViewController::showCurrentBinder(const std::string& name) {
    if (headerView_) headerView_->binderDefaultBtn()->setTitle(name, ui::ControlStates::Normal);
    if (auto editor = memoEdit()) editor->refreshBinderLabel();
}

void SelectBinderViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (row >= tableSource_.size() || !tableSource_[row]) return;
    const std::string name = shownName(*tableSource_[row]);
    currentSelectedBinder_ = name;
    if (auto manager = commonAppDelegate::calDataManger()) manager->setCurrentBinderName(name);
    showCurrentBinder(name);
    // Reloads the whole table because two rows can change: the one that loses the checkmark and
    // the one that gains it.
    tableView.reloadData();
}

void SelectBinderViewController::syncTable() {
    tableSource_.clear();
    if (auto editor = memoEdit()) editor->refreshBinderLabel();
    auto binders = listMemoBinders(kMemoBinderRoot);
    // A null binder, or one whose date is missing or can't be parsed, counts as Date(0) and so
    // sorts after those with later dates. With A from Monday, B undated and C from Tuesday, the
    // order becomes C, A, B. Equal dates keep the order of the listing, as the sort is stable.
    const auto time = [](const std::shared_ptr<fileInformation>& binder) {
        return dateFromRFC1123(binder ? binder->lastModifiedTime() : std::nullopt).value_or(ns::Date(0));
    };
    std::stable_sort(binders.begin(), binders.end(),
                     [&](const auto& a, const auto& b) { return time(a) > time(b); });
    const std::string current = chooserBinderName();
    for (const auto& binder : binders) {
        if (binder && shownName(*binder) == current) currentSelectedBinder_ = current;
    }
    // The new list must be in place before the reload, because the table asks for its row count
    // and cells from tableSource_.
    tableSource_ = std::move(binders);
    if (myTableView_) myTableView_->reloadData();
    showCurrentBinder(current);
}

// The limit depends on the field's tag: the name dialog sets kNameFieldTag, which gives 200, and a
// field with another tag gets 256.
bool SelectBinderViewController::textFieldShouldChangeCharactersInRange(ui::TextField& field, ns::Range range,
                                                                        const std::string& replacement) {
    const std::size_t limit = field.tag() == kNameFieldTag ? kNameLimit : kOtherFieldLimit;
    return memo::acceptsWholeEdit(field.text(), range, replacement, limit);
}

void SelectBinderViewController::toMakeDir() { showNewBinderDialog(chooserText("NewBinder_default_text")); }

void SelectBinderViewController::showNewBinderDialog(const std::string& typed) {
    auto dialog = ui::AlertController::alertControllerWithTitle(chooserText("binder_new_binder"),
                                                                chooserText("binder_new_binder_enter_name"),
                                                                ui::AlertControllerStyle::Alert);
    std::weak_ptr<SelectBinderViewController> weak = selfPointer();
    dialog->addTextField([weak, typed](ui::TextField& field) {
        field.setTag(kNameFieldTag);
        field.setBackgroundColor(VHCommonUI::dynamicWhiteColor());
        field.setText(typed);
        field.setAutocapitalizationType(ui::TextAutocapitalizationType::None);
        field.setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
        if (auto s = weak.lock()) field.setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(s));
    });
    // The OK handler belongs to the dialog, so it holds the dialog weakly to avoid a cycle. The
    // field is read at the tap, which yields the text as edited and not the text the dialog opened
    // with.
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    dialog->addAction(ui::AlertAction::actionWithTitle(chooserText("alert_ok"), ui::AlertActionStyle::Default,
                                                       [weak, weakDialog](ui::AlertAction&) {
                                                           auto self = weak.lock();
                                                           auto shown = weakDialog.lock();
                                                           if (!self || !shown || shown->textFields().empty()) return;
                                                           self->alertViewTag(kTagNewBinder, 0,
                                                                              {{"TEXTFIELD_MKDIR", shown->textFields().front()}});
                                                       }));
    dialog->addAction(ui::AlertAction::actionWithTitle(chooserText("alert_cancel"), ui::AlertActionStyle::Cancel, [](ui::AlertAction&) {}));
    VHCommonUI::showAlertController(dialog);
}

// Compares exactly, including case, and against the rows of the last syncTable, not a fresh
// listing. Null entries are skipped.
bool SelectBinderViewController::fileAlreadyExistWithName(const std::string& name) const {
    return std::any_of(tableSource_.begin(), tableSource_.end(), [&](const auto& binder) {
        return binder && binder->displayNameShow().value_or("") == name;
    });
}

// The checks run before anything is shown or created: first the duplicate name, then the file name
// rules, and a failure of either ends the call with the list unchanged. A missing field counts as
// an empty name, which goes through the same checks.
void SelectBinderViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex, const DialogFields& option) {
    if (tag != kTagNewBinder || buttonIndex != 0) return;
    const auto field = option.find("TEXTFIELD_MKDIR");
    const std::string name = field != option.end() && field->second ? field->second->text() : std::string();
    if (fileAlreadyExistWithName(name)) {
        AlertView::alertWithTitle(chooserText("title_error"), chooserText("binder_same_name_error"));
        return;
    }
    if (!Path::checkFileName(name, true, PathFileNames::Options{{PathFileNames::kOptionIsBinderNew, "1"}})) return;
    // Stays null when there is no split view controller; the binder is then created without an
    // overlay, and nothing is hidden at the end.
    std::shared_ptr<ui::View> overlay;
    if (appDelegate && appDelegate->varnholtSplitViewController)
        overlay = appDelegate->varnholtSplitViewController->showActivitorInSubView(view(), chooserText("word_saving"), false);
    // Stopped by the overlay's Cancel, what became of it is said once the server's answer tells:
    // the typed name is offered again when it was not made, the binders listed again when it was
    // (or when that is not known); either way the binders are listed again now.
    std::weak_ptr<SelectBinderViewController> weak = selfPointer();
    // Both callbacks may run after this call has returned, so they hold their own copy of the name
    // and a weak pointer, and do nothing once the chooser is gone.
    createMemoBinder(name, {.offerAgain =
                                [weak, name] {
                                    if (auto self = weak.lock()) self->showNewBinderDialog(name);
                                },
                            .relist = [weak] {
                                if (auto self = weak.lock()) self->syncTable();
                            }});
    // Lists again while the overlay is still up, so the overlay goes away only when the rows and
    // the current binder's name are up to date.
    syncTable();
    if (overlay) VarnholtHDSplitViewController::hideActivitorInSubView(overlay);
}

// A second tap on the search item replaces the earlier bar with a fresh, empty one. The bar is
// sized before it becomes the table's header, because the table takes the header's height from its
// frame, and it gets the focus last, once it is in the view hierarchy.
void SelectBinderViewController::doSearch() {
    if (searchBar_) searchBar_->removeFromSuperview();
    searchBar_ = ui::SearchBar::make();
    searchBar_->setDelegate(std::static_pointer_cast<ui::SearchBarDelegate>(selfPointer()));
    searchBar_->sizeToFit();
    myTableView_->setTableHeaderView(searchBar_);
    searchBar_->becomeFirstResponder();
}

void SelectBinderViewController::cancelAction() {
    if (auto navigation = navigationController()) navigation->popViewController(true);
}
