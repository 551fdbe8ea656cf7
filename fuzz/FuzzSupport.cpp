/*
 * Gives the fuzz targets their registration, their sandbox, their input cursor and their
 * comparisons. Targets enter a map by name during static initialisation, and a failed check ends
 * in one function that aborts or throws, depending on the build. The sandbox path is state of the
 * whole process: setting it up redirects the home folder, so it has to come before code that asks
 * for paths. The comparison functions report nothing themselves; they return a result for the
 * calling check to judge.
 */
#include "fuzz/FuzzTarget.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace fuzz {

std::map<std::string, TargetFunction>& registry() {
    // Created on the first call, so static initialisers in other source files can register in any
    // order without meeting an unbuilt map.
    static std::map<std::string, TargetFunction> targets;
    return targets;
}

bool registerTarget(const char* name, TargetFunction function) {
    // A second target with the same name replaces the first. The constant result exists so that a
    // static bool can be initialised by this call.
    registry()[name] = function;
    return true;
}

void fail(const char* file, int line, const std::string& what) {
    const std::string message = std::string(file) + ":" + std::to_string(line) + ": check failed: " + what;
#if defined(CC_FUZZ_LIBFUZZER)
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
#else
    throw CheckFailure(message);
#endif
}

// ---------------------------------------------------------------------------------------------
// Sandbox

namespace {

std::string& homeFolder() {
    // Stays empty until the folder exists, and so doubles as the mark that setup is still to be
    // done.
    static std::string home;
    return home;
}

void removeSandbox() {
    if (homeFolder().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(homeFolder(), ignored);
}

}  // namespace

void setUpSandbox() {
    if (!homeFolder().empty()) return;
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / "cc-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "fuzz: cannot make a sandbox folder\n");
        std::abort();
    }
    homeFolder() = pattern;
    ns::FileManager::setHomeDirectory(pattern);
    std::filesystem::create_directories(std::filesystem::path(pattern) / "Documents" / "tmp", error);
    // The parsers run on the thread that reads the answer; here that is the main thread.
    ns::RunLoop::setMainThread();
    // Registered after the home string was constructed, so at exit this handler runs before that
    // string is destroyed and can still read the path.
    std::atexit(removeSandbox);
}

const std::string& sandboxHome() {
    return homeFolder();
}

// ---------------------------------------------------------------------------------------------
// Input

std::uint8_t Input::byte() {
    // An exhausted input looks the same as a real zero byte here; empty() tells them apart.
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

std::string Input::field() {
    // Without a separator, at is npos and the whole remainder is taken. The bytes a, 0x1E, 0x1E, b
    // give "a", "" and "b"; the separator itself is consumed but not returned.
    const std::size_t at = rest_.find(kSeparator);
    std::string out(rest_.substr(0, at));
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return out;
}

std::string Input::rest() {
    std::string out(rest_);
    rest_ = {};
    return out;
}

// ---------------------------------------------------------------------------------------------
// Checks

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t c;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        // Since i is below n the subtraction cannot wrap, and the loop below never reads past the
        // end.
        if (n - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        // Catches what the lead byte cannot show: E0 80 80 decodes to 0, which is overlong for
        // three bytes, ED A0 80 to the surrogate D800, and F4 90 80 80 to 110000.
        if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool liesInside(std::string_view path, std::string_view root) {
    // Demands at least one character after the slash, which also keeps the index in the next line
    // in range.
    if (root.empty() || path.size() <= root.size() + 1) return false;
    // The slash test stops a mere prefix from passing: /tmp/ab is not inside /tmp/a. The
    // comparison is of text alone and follows no symbolic links.
    if (path.substr(0, root.size()) != root || path[root.size()] != '/') return false;
    std::string_view rest = path.substr(root.size() + 1);
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // A trailing slash leaves an empty last part, so /r/a/ is rejected for the root /r.
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
            return false;
        }
        if (slash == std::string_view::npos) return true;
        rest.remove_prefix(slash + 1);
    }
}

bool sameValue(const ns::Value& a, const ns::Value& b) {
    // Equal types are what allow the accessors below to be dereferenced for both values.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case ns::Value::Type::Real: {
            const double x = *a.asReal();
            const double y = *b.asReal();
            return (std::isnan(x) && std::isnan(y)) || x == y;
        }
        case ns::Value::Type::Date: {
            const double x = a.asDate()->secondsSince1970;
            const double y = b.asDate()->secondsSince1970;
            return (std::isnan(x) && std::isnan(y)) || x == y;
        }
        case ns::Value::Type::Array: {
            const auto& x = *a.asArray();
            const auto& y = *b.asArray();
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (!sameValue(x[i], y[i])) return false;
            }
            return true;
        }
        case ns::Value::Type::Dictionary: {
            const auto& x = *a.asDictionary();
            const auto& y = *b.asDictionary();
            if (x.size() != y.size()) return false;
            // The iterators advance in step, so keys must match position by position; the equal
            // sizes keep j within its range.
            for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
                if (i->first != j->first || !sameValue(i->second, j->second)) return false;
            }
            return true;
        }
        default:
            return a == b;
    }
}

std::string withoutAddresses(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            std::size_t j = i + 2;
            while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
            // At least one digit must follow: "at 0x7f>" becomes "at >", while "0xz" is copied
            // unchanged.
            if (j > i + 2) {
                i = j;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

std::string shown(std::string_view text) {
    static constexpr std::size_t kMax = 200;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kMax; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Quotes and backslashes are escaped too, so an escape in the message cannot be confused
        // with the same characters in the text.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
    }
    // The limit counts input bytes, not output: 200 escaped bytes take 800 characters, plus the
    // dots and quotes.
    if (text.size() > kMax) out += "...";
    return out + "\"";
}

}  // namespace fuzz
