// The string tables of Resources/ against the code: every key the code hands to the string
// tables (directly, through a named constant or through one of the key-taking helpers below)
// is in every language's table, the tables hold the same keys, and each format has the same
// placeholders in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/Localization.h"
#include "tests/support/SourcePaths.h"

namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

// Where the code passes keys. `allArguments` takes every argument of the call as a key (helpers
// that take two keys, or a title key and a message key); otherwise only the first. A helper
// with a file filter is only recognized in files whose path contains it (its name is too
// common to trust elsewhere).
struct CallForm {
    const char* name;
    bool allArguments;
    const char* fileFilter;  // nullptr: every file
};
constexpr CallForm kCallForms[] = {
    {"localizedString", false, nullptr},         {"localizedFormat", false, nullptr},
    {"localizeTitlePath", true, nullptr},        {"L", true, "CloudService/Path.cpp"},
    {"titleOnly", false, "StorageServiceLogic"}, {"warning", false, "StorageServiceLogic"},
    {"alert", false, "StorageServiceLogic"},     {"AlertKeys", true, "StorageServiceLogic"},
};

// Texts that the code passes through the tables but that are literal texts of the system, shown
// as they stand in every language (a missing key answers the key itself).
const std::set<std::string> kLiteralTexts = {
    "OK",     // cancel button of the password dialogs
    "Close",  // default button of the custom dialogs
};

// Source folders that hold the application's code.
constexpr const char* kSourceFolders[] = {"CloudServiceSDK", "Classes", "platform"};

std::string sourceRoot() {
    return fs::weakly_canonical(fs::path(CC_RESOURCES_DIR) / "..").string();
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The text with comments blanked out (line breaks kept, so offsets still give line numbers);
// string and character literals are kept.
std::string withoutComments(const std::string& s) {
    std::string out = s;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '"' || s[i] == '\'') {
            // A raw string R"delim( ... )delim".
            if (s[i] == '"' && i > 0 && s[i - 1] == 'R') {
                const std::size_t open = s.find('(', i);
                if (open == std::string::npos) break;
                const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = s.find(close, open);
                i = end == std::string::npos ? s.size() : end + close.size();
                continue;
            }
            const char quote = s[i++];
            while (i < s.size() && s[i] != quote && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') out[i++] = ' ';
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(
                s.size(), s.find("*/", i + 2) == std::string::npos ? s.size() : s.find("*/", i + 2) + 2);
            for (; i < end; ++i)
                if (s[i] != '\n') out[i] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

// From s[i] == open, the index just past its matching close (string literals skipped).
std::size_t matchingClose(const std::string& s, std::size_t i, char open, char close) {
    int depth = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return i + 1;
        }
    }
    return s.size();
}

// The top-level comma-separated parts of an argument list (without its brackets).
std::vector<std::string> splitArguments(const std::string& s) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            ++i;
            while (i < s.size() && s[i] != c) i += s[i] == '\\' ? 2 : 1;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

// The string literals (adjacent ones joined) and the identifiers of an expression.
struct Tokens {
    std::vector<std::string> literals;
    std::vector<std::string> identifiers;
};

Tokens tokenize(const std::string& s) {
    Tokens t;
    bool lastWasLiteral = false;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"') {
            std::string text;
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size()) {
                    const char e = s[i + 1];
                    text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                    i += 2;
                } else {
                    text.push_back(s[i++]);
                }
            }
            ++i;
            if (lastWasLiteral)
                t.literals.back() += text;
            else
                t.literals.push_back(text);
            lastWasLiteral = true;
        } else if (c == '\'') {
            ++i;
            while (i < s.size() && s[i] != '\'') i += s[i] == '\\' ? 2 : 1;
            ++i;
            lastWasLiteral = false;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const std::size_t start = i;
            while (i < s.size() && isIdentChar(s[i])) ++i;
            t.identifiers.push_back(s.substr(start, i - start));
            lastWasLiteral = false;
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) lastWasLiteral = false;
            ++i;
        }
    }
    return t;
}

struct SourceFile {
    std::string path;  // relative to the source root
    std::string text;  // comments blanked
    // Named constants (kName) defined here: their string literals (all of an array's).
    std::map<std::string, std::vector<std::string>> constants;
    // Loop variables: `for (... name : range)` -> the range expression.
    std::map<std::string, std::string> loopRanges;
};

bool isConstantName(const std::string& name) {
    return name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1]));
}

