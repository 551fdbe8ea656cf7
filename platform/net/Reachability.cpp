/*
 * Estimates whether the network can be reached from the machine's own interfaces and, for a host
 * monitor, from a name look-up, without connecting to the host. A started monitor has a thread
 * that measures at each poll interval, compares the result with the last status and has a change
 * posted on the main thread. A process-wide override takes the place of measuring, and setting it
 * updates the running monitors directly through a shared registry. The monitor's lock is not held
 * during look-ups, posts or the joining of its thread.
 */
#include "platform/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace ns::net {

namespace {

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
std::optional<Reachability::Status>& overrideValue() {
    static std::optional<Reachability::Status> v;
    return v;
}

std::atomic<double>& pollSeconds() {
    static std::atomic<double> s{5.0};
    return s;
}

// Monitors whose notifier runs.
struct Running {
    std::mutex m;
    // The raw pointer is just a key, which still works for erasing from the destructor, when the
    // weak pointer can no longer be locked.
    std::map<const Reachability*, std::weak_ptr<Reachability>> monitors;
};
Running& running() {
    static auto* r = new Running;  // never destroyed: notifier threads may outlive statics
    return *r;
}

bool isLoopback(const sockaddr* addr) {
    if (addr->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// The payload holds a strong reference, so the raw pointer in object stays valid as long as the
// notification does.
void postChange(Reachability& monitor) {
    Notification n;
    n.name = kReachabilityChangedNotification;
    n.object = &monitor;
    n.payload = monitor.shared_from_this();
    NotificationCenter::defaultCenter().post(n);
}

}  // namespace

// Shared by a monitor and its thread, so the thread can sleep on it without keeping the monitor
// alive. Each start makes a new one, so an earlier stop does not carry over.
struct Reachability::NotifierState {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
};

// ---------------------------------------------------------------- making monitors

Reachability::Reachability(Kind kind, std::string host) : kind_(kind), host_(std::move(host)) {}

// Monitors are handed out in a shared_ptr because startNotifier() and postChange() need
// weak_from_this() and shared_from_this() to work.
std::shared_ptr<Reachability> Reachability::forInternetConnection() {
    return std::shared_ptr<Reachability>(new Reachability(Kind::Internet, {}));
}

std::shared_ptr<Reachability> Reachability::forLocalWiFi() {
    return std::shared_ptr<Reachability>(new Reachability(Kind::LocalWiFi, {}));
}

std::shared_ptr<Reachability> Reachability::withHostName(std::string host) {
    return std::shared_ptr<Reachability>(new Reachability(Kind::Host, std::move(host)));
}

Reachability::~Reachability() {
    stopNotifier();
}

// ---------------------------------------------------------------- answers

Reachability::Status Reachability::interfaceStatus() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NotReachable;
    Status status = NotReachable;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface can be listed without an address, so the null test must come before the
        // family is read.
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
        if (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6) continue;
        if (isLoopback(i->ifa_addr)) continue;
        // The first interface that is up with a non-loopback IP address settles the answer, a
        // wired one included.
        status = ReachableViaWiFi;
        break;
    }
    freeifaddrs(list);
    return status;
}

Reachability::Status Reachability::hostStatus(const std::string& hostText) {
    std::string host = hostText;
    // Brackets are stripped so that "[::1]" reaches inet_pton as "::1"; "[]" becomes empty and is
    // not reachable.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return NotReachable;
    std::string lowered = host;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered == "localhost" || lowered == "localhost.") return ReachableViaWiFi;

    // A numeric address needs no look-up.
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return isLoopback(reinterpret_cast<sockaddr*>(&v4)) ? ReachableViaWiFi : interfaceStatus();
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return isLoopback(reinterpret_cast<sockaddr*>(&v6)) ? ReachableViaWiFi : interfaceStatus();
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // This blocks until the resolver answers. A failed look-up means not reachable, even with an
    // interface up.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return NotReachable;
    bool loopback = false;
    for (addrinfo* a = found; a; a = a->ai_next)
        loopback = loopback || (a->ai_addr && isLoopback(a->ai_addr));
    freeaddrinfo(found);
    return loopback ? ReachableViaWiFi : interfaceStatus();
}

Reachability::Status Reachability::measure() const {
    return kind_ == Kind::Host ? hostStatus(host_) : interfaceStatus();
}

// The override comes first. A host monitor with a running notifier answers the last polled status,
// sparing the caller a look-up; the other cases measure afresh.
Reachability::Status Reachability::currentReachabilityStatus() const {
    if (auto forced = currentOverride()) return *forced;
    if (kind_ == Kind::Host) {
        std::lock_guard<std::mutex> g(mutex_);
        if (running_) return last_;
    }
    return measure();
}

// ---------------------------------------------------------------- the notifier

