#pragma once
// The hooks through which the views and controls below reach the controllers (internal to the
// controllers library), installed by every window, view controller and the application:
//  - View::traitCollection(): a controller's root view has its controller's traits, a window
//    and a view without superview the screen's;
//  - the keyboard stays up when an input of a form sheet whose controller answers
//    disablesAutomaticKeyboardDismissal() resigns;
//  - a tapped text-view link opens through Application::openURL.
// ViewTraitSnapshot records the traits of the views under some roots before a change and,
// after it, calls traitCollectionDidChange() on those whose traits differ.
//
// Main thread only.

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/uikit/View.h"

namespace ui {

void installControllerHooks();

class ViewTraitSnapshot {
public:
    // Records `root` and its descendants (each view once, however often it is reached).
    void add(const std::shared_ptr<View>& root);
    // Calls traitCollectionDidChange(before) on every recorded view that still exists and whose
    // traits changed, parents before children.
    void notifyChanged();

private:
    std::vector<std::pair<std::weak_ptr<View>, TraitCollection>> views_;
    std::unordered_set<const View*> seen_;
};

}  // namespace ui
