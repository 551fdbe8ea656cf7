/*
 * Counts down the idle seconds and posts a notification when they run out. Its inputs are the
 * one-second tick, server-access and policy notifications, and the application's moves out of and
 * into the active state. Changes of the count pass through setAutoSignOutTimeLeft, the one place
 * that decides whether to post. The mutex covers the count, the timer id and the two dates, and is
 * released before calling a method that takes it again. The switch and the period are atomics and
 * are read without it.
 */
#include "Classes/frame/AutoSignOutTimer.h"

#include <cmath>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/commonAppDelegate.h"
#include "platform/foundation/NumberReading.h"
#include "platform/foundation/StringFormat.h"
#include "platform/uikit/controllers/Application.h"

namespace {

constexpr const char* kDidBecomeActive = "APPLICATION_DID_BECOME_ACTIVE";
constexpr const char* kWillResignActive = "APPLICATION_WILL_RESIGN_ACTIVE";

bool signedIn() {
    auto manager = commonAppDelegate::calDataManger();
    if (!manager) return false;
    const auto state = manager->loginStatus();
    return state == CalendarDataManager::kSignedInOnline || state == CalendarDataManager::kSignedInOffline;
}

// The integer value of a text (or number) under the key of the notification's userInfo.
std::int64_t userInfoInteger(const ns::Notification& notification, const char* key) {
    // A userInfo that is not a dictionary reads as 0, which the handlers below take as "switch
    // off" and as "ignore this period".
    return notification.userInfo.isDictionary() ? notification.userInfo[key].integerValue() : 0;
}

}  // namespace

std::shared_ptr<AutoSignOutTimer> AutoSignOutTimer::create() {
    std::shared_ptr<AutoSignOutTimer> timer(new AutoSignOutTimer());
    // The observers are registered after construction because weak_from_this() is still empty
    // inside the constructor; registered there, they would never reach the object.
    timer->registerObservers();
    return timer;
}

AutoSignOutTimer::~AutoSignOutTimer() {
    observers_.clear();
    // The main run loop holds the repeating timer, which would otherwise go on firing a callback
    // whose weak pointer has expired.
    if (timer_) ns::RunLoop::main().cancelTimer(timer_);
}

void AutoSignOutTimer::registerObservers() {
    auto& center = ns::NotificationCenter::defaultCenter();
    std::weak_ptr<AutoSignOutTimer> weak = weak_from_this();
    auto add = [&](const char* name, std::function<void(AutoSignOutTimer&, const ns::Notification&)> handler) {
        observers_.emplace_back(center, center.addObserver(name, [weak, handler](const ns::Notification& n) {
                                    // The locked pointer keeps the object alive until the handler
                                    // returns, even if its owner lets go meanwhile.
                                    if (auto self = weak.lock()) handler(*self, n);
                                }));
    };
    add(kServerAccessCompletedNotification,
        [](AutoSignOutTimer& self, const ns::Notification&) { self.onNotificationServerAccessCompleted(); });
    add(kAutoLogoutNotification,
        [](AutoSignOutTimer& self, const ns::Notification& n) { self.onNotificationAutoLogout(n); });
    add(kSessionExpireTimeNotification,
        [](AutoSignOutTimer& self, const ns::Notification& n) { self.onNotificationUseSessionExpireTime(n); });
    add(kWillResignActive, [](AutoSignOutTimer& self, const ns::Notification&) { self.onApplicationWillResignActive(); });
    add(kDidBecomeActive, [](AutoSignOutTimer& self, const ns::Notification&) { self.onApplicationDidBecomeActive(); });
}

void AutoSignOutTimer::initAutoSignOut() {
    auto record = commonAppDelegate::configDefine();
    const auto killText = record ? record->dateAppKill() : std::nullopt;
    const double killDate = killText ? ns::doubleValue(*killText) : 0;
    // The fraction is cut off: a kill date 599.6 seconds ahead gives a count of 599. A moment
    // already past gives a negative count.
    setAutoSignOutTimeLeft(static_cast<std::int64_t>(std::trunc(killDate - ns::Date::now().secondsSince1970)));
    std::int64_t period = record ? record->autoSignOutTimeOut() : 0;
    // Stored directly, not through setAutoSignOutTimeOut(), whose reset would overwrite the count
    // just loaded and the kill date in the record.
    autoSignOutTimeOut_.store(period < 1 ? kNoLimit : period);
    setAutoSignOut(record && record->isAutoSignOut());
}

void AutoSignOutTimer::setAutoSignOut(bool on) {
    // The exchange compares and stores in one step, so of two threads setting the same new value
    // only one goes on to start or stop the tick.
    if (autoSignOut_.exchange(on) == on) return;
    if (on)
        resume();
    else
        pause();
}

void AutoSignOutTimer::setAutoSignOutTimeOut(std::int64_t seconds) {
    autoSignOutTimeOut_.store(seconds);
    reset();
}

std::int64_t AutoSignOutTimer::autoSignOutTimeLeft() const {
    std::lock_guard lock(lock_);
    return autoSignOutTimeLeft_;
}

