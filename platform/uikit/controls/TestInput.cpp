#include "platform/uikit/controls/TestInput.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Event.h"
#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/KeyInput.h"
#include "platform/uikit/controls/TouchDispatcher.h"

namespace ui {
namespace {

// The fingers down on one root view, and the event they belong to. Held by shared_ptr: input
// delivered inside a nested run of the main run loop (an action that waits) adds and drops
// surfaces while an outer delivery still uses its own.
struct Surface {
    std::weak_ptr<View> root;
    Event event;
};
using SurfacePtr = std::shared_ptr<Surface>;

std::vector<SurfacePtr>& surfaces() {
    static std::vector<SurfacePtr> list;
    return list;
}

std::shared_ptr<View> rootOf(const std::shared_ptr<View>& view) {
    auto v = view;
    while (auto up = v->superview()) v = up;
    return v;
}

SurfacePtr surfaceFor(const std::shared_ptr<View>& root) {
    auto& list = surfaces();
    list.erase(std::remove_if(list.begin(), list.end(), [](const SurfacePtr& s) { return s->root.expired(); }),
               list.end());
    for (auto& s : list) {
        if (s->root.lock() == root) return s;
    }
    list.push_back(std::make_shared<Surface>(Surface{root, Event()}));
    return list.back();
}

SurfacePtr surfaceOf(const std::shared_ptr<Touch>& touch) {
    for (auto& s : surfaces()) {
        const auto& all = s->event.allTouches();
        if (std::find(all.begin(), all.end(), touch) != all.end()) return s;
    }
    return nullptr;
}

cg::Point toRoot(const std::shared_ptr<View>& view, cg::Point p) {
    return view->convertPointToView(p, nullptr);
}

cg::Point centreOf(const std::shared_ptr<View>& view) {
    cg::Rect b = view->bounds();
    return {b.midX(), b.midY()};
}

// Sends the surface's event after the given touches changed; the others are stationary.
void send(Surface& s, const std::vector<std::shared_ptr<Touch>>& changed) {
    auto root = s.root.lock();
    if (!root) return;
    const TouchSet all = s.event.allTouches();
    for (const auto& t : all) {
        if (std::find(changed.begin(), changed.end(), t) != changed.end()) continue;
        if (t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled) {
            // Lifted in an outer send whose delivery waits in a nested run of the main run loop,
            // where this input came: it leaves the event now rather than stay in it for good.
            s.event.removeTouch(t);
            continue;
        }
        t->setPhase(TouchPhase::Stationary);
    }
    TouchDispatcher::shared().sendEvent(*root, s.event);
    for (const auto& t : changed) {
        if (t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled) s.event.removeTouch(t);
    }
}

// The UTF-8 characters of a text, one string each.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

KeyInput* keyInput(std::shared_ptr<Responder>& holder) {
    holder = Responder::currentFirstResponder();
    return dynamic_cast<KeyInput*>(holder.get());
}

}  // namespace

// ---------------------------------------------------------------- single fingers

std::vector<std::shared_ptr<Touch>> TestInput::touchesDown(const std::shared_ptr<View>& view,
                                                           const std::vector<cg::Point>& points) {
    auto root = rootOf(view);
    // Input arrives after the pending layout, as it does between run-loop turns.
    root->layoutIfNeeded();
    const SurfacePtr s = surfaceFor(root);
    std::vector<std::shared_ptr<Touch>> touches;
    for (cg::Point p : points) {
        auto t = std::make_shared<Touch>();
        cg::Point r = toRoot(view, p);
        t->setLocationInWindow(r);
        t->setPreviousLocationInWindow(r);
        t->setPhase(TouchPhase::Began);
        s->event.addTouch(t);
        touches.push_back(t);
    }
    send(*s, touches);
    return touches;
}

void TestInput::touchesMove(const std::vector<std::shared_ptr<Touch>>& touches,
                            const std::shared_ptr<View>& view, const std::vector<cg::Point>& points) {
    if (touches.empty()) return;
    const SurfacePtr s = surfaceOf(touches.front());
    if (!s) return;
    for (std::size_t i = 0; i < touches.size() && i < points.size(); ++i) {
        touches[i]->moveTo(toRoot(view, points[i]));
        touches[i]->setPhase(TouchPhase::Moved);
    }
    send(*s, touches);
}

void TestInput::touchesUp(const std::vector<std::shared_ptr<Touch>>& touches) {
    if (touches.empty()) return;
    const SurfacePtr s = surfaceOf(touches.front());
    if (!s) return;
    for (const auto& t : touches) {
        t->setPreviousLocationInWindow(t->locationInWindow());
        t->setPhase(TouchPhase::Ended);
    }
    send(*s, touches);
}

std::shared_ptr<Touch> TestInput::touchDown(const std::shared_ptr<View>& view, cg::Point point) {
    return touchesDown(view, {point}).front();
}

void TestInput::touchMove(const std::shared_ptr<Touch>& touch, const std::shared_ptr<View>& view,
                          cg::Point point) {
    touchesMove({touch}, view, {point});
}

void TestInput::touchUp(const std::shared_ptr<Touch>& touch) {
    touchesUp({touch});
}

void TestInput::touchCancel(const std::shared_ptr<Touch>& touch) {
    const SurfacePtr s = surfaceOf(touch);
    if (!s) return;
    touch->setPhase(TouchPhase::Cancelled);
    send(*s, {touch});
}

// ---------------------------------------------------------------- gestures

void TestInput::tap(const std::shared_ptr<View>& view) {
    tap(view, centreOf(view));
}

void TestInput::tap(const std::shared_ptr<View>& view, cg::Point point) {
    touchUp(touchDown(view, point));
}

void TestInput::tapWithFingers(const std::shared_ptr<View>& view, int fingers) {
    cg::Point c = centreOf(view);
    std::vector<cg::Point> points;
    for (int i = 0; i < fingers; ++i) points.push_back({c.x + (i - (fingers - 1) / 2.0) * 20.0, c.y});
    touchesUp(touchesDown(view, points));
}

void TestInput::doubleTap(const std::shared_ptr<View>& view) {
    doubleTap(view, centreOf(view));
}

void TestInput::doubleTap(const std::shared_ptr<View>& view, cg::Point point) {
    tap(view, point);
    tap(view, point);
}

void TestInput::longPress(const std::shared_ptr<View>& view, double seconds) {
    longPress(view, centreOf(view), seconds);
}

void TestInput::longPress(const std::shared_ptr<View>& view, cg::Point point, double seconds) {
    auto t = touchDown(view, point);
    wait(seconds);
    touchUp(t);
}

void TestInput::drag(const std::shared_ptr<View>& view, const std::vector<cg::Point>& path, double seconds) {
    if (path.empty()) return;
    // The whole path is placed on screen when the finger comes down: a view that moves under
    // the finger (a scroll view following it) does not drag the path along.
    auto root = rootOf(view);
    root->layoutIfNeeded();
    std::vector<cg::Point> onScreen;
    for (cg::Point p : path) onScreen.push_back(toRoot(view, p));
    auto t = touchDown(root, onScreen.front());
    double step = path.size() > 1 ? seconds / static_cast<double>(path.size() - 1) : 0;
    for (std::size_t i = 1; i < onScreen.size(); ++i) {
        if (step > 0) wait(step);
        touchMove(t, root, onScreen[i]);
    }
    touchUp(t);
}

void TestInput::pinch(const std::shared_ptr<View>& view, double fromDistance, double toDistance, int steps,
                      double seconds) {
    // Placed on screen at the start, like a drag's path.
    auto root = rootOf(view);
    root->layoutIfNeeded();
    cg::Point c = toRoot(view, centreOf(view));
    auto at = [&](double d) { return std::vector<cg::Point>{{c.x - d / 2, c.y}, {c.x + d / 2, c.y}}; };
    auto touches = touchesDown(root, at(fromDistance));
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        if (seconds > 0) wait(seconds / steps);
        double d = fromDistance + (toDistance - fromDistance) * i / steps;
        touchesMove(touches, root, at(d));
    }
    touchesUp(touches);
}

