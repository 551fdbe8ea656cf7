#pragma once
// Layer transactions: groups of plain-layer changes.
//
// Inside an explicit transaction (begin ... commit) whose actions are not disabled, a change of
// an animatable property of a plain layer (one that is not a view's backing layer) animates from
// the value on screen to the new value over the transaction's duration (0.25 s by default,
// inherited by nested transactions); the animations start when the outermost transaction
// commits. With setDisableActions(true), and outside an explicit transaction, plain layers take
// their new values at once. Views' layers animate only in view animation blocks (View::animate).
//
// Completion blocks run from the main run loop after the outermost commit, once the animations
// of their transaction have ended; blocks of transactions that end together run inner
// transactions' first (in commit order).
//
// Main thread only.

#include <functional>

namespace ui {

class Transaction {
public:
    static void begin();
    // Ends the innermost transaction.
    static void commit();
    // Kept for callers; changes are applied as they are made, so there is nothing to flush.
    static void flush() {}

    static void setDisableActions(bool on);
    static bool disableActions();
    static void setAnimationDuration(double seconds);
    static double animationDuration();  // 0.25 by default
    // True when a plain layer's change made now animates: an explicit transaction is open and
    // its actions are not disabled.
    static bool animatesPlainLayers();
    // Outside begin/commit the block runs on the next turn of the main run loop.
    static void setCompletionBlock(std::function<void()> block);
};

}  // namespace ui
