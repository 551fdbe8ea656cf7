#pragma once
// Layer transactions: groups of plain-layer changes. Plain layers take their new values at
// once (they have no implicit animations here), so a transaction only carries its settings
// and a completion block, which the main run loop calls after the outermost commit.

#include <functional>

namespace ui {

class Transaction {
public:
    static void begin();
    // Ends the innermost transaction; after the outermost one the completion blocks of all of
    // them are called from the main run loop, inner transactions' first (in commit order).
    static void commit();
    // Kept for callers; with nothing animating there is nothing to flush.
    static void flush() {}

    static void setDisableActions(bool on);
    static bool disableActions();
    static void setAnimationDuration(double seconds);
    static double animationDuration();  // 0.25 by default
    // Outside begin/commit the block runs on the next turn of the main run loop.
    static void setCompletionBlock(std::function<void()> block);
};

}  // namespace ui
