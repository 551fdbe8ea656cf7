#pragma once
// What a responder that takes typed text offers the keyboard (text fields and text views).
// The keyboard, and the test input driver, talk to the first responder through it.

#include <string>

namespace ui {

class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    // One keystroke's text; "\n" is the return key.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // The pasteboard's text inserted as one edit (the "paste:" command).
    virtual void pasteText(const std::string& text) { insertText(text); }
    // The edit commands through the general pasteboard ("copy:", "cut:", "paste:",
    // "selectAll:"); callers ask canPerformAction() first. True when the command was carried out.
    virtual bool performEditAction(const std::string& action) {
        (void)action;
        return false;
    }
    // Whether the keyboard shows while this input is first responder (not for text that can
    // only be selected).
    virtual bool showsKeyboard() const { return true; }
};

}  // namespace ui
