#pragma once
// ARScrollViewEnhancer: a transparent overlay over the whole row of the picker's strip that hands
// every touch inside it to the strip (scrollView), so the tiles left and right of the strip's
// one-tile window can be swiped and tapped too.
//
// Main thread only. Holds the strip strongly; released with the overlay.

#include <memory>

#include "platform/uikit/View.h"
#include "platform/uikit/scrolling/ScrollView.h"

class ARScrollViewEnhancer : public ui::View {
public:
    std::shared_ptr<ui::ScrollView> scrollView;

    // The strip when the point lies inside the overlay, else none.
    std::shared_ptr<ui::View> hitTest(cg::Point point, ui::Event* event) override;
};
