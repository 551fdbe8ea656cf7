#include "Classes/phonebook/PhoneGroupViewController.h"

#include "Classes/data/OpenerScreens.h"
#include "platform/uikit/controls/Button.h"

PhoneGroupViewController::PhoneGroupViewController(std::weak_ptr<PhoneBookViewController> phoneView)
    : phoneView_(std::move(phoneView)) {}

void PhoneGroupViewController::loadView() {
    ui::ViewController::loadView();
    auto close = layOutStandInView(*this, "PhoneGroupViewController", {});
    closeButton_ = close;
    // The list lies over the phone book screen rather than being presented: closing removes it.
    std::weak_ptr<ui::View> weakView = view();
    close->addTarget(this, [weakView](ui::Control&, ui::Event*) {
        if (auto page = weakView.lock()) page->removeFromSuperview();
    }, ui::ControlEvent::TouchUpInside, "closeGroupList");
}
