// The text rules of the memo editors: the file-name field's limit with its ".txt" completion,
// the body's limit, the insertion in front of a selection and the inserted date and time.
#include <gtest/gtest.h>

#include <regex>

#include "Classes/memo/MemoEditRules.h"

namespace {

using memo::acceptsWholeEdit;
using memo::completedMemoName;
using memo::insertingBeforeSelection;
using memo::kMemoBodyLimit;
using memo::kMemoNameLimit;
using memo::limitMemoNameEdit;
using memo::memoDateTimeText;
using memo::memoInsertedDate;
using memo::memoInsertedTime;
using memo::NameEdit;

// Counts UTF-16 units, the measure of both limits. Byte length would differ: a kana is one unit
// but three UTF-8 bytes.
std::size_t units(const std::string& text) { return ns::utf16Length(text); }

TEST(MemoEditRulesTest, TheNameFieldCompletesWithTxtAndCutsWhatDoesNotFit) {
    const std::string a300(300, 'a');
    // A range is a location and a length. When an edit is refused, replaced holds the whole new
    // text of the field, or nothing if the field stays as it was.
    struct Case {
        const char* what;
        std::string text;
        ns::Range range;
        std::string replacement;
        bool accept;
        std::optional<std::string> replaced;
    };
    const std::string b196(196, 'b');
    // The limit of 200 includes the extension. A plain name may have 196 units, since 196 + 4 =
    // 200. With "a.txt" the paste is cut to 195 letters: 1 + 195 + 4 = 200. The last case reaches
    // 199 and already ends in .TXT, so nothing is added to it.
    const Case cases[] = {
        {"typing within the limit", "memo", {4, 0}, "x", true, std::nullopt},
        {"a deletion above the limit", std::string(250, 'c'), {0, 1}, "", true, std::nullopt},
        {"a paste into an empty field leaves room for .txt", "", {0, 0}, a300, false, std::string(196, 'a')},
        {"a paste in front of the extension", "a.txt", {1, 0}, a300, false, "a" + std::string(195, 'a') + ".txt"},
        {"a name of 196 takes no further letter", b196, {196, 0}, "z", false, std::nullopt},
        {"a name ending in .TXT may use all 200", std::string(195, 'd') + ".TX", {198, 0}, "T", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NameEdit edit = limitMemoNameEdit(c.text, c.range, c.replacement);
        EXPECT_EQ(edit.accept, c.accept);
        EXPECT_EQ(edit.replacedName, c.replaced);
        if (edit.replacedName) {
            // Checks the name as it will be saved, with the extension, not just the text in the
            // field.
            EXPECT_LE(units(completedMemoName(*edit.replacedName)), kMemoNameLimit);
        }
    }
}

TEST(MemoEditRulesTest, CutsNeverSplitASurrogatePair) {
    // 150 clefs are 300 units: the cut ends on a whole character.
    std::string clefs;
    // Four UTF-8 bytes for one character outside the basic plane, which takes two UTF-16 units.
    for (int i = 0; i < 150; ++i) clefs += "\xF0\x9D\x84\x9E";
    const NameEdit edit = limitMemoNameEdit("", {0, 0}, clefs);
    ASSERT_TRUE(edit.replacedName);
    // 196 units hold 98 clefs of two units, which are 98 * 4 = 392 bytes of the original string.
    EXPECT_EQ(units(*edit.replacedName), 196u);
    EXPECT_EQ(*edit.replacedName, clefs.substr(0, 98 * 4));
    EXPECT_EQ(ns::fromUtf16(ns::toUtf16(*edit.replacedName)), *edit.replacedName);
}

// The extension is recognised in either case and kept as typed. Another extension does not count,
// so "memo.md" still gets .txt behind it.
TEST(MemoEditRulesTest, TheCompletedNameGetsOneExtension) {
    EXPECT_EQ(completedMemoName("memo"), "memo.txt");
    EXPECT_EQ(completedMemoName("memo.TXT"), "memo.TXT");
    EXPECT_EQ(completedMemoName("memo.md"), "memo.md.txt");
}

TEST(MemoEditRulesTest, TheBodyRefusesAnEditPastItsLimitWhole) {
    const std::string full(kMemoBodyLimit, 'x');
    // What counts is the length after the edit: one more unit on a full body is too many, while
    // replacing one unit by one leaves it at the limit.
    EXPECT_FALSE(acceptsWholeEdit(full, {kMemoBodyLimit, 0}, "y", kMemoBodyLimit));
    EXPECT_TRUE(acceptsWholeEdit(full, {0, 1}, "y", kMemoBodyLimit));
    EXPECT_TRUE(acceptsWholeEdit(full, {0, 5}, "", kMemoBodyLimit));
    // 99,998 + 3 = 100,001, so all of "abc" is refused, although two of its letters would fit.
    EXPECT_FALSE(acceptsWholeEdit(std::string(kMemoBodyLimit - 2, 'x'), {0, 0}, "abc", kMemoBodyLimit));
    // Units, not bytes: 100000 Japanese characters fit.
    std::string kana;
    // Builds 99,999 characters; the edit below adds the last one.
    for (std::size_t i = 0; i < kMemoBodyLimit - 1; ++i) kana += "\xE3\x81\x82";
    EXPECT_TRUE(acceptsWholeEdit(kana, {kMemoBodyLimit - 1, 0}, "\xE3\x81\x82", kMemoBodyLimit));
    // A deletion above the limit (an opened memo may be that long) goes through.
    EXPECT_TRUE(acceptsWholeEdit(full + "zz", {0, 1}, "", kMemoBodyLimit));
}

TEST(MemoEditRulesTest, InsertionGoesInFrontOfTheSelectionWithTheCaretAfterIt) {
    std::size_t caret = 0;
    // The range {6, 5} covers "world", which is kept and not replaced. The caret ends at 6 + 4 =
    // 10, right behind the inserted text.
    EXPECT_EQ(insertingBeforeSelection("hello world", {6, 5}, "big ", caret), "hello big world");
    EXPECT_EQ(caret, 10u);
    EXPECT_EQ(insertingBeforeSelection("", {0, 0}, "x", caret), "x");
    EXPECT_EQ(caret, 1u);
    // A selection past the end inserts at the end.
    EXPECT_EQ(insertingBeforeSelection("ab", {9, 0}, "c", caret), "abc");
    EXPECT_EQ(caret, 3u);
}

TEST(MemoEditRulesTest, TheInsertedDateEndsInABlankAndTheTimeHasNone) {
    const ns::Date date(1704164645.0);  // 2024-01-02 03:04:05 UTC
    const std::string whole = memoDateTimeText(date);
    // Tests the shape and not the digits, so the result does not depend on the time zone used for
    // formatting.
    EXPECT_TRUE(std::regex_match(whole, std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"))) << whole;
    const std::string day = memoInsertedDate(date);
    const std::string time = memoInsertedTime(date);
    // Ten characters of date and one blank, then eight of time. The blank belongs to the date, so
    // the two inserted one after the other read like the full text.
    EXPECT_EQ(units(day), 11u);
    EXPECT_EQ(day.back(), ' ');
    EXPECT_EQ(units(time), 8u);
    EXPECT_EQ(day + time, whole);
}

}  // namespace
