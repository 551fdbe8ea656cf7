#pragma once
// Delayed performs keyed by target, name and argument (performSelector:withObject:afterDelay:
// and cancelPreviousPerformRequestsWithTarget:selector:object:).
//
// A request runs its block once on the main run loop after `delay` clock seconds, unless it was
// cancelled first. Requests are registered under a target (the identity of the object that
// asked, usually `this`), a name (the selector's) and an argument; cancelPrevious() drops every
// pending request of a target, or only those whose name and argument are equal to the given
// ones (ns::Value equality, as isEqual: compares the object). A cancelled request never runs,
// even when it fell due in the same run-loop pass.
//
// The block is owned by the registry until it runs or is cancelled. The template overload
// holds the target weakly: when the target has gone by then, nothing runs. An object that
// captures `this` in a plain block cancels its requests when it goes (cancelPrevious(this)).
//
// Thread-safe; blocks always run on the main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

namespace ns {

class DelayedPerform {
public:
    DelayedPerform() = delete;

    static void performAfter(const void* target, const std::string& name, const Value& argument, double delay,
                             RunLoop::Block block);

    // Holds `target` weakly and calls action(*target, argument) when it still exists.
    template <class T, class Action>
    static void performAfter(const std::shared_ptr<T>& target, const std::string& name, const Value& argument,
                             double delay, Action action) {
        std::weak_ptr<T> weak = target;
        performAfter(target.get(), name, argument, delay, [weak, argument, action = std::move(action)] {
            if (auto strong = weak.lock()) action(*strong, argument);
        });
    }

    // Every pending request of the target.
    static void cancelPrevious(const void* target);
    // The pending requests of the target with this name and an equal argument.
    static void cancelPrevious(const void* target, const std::string& name, const Value& argument);

    // Pending requests of the target (all, or with this name).
    static std::size_t pendingCount(const void* target);
    static std::size_t pendingCount(const void* target, const std::string& name);
};

}  // namespace ns
