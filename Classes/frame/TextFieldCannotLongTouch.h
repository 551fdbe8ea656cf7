#pragma once
// TextFieldCannotLongTouch: a text field that offers no edit menu (no cut, copy, paste or
// select). Main thread only.

#include <string>

#include "platform/uikit/controls/TextField.h"

class TextFieldCannotLongTouch : public ui::TextField {
public:
    using ui::TextField::TextField;
    bool canPerformAction(const std::string& action, ui::Responder* sender) const override {
        (void)action;
        (void)sender;
        return false;
    }
};
