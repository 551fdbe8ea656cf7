#include "CloudServiceSDK/CloudService/QueueAccount.h"

#include <utility>

namespace {

constexpr const char* kQueueAccountCompany = "company";
constexpr const char* kQueueAccountUser = "user";
constexpr const char* kQueueAccountServer = "server";

}  // namespace

ns::Value QueueAccount::toValue() const {
    return ns::Value::dictionary({{kQueueAccountCompany, ns::Value(company)},
                                  {kQueueAccountUser, ns::Value(user)},
                                  {kQueueAccountServer, ns::Value(server)}});
}

std::optional<QueueAccount> QueueAccount::fromValue(const ns::Value& value) {
    const auto* fields = value.asDictionary();
    if (!fields) return std::nullopt;
    QueueAccount account;
    for (auto [key, field] : {std::pair{kQueueAccountCompany, &account.company},
                              std::pair{kQueueAccountUser, &account.user},
                              std::pair{kQueueAccountServer, &account.server}}) {
        const auto it = fields->find(key);
        if (it == fields->end() || !it->second.isString()) return std::nullopt;
        *field = it->second.stringValue();
    }
    return account;
}
