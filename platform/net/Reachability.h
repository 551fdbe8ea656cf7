#pragma once
// Network reachability monitors: the internet connection, the local Wi-Fi, or a target host.
//
// The answer comes from the host's interfaces: any interface other than loopback that is up
// and has an address makes the network reachable "via Wi-Fi" (there is no cellular link to
// tell apart here); none makes it unreachable. A host monitor counts a loopback target as
// reachable and resolves a name with getaddrinfo first (unresolvable: not reachable).
//
// With its notifier started, a monitor polls every pollInterval() seconds of the platform
// clock on a background thread and posts kReachabilityChangedNotification (object: the
// monitor; payload: the monitor's shared_ptr) on the main thread when its status changes.
//
// Tests (and a debug switch) can force one status for every monitor with setOverride().

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace ns::net {

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
  public:
    enum Status : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    static std::shared_ptr<Reachability> forInternetConnection();
    static std::shared_ptr<Reachability> forLocalWiFi();
    // A host name or a numeric address (IPv4 or IPv6).
    static std::shared_ptr<Reachability> withHostName(std::string host);

    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // The override when set; else, for a host monitor whose notifier runs, the last polled
    // status (no name look-up on the calling thread); else a fresh look.
    Status currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
    bool isReachableViaWiFi() const { return currentReachabilityStatus() == ReachableViaWiFi; }
    bool isReachableViaWWAN() const { return currentReachabilityStatus() == ReachableViaWWAN; }
    const std::string& hostName() const { return host_; }

    // Starts polling; true when the notifier runs (also when it already ran).
    bool startNotifier();
    void stopNotifier();
    bool isNotifierRunning() const;

    // Forces every monitor to answer status (nullopt: back to the real answer) and posts the
    // change notification, on the calling thread, for every monitor whose notifier runs.
    static void setOverride(std::optional<Status> status);
    static std::optional<Status> currentOverride();

    // Seconds between two polls of a running notifier (default 5).
    static void setPollInterval(double seconds);
    static double pollInterval();

    // The real answers, without override.
    static Status interfaceStatus();
    static Status hostStatus(const std::string& host);

  private:
    enum class Kind { Internet, LocalWiFi, Host };
    Reachability(Kind kind, std::string host);
    Status measure() const;  // the real answer of this monitor
    void poll();             // the notifier thread's body
    void post();

    struct NotifierState;
    Kind kind_;
    std::string host_;
    mutable std::mutex mutex_;
    Status last_ = NotReachable;               // last status seen by the notifier (guarded by mutex_)
    bool running_ = false;                     // guarded by mutex_
    std::shared_ptr<NotifierState> notifier_;  // guarded by mutex_
    std::thread thread_;                       // guarded by mutex_
};

}  // namespace ns::net
