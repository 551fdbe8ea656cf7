#include "platform/uikit/controls/TouchDispatcher.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/Control.h"
#include "platform/uikit/controls/GestureRecognizer.h"
#include "platform/uikit/controls/TapGestureRecognizer.h"
#include "platform/uikit/controls/TextView.h"

namespace ui {
namespace {

using S = GestureRecognizerState;
using RecognizerPtr = std::shared_ptr<GestureRecognizer>;

constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 45.0;

bool touchDispatcherIsRecognizing(S s) {
    return s == S::Began || s == S::Changed;
}
bool isTerminal(S s) {
    return s == S::Ended || s == S::Cancelled || s == S::Failed;
}

bool containsTouch(const TouchSet& set, const std::shared_ptr<Touch>& t) {
    return std::find(set.begin(), set.end(), t) != set.end();
}

void eraseTouch(TouchSet& set, const std::shared_ptr<Touch>& t) {
    set.erase(std::remove(set.begin(), set.end(), t), set.end());
}

// A shared_ptr for a recognizer; one not held by a shared_ptr gets a non-owning one (it can
// only be reporting states by itself, outside any touch handling).
RecognizerPtr pointerTo(GestureRecognizer& r) {
    if (auto p = r.weak_from_this().lock()) return p;
    return RecognizerPtr(RecognizerPtr(), &r);
}

}  // namespace

struct TouchDispatcher::Record {
    std::shared_ptr<Touch> touch;
    std::shared_ptr<View> view;              // the hit view (nullptr: the touch hit nothing)
    std::vector<RecognizerPtr> recognizers;  // still receiving this touch
    std::vector<TouchPhase> queued;          // phases not yet handed to the view
    bool toView = true;                      // the view still gets this touch
    bool viewBegan = false;                  // the view got touchesBegan
    bool viewDone = false;                   // the view got touchesEnded or touchesCancelled
    bool ended = false;                      // the finger lifted or was cancelled
};

struct TouchDispatcher::Impl {
    std::vector<std::unique_ptr<Record>> records;
    std::vector<RecognizerPtr> engaged;  // received touches since their last reset
    std::vector<RecognizerPtr> resetQueue;
    Event idleEvent;
    Event* current = nullptr;
    int depth = 0;
    bool flushing = false;
    bool flushAgain = false;

    double lastUpTime = -std::numeric_limits<double>::infinity();
    cg::Point lastUpLocation;
    int lastTapCount = 0;
    std::weak_ptr<View> lastUpWindow;

    // Keeps resets for the end of the outermost call.
    struct Scope {
        Impl& impl;
        explicit Scope(Impl& i) : impl(i) { ++impl.depth; }
        ~Scope() {
            if (--impl.depth == 0) impl.processResets();
        }
    };

    Record* find(const Touch* t) {
        for (auto& r : records) {
            if (r->touch.get() == t) return r.get();
        }
        return nullptr;
    }

    Event* event() {
        if (current) return current;
        TouchSet active;
        for (auto& r : records) {
            if (!r->ended) active.push_back(r->touch);
        }
        idleEvent.setAllTouches(active);
        idleEvent.setTimestamp(ns::now());
        return &idleEvent;
    }

