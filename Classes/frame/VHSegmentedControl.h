#pragma once
// VHSegmentedControl: a segmented control that reports re-taps. With exactly two segments it
// speaks of the values 0 and 2 (the second segment reads as 2; setting 2 selects it); with any
// other count the indexes are the platform's. setSelectedSegmentIndex always sends the
// value-changed event afterwards, and a tap on the segment already selected sends one too (not
// while the control is disabled); a
// handler tells a re-tap from a change by comparing oldSelectedSegmentIndex with
// selectedSegmentIndex.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/uikit/controls/SegmentedControl.h"

class VHSegmentedControl : public ui::SegmentedControl {
public:
    VHSegmentedControl() = default;
    explicit VHSegmentedControl(const std::vector<std::string>& titles) : ui::SegmentedControl(titles) {}

    std::int64_t selectedSegmentIndex() const override;
    void setSelectedSegmentIndex(std::int64_t index) override;
    std::int64_t oldSelectedSegmentIndex() const { return oldSelectedSegmentIndex_; }
    void setOldSelectedSegmentIndex(std::int64_t index) { oldSelectedSegmentIndex_ = index; }

    void touchesBegan(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, ui::Event* event) override;

private:
    std::int64_t oldSelectedSegmentIndex_ = -1;
};
