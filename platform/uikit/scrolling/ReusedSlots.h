#pragma once
// ui::reuseSlotsForRange: the views of a screen of many items (a grid's cells, a pager's pages)
// made only for the items in view and around it, and reused as the view moves, as a table reuses
// its rows. A slot is the caller's struct of views with the item it shows in one of its members.
//
// Each call gives every item of [first, end) a slot: a slot already showing an item of the range
// keeps it as it is (not filled again); the slots of items that left the range are taken for the
// items that came, filled with `fill(slot, item)`; a slot is made with `make()` only when none is
// free; the slots still free at the end are emptied with `empty(slot)` (each call, those emptied
// before too) and kept for a later call.
// The slot's item member is set here, to the item before `fill` and to `none` before `empty`, so
// that no caller can fill a slot without saying what it shows. `none` must lie outside every
// range (-1 of a signed index, the largest value of an unsigned one). Two slots that showed the
// same item (none of this function's making) are one kept and one taken.
//
// Threads: the caller's (the main thread for views).
#include <cstddef>
#include <vector>

namespace ui {

template <class Slot, class Index, class Make, class Fill, class Empty>
void reuseSlotsForRange(std::vector<Slot>& slots, Index Slot::*item, Index none, Index first, Index end,
                        Make&& make, Fill&& fill, Empty&& empty) {
    if (end < first) end = first;
    const auto span = static_cast<std::size_t>(end - first);
    std::vector<bool> covered(span, false);
    std::vector<std::size_t> free;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const Index shown = slots[k].*item;
        if (shown != none && shown >= first && shown < end && !covered[static_cast<std::size_t>(shown - first)])
            covered[static_cast<std::size_t>(shown - first)] = true;
        else
            free.push_back(k);
    }
    for (std::size_t at = 0; at < span; ++at) {
        if (covered[at]) continue;
        if (free.empty()) {
            slots.push_back(make());
            free.push_back(slots.size() - 1);
        }
        Slot& slot = slots[free.back()];
        free.pop_back();
        slot.*item = first + static_cast<Index>(at);
        fill(slot, slot.*item);
    }
    for (const std::size_t k : free) {
        slots[k].*item = none;
        empty(slots[k]);
    }
}

}  // namespace ui
