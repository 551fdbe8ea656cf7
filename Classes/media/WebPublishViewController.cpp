/*
 * Shows the form on which the user sets how many days a file's web link lasts and how many
 * downloads it allows, then has the server create the link. The constructor seeds both values,
 * viewWillAppear replaces them from the policy record when there is one, and the picker dialogs
 * change them through their shared button handler. The button titles are redrawn from these two
 * values by refreshData, while refreshView places the controls; both need loadView to have run.
 * createLink sends the values and, on success, pushes the result screen onto the same sheet;
 * cancel closes the sheet as a whole.
 */
#include "Classes/media/WebPublishViewController.h"

#include <map>

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/OverlayWait.h"
#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/OverlayWrite.h"
#include "Classes/frame/SafeModalViewControllerPresenter.h"
#include "Classes/frame/VHBackView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHViewUtils.h"
#include "Classes/media/SharingPickerDialog.h"
#include "Classes/media/WebPublishResultViewController.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace {

// Measures used by refreshView. Two buttons of 218 in a width of 460 leave 24 between them.
constexpr double kWebPublishX = 40;
constexpr double kWebPublishWidth = 460;
constexpr double kText1Top = 24;
constexpr double kTextGap = 16;
constexpr double kTextHeight = 36;
constexpr double kWebPublishRowHeight = 40;
constexpr double kWebPublishButtonGap = 10;
constexpr double kWebPublishButtonWidth = 218;
constexpr double kWebPublishButtonHeight = 44;
constexpr double kWebPublishContentEnd = 40;

// The brand's name for a web link, put into the texts of loadView. It is empty when there is no
// configuration or the configuration has no such text.
std::string webLinkText() {
    auto config = commonAppDelegate::config();
    return config ? config->webLinkText().value_or("") : std::string();
}

}  // namespace

// Negative defaults are raised to 0 before the cast, since -1 turned into an unsigned 64-bit
// number would be 18446744073709551615. Without a configuration both values stay 0.
WebPublishViewController::WebPublishViewController() {
    if (auto config = commonAppDelegate::config()) {
        period_ = static_cast<std::uint64_t>(std::max<std::int64_t>(config->webLinkPeriodDefault(), 0));
        times_ = static_cast<std::uint64_t>(std::max<std::int64_t>(config->webLinkTimesDefault(), 0));
    }
}

// A dialog still open is closed along with the form, because it knows its delegate through a weak
// reference and its buttons would have nobody left to answer them.
WebPublishViewController::~WebPublishViewController() {
    if (periodIOS7AlertView_) periodIOS7AlertView_->close();
    if (timesIOS7AlertView_) timesIOS7AlertView_->close();
}

// Read from the configuration at each call and not stored, so a maximum written by viewWillAppear
// counts at once for rows, titles and choices. Without a configuration the range is the single
// value 1.
sharing::PickerRange WebPublishViewController::periodRange() {
    auto config = commonAppDelegate::config();
    if (!config) return {1, 1};
    return {config->webLinkPeriodMin(), config->webLinkPeriodMax()};
}

// The same rule as periodRange, for the number of downloads.
sharing::PickerRange WebPublishViewController::timesRange() {
    auto config = commonAppDelegate::config();
    if (!config) return {1, 1};
    return {config->webLinkTimesMin(), config->webLinkTimesMax()};
}

// Adds the label to backView_, which must therefore exist already. The frame comes later, from
// refreshView.
std::shared_ptr<ui::Label> WebPublishViewController::rowLabel(const std::string& key) {
    auto label = VHLabel::createNewVHLabelBlackBig();
    label->setText(ns::localizedString(key));
    label->setNumberOfLines(1);
    backView_->addSubview(label);
    return label;
}

// Makes the button that shows a chosen value and opens its dialog. The action is a pointer to a
// member function, called through a weak reference so that the button does not keep the form
// alive. It has no title until refreshData runs, and backView_ must exist before the call.
std::shared_ptr<ui::Button> WebPublishViewController::valueButton(void (WebPublishViewController::*action)(),
                                                                  const char* name) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
    button->setTitleColor(appTintColor(), ui::ControlStates::Normal);
    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
    button->addTarget(
        this, ns::weakly(this, [action](WebPublishViewController& self, ui::Control&, ui::Event*) { (self.*action)(); }),
        ui::ControlEvent::TouchUpInside, name);
    backView_->addSubview(button);
    return button;
}

