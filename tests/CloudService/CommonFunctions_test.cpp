#include "CloudServiceSDK/CloudService/CommonFunctions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace {

// Each test gets its own home folder, so the user defaults start empty.
class CommonFunctionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ns::FileManager::setHomeDirectory(home_.str());
        ns::UserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        ns::UserDefaults::resetStandardUserDefaults();
        ns::FileManager::setHomeDirectory("");
    }
    std::shared_ptr<ns::UserDefaults> defaults() { return ns::UserDefaults::standardUserDefaults(); }

    testsupport::TempDir home_;
};

TEST(TruncateWithEllipsisTest, CountsUtf16Units) {
    struct Case {
        std::string text;
        std::int64_t n;
        std::string expected;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const Case cases[] = {
        {"abcdefghijkl", 10, "abcdef ..."},  // 12 characters to 10
        {"abcdefghij", 10, "abcdefghij"},    // exactly n: unchanged
        {"abcdefghijkl", 3, " ..."},         // n below 4: the ellipsis alone
        {"abcde", 4, " ..."},
        {"abcde", 5, "abcde"},
        {"ab", 3, "ab"},  // short texts are never cut, whatever n
        {"", 0, ""},
        {"abc", -1, " ..."},
        // Japanese characters are one unit each.
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B", 5, "\xE3\x81\x82 ..."},
        // An emoji counts two: "ab" + emoji is 4 units and fits n = 4.
        {"ab" + emoji, 4, "ab" + emoji},
        {"abc" + emoji + "defgh", 9, "abc" + emoji + " ..."},
        // The cut would fall inside the emoji: it moves before it, never splitting the pair.
        {"abcd" + emoji + "efgh", 9, "abcd ..."},
    };
    for (const auto& c : cases) {
        const std::string out = truncateWithEllipsis(c.text, c.n);
        EXPECT_EQ(out, c.expected) << c.text << " / " << c.n;
        EXPECT_EQ(ns::toUtf16(out).find(u'\uFFFD'), std::u16string::npos) << "split character";
    }
}

TEST(TrimBlanksTest, Table) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(""), std::string("")},
        {std::string(" \t\r\n"), std::string(" \t\r\n")},  // would become empty: unchanged
        {std::string(" \r\n\ta\tb \n"), std::string("a\tb")},
        {std::string("ab"), std::string("ab")},
        // Only the four blanks count: an ideographic space stays.
        {std::string("\xE3\x80\x80x "), std::string("\xE3\x80\x80x")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trimBlanks(in), out) << in.value_or("(null)");
}

TEST(StandardizePathTest, LongPathsAreLeftAlone) {
    EXPECT_EQ(standardizePath("/a//b/./c/../d/"), "/a/b/d");
    EXPECT_EQ(standardizePath("/"), "/");

    // "/a/./" followed by x's up to the length.
    auto messy = [](std::size_t length) {
        std::string p = "/a/./";
        p += std::string(length - p.size(), 'x');
        return p;
    };
    const std::string at1024 = messy(1024);
    const std::string at1025 = messy(1025);
    EXPECT_EQ(standardizePath(at1024), "/a/" + std::string(1024 - 5, 'x'));
    EXPECT_EQ(standardizePath(at1025), at1025);
    // The rule counts characters (UTF-16 units), not bytes: 600 kana are 1800 bytes.
    std::string kana = "/./";
    for (int i = 0; i < 600; ++i) kana += "\xE3\x81\x82";
    EXPECT_EQ(standardizePath(kana), kana.substr(2));
}

TEST(MonthAbbreviationTest, Table) {
    const char* expected[] = {"",     "Jan.", "Feb.", "Mar.", "Apr.", "May",  "Jun.",
                              "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec.", ""};
    for (int m = 0; m <= 13; ++m) EXPECT_EQ(getEnglishMonthAbbreviation(m), expected[m]) << m;
    EXPECT_EQ(getEnglishMonthAbbreviation(-5), "");
}

TEST(FileExtensionTest, AudioAndTiff) {
    for (const char* e : {"mp3", "MP3", "wav", "m4a", "M4A", "qt", "Qt"})
        EXPECT_TRUE(isAudioExtension(e)) << e;
    for (const char* e : {"", "mp4", "aac", "caf", ".mp3", "mp3 "}) EXPECT_FALSE(isAudioExtension(e)) << e;
    for (const char* e : {"tif", "TIFF", "Tif"}) EXPECT_TRUE(isTiffExtension(e)) << e;
    for (const char* e : {"tiff2", "ti", "gif"}) EXPECT_FALSE(isTiffExtension(e)) << e;
}

