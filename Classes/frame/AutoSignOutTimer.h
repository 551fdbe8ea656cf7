#pragma once
// AutoSignOutTimer: the idle sign-out timer. While the company's policy switches automatic
// sign-out on, it counts the idle period down once a second while the application is active,
// starts the count again after every completed server request, subtracts the time spent
// inactive or in the background, and keeps the moment of the sign-out (the kill date, seconds
// since 1970 as "%f" text) in the settings record so that a relaunch after it signs out at
// once. When the count reaches zero while the user is signed in (state 1 or 2) it posts
// "autoSignOutTimeOver" (no object), on which the application delegate signs out.
//
// The policy arrives as "NOTIFICATION_AUTO_LOGOUT" ("autoLogout": "0" off, other numbers on) and
// "NOTIFICATION_USE_SESSION_EXPIRE_TIME" ("expireTime": the idle period in seconds); an idle
// period below 1 received while running is ignored (the previous period stays).
//
// Threading: ticks run on the main run loop (the 1-second timer is made there). reset() runs
// on whichever thread posted "NotificationServerAccessCompleted" (often a request thread), so
// the seconds left are written under the object's lock and "autoSignOutTimeOver" may be posted
// on that thread. Every member may be called from any thread.
//
// Ownership: made with create() and held by the application delegate for the whole process;
// its observers and timer hold it weakly and go with it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

class AutoSignOutTimer : public std::enable_shared_from_this<AutoSignOutTimer> {
public:
    // The idle period and count without a limit (2^31 - 1).
    static constexpr std::int64_t kNoLimit = 2147483647;
    // Idle periods from this value on (2^30) write no kill date.
    static constexpr std::int64_t kKillDateLimit = 1073741824;
    static constexpr const char* kTimeOverNotification = "autoSignOutTimeOver";
    static constexpr const char* kServerAccessCompletedNotification = "NotificationServerAccessCompleted";
    static constexpr const char* kAutoLogoutNotification = "NOTIFICATION_AUTO_LOGOUT";
    static constexpr const char* kSessionExpireTimeNotification = "NOTIFICATION_USE_SESSION_EXPIRE_TIME";

    // init: off, no limit, and the five observers registered.
    static std::shared_ptr<AutoSignOutTimer> create();
    ~AutoSignOutTimer();
    AutoSignOutTimer(const AutoSignOutTimer&) = delete;
    AutoSignOutTimer& operator=(const AutoSignOutTimer&) = delete;

    // Loads the state from the settings record (once at launch, after the data manager exists):
    // the seconds left until the stored kill date (an absent kill date counts as 1970), the
    // record's idle period (below 1: no limit), then the record's switch.
    void initAutoSignOut();

    bool autoSignOut() const { return autoSignOut_.load(); }
    // A changed value starts (on) or stops (off) the tick; an unchanged one does nothing.
    void setAutoSignOut(bool on);
    std::int64_t autoSignOutTimeOut() const { return autoSignOutTimeOut_.load(); }
    // Stores the period and restarts the count (reset).
    void setAutoSignOutTimeOut(std::int64_t seconds);
    std::int64_t autoSignOutTimeLeft() const;
    // Stores the count; below 1, with automatic sign-out on and the user signed in, posts
    // "autoSignOutTimeOver". The count stays where it is until the next reset.
    void setAutoSignOutTimeLeft(std::int64_t seconds);

    // The tick: creates the 1-second timer on the main run loop when there is none (async).
    void resume();
    // Stops the tick.
    void pause();
    // The count back to the full period; with a finite period the kill date becomes now plus
    // the count and the record is saved.
    void reset();
    // One tick: one second less, while the application is active and seconds are left.
    void timerFireMethod();
    bool timerRunning() const;

    std::optional<ns::Date> dateEnterBackground() const;
    std::optional<ns::Date> dateEnterForeground() const;

    // The observers' handlers.
    void onApplicationWillResignActive();
    void onApplicationDidBecomeActive();
    void onNotificationServerAccessCompleted();
    void onNotificationAutoLogout(const ns::Notification& notification);
    void onNotificationUseSessionExpireTime(const ns::Notification& notification);

private:
    AutoSignOutTimer() = default;
    void registerObservers();

    std::atomic<bool> autoSignOut_{false};
    std::atomic<std::int64_t> autoSignOutTimeOut_{kNoLimit};
    mutable std::mutex lock_;
    std::int64_t autoSignOutTimeLeft_ = kNoLimit;   // guarded by lock_
    ns::RunLoop::TimerId timer_ = 0;                 // guarded by lock_
    std::optional<ns::Date> dateEnterBackground_;    // guarded by lock_
    std::optional<ns::Date> dateEnterForeground_;    // guarded by lock_
    std::vector<ns::ObserverToken> observers_;
};
