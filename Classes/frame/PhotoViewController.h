#pragma once
// PhotoViewController: placeholder of the album screen
// (a later issue replaces it with the real screen of this name).
// It shows its name, answers the hooks of the main window and records them.
//
// Main thread only.

#include "Classes/frame/FinderScreen.h"

class PhotoViewController : public FinderScreen {
public:
    std::string className() const override { return "PhotoViewController"; }
    TabKind tabKind() const override { return TabKind::Album; }
};
