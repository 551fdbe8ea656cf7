#pragma once
// The storage client's alerts (NeighbourServices: the kept uploads sent, another account's
// waiting) that come while the sign-in form signs in. Shown at once they would sit over the form
// that the sign-in is about to take down, and taking it down would take them down with it, unseen,
// leaving the sign-in screens up. So they are held while the form signs in and shown once it has
// ended: over the main window when the sign-in worked, over the form when it did not.
// Main thread only.
#include <optional>
#include <string>

namespace SignInAlerts {

// The form's sign-in begins: alerts are held from now on.
void hold();
// The sign-in has ended and the screen the person is left on is up: the held alerts are shown, in
// the order they came, and alerts are shown at once again.
void release();
// An alert of the storage client: held during the form's sign-in, else shown at once.
void show(const std::optional<std::string>& title, const std::optional<std::string>& message);
// Makes show() the storage client's alert (NeighbourServices' hook), as the start-up does.
void installAsStorageAlerts();

}  // namespace SignInAlerts
