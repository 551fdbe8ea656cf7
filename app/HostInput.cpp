#include "app/HostInput.h"

#include <algorithm>
#include <utility>

#include "app/HostKeys.h"
#include "platform/uikit/controllers/ApplicationDriver.h"

#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/TestInput.h"
#include "platform/uikit/scrolling/ScrollView.h"

namespace host {

HostEvent HostEvent::pointer(Kind kind, double x, double y, bool pinch) {
    HostEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.pinch = pinch;
    return e;
}

HostEvent HostEvent::wheel(double x, double y, double stepsX, double stepsY) {
    HostEvent e;
    e.kind = Kind::Wheel;
    e.x = x;
    e.y = y;
    e.wheelX = stepsX;
    e.wheelY = stepsY;
    return e;
}

HostEvent HostEvent::typed(std::string text) {
    HostEvent e;
    e.kind = Kind::Text;
    e.text = std::move(text);
    return e;
}

HostEvent HostEvent::pressed(HostKey key) {
    HostEvent e;
    e.kind = Kind::Key;
    e.key = key;
    return e;
}

HostEvent HostEvent::resized(int width, int height) {
    HostEvent e;
    e.kind = Kind::Resize;
    e.width = width;
    e.height = height;
    return e;
}

std::shared_ptr<ui::Window> InputRouter::windowAt(cg::Point screenPoint) {
    auto windows = ui::Application::sharedApplication().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& w = *it;
        if (w->isHidden() || !w->isUserInteractionEnabled()) continue;
        if (w->frame().contains(screenPoint)) return w;
    }
    return nullptr;
}

bool InputRouter::handle(const HostEvent& event) {
    switch (event.kind) {
        case HostEvent::Kind::PointerDown:
            pointerDown(event);
            break;
        case HostEvent::Kind::PointerMove:
            pointerMove(event);
            break;
        case HostEvent::Kind::PointerUp:
            pointerUp();
            break;
        case HostEvent::Kind::Wheel:
            wheel(event);
            break;
        case HostEvent::Kind::Text:
            type(event.text);
            break;
        case HostEvent::Kind::Key:
            key(event.key);
            break;
        case HostEvent::Kind::Resize:
            viewport_.resize(event.width, event.height);
            break;
        case HostEvent::Kind::Expose:
        case HostEvent::Kind::Wait:  // the hosts pause the script or take the picture; nothing reaches the screen
        case HostEvent::Kind::Shot:
        case HostEvent::Kind::Await:
        case HostEvent::Kind::WindowShot:
            break;
        case HostEvent::Kind::Minimised:
            ui::ApplicationDriver::enterBackground();
            break;
        case HostEvent::Kind::Restored:
        case HostEvent::Kind::FocusGained:
            ui::ApplicationDriver::becomeActive();
            break;
        case HostEvent::Kind::FocusLost:
            ui::ApplicationDriver::resignActive();
            break;
        case HostEvent::Kind::Quit:
            return false;
    }
    return true;
}

std::vector<cg::Point> InputRouter::fingerPoints(cg::Point pointer) const {
    std::vector<cg::Point> points{pointer};
    if (pinch_) {
        points.push_back({Viewport::kScreenWidth - pointer.x, Viewport::kScreenHeight - pointer.y});
    }
    return points;
}

namespace {
// Screen points in the coordinates of a window.
std::vector<cg::Point> inWindow(const ui::Window& window, std::vector<cg::Point> points) {
    cg::Point origin = window.frame().origin;
    for (auto& p : points) p = {p.x - origin.x, p.y - origin.y};
    return points;
}
}  // namespace

void InputRouter::pointerDown(const HostEvent& event) {
    // One pointer: a second press while down is ignored, also one taken while the first press
    // is still being delivered (its handler waits in a nested run of the main run loop).
    if (!touches_.empty() || pressing_) return;
    auto point = viewport_.toScreen(event.x, event.y);
    if (!point) return;
    auto window = windowAt(*point);
    if (!window) return;
    pinch_ = event.pinch;
    window_ = window;
    pressing_ = true;
    auto touches = ui::TestInput::touchesDown(window, inWindow(*window, fingerPoints(*point)));
    pressing_ = false;
    touches_ = std::move(touches);
    // Released while the press was being delivered: lifted now, in order.
    if (std::exchange(liftAfterPress_, false)) pointerUp();
}

