#include "platform/uikit/Responder.h"

namespace ui {
namespace {

// The first responder. The raw pointer answers isFirstResponder() even for a responder that is
// not held by a shared_ptr; a responder clears it when it goes.
struct FirstResponder {
    Responder* raw = nullptr;
    std::weak_ptr<Responder> weak;
};

// Never destroyed: views held by other statics may still go (and ask) after this file's statics
// are gone at exit.
FirstResponder& first() {
    static FirstResponder* f = new FirstResponder;
    return *f;
}

bool& forced() {
    static bool on = false;
    return on;
}

}  // namespace

Responder::~Responder() {
    if (first().raw == this) first() = {};
}

bool Responder::isFirstResponder() const {
    return first().raw == this;
}

std::shared_ptr<Responder> Responder::currentFirstResponder() {
    return first().raw ? first().weak.lock() : nullptr;
}

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    if (isFirstResponder()) return true;
    if (Responder* current = first().raw) {
        // Keeps the current one alive while it resigns (its handler may drop the last owner).
        auto keep = first().weak.lock();
        if (!current->resignFirstResponder()) return false;
        // A subclass's resign may have made something else first; the base resign cleared it.
        if (first().raw != nullptr && first().raw != current) return false;
        first() = {};
    }
    first().raw = this;
    first().weak = weak_from_this();
    return true;
}

bool Responder::isResignationForced() {
    return forced();
}

void Responder::setResignationForced(bool on) {
    forced() = on;
}

bool Responder::resignFirstResponder() {
    if (!forced() && !canResignFirstResponder()) return false;
    if (isFirstResponder()) first() = {};
    return true;
}

void Responder::touchesBegan(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::canPerformAction(const std::string& action, Responder* sender) const {
    if (auto next = nextResponder()) return next->canPerformAction(action, sender);
    return false;
}

}  // namespace ui
