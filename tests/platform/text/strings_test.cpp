#include <gtest/gtest.h>

#include "platform/foundation/CollationKey.h"
#include "platform/foundation/NSString.h"

namespace {

// "a", HIRAGANA A (1 unit, 3 bytes), GRINNING FACE (2 units, 4 bytes), "b"
const std::string kMixed = "aあ😀b";

TEST(Utf16View, LengthsCountUtf16Units) {
    struct Case {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},         {"hello", 5},
        {"日本語", 3},   {"😀", 2},
        {kMixed, 5},     {std::string(9, 'x') + "😀" + std::string(9, 'y'), 20},  // past the 8-byte fast path
        {"a\xFFz", 3},    // an invalid byte is one unit
        {"\xE3\x81", 2},  // truncated sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::utf16Length(c.text), c.units) << c.text;
        EXPECT_EQ(ns::toUtf16(c.text).size(), c.units) << c.text;
    }
}

TEST(Utf16View, ConversionRoundTripsAndRepairs) {
    EXPECT_EQ(ns::fromUtf16(ns::toUtf16(kMixed)), kMixed);
    EXPECT_EQ(ns::toUtf16(kMixed), std::u16string(u"a\u3042\U0001F600b"));
    // Unpaired surrogates and invalid bytes become U+FFFD.
    EXPECT_EQ(ns::fromUtf16(std::u16string{u'x', char16_t(0xD83D)}), "x�");
    EXPECT_EQ(ns::fromUtf16(std::u16string{char16_t(0xDE00), u'y'}), "�y");
    EXPECT_EQ(ns::toUtf16("\xC0\xAF"), std::u16string(u"\uFFFD\uFFFD"));  // overlong "/"
    EXPECT_EQ(ns::characterAtIndex(kMixed, 1), u'\u3042');
    EXPECT_EQ(ns::characterAtIndex(kMixed, 2), char16_t(0xD83D));
    EXPECT_EQ(ns::characterAtIndex(kMixed, 3), char16_t(0xDE00));
    EXPECT_EQ(ns::characterAtIndex(kMixed, 5), 0);
}

TEST(Utf16View, SubstringsNeverSplitASurrogatePair) {
    struct Case {
        std::size_t index;
        std::string to;
    } cases[] = {
        {0, ""},     {1, "a"},    {2, "aあ"},   {3, "aあ"},  // inside the emoji: back to its start
        {4, "aあ😀"}, {5, kMixed}, {99, kMixed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::substringToIndex(kMixed, c.index), c.to) << c.index;
        EXPECT_EQ(ns::substringToIndex(kMixed, c.index) + ns::substringFromIndex(kMixed, c.index), kMixed);
    }
    EXPECT_EQ(ns::substringWithRange(kMixed, {1, 3}), "あ😀");
    EXPECT_EQ(ns::substringWithRange(kMixed, {1, 2}), "あ");  // end moves back
    EXPECT_EQ(ns::substringWithRange(kMixed, {3, 1}), "😀");   // start moves back
    EXPECT_EQ(ns::substringWithRange(kMixed, {3, 2}), "😀b");
    EXPECT_EQ(ns::substringWithRange(kMixed, {4, ns::kNotFound}), "b");
    EXPECT_EQ(ns::substringWithRange(kMixed, {9, 2}), "");
    EXPECT_EQ(ns::substringWithRange(kMixed, {}), "");
}

