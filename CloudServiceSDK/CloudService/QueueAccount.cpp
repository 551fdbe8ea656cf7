#include "CloudServiceSDK/CloudService/QueueAccount.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

constexpr const char* kQueueAccountCompany = "company";
constexpr const char* kQueueAccountUser = "user";
constexpr const char* kQueueAccountServer = "server";

std::string queueAccountLowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool queueAccountIsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "localhost.localdomain" || host == "ip6-localhost" || host == "::1" ||
        host == "0:0:0:0:0:0:0:1")
        return true;
    // 127.0.0.0/8, written as a dotted quad.
    if (!host.starts_with("127.")) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return dots == 3;
}

// One "host:port" of the servers' text, canonical.
std::string queueAccountCanonicalAddress(std::string address) {
    if (const auto scheme = address.find("://"); scheme != std::string::npos) address.erase(0, scheme + 3);
    while (!address.empty() && address.back() == '/') address.pop_back();
    std::string host = address;
    std::string port;
    if (address.starts_with("[")) {
        const auto close = address.find(']');
        host = address.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < address.size() && address[close + 1] == ':')
            port = address.substr(close + 2);
    } else if (std::count(address.begin(), address.end(), ':') == 1) {
        const auto colon = address.find(':');
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    host = queueAccountLowerAscii(host);
    while (!host.empty() && host.back() == '.') host.pop_back();
    if (queueAccountIsLoopbackHost(host)) host = "127.0.0.1";
    if (port == "80" || port == "443") port.clear();
    return host + ":" + port;
}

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

std::string QueueAccount::canonicalServer(const std::string& server) {
    std::string out;
    std::size_t at = 0;
    while (at <= server.size()) {
        const auto space = server.find(' ', at);
        const std::string part = server.substr(at, space == std::string::npos ? std::string::npos : space - at);
        if (!out.empty()) out += ' ';
        out += queueAccountCanonicalAddress(part);
        if (space == std::string::npos) break;
        at = space + 1;
    }
    return out;
}

bool QueueAccount::sameAccount(const QueueAccount& other) const {
    return samePerson(other) && canonicalServer(server) == canonicalServer(other.server);
}

bool sameAccount(const std::optional<QueueAccount>& a, const std::optional<QueueAccount>& b) {
    if (!a || !b) return !a && !b;
    return a->sameAccount(*b);
}

std::optional<QueueAccount> agreedAccount(const RecordedAccount& first, const RecordedAccount& second) {
    if (first.damaged || second.damaged) return std::nullopt;
    if (first.account && second.account) {
        if (!first.account->sameAccount(*second.account)) return std::nullopt;
        return first.account;
    }
    return first.account ? first.account : second.account;
}
