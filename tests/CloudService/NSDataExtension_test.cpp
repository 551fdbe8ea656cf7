#include "CloudServiceSDK/CloudService/NSDataExtension.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ns::Data bytes(std::string_view s) {
    return ns::Data(s.begin(), s.end());
}

ns::Data counting(std::size_t n) {
    ns::Data d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i);
    return d;
}

// Base64 of the bytes 0, 1, 2 ... 56: exactly one line.
const std::string kLine57 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4";

TEST(Base64EncodeTest, LinesOfSeventySixCharactersBrokenByCRLF) {
    struct Case {
        ns::Data data;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {bytes("f"), "Zg=="},
        {bytes("fo"), "Zm8="},
        {bytes("foo"), "Zm9v"},
        {{0xFB, 0xFF}, "+/8="},
        // 57 bytes fill a line exactly: the text ends with CR LF.
        {counting(57), kLine57 + "\r\n"},
        // 58 bytes: a full line, CR LF, then two characters and two "=".
        {counting(58), kLine57 + "\r\nOQ=="},
        // 56 bytes: the "=" is the 76th character and the last one, so no CR LF follows it.
        {counting(56), kLine57.substr(0, 75) + "="},
        {counting(114),
         kLine57 + "\r\nOTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringEncodedWithBase64(c.data), c.expected) << c.data.size() << " bytes";
    }
}

TEST(Base64DecodeTest, SkipsOtherCharactersAndStopsAtPadding) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Zm9v", "foo"},
        {"Zm9v\r\nYmFy", "foobar"},  // line breaks are skipped
        {"Z m\t9-v!", "foo"},        // so is anything outside the alphabet
        {"Zg==Zm9v", "f"},           // the first "=" ends the text
        {"Zm8=\r\n", "fo"},
        {"Zm8", "fo"},  // 18 bits: two whole bytes
        {"Z", ""},      // 6 bits fill no byte
        {"+/8=", "\xFB\xFF"},
    };
    for (const auto& c : cases) {
        auto out = dataWithBase64String(c.text);
        ASSERT_TRUE(out) << c.text;
        EXPECT_EQ(*out, bytes(c.expected)) << c.text;
    }
}

TEST(Base64DecodeTest, LengthNonAsciiAndRoundTrip) {
    EXPECT_EQ(dataWithBase64CString("Zm9vYmFy", 4), bytes("foo"));
    EXPECT_TRUE(dataWithBase64CString("Zm9v", 0).empty());
    EXPECT_TRUE(dataWithBase64CString("Zm9v", -3).empty());
    EXPECT_TRUE(dataWithBase64CString(nullptr, 4).empty());
    EXPECT_FALSE(dataWithBase64String("Zm9v\xC3\xA9"));

    const ns::Data big = counting(1000);
    auto back = dataWithBase64String(stringEncodedWithBase64(big));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, big);
}

TEST(Base64AlphabetTest, IndexOfCharacters) {
    const std::pair<char, int> cases[] = {{'A', 0},  {'Z', 25}, {'a', 26},    {'z', 51},
                                          {'0', 52}, {'9', 61}, {'+', 62},    {'/', 63},
                                          {'=', -1}, {'-', -1}, {'\x80', -1}, {'\0', -1}};
    for (const auto& [c, index] : cases) EXPECT_EQ(indexOfBase64Char(c), index) << static_cast<int>(c);
}

TEST(DataDigestTest, MD5DigestString) {
    EXPECT_EQ(MD5DigestString(ns::Data{}), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5DigestString(bytes("ab")), "187ef4436122d1cc2f40dc2b92f0eba0");
    EXPECT_EQ(MD5DigestString(ns::Data{0xC3, 0xA9}), MD5DigestString(bytes("\xC3\xA9")));  // any bytes
}

}  // namespace