bool Reachability::startNotifier() {
    // Under an override the measured status is never used, so the host is not looked up: the
    // look-up runs on the calling thread and may wait for the resolver's time-out.
    Status first = currentOverride() ? NotReachable : measure();
    std::lock_guard<std::mutex> g(mutex_);
    if (running_) return true;
    // The override is read again because it may have been set while the measurement ran without
    // the lock.
    auto forced = currentOverride();
    last_ = forced ? *forced : first;
    running_ = true;
    notifier_ = std::make_shared<NotifierState>();
    auto state = notifier_;
    std::weak_ptr<Reachability> weak = weak_from_this();
    // The thread captures no strong reference to the monitor, otherwise a running notifier would
    // keep its monitor alive forever.
    thread_ = std::thread([state, weak] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(state->m);
                auto clock = currentClock();  // kept alive while we wait on it
                // Clock and interval are fetched each round, so a new interval applies from the
                // next round, not to a wait in progress.
                double deadline = clock->now() + pollInterval();
                clock->waitUntil(state->cv, lock, deadline, [&] { return state->stop; });
                if (state->stop) return;
            }
            // This reference lasts for one poll. If it turns out to be the last one, the
            // destructor runs on this thread and sets stop, which ends the loop on the next round.
            auto self = weak.lock();
            if (!self) return;
            self->poll();
        }
    });
    {
        auto& r = running();
        std::lock_guard<std::mutex> rg(r.m);
        r.monitors[this] = weak;
    }
    return true;
}

void Reachability::stopNotifier() {
    std::shared_ptr<NotifierState> state;
    std::thread thread;
    {
        // Thread and state are moved out under the lock, so just one caller gets to join. The join
        // itself happens after release, because poll() takes the same mutex and would otherwise
        // deadlock with it.
        std::lock_guard<std::mutex> g(mutex_);
        if (!running_) return;
        running_ = false;
        state = std::move(notifier_);
        thread = std::move(thread_);
    }
    {
        auto& r = running();
        std::lock_guard<std::mutex> rg(r.m);
        r.monitors.erase(this);
    }
    {
        // Setting the flag under the waiter's mutex keeps the thread from missing the wake-up
        // between testing the flag and going to sleep.
        std::lock_guard<std::mutex> sg(state->m);
        state->stop = true;
    }
    state->cv.notify_all();
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // the notifier thread dropped the last reference to its monitor
    } else if (thread.joinable()) {
        thread.join();
    }
}

bool Reachability::isNotifierRunning() const {
    std::lock_guard<std::mutex> g(mutex_);
    return running_;
}

void Reachability::poll() {
    // The look-up runs without the lock; the override is read with it, so that a concurrent
    // setOverride() and this poll agree on what was last posted.
    Status measured = currentOverride() ? NotReachable : measure();
    {
        std::lock_guard<std::mutex> g(mutex_);
        // The notifier may have been stopped during the look-up; the result is then discarded.
        if (!running_) return;
        auto forced = currentOverride();
        Status now = forced ? *forced : measured;
        if (now == last_) return;
        last_ = now;
    }
    post();
}

void Reachability::post() {
    // Changes found by polling are posted on the main thread, where observers of the platform
    // expect them.
    std::weak_ptr<Reachability> weak = weak_from_this();
    // Only a weak reference travels to the main thread, so a monitor destroyed before the call
    // runs posts nothing.
    performOnMain(
        [weak] {
            if (auto self = weak.lock()) postChange(*self);
        },
        false);
}

// ---------------------------------------------------------------- process-wide settings

void Reachability::setOverride(std::optional<Status> status) {
    {
        // The lock is released before the loop below, where currentOverride() takes this
        // non-recursive mutex again.
        std::lock_guard<std::mutex> g(overrideMutex());
        overrideValue() = status;
    }
    std::vector<std::shared_ptr<Reachability>> monitors;
    {
        auto& r = running();
        std::lock_guard<std::mutex> rg(r.m);
        for (auto& [raw, weak] : r.monitors) {
            // Strong references are collected first and used after the registry is unlocked.
            // Dropping a last reference under that lock would deadlock, as the destructor's
            // stopNotifier() locks the registry too.
            if (auto m = weak.lock()) monitors.push_back(std::move(m));
        }
    }
    for (auto& m : monitors) {
        // Lifting the override measures each monitor here, so a host look-up can block the caller.
        Status measured = status ? *status : m->measure();
        {
            std::lock_guard<std::mutex> g(m->mutex_);
            if (!m->running_) continue;
            auto forced = currentOverride();
            m->last_ = forced ? *forced : measured;
        }
        // Unlike poll(), this posts on the calling thread and even when the status stayed the
        // same.
        postChange(*m);
    }
}

std::optional<Reachability::Status> Reachability::currentOverride() {
    std::lock_guard<std::mutex> g(overrideMutex());
    return overrideValue();
}

void Reachability::setPollInterval(double seconds) {
    // Zero, negative and NaN values fall back to 5 seconds.
    pollSeconds().store(seconds > 0 ? seconds : 5.0);
}

double Reachability::pollInterval() {
    return pollSeconds().load();
}

}  // namespace ns::net
