#include "platform/uikit/controls/Keyboard.h"

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/View.h"
#include "platform/uikit/controls/KeyInput.h"

namespace ui {
namespace {

constexpr double kDockedLandscapeHeight = 352;
constexpr double kDockedPortraitHeight = 264;

struct State {
    bool visible = false;
    cg::Rect frame;  // the shown frame while visible
    cg::Rect screen{0, 0, 1024, 768};
    std::optional<cg::Rect> override;
    std::weak_ptr<View> shownFor;
    std::weak_ptr<View> keptFor;  // the input that resigned while a form sheet kept the keyboard
    int focusDepth = 0;
    std::weak_ptr<View> resignedInFocus;
    bool anyResignInFocus = false;
    // The did-notification still to come.
    std::string pendingName;
    ns::Value pendingInfo;
    ns::RunLoop::TimerId pendingTimer = 0;
    Keyboard::DismissalHook hook = nullptr;
    bool hardware = false;
};

State& state() {
    static State s;
    return s;
}

cg::Rect screenOf(View& input) {
    if (auto w = input.windowView()) return w->bounds();
    return cg::Rect(0, 0, 1024, 768);
}

cg::Rect dockedFrame(const cg::Rect& screen) {
    if (state().hardware) return cg::Rect(0, screen.size.height, screen.size.width, 0);
    const double h = screen.size.width > screen.size.height ? kDockedLandscapeHeight : kDockedPortraitHeight;
    return cg::Rect(0, screen.size.height - h, screen.size.width, h);
}

cg::Rect hiddenFrame(const cg::Rect& shown, const cg::Rect& screen) {
    return cg::Rect(shown.origin.x, screen.size.height, shown.size.width, shown.size.height);
}

void flushPending() {
    State& s = state();
    if (s.pendingName.empty()) return;
    std::string name = std::move(s.pendingName);
    ns::Value info = std::move(s.pendingInfo);
    s.pendingName.clear();
    ns::RunLoop::main().cancelTimer(s.pendingTimer);
    s.pendingTimer = 0;
    ns::NotificationCenter::defaultCenter().post(name, nullptr, info);
}

void announce(const char* willName, const char* didName, const cg::Rect& begin, const cg::Rect& end) {
    flushPending();
    ns::Value info = ns::Value::dictionary({
        {KeyboardFrameBeginUserInfoKey, Keyboard::valueWithRect(begin)},
        {KeyboardFrameEndUserInfoKey, Keyboard::valueWithRect(end)},
        {KeyboardAnimationDurationUserInfoKey, KeyboardAnimationDuration},
        {KeyboardAnimationCurveUserInfoKey, KeyboardAnimationCurve},
    });
    State& s = state();
    s.pendingName = didName;
    s.pendingInfo = info;
    s.pendingTimer = ns::RunLoop::main().performAfter(KeyboardAnimationDuration, [] {
        state().pendingTimer = 0;
        flushPending();
    });
    ns::NotificationCenter::defaultCenter().post(willName, nullptr, info);
}

void showFor(View& input) {
    State& s = state();
    const cg::Rect screen = screenOf(input);
    const cg::Rect end = s.override ? *s.override : dockedFrame(screen);
    const cg::Rect begin = s.visible ? s.frame : hiddenFrame(end, screen);
    s.visible = true;
    s.frame = end;
    s.screen = screen;
    s.shownFor = input.sharedView();
    s.keptFor.reset();
    announce(KeyboardWillShowNotification, KeyboardDidShowNotification, begin, end);
}

void hideNow() {
    State& s = state();
    if (!s.visible) return;
    const cg::Rect begin = s.frame;
    s.visible = false;
    s.shownFor.reset();
    s.keptFor.reset();
    announce(KeyboardWillHideNotification, KeyboardDidHideNotification, begin, hiddenFrame(begin, s.screen));
}

// The keyboard's answer to `input` giving up first responder.
void resigned(View* input) {
    State& s = state();
    if (!s.visible) return;
    if (input && s.hook && s.hook(*input)) {
        s.shownFor.reset();  // stays up, for no input
        s.keptFor = input->sharedView();
        return;
    }
    hideNow();
}

}  // namespace

bool Keyboard::isVisible() {
    return state().visible;
}

cg::Rect Keyboard::frame() {
    State& s = state();
    if (s.visible) return s.frame;
    cg::Rect shown = s.override ? *s.override : dockedFrame(s.screen);
    return hiddenFrame(shown, s.screen);
}

void Keyboard::setFrameOverride(std::optional<cg::Rect> frame) {
    state().override = frame;
}

void Keyboard::hide() {
    hideNow();
}

void Keyboard::viewsWillLeaveScreen(View& root) {
    State& s = state();
    if (!s.visible) return;
    auto shown = s.shownFor.lock();
    auto kept = s.keptFor.lock();
    if ((shown && shown->isDescendantOfView(&root)) || (kept && kept->isDescendantOfView(&root))) hideNow();
}

void Keyboard::setHardwareKeyboard(bool attached) {
    state().hardware = attached;
}

bool Keyboard::isHardwareKeyboard() {
    return state().hardware;
}

void Keyboard::reset() {
    State& s = state();
    if (s.pendingTimer) ns::RunLoop::main().cancelTimer(s.pendingTimer);
    Keyboard::DismissalHook hook = s.hook;
    s = State{};
    s.hook = hook;
}

ns::Value Keyboard::valueWithRect(const cg::Rect& rect) {
    return ns::Value::dictionary({{"X", rect.origin.x},
                                  {"Y", rect.origin.y},
                                  {"Width", rect.size.width},
                                  {"Height", rect.size.height}});
}

std::optional<cg::Rect> Keyboard::frameFromUserInfo(const ns::Value& userInfo, const char* key) {
    const ns::Value& r = userInfo[key];
    const ns::Value& x = r["X"];
    const ns::Value& y = r["Y"];
    const ns::Value& w = r["Width"];
    const ns::Value& h = r["Height"];
    if (!x.isNumber() || !y.isNumber() || !w.isNumber() || !h.isNumber()) return std::nullopt;
    return cg::Rect(x.doubleValue(), y.doubleValue(), w.doubleValue(), h.doubleValue());
}

Keyboard::FocusChange::FocusChange() {
    State& s = state();
    if (s.focusDepth++ == 0) {
        s.resignedInFocus.reset();
        s.anyResignInFocus = false;
    }
}

Keyboard::FocusChange::~FocusChange() {
    State& s = state();
    if (--s.focusDepth > 0) return;
    auto responder = Responder::currentFirstResponder();
    auto* view = dynamic_cast<View*>(responder.get());
    auto* input = dynamic_cast<KeyInput*>(responder.get());
    if (view && input && input->showsKeyboard()) {
        // Announced again when the focus moved, or the keyboard was down.
        if (!s.visible || s.anyResignInFocus || s.shownFor.lock().get() != view) showFor(*view);
        return;
    }
    if (s.anyResignInFocus) {
        auto gone = s.resignedInFocus.lock();
        resigned(gone.get());
    }
}

void Keyboard::inputDidResign(View& input) {
    State& s = state();
    if (s.focusDepth > 0) {
        s.anyResignInFocus = true;
        s.resignedInFocus = input.sharedView();
        return;
    }
    resigned(&input);
}

void Keyboard::setDismissalHook(DismissalHook hook) {
    state().hook = hook;
}

}  // namespace ui
