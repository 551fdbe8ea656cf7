/*
 * Shows the name of one picked user above three buttons: pick, clear and close. Picking pushes a
 * BushoSelectViewController onto the navigation stack, while clearing happens in place. Both a new
 * user and a cleared one go through refreshSubstitutionInfo, which keeps the held user and the
 * label in step. The delegate hears nothing until the close button hands it the held user.
 */
#include "Classes/calendar/OwerSelectViewController.h"

#include "Classes/calendar/BushoSelectViewController.h"
#include "Classes/data/CompanionInfo.h"
#include "Classes/frame/VHCommon+UI.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/WeakSelf.h"
#include "platform/uikit/controllers/NavigationController.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Label.h"

void OwerSelectViewController::loadView() {
    ui::ViewController::loadView();
    setEdgesForExtendedLayout(ui::RectEdge::None);
    setPreferredContentSize({UserPickerStack::kWidth, UserPickerStack::kListHeight});
    setTitle(ns::localizedString("select_owner"));
    view()->setBackgroundColor(ui::Color::white());
    makeLabel();

    struct Item {
        double x;
        const char* key;
        std::shared_ptr<ui::Button>* button;
        void (OwerSelectViewController::*action)();
        const char* name;
    };
    const Item items[] = {
        {10, "word_select", &selectBtn_, &OwerSelectViewController::selectAction, "selectAction:"},
        {110, "word_clear", &clearBtn_, &OwerSelectViewController::clearAction, "clearAction:"},
        {210, "word_close", &closeBtn_, &OwerSelectViewController::closeBtnAction, "closeBtnAction:"},
    };
    for (const Item& item : items) {
        auto button = std::make_shared<ui::Button>(ui::ButtonType::System);
        button->setFrame(cg::Rect(item.x, UserPickerStack::kListHeight, kButtonWidth, UserPickerStack::kButtonHeight));
        button->setTitle(ns::localizedString(item.key), ui::ControlStates::Normal);
        button->setTitle(ns::localizedString(item.key), ui::ControlStates::Highlighted);
        // The handler holds the controller weakly, since the controller's view owns the button and
        // a strong hold would form a cycle. The member pointer is captured by value because item
        // ends with the loop.
        button->addTarget(this, ns::weakly(this, [action = item.action](OwerSelectViewController& self, ui::Control&,
                                                                         ui::Event*) { (self.*action)(); }),
                          ui::ControlEvent::TouchUpInside, item.name);
        view()->addSubview(button);
        *item.button = std::move(button);
    }
}

void OwerSelectViewController::makeLabel() {
    // loadView and refreshSubstitutionInfo both call this, so a second call must not add another
    // label.
    if (substitutionLable_) return;
    substitutionLable_ = std::make_shared<ui::Label>(cg::Rect(14, 44, 292, 44));
    substitutionLable_->setTextColor(VHCommonUI::dynamicBlackColor());
    substitutionLable_->setBackgroundColor(ui::Color::clear());
    view()->addSubview(substitutionLable_);
}

void OwerSelectViewController::refreshSubstitutionInfo(const std::shared_ptr<CompanionInfo>& user) {
    // May run before the picker is shown. A null user is kept as null and shown as empty text, as
    // is a user without a name.
    substitutionInfo_ = user;
    view();  // loads the view, which makes the label
    makeLabel();
    substitutionLable_->setText(user ? user->user_nm().value_or("") : std::string{});
}

void OwerSelectViewController::selectAction() {
    if (auto stack = navigationController()) stack->pushViewController(std::make_shared<BushoSelectViewController>(), true);
}

void OwerSelectViewController::clearAction() {
    // Clearing holds a user with empty fields, not null, so on close the delegate gets an object
    // whose user_id is "".
    auto empty = std::make_shared<CompanionInfo>();
    empty->setUser_id(std::string());
    empty->setUser_key(std::string());
    empty->setUser_nm(std::string());
    refreshSubstitutionInfo(empty);
}

void OwerSelectViewController::closeBtnAction() {
    // With the delegate gone, the tap does nothing; the picker does not dismiss itself here.
    if (auto receiver = delegate_.lock()) receiver->selectOwnerResult(substitutionInfo_);
}
