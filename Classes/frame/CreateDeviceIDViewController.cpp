/*
 * Keeps a newly made device id in the label's text alone until it is saved. loadView makes the
 * controls without frames for the label and buttons; viewWillAppear then fills the label from the
 * settings record and lays everything out, so an id that was created but not saved is dropped at
 * the next appearance. The create button overwrites the label. The save button reads it back,
 * passes it to the record and the pasteboard, and shows an alert whose button leads through
 * alertViewTag to the forced sign-out.
 */
#include "Classes/frame/CreateDeviceIDViewController.h"

#include "Classes/data/AppConfig.h"
#include "Classes/data/ConfigInfo.h"
#include "Classes/data/Settings.h"
#include "Classes/data/commonAppDelegate.h"
#include "Classes/frame/AlertView.h"
#include "Classes/frame/VHButton.h"
#include "Classes/frame/VHCommon+UI.h"
#include "Classes/frame/VHLabel.h"
#include "Classes/frame/VHViewUtils.h"
#include "platform/foundation/Localization.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Toolbar.h"

CreateDeviceIDViewController::~CreateDeviceIDViewController() = default;

// The cast is unchecked: it relies on sharedController() handing back the owner of this very
// object. Callers turn the result into a weak_ptr before a lambda captures it.
std::shared_ptr<CreateDeviceIDViewController> CreateDeviceIDViewController::self() {
    return std::static_pointer_cast<CreateDeviceIDViewController>(sharedController());
}

// The action comes as a member pointer, so one lambda serves all three buttons. The button gets no
// frame here; refreshView sets it.
std::shared_ptr<VHButton> CreateDeviceIDViewController::makeButton(const std::string& key,
                                                                   void (CreateDeviceIDViewController::*action)(),
                                                                   const char* actionName) {
    auto button = VHButton::createNewVHButtonBlack();
    button->setTitle(ns::localizedString(key), ui::ControlStates::Normal);
    // A strong capture would close a cycle from controller to button to lambda and back. Locking
    // at each tap also keeps the controller alive while its action runs, even when that action
    // dismisses the screen.
    std::weak_ptr<CreateDeviceIDViewController> weakSelf = self();
    button->addTarget(
        this,
        [weakSelf, action](ui::Control&, ui::Event*) {
            if (auto s = weakSelf.lock()) ((*s).*action)();
        },
        ui::ControlEvent::TouchUpInside, actionName);
    view()->addSubview(button);
    return button;
}

void CreateDeviceIDViewController::loadView() {
    VHViewController::loadView();
    const std::string title = ns::localizedString("word_device_create");
    setTitle(title);
    view()->setBackgroundColor(VHCommonUI::dynamicWhiteColor());

    toolbar_ = std::make_shared<ui::Toolbar>(cg::Rect{0, 0, view()->bounds().size.width, ui::Toolbar::kHeight});
    toolbar_->setAutoresizingMask(ui::ViewAutoresizing::FlexibleWidth);
    auto titleItem = std::make_shared<ui::BarButtonItem>(title, ui::BarButtonItemStyle::Plain);
    titleItem->setEnabled(false);
    // The title item is disabled so that it acts as a caption and not as a button, hence the
    // colour has to be set for the Disabled state as well.
    for (auto state : {ui::ControlStates::Normal, ui::ControlStates::Disabled}) {
        titleItem->setTitleTextAttributes(ui::TitleTextAttributes{std::nullopt, VHCommonUI::dynamicBlackColor()},
                                          state);
    }
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), titleItem, ui::BarButtonItem::flexibleSpace()});
    view()->addSubview(toolbar_);

    deviceIDLabel_ = VHLabel::createNewVHLabelBlackBig();
    deviceIDLabel_->setBackgroundColor(VHCommonUI::dynamicWhiteColor());
    deviceIDLabel_->setTextAlignment(ui::TextAlignment::Center);
    deviceIDLabel_->setFont(ui::Font::systemFont(12));
    deviceIDLabel_->layer()->setCornerRadius(5);
    deviceIDLabel_->layer()->setBorderWidth(1);
    deviceIDLabel_->layer()->setBorderColor(VHCommonUI::dynamicBlackColor());
    view()->addSubview(deviceIDLabel_);

    btnCreate_ = makeButton("word_device_create", &CreateDeviceIDViewController::createDeviceID, "createDeviceID:");
    btnSave_ = makeButton("button_save", &CreateDeviceIDViewController::doSave, "doSave:");
    btnCancel_ = makeButton("button_back", &CreateDeviceIDViewController::doCancel, "doCancel");
}

// Both refresh calls dereference the label, and refreshView the buttons too, so loadView must have
// run before them.
void CreateDeviceIDViewController::viewWillAppear(bool animated) {
    VHViewController::viewWillAppear(animated);
    refreshData();
    refreshView();
}

void CreateDeviceIDViewController::doCancel() { dismissViewController(true); }

// Without a configuration, or with one that has no base UUID, the seed is empty and an id is still
// made. Pressing again simply replaces the text.
void CreateDeviceIDViewController::createDeviceID() {
    auto config = commonAppDelegate::config();
    const std::string seed = config ? config->baseUUID().value_or("") : "";
    deviceIDLabel_->setText(Settings::makeDeviceID(kDevicePrefix, seed));
}

// Takes whatever the label shows, whether just created or loaded by refreshData. With no settings
// record the storing is skipped, and the copy and the alert still follow.
void CreateDeviceIDViewController::doSave() {
    const std::string id = deviceIDLabel_->text();
    if (auto record = commonAppDelegate::configDefine()) {
        record->setDeviceID(id);
        keepSetting(*record);
    }
    ui::Pasteboard::general().setValue(ns::Value(id), ui::PasteboardTypeUTF8PlainText);
    std::weak_ptr<CreateDeviceIDViewController> weakSelf = self();
    // The list of further buttons is empty, so the sign-out button is the only one offered.
    AlertView::alertWithTitle(std::string(), ns::localizedString("message_device_id_create_clipboard_copy_please_say_to_admin"),
                              std::vector<std::string>{}, std::vector<AlertView::Block>{},
                              ns::localizedString("word_sign_out"), [weakSelf] {
                                  if (auto s = weakSelf.lock()) s->alertViewTag(0, -1);
                              });
}

// Both arguments are ignored; the alert's block passes the fixed values 0 and -1, which say
// nothing about the button pressed.
void CreateDeviceIDViewController::alertViewTag(std::int64_t tag, std::int64_t didDismissWithButtonIndex) {
    (void)tag;
    (void)didDismissWithButtonIndex;
    // The sign-out is the completion of the dismissal, so it starts once this screen has gone. The
    // block captures nothing and so does not need the controller to be alive.
    dismissViewController(true, [] { commonAppDelegate::object()->forceLogout(); });
}

void CreateDeviceIDViewController::refreshData() {
    auto record = commonAppDelegate::configDefine();
    deviceIDLabel_->setText(record ? record->deviceID().value_or("") : std::string());
}

// The label spans y 104 to 144; each button then takes its y from the view placed just before it,
// so the order in the list is the order on screen and a frame must be set before its view becomes
// `above`.
void CreateDeviceIDViewController::refreshView() {
    deviceIDLabel_->setFrame({10, 104, kControlWidth, kControlHeight});
    std::shared_ptr<ui::View> above = deviceIDLabel_;
    for (const auto& button : {btnCreate_, btnSave_, btnCancel_}) {
        button->setFrame({10, VHViewUtils::exeFrameYFromUpView(*above, kControlGap), kControlWidth, kControlHeight});
        above = button;
    }
}
