#pragma once
// Handed to viewWillTransitionToSize() while the window changes size (a rotation): a
// controller adds animations to run alongside the change and completions to run after it.
// Blocks added while the coordinator runs its animations or completions are run in the same
// pass.

#include <functional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/controllers/Orientation.h"

namespace ui {

class TransitionCoordinator {
public:
    using Block = std::function<void(TransitionCoordinator& context)>;

    TransitionCoordinator(bool animated, double duration, InterfaceOrientation from, InterfaceOrientation to);

    // Either block may be empty. Always answers true (the transition is running).
    bool animateAlongsideTransition(Block animation, Block completion);

    bool isAnimated() const { return animated_; }
    double transitionDuration() const { return animated_ ? duration_ : 0; }
    bool isCancelled() const { return false; }
    bool isInteractive() const { return false; }
    // The turn of the interface: a quarter turn for a rotation, the identity otherwise.
    cg::AffineTransform targetTransform() const;

    // The orientations on either side (equal when the size changes without turning).
    InterfaceOrientation fromOrientation() const { return from_; }
    InterfaceOrientation toOrientation() const { return to_; }
    bool isRotation() const { return from_ != to_; }

    // The side that drives the transition runs these once each.
    void runAnimations();
    void runCompletions();

private:
    bool animated_;
    double duration_;
    InterfaceOrientation from_;
    InterfaceOrientation to_;
    std::vector<Block> animations_;
    std::vector<Block> completions_;
};

}  // namespace ui
