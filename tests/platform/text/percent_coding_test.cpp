#include <gtest/gtest.h>

#include "platform/foundation/PercentCoding.h"

namespace {

using CS = ns::CharacterSet;

// The printable ASCII characters each URL set leaves out (besides all controls, the space
// and every character outside ASCII).
TEST(PercentCoding, PredefinedUrlSetsOnTheirEdgeCharacters) {
    struct Case {
        const char* name;
        const CS& set;
        std::string excluded;
    } cases[] = {
        {"query", CS::URLQueryAllowed(), "\"#%<>[\\]^`{|}"},
        {"fragment", CS::URLFragmentAllowed(), "\"#%<>[\\]^`{|}"},
        {"path", CS::URLPathAllowed(), "\"#%;<>?[\\]^`{|}"},
        {"host", CS::URLHostAllowed(), "\"#%/<>?@\\^`{|}"},
        {"user", CS::URLUserAllowed(), "\"#%/:<>?@[\\]^`{|}"},
        {"password", CS::URLPasswordAllowed(), "\"#%/:<>?@[\\]^`{|}"},
    };
    for (const auto& c : cases) {
        for (char32_t ch = 0x21; ch < 0x7F; ++ch) {
            const bool excluded = c.excluded.find(static_cast<char>(ch)) != std::string::npos;
            EXPECT_EQ(c.set.contains(ch), !excluded) << c.name << " '" << static_cast<char>(ch) << "'";
        }
        EXPECT_FALSE(c.set.contains(U' ')) << c.name;
        EXPECT_FALSE(c.set.contains(U'\n')) << c.name;
        EXPECT_FALSE(c.set.contains(0x7F)) << c.name;
        EXPECT_FALSE(c.set.contains(U'\u00E9')) << c.name;
    }
}

TEST(PercentCoding, EncodesUtf8BytesWithUpperCaseHex) {
    const CS unreserved = CS::alphanumerics().removing(CS::fromRange(0x80, 0x10FFFF)).unioned("-._~");
    struct Case {
        std::string text;
        const CS& allowed;
        std::string encoded;
    } cases[] = {
        {"a b/c?d=e&f#g%", CS::URLQueryAllowed(), "a%20b/c?d=e&f%23g%25"},
        {"a b/c?d;e", CS::URLPathAllowed(), "a%20b/c%3Fd%3Be"},
        {"user@host:8080", CS::URLUserAllowed(), "user%40host%3A8080"},
        {"[::1]:80", CS::URLHostAllowed(), "[::1]:80"},
        {"マイ", CS::URLQueryAllowed(), "%E3%83%9E%E3%82%A4"},
        {"😀", CS::URLQueryAllowed(), "%F0%9F%98%80"},
        {"日", CS::alphanumerics(), "日"},  // allowed non-ASCII stays
        {"a+b/c", unreserved, "a%2Bb%2Fc"},
        {"\xFFz", CS::URLQueryAllowed(), "%FFz"},  // an invalid byte is escaped on its own
        {"", CS::URLQueryAllowed(), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::percentEncode(c.text, c.allowed), c.encoded) << c.text;

    // "Everything but these characters" sets, as callers build them from a character list.
    const CS allBut = CS::fromString(":/?-=.").unioned(CS::fromRange(0x80, 0x10FFFF)).inverted();
    EXPECT_EQ(ns::percentEncode("/FILE/a.jpg?thumbnail=50x50", allBut),
              "%2FFILE%2Fa%2Ejpg%3Fthumbnail%3D50x50");
}

TEST(PercentCoding, DecodingRejectsMalformedEscapesAndInvalidUtf8) {
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    } cases[] = {
        {"a%20b", "a b"},
        {"%e3%83%9e", "マ"},  // lower-case hex is accepted
        {"%E3%83%9E%E3%82%A4", "マイ"},
        {"a+b", "a+b"},
        {"100%", std::nullopt},
        {"%2", std::nullopt},
        {"%G0", std::nullopt},
        {"%%41", std::nullopt},
        {"%FF", std::nullopt},        // not UTF-8
        {"%E3%83", std::nullopt},     // truncated sequence
        {"%C0%AF", std::nullopt},     // overlong
        {"%ED%A0%80", std::nullopt},  // a surrogate
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::percentDecode(c.text), c.decoded) << c.text;
}

TEST(PercentCoding, RoundTrip) {
    const std::string text = "/SHAREFOLDER/共有 100%/a+b?c#d";
    for (const CS* set : {&CS::URLQueryAllowed(), &CS::URLPathAllowed(), &CS::URLUserAllowed()}) {
        EXPECT_EQ(ns::percentDecode(ns::percentEncode(text, *set)), text);
    }
}

}  // namespace
