#pragma once
// AlertViewSync: an alert with exactly the given buttons (no cancel button) whose single
// completion is told the index of the tapped button (its place in the list, from 0).
//
// The button blocks hold the object strongly, so it lives as long as the alert's buttons.
// While alerts are disabled nothing is shown and the completion is never called. A missing
// completion is a no-op; an empty button list gets the default "alert_ok" button (AlertView.h).
//
// Threading: any thread may call; the completion runs on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AlertViewSync : public std::enable_shared_from_this<AlertViewSync> {
public:
    using Completion = std::function<void(std::int64_t buttonIndex)>;

    // res = -1.
    AlertViewSync() = default;

    std::int64_t res = -1;
    Completion completion;

    static void createNewSyncAlertView(const std::optional<std::string>& title,
                                       const std::optional<std::string>& message, Completion completion,
                                       const std::vector<std::string>& buttonTitles);
    // The tag is ignored: stores the index in res and calls the completion with it.
    void alertViewTag(std::int64_t tag, std::int64_t didDismissWithButtonIndex);
};
