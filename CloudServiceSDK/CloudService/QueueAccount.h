#pragma once
// QueueAccount: the account that made something the device keeps for a person (an upload it
// queued, a recording it saved, its annotations): company code, user id, and the servers it
// signs in at and sends to, so that each goes only to that account. A plain value.
//
// Two values name the same account when company and user are equal and their servers are the
// same however written (sameAccount: canonicalServer). operator== compares the texts as stored.
//
// Archived as one dictionary value ("company", "user", "server", texts) under the key its holder
// chooses; files written before the owner was recorded have no such key, and read as without one.
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

struct QueueAccount {
    std::string company;
    std::string user;
    std::string server;

    bool operator==(const QueueAccount&) const = default;

    ns::Value toValue() const;
    // nullopt for a value that is not such a dictionary (absent or damaged).
    static std::optional<QueueAccount> fromValue(const ns::Value& value);

    // The servers' text ("<sign-in host>:<port> <storage host>:<port>") as one canonical name:
    // a scheme ("https://") and a trailing "/" or "." dropped, the host in lower case, IPv6
    // brackets dropped, the loopback's names ("localhost", "::1", 127.x.x.x) as "127.0.0.1", and
    // the default ports (none written, 80, 443) as none.
    static std::string canonicalServer(const std::string& server);
    // The same account: company and user equal, the servers the same by canonicalServer.
    bool sameAccount(const QueueAccount& other) const;
    // Company and user equal (the servers may differ).
    bool samePerson(const QueueAccount& other) const { return company == other.company && user == other.user; }
};

// Both absent, or both present and the same account.
bool sameAccount(const std::optional<QueueAccount>& a, const std::optional<QueueAccount>& b);

// What one record of an item says of its account: nothing (a record written before accounts were
// recorded), an account, or a value that cannot be read as one (damaged).
struct RecordedAccount {
    std::optional<QueueAccount> account;
    bool damaged = false;
};

// The account an item's two records (its queue entry and its command file) agree on: the one
// both name, or the one that one of them names while the other names none. nullopt, so that the
// item is sent to no account, when neither names one, when either is damaged, or when they name
// different accounts.
std::optional<QueueAccount> agreedAccount(const RecordedAccount& first, const RecordedAccount& second);
