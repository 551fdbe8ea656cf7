/*
 * Builds the settings screen and keeps its controls in step with the settings record, the app
 * configuration and the session settings. loadView creates every control once; after that each
 * refresh goes through updateTableView, where refreshData sets values and visibility and
 * refreshView then stacks whatever stayed visible. Notifications, which may come from other
 * threads, reach the same path through performOnMain. Switches write into the shared record and
 * save it at once, while the buttons open sheets, pickers or dialogs whose answers return through
 * tagged handlers or by comparing the dialog's address. Sign-out first looks at the uploads still
 * waiting for the signed-in account.
 */
#include "Classes/frame/ConfigViewController.h"

#include <cstdlib>

#include "Classes/data/AppConfig.h"
#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/FinderViewStyle.h"
#include "Classes/data/Settings.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/VarnholtCloudService.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/CreateDeviceIDViewController.h"
#include "Classes/frame/UserPassViewController.h"
#include "Classes/frame/PickerDialogIOS7.h"
#include "Classes/frame/SheetView.h"
#include "Classes/frame/UploadCategorySelectionDialogRenewClear.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "Classes/frame/VHCommon+UI.h"
#include "CloudServiceSDK/CloudService/CloudService.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controls/Switch.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// Layout is in points and assumes a fixed 320-wide column. With all three rows visible their tops
// are 40, 111 and 182 (41 high plus a gap of 30), so the rows end at 223 and the first button
// starts at 253.
constexpr double kRowWidth = 320;
constexpr double kRowHeight = 41;
constexpr double kConfigLineHeight = 40;
constexpr double kFirstRowTop = 40;
constexpr double kRowGap = 30;
constexpr double kButtonX = 10;
constexpr double kButtonWidth = 300;
constexpr double kFirstButtonGap = 30;
constexpr double kButtonGap = 20;
constexpr double kScrollTop = 64;
constexpr double kScrollHeight = 704;
constexpr double kContentBottomMargin = 40;
// Below this system version a hidden left column leaves the settings screen's view in place, so
// the scroll area itself moves out of sight.
constexpr double kOldSystemVersion = 12.9;

// The binder orders offered by the sort sheet, in its button order.
struct BinderOrder {
    // The number kept by the data manager. It is not the position in the sheet: index 2 carries
    // the value 7.
    std::int64_t value;
    const char* key;
};
// Sheet indices are positions in this array, so reordering or inserting entries changes the
// buttons and actionSheetTag together, while the stored values stay valid.
constexpr BinderOrder kBinderOrders[] = {
    {0, "menu_sort_binder_name_up"},
    {1, "menu_sort_binder_name_down"},
    {7, "menu_sort_file_update_date_down"},
};

// Plain substring test, not a version comparison: for the part "2.5", the text "2.5.1" matches and
// "2.6" does not. Missing or empty text never matches.
bool containsText(const std::optional<std::string>& text, const char* part) {
    return text && !text->empty() && text->find(part) != std::string::npos;
}

// The data manager's layout is the full-width one (the left column is hidden); before a layout
// is stored, the column state says.
bool leftColumnHidden() {
    auto manager = commonAppDelegate::calDataManger();
    // A stored layout wins over the delegate's flag even when the two disagree; the flag is read
    // only if there is no manager or no style yet.
    if (auto style = manager ? manager->currentFinderViewStyle() : nullptr)
        return style->styleType() == FinderViewStyle::kFullWidth;
    auto delegate = commonAppDelegate::object();
    return delegate && delegate->hideFlag();
}

}  // namespace

// The record is taken once here and shared, not copied, so the refreshes and the switch actions
// work on the same object as the rest of the application. It may be null, which the other methods
// check for.
ConfigViewController::ConfigViewController() : info_(commonAppDelegate::configDefine()) {
    // These four observers wait: the posting thread goes on only after the screen has been
    // refreshed on the main thread. The settings-controller observer below only queues its
    // refresh.
    observe(Settings::kAutoDeviceIdPolicyChanged, &ConfigViewController::updateTableView, true);
    observe(kDisableCalendarChanged, &ConfigViewController::updateTableView, true);
    observe(Settings::kEnablePdfViewerChanged, &ConfigViewController::updateTableView, true);
    observe(Settings::kDisablePdfNoteChanged, &ConfigViewController::updateTableView, true);
    ns::NotificationCenter::defaultCenter().addObserverFor(
        this, Settings::kUpdateSettingViewController, nullptr,
        [this](const ns::Notification&) { uploadSettingViewController(); });
    // Applied at once when posted on the main thread (the reset dialog), else queued there.
    std::weak_ptr<char> token = alive_;
    // The block captures the raw pointer, so the token is tested again when it runs: the screen
    // may be destroyed between the post and the main thread's turn.
    ns::NotificationCenter::defaultCenter().addObserverFor(
        this, UploadCategorySelectionDialogRenew::kUploadSetClearBtnReset, nullptr,
        [this, token](const ns::Notification&) {
            VHCommon::runConfirmInMainThread([this, token] {
                if (!token.expired()) uploadSetClearBtnReset();
            });
        });
}

