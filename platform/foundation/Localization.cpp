/*
 * Looks up user-visible texts in .strings files laid out as
 * <resources>/<language>.lproj/<table>.strings. A look-up turns the current language into a
 * fallback chain ending in English at the latest, loads each table of that chain once, and answers
 * the first match or, failing that, the key itself. Language, directory override and cached tables
 * sit in one process-wide state behind one mutex. The parser and the reading of the locale
 * environment variables use none of that state.
 */
#include "platform/foundation/Localization.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/NSString.h"
#include "platform/foundation/Utf8.h"

#ifndef CC_RESOURCES_DIR
// Last resort when neither an override nor the environment variable of the same name gives a
// directory. Being relative, it depends on the working directory.
#define CC_RESOURCES_DIR "Resources"
#endif

namespace ns {

namespace {

using Table = std::map<std::string, std::string>;

// The mutex guards every other field; the public functions take it before touching them.
struct State {
    std::mutex mutex;
    std::string language = "en";
    std::string resourcesOverride;
    // A file that is missing or does not parse is kept here as an empty table, so it is not tried
    // again until the cache is cleared.
    std::map<std::string, std::shared_ptr<const Table>> tables;  // by file path
    // The tables the last look-up went through, in fallback order, with what chose them: most
    // look-ups ask the table of the one before (a list's rows, a record's default texts).
    struct Chain {
        // The three strings are compared on each look-up, so a change of directory, language or
        // table name rebuilds the chain without an explicit reset.
        std::string directory, language, table;
        std::vector<std::shared_ptr<const Table>> tables;
    };
    // Shares ownership of its tables, so it has to be reset whenever the map above is cleared;
    // otherwise look-ups would go on answering from the old contents.
    std::optional<Chain> lastChain;
};

// Built on first use, so it also works when called from another static initializer.
State& state() {
    static State s;
    return s;
}

// The caller holds the mutex. An empty override or an empty environment variable counts as not
// set. The environment is read on each call, so a changed variable takes effect at the next
// look-up.
std::string resourcesDirectoryLocked(const State& s) {
    if (!s.resourcesOverride.empty()) return s.resourcesOverride;
    if (const char* env = std::getenv("CC_RESOURCES_DIR"); env && *env) return env;
    return CC_RESOURCES_DIR;
}

// "zh-Hans-CN" -> {"zh-Hans-CN", "zh-Hans", "zh", "en"}
std::vector<std::string> languageChain(const std::string& language) {
    std::vector<std::string> chain;
    std::string current = language;
    while (!current.empty()) {
        chain.push_back(current);
        const std::size_t cut = current.find_last_of("-_");
        if (cut == std::string::npos) break;
        current.resize(cut);
    }
    // "en-GB" already yields "en" by cutting, so it is not added twice; an empty language yields
    // just "en".
    if (std::find(chain.begin(), chain.end(), "en") == chain.end()) chain.emplace_back("en");
    return chain;
}

// Never answers nullptr: look-ups dereference the result unchecked. One syntax error empties the
// whole table, and its keys then fall through to the next language.
std::shared_ptr<const Table> loadTable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::make_shared<const Table>();
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parseStringsTable(bytes);
    return std::make_shared<const Table>(parsed ? std::move(*parsed) : Table{});
}

// --- The .strings parser -----------------------------------------------------------------

class StringsParser {
public:
    // Keeps a view, so the text must outlive the parser.
    explicit StringsParser(std::string_view text) : s_(text) {}

