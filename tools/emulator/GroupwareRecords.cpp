#include "tools/emulator/GroupwareRecords.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <utility>

#include "tools/emulator/Protocol.h"

namespace emu {

namespace {

const char* const kXmlType = "text/xml; charset=utf-8";

std::int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The path split into decoded segments; none when a segment does not decode or is "." / "..".
std::optional<std::vector<std::string>> segments(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 1;
    while (pos <= path.size()) {
        std::size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        if (!part.empty()) {
            auto decoded = percentDecode(part);
            if (!decoded || *decoded == "." || *decoded == ".." || decoded->find('/') != std::string::npos)
                return std::nullopt;
            out.push_back(*decoded);
        } else if (next != path.size()) {
            return std::nullopt;  // an empty segment inside the path
        }
        pos = next + 1;
    }
    return out;
}

bool allDigits(const std::string& text, std::size_t width) {
    return text.size() == width &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The children of the body's root element, as markup; none when the body has no root element.
std::optional<std::string> rootChildren(const std::string& body) {
    std::size_t pos = 0;
    while (true) {
        pos = body.find('<', pos);
        if (pos == std::string::npos) return std::nullopt;
        if (body.compare(pos, 2, "<?") == 0 || body.compare(pos, 2, "<!") == 0) {
            pos = body.find('>', pos);
            if (pos == std::string::npos) return std::nullopt;
            continue;
        }
        break;
    }
    const std::size_t close = body.find('>', pos);
    if (close == std::string::npos) return std::nullopt;
    if (body[close - 1] == '/') return std::string();
    const std::size_t end = body.rfind("</");
    if (end == std::string::npos || end < close) return std::nullopt;
    return body.substr(close + 1, end - close - 1);
}

// The children with their "keyid" set to key (added when missing).
std::string withKey(const std::string& children, const std::string& key) {
    static const std::regex keyElement(R"(<keyid(\s[^>]*)?/>|<keyid(\s[^>]*)?>[^<]*</keyid>)");
    const std::string element = "<keyid type=\"string\">" + xmlEscape(key) + "</keyid>";
    if (std::regex_search(children, keyElement)) {
        return std::regex_replace(children, keyElement, element, std::regex_constants::format_first_only);
    }
    return children + element;
}

// The query's value for name, percent-decoded; "" when absent.
std::string queryValue(const std::string& query, const std::string& name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t next = query.find('&', pos);
        if (next == std::string::npos) next = query.size();
        const std::string pair = query.substr(pos, next - pos);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) {
            const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
            return percentDecode(value).value_or(value);
        }
        pos = next + 1;
    }
    return std::string();
}

struct Event {
    std::string day;   // "yyyy/mm/dd"
    std::string half;  // "AM" or "PM"
    std::string key;
    std::string children;
};

struct Company {
    std::map<std::string, Event> events;  // "yyyy/mm/dd/AM|PM/key"
    std::map<std::string, std::string> contacts;
    std::map<std::string, std::string> groups;
    std::map<std::string, std::vector<LogEntry>> log;  // by day
    std::vector<CallEntry> calls;
};

}  // namespace

struct GroupwareRecords::State {
    State(StorageService::Hooks h, std::string ns) : hooks(std::move(h)), protocolNamespace(std::move(ns)) {}

    const StorageService::Hooks hooks;
    const std::string protocolNamespace;
    mutable std::mutex lock;
    std::map<std::string, Company> companies;
    std::atomic<unsigned long> counter{0};

    Response answer(const std::string& body) const {
        return Response::text(200,
                              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Result xmlns=\"" +
                                  protocolNamespace + "\">" + body + "</Result>",
                              kXmlType);
    }

    static Response badPath() { return errorResponse(400, "InvalidArgument", "The path is not valid."); }
    static Response notFound() { return errorResponse(404, "NotFound", "No such record."); }
    static Response created(const std::string& key) {
        Response r = Response::text(201, "", "text/plain");
        r.headers.emplace_back("x-qvr-keyid", key);
        return r;
    }

    std::string newKey(const char* prefix) { return prefix + std::to_string(++counter); }

    void logWrite(Company& company, const char* type, const char* act, const std::string& name,
                  const std::string& children) {
        LogEntry entry{type, act, name, httpDate(nowSeconds()), "", children};
        company.log[today()].push_back(std::move(entry));
    }

