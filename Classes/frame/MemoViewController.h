#pragma once
// MemoViewController: placeholder of the memo screen
// (a later issue replaces it with the real screen of this name).
// It shows its name, answers the hooks of the main window and records them.
//
// Main thread only.

#include "Classes/frame/FinderScreen.h"

class MemoViewController : public FinderScreen {
public:
    std::string className() const override { return "MemoViewController"; }
    TabKind tabKind() const override { return TabKind::Memo; }
};
