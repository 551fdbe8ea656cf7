#include "platform/foundation/PathUtilities.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ns {

namespace {

// Runs of '/' collapse to one; a trailing '/' goes unless the path is the root.
std::string fixingSlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// Start of the last component of a path whose slashes are fixed.
std::size_t startOfLastComponent(std::string_view fixed) {
    if (fixed == "/") return 0;
    const std::size_t slash = fixed.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position just after the '.' that starts the extension of a fixed path; npos when none.
std::size_t startOfExtension(std::string_view fixed) {
    const std::size_t start = startOfLastComponent(fixed);
    const std::string_view last = fixed.substr(start);
    if (last == ".." || last == "/") return std::string_view::npos;
    const std::size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    return start + dot + 1;
}

std::optional<std::string> homeOf(std::string_view user) {
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    const std::string name(user);
    const int rc = user.empty() ? getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)
                                : getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (rc != 0 || !found || !found->pw_dir) return std::nullopt;
    return std::string(found->pw_dir);
}

}  // namespace

std::vector<std::string> pathComponents(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    if (path.front() == '/') parts.emplace_back("/");
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        const std::size_t start = i;
        while (i < path.size() && path[i] != '/') ++i;
        if (i > start) parts.emplace_back(path.substr(start, i - start));
    }
    if (path.size() > 1 && path.back() == '/') parts.emplace_back("/");
    return parts;
}

std::string pathWithComponents(const std::vector<std::string>& components) {
    std::string joined;
    for (const auto& c : components) {
        if (c.empty()) continue;
        if (!joined.empty() && joined.back() != '/') joined.push_back('/');
        joined += c;
    }
    return fixingSlashes(joined);
}

bool isAbsolutePath(std::string_view path) {
    return !path.empty() && (path.front() == '/' || path.front() == '~');
}

std::string lastPathComponent(std::string_view path) {
    const std::string fixed = fixingSlashes(path);
    return fixed.substr(startOfLastComponent(fixed));
}

std::string deletingLastPathComponent(std::string_view path) {
    const std::string fixed = fixingSlashes(path);
    if (fixed.empty() || fixed == "/") return fixed;
    const std::size_t start = startOfLastComponent(fixed);
    if (start == 0) return "";
    if (start == 1) return "/";
    return fixed.substr(0, start - 1);
}

std::string pathExtension(std::string_view path) {
    const std::string fixed = fixingSlashes(path);
    const std::size_t ext = startOfExtension(fixed);
    return ext == std::string::npos ? std::string() : fixed.substr(ext);
}

std::string deletingPathExtension(std::string_view path) {
    const std::string fixed = fixingSlashes(path);
    const std::size_t ext = startOfExtension(fixed);
    return ext == std::string::npos ? fixed : fixed.substr(0, ext - 1);
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    std::string joined(path);
    if (!joined.empty() && !component.empty()) joined.push_back('/');
    joined.append(component);
    return fixingSlashes(joined);
}

std::optional<std::string> appendingPathExtension(std::string_view path, std::string_view extension) {
    if (extension.starts_with('/')) return std::nullopt;
    const std::string fixed = fixingSlashes(path);
    if (fixed.empty() || fixed == "/") return std::nullopt;
    return fixingSlashes(fixed + "." + std::string(extension));
}

std::string standardizingPath(std::string_view path) {
    const std::string expanded = expandingTildeInPath(path);
    std::vector<std::string> components = pathComponents(expanded);
    if (components.empty()) return expanded;
    if (components.size() > 1 && components.back() == "/") components.pop_back();
    const bool absolute = components.front() == "/";
    std::vector<std::string> out;
    out.push_back(components.front());
    for (std::size_t k = 1; k < components.size(); ++k) {
        const std::string& c = components[k];
        if (c == ".") continue;
        if (c == ".." && absolute) {
            if (out.size() > 1) out.pop_back();
            continue;
        }
        out.push_back(c);
    }
    return pathWithComponents(out);
}

std::string expandingTildeInPath(std::string_view path) {
    if (!path.starts_with('~')) return std::string(path);
    const std::size_t slash = path.find('/');
    const std::string_view user =
        path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::optional<std::string> home = homeOf(user);
    if (!home) return std::string(path);
    std::string result = *home;
    if (slash != std::string_view::npos) result.append(path.substr(slash));
    return fixingSlashes(result);
}

}  // namespace ns
