#pragma once
// The light or dark appearance that dynamic colours and named images resolve against.
//
// Two levels:
//  - the system setting (the device's appearance: what the user chose in the system settings),
//    changed by setSystemUserInterfaceStyle(); observers hear every change;
//  - the style in effect on the calling thread, currentUserInterfaceStyle(): the system setting,
//    unless a ScopedUserInterfaceStyle is active on this thread (a view or controller with its
//    own override sets one while it draws or lays out).
// Neither answers Unspecified: Unspecified resolves to Light.

#include <functional>

namespace ui {

enum class UserInterfaceStyle { Unspecified = 0, Light = 1, Dark = 2 };

UserInterfaceStyle systemUserInterfaceStyle();
// Changes the system setting (Unspecified means Light) and tells the observers when it changed.
void setSystemUserInterfaceStyle(UserInterfaceStyle style);

// The style that dynamic colours and images resolve against on this thread now.
UserInterfaceStyle currentUserInterfaceStyle();

// Makes `style` current on this thread until the object goes (Unspecified keeps the style in
// effect). Scopes nest.
class ScopedUserInterfaceStyle {
public:
    explicit ScopedUserInterfaceStyle(UserInterfaceStyle style);
    ~ScopedUserInterfaceStyle();
    ScopedUserInterfaceStyle(const ScopedUserInterfaceStyle&) = delete;
    ScopedUserInterfaceStyle& operator=(const ScopedUserInterfaceStyle&) = delete;

private:
    UserInterfaceStyle previous_;
    bool previousSet_;
};

// Observers of the system setting, called on the thread that changed it, after the change.
int addUserInterfaceStyleObserver(std::function<void(UserInterfaceStyle)> observer);
void removeUserInterfaceStyleObserver(int token);

}  // namespace ui