void AutoSignOutTimer::setAutoSignOutTimeLeft(std::int64_t seconds) {
    {
        std::lock_guard lock(lock_);
        autoSignOutTimeLeft_ = seconds;
    }
    // Posted after the lock is released, because an observer may call back into this object and
    // the mutex is not recursive. Each call that stores a count below 1 posts again.
    if (seconds < 1 && autoSignOut_.load() && signedIn())
        ns::NotificationCenter::defaultCenter().post(kTimeOverNotification);
}

void AutoSignOutTimer::resume() {
    std::weak_ptr<AutoSignOutTimer> weak = weak_from_this();
    ns::RunLoop::main().perform([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->lock_);
        // A pause that came in between wins.
        if (self->timer_ || !self->autoSignOut_.load()) return;
        self->timer_ = ns::RunLoop::main().addTimer(1.0, true, [weak] {
            if (auto me = weak.lock()) me->timerFireMethod();
        });
    });
}

void AutoSignOutTimer::pause() {
    ns::RunLoop::TimerId id = 0;
    {
        std::lock_guard lock(lock_);
        // Taking the id and clearing it under one lock means that only one of several callers
        // cancels the timer.
        id = timer_;
        timer_ = 0;
    }
    if (id) ns::RunLoop::main().cancelTimer(id);
}

bool AutoSignOutTimer::timerRunning() const {
    std::lock_guard lock(lock_);
    return timer_ != 0;
}

void AutoSignOutTimer::reset() {
    const std::int64_t period = autoSignOutTimeOut_.load();
    setAutoSignOutTimeLeft(period);
    // kNoLimit lies above this bound, so an unlimited period refills the count but leaves the
    // record untouched.
    if (period >= kKillDateLimit) return;
    auto record = commonAppDelegate::configDefine();
    if (!record) return;
    const double killDate = ns::Date::now().secondsSince1970 + static_cast<double>(autoSignOutTimeLeft());
    // A period of 1800 at second 1700000000 is kept as "1700001800.000000", which
    // initAutoSignOut() reads back as a double. This happens whether or not the switch is on.
    record->setDateAppKill(ns::format("%f", killDate));
    keepSetting(*record);
}

void AutoSignOutTimer::timerFireMethod() {
    // Ticks outside the active state are skipped, since onApplicationDidBecomeActive() subtracts
    // that whole gap; counting both would charge the time twice.
    if (ui::Application::sharedApplication().applicationState() != ui::ApplicationState::Active) return;
    const std::int64_t left = autoSignOutTimeLeft();
    // The step from 1 to 0 is the one that can post; later ticks find 0 and do nothing, so the
    // ticks do not repeat the notification.
    if (left >= 1) setAutoSignOutTimeLeft(left - 1);
}

std::optional<ns::Date> AutoSignOutTimer::dateEnterBackground() const {
    std::lock_guard lock(lock_);
    return dateEnterBackground_;
}

std::optional<ns::Date> AutoSignOutTimer::dateEnterForeground() const {
    std::lock_guard lock(lock_);
    return dateEnterForeground_;
}

void AutoSignOutTimer::onApplicationWillResignActive() {
    std::lock_guard lock(lock_);
    dateEnterBackground_ = ns::Date::now();
}

void AutoSignOutTimer::onApplicationDidBecomeActive() {
    std::int64_t left = 0;
    double elapsed = 0;
    {
        std::lock_guard lock(lock_);
        // Without an earlier resignation there is no gap to subtract, as at the first activation
        // after launch.
        if (!dateEnterBackground_) return;
        dateEnterForeground_ = ns::Date::now();
        elapsed = std::trunc(dateEnterForeground_->timeIntervalSince(*dateEnterBackground_));
        left = autoSignOutTimeLeft_;
    }
    // With 600 seconds left, a gap of 90.7 seconds leaves 510; with 60 left it gives -30, which
    // counts as run out. The lock is already released because the setter takes it.
    setAutoSignOutTimeLeft(left - static_cast<std::int64_t>(elapsed));
}

void AutoSignOutTimer::onNotificationServerAccessCompleted() {
    reset();
}

void AutoSignOutTimer::onNotificationAutoLogout(const ns::Notification& notification) {
    setAutoSignOut(userInfoInteger(notification, "autoLogout") != 0);
    if (auto record = commonAppDelegate::configDefine()) {
        // Saved even when the switch did not change, so the record follows the last policy
        // received and the next initAutoSignOut() starts from it.
        record->setIsAutoSignOut(autoSignOut());
        keepSetting(*record);
    }
}

void AutoSignOutTimer::onNotificationUseSessionExpireTime(const ns::Notification& notification) {
    const std::int64_t period = userInfoInteger(notification, "expireTime");
    // A period below 1 while running would sign the user out at the next request; it is
    // ignored and the previous period stays.
    if (period < 1) return;
    // This restarts the count and, for a period below kKillDateLimit, saves a new kill date; the
    // period itself is put in the record separately below.
    setAutoSignOutTimeOut(period);
    if (auto record = commonAppDelegate::configDefine()) {
        record->setAutoSignOutTimeOut(period);
        keepSetting(*record);
    }
}
