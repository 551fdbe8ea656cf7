#pragma once
// PhoneGroupViewController: the group list, laid over the phone book screen by its group menu.
// This is its recording stand-in until the group list is built: a page over the phone book
// screen naming the screen, with a close button that takes it away again (as the group list
// closes itself). It counts willAppearCustom.
//
// Main thread only. phoneView is held weakly.

#include <memory>

#include "Classes/phonebook/PhoneBookViewController.h"

class PhoneGroupViewController : public PhoneGroupScreen {
public:
    explicit PhoneGroupViewController(std::weak_ptr<PhoneBookViewController> phoneView);

    std::shared_ptr<PhoneBookViewController> phoneView() const { return phoneView_.lock(); }
    void willAppearCustom() override { ++appearances_; }
    int appearances() const { return appearances_; }
    void loadView() override;
    std::shared_ptr<ui::View> closeButton() const { return closeButton_; }

private:
    std::weak_ptr<PhoneBookViewController> phoneView_;
    int appearances_ = 0;
    std::shared_ptr<ui::View> closeButton_;
};
