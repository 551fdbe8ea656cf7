#pragma once
// PushedScreenSlot: a screen that a list pushes onto its navigation controller, made by a factory
// that the module installs (the lists are built before the screens they lead to). Without a
// factory, or outside a navigation controller, nothing is pushed.
//
// set() may run on any thread; pushFrom() on the main thread.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/uikit/controllers/NavigationController.h"

class PushedScreenSlot {
public:
    using Factory = std::function<std::shared_ptr<ui::ViewController>()>;

    void set(Factory factory) {
        std::lock_guard lock(mutex_);
        factory_ = std::move(factory);
    }
    // Makes the screen and pushes it, animated, onto the navigation controller of `from`.
    void pushFrom(ui::ViewController& from) const {
        Factory factory;
        {
            std::lock_guard lock(mutex_);
            factory = factory_;
        }
        auto screen = factory ? factory() : nullptr;
        auto navigation = from.navigationController();
        if (screen && navigation) navigation->pushViewController(screen, true);
    }

private:
    mutable std::mutex mutex_;
    Factory factory_;
};
