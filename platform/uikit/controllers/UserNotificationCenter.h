#pragma once
// ui::UserNotificationCenter: the notification permission and the presentation of
// notifications while the application is in the foreground (the platform's user-notification
// centre, version 10 and later).
//
// requestAuthorization() asks the user, who is played by the test or the window build:
// setAuthorizationAnswer() decides what later requests answer (refused until set). The
// completion is called from the main queue. A push that arrives while the application runs is
// offered to the delegate's willPresentNotification (ApplicationDriver-style delivery through
// presentNotification()); the options the delegate answers are recorded. A tap on a shown
// notification reaches didReceiveNotificationResponse (respondToNotification()).
//
// The delegate is held weakly. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ui {

class UserNotificationCenter;

// Bits of the authorization options and of the presentation options.
struct UserNotificationOption {
    static constexpr unsigned None = 0;
    static constexpr unsigned Badge = 1u << 0;
    static constexpr unsigned Sound = 1u << 1;
    static constexpr unsigned Alert = 1u << 2;
};

struct UserNotification {
    std::string identifier;
    ns::Value userInfo;    // the payload (a dictionary)
    bool fromPush = true;  // the trigger was a push (not a local notification)
};

inline constexpr const char* UserNotificationDefaultActionIdentifier =
    "com.apple.UNNotificationDefaultActionIdentifier";

struct UserNotificationResponse {
    UserNotification notification;
    std::string actionIdentifier = UserNotificationDefaultActionIdentifier;
};

class UserNotificationCenterDelegate {
public:
    virtual ~UserNotificationCenterDelegate() = default;
    // Answer the presentation options (UserNotificationOption bits) through the completion.
    virtual void willPresentNotification(UserNotificationCenter& center, const UserNotification& notification,
                                         std::function<void(unsigned options)> completion) {
        (void)center;
        (void)notification;
        completion(UserNotificationOption::None);
    }
    virtual void didReceiveNotificationResponse(UserNotificationCenter& center,
                                                const UserNotificationResponse& response,
                                                std::function<void()> completion) {
        (void)center;
        (void)response;
        completion();
    }
};

class UserNotificationCenter {
public:
    static UserNotificationCenter& current();

    std::shared_ptr<UserNotificationCenterDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<UserNotificationCenterDelegate>& delegate) { delegate_ = delegate; }

    // completion(granted, error) from the main queue.
    void requestAuthorization(unsigned options,
                              std::function<void(bool granted, std::optional<ns::Error>)> completion);
    // The options of every request so far, oldest first.
    const std::vector<unsigned>& authorizationRequests() const { return requests_; }

    // ---------------------------------------------------------------- the user's and the system's side
    void setAuthorizationAnswer(bool granted) { granted_ = granted; }
    // Offers a notification to the delegate; answers the options it chose (None without a
    // delegate, or when it never called the completion).
    unsigned presentNotification(const UserNotification& notification);
    // The user tapped a notification: didReceiveNotificationResponse. Answers whether the
    // delegate called the completion.
    bool respondToNotification(const UserNotificationResponse& response);
    // The presentation options answered so far, oldest first.
    const std::vector<unsigned>& presentedOptions() const { return presented_; }

    // No delegate, refused, nothing recorded (ApplicationDriver::reset()).
    void reset();

    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

private:
    UserNotificationCenter() = default;

    std::weak_ptr<UserNotificationCenterDelegate> delegate_;
    bool granted_ = false;
    std::vector<unsigned> requests_;
    std::vector<unsigned> presented_;
};

}  // namespace ui