void collectDefinitions(SourceFile& file) {
    const std::string& s = file.text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 'k' || (i > 0 && isIdentChar(s[i - 1]))) continue;
        std::size_t end = i;
        while (end < s.size() && isIdentChar(s[end])) ++end;
        const std::string name = s.substr(i, end - i);
        if (!isConstantName(name)) continue;
        std::size_t j = end;
        auto skipSpace = [&] {
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        };
        skipSpace();
        if (j < s.size() && s[j] == '[') j = matchingClose(s, j, '[', ']');
        skipSpace();
        const bool assigned = j < s.size() && s[j] == '=' && (j + 1 >= s.size() || s[j + 1] != '=');
        if (assigned) ++j;
        skipSpace();
        if (j >= s.size()) continue;
        std::string initializer;
        if (s[j] == '{') {
            const std::size_t close = matchingClose(s, j, '{', '}');
            initializer = s.substr(j + 1, close - j - 2);
        } else if (assigned && s[j] == '"') {
            std::size_t k = j;
            while (k < s.size() && s[k] != ';' && s[k] != ',' && s[k] != ')') {
                if (s[k] == '"') {
                    ++k;
                    while (k < s.size() && s[k] != '"') k += s[k] == '\\' ? 2 : 1;
                }
                ++k;
            }
            initializer = s.substr(j, k - j);
        } else {
            continue;
        }
        for (std::string& literal : tokenize(initializer).literals)
            file.constants[name].push_back(std::move(literal));
    }
    // for (const char* key : kKeys)
    for (std::size_t at = s.find("for"); at != std::string::npos; at = s.find("for", at + 3)) {
        if ((at > 0 && isIdentChar(s[at - 1])) || at + 3 >= s.size() || isIdentChar(s[at + 3])) continue;
        std::size_t open = at + 3;
        while (open < s.size() && std::isspace(static_cast<unsigned char>(s[open]))) ++open;
        if (open >= s.size() || s[open] != '(') continue;
        const std::size_t close = matchingClose(s, open, '(', ')');
        const std::string head = s.substr(open + 1, close - open - 2);
        const std::size_t colon = head.find(" : ");
        if (colon == std::string::npos || head.find(';') != std::string::npos) continue;
        const Tokens declared = tokenize(head.substr(0, colon));
        if (declared.identifiers.empty()) continue;
        file.loopRanges[declared.identifiers.back()] = head.substr(colon + 3);
    }
}

// True when the name at `at` is declared there (a return type or pointer before it), not called.
bool isDefinition(const std::string& s, std::size_t at) {
    std::size_t end = at;
    while (end > 0 && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    if (end == 0) return false;
    if (s[end - 1] == '*' || s[end - 1] == '&') return true;
    if (!isIdentChar(s[end - 1])) return false;
    std::size_t start = end;
    while (start > 0 && isIdentChar(s[start - 1])) --start;
    const std::string word = s.substr(start, end - start);
    return word != "return" && word != "case" && word != "else" && word != "co_return";
}

struct KeyUse {
    std::string key;
    std::string where;  // path:line
};

class CodeKeys {
public:
    explicit CodeKeys(const std::string& root) {
        for (const char* folder : kSourceFolders) {
            const fs::path dir = fs::path(root) / folder;
            if (!fs::exists(dir)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                const std::string ext = entry.path().extension().string();
                if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
                SourceFile file;
                file.path = fs::relative(entry.path(), root).string();
                if (file.path.find("foundation/Localization.") != std::string::npos) continue;
                file.text = withoutComments(readFile(entry.path()));
                collectDefinitions(file);
                for (const auto& [name, literals] : file.constants)
                    for (const auto& literal : literals) allConstants_[name].insert(literal);
                files_.push_back(std::move(file));
            }
        }
        for (const SourceFile& file : files_) collectUses(file);
    }

    const std::vector<KeyUse>& uses() const { return uses_; }

private:
    // The keys an expression stands for: its literals, and the literals of the constants and
    // loop ranges it names (a constant of the same file first, else of any file).
    void resolve(const SourceFile& file, const std::string& expression, int depth,
                 std::vector<std::string>& keys) {
        const Tokens t = tokenize(expression);
        keys.insert(keys.end(), t.literals.begin(), t.literals.end());
        if (depth > 3) return;
        for (const std::string& id : t.identifiers) {
            if (auto it = file.loopRanges.find(id); it != file.loopRanges.end()) {
                resolve(file, it->second, depth + 1, keys);
            } else if (auto own = file.constants.find(id); own != file.constants.end()) {
                keys.insert(keys.end(), own->second.begin(), own->second.end());
            } else if (auto any = allConstants_.find(id); any != allConstants_.end()) {
                keys.insert(keys.end(), any->second.begin(), any->second.end());
            }
        }
    }

    void collectUses(const SourceFile& file) {
        const std::string& s = file.text;
        for (const CallForm& form : kCallForms) {
            if (form.fileFilter && file.path.find(form.fileFilter) == std::string::npos) continue;
            const std::string name = form.name;
            for (std::size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
                if ((at > 0 && isIdentChar(s[at - 1])) || isIdentChar(s[at + name.size()])) continue;
                std::size_t open = at + name.size();
                while (open < s.size() && std::isspace(static_cast<unsigned char>(s[open]))) ++open;
                if (open >= s.size() || (s[open] != '(' && s[open] != '{')) continue;
                // Skip the definitions and declarations of the helpers themselves.
                if (isDefinition(s, at)) continue;
                const char closeChar = s[open] == '(' ? ')' : '}';
                const std::size_t close = matchingClose(s, open, s[open], closeChar);
                const std::string inside = s.substr(open + 1, close - open - 2);
                std::vector<std::string> arguments = splitArguments(inside);
                if (!form.allArguments) arguments.resize(1);
                const long line = std::count(s.begin(), s.begin() + static_cast<long>(at), '\n') + 1;
                for (const std::string& argument : arguments) {
                    std::vector<std::string> keys;
                    resolve(file, argument, 0, keys);
                    for (std::string& key : keys) {
                        if (key.empty() || kLiteralTexts.count(key)) continue;
                        uses_.push_back({std::move(key), file.path + ":" + std::to_string(line)});
                    }
                }
            }
        }
    }

    std::vector<SourceFile> files_;
    std::map<std::string, std::set<std::string>> allConstants_;
    std::vector<KeyUse> uses_;
};

Table loadTable(const std::string& language) {
    const fs::path path = fs::path(CC_RESOURCES_DIR) / (language + ".lproj") / "Localizable.strings";
    const auto table = ns::parseStringsTable(readFile(path));
    EXPECT_TRUE(table.has_value()) << path << " is not a readable string table";
    return table.value_or(Table{});
}

// The placeholders of a format: position (1-based) -> conversion with its length modifier.
// Positional (%2$@) and sequential (%@) places are both counted; "%%" is no place.
std::map<int, std::string> placeholders(const std::string& format) {
    std::map<int, std::string> places;
    int next = 1;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            i = j;
            continue;
        }
        int position = 0;
        std::size_t k = j;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        if (k > j && k < format.size() && format[k] == '$') {
            position = std::stoi(format.substr(j, k - j));
            j = k + 1;
        }
        while (j < format.size() && std::strchr("-+ #0123456789.*'", format[j])) ++j;
        std::string conversion;
        while (j < format.size() && std::strchr("hlqLzjt", format[j])) conversion += format[j++];
        if (j < format.size()) conversion += format[j];
        places[position ? position : next++] = conversion;
        i = j;
    }
    return places;
}

