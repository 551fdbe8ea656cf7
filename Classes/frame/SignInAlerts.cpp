// The storage client's alerts held while the sign-in form's request runs (see SignInAlerts.h).
#include "Classes/frame/SignInAlerts.h"

#include "Classes/frame/AlertView.h"
#include "CloudServiceSDK/CloudService/NeighbourServices.h"

namespace SignInAlerts {

namespace {

struct HeldSignInAlerts {
    bool holding = false;
    std::vector<Alert> alerts;
};

HeldSignInAlerts& heldSignInAlerts() {
    static HeldSignInAlerts held;
    return held;
}

}  // namespace

// Only raises the flag: alerts already in the list stay there until take() hands them over.
void hold() { heldSignInAlerts().holding = true; }

std::vector<Alert> take() {
    auto& held = heldSignInAlerts();
    held.holding = false;
    // The exchange leaves the shared list empty, so a second take() without new alerts returns an
    // empty list.
    return std::exchange(held.alerts, {});
}

void showAll(const std::vector<Alert>& alerts) {
    // Goes straight to AlertView and not through show(), so these alerts cannot be put back in the
    // list if a hold is in force.
    for (const auto& [title, message] : alerts) AlertView::alertWithTitle(title, message);
}

void show(const std::optional<std::string>& title, const std::optional<std::string>& message) {
    auto& held = heldSignInAlerts();
    if (held.holding) {
        // Appending keeps the order of arrival, which take() and showAll() preserve.
        held.alerts.emplace_back(title, message);
        return;
    }
    AlertView::alertWithTitle(title, message);
}

void installAsStorageAlerts() {
    NeighbourServices::setAlertHook([](const NeighbourServices::Alert& alert) { show(alert.title, alert.message); });
}

}  // namespace SignInAlerts
