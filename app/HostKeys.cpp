/*
 * Carries out navigation and editing keys on whatever the application shows at that moment;
 * nothing is remembered between two keys. Moving the focus starts from the top layer of the front
 * window and walks its view tree. The caret and forward delete work on the first responder through
 * EditTarget instead. Cancelling asks for a popover and an alert first and searches the top layer
 * last. Text positions are UTF-16 indices although the text arrives as a std::string, so steps by
 * character go through helpers that count in those units.
 */
#include "app/HostKeys.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/uikit/Responder.h"
#include "platform/uikit/controllers/AlertAction.h"
#include "platform/uikit/controllers/AlertController.h"
#include "platform/uikit/controllers/Application.h"
#include "platform/uikit/controllers/PopoverPresentationController.h"
#include "platform/uikit/controllers/ScreenInspector.h"
#include "platform/uikit/controllers/Window.h"
#include "platform/uikit/controls/Button.h"
#include "platform/uikit/controls/TextEditing.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"

namespace host {
namespace {

// A view that fails this test takes its whole subtree out of both tree walks below, so inputs and
// buttons inside a hidden container are not found.
bool visibleAndTouchable(const ui::View& view) {
    return !view.isHidden() && view.alpha() > 0.01 && view.isUserInteractionEnabled();
}

// The front window of the application (the key window's stand-in).
std::shared_ptr<ui::Window> frontWindow() {
    // Later windows lie in front, hence the search from the end.
    auto windows = ui::Application::sharedApplication().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->isHidden()) return *it;
    }
    return nullptr;
}

// The screen the keys act on: the window's topmost child (a presentation's container, else the
// root screen's view).
std::shared_ptr<ui::View> topLayer() {
    auto window = frontWindow();
    if (!window) return nullptr;
    const auto& children = window->subviews();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (visibleAndTouchable(**it)) return *it;
    }
    return nullptr;
}

// Disabled fields and read-only text views are passed over when the focus moves.
bool acceptsFocus(const std::shared_ptr<ui::View>& view) {
    if (auto field = std::dynamic_pointer_cast<ui::TextField>(view)) return field->isEnabled();
    if (auto text = std::dynamic_pointer_cast<ui::TextView>(view)) return text->isEditable();
    return false;
}

// Appends in preorder, siblings in subview order; the order of `out` is the order Tab follows.
void collectInputs(const std::shared_ptr<ui::View>& view, std::vector<std::shared_ptr<ui::View>>& out) {
    if (!visibleAndTouchable(*view)) return;
    if (acceptsFocus(view)) {
        out.push_back(view);
        return;  // a field's own subviews hold no further inputs
    }
    for (const auto& sub : view->subviews()) collectInputs(sub, out);
}

// Preorder search that ends at the first view for which `visit` answers true; the visitor keeps
// the match itself.
template <typename Visit>
bool findInTree(const std::shared_ptr<ui::View>& view, const Visit& visit) {
    if (!visibleAndTouchable(*view)) return false;
    if (visit(view)) return true;
    for (const auto& sub : view->subviews())
        if (findInTree(sub, visit)) return true;
    return false;
}

// The first responder as a text input the editing keys work on.
struct EditTarget {
    // At most one of the two is set. The members below use textView unchecked when field is null,
    // so callers test the bool first.
    std::shared_ptr<ui::TextField> field;
    std::shared_ptr<ui::TextView> textView;

    explicit operator bool() const { return field || textView; }
    std::string text() const { return field ? field->text() : textView->text(); }
    ns::Range selection() const { return field ? field->selectedRange() : textView->selectedRange(); }
    void select(ns::Range r) const {
        if (field) field->setSelectedRange(r);
        else textView->setSelectedRange(r);
    }
    void deleteBackward() const {
        if (field) field->deleteBackward();
        else textView->deleteBackward();
    }
};

