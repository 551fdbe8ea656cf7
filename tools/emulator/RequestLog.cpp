#include "tools/emulator/RequestLog.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "tools/emulator/HttpText.h"

namespace emu {

namespace {

bool isSecretHeader(const std::string& name) {
    static const char* const kSecret[] = {"Authorization",           "UserPassWord",
                                          "x-zym-password",          "x-zym-newpassword",
                                          "x-qvr-netprint-password", "Cookie"};
    for (const char* secret : kSecret) {
        if (equalsIgnoreCase(name, secret)) return true;
    }
    // Any other header that carries a password.
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("password") != std::string::npos || lower.find("passwd") != std::string::npos;
}

std::string utcNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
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
        headers.push_back({name, isSecretHeader(name) ? std::string("***") : value});
    }
    nlohmann::ordered_json line = {{"time", utcNow()},         {"tls", request.tls},
                                   {"method", request.method}, {"target", request.target},
                                   {"headers", headers},       {"bodyLength", request.body.size()}};
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace emu
