#pragma once
// Weak references to `this` for delegates and callbacks.
//
// Controls, bar items, timers and the notification centre keep the callbacks given to them.
// A callback that holds its owner's shared_ptr keeps the owner alive for as long as the
// control or the centre lives: a cycle, and the owner's destructor (its clean-up) never runs.
// So callbacks capture weak references, made with these helpers:
//
//   field->setDelegate(ns::weakSelf<ui::TextFieldDelegate>(this));
//   button->addTarget(this, ns::weakly(this, [](MyController& self, ui::Control&, ui::Event*) {
//       self.save();
//   }), ui::ControlEvent::TouchUpInside);
//   observer_ = ns::ObserverToken(center, center.addObserver(name, ns::weakly(this,
//       [](MyController& self, const ns::Notification& n) { self.refresh(n); })));
//
// `this` must already be held by a shared_ptr (not in a constructor): shared_from_this()
// throws otherwise, which fails loudly rather than leaving a callback that can never run.

#include <memory>
#include <type_traits>
#include <utility>

namespace ns {

// A weak_ptr to `self` as T (Self itself by default; a base class such as a delegate
// interface otherwise).
template <class T = void, class Self>
std::weak_ptr<std::conditional_t<std::is_void_v<T>, Self, T>> weakSelf(Self* self) {
    using Target = std::conditional_t<std::is_void_v<T>, Self, T>;
    static_assert(std::is_base_of_v<Target, Self>, "weakSelf: Self must derive from the target type");
    auto strong = self->shared_from_this();  // the shared_ptr of enable_shared_from_this's base
    Target* target = self;
    // The aliasing constructor: shares ownership with `strong`, points at the Target part.
    return std::weak_ptr<Target>(std::shared_ptr<Target>(strong, target));
}

// A callback that calls f(*self, args...) while `self` still exists and does nothing after.
template <class Self, class F>
auto weakly(Self* self, F f) {
    std::weak_ptr<Self> weak = weakSelf(self);
    return [weak, f = std::move(f)](auto&&... args) {
        if (auto strong = weak.lock()) f(*strong, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace ns