    Response handle(const Request& request) {
        auto account = hooks.accountForAuthorization(request.header("Authorization").value_or(""));
        if (!account) return errorResponse(401, "PE003", "Not authorized.");
        if (account->disabled) return errorResponse(403, "PE006", "The user may not sign in.");
        if (account->suspended) return errorResponse(403, "SuspendAccount", "The account is suspended.");
        auto parts = segments(request.path);
        if (!parts || parts->empty()) return badPath();
        std::lock_guard guard(lock);
        Company& company = companies[account->account.companyCode];
        const std::string& root = parts->front();
        if (root == "SCHEDULE") return schedule(request, company, *parts);
        if (root == "PHONEBOOK")
            return records(request, company, company.contacts, *parts, "PhoneBookItem", "phonebook", "c");
        if (root == "PHONEBOOKGROUP")
            return records(request, company, company.groups, *parts, "PhoneGroupItem", "phonebookgroup", "g");
        if (root == "LOG") return log(request, company, *parts);
        return notFound();
    }

    Response schedule(const Request& request, Company& company, const std::vector<std::string>& p) {
        const std::string& m = request.method;
        if (p.size() < 3 || !allDigits(p[1], 4) || !allDigits(p[2], 2)) return badPath();
        const std::string month = p[1] + "/" + p[2];
        if (m == "GET" && p.size() == 3) {
            std::map<int, std::pair<bool, bool>> days;
            for (const auto& [path, event] : company.events) {
                if (event.day.compare(0, month.size() + 1, month + "/") != 0) continue;
                auto& marks = days[std::stoi(event.day.substr(month.size() + 1))];
                (event.half == "AM" ? marks.first : marks.second) = true;
            }
            std::string body;
            for (const auto& [day, marks] : days) {
                body += "<Day>" + std::to_string(day) + (marks.first ? "<AM/>" : "") +
                        (marks.second ? "<PM/>" : "") + "</Day>";
            }
            return answer(body);
        }
        if (p.size() < 4 || !allDigits(p[3], 2)) return badPath();
        const std::string day = month + "/" + p[3];
        if (m == "GET" && p.size() == 4) {
            std::string body;
            for (const auto& [path, event] : company.events) {
                if (event.day == day) body += "<Event>" + event.children + "</Event>";
            }
            return answer(body);
        }
        if (p.size() < 5 || (p[4] != "AM" && p[4] != "PM")) return badPath();
        const std::string place = day + "/" + p[4];
        if (m == "POST" && p.size() == 5) {
            auto children = rootChildren(request.body);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            Event event{day, p[4], newKey("ev"), ""};
            event.children = withKey(*children, event.key);
            logWrite(company, "schedule", "add", place, event.children);
            const std::string key = event.key;
            company.events[place + "/" + key] = std::move(event);
            return created(key);
        }
        if (p.size() != 6) return badPath();
        auto found = company.events.find(place + "/" + p[5]);
        if (found == company.events.end()) return notFound();
        if (m == "PUT") {
            auto children = rootChildren(request.body);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            found->second.children = withKey(*children, p[5]);
            logWrite(company, "schedule", "mod", place, found->second.children);
            return Response::text(200, "", "text/plain");
        }
        if (m == "DELETE") {
            logWrite(company, "schedule", "del", place, found->second.children);
            company.events.erase(found);
            return Response::text(200, "", "text/plain");
        }
        return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
    }

    Response records(const Request& request, Company& company, std::map<std::string, std::string>& store,
                     const std::vector<std::string>& p, const char* element, const char* type,
                     const char* keyPrefix) {
        const std::string& m = request.method;
        if (m == "GET") {
            if (p.size() > 2) return badPath();
            std::string body;
            for (const auto& [key, children] : store) {
                if (p.size() == 2 && key != p[1]) continue;
                body += std::string("<") + element + ">" + children + "</" + element + ">";
            }
            if (p.size() == 2 && body.empty()) return notFound();
            return answer(body);
        }
        if (m == "POST") {
            // A new record goes to the collection itself ("/PHONEBOOK/").
            if (p.size() != 1) return badPath();
            auto children = rootChildren(request.body);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            const std::string key = newKey(keyPrefix);
            store[key] = withKey(*children, key);
            logWrite(company, type, "add", key, store[key]);
            return created(key);
        }
        if (p.size() != 2) return badPath();
        auto found = store.find(p[1]);
        if (found == store.end()) return notFound();
        if (m == "PUT") {
            auto children = rootChildren(request.body);
            if (!children) return errorResponse(400, "InvalidArgument", "The body holds no record.");
            found->second = withKey(*children, p[1]);
            logWrite(company, type, "mod", p[1], found->second);
            return Response::text(200, "", "text/plain");
        }
        if (m == "DELETE") {
            logWrite(company, type, "del", p[1], found->second);
            store.erase(found);
            return Response::text(200, "", "text/plain");
        }
        return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
    }