void TestInput::swipe(const std::shared_ptr<View>& view, SwipeDirection direction, double distance,
                      double seconds) {
    cg::Point c = centreOf(view);
    double dx = 0, dy = 0;
    if (direction & SwipeDirections::Right) dx = 1;
    if (direction & SwipeDirections::Left) dx = -1;
    if (direction & SwipeDirections::Up) dy = -1;
    if (direction & SwipeDirections::Down) dy = 1;
    std::vector<cg::Point> path;
    const int steps = 5;
    for (int i = 0; i <= steps; ++i)
        path.push_back({c.x + dx * distance * i / steps, c.y + dy * distance * i / steps});
    drag(view, path, seconds);
}

// ---------------------------------------------------------------- time

void TestInput::wait(double seconds) {
    if (seconds <= 0) return;
    auto clock = ns::currentClock();
    auto* manual = dynamic_cast<ns::ManualClock*>(clock.get());
    if (!manual) {
        ns::RunLoop::main().runUntil(ns::now() + seconds);
        return;
    }
    // Small steps, so that timers fire close to their time and in their order.
    const double kStep = 0.01;
    double left = seconds;
    while (left > 1e-12) {
        double step = std::min(kStep, left);
        manual->advance(step);
        left -= step;
        for (int i = 0; i < 1000 && ns::RunLoop::main().runOnce(0); ++i) {
        }
    }
}

// ---------------------------------------------------------------- keyboard

bool TestInput::typeText(const std::string& text) {
    std::shared_ptr<Responder> holder;
    if (!keyInput(holder)) return false;
    for (const auto& ch : characters(text)) {
        KeyInput* input = keyInput(holder);
        if (!input) return false;
        input->insertText(ch);
    }
    return true;
}

bool TestInput::typeInto(const std::shared_ptr<View>& view, const std::string& text) {
    tap(view);
    return typeText(text);
}

bool TestInput::paste(const std::string& text) {
    Pasteboard::general().setString(text);
    return performEditAction("paste:");
}

bool TestInput::performEditAction(const std::string& action) {
    std::shared_ptr<Responder> holder;
    KeyInput* input = keyInput(holder);
    if (!input || !holder->canPerformAction(action, nullptr)) return false;
    return input->performEditAction(action);
}

bool TestInput::deleteBackward(int times) {
    std::shared_ptr<Responder> holder;
    if (!keyInput(holder)) return false;
    for (int i = 0; i < times; ++i) {
        KeyInput* input = keyInput(holder);
        if (!input) return false;
        input->deleteBackward();
    }
    return true;
}

bool TestInput::pressReturn() {
    std::shared_ptr<Responder> holder;
    KeyInput* input = keyInput(holder);
    if (!input) return false;
    input->insertText("\n");
    return true;
}

}  // namespace ui
