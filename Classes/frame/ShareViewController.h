#pragma once
// ShareViewController: placeholder of the shared and personal folders screen
// (a later issue replaces it with the real screen of this name).
// It shows its name, answers the hooks of the main window and records them.
//
// Main thread only.

#include "Classes/frame/FinderScreen.h"

class ShareViewController : public FinderScreen {
public:
    std::string className() const override { return "ShareViewController"; }
    TabKind tabKind() const override { return TabKind::Folder; }
};
