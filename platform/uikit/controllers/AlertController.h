#pragma once
// An alert (a box in the middle of the screen over a dimmed window) or an action sheet (on the
// tablet: a popover at the place its popoverPresentationController names) with a title, a
// message, text fields (alerts only) and buttons, one per action. Present it like any
// controller. A tap on an enabled button dismisses the alert (animated) and then runs the
// action's handler.
//
// Button order, as on the platform: an alert with exactly two actions shows them side by side,
// the cancel action on the left; otherwise they are stacked in the order added with the cancel
// action last. An action sheet stacks them the same way, but a sheet shown as a popover has no
// cancel button: a tap outside the popover dismisses it and runs the cancel action's handler.
// There can be one cancel action; text fields can only be added to alerts (both mistakes are
// logged as warnings and ignored).
//
// ScreenInspector (ScreenInspector.h) finds the alert on screen and taps its buttons in tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/ViewController.h"

namespace ui {

class Button;
class Label;
class ScrollView;
class TextField;

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };

class AlertController : public ViewController {
public:
    AlertController(std::string title, std::string message, AlertControllerStyle style);
    ~AlertController() override;

    static std::shared_ptr<AlertController> alertControllerWithTitle(const std::string& title,
                                                                     const std::string& message,
                                                                     AlertControllerStyle style);
    std::shared_ptr<AlertController> sharedAlert() {
        return std::static_pointer_cast<AlertController>(shared_from_this());
    }

    void setTitle(const std::string& title) override;
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);
    AlertControllerStyle preferredStyle() const { return style_; }

    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    // Shown in bold; must be one of the actions (otherwise ignored).
    std::shared_ptr<AlertAction> preferredAction() const { return preferredAction_; }
    void setPreferredAction(const std::shared_ptr<AlertAction>& action);

    // Adds a text field; the handler configures it at once (placeholder, secure entry ...).
    void addTextField(const std::function<void(TextField&)>& configurationHandler = {});
    const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

    // Custom for alerts (a centred box over a dimming view); Popover for action sheets.
    ModalPresentationStyle modalPresentationStyle() const override;
    // A size set by the caller holds: the box no longer sizes itself to its content, and the
    // buttons share the height left under the title and message.
    void setPreferredContentSize(cg::Size size) override;

    // The actions that have a button on screen, in screen order (see above).
    std::vector<std::shared_ptr<AlertAction>> visibleActions() const;
    // The button of an action (nullptr when it has none).
    std::shared_ptr<Button> buttonForAction(const AlertAction& action) const;
    // What a tap on the action's button does: false when the action has no button, is
    // disabled, or the alert is not on screen (or still coming or going).
    bool triggerAction(const std::shared_ptr<AlertAction>& action);
    // The cancel action (nullptr when there is none).
    std::shared_ptr<AlertAction> cancelAction() const;

    void loadView() override;
    void viewDidLoad() override;
    // The first text field takes the keyboard once the alert is up.
    void viewDidAppear(bool animated) override;

protected:
    void layoutContentViews() override;

private:
    friend class AlertAction;

    std::shared_ptr<PresentationController> makePresentationController(ModalPresentationStyle style) override;
    void presentationWillBegin() override;
    bool isSheetInPopover() const;
    void actionStateChanged(AlertAction& action);
    void rebuildButtons();
    // The box's size for its content at the given width.
    cg::Size contentSizeForWidth(double width) const;
    void updatePreferredSize();
    void styleButton(Button& button, const AlertAction& action) const;

    std::string message_;
    AlertControllerStyle style_;
    bool sizeSetByCaller_ = false;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::shared_ptr<AlertAction> preferredAction_;
    std::vector<std::shared_ptr<TextField>> textFields_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Label> messageLabel_;
    std::vector<std::pair<std::weak_ptr<AlertAction>, std::shared_ptr<Button>>> buttons_;
    std::vector<std::shared_ptr<View>> separators_;
    std::shared_ptr<ScrollView> buttonArea_;
    bool handlingTap_ = false;
};

}  // namespace ui
