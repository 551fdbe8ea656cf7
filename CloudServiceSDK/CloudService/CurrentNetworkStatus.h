#pragma once
// CurrentNetworkStatus: whether the network can be reached, as the storage client sees it. A class
// of static members only. The answer comes from the platform's reachability monitors (which tests
// steer with ns::net::Reachability::setOverride), and a process-wide debug switch can make the
// client behave as if it were offline.
//
// Every member may run on any thread.

class CurrentNetworkStatus {
public:
    CurrentNetworkStatus() = delete;

    // NO while the debug switch is on; otherwise whether the internet-connection monitor reports
    // the network reachable (Wi-Fi or cellular).
    static bool reachable();
    // The debug switch (off at start): while it is on every command ends with result 3 and the
    // upload queue does not start.
    static void setDebug(bool debug);
    static bool isDebug();
    // Whether the local Wi-Fi monitor reports its network reachable.
    static bool isEnableWIFI();
};
