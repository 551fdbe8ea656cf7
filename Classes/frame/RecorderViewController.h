#pragma once
// RecorderViewController: placeholder of the recorder screen
// (a later issue replaces it with the real screen of this name).
// It shows its name, answers the hooks of the main window and records them.
//
// Main thread only.

#include "Classes/frame/FinderScreen.h"

class RecorderViewController : public FinderScreen {
public:
    std::string className() const override { return "RecorderViewController"; }
    TabKind tabKind() const override { return TabKind::Recorder; }
};
