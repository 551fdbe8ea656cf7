#pragma once
// ui::Keyboard: the on-screen keyboard as the screens see it: shown while a text input
// (a KeyInput responder: text field, text view, search bar field) is first responder, and
// announced by four notifications on the default centre, object nullptr:
//   KeyboardWillShowNotification, then KeyboardDidShowNotification after the animation
//   (KeyboardAnimationDuration clock seconds, from the main run loop);
//   KeyboardWillHideNotification, then KeyboardDidHideNotification likewise.
// Their user info holds KeyboardFrameBeginUserInfoKey and KeyboardFrameEndUserInfoKey (screen
// rectangles as dictionaries with "X", "Y", "Width" and "Height"; read them with
// frameFromUserInfo()), the animation duration and curve. A transition that starts while
// the did-notification of the previous one is pending posts that one first, so the order is
// always will, did, will, did.
//
// Moving the focus from one text input to another keeps the keyboard up and announces it
// again (will/did show, begin frame = end frame); losing it hides the keyboard, unless the
// input lies in a form sheet whose controller's disablesAutomaticKeyboardDismissal answers
// true (asked through the hook the controllers install): then the keyboard stays up until the
// sheet is dismissed, another input resigns or hide() is called.
//
// The frame: docked at the bottom of the input's window (the screen: 1024 x 352 in
// landscape, 768 x 264 in portrait); a test may set another (an undocked or split keyboard),
// and a hidden keyboard lies just below the bottom edge.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class View;

inline constexpr const char* KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* KeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* KeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* KeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* KeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* KeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* KeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* KeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline constexpr double KeyboardAnimationDuration = 0.25;
inline constexpr int KeyboardAnimationCurve = 7;

class Keyboard {
public:
    Keyboard() = delete;

    static bool isVisible();
    // Where the keyboard is now (below the screen while hidden).
    static cg::Rect frame();

    // A frame for the shown keyboard in place of the docked one; nullopt goes back to docked.
    static void setFrameOverride(std::optional<cg::Rect> frame);
    // A hardware keyboard is attached (a desktop): nothing covers the screen. The notifications
    // still come and carry the zero-height frame at the bottom edge, as the platform reports an
    // attached keyboard. Off after reset().
    static void setHardwareKeyboard(bool attached);
    static bool isHardwareKeyboard();

    // Hides a keyboard that stays up (a form sheet kept it); nothing when hidden.
    static void hide();
    // A view tree leaves the screen (a presented controller is dismissed): a keyboard shown or
    // kept up for an input inside it hides.
    static void viewsWillLeaveScreen(View& root);
    // Hidden, no pending notification, no override (ApplicationDriver::reset()).
    static void reset();

    // Rectangles in user info.
    static ns::Value valueWithRect(const cg::Rect& rect);
    static std::optional<cg::Rect> frameFromUserInfo(const ns::Value& userInfo, const char* key);

    // ---------------------------------------------------------------- for the text inputs
    // Text inputs bracket their becomeFirstResponder() with a FocusChange, so that a resign of
    // the previous input inside it is not taken for the keyboard going away; when the
    // outermost one ends, the keyboard shows for the new first responder or hides.
    class FocusChange {
    public:
        FocusChange();
        ~FocusChange();
        FocusChange(const FocusChange&) = delete;
        FocusChange& operator=(const FocusChange&) = delete;
    };
    // A text input that was first responder resigned (call after the resignation).
    static void inputDidResign(View& input);

    // Answers whether the keyboard stays up when `input` resigns (installed by the controllers).
    using DismissalHook = bool (*)(View& input);
    static void setDismissalHook(DismissalHook hook);
};

}  // namespace ui
