#include "platform/uikit/controllers/TransitionCoordinator.h"

#include <cmath>

namespace ui {

namespace {
// Quarter turns clockwise from portrait, in the interface's sense.
int quarterTurns(InterfaceOrientation o) {
    switch (o) {
        case InterfaceOrientation::LandscapeRight:
            return 1;
        case InterfaceOrientation::PortraitUpsideDown:
            return 2;
        case InterfaceOrientation::LandscapeLeft:
            return 3;
        default:
            return 0;
    }
}
}  // namespace

TransitionCoordinator::TransitionCoordinator(bool animated, double duration, InterfaceOrientation from,
                                             InterfaceOrientation to)
    : animated_(animated), duration_(duration), from_(from), to_(to) {}

bool TransitionCoordinator::animateAlongsideTransition(Block animation, Block completion) {
    if (animation) animations_.push_back(std::move(animation));
    if (completion) completions_.push_back(std::move(completion));
    return true;
}

cg::AffineTransform TransitionCoordinator::targetTransform() const {
    int turns = (quarterTurns(from_) - quarterTurns(to_) + 4) % 4;
    if (turns == 0) return cg::AffineTransform::identity();
    return cg::AffineTransform::makeRotation(turns * M_PI / 2);
}

void TransitionCoordinator::runAnimations() {
    for (std::size_t i = 0; i < animations_.size(); ++i) {
        auto block = animations_[i];
        block(*this);
    }
    animations_.clear();
}

void TransitionCoordinator::runCompletions() {
    for (std::size_t i = 0; i < completions_.size(); ++i) {
        auto block = completions_[i];
        block(*this);
    }
    completions_.clear();
}

}  // namespace ui
