// WebView: touches and typed text, delivered to the page as the engine's pointer and key
// events (synthesised GDK events sent to the offscreen window).
#include <cmath>

#include "platform/uikit/Pasteboard.h"
#include "platform/uikit/web/GLibPump.h"
#include "platform/uikit/web/WebView.h"
#include "platform/uikit/web/WebViewImpl.h"

namespace ui {

namespace {

// A touch that moves farther than this (points) scrolls instead of clicking.
constexpr double kScrollSlop = 10;
// The engine scrolls this many pixels per unit of a smooth-scroll delta.
constexpr double kPixelsPerScrollUnit = 40;

GdkDevice* pointerDevice() {
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

GdkDevice* keyboardDevice() {
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

// Hands the event to GTK, which routes it to the engine's view, then frees it.
void deliver(GdkEvent* event, GdkDevice* device) {
    // An event from gdk_event_new names no input device, so the seat's is filled in here. A seat
    // without such a device yields null, and the event then goes out without one.
    if (device) gdk_event_set_device(event, device);
    gtk_main_do_event(event);
    gdk_event_free(event);
    GLibPump::wake();
}

}  // namespace

// The widget has a GdkWindow only once it is realized. Before that, or when there is no engine
// view, the event is dropped without a report; sendButton, sendScroll and sendKey begin with the
// same check.
void WebView::Impl::sendMotion(cg::Point point) {
    GdkWindow* target = view ? gtk_widget_get_window(GTK_WIDGET(view)) : nullptr;
    if (!target) return;
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    // The event owns a reference to its window, which gdk_event_free in deliver gives back.
    // Storing the bare pointer would release a reference that was never taken.
    event->motion.window = GDK_WINDOW(g_object_ref(target));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = event->motion.x_root = point.x;
    event->motion.y = event->motion.y_root = point.y;
    deliver(event, pointerDevice());
}

void WebView::Impl::sendButton(bool press, cg::Point point) {
    GdkWindow* target = view ? gtk_widget_get_window(GTK_WIDGET(view)) : nullptr;
    if (!target) return;
    GdkEvent* event = gdk_event_new(press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE);
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = event->button.x_root = point.x;
    event->button.y = event->button.y_root = point.y;
    event->button.button = 1;
    // GDK's state holds the buttons as they were just before the event: none for the press, button
    // 1 for the release.
    event->button.state = press ? 0 : GDK_BUTTON1_MASK;
    deliver(event, pointerDevice());
}

// Deltas come in points and leave in scroll units, positive meaning right and down. A finger that
// moved up by 20 gives deltaY 20, so delta_y 0.5, which the engine turns back into 20 pixels.
void WebView::Impl::sendScroll(cg::Point point, double deltaX, double deltaY) {
    GdkWindow* target = view ? gtk_widget_get_window(GTK_WIDGET(view)) : nullptr;
    if (!target) return;
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    event->scroll.window = GDK_WINDOW(g_object_ref(target));
    event->scroll.send_event = TRUE;
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.x_root = point.x;
    event->scroll.y = event->scroll.y_root = point.y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_x = deltaX / kPixelsPerScrollUnit;
    event->scroll.delta_y = deltaY / kPixelsPerScrollUnit;
    deliver(event, pointerDevice());
}

void WebView::Impl::sendKey(unsigned keyval) {
    GdkWindow* target = view ? gtk_widget_get_window(GTK_WIDGET(view)) : nullptr;
    if (!target) return;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    guint16 keycode = 0;
    guint8 group = 0;
    // Finds a physical key that can produce the character. When the keymap has none, keycode and
    // group stay 0 and the event carries the character in keyval alone.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
        keycode = static_cast<guint16>(keys[0].keycode);
        group = static_cast<guint8>(keys[0].group);
    }
    // The keymap allocates the array for the caller. It is still null when nothing was found,
    // which g_free accepts.
    g_free(keys);
    // Each character is a full keystroke; without the release the page would see the key as held
    // down.
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        event->key.group = group;
        deliver(event, keyboardDevice());
    }
}

// ---------------------------------------------------------------- touches

void WebView::touchesBegan(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& self = *impl_;
    if (touches.empty() || !self.touch.expired()) return;  // one finger at a time
    const auto& touch = touches.front();
    // The touch is held weakly, so one that vanishes without an end or a cancel leaves the slot
    // free for the next finger.
    self.touch = touch;
    self.touchStart = self.touchLast = touch->locationInView(this);
    self.scrolling = false;
    becomeFirstResponder();
    // The pointer is moved to the finger first, so the page knows what lies under it before a
    // click or a scroll arrives there.
    self.sendMotion(self.touchStart);
}

void WebView::touchesMoved(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& self = *impl_;
    auto followed = self.touch.lock();
    for (const auto& touch : touches) {
        if (touch != followed) continue;
        cg::Point point = touch->locationInView(this);
        // Once set, scrolling lasts until the touch ends, even if the finger returns to its start.
        // The distance is the straight line from the start: 6 across and 9 down is about 10.8 and
        // scrolls, 6 and 8 is exactly 10 and does not yet.
        if (!self.scrolling && std::hypot(point.x - self.touchStart.x, point.y - self.touchStart.y) > kScrollSlop) {
            self.scrolling = true;
        }
        if (self.scrolling) {
            // The page follows the finger: moving up scrolls down.
            self.sendScroll(point, self.touchLast.x - point.x, self.touchLast.y - point.y);
        }
        // Updated below the slop as well, so the first scroll carries just the latest step. With
        // the start at y 100 and moves to 95 and then 88, the second move begins scrolling with 95
        // - 88 = 7, not 12.
        self.touchLast = point;
    }
}

// The click is sent as a whole when the finger lifts, because no button goes down in touchesBegan.
// A drag can therefore turn into a scroll without leaving the page with a pressed button.
void WebView::touchesEnded(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& self = *impl_;
    auto followed = self.touch.lock();
    for (const auto& touch : touches) {
        if (touch != followed) continue;
        if (!self.scrolling) {
            cg::Point point = touch->locationInView(this);
            self.sendButton(true, point);
            self.sendButton(false, point);
        }
        self.touch.reset();
        self.scrolling = false;
    }
}

// Forgets the finger without sending a click. No button event has gone out by then, so the page
// has nothing to undo.
void WebView::touchesCancelled(const TouchSet& touches, Event* event) {
    (void)event;
    Impl& self = *impl_;
    auto followed = self.touch.lock();
    for (const auto& touch : touches) {
        if (touch == followed) {
            self.touch.reset();
            self.scrolling = false;
        }
    }
}

// The responder chain and GTK keep separate focus. The engine's widget must have GTK's focus too
// for key events to act on the page, and it is asked for only after the responder chain agreed.
bool WebView::becomeFirstResponder() {
    if (!View::becomeFirstResponder()) return false;
    if (impl_->view) {
        gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
        GLibPump::wake();
    }
    return true;
}

// ---------------------------------------------------------------- keys

void WebView::insertText(const std::string& text) {
    Impl& self = *impl_;
    if (!self.view) return;
    std::size_t i = 0;
    while (i < text.size()) {
        // One key per character; invalid bytes are skipped.
        gunichar c = g_utf8_get_char_validated(text.c_str() + i, static_cast<gssize>(text.size() - i));
        // The two values mark an invalid and an incomplete sequence. Stepping one byte rather than
        // a whole character lets decoding pick up again at the next valid start.
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++i;
            continue;
        }
        i = static_cast<std::size_t>(g_utf8_next_char(text.c_str() + i) - text.c_str());
        if (c == '\n' || c == '\r') {
            self.sendKey(GDK_KEY_Return);
        } else if (c == '\t') {
            self.sendKey(GDK_KEY_Tab);
        } else {
            // Characters without a key symbol of their own get one derived from the code point, so
            // text that no keyboard layout offers can still be sent.
            self.sendKey(gdk_unicode_to_keyval(c));
        }
    }
}

void WebView::deleteBackward() {
    impl_->sendKey(GDK_KEY_BackSpace);
}

bool WebView::canPerformAction(const std::string& action, Responder* sender) const {
    if (action == "paste:") return impl_->view && Pasteboard::general().hasStrings();
    if (action == "selectAll:") return impl_->view != nullptr;
    return View::canPerformAction(action, sender);
}

// True means the action was handled here. Pasting checks the pasteboard again, since its text may
// have gone after canPerformAction answered.
bool WebView::performEditAction(const std::string& action) {
    if (!impl_->view) return false;
    if (action == "paste:") {
        auto text = Pasteboard::general().string();
        if (!text) return false;
        pasteText(*text);
        return true;
    }
    if (action == "selectAll:") {
        webkit_web_view_execute_editing_command(impl_->view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
        GLibPump::wake();
        return true;
    }
    return false;
}

// Inserts the text as one editing command instead of a keystroke per character as insertText does,
// so a line break in it is not sent as a press of Return.
void WebView::pasteText(const std::string& text) {
    if (!impl_->view || text.empty()) return;
    webkit_web_view_execute_editing_command_with_argument(impl_->view, "InsertText", text.c_str());
    GLibPump::wake();
}

}  // namespace ui