    static bool shares(const GestureRecognizer& a, const GestureRecognizer& b) {
        for (const auto& t : a.seen_) {
            if (containsTouch(b.seen_, t)) return true;
        }
        return false;
    }

    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
        if (auto d = a.delegate();
            d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
            return true;
        if (auto d = b.delegate();
            d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
            return true;
        return false;
    }

    // Whether `a` may leave Possible only after `b` failed.
    static bool mustWait(GestureRecognizer& a, GestureRecognizer& b) {
        for (const auto& w : a.requiredToFail_) {
            if (w.lock().get() == &b) return true;
        }
        if (!shares(a, b)) return false;
        if (a.shouldRequireFailureOfGestureRecognizer(b) || b.shouldBeRequiredToFailByGestureRecognizer(a))
            return true;
        if (auto d = a.delegate(); d && d->gestureRecognizerShouldRequireFailureOfGestureRecognizer(a, b))
            return true;
        if (auto d = b.delegate(); d && d->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(b, a))
            return true;
        return false;
    }

    // The recognizers `gr` may depend on: the engaged ones and those it was told to wait for.
    std::vector<RecognizerPtr> candidatesFor(const GestureRecognizer& gr) {
        std::vector<RecognizerPtr> out = engaged;
        for (const auto& w : gr.requiredToFail_) {
            if (auto p = w.lock(); p && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
        }
        return out;
    }

    // What the failure requirements of `gr` say now.
    enum class Wait { Free, Blocked, Doomed };
    Wait waitState(GestureRecognizer& gr) {
        bool blocked = false;
        for (const auto& b : candidatesFor(gr)) {
            if (b.get() == &gr || !mustWait(gr, *b)) continue;
            if (touchDispatcherIsRecognizing(b->state_) || b->state_ == S::Ended) return Wait::Doomed;
            if (b->state_ == S::Possible && b->engaged_ && !b->resetPending_) blocked = true;
        }
        return blocked ? Wait::Blocked : Wait::Free;
    }

    // ------------------------------------------------------------ recognizer states

    void requestState(const RecognizerPtr& gr, S s) {
        Scope scope(*this);
        if (gr->resetPending_) return;  // finished: waits for its reset
        if (gr->waiting_) {
            if (s == S::Failed || s == S::Cancelled) {
                fail(gr);
            } else if (!(s == S::Changed && !gr->queued_.empty() && gr->queued_.back() == S::Changed)) {
                gr->queued_.push_back(s);
            }
            flushViews();
            return;
        }
        S from = gr->state_;
        if (from == S::Possible) {
            if (s == S::Cancelled) s = S::Failed;
            if (s == S::Changed || s == S::Possible) return;
            if ((s == S::Began || s == S::Ended) && !mayLeavePossible(gr, s)) {
                flushViews();
                return;
            }
        } else if (touchDispatcherIsRecognizing(from)) {
            if (s == S::Failed) s = S::Cancelled;
            if (s == S::Began || s == S::Possible) return;
        } else {
            return;
        }
        apply(gr, s);
        flushViews();
    }

    static bool keepsGesture(View& v, const GestureRecognizer& gr) {
        if (auto* control = dynamic_cast<Control*>(&v))
            return control->isEnabled() && control->preventsGestureRecognizer(gr);
        if (auto* text = dynamic_cast<TextView*>(&v)) {
            auto* tap = dynamic_cast<const TapGestureRecognizer*>(&gr);
            return text->isEditable() && tap && tap->numberOfTapsRequired() == 1 &&
                   tap->numberOfTouchesRequired() == 1;
        }
        return false;
    }

    // Decides whether `gr` may recognize now; when not, it fails or waits (and false).
    bool mayLeavePossible(const RecognizerPtr& gr, S s) {
        switch (waitState(*gr)) {
            case Wait::Doomed:
                apply(gr, S::Failed);
                return false;
            case Wait::Blocked:
                gr->waiting_ = true;
                gr->queued_.assign(1, s);
                return false;
            case Wait::Free:
                break;
        }
        // A control under one of its touches keeps its own gestures, and an editable text view
        // its taps (which place its caret).
        auto grView = gr->view();
        for (auto& rec : records) {
            if (std::find(rec->recognizers.begin(), rec->recognizers.end(), gr) == rec->recognizers.end())
                continue;
            for (auto v = rec->view; v && v != grView; v = v->superview()) {
                if (keepsGesture(*v, *gr)) {
                    apply(gr, S::Failed);
                    return false;
                }
            }
        }
        if (auto d = gr->delegate(); d && !d->gestureRecognizerShouldBegin(*gr)) {
            apply(gr, S::Failed);
            return false;
        }
        for (const auto& o : engaged) {
            if (o == gr || !touchDispatcherIsRecognizing(o->state_) || !shares(*gr, *o) ||
                simultaneous(*gr, *o))
                continue;
            if (o->canPreventGestureRecognizer(*gr) && gr->canBePreventedByGestureRecognizer(*o)) {
                apply(gr, S::Failed);
                return false;
            }
        }
        return true;
    }

    void apply(const RecognizerPtr& gr, S s) {
        S from = gr->state_;
        gr->state_ = s;
        bool recognized = from == S::Possible && (s == S::Began || s == S::Ended);
        if (recognized) failOthers(gr);
        if (s != S::Failed) gr->sendActions();
        if (recognized && gr->cancelsTouchesInView_) cancelViewTouchesOf(gr);
        if (isTerminal(s)) onTerminal(gr);
    }

    void fail(const RecognizerPtr& gr) {
        gr->waiting_ = false;
        gr->queued_.clear();
        if (gr->state_ == S::Possible) apply(gr, S::Failed);
    }

    // The recognizers that lose to `gr` now that it recognized.
    void failOthers(const RecognizerPtr& gr) {
        auto others = engaged;
        for (const auto& o : others) {
            if (o == gr || o->resetPending_ || o->state_ != S::Possible) continue;
            if (mustWait(*o, *gr)) {
                fail(o);
            } else if (shares(*gr, *o) && !simultaneous(*gr, *o) && gr->canPreventGestureRecognizer(*o) &&
                       o->canBePreventedByGestureRecognizer(*gr)) {
                fail(o);
            }
        }
    }

    void cancelViewTouchesOf(const RecognizerPtr& gr) {
        std::vector<Record*> recs;
        for (auto& rec : records) {
            if (std::find(rec->recognizers.begin(), rec->recognizers.end(), gr) != rec->recognizers.end())
                recs.push_back(rec.get());
        }
        cancelViewTouches(recs);
    }

    void onTerminal(const RecognizerPtr& gr) {
        if (!gr->touches_.empty()) gr->lastTouches_ = gr->touches_;
        gr->touches_.clear();
        for (auto& rec : records) {
            auto& list = rec->recognizers;
            list.erase(std::remove(list.begin(), list.end(), gr), list.end());
        }
        if (!gr->resetPending_) {
            gr->resetPending_ = true;
            resetQueue.push_back(gr);
        }
        if (gr->state_ == S::Failed) releaseWaiters();
    }

    void releaseWaiters() {
        auto list = engaged;
        for (const auto& w : list) {
            if (!w->waiting_) continue;
            switch (waitState(*w)) {
                case Wait::Doomed:
                    fail(w);
                    break;
                case Wait::Blocked:
                    break;
                case Wait::Free: {
                    w->waiting_ = false;
                    auto queued = std::move(w->queued_);
                    w->queued_.clear();
                    for (S s : queued) requestState(w, s);
                    break;
                }
            }
        }
    }

    void processResets() {
        while (!resetQueue.empty()) {
            auto due = std::move(resetQueue);
            resetQueue.clear();
            for (const auto& gr : due) {
                gr->state_ = S::Possible;
                gr->resetPending_ = false;
                gr->waiting_ = false;
                gr->queued_.clear();
                gr->engaged_ = false;
                gr->touches_.clear();
                gr->seen_.clear();
                engaged.erase(std::remove(engaged.begin(), engaged.end(), gr), engaged.end());
                gr->reset();
            }
        }
    }

    void withdraw(GestureRecognizer& gr) {
        Scope scope(*this);
        gr.touches_.clear();
        for (auto& rec : records) {
            auto& list = rec->recognizers;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const RecognizerPtr& p) { return p.get() == &gr; }),
                       list.end());
        }
        flushViews();
    }

