#pragma once
// AlertView: the centred alerts of the application, built on the platform's alert controller.
// Callers pass texts already looked up in the string tables; the only key looked up here is
// "alert_ok", the default button text.
//
// While the application delegate's disableAlert is raised nothing is built or shown, no block
// runs and the operations with a result answer nullptr; a dropped alert is not shown later.
// A missing block is a no-op. An alert that would get no button at all (empty or mismatched
// title and block lists and no cancel text) gets the default cancel button "alert_ok", so that
// no alert can hold the screen.
//
// Threading: any thread may call; the alert is built on the calling thread and presented on the
// main thread (VHCommonUI::showAlertController). Button blocks run on the main thread.
// Ownership: an AlertView lives for the call that built it; the presented controller holds the
// blocks until it goes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class AlertController;
}

class AlertView {
public:
    using Block = std::function<void()>;
    using Text = std::optional<std::string>;

    // cancelButtonTitle = the localized "alert_ok".
    AlertView();

    Text title;
    Text message;
    // Kept for callers that pass one; never told of a tap.
    std::weak_ptr<void> delegate;
    std::string cancelButtonTitle;
    std::vector<std::string> otherButtonTitles;

    // Presents the stored texts: a cancel button cancelButtonTitle, then one default button per
    // other title; every button only closes the alert.
    void show();

    static void alertWithMessage(const Text& message);
    static void alertWithTitle(const Text& title);
    static void alertWithTitle(const Text& title, const Text& message);
    static void alertWithTitle(const Text& title, const Text& message, std::weak_ptr<void> delegate);
    static void alertWithTitle(const Text& title, const Text& message, const std::string& buttonTitle);

    // One default button running okBlock, and a cancel button when cancelTitle is not empty.
    static std::shared_ptr<ui::AlertController> alertWithTitle(const Text& title, const Text& message,
                                                               const std::string& btnOKTitle, Block btnOKBlock,
                                                               const Text& btnCancelTitle, Block btnCancelBlock);
    // One default button per title running the block at the same index (none when the counts
    // differ), then a cancel button when cancelTitle is not empty.
    static std::shared_ptr<ui::AlertController> alertWithTitle(const Text& title, const Text& message,
                                                               const std::vector<std::string>& btnTitleArray,
                                                               const std::vector<Block>& btnBlockArray,
                                                               const Text& btnCancelTitle, Block btnCancelBlock);

    // True while alerts are held back (the application delegate's disableAlert).
    static bool alertsDisabled();

    // The button rules shared with the sheets: one default action per title when the title and
    // block lists are non-empty and equally long (enabled by the enable list's entry at its
    // index, when there is one), then the cancel action in cancelStyle when the cancel text is
    // not empty; an alert left without any action gets a cancel action "alert_ok".
    static void addBlockButtons(ui::AlertController& controller, const std::vector<std::string>& btnTitleArray,
                                const std::vector<Block>& btnBlockArray,
                                const std::optional<std::vector<bool>>& enableArray, const Text& btnCancelTitle,
                                Block btnCancelBlock, int cancelStyle);
};
