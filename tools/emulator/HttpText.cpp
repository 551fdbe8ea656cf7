#include "tools/emulator/HttpText.h"

#include <unistd.h>

#include <cctype>
#include <fstream>

namespace emu {

namespace {
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(begin, end - begin));
}

long findHeader(const HeaderList& headers, std::string_view name) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (equalsIgnoreCase(headers[i].first, name)) return static_cast<long>(i);
    }
    return -1;
}

SpooledBody::~SpooledBody() {
    if (!path.empty()) ::unlink(path.c_str());
}

std::optional<std::string> Request::bodyText() const {
    if (!spooled) return body;
    std::ifstream in(spooled->path, std::ios::binary);
    std::string text(static_cast<std::size_t>(spooled->size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
    return text;
}

std::optional<std::string> Request::header(const std::string& name) const {
    long i = findHeader(headers, name);
    if (i < 0) return std::nullopt;
    return headers[static_cast<std::size_t>(i)].second;
}

void Response::setHeader(const std::string& name, const std::string& value) {
    long i = findHeader(headers, name);
    if (i < 0) {
        headers.emplace_back(name, value);
        return;
    }
    headers[static_cast<std::size_t>(i)] = {name, value};
    // Any later duplicates go: the answer carries the header once.
    for (std::size_t j = headers.size(); j-- > static_cast<std::size_t>(i) + 1;) {
        if (equalsIgnoreCase(headers[j].first, name)) headers.erase(headers.begin() + static_cast<long>(j));
    }
}

Response Response::text(int status, std::string body, const std::string& contentType) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    std::string type = contentType;
    bool isText = startsWith(type, "text/") || type.find("xml") != std::string::npos ||
                  type.find("json") != std::string::npos;
    if (isText && type.find("charset=") == std::string::npos) type += "; charset=utf-8";
    r.headers.emplace_back("Content-Type", type);
    return r;
}

}  // namespace emu
