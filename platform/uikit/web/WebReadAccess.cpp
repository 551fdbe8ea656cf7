#include "platform/uikit/web/WebReadAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/PathUtilities.h"
#include "platform/foundation/PercentCoding.h"

namespace ui {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The characters the engine leaves unescaped in the path of a URL: printable ASCII except
// the space, '"', '#', '%', '<', '>', '?', '`', '{', '}' and '\' (which the engine would
// read as a separator). '%' is escaped so that a decoded URL names the same file.
const ns::CharacterSet& pathCharacters() {
    static const ns::CharacterSet set = ns::CharacterSet::fromString(
        "!$&'()*+,-./0123456789:;=@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_abcdefghijklmnopqrstuvwxyz|~");
    return set;
}

// The path part of a "file:" URL (between the host and the query or fragment), or nullopt.
std::optional<std::string_view> rawFilePath(std::string_view url) {
    if (!startsWithNoCase(url, "file://")) return std::nullopt;
    std::string_view rest = url.substr(7);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return std::nullopt;
    std::string_view path = rest.substr(slash);
    std::size_t end = path.find_first_of("?#");
    if (end != std::string_view::npos) path = path.substr(0, end);
    return path;
}

bool isFolderOnDisk(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Escapes the characters that mean something in a content rule's url-filter.
std::string regexEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view(".*+?^$|()[]{}\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// A JSON string literal of an ASCII text.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string rule(std::string_view filter, std::string_view action) {
    return "{\"trigger\":{\"url-filter\":" + jsonString(filter) +
           ",\"url-filter-is-case-sensitive\":true},\"action\":{\"type\":\"" + std::string(action) + "\"}}";
}

}  // namespace

std::optional<std::string> WebReadAccess::pathFromFileURL(std::string_view url) {
    auto raw = rawFilePath(url);
    if (!raw || raw->empty() || raw->front() != '/') return std::nullopt;
    // An escaped separator or NUL would name another file than the URL shows.
    for (std::string_view bad : {"%2f", "%00", "%5c"}) {
        auto it = std::search(raw->begin(), raw->end(), bad.begin(), bad.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
        if (it != raw->end()) return std::nullopt;
    }
    auto decoded = ns::percentDecode(*raw);
    if (!decoded) return std::nullopt;
    return ns::standardizingPath(*decoded);
}

std::string WebReadAccess::fileURLFromPath(std::string_view absolutePath) {
    return "file://" + ns::percentEncode(absolutePath, pathCharacters());
}

std::optional<WebReadAccess> WebReadAccess::forURL(std::string_view fileURL) {
    auto path = pathFromFileURL(fileURL);
    if (!path) return std::nullopt;
    auto raw = rawFilePath(fileURL);
    bool folder = (raw && raw->back() == '/') || isFolderOnDisk(*path);
    return WebReadAccess(*path, folder);
}

std::optional<WebReadAccess> WebReadAccess::forFolderOf(std::string_view fileURL) {
    auto access = forURL(fileURL);
    if (!access || access->folder_) return access;
    return WebReadAccess(ns::deletingLastPathComponent(access->path_), true);
}

bool WebReadAccess::allowsPath(std::string_view path) const {
    if (isNone()) return false;
    if (path == path_) return true;
    if (!folder_) return false;
    if (path_ == "/") return !path.empty() && path.front() == '/';
    return path.size() > path_.size() && path.substr(0, path_.size()) == path_ && path[path_.size()] == '/';
}

bool WebReadAccess::allowsURL(std::string_view url) const {
    auto path = pathFromFileURL(url);
    return path && allowsPath(*path);
}

std::string WebReadAccess::contentRuleListJSON() const {
    std::string rules = "[" + rule("^file:", "block");
    if (!isNone()) {
        std::string prefix = fileURLFromPath(path_);
        if (folder_) {
            if (prefix.back() != '/') prefix += '/';
            rules += "," + rule("^" + regexEscaped(prefix), "ignore-previous-rules");
        } else {
            // The file itself, with or without a query or fragment, and nothing longer.
            rules += "," + rule("^" + regexEscaped(prefix), "ignore-previous-rules");
            rules += "," + rule("^" + regexEscaped(prefix) + "[^?#]", "block");
        }
        // Escaped separators and NULs never name an allowed file.
        rules += "," + rule("^file:.*%2[fF]", "block");
        rules += "," + rule("^file:.*%5[cC]", "block");
        rules += "," + rule("^file:.*%00", "block");
    }
    return rules + "]";
}

}  // namespace ui
