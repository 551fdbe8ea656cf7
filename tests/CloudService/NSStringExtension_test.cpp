#include "CloudServiceSDK/CloudService/NSStringExtension.h"

#include <gtest/gtest.h>

namespace {

TEST(StringDigestTest, MD5OfAsciiOnly) {
    EXPECT_EQ(MD5DigestString(std::string_view("ab")), std::string("187ef4436122d1cc2f40dc2b92f0eba0"));
    EXPECT_EQ(MD5DigestString(std::string_view("")), std::string("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_FALSE(MD5DigestString(std::string_view("caf\xC3\xA9")));
}

TEST(StringPercentCodingTest, UrlEncoded) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b/c", "a%20b%2Fc"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "%E6%97%A5%E6%9C%AC"},
        {"!#$%&'()*+,/:;=?@[] ", "%21%23%24%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D%20"},
        // Only the list and non-ASCII are encoded: other ASCII stays, even outside the query set.
        {"\"<>{}|\\^`", "\"<>{}|\\^`"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(urlEncoded(in), out) << in;
}

TEST(StringPercentCodingTest, UrlDecoded) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a%20b%2fc", std::string("a b/c")},
        {"%E6%97%A5", std::string("\xE6\x97\xA5")},
        {"a+b", std::string("a+b")},
        {"plain", std::string("plain")},
        {"%zz", std::nullopt},
        {"50%", std::nullopt},
        {"%E6%97", std::nullopt},  // not whole UTF-8
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(urlDecoded(in), out) << in;
}

TEST(StringPercentCodingTest, CookieValues) {
    EXPECT_EQ(encodedCookieValue("a b;c=d%e\xC3\xA9"), "a%20b;c=d%25e%C3%A9");
    EXPECT_EQ(decodedCookieValue("a+b%20c"), std::string("a b c"));
    // Escapes are removed first, so an escaped "+" also becomes a space.
    EXPECT_EQ(decodedCookieValue("1%2B1"), std::string("1 1"));
    EXPECT_FALSE(decodedCookieValue("%g0"));
    const std::string value = "name=\xE5\x80\xA4; path=/a b";
    EXPECT_EQ(decodedCookieValue(encodedCookieValue(value)), value);
}

}  // namespace