ConfigViewController::~ConfigViewController() {
    // The observers capture this as a raw pointer, so they have to be gone before the object is.
    // Blocks already queued are stopped separately, by alive_ expiring with the members.
    ns::NotificationCenter::defaultCenter().removeObserversFor(this);
}

void ConfigViewController::observe(const char* name, void (ConfigViewController::*member)(), bool wait) {
    // The handler runs where the notification is delivered and touches no control itself;
    // performOnMain makes the switch of thread.
    ns::NotificationCenter::defaultCenter().addObserverFor(
        this, name, nullptr, [this, member, wait](const ns::Notification&) { performOnMain(member, wait); });
}

void ConfigViewController::performOnMain(void (ConfigViewController::*member)(), bool wait) {
    // Only a weak reference to the token goes into the block, so a queued refresh does not prolong
    // the screen's life and becomes a no-op once the screen is gone.
    std::weak_ptr<char> token = alive_;
    auto block = [this, member, token] {
        if (!token.expired()) (this->*member)();
    };
    if (wait) {
        // Blocks the caller until the member has run, so a caller must not hold anything the main
        // thread needs to finish the refresh.
        ns::dispatch::mainQueue().sync(block);
    } else {
        VHCommon::runInMainThread(block);
    }
}

// ---------------------------------------------------------------- building

ConfigViewController::SwitchRow ConfigViewController::makeSwitchRow(const std::string& key,
                                                                    void (ConfigViewController::*action)()) {
    // Needs mainScroll_ to exist already. The panel gets its size here but sits at the origin;
    // refreshView gives the row its real position and lays out the label and switch inside it.
    SwitchRow row;
    row.panel = VHBackView::createNewVHBackView(1);
    row.label = VHLabel::createNewVHLabelBlackBig();
    row.label->setText(ns::localizedString(key));
    row.panel->addSubview(row.label);
    row.control = std::make_shared<ui::Switch>();
    row.control->addTarget(
        this, [this, action](ui::Control&, ui::Event*) { (this->*action)(); }, ui::ControlEvent::ValueChanged,
        key);
    row.panel->addSubview(row.control);
    row.panel->setFrame({0, 0, kRowWidth, kRowHeight});
    mainScroll_->addSubview(row.panel);
    return row;
}

std::shared_ptr<VHButton> ConfigViewController::makeButton(bool red, const std::string& key,
                                                           std::function<void()> action) {
    // The button gets a title and an action but no position. refreshView later sets x, y and width
    // and keeps whatever height the button has.
    auto button = red ? VHButton::createNewVHButtonRed() : VHButton::createNewVHButtonBlack();
    button->setTitle(ns::localizedString(key), ui::ControlStates::Normal);
    button->addTarget(
        this, [action = std::move(action)](ui::Control&, ui::Event*) { action(); }, ui::ControlEvent::TouchUpInside,
        key);
    mainScroll_->addSubview(button);
    return button;
}

