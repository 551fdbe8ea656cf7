#pragma once
// RecorderViewController: the recorder tab of the main window (right tab kind 2): the file
// browser set up for the recordings folder ("/FOLDER/Recorder" under the root "/FOLDER", tab id
// "TABID_RECORDER", titled "button_recorder"), with the base's first layer (the recordings folder
// and today's uploads); a tapped recording opens in the recording player through the storage
// facade. Its toolbar ends in the record button ("ic_voice"): unless the server's policy switched
// the recorder off, it asks for the microphone; a refusal shows "messgae_privacy_microphone_setting"
// (at every tap), a grant opens the voice recorder as a form sheet over the main window.
//
// Main thread only, except the microphone's answer, which may come on another thread: what it
// leads to is done on the main thread. Held by std::shared_ptr like every controller.

#include <memory>
#include <string>

#include "Classes/browser/FinderViewController.h"

namespace ui {
class Button;
}

class RecorderViewController : public FinderViewController {
public:
    RecorderViewController();

    TabKind tabKind() const override { return TabKind::Recorder; }
    std::string className() const override { return "RecorderViewController"; }

    // The browser's screen and the record button at the right end of the toolbar.
    void loadView() override;
    // The base's value less the record button's share (43 points).
    double rightButtonArrayLeft() const override;
    // The record button: the policy check, then the microphone permission.
    void addRecorderClick();
    // The voice recorder, as a form sheet over the main window.
    void runRecorderEditViewController();

    const std::shared_ptr<ui::Button>& addRecorderButton() const { return addRecorderButton_; }

private:
    std::shared_ptr<ui::Button> addRecorderButton_;
};
