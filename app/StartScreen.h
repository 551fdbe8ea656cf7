#pragma once
// The start screen cloud-client shows until the application's own delegate takes over: a
// plain window titled "Cloud client" that says it is connecting to the configured server,
// shows the storage and login server addresses from the user defaults (the settings file),
// asks the storage server whether it answers ("GET /Version") and says what came back, and
// offers a field to try another address. It follows the settings: a change of the settings
// file shows the new addresses and asks again.
//
// StartScreenDelegate registers the settings bundle's defaults at launch, so that the
// addresses show even when the settings file sets none.
//
// Main thread only; the check's answer comes back from the network thread through the main
// run loop. Owned by the application (its delegate); the screen's controller holds itself and
// its views only weakly from callbacks.

#include <memory>
#include <string>

#include "platform/uikit/controllers/ApplicationDelegate.h"

namespace ui {
class Window;
}

namespace host {

class StartScreenController;

class StartScreenDelegate : public ui::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(ui::Application& application, const ns::Value& options) override;
    std::shared_ptr<ui::Window> window() const override { return window_; }

private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<StartScreenController> controller_;
};

// Texts of the check's result, for the screen and its tests.
std::string checkingText(const std::string& address);
std::string answeredText(const std::string& address);
std::string notAnsweredText(const std::string& address, const std::string& why);

}  // namespace host