    // ------------------------------------------------------------ the views

    void deliver(const std::shared_ptr<View>& view, TouchPhase phase, const TouchSet& touches) {
        std::vector<TouchPhase> saved;
        for (const auto& t : touches) {
            saved.push_back(t->phase());
            t->setPhase(phase);
        }
        Event* ev = event();
        switch (phase) {
            case TouchPhase::Began:
                view->touchesBegan(touches, ev);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                view->touchesMoved(touches, ev);
                break;
            case TouchPhase::Ended:
                view->touchesEnded(touches, ev);
                break;
            case TouchPhase::Cancelled:
                view->touchesCancelled(touches, ev);
                break;
        }
        for (std::size_t i = 0; i < touches.size(); ++i) {
            if (touches[i]->phase() == phase) touches[i]->setPhase(saved[i]);
        }
    }

    struct Group {
        std::shared_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };

    static void addToGroups(std::vector<Group>& groups, const std::shared_ptr<View>& view, TouchPhase phase,
                            const std::shared_ptr<Touch>& touch) {
        for (auto& g : groups) {
            if (g.view == view && g.phase == phase) {
                g.touches.push_back(touch);
                return;
            }
        }
        groups.push_back(Group{view, phase, {touch}});
    }

    void cancelViewTouches(const std::vector<Record*>& recs) {
        std::vector<Group> groups;
        for (Record* rec : recs) {
            if (!rec->toView) continue;
            rec->toView = false;
            rec->queued.clear();
            if (rec->view && rec->viewBegan && !rec->viewDone) {
                rec->viewDone = true;
                addToGroups(groups, rec->view, TouchPhase::Cancelled, rec->touch);
            }
        }
        for (auto& g : groups) deliver(g.view, g.phase, g.touches);
    }

