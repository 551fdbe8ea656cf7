#pragma once
// NSNotificationCenter stand-in. Observers by name (empty name: every notification) and
// optionally by sender; posting is synchronous on the posting thread, observers are called
// in registration order. Adding and removing is thread-safe, also from inside a callback;
// an observer removed during a post is not called afterwards.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace ns {

struct Notification {
    std::string name;
    // Identity of the poster (Foundation's "object"), used to filter observers by sender.
    const void* object = nullptr;
    // The notification's object when the poster hands over a value rather than itself (a
    // result code, a list of paths, ...). Empty when not used.
    Value objectValue;
    // A dictionary, or null.
    Value userInfo;
    // Anything else a poster hands over (a shared_ptr to a command, ...).
    std::any payload;
};

class NotificationCenter {
public:
    using ObserverId = std::uint64_t;  // 0 is never a valid id
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // sender == nullptr observes every sender. Returns the id to remove it with.
    ObserverId addObserver(const std::string& name, const void* sender, Callback callback);
    ObserverId addObserver(const std::string& name, Callback callback) {
        return addObserver(name, nullptr, std::move(callback));
    }
    void removeObserver(ObserverId id);
    // Removes every observer registered with this owner tag (see addObserverFor).
    ObserverId addObserverFor(const void* owner, const std::string& name, const void* sender, Callback callback);
    void removeObserversFor(const void* owner);

    void post(const Notification& n);
    void post(const std::string& name, const void* object = nullptr, Value userInfo = {});

    std::size_t observerCount() const;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Removes an observer when it goes out of scope.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter& c, NotificationCenter::ObserverId id) : center_(&c), id_(id) {}
    ObserverToken(ObserverToken&& o) noexcept : center_(o.center_), id_(o.id_) { o.id_ = 0; }
    ObserverToken& operator=(ObserverToken&& o) noexcept {
        if (this != &o) {
            reset();
            center_ = o.center_;
            id_ = o.id_;
            o.id_ = 0;
        }
        return *this;
    }
    ~ObserverToken() { reset(); }
    void reset() {
        if (center_ && id_) center_->removeObserver(id_);
        id_ = 0;
    }

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::ObserverId id_ = 0;
};

}  // namespace ns