void WebPublishViewController::loadView() {
    VHViewController::loadView();
    if (auto config = commonAppDelegate::config()) setTitle(config->webLinkCreating());
    mainScroll_ = std::make_shared<ui::ScrollView>(view()->bounds());
    mainScroll_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth | ui::ViewAutoresizing::FlexibleHeight);
    mainScroll_->setBackgroundColor(VHCommonUI::getToolBarColor());
    view()->addSubview(mainScroll_);

    lab1_ = VHLabel::createNewVHLabelGraySmall();
    lab1_->setText(ns::localizedFormat("custom_selected_file_create", webLinkText()));
    lab1_->setNumberOfLines(2);
    mainScroll_->addSubview(lab1_);
    lab2_ = VHLabel::createNewVHLabelGraySmall();
    lab2_->setText(ns::localizedString("message_please_determine_public_condition"));
    lab2_->setNumberOfLines(2);
    mainScroll_->addSubview(lab2_);
    // Made before the two labels and two buttons below, since rowLabel and valueButton add their
    // controls to it.
    backView_ = VHBackView::createNewVHBackView(2);
    mainScroll_->addSubview(backView_);
    lab3_ = rowLabel("word_share_days_is");
    lab4_ = rowLabel("word_download_times_is");
    buttonPeriod_ = valueButton(&WebPublishViewController::selectPeriod, "selectPeriod");
    buttonTimes_ = valueButton(&WebPublishViewController::selectTimes, "selectTimes");
    lab5_ = VHLabel::createNewVHLabelGraySmall();
    lab5_->setText(ns::localizedFormat("custom_access_password_auto_create", webLinkText()));
    lab5_->setNumberOfLines(2);
    mainScroll_->addSubview(lab5_);

    buttonCreate_ = VHButton::createNewVHButtonDefault();
    buttonCreate_->setTitle(ns::localizedString("word_create"), ui::ControlStates::Normal);
    buttonCreate_->addTarget(
        this, ns::weakly(this, [](WebPublishViewController& self, ui::Control&, ui::Event*) { self.createLink(); }),
        ui::ControlEvent::TouchUpInside, "createLink");
    mainScroll_->addSubview(buttonCreate_);
    buttonCancel_ = VHButton::createNewVHButtonDefault();
    buttonCancel_->setTitle(ns::localizedString("alert_cancel"), ui::ControlStates::Normal);
    buttonCancel_->addTarget(
        this, ns::weakly(this, [](WebPublishViewController& self, ui::Control&, ui::Event*) { self.cancel(); }),
        ui::ControlEvent::TouchUpInside, "cancel");
    mainScroll_->addSubview(buttonCancel_);

    // Iterates over the addresses of the two members, so that the assignment fills the members
    // themselves. Each picker is made once here and handed to every dialog opened for it. Both
    // have this form as data source and delegate, so the callbacks tell them apart by address.
    for (auto* picker : {&periodPickerView_, &timesPickerView_}) {
        *picker = std::make_shared<ui::PickerView>();
        (*picker)->setDataSource(ns::weakSelf<ui::PickerViewDataSource>(this));
        (*picker)->setDelegate(ns::weakSelf<ui::PickerViewDelegate>(this));
        (*picker)->setShowsSelectionIndicator(true);
    }
}

// Runs at each appearance, so values picked earlier are replaced by the policy's start values
// whenever a record and a configuration exist. If either is missing, the present values stay.
void WebPublishViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    auto record = commonAppDelegate::configDefine();
    auto config = commonAppDelegate::config();
    if (record && config) {
        // The maxima are written first because periodRange and timesRange, used just below, read
        // them back. With days from 1 to 30, a start value of 90 becomes 30.
        config->setWebLinkPeriodMax(record->webPublishMaxDay());
        config->setWebLinkTimesMax(record->webPublishMaxCount());
        // A start value outside its picker is taken to the nearest row.
        period_ = static_cast<std::uint64_t>(periodRange().valueAt(periodRange().rowOf(record->webPublishInitDay())));
        times_ = static_cast<std::uint64_t>(timesRange().valueAt(timesRange().rowOf(record->webPublishInitCount())));
    }
    // The titles must follow the values set above, which may differ from those last shown.
    refreshData();
    refreshView();
}

