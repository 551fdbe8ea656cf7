#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ns {

struct NotificationCenter::Impl {
    struct Observer {
        ObserverId id = 0;
        std::string name;  // "" observes every name
        const void* sender = nullptr;
        const void* owner = nullptr;
        Callback callback;
        std::atomic<bool> removed{false};

        bool matches(const Notification& n) const {
            return (name.empty() || name == n.name) && (sender == nullptr || sender == n.object);
        }
    };

    mutable std::mutex m;
    // In registration order. Shared so that a post can call an observer outside the lock while
    // it is being removed.
    std::vector<std::shared_ptr<Observer>> observers;
    ObserverId nextId = 1;

    ObserverId add(const void* owner, const std::string& name, const void* sender, Callback callback) {
        auto o = std::make_shared<Observer>();
        o->name = name;
        o->sender = sender;
        o->owner = owner;
        o->callback = std::move(callback);
        std::lock_guard<std::mutex> g(m);
        o->id = nextId++;
        observers.push_back(o);
        return o->id;
    }

    template <class Pred>
    void removeIf(Pred pred) {
        std::vector<std::shared_ptr<Observer>> gone;  // callbacks are destroyed outside the lock
        {
            std::lock_guard<std::mutex> g(m);
            auto keep = std::stable_partition(observers.begin(), observers.end(),
                                              [&](const std::shared_ptr<Observer>& o) { return !pred(*o); });
            for (auto it = keep; it != observers.end(); ++it) {
                (*it)->removed = true;
                gone.push_back(std::move(*it));
            }
            observers.erase(keep, observers.end());
        }
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;  // lives as long as the process
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                               Callback callback) {
    return impl_->add(nullptr, name, sender, std::move(callback));
}

NotificationCenter::ObserverId NotificationCenter::addObserverFor(const void* owner, const std::string& name,
                                                                  const void* sender, Callback callback) {
    return impl_->add(owner, name, sender, std::move(callback));
}

void NotificationCenter::removeObserver(ObserverId id) {
    if (id == 0) return;
    impl_->removeIf([id](const Impl::Observer& o) { return o.id == id; });
}

void NotificationCenter::removeObserversFor(const void* owner) {
    if (owner == nullptr) return;
    impl_->removeIf([owner](const Impl::Observer& o) { return o.owner == owner; });
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Impl::Observer>> targets;
    {
        std::lock_guard<std::mutex> g(impl_->m);
        for (const auto& o : impl_->observers) {
            if (o->matches(n)) targets.push_back(o);
        }
    }
    for (const auto& o : targets) {
        // Removed after the post began (by an earlier observer or another thread): skip.
        if (o->removed.load()) continue;
        if (o->callback) o->callback(n);
    }
}

void NotificationCenter::post(const std::string& name, const void* object, Value userInfo) {
    Notification n;
    n.name = name;
    n.object = object;
    n.userInfo = std::move(userInfo);
    post(n);
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> g(impl_->m);
    return impl_->observers.size();
}

}  // namespace ns
