#pragma once
// PhoneBookEditController: the contact editor, presented as a form sheet by the phone book
// screen. This is its recording stand-in until the editor form is built: a real, presented
// screen showing the contact and the presets it was given (share range, targets, group, the
// editor key "-1" of a new contact), with a close button. It records the group it was told by
// name and how often its table was reloaded.
//
// Main thread only; held by std::shared_ptr. phoneView is held weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/controllers/ViewController.h"

class PhoneBookItem;
class PhoneBookViewController;

class PhoneBookEditController : public ui::ViewController {
public:
    // The editor of a contact; no contact: a new, empty contact with the editor key "-1".
    static std::shared_ptr<PhoneBookEditController> initWithPhoneBookItem(std::shared_ptr<PhoneBookItem> item);
    explicit PhoneBookEditController(std::shared_ptr<PhoneBookItem> item, std::string phoneBookIndex);

    const std::shared_ptr<PhoneBookItem>& phoneInfo() const { return phoneInfo_; }
    const std::string& phoneBookIndex() const { return phoneBookIndex_; }
    std::shared_ptr<PhoneBookViewController> phoneView() const { return phoneView_.lock(); }
    void setPhoneView(std::weak_ptr<PhoneBookViewController> screen) { phoneView_ = std::move(screen); }

    // The contact's group, told by its name.
    void selectOverWithName(const std::string& groupName);
    const std::optional<std::string>& selectedGroupName() const { return selectedGroupName_; }
    // The editor's table is drawn again (the stand-in counts it and shows the values anew).
    void reloadEditTable();
    int editTableReloads() const { return editTableReloads_; }

    // The values shown, "name = value" each.
    std::vector<std::pair<std::string, std::string>> describe() const;
    void loadView() override;
    std::shared_ptr<ui::View> closeButton() const { return closeButton_; }

private:
    void layOut();
    std::shared_ptr<PhoneBookItem> phoneInfo_;
    std::string phoneBookIndex_;
    std::weak_ptr<PhoneBookViewController> phoneView_;
    std::optional<std::string> selectedGroupName_;
    int editTableReloads_ = 0;
    std::shared_ptr<ui::View> closeButton_;
};
