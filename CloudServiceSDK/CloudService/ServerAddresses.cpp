/*
 * Tells whether two server texts reach the same machines. compare() splits both texts into host
 * and port parts and settles what it can from the text alone; hosts that still differ go through
 * addressesOf(), which answers numeric hosts directly and passes names to the installed resolver
 * or, with none installed, to a system lookup on a detached thread. Answers are brought to one
 * numeric spelling, so plain string comparison finds a shared address. The installed resolver is
 * the only state kept between calls, and it has a lock of its own.
 */
#include "CloudServiceSDK/CloudService/ServerAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "CloudServiceSDK/CloudService/QueueAccount.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

std::mutex& serverAddressesResolverLock() {
    static std::mutex lock;
    return lock;
}

// Touched only with serverAddressesResolverLock() held; an empty function selects the system's
// lookup.
ServerAddresses::Resolver& serverAddressesResolver() {
    static ServerAddresses::Resolver resolver;
    return resolver;
}

// A numeric host's address in inet_ntop's text; nullopt for a name.
std::optional<std::string> serverAddressesNumeric(const std::string& host) {
    char text[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    // Parsing and printing again gives one spelling: an IPv6 host written with all its zero groups
    // and one written in short form come out as the same text.
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, text, sizeof text)) return std::string(text);
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, text, sizeof text)) return std::string(text);
    return std::nullopt;
}

// One lookup's answer, shared by the waiting caller and the thread that makes it: a lookup that
// passes its time ends on its own thread, and its answer goes nowhere.
struct ServerAddressesLookup {
    std::mutex lock;
    std::condition_variable done;
    // Kept apart from addresses, since a lookup that ended in failure leaves addresses unset just
    // like one still running.
    bool finished = false;
    std::optional<std::vector<std::string>> addresses;
};

std::optional<std::vector<std::string>> serverAddressesSystemLookup(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type, or getaddrinfo would list an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    std::vector<std::string> out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = nullptr;
        if (a->ai_family == AF_INET && a->ai_addr) bytes = &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        if (a->ai_family == AF_INET6 && a->ai_addr) bytes = &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr;
        if (bytes && inet_ntop(a->ai_family, bytes, text, sizeof text)) out.emplace_back(text);
    }
    freeaddrinfo(found);
    if (out.empty()) return std::nullopt;
    return out;
}

// The system's lookup on a thread of its own, waited for kLookupSeconds at most.
std::optional<std::vector<std::string>> serverAddressesBoundedLookup(const std::string& host) {
    // Lookup and host are captured by value because the thread may outlive this call; a reference
    // to a local would dangle after a timeout.
    auto lookup = std::make_shared<ServerAddressesLookup>();
    try {
        std::thread([lookup, host] {
            auto addresses = serverAddressesSystemLookup(host);
            // Locked only after the lookup is done. Held during it, the lock would keep the waiter
            // from waking at its deadline.
            std::lock_guard guard(lookup->lock);
            lookup->addresses = std::move(addresses);
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread could be started: answered like a host that does not resolve.
        return std::nullopt;
    }
    auto& processClock = ns::clock();
    std::unique_lock guard(lookup->lock);
    if (!processClock.waitUntil(lookup->done, guard, processClock.now() + ServerAddresses::kLookupSeconds,
                         [&] { return lookup->finished; }))
        return std::nullopt;
    // Copied while guard is still held. guard goes before lookup, so the mutex outlives its
    // unlocking.
    return lookup->addresses;
}

struct ServerAddressesPart {
    std::string host;
    std::string port;
};

// The parts of a servers' text in canonical form ("host:port", the port empty for a default).
std::vector<ServerAddressesPart> serverAddressesParts(const std::string& server) {
    std::vector<ServerAddressesPart> parts;
    const std::string canonical = QueueAccount::canonicalServer(server);
    std::size_t at = 0;
    // With <=, an empty canonical text still yields one part, with empty host and port. "a:443 b"
    // yields {a, 443} and {b, ""}.
    while (at <= canonical.size()) {
        const auto space = canonical.find(' ', at);
        const std::string part = canonical.substr(at, space == std::string::npos ? std::string::npos : space - at);
        const auto colon = part.rfind(':');
        parts.push_back(colon == std::string::npos ? ServerAddressesPart{part, ""}
                                                   : ServerAddressesPart{part.substr(0, colon), part.substr(colon + 1)});
        if (space == std::string::npos) break;
        at = space + 1;
    }
    return parts;
}

}  // namespace

// Applies to calls that copy the resolver afterwards; one already under way finishes with the copy
// it took.
void ServerAddresses::setResolver(Resolver resolver) {
    std::lock_guard guard(serverAddressesResolverLock());
    serverAddressesResolver() = std::move(resolver);
}

// The order matters: numeric hosts are answered before the main-thread check, so they work on that
// thread too.
std::optional<std::vector<std::string>> ServerAddresses::addressesOf(const std::string& host) {
    if (host.empty()) return std::nullopt;
    if (auto numeric = serverAddressesNumeric(host)) return std::vector<std::string>{*numeric};
    // A lookup may take seconds: never on the main thread.
    if (ns::RunLoop::isMainThread()) return std::nullopt;
    Resolver resolver;
    {
        // Copied out and called without the lock, so a slow resolver holds up no other caller and
        // may itself call setResolver().
        std::lock_guard guard(serverAddressesResolverLock());
        resolver = serverAddressesResolver();
    }
    auto found = resolver ? resolver(host) : serverAddressesBoundedLookup(host);
    if (!found) return std::nullopt;
    // Each answer as a numeric text of the one form, so that two lookups' answers compare.
    std::vector<std::string> out;
    // Entries that are not numeric are dropped; if none remain, the host counts as unresolved.
    for (const auto& address : *found)
        if (auto numeric = serverAddressesNumeric(address)) out.push_back(*numeric);
    if (out.empty()) return std::nullopt;
    return out;
}

ServerAddresses::Sameness ServerAddresses::compare(const std::string& first, const std::string& second) {
    const auto a = serverAddressesParts(first);
    const auto b = serverAddressesParts(second);
    // Also keeps b[i] within range below. Counts and ports are settled before a lookup is spent.
    if (a.size() != b.size()) return Sameness::different;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].port != b[i].port) return Sameness::different;
    bool unknown = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal host texts need no lookup, so identical servers compare as same even on the main
        // thread.
        if (a[i].host == b[i].host) continue;
        const auto mine = addressesOf(a[i].host);
        const auto theirs = addressesOf(b[i].host);
        if (!mine || !theirs) {
            // Goes on instead of returning, as a later part can still prove the servers different:
            // first host unresolved, second pair without a common address, answer different.
            unknown = true;
            continue;
        }
        // One common address is enough: {A, B} and {B, C} meet.
        const bool meet = std::any_of(mine->begin(), mine->end(), [&](const std::string& address) {
            return std::find(theirs->begin(), theirs->end(), address) != theirs->end();
        });
        if (!meet) return Sameness::different;
    }
    return unknown ? Sameness::unknown : Sameness::same;
}
