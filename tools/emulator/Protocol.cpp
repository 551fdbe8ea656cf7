#include "tools/emulator/Protocol.h"

#include <atomic>

#include "tools/emulator/HttpText.h"

namespace emu {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string xmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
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
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string errorBody(const std::string& code, const std::string& message, const std::string& requestId,
                      const std::vector<std::pair<std::string, std::string>>& extraChildren) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + xmlEscape(code) +
                       "</Code><Message>" + xmlEscape(message) + "</Message><RequestId>" +
                       xmlEscape(requestId) + "</RequestId>";
    for (const auto& [name, value] : extraChildren) {
        body += "<" + name + ">" + xmlEscape(value) + "</" + name + ">";
    }
    return body + "</Error>\n";
}

Response errorResponse(int status, const std::string& code, const std::string& message,
                       const std::vector<std::pair<std::string, std::string>>& extraChildren) {
    return Response::text(status, errorBody(code, message, nextRequestId(), extraChildren), "text/xml");
}

std::string nextRequestId() {
    static std::atomic<unsigned long> counter{0};
    return "emu-" + std::to_string(++counter);
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

std::optional<std::string> pathArgument(const std::string& path, std::string_view prefix) {
    if (!startsWith(path, prefix)) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
    return percentDecode(rest);
}

}  // namespace emu