void ConfigViewController::loadView() {
    VHViewController::loadView();
    setTitle(std::string());
    // Created before any row or button, because makeSwitchRow and makeButton add their views
    // straight to it.
    mainScroll_ = std::make_shared<ui::ScrollView>(cg::Rect{0, kScrollTop, kRowWidth, kScrollHeight});
    view()->addSubview(mainScroll_);

    auto logRow = makeSwitchRow("word_reference_log_show", &ConfigViewController::logFilterSwitchChanged);
    backView2_ = logRow.panel;
    logShowLabel_ = logRow.label;
    logFilterSwitch_ = logRow.control;
    auto lockRow = makeSwitchRow("word_auto_lock", &ConfigViewController::autoFileLockSwitchChanged);
    backView3_ = lockRow.panel;
    autoLogLabel_ = lockRow.label;
    autoFileLockSwitch_ = lockRow.control;
    auto pdfRow = makeSwitchRow("word_pdf_flick", &ConfigViewController::pdfSwitch);
    backView4_ = pdfRow.panel;
    pdfFlickLabel_ = pdfRow.label;
    pdfSwitch_ = pdfRow.control;

    uploadSetClearBtn_ = makeButton(false, "button_reset_upfolder", [this] { uploadSetClear(); });
    binderSortTypeButton_ =
        makeButton(false, "word_binder_sort_type", [this] { selectBinderSortType(); });
    fontTypeButton_ = makeButton(false, "pdfnote_font_settings", [this] { clickSelectDefaultFontType(); });
    // The lambda captures this, not the button, and reads changePasswordButton_ at the time of the
    // tap. The member is still unset while the lambda is being built, so capturing its value here
    // would pass null as the sender.
    changePasswordButton_ =
        makeButton(false, "message_password_change", [this] { changePassword(changePasswordButton_); });
    createDeviceIDButton_ = makeButton(false, "word_device_create", [this] { createDeviceID(); });
    logoutButton_ = makeButton(true, "word_sign_out", [this] { doLogout(); });
}

// ---------------------------------------------------------------- refresh

void ConfigViewController::doManualWillAppear() {
    record("doManualWillAppear");
    updateTableView();
}

void ConfigViewController::updateTableView() {
    // The order matters: refreshView reads the hidden flags that refreshData sets, so the reverse
    // order would lay out the previous state.
    refreshData();
    refreshView();
}

void ConfigViewController::uploadSettingViewController() { performOnMain(&ConfigViewController::updateTableView, false); }

void ConfigViewController::refreshData() {
    // Notifications are observed from construction on, so a refresh can arrive before loadView has
    // created the controls. It is dropped then, and a later refresh reads the current values
    // anyway.
    if (!isViewLoaded()) return;
    auto config = commonAppDelegate::config();
    auto manager = commonAppDelegate::calDataManger();
    auto settings = commonAppDelegate::settings();
    // Inside this method the local name hides the inherited record() call used by
    // doManualWillAppear.
    auto record = info_;
    const bool hasRecord = record != nullptr;

    // Without a settings record the log row stays visible and all three switches show off; the row
    // is hidden only when a record exists and disables the calendar.
    backView2_->setHidden(hasRecord && record->disableCalendar() != 0);
    logFilterSwitch_->setOn(hasRecord && record->showDownloadLogOn() != 0);
    autoFileLockSwitch_->setOn(hasRecord && record->autoFileLockOn() != 0);
    pdfSwitch_->setOn(hasRecord && record->useCustomizedPdfViewer());

    uploadSetClearBtn_->setHidden(!(config && config->selectUploadFolderEnabled()));
    // Every condition must hold, and a missing manager, configuration or record counts as a no, so
    // the button stays hidden until all of them are available.
    binderSortTypeButton_->setHidden(!(manager && manager->useNewMemoUIFlag() == 200 && config &&
                                       config->canUseNewMemo() && hasRecord && record->disableBinder() == 0));
    changePasswordButton_->setHidden(
        !(config && config->changePasswordEnabled() && hasRecord && record->enabledChangePassword()));
    // Offered only if the server version text contains "2.5" and the record both enables the PDF
    // viewer and leaves PDF notes enabled.
    fontTypeButton_->setHidden(!(config && containsText(config->currentServerVersion(), "2.5") && hasRecord &&
                                 record->enablePDFViewer() && !record->disablePDFNote()));
    // Device ids are created by hand only when they are not registered automatically. Missing
    // session settings hide the button too.
    createDeviceIDButton_->setHidden(!(config && config->createDeviceIDEnabled() && settings &&
                                       !settings->autoDeviceRegist()));
    // Visibility and enabling are separate: the configuration decides whether the reset button is
    // shown, and the stored upload folders decide whether it can be tapped.
    uploadSetClearBtnReset();
}

