#include "Classes/phonebook/PhoneBookEditController.h"

#include "Classes/data/OpenerScreens.h"
#include "Classes/data/PhoneBookItem.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Button.h"

std::shared_ptr<PhoneBookEditController> PhoneBookEditController::initWithPhoneBookItem(
    std::shared_ptr<PhoneBookItem> item) {
    if (item) {
        const std::string key = item->keyid().value_or("");
        return std::make_shared<PhoneBookEditController>(std::move(item), key);
    }
    return std::make_shared<PhoneBookEditController>(std::make_shared<PhoneBookItem>(), "-1");
}

PhoneBookEditController::PhoneBookEditController(std::shared_ptr<PhoneBookItem> item, std::string phoneBookIndex)
    : phoneInfo_(std::move(item)), phoneBookIndex_(std::move(phoneBookIndex)) {
    setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
}

void PhoneBookEditController::selectOverWithName(const std::string& groupName) {
    selectedGroupName_ = groupName;
}

void PhoneBookEditController::reloadEditTable() {
    ++editTableReloads_;
    if (isViewLoaded()) layOut();
}

std::vector<std::pair<std::string, std::string>> PhoneBookEditController::describe() const {
    auto text = [](const std::optional<std::string>& v) { return v.value_or(""); };
    const auto& c = *phoneInfo_;
    return {{"phoneBookIndex", phoneBookIndex_},
            {"keyid", text(c.keyid())},
            {"name", text(c.name_sei()) + " " + text(c.name_mei())},
            {"shareRange", std::to_string(c.shareRange())},
            {"shareTarget1", text(c.shareTarget1())},
            {"shareTarget2", text(c.shareTarget2())},
            {"shareTarget3", text(c.shareTarget3())},
            {"groupIndex", text(c.groupIndex())},
            {"group", selectedGroupName_.value_or("")}};
}

void PhoneBookEditController::loadView() {
    ui::ViewController::loadView();
    layOut();
}

void PhoneBookEditController::layOut() {
    const auto subviews = view()->subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
    closeButton_ = layOutStandInView(*this, "PhoneBookEditController", describe());
}