TEST(StringFromTextDataTest, Utf8ThenShiftJisAndLineBreaks) {
    auto data = [](std::string_view s) { return ns::Data(s.begin(), s.end()); };
    EXPECT_EQ(stringFromTextData(data("a\r\nb\r\n\rc\n")), std::string("a\nb\n\rc\n"));
    EXPECT_EQ(stringFromTextData(data("\xE6\x97\xA5\xE6\x9C\xAC")), std::string("\xE6\x97\xA5\xE6\x9C\xAC"));
    // Shift JIS "日本" with a CR LF.
    EXPECT_EQ(stringFromTextData(data("\x93\xFA\r\n\x96\x7B")), std::string("\xE6\x97\xA5\n\xE6\x9C\xAC"));
    EXPECT_EQ(stringFromTextData(ns::Data{}), std::string(""));
    // A lone lead byte is neither UTF-8 nor Shift JIS.
    EXPECT_FALSE(stringFromTextData(data("abc\x82")));
}

TEST(IdentifierTest, UuidAndRequestId) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string uuid = makeUUIDString();
        ASSERT_EQ(uuid.size(), 36u);
        for (std::size_t k = 0; k < uuid.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) {
                EXPECT_EQ(uuid[k], '-');
            } else {
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(uuid[k])) ||
                            (uuid[k] >= 'A' && uuid[k] <= 'F'))
                    << uuid;
            }
        }
        const std::string id = makeRequestId();
        ASSERT_EQ(id.size(), 8u);
        for (char c : id)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << id;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(PathTestsTest, EmptyStringAndPdfPages) {
    EXPECT_TRUE(isEmptyString(std::nullopt));
    EXPECT_TRUE(isEmptyString(std::string()));
    EXPECT_FALSE(isEmptyString(std::string(" ")));

    struct Case {
        std::optional<std::string> path;
        bool firstPage;
        bool anyPage;
    };
    const Case cases[] = {
        {std::string("/PDF/FILE/a.pdf?pageno=1"), true, true},
        {std::string("/SHAREPDF/SHAREFILE/a.pdf?pageno=1"), true, true},
        {std::string("/PDF/FILE/a.pdf?pageno=2"), false, true},
        {std::string("/PDF/FILE/a.pdf?pageno=11"), false, true},
        {std::string("/PDF/FILE/a.pdf&pageno=1"), true, false},
        {std::string("/FILE/a.pdf?pageno=1"), false, false},
        {std::string("/PDFX/a.pdf?pageno=1"), false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPdfFirstPagePath(c.path), c.firstPage) << c.path.value_or("(null)");
        EXPECT_EQ(isPdfPagePath(c.path), c.anyPage) << c.path.value_or("(null)");
    }
}

TEST(ParseErrorXmlTest, Table) {
    using Dict = std::map<std::string, std::string>;
    struct Case {
        std::optional<std::string> body;
        std::optional<Dict> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(""), std::nullopt},
        {std::string("not xml"), Dict{}},
        {std::string("<Error><Code>PE008</Code><Message>m</Message><RequestId>r1</RequestId><Other>x</Other>"
                     "</Error>"),
         Dict{{"Code", "PE008"}, {"Message", "m"}, {"RequestId", "r1"}}},
        // A later child of the same name wins; an empty child is an empty text; nested ones are
        // not children of the root.
        {std::string("<Error><Code>A</Code><Code>B</Code><Message/><x><RequestId>no</RequestId></x></Error>"),
         Dict{{"Code", "B"}, {"Message", ""}}},
        {std::string("<e:Error xmlns:e=\"urn:x\"><e:Code>C</e:Code></e:Error>"), Dict{{"Code", "C"}}},
        // Entities are never expanded: such a body is refused as a whole.
        {std::string("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><Code>&x;</Code></r>"),
         Dict{}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseErrorXml(c.body), c.expected) << c.body.value_or("(null)");
}

TEST_F(CommonFunctionsTest, PreferredLanguageFromTheUserDefaults) {
    // No list at all: not Japanese.
    EXPECT_EQ(preferredLanguageCheck(), 1);
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"ja"}, 0},          {{"ja-JP", "en"}, 0}, {{"zh-Hans"}, 2}, {{"zh-Hant"}, 1},
        {{"en-US", "ja"}, 1}, {{"jab"}, 1},         {{}, 1},
    };
    for (const auto& [languages, expected] : cases) {
        ns::Value::Array list;
        for (const auto& l : languages) list.emplace_back(l);
        defaults()->setObject(ns::Value(list), "AppleLanguages");
        EXPECT_EQ(preferredLanguageCheck(), expected) << (languages.empty() ? "(empty)" : languages[0]);
        EXPECT_EQ(isNonJapaneseLanguage(), expected != 0);
    }
}

