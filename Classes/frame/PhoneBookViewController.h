#pragma once
// PhoneBookViewController: placeholder of the phone book screen (left column)
// (a later issue replaces it with the real screen of this name).
// It shows its name, answers the hooks of the main window and records them.
//
// Main thread only.

#include "Classes/frame/TabScreenViewController.h"

class PhoneBookViewController : public TabScreenPlaceholder {
public:
    std::string className() const override { return "PhoneBookViewController"; }
    // Sign-out: the temporary phone books of the session are removed.
    virtual void removeALLTmpPhoneBooksWhenLogout() { record("removeALLTmpPhoneBooksWhenLogout"); }
};
