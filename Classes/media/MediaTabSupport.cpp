/*
 * Gives the media tabs two stateless helpers: one fills a toolbar with a single button, the other
 * presents a screen over the main window. A missing toolbar, screen or host ends the call with
 * nullptr or false.
 */
#include "Classes/media/MediaTabSupport.h"

#include "Classes/data/StorageServiceLogic.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/controls/BarButtonItem.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/Toolbar.h"

std::shared_ptr<ui::Button> MediaTabSupport::addToolbarButton(const std::shared_ptr<ui::Toolbar>& toolbar,
                                                              const std::string& imageName,
                                                              std::function<void()> action) {
    if (!toolbar) return nullptr;
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setFrame({0, 0, kToolbarButtonSize, kToolbarButtonSize});
    button->setBackgroundImage(ui::Image::named(imageName), ui::ControlStates::Normal);
    // The button keeps the action as long as it lives, so an action that needs the screen owning
    // the button must capture it weakly. An empty action makes the tap do nothing.
    button->addTarget(
        button.get(), [action = std::move(action)](ui::Control&, ui::Event*) {
            if (action) action();
        },
        ui::ControlEvent::TouchUpInside);
    toolbar->setItems({ui::BarButtonItem::flexibleSpace(), std::make_shared<ui::BarButtonItem>(button)}, false);
    return button;
}

bool MediaTabSupport::presentFromMainWindow(const std::shared_ptr<ui::ViewController>& screen) {
    auto delegate = commonAppDelegate::object();
    auto host = delegate ? delegate->openerSplitViewController() : nullptr;
    if (!host || !screen) return false;
    // From here the answer is true: the presentation was asked for, not necessarily finished.
    StorageServiceLogic::presentViewControllerMust(host, screen, true, {});
    return true;
}