// Must be called after each change of period_ or times_, as nothing else updates the titles.
void WebPublishViewController::refreshData() {
    buttonPeriod_->setTitle(ns::localizedFormat("custom_how_much_days", static_cast<unsigned long>(period_)),
                            ui::ControlStates::Normal);
    buttonTimes_->setTitle(ns::localizedFormat("custom_times", static_cast<unsigned long>(times_)),
                           ui::ControlStates::Normal);
}

// Stacks the controls from the top with y as the running edge. The labels start at 24 and 76, the
// rows at 112, the password note at 192 and the buttons at 238; the content ends at 322, which
// becomes the scroll height.
void WebPublishViewController::refreshView() {
    double y = kText1Top;
    lab1_->setFrame({kWebPublishX, y, kWebPublishWidth, kTextHeight});
    y += kTextHeight + kTextGap;
    lab2_->setFrame({kWebPublishX, y, kWebPublishWidth, kTextHeight});
    y += kTextHeight;
    backView_->setFrame({kWebPublishX, y, kWebPublishWidth, 2 * kWebPublishRowHeight});
    // These four frames are relative to backView_, not to the scroll view. A button 30 high sits 5
    // below the top of its 40-high row, so the second one starts at 45.
    lab3_->setFrame({10, 0, 300, kWebPublishRowHeight});
    lab4_->setFrame({10, kWebPublishRowHeight, 300, kWebPublishRowHeight});
    buttonPeriod_->setFrame({320, 5, 130, 30});
    buttonTimes_->setFrame({320, kWebPublishRowHeight + 5, 130, 30});
    y += 2 * kWebPublishRowHeight;
    lab5_->setFrame({kWebPublishX, y, kWebPublishWidth, kTextHeight});
    y += kTextHeight + kWebPublishButtonGap;
    buttonCreate_->setFrame({kWebPublishX, y, kWebPublishButtonWidth, kWebPublishButtonHeight});
    // Aligned to the right edge of the column: 40 + 460 - 218 = 282.
    buttonCancel_->setFrame({kWebPublishX + kWebPublishWidth - kWebPublishButtonWidth, y,
                             kWebPublishButtonWidth, kWebPublishButtonHeight});
    y += kWebPublishButtonHeight + kWebPublishContentEnd;
    mainScroll_->setContentSize({mainScroll_->frame().width(), y});
}

// ---------------------------------------------------------------- dialogs

void WebPublishViewController::selectPeriod() {
    // One dialog at a time: a dialog's member stays set until tessaradialogButtonTouchUpInside
    // resets it, and a further tap does nothing until then.
    if (periodIOS7AlertView_ || timesIOS7AlertView_) return;
    // The dialog opens on the row of the present value. Its tag is what the button handler uses to
    // know which value is meant.
    periodIOS7AlertView_ = SharingPickerDialog::make(
        kPeriodDialogTag, ns::localizedString("word_share_days_select"), periodPickerView_,
        periodRange().rowOf(static_cast<std::int64_t>(period_)), ns::weakSelf<TessaraAlertViewDelegate>(this));
    periodIOS7AlertView_->show(ui::Application::sharedApplication().statusBarOrientation());
}

void WebPublishViewController::selectTimes() {
    // Checks both members, so this dialog cannot open over the one for the days either.
    if (periodIOS7AlertView_ || timesIOS7AlertView_) return;
    timesIOS7AlertView_ = SharingPickerDialog::make(
        kTimesDialogTag, ns::localizedString("word_download_times_select"), timesPickerView_,
        timesRange().rowOf(static_cast<std::int64_t>(times_)), ns::weakSelf<TessaraAlertViewDelegate>(this));
    timesIOS7AlertView_->show(ui::Application::sharedApplication().statusBarOrientation());
}

