#pragma once
// The storage client's alerts (NeighbourServices: the kept uploads sent, another account's
// waiting) that come while the sign-in form's sign-in request runs. Shown at once they would sit
// over the form that the sign-in is about to take down, and taking it down would take them down
// with it, unseen, leaving the sign-in screens up. So they are held while the request runs and
// handed to the form when it returns, which shows them over the screen the sign-in leaves up:
// the main window when it worked, the form when it did not. Nothing is held past the request.
// Main thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace SignInAlerts {

using Alert = std::pair<std::optional<std::string>, std::optional<std::string>>;  // title, message

// The form's sign-in request begins: alerts are held from now on.
void hold();
// The request has returned: alerts are shown at once again, and those held are handed over, in
// the order they came.
[[nodiscard]] std::vector<Alert> take();
// Shows alerts handed over by take().
void showAll(const std::vector<Alert>& alerts);
// An alert of the storage client: held during the form's sign-in request, else shown at once.
void show(const std::optional<std::string>& title, const std::optional<std::string>& message);
// Makes show() the storage client's alert (NeighbourServices' hook), as the start-up does.
void installAsStorageAlerts();

}  // namespace SignInAlerts
