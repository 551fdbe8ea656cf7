#pragma once
// The machinery behind View::animate and the begin/commit style.
//
// An animation block opens a group. Each animatable change of a view's layer made while the
// group is open becomes a running animation of the layer (from the value on screen to the
// new model value). When the group is committed its clock starts (after its delay); a
// repeating main run-loop timer moves time on ns::clock() and ends the running animations
// whose time is up. A group is done when all its animations have ended; its completion
// (and the delegate's animationDidStop) is then called from the main run loop, groups that
// are done together in the order they were opened. A running animation replaced by a newer
// one of the same property, or removed, ends its group with finished = false.
//
// Plain layers (no view's backing layer) animate in explicit layer transactions instead
// (Transaction.h): each transaction is a group too, of the transaction's duration with the
// default (ease in, ease out) curve; its changes start moving when the outermost transaction
// commits, and its completion follows the end of its animations.
//
// A layer's speed scales the time of its animations: at speed 2 they run twice as fast.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/ViewAnimation.h"

namespace ui {

class Animator {
public:
    struct Settings {
        double duration = 0.2;
        double delay = 0;
        ViewAnimationCurve curve = ViewAnimationCurve::EaseInOut;
        double repeatCount = 0;  // 0 or 1: once; infinity: for ever
        bool autoreverses = false;
        bool beginsFromCurrentState = false;
        unsigned options = 0;
        // The begin/commit style.
        std::string animationID;
        void* context = nullptr;
        std::weak_ptr<AnimationDelegate> delegate;
        std::function<void(const std::string&, void*)> willStart;
        std::function<void(const std::string&, bool, void*)> didStop;
        // The block style.
        std::function<void(bool)> completion;
    };

    static Animator& shared();

    // Opens a group (a block or a beginAnimations) and closes the innermost one.
    void open(Settings settings);
    void commit();
    // The settings of the innermost open group, nullptr when none is open.
    Settings* current();

    // Animations off for the whole process, or for a stretch (performWithoutAnimation).
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    void pushDisabled() { ++disabledDepth_; }
    void popDisabled() {
        if (disabledDepth_ > 0) --disabledDepth_;
    }

    // True when a change made now becomes an animation.
    bool shouldAnimate() const;

    // For the layer: a new running animation of `property`; ends the one it replaces.
    void record(Layer& layer, LayerProperty property, const Layer::Value& from, const Layer::Value& to);
    // Ends the running animations of the layer (all, or the one of `property`) with finished = false.
    void remove(Layer& layer);
    void remove(Layer& layer, LayerProperty property);
    // The layer's presentation values at ns::now().
    LayerState presentation(const Layer& layer) const;

    // ---------------------------------------------------------------- layer transactions
    // Opens the group of a new transaction (Transaction::begin), of `duration` seconds.
    void openTransaction(double duration);
    void setTransactionDuration(double duration);
    // Closes the innermost transaction's group; `completion` runs from the main run loop once
    // its animations have ended. Every group closed waits for the outermost one, then all
    // start together (`outermost`: this is the outermost).
    void closeTransaction(std::function<void()> completion, bool outermost);
    // True when a plain layer's change made now becomes an animation of the innermost open
    // transaction (whose actions the caller has found enabled).
    bool shouldAnimateInTransaction() const;
    // For a plain layer: a new running animation in the innermost transaction's group.
    void recordInTransaction(Layer& layer, LayerProperty property, const Layer::Value& from,
                             const Layer::Value& to);

    // A group that only has to wait `seconds` (transitions): opens and commits it, with a
    // completion.
    void wait(double seconds, std::function<void(bool)> completion);

    // Moves animation time to ns::now(): ends what is due and calls the completions. The
    // timer calls it; tests may too.
    void tick();
    // Number of running animations (for tests and diagnostics).
    std::size_t runningCount() const;

    // The curve's progress for a time fraction t in 0...1.
    static double curveValue(ViewAnimationCurve curve, double t);
    static Layer::Value interpolate(const Layer::Value& from, const Layer::Value& to, double f);

private:
    struct Group;
    friend struct Layer::Running;

    Animator() = default;
    void recordIn(const std::shared_ptr<Group>& group, Layer& layer, LayerProperty property,
                  const Layer::Value& from, const Layer::Value& to);
    void startGroup(const std::shared_ptr<Group>& group);
    void endRunning(Layer& layer, std::size_t index, bool finished);
    void groupEnded(const std::shared_ptr<Group>& group);
    void scheduleFlush();
    void flush();
    void ensureTimer();
    double fractionOf(const Group& group, double now, double speed) const;
    static bool isOver(const Group& group, double now, double speed);

    std::vector<std::shared_ptr<Group>> open_;
    std::vector<std::shared_ptr<Group>> transactions_;  // open layer transactions, innermost last
    std::vector<std::shared_ptr<Group>> closedTransactions_;  // waiting for the outermost commit
    std::vector<Layer*> active_;  // layers with running animations
    std::vector<std::shared_ptr<Group>> done_;
    std::uint64_t nextSeq_ = 1;
    ns::RunLoop::TimerId timer_ = 0;
    bool flushScheduled_ = false;
    bool enabled_ = true;
    int disabledDepth_ = 0;
};

}  // namespace ui
