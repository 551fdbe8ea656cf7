#pragma once
// What the desktop's navigation and editing keys do to the application, as a hardware keyboard
// attached to a tablet does:
//
//   Tab / Shift+Tab      the focus moves to the next / previous text input of the screen on top
//                        (the window's topmost presentation, else its root screen), in the
//                        order of the view tree, wrapping around; with no focus, Tab takes the
//                        first input and Shift+Tab the last
//   Left / Right         the caret moves one character (a selection collapses to its edge)
//   Up / Down            the caret moves one line in a text view; to the start / end of a field
//   Home / End           the caret moves to the start / end of the line (of a field: its text)
//   Delete               the character after the caret, or the selection, is deleted
//   Escape               the topmost alert answers its cancel button (the only button, or the
//                        last one, when none has the cancel style); a sheet without an alert
//                        answers its button or bar item titled as the string table's "alert_cancel"
//
// Editing keys go to the first responder when it is a text field or an editable text view.
// Each function answers whether the key did something.
//
// Main thread only.

namespace host {

bool moveFocus(bool forward);
enum class CaretMove { Left, Right, Up, Down, LineStart, LineEnd };
bool moveCaret(CaretMove move);
bool deleteForward();
bool answerCancel();

}  // namespace host
