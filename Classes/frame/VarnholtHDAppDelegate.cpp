/*
 * Sets up and tears down the delegate's process-wide hooks and forwards the facade's screen
 * operations to the main window controller. Construction installs the thumbnail receiver, which
 * looks the delegate up again at each delivery; destruction raises the loops' stop signal before
 * the observer tokens go. The forwarders share `varnholtSplitViewController` and do nothing, or
 * return null, while it is unset. The activity overlay calls use it on the calling thread, whereas
 * the memo and chat calls first move to the main thread.
 */
#include "Classes/frame/VarnholtHDAppDelegate.h"

#include <cstdlib>

#include "Classes/data/commonAppDelegate.h"
#include "Classes/data/ThumbnailDelivery.h"
#include "Classes/frame/FinderScreen.h"
#include "Classes/frame/VHTabBarController.h"
#include "Classes/frame/VarnholtHDSplitViewController.h"
#include "CloudServiceSDK/CloudService/VHCommon.h"
#include "platform/security/HostInfo.h"

std::shared_ptr<VarnholtHDAppDelegate> appDelegate;

namespace {

// Process-wide and read at start-up, so a change has to come before commonInit(); running loops
// are ended through `loopControl_` and stopAutoLogin() instead.
std::atomic<bool> gStartsBackgroundLoops{true};

// A finished thumbnail goes to the slide picker when it is shown over the screen presented on the
// main window, else to the right tab bar's selected screen, when that screen takes thumbnails.
void deliverThumbnailToShownScreen(const std::shared_ptr<CloudServiceCommand>& command) {
    // The cast gives null when the facade has no delegate or one of another type; the thumbnail is
    // then dropped.
    auto app = std::dynamic_pointer_cast<VarnholtHDAppDelegate>(commonAppDelegate::object());
    const auto split = app ? app->varnholtSplitViewController : nullptr;
    if (!split) return;
    std::shared_ptr<FinderScreen> screen;
    // Looks exactly two levels up: the picker counts only when the screen presented on the main
    // window presents it in turn. Anything else there leaves `screen` null, and the right tab bar
    // is tried.
    if (auto presented = split->presentedViewController())
        screen = std::dynamic_pointer_cast<FinderScreen>(presented->presentedViewController());
    if (!screen) screen = std::dynamic_pointer_cast<FinderScreen>(split->selectedRightScreen());
    // Asked only after the choice is made: a picker that takes no thumbnails does not pass the
    // command on to the right tab's screen.
    if (screen && screen->savesThumbnails()) screen->saveThumbnailImage(command);
}

}  // namespace

VarnholtHDAppDelegate::VarnholtHDAppDelegate()
    : freeMemoryBytes([] { return ns::freeMemoryBytes(); }), exitProcess([](int status) { std::exit(status); }) {
    // A plain function without `this`, so the receiver holds no pointer to this delegate that
    // could dangle after its destruction.
    ThumbnailDelivery::setReceiver(deliverThumbnailToShownScreen);
}

VarnholtHDAppDelegate::~VarnholtHDAppDelegate() {
    {
        // The flag changes under the mutex so that a loop between testing it and going to sleep
        // cannot miss the wake-up. The inner block releases the lock before the notify.
        std::lock_guard lock(loopControl_->mutex);
        loopControl_->stopped = true;
    }
    loopControl_->wake.notify_all();
    stopAutoLogin();
    // Dropped here while every member still exists; left to member destruction, the tokens would
    // outlive the members declared after them.
    observers_.clear();
}

const std::vector<std::string>& VarnholtHDAppDelegate::settingsBundleKeys() {
    static const std::vector<std::string> keys = {"ServerIP_key", "ServerPort_key", "LoginServerIP_key",
                                                  "LoginServerPort_key", "ProxyIP_key", "ProxyPort_key",
                                                  "ProxyUser_key", "ProxyPass_key"};
    return keys;
}

void VarnholtHDAppDelegate::setStartsBackgroundLoops(bool on) {
    gStartsBackgroundLoops.store(on);
}

bool VarnholtHDAppDelegate::startsBackgroundLoops() {
    return gStartsBackgroundLoops.load();
}

// ------------------------------------------------------------------ facade operations

void VarnholtHDAppDelegate::showActivitor() {
    if (varnholtSplitViewController) varnholtSplitViewController->showActivitor();
}

void VarnholtHDAppDelegate::showActivitor2(const std::string& text) {
    if (varnholtSplitViewController) varnholtSplitViewController->showActivitor(text);
}

void VarnholtHDAppDelegate::showActivitor2Process(double progress) {
    if (varnholtSplitViewController) varnholtSplitViewController->setActivitor(static_cast<float>(progress));
}

void VarnholtHDAppDelegate::showActivitorLoadingWithCancelButton() {
    if (varnholtSplitViewController) varnholtSplitViewController->showActivitorLoadingWithCancelButton();
}

void VarnholtHDAppDelegate::showActivitorWithCancelButton() {
    if (varnholtSplitViewController) varnholtSplitViewController->showActivitorWithCancelButton();
}

void VarnholtHDAppDelegate::hideActivitor() {
    if (varnholtSplitViewController) varnholtSplitViewController->hideActivitor();
}

void VarnholtHDAppDelegate::stopTimer() {
    if (varnholtSplitViewController) varnholtSplitViewController->stopTimer();
}

std::shared_ptr<ui::View> VarnholtHDAppDelegate::rootview() const {
    return varnholtSplitViewController ? varnholtSplitViewController->view() : nullptr;
}

// The main window is read on the main thread: the policy observers call these on the thread of
// the answer that carried the header.
void VarnholtHDAppDelegate::changeMemoViewController() {
    // The weak pointer keeps a queued call from prolonging the delegate's life or touching a
    // destroyed one. The window is tested inside the block, hence on the main thread.
    VHCommon::runConfirmInMainThread([weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && self->varnholtSplitViewController) self->varnholtSplitViewController->changeMemoViewController();
    });
}

void VarnholtHDAppDelegate::logicChatViewController() {
    VHCommon::runConfirmInMainThread([weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && self->varnholtSplitViewController) self->varnholtSplitViewController->logicChatViewController();
    });
}

std::shared_ptr<ui::ViewController> VarnholtHDAppDelegate::openerSplitViewController() const {
    return varnholtSplitViewController;
}

std::shared_ptr<ui::ViewController> VarnholtHDAppDelegate::openerRightTabBarController() const {
    const auto& split = varnholtSplitViewController;
    return split ? split->tabVCRight() : nullptr;
}

std::shared_ptr<ui::ViewController> VarnholtHDAppDelegate::shareTabScreen() const {
    const auto& split = varnholtSplitViewController;
    // An index exists only if the right tab bar does, which makes the dereference below valid. The
    // optional is tested for presence, so index 0 still returns the first tab; the subscript is
    // unchecked, so the index must lie within the bar's controllers.
    const auto index = split && split->tabVCRight() ? split->shareTabIndex() : std::nullopt;
    return index ? split->tabVCRight()->viewControllers()[*index] : nullptr;
}