    Response log(const Request& request, const Company& company, const std::vector<std::string>& p) {
        if (request.method != "GET") return errorResponse(405, "MethodNotAllowed", "Method not allowed.");
        if (p.size() == 2 && p[1] == "CALL") {
            std::string body;
            for (const auto& call : company.calls) {
                body += std::string("<Log><Type>") + (call.incoming ? "callin" : "callout") +
                        "</Type><element1>" + xmlEscape(call.time) + "</element1><element2>" +
                        xmlEscape(call.name) + "</element2><element3>" + xmlEscape(call.number) +
                        "</element3><keyid>" + xmlEscape(call.key) + "</keyid></Log>";
            }
            return answer(body);
        }
        if (p.size() != 4 || !allDigits(p[1], 4) || !allDigits(p[2], 2) || !allDigits(p[3], 2))
            return badPath();
        auto found = company.log.find(p[1] + "/" + p[2] + "/" + p[3]);
        if (found == company.log.end() || found->second.empty()) return notFound();
        std::set<std::string> excepted;
        const std::string except = queryValue(request.query, "except");
        for (std::size_t pos = 0; pos <= except.size();) {
            std::size_t next = except.find('|', pos);
            if (next == std::string::npos) next = except.size();
            if (next > pos) excepted.insert(except.substr(pos, next - pos));
            pos = next + 1;
        }
        long max = 50;
        if (const std::string text = queryValue(request.query, "max"); !text.empty()) {
            try {
                max = std::stol(text);
            } catch (const std::exception&) {
                return badPath();
            }
        }
        std::string body;
        long count = 0;
        for (auto it = found->second.rbegin(); it != found->second.rend() && count < max; ++it) {
            if (!it->kind.empty() && excepted.count(it->kind)) continue;
            body += "<Log><Type>" + xmlEscape(it->type) + "</Type><act>" + xmlEscape(it->act) +
                    "</act><Name>" + xmlEscape(it->name) + "</Name><acttime>" + xmlEscape(it->actTime) +
                    "</acttime>" + it->extraXml + "</Log>";
            ++count;
        }
        return answer(body);
    }
};

GroupwareRecords::GroupwareRecords(Server& server, StorageService& service) {
    state_ = std::make_shared<State>(service.hooks(), service.brand().protocolNamespace);
    auto route = [state = state_](const Request& request) {
        return state->hooks.finish(request, state->handle(request));
    };
    for (const char* prefix : {"/SCHEDULE", "/PHONEBOOK", "/LOG"}) server.addRoute("", prefix, route);
}

GroupwareRecords::~GroupwareRecords() = default;

std::string GroupwareRecords::today() {
    const std::time_t now = static_cast<std::time_t>(nowSeconds());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m/%d", &parts);
    return text;
}

void GroupwareRecords::addLogEntry(const std::string& companyCode, const std::string& day, LogEntry entry) {
    std::lock_guard guard(state_->lock);
    state_->companies[companyCode].log[day].push_back(std::move(entry));
}

void GroupwareRecords::addCall(const std::string& companyCode, CallEntry call) {
    std::lock_guard guard(state_->lock);
    state_->companies[companyCode].calls.push_back(std::move(call));
}

std::vector<std::string> GroupwareRecords::eventPaths(const std::string& companyCode) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> out;
    auto found = state_->companies.find(companyCode);
    if (found != state_->companies.end()) {
        for (const auto& [path, event] : found->second.events) out.push_back(path);
    }
    return out;
}

std::vector<std::string> GroupwareRecords::contactKeys(const std::string& companyCode) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> out;
    auto found = state_->companies.find(companyCode);
    if (found != state_->companies.end()) {
        for (const auto& [key, children] : found->second.contacts) out.push_back(key);
    }
    return out;
}

std::vector<std::string> GroupwareRecords::groupKeys(const std::string& companyCode) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> out;
    auto found = state_->companies.find(companyCode);
    if (found != state_->companies.end()) {
        for (const auto& [key, children] : found->second.groups) out.push_back(key);
    }
    return out;
}

std::optional<std::string> GroupwareRecords::eventXml(const std::string& companyCode,
                                                      const std::string& path) const {
    std::lock_guard guard(state_->lock);
    auto company = state_->companies.find(companyCode);
    if (company == state_->companies.end()) return std::nullopt;
    auto found = company->second.events.find(path);
    if (found == company->second.events.end()) return std::nullopt;
    return found->second.children;
}

std::optional<std::string> GroupwareRecords::contactXml(const std::string& companyCode,
                                                        const std::string& key) const {
    std::lock_guard guard(state_->lock);
    auto company = state_->companies.find(companyCode);
    if (company == state_->companies.end()) return std::nullopt;
    auto found = company->second.contacts.find(key);
    if (found == company->second.contacts.end()) return std::nullopt;
    return found->second;
}

}  // namespace emu
