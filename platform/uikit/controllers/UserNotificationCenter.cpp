/*
 * Plays the system's side of notifications through one process-wide object. Permission requests
 * are answered from a stored flag, while notifications and taps go to a weakly held delegate that
 * replies through a callback. Requests and chosen options collect in two logs until reset() clears
 * them.
 */
#include "platform/uikit/controllers/UserNotificationCenter.h"

#include "platform/foundation/RunLoop.h"

namespace ui {

UserNotificationCenter& UserNotificationCenter::current() {
    static auto* center = new UserNotificationCenter;
    return *center;
}

void UserNotificationCenter::requestAuthorization(
    unsigned options, std::function<void(bool, std::optional<ns::Error>)> completion) {
    requests_.push_back(options);
    if (!completion) return;
    // The answer is captured now: a setAuthorizationAnswer() made before this block runs affects
    // later requests only.
    ns::RunLoop::main().perform(
        [granted = granted_, completion = std::move(completion)] { completion(granted, std::nullopt); });
}

unsigned UserNotificationCenter::presentNotification(const UserNotification& notification) {
    auto d = delegate();
    // Without a delegate nothing is added to presented_.
    if (!d) return UserNotificationOption::None;
    // The delegate may keep the completion and call it later: it writes into shared state.
    auto chosen = std::make_shared<std::optional<unsigned>>();
    d->willPresentNotification(*this, notification, [chosen](unsigned options) { *chosen = options; });
    const unsigned options = chosen->value_or(UserNotificationOption::None);
    presented_.push_back(options);
    return options;
}

bool UserNotificationCenter::respondToNotification(const UserNotificationResponse& response) {
    auto d = delegate();
    if (!d) return false;
    // Shared because the delegate may keep the callback; a call after this returns no longer
    // changes the answer.
    auto completed = std::make_shared<bool>(false);
    d->didReceiveNotificationResponse(*this, response, [completed] { *completed = true; });
    return *completed;
}

void UserNotificationCenter::reset() {
    delegate_.reset();
    granted_ = false;
    requests_.clear();
    presented_.clear();
}

}  // namespace ui
