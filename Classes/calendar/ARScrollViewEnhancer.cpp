/*
 * Answers hit tests inside its bounds with scrollView, elsewhere with none.
 */
#include "Classes/calendar/ARScrollViewEnhancer.h"

std::shared_ptr<ui::View> ARScrollViewEnhancer::hitTest(cg::Point point, ui::Event* event) {
    if (pointInside(point, event)) return scrollView;
    return nullptr;
}