void ConfigViewController::refreshView() {
    if (!isViewLoaded()) return;
    auto placeRow = [](const std::shared_ptr<VHBackView>& panel, const std::shared_ptr<VHLabel>& label,
                       const std::shared_ptr<ui::Switch>& control, double y) {
        panel->setFrame({0, y, kRowWidth, kRowHeight});
        // The label takes its fitted width, capped at the row width.
        const cg::Size text = label->sizeThatFits({kRowWidth, kConfigLineHeight});
        label->setFrame({10, 0, std::min(text.width, kRowWidth), kConfigLineHeight});
        const cg::Size size = control->frame().size;
        // The switch keeps its own size, with its right edge at 310 and centred in the 40-high
        // line. A 50 by 30 switch, for example, lands at x 260, y 5.
        control->setFrame({310 - size.width, (kConfigLineHeight - size.height) / 2, size.width, size.height});
    };
    double y = kFirstRowTop;
    // A hidden log row takes no space: the lock row moves up to 40, the PDF row to 111, and the
    // first button then starts at 182 instead of 253.
    if (!backView2_->isHidden()) {
        placeRow(backView2_, logShowLabel_, logFilterSwitch_, y);
        y += kRowHeight + kRowGap;
    }
    placeRow(backView3_, autoLogLabel_, autoFileLockSwitch_, y);
    y += kRowHeight + kRowGap;
    placeRow(backView4_, pdfFlickLabel_, pdfSwitch_, y);
    double bottom = y + kRowHeight;

    bool first = true;
    // The list order is the order on screen. Sign-out comes last, which the content height below
    // relies on.
    for (const auto& button : {uploadSetClearBtn_, binderSortTypeButton_, fontTypeButton_, changePasswordButton_,
                               createDeviceIDButton_, logoutButton_}) {
        if (button->isHidden()) continue;
        // Hidden buttons are skipped before this point, so the larger gap goes to the first
        // visible button, whichever it is. With the rows ending at 223, a 40-high first button
        // spans 253 to 293 and the next one starts at 313.
        const double top = bottom + (first ? kFirstButtonGap : kButtonGap);
        button->setFrame({kButtonX, top, kButtonWidth, button->frame().height()});
        bottom = top + button->frame().height();
        first = false;
    }

    double x = 0;
    const bool columnHidden = leftColumnHidden();
    // strtod reads the leading number and stops at the second dot, so "12.4.1" counts as 12.4 and
    // the area moves to x -320, just out of sight. "13.0" stays at 0.
    if (columnHidden && std::strtod(CommonAppConfig::systemVersionText().c_str(), nullptr) < kOldSystemVersion)
        x = -kRowWidth;
    mainScroll_->setFrame({x, kScrollTop, kRowWidth, kScrollHeight});
    // refreshData never hides the sign-out button and it is placed last, so its lower edge marks
    // the end of the content whichever other buttons are shown.
    mainScroll_->setContentSize({kRowWidth, logoutButton_->frame().maxY() + kContentBottomMargin});
}

void ConfigViewController::uploadSetClearBtnReset() {
    // The null check covers a reset notification that arrives before loadView; refreshData calls
    // this again once the controls exist.
    if (uploadSetClearBtn_) uploadSetClearBtn_->setEnabled(!StorageServiceLogic::isNullALLUploadSet());
}

// ---------------------------------------------------------------- switches

void ConfigViewController::logFilterSwitchChanged() {
    // With no record there is nothing to write to, so the tap is not stored and the next
    // refreshData turns the switch off again. The other two switch actions follow the same rule.
    if (!info_) return;
    info_->setShowDownloadLogOn(logFilterSwitch_->isOn() ? 1 : 0);
    // Called after the record has been changed, since it is handed the whole record rather than
    // the single value.
    keepSetting(*info_);
}

void ConfigViewController::autoFileLockSwitchChanged() {
    if (!info_) return;
    info_->setAutoFileLockOn(autoFileLockSwitch_->isOn() ? 1 : 0);
    keepSetting(*info_);
}

void ConfigViewController::pdfSwitch() {
    if (!info_) return;
    info_->setUseCustomizedPdfViewer(pdfSwitch_->isOn());
    keepSetting(*info_);
}

// ---------------------------------------------------------------- buttons

void ConfigViewController::uploadSetClear() {
    // The screen passes itself as the delegate, and the dialog is handed over through
    // reSetTessaraAlertView. The button's enabled state follows later, through the reset
    // notification observed in the constructor.
    UploadCategorySelectionDialogRenewClear::showWithTmpUploadFolder(
        std::nullopt, self());
}

void ConfigViewController::reSetTessaraAlertView(std::shared_ptr<TessaraAlertView> dialog) {
    // Holds one dialog at a time: a new one replaces the reference to the previous one, and null
    // clears it.
    uploadSetClearIOS7AlertView_ = std::move(dialog);
}

