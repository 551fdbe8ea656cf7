#pragma once
// CreateDeviceIDViewController: the form sheet that shows the device id stored in the settings
// record and creates a new one ("dc04" and the digest of the installation identifier, the time
// and the client word, see Settings::makeDeviceID). Saving stores the new id, copies it to the
// general pasteboard as plain UTF-8 text, tells the user to hand it to the administrator and then
// signs out, so that the next sign-in carries the new id. Going back stores nothing.
//
// Opened by the sign-in form when the server does not know the device, and by the settings
// screen's device id entry. Main thread only; held by std::shared_ptr like every controller.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"

class VHButton;
class VHLabel;
namespace ui {
class Toolbar;
}

class CreateDeviceIDViewController : public VHViewController {
public:
    // The prefix of the ids this screen makes (a tablet).
    static constexpr const char* kDevicePrefix = "dc04";
    static constexpr double kControlWidth = 520;
    static constexpr double kControlHeight = 40;
    static constexpr double kControlGap = 40;

    CreateDeviceIDViewController() = default;
    ~CreateDeviceIDViewController() override;

    std::string className() const override { return "CreateDeviceIDViewController"; }
    void loadView() override;
    void viewWillAppear(bool animated) override;

    // The back button: dismisses the screen; nothing is stored.
    void doCancel();
    // The create button: a new id into the label.
    void createDeviceID();
    // The save button: stores the label's id, copies it to the pasteboard and shows the alert
    // whose only button signs out.
    void doSave();
    // The alert's button (any tag): dismisses the screen, then signs out.
    void alertViewTag(std::int64_t tag, std::int64_t didDismissWithButtonIndex);
    // The stored id into the label.
    void refreshData();
    // Lays out the label and the buttons.
    void refreshView();

    const std::shared_ptr<ui::Toolbar>& toolbar() const { return toolbar_; }
    const std::shared_ptr<VHLabel>& deviceIDLabel() const { return deviceIDLabel_; }
    const std::shared_ptr<VHButton>& btnCreate() const { return btnCreate_; }
    const std::shared_ptr<VHButton>& btnSave() const { return btnSave_; }
    const std::shared_ptr<VHButton>& btnCancel() const { return btnCancel_; }

private:
    std::shared_ptr<CreateDeviceIDViewController> self();
    std::shared_ptr<VHButton> makeButton(const std::string& key, void (CreateDeviceIDViewController::*action)(),
                                         const char* actionName);

    std::shared_ptr<ui::Toolbar> toolbar_;
    std::shared_ptr<VHLabel> deviceIDLabel_;
    std::shared_ptr<VHButton> btnCreate_;
    std::shared_ptr<VHButton> btnSave_;
    std::shared_ptr<VHButton> btnCancel_;
};