// A read-only text view gives an empty target, and the editing keys then do nothing.
EditTarget editTarget() {
    auto responder = ui::Responder::currentFirstResponder();
    EditTarget target;
    target.field = std::dynamic_pointer_cast<ui::TextField>(responder);
    if (!target.field) {
        auto view = std::dynamic_pointer_cast<ui::TextView>(responder);
        if (view && view->isEditable()) target.textView = view;
    }
    return target;
}

// The index after the character that starts at `index` (the step that one backspace at the
// result takes back).
std::size_t nextCharacterEnd(std::string_view text, std::size_t index) {
    // Tries each end after `index` until the character before it is found to start at `index`, so
    // a character of several UTF-16 units is stepped over whole. At most 32 units are tried.
    const std::size_t length = ns::utf16Length(text);
    for (std::size_t end = index + 1; end <= length && end <= index + 32; ++end) {
        if (ui::rangeOfCharacterBefore(text, end).location == index) return end;
    }
    // Without a match the step is one unit, held to the text's length; at the end of the text the
    // index stays there.
    return std::min(index + 1, length);
}

// Lines are divided by '\n' alone, not by wrapping on screen. In "ab\ncd" index 4 gives 3.
std::size_t lineStart(const std::u16string& text, std::size_t index) {
    while (index > 0 && text[index - 1] != u'\n') --index;
    return index;
}

// Answers the index of the '\n' itself, or the text's size on the last line: in "ab\ncd" index 0
// gives 2.
std::size_t lineEnd(const std::u16string& text, std::size_t index) {
    while (index < text.size() && text[index] != u'\n') ++index;
    return index;
}

}  // namespace

bool moveFocus(bool forward) {
    auto layer = topLayer();
    if (!layer) return false;
    std::vector<std::shared_ptr<ui::View>> inputs;
    collectInputs(layer, inputs);
    if (inputs.empty()) return false;
    auto current = std::dynamic_pointer_cast<ui::View>(ui::Responder::currentFirstResponder());
    auto at = std::find(inputs.begin(), inputs.end(), current);
    const std::size_t n = inputs.size();
    std::size_t start;
    // With three inputs and no focus among them, forward starts at 2 and first tries (2 + 1) % 3 =
    // 0; backward starts at 0 and first tries (0 + 3 - 1) % 3 = 2.
    if (at == inputs.end()) start = forward ? n - 1 : 0;  // the first step lands on the first / last
    else start = static_cast<std::size_t>(at - inputs.begin());
    for (std::size_t step = 1; step <= n; ++step) {
        const std::size_t i = forward ? (start + step) % n : (start + n - step % n) % n;
        // Back at the focused input after a full circle: no other input took the focus.
        if (inputs[i] == current) return false;
        // An input that refuses the focus is skipped and the next one tried.
        if (inputs[i]->becomeFirstResponder()) return true;
    }
    return false;
}

