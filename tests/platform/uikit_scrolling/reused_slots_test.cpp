// Slots reused for a moving range of items: a slot whose item stays is left alone, those of the
// items gone are taken for the items that came, a slot is made only when none is free, and the
// rest are emptied; signed and unsigned items alike.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/uikit/scrolling/ReusedSlots.h"

namespace {

template <class Index>
struct ReusedSlotsLog {
    struct Slot {
        int id = 0;
        Index item;
    };
    std::vector<Slot> slots;
    int made = 0;
    std::vector<std::string> steps;  // "fill <slot id> <item>", "empty <slot id>"

    void layOut(Index none, Index first, Index end) {
        steps.clear();
        ui::reuseSlotsForRange(
            slots, &Slot::item, none, first, end, [&] { return Slot{made++, none}; },
            [&](Slot& slot, Index item) {
                EXPECT_EQ(slot.item, item) << "the slot says its item before it is filled";
                steps.push_back("fill " + std::to_string(slot.id) + " " + std::to_string(item));
            },
            [&](Slot& slot) {
                EXPECT_EQ(slot.item, none);
                steps.push_back("empty " + std::to_string(slot.id));
            });
    }
    std::vector<Index> items() const {
        std::vector<Index> out;
        for (const Slot& slot : slots) out.push_back(slot.item);
        return out;
    }
};

TEST(ReusedSlots, TheRangeMovesOverTheSameSlots) {
    ReusedSlotsLog<long> pager;
    struct Step {
        long first, end;
        int made;                         // slots made in all by then
        std::vector<long> items;          // what each slot shows after it
        std::vector<std::string> steps;
    };
    const Step steps[] = {
        {0, 3, 3, {0, 1, 2}, {"fill 0 0", "fill 1 1", "fill 2 2"}},
        // One on: the slot of page 0 takes page 3; 1 and 2 are not filled again.
        {1, 4, 3, {3, 1, 2}, {"fill 0 3"}},
        // A jump: every slot taken, none made.
        {10, 13, 3, {12, 11, 10}, {"fill 2 10", "fill 1 11", "fill 0 12"}},
        // Fewer in range (the end of the list): the slot left over is emptied and kept.
        {11, 13, 3, {12, 11, -1}, {"empty 2"}},
        // More than there are slots: one made.
        {9, 13, 4, {12, 11, 9, 10}, {"fill 2 9", "fill 3 10"}},
        // Nothing in range: all emptied.
        {5, 5, 4, {-1, -1, -1, -1}, {"empty 0", "empty 1", "empty 2", "empty 3"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.first) + ".." + std::to_string(step.end));
        pager.layOut(-1, step.first, step.end);
        EXPECT_EQ(pager.made, step.made);
        EXPECT_EQ(pager.items(), step.items);
        EXPECT_EQ(pager.steps, step.steps);
    }
}

TEST(ReusedSlots, AnUnsignedItemsNoneAndASecondSlotOfOneItem) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    ReusedSlotsLog<std::size_t> grid;
    grid.layOut(kNone, 0, 2);
    EXPECT_EQ(grid.items(), (std::vector<std::size_t>{0, 1}));
    // Two slots on one item: one keeps it, the other is taken for the item not shown.
    grid.slots[1].item = 0;
    grid.layOut(kNone, 0, 2);
    EXPECT_EQ(grid.items(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(grid.steps, (std::vector<std::string>{"fill 1 1"}));
    // An end before the first is an empty range.
    grid.layOut(kNone, 4, 1);
    EXPECT_EQ(grid.items(), (std::vector<std::size_t>{kNone, kNone}));
    EXPECT_EQ(grid.made, 2);
}

}  // namespace
