#include "platform/uikit/Event.h"

#include <algorithm>

#include "platform/uikit/View.h"

namespace ui {

void Event::addTouch(const std::shared_ptr<Touch>& touch) {
    if (!touch) return;
    if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
}

void Event::removeTouch(const std::shared_ptr<Touch>& touch) {
    touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    for (const auto& t : touches_) {
        if (t->view().get() == view) out.push_back(t);
    }
    return out;
}

TouchSet Event::touchesForWindow(const View* window) const {
    TouchSet out;
    for (const auto& t : touches_) {
        if (t->window().get() == window) out.push_back(t);
    }
    return out;
}

}  // namespace ui
