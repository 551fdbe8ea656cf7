#pragma once
// PhoneBookScreen: what the main window and the sign-out ask of the phone book tab (left column,
// second tab), and the placeholder that answers it until the phone book's library installs the
// real screen through setFactory (PhoneBookModule::install). The frame names no class of the
// phone book: it makes the tab's screen with make() and reaches it through this interface.
//
// As a placeholder it shows the screen's name and records every hook, like the other tabs'.
//
// Main thread only; held by std::shared_ptr like every controller.

#include <functional>
#include <memory>
#include <string>

#include "Classes/frame/TabScreenViewController.h"

class PhoneBookScreen : public TabScreenPlaceholder {
public:
    using Factory = std::function<std::shared_ptr<PhoneBookScreen>()>;

    // The placeholder's own name (the phone book's screen answers its own).
    std::string className() const override { return "PhoneBookPlaceholder"; }
    // Forced sign-out: the contacts and calls of the session are dropped from the lists.
    virtual void removeALLTmpPhoneBooksWhenLogout() { record("removeALLTmpPhoneBooksWhenLogout"); }

    // The phone book tab's screen: the installed factory's, else this placeholder.
    static std::shared_ptr<PhoneBookScreen> make();
    static void setFactory(Factory factory);

private:
    static Factory& factory();
};
