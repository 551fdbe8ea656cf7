#pragma once
// SafeModalViewControllerPresenter: presents and dismisses modal screens and keeps the set of
// the ones it presented, so that one controller is never presented twice. One shared instance
// per process, made on the first presentation; before that the other operations find an empty
// set.
//
// A tracked controller that is no longer presented (closed another way, or whose presentation
// the platform refused) is a stale entry: asked to present it again, the tracker drops the entry
// and presents it. A controller that is still presented is not presented again.
//
// dismissAll keeps the sign-in screens ("LoginViewController", "UserPassViewController",
// told apart by VHViewController::className) on screen.
//
// Main thread only. The set holds the controllers strongly until they are dismissed through
// the tracker.

#include <functional>
#include <memory>
#include <vector>

namespace ui {
class ViewController;
}

class SafeModalViewControllerPresenter {
public:
    using Completion = std::function<void()>;

    static void present(const std::shared_ptr<ui::ViewController>& parent,
                        const std::shared_ptr<ui::ViewController>& controller, bool animated,
                        Completion completion = {});
    static void dismiss(const std::shared_ptr<ui::ViewController>& controller, bool animated,
                        Completion completion = {});
    // With an empty set calls the completion once; otherwise dismisses every tracked controller
    // but the sign-in screens, passing the completion to each dismissal.
    static void dismissAllViewControllerAnimated(bool animated, Completion completion = {});

    // The tracked controllers (empty before the first presentation).
    static std::vector<std::shared_ptr<ui::ViewController>> trackedControllers();
    // Forgets the shared instance (tests).
    static void resetForTesting();

private:
    std::vector<std::shared_ptr<ui::ViewController>> set_;
};
