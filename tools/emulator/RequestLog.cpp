/*
 * Builds the log entry of one request as a single line of JSON, with secrets masked before they
 * are written. requestLogLine decides on each header by its name and sends the target through
 * maskedTarget, which leaves the path to maskedPath and masks query values itself. Of the body
 * only the length is recorded.
 */
#include "tools/emulator/RequestLog.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "tools/emulator/HttpText.h"

namespace emu {

namespace {

// Names are compared without regard to case. The word search at the end also catches the listed
// password headers, so only Authorization and Cookie depend on the list.
bool isSecretHeader(const std::string& name) {
    static const char* const kSecret[] = {"Authorization",           "UserPassWord",
                                          "x-zym-password",          "x-zym-newpassword",
                                          "x-qvr-netprint-password", "Cookie"};
    for (const char* secret : kSecret) {
        if (equalsIgnoreCase(name, secret)) return true;
    }
    // Any other header that carries a password.
    std::string lower;
    // std::tolower is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A fixed length, so the log does not show how long the hidden text was.
constexpr const char* kMask = "********";

// The path with its secret segments masked, as the client's debug log masks them: the user key of
// a password change (half of the authorization) and push tokens (after "/TOKENREGIST/<device>/",
// "/UNTOKENREGIST/<device>/" and "/push/poll/": the token and anything after it).
std::string maskedPath(const std::string& path) {
    const std::string keyMarker = "/JOVPrivateStorage/changepassword/";
    // The marker may stand anywhere in the path, and only the segment after it is hidden:
    // ".../changepassword/abc/x" keeps its "/x".
    if (const std::size_t at = path.find(keyMarker); at != std::string::npos) {
        const std::size_t start = at + keyMarker.size();
        const std::size_t end = path.find('/', start);
        return path.substr(0, start) + kMask + (end == std::string::npos ? std::string() : path.substr(end));
    }
    for (const std::string word : {"/TOKENREGIST/", "/UNTOKENREGIST/"}) {
        if (!startsWith(path, word)) continue;
        const std::size_t device = path.find('/', word.size());
        if (device == std::string::npos) return path.substr(0, word.size()) + kMask;
        return path.substr(0, device + 1) + kMask;
    }
    if (startsWith(path, "/push/poll/")) return std::string("/push/poll/") + kMask;
    return path;
}

// The target with its secret path segments and every query value masked (web-link passwords,
// search words); the names of the query stay.
std::string maskedTarget(const std::string& target) {
    const std::size_t queryStart = target.find('?');
    // Without a "?" queryStart is npos, and substr then takes the whole target.
    std::string out = maskedPath(target.substr(0, queryStart));
    if (queryStart == std::string::npos) return out;
    out += '?';
    const std::string query = target.substr(queryStart + 1);
    std::size_t pos = 0;
    while (pos <= query.size()) {
        std::size_t end = query.find('&', pos);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(pos, end - pos);
        const std::size_t eq = item.find('=');
        if (pos > 0) out += '&';
        // Cuts after the first "=", so "a=1=2&b" is logged as "a=********&b".
        out += eq == std::string::npos ? item : item.substr(0, eq + 1) + kMask;
        pos = end + 1;
    }
    return out;
}

std::string utcNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder by 1000 leaves the milliseconds within the current second, which strftime has
    // no field for.
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

}  // namespace

std::string requestLogLine(const Request& request) {
    nlohmann::ordered_json headers = nlohmann::ordered_json::array();
    for (const auto& [name, value] : request.headers) {
        // Since headers starts as an array, each entry is added as a [name, value] pair. This
        // keeps repeated headers and their order, which an object keyed by name would lose.
        headers.push_back({name, isSecretHeader(name) ? std::string("***") : value});
    }
    nlohmann::ordered_json line = {{"time", utcNow()},         {"tls", request.tls},
                                   {"method", request.method}, {"target", maskedTarget(request.target)},
                                   {"headers", headers},       {"bodyLength", request.bodySize()}};
    // The indent of -1 keeps everything on one line, and line breaks inside values are escaped.
    // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
    // throw and the entry would be lost.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace emu