    // Reads `key = value;` entries in one pass. An error anywhere discards the pairs read so far;
    // a text with no entries gives an empty table.
    std::optional<Table> parse() {
        Table table;
        while (true) {
            if (!skipBlanksAndComments()) return std::nullopt;
            // The only place where the text may end; past a key, the closing semicolon is
            // required, for the last entry too.
            if (i_ >= s_.size()) return table;
            std::optional<std::string> key = readString();
            if (!key || !skipBlanksAndComments() || i_ >= s_.size()) return std::nullopt;
            std::string value;
            if (s_[i_] == '=') {
                ++i_;
                if (!skipBlanksAndComments()) return std::nullopt;
                std::optional<std::string> v = readString();
                if (!v || !skipBlanksAndComments()) return std::nullopt;
                value = std::move(*v);
            } else {
                value = *key;  // `"key";` stands for `"key" = "key";`
            }
            if (i_ >= s_.size() || s_[i_] != ';') return std::nullopt;
            ++i_;
            // A repeated key keeps its last value.
            table[std::move(*key)] = std::move(value);
        }
    }

private:
    // Since '/' belongs to a word, a comment right after an unquoted word needs a blank before it:
    // `abc//x` is read as one word.
    static bool isUnquotedChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-' || c == '$' || c == ':' || c == '/';
    }

    // False on an unterminated block comment.
    bool skipBlanksAndComments() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (s_.substr(i_, 2) == "/*") {
                const std::size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else if (s_.substr(i_, 2) == "//") {
                const std::size_t end = s_.find('\n', i_);
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else {
                return true;
            }
        }
        return true;
    }

    // Reads a quoted string or a bare word at i_ and leaves i_ just behind it. `""` is a valid
    // empty string, whereas a bare word needs at least one character.
    std::optional<std::string> readString() {
        if (i_ >= s_.size()) return std::nullopt;
        if (s_[i_] != '"') {
            const std::size_t start = i_;
            while (i_ < s_.size() && isUnquotedChar(s_[i_])) ++i_;
            if (i_ == start) return std::nullopt;
            return std::string(s_.substr(start, i_ - start));
        }
        ++i_;
        std::string out;
        char32_t pendingHigh = 0;  // a high surrogate from \U waiting for its low half
        // Runs before anything else is appended, so the replacement character for an unpaired half
        // lands where that half stood.
        auto flushHigh = [&] {
            if (pendingHigh) utf8::append(out, 0xFFFD);
            pendingHigh = 0;
        };
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') {
                flushHigh();
                return out;
            }
            if (c != '\\') {
                flushHigh();
                // Copied byte by byte: the bytes of a multi-byte UTF-8 character never equal a
                // quote or a backslash, so such characters pass through whole.
                out.push_back(c);
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            const char e = s_[i_++];
            if (e == 'U' || e == 'u') {
                char32_t unit = 0;
                int digits = 0;
                // Takes one to four hex digits, so `\U41;` gives "A" followed by ";".
                while (digits < 4 && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
                    const char h = s_[i_++];
                    // Setting bit 0x20 lowercases the letter: 'B' becomes 'b', which gives 1 + 10
                    // = 11.
                    unit = unit * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    flushHigh();
                    pendingHigh = unit;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    if (pendingHigh) {
                        // For \UD83D\UDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        utf8::append(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                        pendingHigh = 0;
                    } else {
                        utf8::append(out, 0xFFFD);
                    }
                } else {
                    flushHigh();
                    utf8::append(out, unit);
                }
                continue;
            }
            flushHigh();
            switch (e) {
                case 'n':
                    out.push_back('\n');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                // One NUL, not an octal escape: `\012` gives NUL, '1', '2'.
                case '0':
                    out.push_back('\0');
                    break;
                case 'a':
                    out.push_back('\a');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'v':
                    out.push_back('\v');
                    break;
                default:
                    out.push_back(e);
                    break;  // \" \\ \' and any other character itself
            }
        }
        return std::nullopt;  // unterminated
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// A byte order mark selects UTF-16 of either byte order; anything else must be valid UTF-8, with
// or without its own mark. The parser therefore sees UTF-8 in both cases.
std::optional<std::map<std::string, std::string>> parseStringsTable(std::string_view bytes) {
    std::string text;
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        std::u16string units;
        // Stops before an odd last byte, which is dropped.
        for (std::size_t k = 2; k + 1 < bytes.size(); k += 2) {
            const auto b0 = static_cast<unsigned char>(bytes[k]);
            const auto b1 = static_cast<unsigned char>(bytes[k + 1]);
            units.push_back(static_cast<char16_t>(little ? (b1 << 8 | b0) : (b0 << 8 | b1)));
        }
        text = fromUtf16(units);
    } else {
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        if (!utf8::isValid(bytes)) return std::nullopt;
        text = std::string(bytes);
    }
    return StringsParser(text).parse();
}

