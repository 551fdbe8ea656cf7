#pragma once
// A click with the mouse as the desktop window host hands it on: the pointer goes down a while
// after the last key, the button stays down for a person's 60 to 150 ms with the main run loop
// turning meanwhile (a scroll view's 0.15 s hold on its content's touches may run out or not),
// and comes up; the next key follows at once.
#include <memory>

#include "platform/uikit/View.h"
#include "platform/uikit/controls/TestInput.h"

namespace testsupport {

// How long the button stays down: on both sides of a scroll view's hold on content touches.
inline constexpr double kPersonsHeldSeconds[] = {0.06, 0.15, 0.1, 0.149, 0.12, 0.151};

inline void personsClick(const std::shared_ptr<ui::View>& view, double heldSeconds) {
    ui::TestInput::wait(0.3);  // after the last key
    auto touch = ui::TestInput::touchDown(view, view->bounds().center());
    ui::TestInput::wait(heldSeconds);
    ui::TestInput::touchUp(touch);
}

}  // namespace testsupport