    // Hands the views every queued phase that nothing holds any more.
    void flushViews() {
        if (flushing) {
            flushAgain = true;
            return;
        }
        flushing = true;
        do {
            flushAgain = false;
            bool progress = true;
            while (progress) {
                progress = false;
                std::vector<Group> groups;
                for (std::size_t i = 0; i < records.size(); ++i) {
                    Record* rec = records[i].get();
                    if (!rec->toView || rec->queued.empty() || !rec->view) continue;
                    bool holdBegan = false, holdEnded = false;
                    for (const auto& gr : rec->recognizers) {
                        if (gr->state_ != S::Possible) continue;
                        holdBegan = holdBegan || gr->delaysTouchesBegan_;
                        holdEnded = holdEnded || gr->delaysTouchesEnded_;
                    }
                    TouchPhase ph = rec->queued.front();
                    if (ph == TouchPhase::Began && holdBegan) continue;
                    if (ph == TouchPhase::Ended && (holdEnded || holdBegan)) continue;
                    rec->queued.erase(rec->queued.begin());
                    progress = true;
                    if (ph == TouchPhase::Began) {
                        rec->viewBegan = true;
                    } else if (!rec->viewBegan) {
                        if (ph != TouchPhase::Moved) rec->viewDone = true;
                        continue;  // the view never saw it begin
                    }
                    if (ph == TouchPhase::Ended || ph == TouchPhase::Cancelled) rec->viewDone = true;
                    addToGroups(groups, rec->view, ph, rec->touch);
                }
                for (auto& g : groups) deliver(g.view, g.phase, g.touches);
            }
        } while (flushAgain);
        flushing = false;
        // Finished records leave the list before they are freed: a record may hold the last
        // reference to its view, whose destruction withdraws its recognizers and comes back here.
        std::vector<std::unique_ptr<Record>> finished;
        for (auto& r : records) {
            if (r->ended && (!r->toView || r->queued.empty())) finished.push_back(std::move(r));
        }
        records.erase(std::remove(records.begin(), records.end(), nullptr), records.end());
        finished.clear();
    }

    // ------------------------------------------------------------ events

    void handle(View* root, Event& event) {
        Scope scope(*this);
        Event* previous = current;
        current = &event;
        double now = ns::now();
        event.setTimestamp(now);
        std::shared_ptr<View> rootShared;
        if (root) rootShared = std::static_pointer_cast<View>(root->weak_from_this().lock());

        TouchSet changed;
        for (const auto& t : event.allTouches()) {
            if (t && t->phase() != TouchPhase::Stationary) changed.push_back(t);
        }

        for (const auto& t : changed) {
            if (t->phase() == TouchPhase::Began && !find(t.get()) && root) {
                beginTouch(*root, rootShared, t, event, now);
            } else {
                t->setTimestamp(now);
            }
        }

        // The recognizers first, phase by phase.
        std::vector<RecognizerPtr> order;
        for (auto& rec : records) {
            if (!containsTouch(changed, rec->touch)) continue;
            for (const auto& gr : rec->recognizers) {
                if (std::find(order.begin(), order.end(), gr) == order.end()) order.push_back(gr);
            }
        }
        for (TouchPhase phase :
             {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
            for (const auto& gr : order) {
                TouchSet subset;
                for (const auto& t : changed) {
                    if (t->phase() == phase && containsTouch(gr->touches_, t)) subset.push_back(t);
                }
                if (subset.empty() || !gr->enabled_ || gr->resetPending_) continue;
                gr->lastTouches_ = gr->touches_;
                switch (phase) {
                    case TouchPhase::Began:
                        gr->touchesBegan(subset, &event);
                        break;
                    case TouchPhase::Moved:
                        gr->touchesMoved(subset, &event);
                        break;
                    case TouchPhase::Ended:
                        gr->touchesEnded(subset, &event);
                        break;
                    default:
                        gr->touchesCancelled(subset, &event);
                        break;
                }
                if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
                    for (const auto& t : subset) eraseTouch(gr->touches_, t);
                }
            }
        }

        // Then the views.
        for (const auto& t : changed) {
            Record* rec = find(t.get());
            if (!rec) continue;
            if (rec->toView) rec->queued.push_back(t->phase());
            if (t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled) rec->ended = true;
            if (t->phase() == TouchPhase::Ended) {
                lastUpTime = now;
                lastUpLocation = t->locationInWindow();
                lastTapCount = t->tapCount();
                lastUpWindow = t->window();
            }
        }
        flushViews();
        current = previous;
    }