// Answers a copy, as the tables may be dropped once the lock is released. Files are read under the
// lock, so the first look-up in a table holds up the others.
std::string localizedString(std::string_view key, std::string_view table) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::string dir = resourcesDirectoryLocked(s);
    if (!s.lastChain || s.lastChain->directory != dir || s.lastChain->language != s.language ||
        s.lastChain->table != table) {
        State::Chain chain{dir, s.language, std::string(table), {}};
        for (const std::string& language : languageChain(s.language)) {
            const std::string path = dir + "/" + language + ".lproj/" + std::string(table) + ".strings";
            // Keyed by path, so switching back to an earlier language reads nothing again.
            auto it = s.tables.find(path);
            if (it == s.tables.end()) it = s.tables.emplace(path, loadTable(path)).first;
            chain.tables.push_back(it->second);
        }
        s.lastChain = std::move(chain);
    }
    std::string wanted(key);
    for (const auto& tableOfLanguage : s.lastChain->tables) {
        const auto found = tableOfLanguage->find(wanted);
        // An entry with an empty text counts as found and ends the search.
        if (found != tableOfLanguage->end()) return found->second;
    }
    return wanted;
}

const std::vector<std::string>& supportedLanguages() {
    static const std::vector<std::string> languages = {"en", "ja", "zh-Hans"};
    return languages;
}

std::string preferredLanguage() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.language;
}

// Any identifier is taken, whether or not supportedLanguages() lists it. The cached tables stay,
// as their paths contain the language.
void setPreferredLanguage(std::string_view language) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.language = language.empty() ? "en" : std::string(language);
}

namespace {

// "ja_JP.UTF-8" -> "ja-JP"; "" for the C locale.
std::string languageOfLocaleName(std::string_view name) {
    // Cuts the encoding and modifier first, so "C.UTF-8" is recognised as the C locale too.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string id(name);
    std::replace(id.begin(), id.end(), '_', '-');
    // Regions become scripts because cutting "zh-CN" would try "zh" and then "en", never reaching
    // "zh-Hans". The comparison relies on '_' having been replaced above.
    if (id == "zh" || id == "zh-CN" || id == "zh-SG") return "zh-Hans";
    if (id == "zh-TW" || id == "zh-HK" || id == "zh-MO") return "zh-Hant";
    return id;
}

}  // namespace

// The user's languages, most preferred first; empty when the environment names none. It does not
// change the preferred language.
std::vector<std::string> environmentLanguages() {
    std::vector<std::string> languages;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            std::string id = languageOfLocaleName(rest.substr(0, colon));
            // Compared after conversion, so "zh_CN:zh_SG" gives "zh-Hans" once.
            if (!id.empty() && std::find(languages.begin(), languages.end(), id) == languages.end())
                languages.push_back(std::move(id));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        // A list naming only the C locale falls through to the variables below.
        if (!languages.empty()) return languages;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        if (std::string id = languageOfLocaleName(value); !id.empty()) languages.push_back(std::move(id));
        // The first variable that is set decides, even for the C locale: LC_ALL=C with LANG=ja_JP
        // gives an empty list.
        break;
    }
    return languages;
}

std::string resourcesDirectory() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return resourcesDirectoryLocked(s);
}

// An empty path removes the override, which brings back the environment variable or the built-in
// default.
void setResourcesDirectory(std::string_view path) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.resourcesOverride = path;
    s.tables.clear();
    s.lastChain.reset();
}

// Makes the next look-up read the files again, for instance after they changed on disk; language
// and directory override are kept.
void clearLocalizationCache() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.tables.clear();
    s.lastChain.reset();
}

}  // namespace ns