std::string describe(const std::map<int, std::string>& places) {
    std::string out;
    for (const auto& [position, conversion] : places)
        out += "%" + std::to_string(position) + "$" + conversion + " ";
    return out.empty() ? "(none)" : out;
}

class StringTables : public ::testing::Test {
protected:
    void SetUp() override {
        for (const std::string& language : ns::supportedLanguages()) tables_[language] = loadTable(language);
    }
    std::map<std::string, Table> tables_;
};

TEST_F(StringTables, HoldEveryKeyTheCodeUses) {
    const CodeKeys code(sourceRoot());
    // The scan itself works: keys of each call form are found.
    std::set<std::string> found;
    for (const KeyUse& use : code.uses()) found.insert(use.key);
    for (const char* known : {"alert_ok", "password_policy_characters", "folder_name_myfolder2", "warning",
                              "message_network_error_ex_css"}) {
        EXPECT_TRUE(found.count(known)) << "the scan of the sources no longer finds \"" << known << "\"";
    }

    for (const auto& [language, table] : tables_) {
        std::map<std::string, std::string> missing;  // key -> first place of use
        for (const KeyUse& use : code.uses())
            if (!table.count(use.key)) missing.emplace(use.key, use.where);
        std::ostringstream list;
        for (const auto& [key, where] : missing) list << "\"" << key << "\" = \"\";  /* " << where << " */\n";
        EXPECT_TRUE(missing.empty()) << language << ".lproj/Localizable.strings lacks " << missing.size()
                                     << " key(s) the code uses:\n"
                                     << list.str();
    }
}

TEST_F(StringTables, HoldTheSameKeysInEveryLanguage) {
    const Table& english = tables_.at("en");
    for (const auto& [language, table] : tables_) {
        std::string onlyEnglish, onlyHere;
        for (const auto& [key, text] : english)
            if (!table.count(key)) onlyEnglish += " \"" + key + "\"";
        for (const auto& [key, text] : table)
            if (!english.count(key)) onlyHere += " \"" + key + "\"";
        EXPECT_EQ(onlyEnglish, "") << language << " lacks keys of en";
        EXPECT_EQ(onlyHere, "") << language << " has keys that en lacks";
        for (const auto& [key, text] : table)
            EXPECT_FALSE(text.empty()) << language << " \"" << key << "\" is empty";
    }
}

TEST_F(StringTables, FormatsHaveTheSamePlaceholdersInEveryLanguage) {
    for (const auto& [key, text] : tables_.at("en")) {
        const auto expected = placeholders(text);
        for (const auto& [language, table] : tables_) {
            const auto found = table.find(key);
            if (found == table.end()) continue;  // reported by the test above
            EXPECT_EQ(describe(placeholders(found->second)), describe(expected))
                << language << " \"" << key << "\" = \"" << found->second << "\"";
        }
    }
}

TEST(FormatPlaceholders, CountSequentialAndPositionalPlaces) {
    EXPECT_EQ(describe(placeholders("%@ of %ld%%")), "%1$@ %2$ld ");
    EXPECT_EQ(describe(placeholders("%2$@ の %1$@")), "%1$@ %2$@ ");
    EXPECT_EQ(describe(placeholders("100%% done")), "(none)");
    EXPECT_NE(describe(placeholders("%@ %@")), describe(placeholders("%@")));
    EXPECT_NE(describe(placeholders("%d")), describe(placeholders("%@")));
}

}  // namespace
