#pragma once
// What the memo and recorder tabs share: the button each adds at the right end of its toolbar,
// and the presentation of their editors over the main window.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class Toolbar;
class ViewController;
}  // namespace ui

struct MediaTabSupport {
    static constexpr double kToolbarButtonSize = 36;
    // The width the tab's own button takes from the browser's right-hand buttons.
    static constexpr double kToolbarButtonShare = 43;

    // A custom 36 x 36 button with the background image `imageName` that runs `action` on
    // touch-up-inside; the toolbar's items become a flexible space and this button, which puts
    // it at the right end of the bar. nullptr without a toolbar.
    static std::shared_ptr<ui::Button> addToolbarButton(const std::shared_ptr<ui::Toolbar>& toolbar,
                                                        const std::string& imageName, std::function<void()> action);
    // Presents the screen, animated, over the main window (over what it presents already);
    // false when there is no main window.
    static bool presentFromMainWindow(const std::shared_ptr<ui::ViewController>& screen);
};