bool moveCaret(CaretMove move) {
    auto target = editTarget();
    if (!target) return false;
    const std::string text = target.text();
    // The same text in the units the selection counts in, for the searches for '\n'.
    const std::u16string units = ns::toUtf16(text);
    const ns::Range selection = target.selection();
    std::size_t caret = selection.location;
    switch (move) {
        case CaretMove::Left:
            // The caret already holds the selection's start, which is the edge Left collapses to.
            if (selection.length > 0) break;
            caret = caret == 0 ? 0 : ui::rangeOfCharacterBefore(text, caret).location;
            break;
        case CaretMove::Right:
            caret = selection.length > 0 ? selection.end() : nextCharacterEnd(text, caret);
            break;
        case CaretMove::LineStart:
            caret = target.field ? 0 : lineStart(units, caret);
            break;
        case CaretMove::LineEnd:
            caret = target.field ? units.size() : lineEnd(units, selection.end());
            break;
        case CaretMove::Up:
        case CaretMove::Down: {
            if (target.field) {
                caret = move == CaretMove::Up ? 0 : units.size();
                break;
            }
            // A selection is left from its near edge: Up measures from its start, Down from its
            // end.
            const std::size_t from = move == CaretMove::Up ? caret : selection.end();
            // The column counts UTF-16 units and is taken anew at each key, so passing through a
            // short line loses the longer column.
            const std::size_t column = from - lineStart(units, from);
            if (move == CaretMove::Up) {
                const std::size_t start = lineStart(units, from);
                if (start == 0) {
                    caret = 0;
                    break;
                }
                // start - 1 is the '\n' that ends the previous line, and the caret is held to it.
                // In "ab\ncdef" with the caret at 7, start is 3 and column 4; the previous line
                // starts at 0, so min(0 + 4, 2) puts the caret at 2.
                const std::size_t previous = lineStart(units, start - 1);
                caret = std::min(previous + column, start - 1);
            } else {
                const std::size_t end = lineEnd(units, from);
                if (end == units.size()) {
                    caret = end;
                    break;
                }
                // The next line begins at end + 1. In "abcd\nef" with the caret at 4, min(4 + 1 +
                // 4, 7) gives 7, the end of the shorter line.
                caret = std::min(end + 1 + column, lineEnd(units, end + 1));
            }
            break;
        }
    }
    // Length 0 drops the selection. The key counts as handled even when the caret was already at
    // the edge.
    target.select({caret, 0});
    return true;
}

bool deleteForward() {
    auto target = editTarget();
    if (!target) return false;
    const std::string text = target.text();
    const ns::Range selection = target.selection();
    // A selection is left as it stands, since the backspace below removes it whole.
    if (selection.length == 0) {
        if (selection.location >= ns::utf16Length(text)) return false;
        const std::size_t end = nextCharacterEnd(text, selection.location);
        target.select({end, 0});  // one backspace from after the character takes it
    }
    target.deleteBackward();
    return true;
}

// The first of popover, alert and presented screen that applies decides, and the later ones are
// not tried. The popover must come first, because the alert branch may fall back to pressing the
// last button.
bool answerCancel() {
    // A popover (a sheet on the tablet, a menu, a list) closes as a tap outside it closes it: its
    // last button is no cancel button.
    if (auto top = ui::ScreenInspector::topViewController(); top && top->presentingViewController()) {
        if (auto popover = top->popoverPresentationController()) {
            popover->handleOutsideTap();
            return true;
        }
    }
    if (auto alert = ui::ScreenInspector::visibleAlert()) {
        auto actions = alert->visibleActions();
        std::shared_ptr<ui::AlertAction> chosen;
        for (const auto& action : actions) {
            // The loop runs on after a match, so the last enabled cancel action wins.
            if (action->style() == ui::AlertActionStyle::Cancel && action->isEnabled()) chosen = action;
        }
        if (!chosen && !actions.empty() && actions.back()->isEnabled()) chosen = actions.back();
        // A visible alert ends the search even when none of its actions can be chosen; the screen
        // beneath it is not cancelled.
        return chosen && alert->triggerAction(chosen);
    }
    auto layer = topLayer();
    auto window = frontWindow();
    // Only a presented screen is cancelled; the main window has nothing to cancel.
    if (!layer || !window || window->subviews().empty() || layer == window->subviews().front()) return false;
    // The button is recognised by its title, so it must come from the same string table entry to
    // match exactly.
    const std::string cancel = ns::localizedString("alert_cancel");
    std::shared_ptr<ui::Button> button;
    findInTree(layer, [&](const std::shared_ptr<ui::View>& view) {
        auto candidate = std::dynamic_pointer_cast<ui::Button>(view);
        if (!candidate || !candidate->isEnabled() || candidate->currentTitle() != cancel) return false;
        button = candidate;
        return true;
    });
    if (!button) return false;
    // Sent after the tree walk has ended, so an action that removes views does not disturb the
    // recursion over them.
    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    return true;
}

}  // namespace host