void InputRouter::pointerMove(const HostEvent& event) {
    if (touches_.empty() || !window_) return;
    cg::Point point = viewport_.toScreenClamped(event.x, event.y);
    ui::TestInput::touchesMove(touches_, window_, inWindow(*window_, fingerPoints(point)));
}

void InputRouter::pointerUp() {
    if (pressing_) liftAfterPress_ = true;
    if (touches_.empty()) return;
    // The fingers are up before their end is delivered: the action it sends may wait in a nested
    // run of the main run loop (a request with a Cancel button), where the next press is taken.
    auto lifted = std::exchange(touches_, {});
    window_.reset();
    pinch_ = false;
    ui::TestInput::touchesUp(lifted);
}

void InputRouter::wheel(const HostEvent& event) {
    auto point = viewport_.toScreen(event.x, event.y);
    if (!point) return;
    auto window = windowAt(*point);
    if (!window) return;
    cg::Point local = inWindow(*window, {*point}).front();
    auto hit = window->hitTest(local, nullptr);
    for (auto v = hit; v; v = v->superview()) {
        auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(v);
        if (!scroll || !scroll->isScrollEnabled()) continue;
        cg::Rect range = scroll->contentOffsetRange();
        bool scrollsX = event.wheelX != 0 && range.size.width > 0;
        bool scrollsY = event.wheelY != 0 && range.size.height > 0;
        cg::Point offset = scroll->contentOffset();
        // A view left scrolled past its content (the content shrank under it) is brought back
        // by any step over it, even when its content now fits.
        bool outOfRange = scroll->clampedContentOffset(offset) != offset;
        if (!scrollsX && !scrollsY && !outOfRange) continue;
        // Wheel up (positive) shows what is above: the offset goes down.
        offset.x -= event.wheelX * kWheelStep;
        offset.y -= event.wheelY * kWheelStep;
        scroll->setContentOffset(scroll->clampedContentOffset(offset), false);
        return;
    }
}

namespace {

// Whether the first responder is a view a person sees: in a window on screen, with nothing above
// it hidden. A field left first responder in a screen that went (a form cancelled) takes no key.
bool firstResponderIsShown() {
    auto view = std::dynamic_pointer_cast<ui::View>(ui::Responder::currentFirstResponder());
    if (!view) return false;
    for (auto v = view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0) return false;
        if (auto window = std::dynamic_pointer_cast<ui::Window>(v)) {
            const auto windows = ui::Application::sharedApplication().windows();
            return std::find(windows.begin(), windows.end(), window) != windows.end();
        }
    }
    return false;
}

}  // namespace

void InputRouter::type(const std::string& text) {
    if (!firstResponderIsShown()) return;
    ui::TestInput::typeText(text);
}

void InputRouter::key(HostKey key) {
    // The editing keys go to the field a person sees; Tab, Shift+Tab and Escape find their own.
    if (key != HostKey::Tab && key != HostKey::BackTab && key != HostKey::Escape && key != HostKey::None &&
        !firstResponderIsShown())
        return;
    switch (key) {
        case HostKey::Backspace:
            ui::TestInput::deleteBackward();
            break;
        case HostKey::Return:
            ui::TestInput::pressReturn();
            break;
        case HostKey::Copy:
            ui::TestInput::performEditAction("copy:");
            break;
        case HostKey::Cut:
            ui::TestInput::performEditAction("cut:");
            break;
        case HostKey::Paste:
            ui::TestInput::performEditAction("paste:");
            break;
        case HostKey::SelectAll:
            ui::TestInput::performEditAction("selectAll:");
            break;
        case HostKey::Tab:
        case HostKey::BackTab:
            moveFocus(key == HostKey::Tab);
            break;
        case HostKey::Left:
            moveCaret(CaretMove::Left);
            break;
        case HostKey::Right:
            moveCaret(CaretMove::Right);
            break;
        case HostKey::Up:
            moveCaret(CaretMove::Up);
            break;
        case HostKey::Down:
            moveCaret(CaretMove::Down);
            break;
        case HostKey::Home:
            moveCaret(CaretMove::LineStart);
            break;
        case HostKey::End:
            moveCaret(CaretMove::LineEnd);
            break;
        case HostKey::Delete:
            deleteForward();
            break;
        case HostKey::Escape:
            answerCancel();
            break;
        case HostKey::None:
            break;
    }
}

}  // namespace host
