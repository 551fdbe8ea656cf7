/*
 * Keeps one process-wide factory that setFactory replaces and make() calls, falling back to the
 * placeholder when none is set or it returns null.
 */
#include "Classes/frame/PhoneBookScreen.h"

PhoneBookScreen::Factory& PhoneBookScreen::factory() {
    static Factory installed;
    return installed;
}

void PhoneBookScreen::setFactory(Factory installed) {
    factory() = std::move(installed);
}

std::shared_ptr<PhoneBookScreen> PhoneBookScreen::make() {
    std::shared_ptr<PhoneBookScreen> screen = factory() ? factory()() : nullptr;
    return screen ? screen : std::make_shared<PhoneBookScreen>();
}