// Answers both dialogs. Button 0 takes over the selected row; another button leaves the value as
// it was.
void WebPublishViewController::tessaradialogButtonTouchUpInside(TessaraAlertView& dialog, std::int64_t buttonIndex) {
    if (dialog.tag() == kPeriodDialogTag) {
        // Reset for every button, not just button 0; otherwise neither dialog could be opened
        // again.
        periodIOS7AlertView_.reset();
        if (buttonIndex == 0) {
            // The picker gives a row number, which the range turns into days. The picker belongs
            // to the form, so its selection can still be read here.
            period_ = static_cast<std::uint64_t>(periodRange().valueAt(periodPickerView_->selectedRowInComponent(0)));
            refreshData();
        }
    } else if (dialog.tag() == kTimesDialogTag) {
        timesIOS7AlertView_.reset();
        if (buttonIndex == 0) {
            times_ = static_cast<std::uint64_t>(timesRange().valueAt(timesPickerView_->selectedRowInComponent(0)));
            refreshData();
        }
    }
    dialog.close();
}

// A single column, which is why the button handler reads component 0.
int WebPublishViewController::numberOfComponentsInPickerView(ui::PickerView&) {
    return 1;
}

// A picker other than the one for downloads counts as the one for days.
int WebPublishViewController::numberOfRowsInComponent(ui::PickerView& pickerView, int) {
    return &pickerView == timesPickerView_.get() ? timesRange().rows() : periodRange().rows();
}

// The number comes from the range, not from the row itself, because rows count from 0 while the
// range starts at its configured minimum. The cast to long matches %ld.
std::string WebPublishViewController::titleForRow(ui::PickerView& pickerView, int row, int) {
    const bool times = &pickerView == timesPickerView_.get();
    const auto range = times ? timesRange() : periodRange();
    return ns::format("%ld %@", static_cast<long>(range.valueAt(row)),
                      ns::localizedString(times ? "word_times" : "word_days"));
}

std::shared_ptr<ui::View> WebPublishViewController::viewForRow(ui::PickerView& pickerView, int row, int component,
                                                               std::shared_ptr<ui::View> reusingView) {
    // Uses titleForRow for the text, so the wording has one source, and passes the old view on for
    // reuse.
    return SharingPickerDialog::rowView(titleForRow(pickerView, row, component), std::move(reusingView));
}

// ---------------------------------------------------------------- create and cancel

void WebPublishViewController::createLink() {
    // Both are filled by the work below. As result starts at 0, it counts as a failure until the
    // server's answer has been stored.
    std::map<std::string, std::string> answer;
    std::int64_t result = 0;
    // Under the activity overlay, whose Cancel ends the wait: the form stays as it was set until
    // the server's answer tells what became of the link (said then); made after all, the form
    // closes, so that the link is not made a second time.
    std::weak_ptr<WebPublishViewController> weak = std::static_pointer_cast<WebPublishViewController>(sharedController());
    // A false return means the wait did not end with a finished request, so the form is left
    // untouched.
    if (!OverlayWrite::here(
            ns::localizedString("word_creting"),
            [&] {
                // The period goes out in days. needPassword_ starts as true and nothing in this
                // class changes it, so the flag sent is 1.
                result = StorageServiceLogic::publishFile(Path::urlPathFromPath(fileUrl_), static_cast<std::int64_t>(period_),
                                                          static_cast<std::int64_t>(times_), needPassword_ ? 1 : 0, answer);
            },
            {.showMade = [weak] {
                // Holds the form weakly: if it has gone by the time the late answer arrives, there
                // is nothing left to close.
                if (auto self = weak.lock()) self->cancel();
            }})) {
        return;
    }
    // Success is exactly 1; with another result the form stays open with its values, ready for a
    // new try.
    if (result != 1) return;
    auto resultScreen = std::make_shared<WebPublishResultViewController>();
    // The answer is handed over before the push, so the screen has it before it appears.
    resultScreen->doShowPublishResult(answer);
    if (auto navigation = navigationController()) navigation->pushViewController(resultScreen, true);
}

// Dismisses the navigation controller, which takes the whole sheet with it; without one, the form
// dismisses itself. Also called when a link turns out to have been made after the wait was
// cancelled.
void WebPublishViewController::cancel() {
    auto navigation = navigationController();
    SafeModalViewControllerPresenter::dismiss(
        navigation ? std::static_pointer_cast<ui::ViewController>(navigation) : sharedController(), true);
}
