#pragma once
// PSEditBarButton: a button of the annotation tool bar. A tool button (canSelectedPS) shows its
// selected picture while its tool is chosen; the colour and action buttons never change state.
// Main thread only.

#include "platform/uikit/controls/Button.h"

class PSEditBarButton : public ui::Button {
public:
    PSEditBarButton() : ui::Button(ui::ButtonType::Custom) {}

    bool canSelectedPS() const { return canSelectedPS_; }
    void setCanSelectedPS(bool on) { canSelectedPS_ = on; }

private:
    bool canSelectedPS_ = false;
};
