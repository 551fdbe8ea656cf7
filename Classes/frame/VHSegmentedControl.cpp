/*
 * Translates between the platform's segment index and the caller's values, where the second of two
 * segments is 2, and compares the selection around a touch to report a re-tap.
 */
#include "Classes/frame/VHSegmentedControl.h"

std::int64_t VHSegmentedControl::selectedSegmentIndex() const {
    const std::int64_t index = ui::SegmentedControl::selectedSegmentIndex();
    if (numberOfSegments() == 2 && index == 1) return 2;
    return index;
}

void VHSegmentedControl::setSelectedSegmentIndex(std::int64_t index) {
    std::int64_t platformIndex = index;
    if (numberOfSegments() == 2 && index == 2) platformIndex = 1;
    ui::SegmentedControl::setSelectedSegmentIndex(platformIndex);
    sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
}

void VHSegmentedControl::touchesBegan(const ui::TouchSet& touches, ui::Event* event) {
    oldSelectedSegmentIndex_ = selectedSegmentIndex();
    ui::SegmentedControl::touchesBegan(touches, event);
}

void VHSegmentedControl::touchesEnded(const ui::TouchSet& touches, ui::Event* event) {
    // Read before the base handles the touch: 0 before and 2 after is a change and adds no event
    // here, while 2 and 2 is a re-tap.
    oldSelectedSegmentIndex_ = selectedSegmentIndex();
    ui::SegmentedControl::touchesEnded(touches, event);
    // A disabled control takes no taps, a re-tap neither.
    if (isEnabled() && oldSelectedSegmentIndex_ == selectedSegmentIndex()) {
        sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    }
}
