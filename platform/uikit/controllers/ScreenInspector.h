#pragma once
// The test side of the screen: what is presented now (the chain of presented controllers of
// the main window), which alert is up with its title, message, buttons and text fields, a tap
// on an alert button or outside a popover, the list of every alert presented so far, and the
// warnings the controllers logged. Also for integration tests that run client flows which
// raise alerts.
//
// Main thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"

namespace ui {

class ViewController;
class Window;
class TextField;

struct AlertButtonInfo {
    std::string title;
    AlertActionStyle style = AlertActionStyle::Default;
    bool enabled = true;
    bool preferred = false;
};

struct AlertTextFieldInfo {
    std::string text;
    std::string placeholder;
    bool secure = false;
};

struct AlertInfo {
    std::string title;
    std::string message;
    AlertControllerStyle style = AlertControllerStyle::Alert;
    // The buttons on screen, in screen order.
    std::vector<AlertButtonInfo> buttons;
    std::vector<AlertTextFieldInfo> textFields;
    // True for an action sheet shown as a popover.
    bool inPopover = false;

    std::vector<std::string> buttonTitles() const;
};

class ScreenInspector {
public:
    // The key window, else the frontmost window that is shown; nullptr when none.
    static std::shared_ptr<Window> mainWindow();
    // The main window's root controller followed by each controller presented over it.
    static std::vector<std::shared_ptr<ViewController>> presentationChain();
    // The last of presentationChain() (nullptr without a window or root).
    static std::shared_ptr<ViewController> topViewController();
    // The topmost controller of the window's chain that covers the whole window (the root when
    // none is presented full screen).
    static std::shared_ptr<ViewController> topFullScreenController(Window& window);

    // The alert at the top of the chain, if the top is an alert controller.
    static std::shared_ptr<AlertController> visibleAlert();
    static std::optional<AlertInfo> currentAlert();
    static AlertInfo describe(const AlertController& alert);
    // The text field of the alert on screen at `index` (nullptr when none).
    static std::shared_ptr<TextField> alertTextField(std::size_t index);

    // Taps the button titled `title` of the alert on screen, as a finger would: the alert is
    // dismissed and the handler runs. Waits for running transitions first and runs the main
    // run loop until the dismissal has ended. False when no alert is up or it has no enabled
    // button with that title.
    static bool tapButton(const std::string& title);
    // Taps the screen outside the popover on top (it is dismissed, its delegates are asked and
    // told; an action sheet runs its cancel action) and waits for the dismissal. False when the
    // top controller is not shown as a popover.
    static bool tapOutside();

    struct PresentedAlert {
        AlertInfo info;  // as it was when presented
        std::weak_ptr<AlertController> controller;
    };
    // Every alert presented since the last clearAlertLog(), oldest first.
    static const std::vector<PresentedAlert>& presentedAlerts();
    static void clearAlertLog();
    // Called with each alert as its presentation begins (nullptr removes the hook). To answer
    // it, queue a tapButton on the main queue: it cannot be tapped before it is on screen.
    static void setAlertHook(std::function<void(AlertController&)> hook);

    // Warnings the controllers logged (presentations refused, ...), oldest first.
    static const std::vector<std::string>& warnings();
    static void clearWarnings();
    // Runs the main run loop until no transition is running (see Transitions::settle).
    static bool settle(double timeout = 10);

    // A readable account of the windows and their presentation chains, for test failures.
    static std::string describeScreen();

private:
    friend class AlertController;
    static void recordPresentedAlert(AlertController& alert);
};

}  // namespace ui