ui::InterfaceOrientation ConfigViewController::getViewControllerInterfaceOrientation() {
    return ui::Application::sharedApplication().statusBarOrientation();
}

std::string ConfigViewController::SortBinderTypeTitle() const {
    std::string title = ns::localizedString("word_sort_type");
    auto manager = commonAppDelegate::calDataManger();
    // -1 matches no entry of kBinderOrders, so without a manager the loop falls through and the
    // heading is returned alone.
    const std::int64_t current = manager ? manager->binderSortType() : -1;
    for (const auto& order : kBinderOrders) {
        if (order.value == current) return title + ns::localizedString(order.key);
    }
    return title;
}

void ConfigViewController::selectBinderSortType() {
    std::vector<std::string> titles;
    std::vector<SheetView::Block> blocks;
    // The sheet's blocks hold the screen weakly, so an open sheet does not keep it alive and an
    // answer after its end does nothing.
    std::weak_ptr<ConfigViewController> weak = self();
    for (std::int64_t index = 0; index < static_cast<std::int64_t>(std::size(kBinderOrders)); ++index) {
        titles.push_back(ns::localizedString(kBinderOrders[index].key));
        // The block reports the position in the sheet; actionSheetTag turns it into the stored
        // value.
        blocks.push_back([weak, index] {
            if (auto self = weak.lock()) self->actionSheetTag(kBinderSortSheetTag, index);
        });
    }
    SheetView::sheetWithTitle(SortBinderTypeTitle(), std::nullopt, titles, blocks,
                              ns::localizedString("button_cancel_japanese"), [weak] {
                                  // Cancel reports -1, which actionSheetTag rejects, so the order
                                  // stays as it was.
                                  if (auto self = weak.lock()) self->actionSheetTag(kBinderSortSheetTag, -1);
                              });
}

void ConfigViewController::actionSheetTag(std::int64_t tag, std::int64_t buttonIndex) {
    // Rejects other sheets, Cancel and any index outside the table before it is used as a
    // subscript.
    if (tag != kBinderSortSheetTag || buttonIndex < 0 ||
        buttonIndex >= static_cast<std::int64_t>(std::size(kBinderOrders)))
        return;
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return;
    // Index 2, for example, selects the value 7.
    const std::int64_t chosen = kBinderOrders[buttonIndex].value;
    const std::int64_t before = manager->binderSortType();
    manager->setBinderSortType(chosen);
    // The binder list is refreshed only when the order really changed; choosing the current order
    // again leaves it alone. The old value therefore has to be read before the new one is set.
    if (chosen != before) {
        if (auto split = VarnholtHDSplitViewController::current()) split->refreshBinderManualWillAppear();
    }
}

void ConfigViewController::clickSelectDefaultFontType() {
    auto picker = std::make_shared<PickerDialogIOS7>();
    picker->setTitle(ns::localizedString("pdfnote_font"));
    picker->setDataArray({ns::localizedString("pdfnote_font_gothic"), ns::localizedString("pdfnote_font_mincho")});
    picker->setButtonTitles({ns::localizedString("alert_ok"), ns::localizedString("alert_cancel")});
    if (auto content = picker->containerView()) content->setBackgroundColor(ui::Color::white());
    // The row number is also the stored value: 0 for gothic, 1 for mincho. A missing record or any
    // other stored value preselects row 0.
    picker->setSelectedRow(info_ && info_->fontTypeSetting() == 1 ? 1 : 0);
    picker->setDelegate(self());
    // Stored before the picker is shown, because tessaradialogButtonTouchUpInside recognises it by
    // comparing addresses with this member.
    fontPicker_ = picker;
    picker->show(getViewControllerInterfaceOrientation());
}

// Several dialogs share this one delegate method, so the sender is identified by address against
// the stored pointers. An unrecognised dialog is simply closed.
void ConfigViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    if (fontPicker_ && &dialog == fontPicker_.get()) {
        // This local reference keeps the picker alive after the member is cleared, so both the
        // dialog reference and the selected row can still be used below.
        auto picker = std::static_pointer_cast<PickerDialogIOS7>(fontPicker_);
        fontPicker_.reset();
        dialog.close();
        // Button 0 is the OK title passed first to setButtonTitles. Any other button closes the
        // picker without changing the font.
        if (buttonIndex == 0 && info_) {
            info_->setFontTypeSetting(picker->pickerView()->selectedRowInComponent(0));
            keepSetting(*info_);
        }
        return;
    }
    if (changeAlertIOS7_ && &dialog == changeAlertIOS7_.get()) {
        passwordDialogButton(dialog, buttonIndex);
        return;
    }
    if (policyFailureDialog_ && &dialog == policyFailureDialog_.get()) {
        policyDialogButton(dialog);
        return;
    }
    dialog.close();
}

