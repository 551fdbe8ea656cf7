#pragma once
// QueueAccount: the account an upload was queued by (company code, user id, and the servers it
// signs in at and sends to), so that the upload queue sends an entry only while that account is
// signed in. A plain value; compared field by field.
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
};
