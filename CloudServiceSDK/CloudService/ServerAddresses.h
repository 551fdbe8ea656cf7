#pragma once
// ServerAddresses: whether two servers' texts ("<sign-in host>:<port> <storage host>:<port>", as a
// QueueAccount holds them) name the same machines where their hosts are written differently, a
// name in one and its address (or another name of it) in the other. Each host is resolved to its
// addresses (a numeric host is its own address, with no lookup); two hosts are the same where
// their address sets meet. A class of static members.
//
// Blocking: a lookup is bounded in time (kLookupSeconds on the process clock) and is never made
// on the main thread (a call there answers unknown at once for a host that needs one). Any thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ServerAddresses {
public:
    ServerAddresses() = delete;

    static constexpr double kLookupSeconds = 3.0;

    enum class Sameness {
        same,       // every part's port equal and its hosts equal or of meeting addresses
        different,  // a part differs (its port, its count, addresses that do not meet)
        unknown,    // a lookup failed or passed its time: whether they are the same is not known
    };

    // The addresses of a host as numeric texts (inet_ntop's); nullopt when it cannot be resolved
    // in kLookupSeconds (or would have to be resolved on the main thread).
    static std::optional<std::vector<std::string>> addressesOf(const std::string& host);

    // Two servers' texts compared part by part (the sign-in server, the storage server), each
    // part's host by its addresses where the texts differ.
    static Sameness compare(const std::string& first, const std::string& second);

    // What resolves a host name in place of the system's resolver (tests: names of their own on
    // loopback, a lookup that fails); nullptr: the system's. Numeric hosts never reach it.
    using Resolver = std::function<std::optional<std::vector<std::string>>(const std::string& host)>;
    static void setResolver(Resolver resolver);
};