    void beginTouch(View& root, const std::shared_ptr<View>& rootShared, const std::shared_ptr<Touch>& t,
                    Event& event, double now) {
        auto rec = std::make_unique<Record>();
        rec->touch = t;
        cg::Point loc = t->locationInWindow();
        t->setPreviousLocationInWindow(loc);
        t->setTimestamp(now);
        t->setWindow(rootShared);
        double dx = loc.x - lastUpLocation.x, dy = loc.y - lastUpLocation.y;
        bool repeat = now - lastUpTime <= kMultiTapInterval && std::hypot(dx, dy) <= kMultiTapDistance &&
                      lastUpWindow.lock() == rootShared;
        t->setTapCount(repeat ? lastTapCount + 1 : 1);

        auto hit = root.hitTest(loc, &event);
        t->setView(hit);
        rec->view = hit;
        if (!hit) {
            rec->toView = false;
        } else if (!hit->isMultipleTouchEnabled()) {
            for (auto& other : records) {
                if (other->view == hit && !other->ended && other->toView) rec->toView = false;
            }
        }
        for (auto v = hit; v; v = v->superview()) {
            auto list = v->gestureRecognizers();
            for (const auto& gr : list) {
                if (!gr || !gr->enabled_ || gr->waiting_ || gr->resetPending_ || isTerminal(gr->state_))
                    continue;
                if (auto d = gr->delegate(); d && !d->gestureRecognizerShouldReceiveTouch(*gr, *t)) continue;
                rec->recognizers.push_back(gr);
                gr->touches_.push_back(t);
                gr->seen_.push_back(t);
                if (!gr->engaged_) {
                    gr->engaged_ = true;
                    engaged.push_back(gr);
                }
                if (touchDispatcherIsRecognizing(gr->state_) && gr->cancelsTouchesInView_)
                    rec->toView = false;
            }
        }
        records.push_back(std::move(rec));
    }
};

TouchDispatcher& TouchDispatcher::shared() {
    static TouchDispatcher* instance = new TouchDispatcher();  // lives as long as the process
    return *instance;
}

TouchDispatcher::TouchDispatcher() : impl_(std::make_unique<Impl>()) {}

TouchDispatcher::~TouchDispatcher() = default;

void TouchDispatcher::sendEvent(View& root, Event& event) {
    // Input that comes while touches are being handed out is new input taken by a nested run of
    // the main run loop: a view's or an action's handler waits (a request, with a Cancel button
    // on the screen). It is delivered as input at the top is, at once and with its recognizers'
    // resets at its own end; the outer delivery goes on when the wait returns.
    Impl& d = *impl_;
    struct Outer {
        Impl& d;
        int depth = std::exchange(d.depth, 0);
        bool flushing = std::exchange(d.flushing, false);
        bool flushAgain = std::exchange(d.flushAgain, false);
        ~Outer() {
            d.depth = depth;
            d.flushing = flushing;
            // The outer flush looks again at what is queued.
            d.flushAgain = flushAgain || flushing;
        }
    } outer{d};
    d.handle(&root, event);
}

void TouchDispatcher::cancelAllTouches() {
    TouchSet active;
    for (auto& rec : impl_->records) {
        if (!rec->ended) {
            rec->touch->setPhase(TouchPhase::Cancelled);
            active.push_back(rec->touch);
        }
    }
    if (active.empty()) return;
    Event ev;
    ev.setAllTouches(active);
    impl_->handle(nullptr, ev);
}

std::size_t TouchDispatcher::activeTouchCount() const {
    std::size_t n = 0;
    for (auto& rec : impl_->records) {
        if (!rec->ended) ++n;
    }
    return n;
}

void TouchDispatcher::resetTapHistory() {
    impl_->lastUpTime = -std::numeric_limits<double>::infinity();
    impl_->lastTapCount = 0;
}

void TouchDispatcher::recognizerRequestedState(GestureRecognizer& recognizer, GestureRecognizerState state) {
    impl_->requestState(pointerTo(recognizer), state);
}

void TouchDispatcher::recognizerWithdrawn(GestureRecognizer& recognizer) {
    impl_->withdraw(recognizer);
}

void TouchDispatcher::recognizerIgnoredTouch(GestureRecognizer& recognizer,
                                             const std::shared_ptr<Touch>& touch) {
    Impl::Scope scope(*impl_);
    eraseTouch(recognizer.touches_, touch);
    if (Record* rec = impl_->find(touch.get())) {
        auto& list = rec->recognizers;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const RecognizerPtr& p) { return p.get() == &recognizer; }),
                   list.end());
    }
    impl_->flushViews();
}

}  // namespace ui