TEST(Strings, TrimmingUsesTheUnicodeWhitespaceSet) {
    EXPECT_EQ(ns::trimmingWhitespaceAndNewlines(" \t\r\n a b \xE3\x80\x80\xC2\x85\xE2\x80\xA8"), "a b");
    EXPECT_EQ(ns::trimmingWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(ns::trimmingWhitespaceAndNewlines("x\ty"), "x\ty");
    EXPECT_EQ(ns::trimming("--a-b--", ns::CharacterSet::fromString("-")), "a-b");
    EXPECT_TRUE(ns::consistsOf("", ns::CharacterSet::whitespacesAndNewlines()));
    EXPECT_TRUE(ns::consistsOf(" \xE3\x80\x80\n", ns::CharacterSet::whitespacesAndNewlines()));
    EXPECT_FALSE(ns::consistsOf(" .", ns::CharacterSet::whitespacesAndNewlines()));
}

TEST(Strings, CaseMappingIsFullUnicode) {
    EXPECT_EQ(ns::uppercase("straße é"), "STRASSE É");
    EXPECT_EQ(ns::lowercase("ÉCOLE Σ"), "école σ");
    EXPECT_EQ(ns::lowercase("I", "tr"), "ı");  // dotless i in Turkish only
    EXPECT_EQ(ns::lowercase("I"), "i");
    EXPECT_EQ(ns::caseFolded("StraßE"), "strasse");
}

TEST(Strings, CaseInsensitiveSearchMapsBackToOriginalRanges) {
    using O = ns::CompareOptions;
    struct Case {
        std::string text, target;
        O options;
        ns::Range range;
    } cases[] = {
        {"Hello World", "world", O::CaseInsensitive, {6, 5}},
        {"Hello World", "world", O::None, {}},
        {"Hello World", "World", O::None, {6, 5}},
        {"abcABC", "abc", O::CaseInsensitive | O::Backwards, {3, 3}},
        {"abcABC", "bc", O::CaseInsensitive | O::Anchored, {}},
        {"abcABC", "ABC", O::CaseInsensitive | O::Anchored, {0, 3}},
        {"abcABC", "bc", O::CaseInsensitive | O::Anchored | O::Backwards, {4, 2}},
        {"😀Straße", "STRASSE", O::CaseInsensitive, {2, 6}},          // ß matches SS
        {"Straße", "S", O::CaseInsensitive | O::Backwards, {0, 1}},  // never half of ß
        {"😀ab", "B", O::CaseInsensitive, {3, 1}},
        {"abc", "", O::CaseInsensitive, {}},
        {"", "a", O::None, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::rangeOfString(c.text, c.target, c.options), c.range) << c.text << " / " << c.target;
    }
    EXPECT_TRUE(ns::hasPrefixCaseInsensitive("/ShareFolder/x", "/SHAREFOLDER/"));
    EXPECT_FALSE(ns::hasPrefixCaseInsensitive("/Share", "/SHAREFOLDER/"));
    EXPECT_TRUE(ns::hasSuffixCaseInsensitive("photo.JPG", ".jpg"));
    EXPECT_TRUE(ns::containsStringCaseInsensitive("x-QVR-Storage", "qvr-s"));
}

TEST(Strings, ComparisonsAnswerMinusOneZeroOne) {
    using O = ns::CompareOptions;
    struct Case {
        std::string a, b;
        O options;
        int expected;
    } cases[] = {
        {"abc", "abd", O::None, -1},
        {"abc", "abc", O::None, 0},
        {"b", "B", O::None, 1},
        {"ab", "abc", O::None, -1},
        {"ABC", "abc", O::CaseInsensitive, 0},
        {"straße", "STRASSE", O::CaseInsensitive, 0},
        {"file2", "file10", O::None, 1},
        {"file2", "file10", O::Numeric, -1},
        {"File2", "file10", O::Numeric | O::CaseInsensitive, -1},
        {"v1.10", "v1.9", O::Numeric, 1},
        {"a007", "a7", O::Numeric, 0},
        // Code-unit order: U+FF5E sorts after a supplementary character, unlike UTF-8 bytes.
        {"～", "😀", O::None, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::compare(c.a, c.b, c.options), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(ns::compare(c.b, c.a, c.options), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Strings, LocalizedComparisonsFollowTheLocale) {
    EXPECT_EQ(ns::localizedCompare("a", "B", "en"), -1);  // letters before case
    EXPECT_EQ(ns::compare("a", "B"), 1);
    EXPECT_EQ(ns::localizedCompare("a", "A", "en"), -1);
    EXPECT_EQ(ns::localizedCaseInsensitiveCompare("a", "A", "en"), 0);
    EXPECT_EQ(ns::localizedCompare("ä", "z", "de"), -1);  // ä sorts with a in German ...
    EXPECT_EQ(ns::localizedCompare("ä", "z", "sv"), 1);   // ... after z in Swedish
    EXPECT_EQ(ns::localizedStandardCompare("Photo 10.jpg", "photo 9.jpg", "ja"), 1);
    EXPECT_EQ(ns::localizedStandardCompare("photo 9.jpg", "Photo 10.jpg", ""), -1);
}

// Sorting by keys must give the comparisons' order for every pair: case and accent levels, other
// scripts, digits, long texts (past the first key buffer), empty and ill-formed texts.
TEST(Strings, CollationKeysOrderAsTheLocalizedComparisons) {
    const std::vector<std::string> texts = {
        "", "a", "A", "b", "B", "ä", "Ä", "z", "ab", "a b", "a-b", "Photo 10.jpg", "photo 9.jpg", "写真", "しゃしん",
        "シャシン", "10", "9", std::string(300, 'x') + "a", std::string(300, 'x') + "B", "\xff\xfe", "é", "e\xcc\x81"};
    for (const char* locale : {"en", "ja", "sv", ""}) {
        for (const auto& a : texts) {
            for (const auto& b : texts) {
                SCOPED_TRACE(std::string(locale) + ": \"" + a + "\" / \"" + b + "\"");
                const int byKey = ns::localizedCompareKey(a, locale).compare(ns::localizedCompareKey(b, locale));
                EXPECT_EQ((byKey > 0) - (byKey < 0), ns::localizedCompare(a, b, locale));
                const int byCaselessKey = ns::localizedCaseInsensitiveCompareKey(a, locale).compare(
                    ns::localizedCaseInsensitiveCompareKey(b, locale));
                EXPECT_EQ((byCaselessKey > 0) - (byCaselessKey < 0), ns::localizedCaseInsensitiveCompare(a, b, locale));
            }
        }
    }
}

TEST(Strings, SplitJoinReplace) {
    using V = std::vector<std::string>;
    EXPECT_EQ(ns::componentsSeparatedBy("a,b,,c", ","), (V{"a", "b", "", "c"}));
    EXPECT_EQ(ns::componentsSeparatedBy("", ","), (V{""}));
    EXPECT_EQ(ns::componentsSeparatedBy(",a,", ","), (V{"", "a", ""}));
    EXPECT_EQ(ns::componentsSeparatedBy("a::b", "::"), (V{"a", "b"}));
    EXPECT_EQ(ns::componentsSeparatedBy("abc", ""), (V{"abc"}));
    EXPECT_EQ(ns::componentsSeparatedByCharacters("a b\tc", ns::CharacterSet::whitespaces()),
              (V{"a", "b", "c"}));
    EXPECT_EQ(ns::componentsJoinedBy({"a", "", "c"}, "/"), "a//c");
    EXPECT_EQ(ns::componentsJoinedBy({}, "/"), "");
    EXPECT_EQ(ns::replacingOccurrences("\r\na\r\n\r\n", "\r\n", "\n"), "\na\n\n");
    EXPECT_EQ(ns::replacingOccurrences("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ns::replacingOccurrences("abc", "", "x"), "abc");
}

TEST(CharacterSetTest, SetAlgebra) {
    const ns::CharacterSet abc = ns::CharacterSet::fromString("abcあ");
    EXPECT_TRUE(abc.contains(U'a'));
    EXPECT_TRUE(abc.contains(U'\u3042'));
    EXPECT_FALSE(abc.contains(U'd'));
    const ns::CharacterSet inv = abc.inverted();
    EXPECT_FALSE(inv.contains(U'b'));
    EXPECT_TRUE(inv.contains(U'd'));
    EXPECT_TRUE(inv.contains(U'\U0010FFFF'));
    EXPECT_EQ(inv.inverted(), abc);
    EXPECT_EQ(abc.removing("b").unioned("b"), abc);
    EXPECT_FALSE(abc.removing("b").contains(U'b'));
    EXPECT_TRUE(ns::CharacterSet().inverted().contains(0));
    EXPECT_TRUE(ns::CharacterSet::fromRange(U'a', U'z')
                    .unioned(ns::CharacterSet::fromRange(U'0', U'9'))
                    .contains(U'5'));
    EXPECT_TRUE(ns::CharacterSet::alphanumerics().contains(U'\u65E5'));  // 日
    EXPECT_TRUE(ns::CharacterSet::alphanumerics().contains(U'\u0663'));  // Arabic-Indic three
    EXPECT_FALSE(ns::CharacterSet::alphanumerics().contains(U'_'));
    EXPECT_TRUE(ns::CharacterSet::decimalDigits().contains(U'7'));
    EXPECT_FALSE(ns::CharacterSet::letters().contains(U'7'));
}

}  // namespace