void ConfigViewController::createDeviceID() {
    // Checked first, so the form is not opened when the network check fails.
    if (!checkNetworkWithAlert()) return;
    auto split = VarnholtHDSplitViewController::current();
    if (!split) return;
    auto screen = std::make_shared<CreateDeviceIDViewController>();
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    // Presented by the split controller rather than by this screen, which is only part of its left
    // column.
    split->presentViewController(screen, true);
}

// ---------------------------------------------------------------- sign-out

void ConfigViewController::doLogout() {
    auto client = commonAppDelegate::cloudSrv();
    // Only what this account made is asked about (and deleted if the person chooses so); what
    // waits for other accounts stays either way.
    if (!client || StorageServiceLogic::itemsOfSignedInAccount().empty()) {
        commonAppDelegate::object()->forceLogout();
        return;
    }
    // The question says the uploads will never reach the server: nothing is sent while it is on
    // screen. A running queue is stopped before it is asked (the piece in flight ends unsent);
    // Cancel lets it go on, and a queue the person had stopped stays stopped.
    const std::string question = StorageServiceLogic::signOutDeletesUploadsQuestion();
    // Read before the queue is stopped, because Cancel needs the state from before the question to
    // decide whether to resume.
    const bool stoppedBefore = client->forceStopFlag();
    if (!stoppedBefore) StorageServiceLogic::forceStopBatch();
    std::weak_ptr<ConfigViewController> weak = self();
    auto dialog =
        ui::AlertController::alertControllerWithTitle(ns::localizedString("alert"), question, ui::AlertControllerStyle::Alert);
    // This handler captures only the flag, not the screen, so Cancel resumes the uploads even if
    // the screen has gone in the meantime.
    dialog->addAction(ui::AlertAction::actionWithTitle(
        ns::localizedString("button_cancel_japanese"), ui::AlertActionStyle::Cancel, [stoppedBefore](ui::AlertAction&) {
            // The client is fetched again at the time of the answer instead of being kept by the
            // dialog; if there is none by then, nothing is resumed.
            auto engine = commonAppDelegate::cloudSrv();
            if (stoppedBefore || !engine) return;
            // The stop flag is cleared before the batch starts, and observers are told only after
            // the start.
            engine->setForceStopFlag(false);
            engine->startBatch();
            ns::NotificationCenter::defaultCenter().post(CloudService::kBatchStartedNotification, engine.get());
        }));
    dialog->addAction(ui::AlertAction::actionWithTitle(ns::localizedString("button_delete_uploads_sign_out"),
                                                       ui::AlertActionStyle::Destructive, [weak](ui::AlertAction&) {
                                                           // Goes through alertViewTag with index 0, the only
                                                           // index that the sign-out tag acts on.
                                                           if (auto self = weak.lock()) self->alertViewTag(kLogoutAlertTag, 0);
                                                       }));
    VHCommonUI::showAlertController(dialog);
}

void ConfigViewController::alertViewTag(std::int64_t tag, std::int64_t buttonIndex) {
    switch (tag) {
        case kLogoutAlertTag:
            if (buttonIndex != 0) return;
            // The person chose to delete what waits for this account with the sign-out: the
            // sign-out deletes exactly the signed-in account's items (PersonalItems::deleteOf).
            commonAppDelegate::object()->forceLogoutDeletingUploads();
            return;
        // After an input error or a wrong current password the dialog comes back without the
        // edited values. The password tags ignore the button index, so any answer to those alerts
        // leads back to the dialog.
        case kInputErrorAlertTag:
        case kWrongCurrentPasswordAlertTag:
            reopenPasswordDialog(false);
            return;
        // A repeated password or a policy failure brings the dialog back with the values already
        // typed, so that they can be corrected.
        case kRepeatedPasswordAlertTag:
        case kPolicyFailureAlertTag:
            reopenPasswordDialog(true);
            return;
        default:
            return;
    }
}
