#pragma once
// The base of everything that takes part in event handling: views, windows, view controllers
// and the application. Unhandled touches travel up the nextResponder() chain
// (view -> its view controller, if it is that controller's root view -> superview ... ->
// window -> application).
//
// There is one first responder in the process at a time (the one receiving typed text).
// Responders are meant to be held by std::shared_ptr; shared_from_this() works on every
// subclass through this base.

#include <memory>
#include <string>

#include "platform/uikit/Event.h"
#include "platform/uikit/Touch.h"

namespace ui {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // The next object of the chain; nullptr at its end.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // First responder. becomeFirstResponder() asks the current first responder to resign
    // (through its virtual resignFirstResponder()) and fails when it refuses, or when
    // canBecomeFirstResponder() is false. Subclasses that override these call the base first.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The current first responder (nullptr when none, or when it is not held by a shared_ptr).
    static std::shared_ptr<Responder> currentFirstResponder();
    // True while a resignation is forced (View::endEditing(true)): the base
    // resignFirstResponder() then does not ask canResignFirstResponder().
    static bool isResignationForced();

    // Touch handling. The default passes the call on to nextResponder().
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);

    // Whether an edit command ("copy:", "paste:", "select:" ...) is offered. The default asks
    // the next responder; false at the end of the chain.
    virtual bool canPerformAction(const std::string& action, Responder* sender) const;

protected:
    Responder() = default;

private:
    friend class View;
    static void setResignationForced(bool on);
};

}  // namespace ui
