/*
 * Keeps one process-wide list of the modal controllers shown through it and uses that list to
 * refuse a second presentation and to close them together. present() adds a controller, dismiss()
 * removes it, and the bulk dismissal goes through dismiss() for each one it closes.
 */
#include "Classes/frame/SafeModalViewControllerPresenter.h"

#include <algorithm>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "platform/uikit/controllers/ViewController.h"

namespace {

std::unique_ptr<SafeModalViewControllerPresenter>& shared() {
    static std::unique_ptr<SafeModalViewControllerPresenter> instance;
    return instance;
}

// The names are compared exactly, so a sign-in screen that reports another className would be
// closed with the rest. A controller that is not a VHViewController never counts as one.
bool isSignInScreen(const ui::ViewController& controller) {
    auto screen = dynamic_cast<const VHViewController*>(&controller);
    if (!screen) return false;
    const std::string name = screen->className();
    return name == "LoginViewController" || name == "UserPassViewController";
}

}  // namespace

void SafeModalViewControllerPresenter::present(const std::shared_ptr<ui::ViewController>& parent,
                                               const std::shared_ptr<ui::ViewController>& controller,
                                               bool animated, Completion completion) {
    if (!shared()) shared() = std::make_unique<SafeModalViewControllerPresenter>();
    if (!parent || !controller) return;
    auto& set = shared()->set_;
    auto found = std::find(set.begin(), set.end(), controller);
    if (found != set.end()) {
        // Being presented counts as well, so a second call during the opening animation is
        // ignored.
        const bool stillPresented = controller->presentingViewController() != nullptr ||
                                    controller->isBeingPresented();
        if (stillPresented) return;
        set.erase(found);
    }
    // Entered in the list before the platform call, so a repeated request made while that call
    // runs already finds the entry.
    set.push_back(controller);
    parent->presentViewController(controller, animated, std::move(completion));
}

// Also dismisses a controller that was never tracked; the list is then left unchanged.
void SafeModalViewControllerPresenter::dismiss(const std::shared_ptr<ui::ViewController>& controller, bool animated,
                                               Completion completion) {
    if (!controller) return;
    controller->dismissViewController(animated, std::move(completion));
    if (shared()) {
        auto& set = shared()->set_;
        set.erase(std::remove(set.begin(), set.end(), controller), set.end());
    }
}

void SafeModalViewControllerPresenter::dismissAllViewControllerAnimated(bool animated, Completion completion) {
    // Works on a copy, because dismiss() erases from the tracked list while this loop runs. The
    // copy also keeps each controller alive until the loop ends.
    const auto snapshot = trackedControllers();
    if (snapshot.empty() && completion) completion();
    for (const auto& controller : snapshot) {
        if (isSignInScreen(*controller)) continue;
        dismiss(controller, animated, completion);
    }
}

std::vector<std::shared_ptr<ui::ViewController>> SafeModalViewControllerPresenter::trackedControllers() {
    if (!shared()) return {};
    return shared()->set_;
}

// Drops the list and its strong references without dismissing anything; the next present() makes a
// new instance.
void SafeModalViewControllerPresenter::resetForTesting() { shared().reset(); }
