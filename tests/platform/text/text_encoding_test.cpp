#include <gtest/gtest.h>

#include "platform/foundation/TextEncoding.h"

namespace {

// Kanji, a half-width kana, an NEC special (①), the fullwidth tilde and an IBM
// extension kanji (髙) of Windows' Shift-JIS, and a backslash (not a yen sign) at 0x5C.
const std::string kSjisBytes = "\x93\xFA\x96\x7B\x8C\xEA\xB1\x87\x40\x81\x60\xFB\xFC\x5C";
const std::string kSjisText = "日本語ｱ①～髙\\";

TEST(TextEncoding, ShiftJisDecodesWindowsVariant) {
    EXPECT_EQ(ns::decodeShiftJIS(kSjisBytes), kSjisText);
    EXPECT_EQ(ns::decodeShiftJIS("plain ascii"), "plain ascii");
    EXPECT_EQ(ns::decodeShiftJIS(""), "");
    for (const char* bad : {"\x93", "abc\x81", "\x85\x40", "\x93\xFA\xFF"}) {
        EXPECT_EQ(ns::decodeShiftJIS(bad), std::nullopt) << ::testing::PrintToString(std::string(bad));
    }
    EXPECT_EQ(ns::encodeText(kSjisText, "Shift_JIS"), kSjisBytes);
}

TEST(TextEncoding, ValidatesUtf8) {
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"ascii", true},
        {kSjisText, true},
        {"😀", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xED\xA0\x80", false},      // surrogate
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong
        {"\xE3\x81", false},          // truncated
        {"\x80", false},              // lone continuation
        {"\xFE", false},
        {kSjisBytes, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns::isValidUTF8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

TEST(TextEncoding, DecodesNamedCharsets) {
    struct Case {
        std::string bytes;
        std::string charset;
        std::optional<std::string> text;
    } cases[] = {
        {"café", "UTF-8", "café"},
        {"\xEF\xBB\xBFxyz", "utf8", "xyz"},  // the byte-order mark goes
        {"café", "", "café"},
        {"caf\xE9", "UTF-8", std::nullopt},
        {"caf\xE9", "ISO-8859-1", "café"},
        {"caf\xE9", "latin1", "café"},
        {kSjisBytes, "shift_jis", kSjisText},
        {kSjisBytes, "SJIS", kSjisText},
        {kSjisBytes, "CP932", kSjisText},
        {kSjisBytes, "Windows-31J", kSjisText},
        {"\xC6\xFC\xCB\xDC\xB8\xEC", "EUC-JP", "日本語"},
        {"\xC6\xFC\xCB", "EUC-JP", std::nullopt},
        {std::string("\xFF\xFE\x61\0\x42\x30", 6), "UTF-16", "aあ"},
        {std::string("\0a", 2), "UTF-16", "a"},
        {"a\x80", "US-ASCII", std::nullopt},
        {"abc", "no-such-charset", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::decodeText(c.bytes, c.charset), c.text)
            << c.charset << " " << ::testing::PrintToString(c.bytes);
    }
    const ns::Data data = {0x93, 0xFA};
    EXPECT_EQ(ns::decodeText(data, "Shift_JIS"), "日");
    EXPECT_EQ(ns::encodeText("😀", "Shift_JIS"), std::nullopt);  // no emoji in Shift-JIS
    EXPECT_EQ(ns::encodeText("\xFF", "UTF-8"), std::nullopt);
}

}  // namespace