TEST_F(CommonFunctionsTest, RegionFromTheSettingOrTheEnvironment) {
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(currentLocaleIdentifier(), "ja_JP");
    EXPECT_FALSE(isNonJapanRegion());
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_TRUE(isNonJapanRegion());
    // The setting wins over the environment.
    defaults()->setString("en_JP", "AppleLocale");
    EXPECT_FALSE(isNonJapanRegion());
    defaults()->setString("ja_JP_TRADITIONAL", "AppleLocale");
    EXPECT_TRUE(isNonJapanRegion());
    if (saved) {
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

TEST_F(CommonFunctionsTest, StringTablesFollowTheSettingOrTheEnvironment) {
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::optional<std::string>> saved;
    for (const char* v : variables)
        saved[v] = std::getenv(v) ? std::optional<std::string>(std::getenv(v)) : std::nullopt;
    struct Case {
        const char* language;  // LANGUAGE
        const char* all;       // LC_ALL
        const char* lang;      // LANG
        std::vector<std::string> languages;
        const char* tables;
    };
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", {"ja-JP"}, "ja"},
        {nullptr, "zh_CN.UTF-8", "ja_JP.UTF-8", {"zh-Hans"}, "zh-Hans"},
        {"zh_TW:ja", nullptr, "ja_JP.UTF-8", {"zh-Hant", "ja"}, "en"},  // the first language decides
        {"ja:en", nullptr, nullptr, {"ja", "en"}, "ja"},
        {nullptr, nullptr, "de_DE@euro", {"de-DE"}, "en"},
        {nullptr, "C", "ja_JP.UTF-8", {}, "en"},  // the C locale names no language
        {nullptr, nullptr, nullptr, {}, "en"},
    };
    for (const Case& c : cases) {
        for (const char* v : variables) ::unsetenv(v);
        if (c.language) ::setenv("LANGUAGE", c.language, 1);
        if (c.all) ::setenv("LC_ALL", c.all, 1);
        if (c.lang) ::setenv("LANG", c.lang, 1);
        ns::UserDefaults::resetStandardUserDefaults();
        EXPECT_EQ(ns::environmentLanguages(), c.languages) << c.tables;
        applyPreferredLanguage();
        EXPECT_EQ(ns::preferredLanguage(), c.tables) << (c.lang ? c.lang : "(no LANG)");
    }
    // The user's own setting wins over the environment.
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ns::UserDefaults::resetStandardUserDefaults();
    defaults()->setObject(ns::Value(ns::Value::Array{ns::Value("zh-Hans")}), "AppleLanguages");
    applyPreferredLanguage();
    EXPECT_EQ(ns::preferredLanguage(), "zh-Hans");
    EXPECT_EQ(preferredLanguageCheck(), 2);

    for (const auto& [v, value] : saved) {
        if (value) {
            ::setenv(v.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(v.c_str());
        }
    }
    ns::setPreferredLanguage("en");
}

TEST_F(CommonFunctionsTest, SystemVersionAndStatusBarOffset) {
    EXPECT_FLOAT_EQ(systemVersionFloat(), 17.0f);
    EXPECT_EQ(getStatusBarOffset(), 0.0);
    const std::pair<const char*, double> cases[] = {
        {"6.9", 20.0}, {"6.1.3", 20.0}, {"5", 20.0}, {"7.0", 0.0}, {"14.4", 0.0},
    };
    for (const auto& [version, offset] : cases) {
        defaults()->setString(version, "SystemVersion");
        EXPECT_EQ(getStatusBarOffset(), offset) << version;
    }
    defaults()->setString("14.4", "SystemVersion");
    EXPECT_FLOAT_EQ(systemVersionFloat(), 14.4f);
}

TEST(LocalizeTitlePathTest, JoinsTheLocalizedTexts) {
    testsupport::TempDir resources;
    std::filesystem::create_directories(resources / "en.lproj");
    std::ofstream(resources / "en.lproj" / "Localizable.strings")
        << "\"k_folder\" = \"My Folder\";\n\"k_sub\" = \"Photos\";\n";
    ns::setResourcesDirectory(resources.str());

    EXPECT_EQ(localizeTitlePath(std::string("k_folder"), std::string("k_sub")), "My Folder/Photos");
    EXPECT_EQ(localizeTitlePath(std::string("k_folder"), std::string("")), "My Folder");
    EXPECT_EQ(localizeTitlePath(std::string("k_folder"), std::nullopt), "My Folder");
    EXPECT_EQ(localizeTitlePath(std::string(""), std::string("k_sub")), "Photos");
    EXPECT_EQ(localizeTitlePath(std::nullopt, std::nullopt), "");
    // A key without a text stands for itself.
    EXPECT_EQ(localizeTitlePath(std::string("k_missing"), std::string("k_sub")), "k_missing/Photos");

    ns::setResourcesDirectory("");
}

TEST(FreeMemoryTest, AnswersTheHostFigure) {
    // The host always has some free memory while this test runs.
    EXPECT_GT(getFreeMemory(), 0u);
}

}  // namespace
