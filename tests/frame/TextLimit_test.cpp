// The editors' input limit: what an edit does to a text at, below and above the limit, with
// surrogate pairs at the cut, and the field and text-view helpers with a paste.
#include <gtest/gtest.h>

#include "Classes/frame/TextLimit.h"
#include "platform/uikit/controls/TextField.h"
#include "platform/uikit/controls/TextView.h"

namespace {

// In UTF-8 it takes four bytes, so the cases also tell unit counting from byte counting: 28
// letters and this character make 30 units but 32 bytes.
const std::string kTextLimitEmoji = "\xF0\x9F\x98\x80";  // two UTF-16 units

TEST(TextLimit, DecidesEditsByTheNewLength) {
    struct Case {
        const char* name;
        std::string text;
        // Start and length in the text before the edit.
        ns::Range range;
        std::string replacement;
        bool accept;
        // With accept false, a value here is the whole text to use instead; nullopt means that the
        // text stays as it was.
        std::optional<std::string> replaced;
    };
    const std::string full(30, 'a');
    // For "replacing a selection", 30 units less the 2 selected leave room for 2, so "xyz" is cut
    // to "xy" between the 10 letters before and the 18 after. For "back to the limit", 31 less 1
    // is already 30, so nothing of the paste fits and the deletion alone is the result.
    const Case cases[] = {
        {"fits", "abc", {3, 0}, "de", true, std::nullopt},
        {"up to the limit", std::string(28, 'a'), {28, 0}, "bc", true, std::nullopt},
        {"shorter", full, {0, 5}, "", true, std::nullopt},
        {"same length at the limit", full, {0, 1}, "b", true, std::nullopt},
        {"cut to the room left", std::string(28, 'a'), {28, 0}, "bcd", false, std::string(28, 'a') + "bc"},
        {"typing into a full text", full, {30, 0}, "b", false, std::nullopt},
        {"replacing a selection",
         full,
         {10, 2},
         "xyz",
         false,
         std::string(10, 'a') + "xy" + std::string(18, 'a')},
        {"never half a pair", std::string(29, 'a'), {29, 0}, kTextLimitEmoji, false, std::nullopt},
        {"a pair that fits",
         std::string(28, 'a'),
         {28, 0},
         kTextLimitEmoji + "b",
         false,
         std::string(28, 'a') + kTextLimitEmoji},
        {"a pair cut after the first",
         std::string(27, 'a'),
         {27, 0},
         "b" + kTextLimitEmoji + kTextLimitEmoji,
         false,
         std::string(27, 'a') + "b" + kTextLimitEmoji},
        {"a range past the end is clamped", "abc", {10, 5}, "d", true, std::nullopt},
        // A text already above the limit (a stored record): shorter goes through, nothing longer
        // or of the same length does, a deletion with a paste keeps only the deletion when that fits.
        {"above the limit, shorter", std::string(35, 'a'), {0, 2}, "b", true, std::nullopt},
        {"above the limit, same length", std::string(35, 'a'), {0, 1}, "b", false, std::nullopt},
        {"above the limit, still too long", std::string(35, 'a'), {0, 1}, "bb", false, std::nullopt},
        {"back to the limit", std::string(31, 'a'), {0, 1}, "bb", false, std::string(30, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = TextLimit::limitEdit(c.text, c.range, c.replacement, 30);
        EXPECT_EQ(edit.accept, c.accept);
        EXPECT_EQ(edit.replacedText, c.replaced);
    }
}

TEST(TextLimit, FieldsAndViewsTakeTheCutText) {
    ui::TextField field;
    field.setText("ab");
    // The field holds 2 of 5 units, so three of the ten letters fit. The helper writes the cut
    // text into the field itself and answers false, so that the full paste is not applied on top.
    EXPECT_FALSE(TextLimit::shouldChange(field, {2, 0}, std::string(10, 'c'), 5));
    EXPECT_EQ(field.text(), "abccc");
    EXPECT_FALSE(TextLimit::shouldChange(field, {5, 0}, "d", 5));
    EXPECT_EQ(field.text(), "abccc");
    EXPECT_TRUE(TextLimit::shouldChange(field, {0, 1}, "", 5));

    ui::TextView view;
    view.setText("");
    // After "xy" one unit is left and the pair needs two. The cut ends there: the "z" behind the
    // pair is not moved up, though it would fit.
    EXPECT_FALSE(TextLimit::shouldChange(view, {0, 0}, "xy" + kTextLimitEmoji + "z", 3));
    EXPECT_EQ(view.text(), "xy");
    EXPECT_TRUE(TextLimit::shouldChange(view, {1, 0}, "q", 3));
}

// In "abc" with the emoji, the fourth unit would be half of the pair, so three units remain; in
// "ab" with the emoji and "c", the pair ends exactly at four and is kept.
TEST(TextLimit, PrefixKeepsTheFirstUnitsAndNeverHalfAPair) {
    const struct {
        std::string text;
        std::size_t limit;
        std::string prefix;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"abcd", 4, "abcd"},
        {"", 4, ""},
        {"abc" + kTextLimitEmoji, 4, "abc"},
        {"ab" + kTextLimitEmoji + "c", 4, "ab" + kTextLimitEmoji},
        {kTextLimitEmoji, 1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextLimit::prefix(c.text, c.limit), c.prefix) << c.text << " / " << c.limit;
}

}  // namespace
