/*
 * Registers a factory that builds a fresh PhoneBookViewController each time it is called.
 */
#include "Classes/phonebook/PhoneBookModule.h"

#include "Classes/phonebook/PhoneBookViewController.h"

void PhoneBookModule::install() {
    PhoneBookScreen::setFactory([] { return std::make_shared<PhoneBookViewController>(); });
}
