#include "tools/emulator/Protocol.h"
#include "tests/support/SourcePaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"
#include "tools/emulator/Brand.h"
#include "tools/emulator/PasswordCipher.h"

namespace {

const std::string kSample = std::string(CC_RESOURCES_DIR) + "/brand-settings.sample.json";

TEST(Protocol, PercentDecodingOfPathSegments) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"demo", "demo"},
        {"a%2Fb%3fc%20d%25", "a/b?c d%"},
        {"%E3%81%82", "\xE3\x81\x82"},
        {"a+b", "a+b"},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"ab%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%00", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(emu::percentDecode(text), expected);
    }
    EXPECT_EQ(emu::pathArgument("/x/account/a%2Fb", "/x/account/"), "a/b");
    EXPECT_EQ(emu::pathArgument("/x/account/a/b", "/x/account/"), std::nullopt);
    EXPECT_EQ(emu::pathArgument("/x/account/", "/x/account/"), std::nullopt);
    EXPECT_EQ(emu::pathArgument("/x/other/a", "/x/account/"), std::nullopt);
}

// Strict UTF-8: every overlong form (a "/" in two, three or four bytes), surrogates and code points
// past U+10FFFF are refused; the shortest forms at each length's edges pass.
TEST(Protocol, StrictUtf8RefusesOverlongFormsSurrogatesAndPastTheLastCodePoint) {
    const std::pair<const char*, bool> cases[] = {
        {"a/\xC2\x80", true},           {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},        {"\xEF\xBF\xBF", true},
        {"\xF0\x90\x80\x80", true},   {"\xF4\x8F\xBF\xBF", true},
        {"\xC0\xAF", false},            {"\xC1\xBF", false},
        {"\xE0\x80\xAF", false},       {"\xE0\x9F\xBF", false},
        {"\xE0\x80\x80", false},       {"\xF0\x80\x80\xAF", false},
        {"\xF0\x8F\xBF\xBF", false},  {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},  {"\xF5\x80\x80\x80", false},
        {"\xE3\x81", false},            {"\x80", false},
    };
    for (const auto& [text, utf8] : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_EQ(emu::isUtf8(text), utf8);
        // A path component of those bytes, percent-coded, is refused alike.
        std::string coded;
        for (unsigned char c : std::string(text)) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            coded += c == '/' ? std::string("_") : std::string(escape);
        }
        EXPECT_EQ(emu::decodePath("/FILE/" + coded).has_value(), utf8);
    }
}

// A decoded path component of kMaxPathPartBytes (8,192) bytes is taken, one of 8,193 refused, as
// clear text, percent-coded or in two-byte characters alike.
TEST(Protocol, APathComponentIsTakenUpToItsBoundExactly) {
    const auto coded = [](const std::string& text) {
        std::string out;
        for (unsigned char c : text) {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
        return out;
    };
    ASSERT_EQ(emu::kMaxPathPartBytes, 8192u);
    std::string twoByte;
    for (int i = 0; i < 4096; ++i) twoByte += "\xC3\xA9";
    const std::pair<std::string, bool> cases[] = {
        {std::string(8192, 'a'), true},
        {std::string(8193, 'a'), false},
        {coded(std::string(8192, 'a')), true},
        {coded(std::string(8193, 'a')), false},
        {coded(twoByte), true},
        {coded(twoByte + "a"), false},
    };
    for (const auto& [part, taken] : cases) {
        SCOPED_TRACE(std::to_string(part.size()) + " bytes sent");
        const auto decoded = emu::decodePath("/FILE/" + part + "/x");
        EXPECT_EQ(decoded.has_value(), taken);
        if (decoded) {
            EXPECT_EQ(decoded->size(), std::string("/FILE/").size() + 8192 + 2);
        }
    }
}

TEST(Protocol, HttpDatesBothWays) {
    const std::pair<std::int64_t, const char*> dates[] = {
        {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
        {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {1709251199, "Thu, 29 Feb 2024 23:59:59 GMT"},
    };
    for (const auto& [seconds, text] : dates) {
        EXPECT_EQ(emu::httpDate(seconds), text);
        EXPECT_EQ(emu::parseHttpDate(text), seconds);
    }
    for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT",
                            "Sun, 6 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                            "Sun, 06 Nov 1994 25:49:37 GMT", "Sun, xx Nov 1994 08:49:37 GMT"}) {
        EXPECT_EQ(emu::parseHttpDate(bad), std::nullopt) << bad;
    }
}

TEST(Protocol, ErrorBodiesKeepCodeUnprefixedAndEscapeText) {
    EXPECT_EQ(
        emu::errorBody("PE007", "Expired <now> & \"then\"", "r-1", {{"JovID", "j&1"}}),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>PE007</Code><Message>Expired &lt;now&gt; "
        "&amp; &quot;then&quot;</Message><RequestId>r-1</RequestId><JovID>j&amp;1</JovID></Error>\n");
    auto response = emu::errorResponse(403, "PE006", "No");
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.headers, (emu::HeaderList{{"Content-Type", "text/xml; charset=utf-8"}}));
    EXPECT_NE(response.body.find("<Code>PE006</Code>"), std::string::npos);
    EXPECT_NE(emu::nextRequestId(), emu::nextRequestId());
}

TEST(Protocol, PasswordChangeCipherMatchesKnownValues) {
    // Reference values from md5sum and the openssl command-line tool.
    EXPECT_EQ(emu::md5Hex("1a2b3c4d"), "1897a69ef451f0991bb85c6e7c35aa31");
    EXPECT_EQ(emu::passwordChangeKey("1a2b3c4d"), "1897a69ef451f099");
    const std::string iv = "Sample16ByteIV!!";
    const std::string cipher = emu::encryptPasswordChange("demo-pass-2024\nnew-pass-2025", "1a2b3c4d", iv);
    std::string hex;
    for (unsigned char c : cipher) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    EXPECT_EQ(hex, "76967f1a3c6f3de5cda2f705590b5fea1a69e6e74e06b6c5cd6a7655ddad2dab");
    EXPECT_EQ(emu::decryptPasswordChange(cipher, "1a2b3c4d", iv), "demo-pass-2024\nnew-pass-2025");
    EXPECT_EQ(emu::decryptPasswordChange(cipher.substr(0, 31), "1a2b3c4d", iv), std::nullopt);
    EXPECT_EQ(emu::decryptPasswordChange(cipher, "1a2b3c4d", "short"), std::nullopt);
}

TEST(Brand, ReadsTheSampleAndRefusesIncompleteFiles) {
    emu::Brand brand = emu::Brand::load(kSample);
    EXPECT_EQ(brand.clientToken.size(), 21u);
    EXPECT_EQ(brand.passwordChangeIV, "Sample16ByteIV!!");
    EXPECT_EQ(brand.protocolNamespace, "urn:example:cloud-storage:protocol");

    testsupport::TempDir dir;
    const std::pair<const char*, const char*> broken[] = {
        {"not json", "{"},
        {"not an object", "[]"},
        {"no token", R"({"protocolNamespace": "n", "passwordChangeIV": "0123456789abcdef"})"},
        {"empty namespace",
         R"({"protocolNamespace": "", "clientToken": "t", "passwordChangeIV": "0123456789abcdef"})"},
        {"short IV", R"({"protocolNamespace": "n", "clientToken": "t", "passwordChangeIV": "0123"})"},
    };
    for (const auto& [what, text] : broken) {
        SCOPED_TRACE(what);
        std::ofstream(dir / "brand.json") << text;
        EXPECT_THROW(emu::Brand::load((dir / "brand.json").string()), std::runtime_error);
    }
    EXPECT_THROW(emu::Brand::load((dir / "missing.json").string()), std::runtime_error);
}

TEST(Brand, TheEnvironmentNamesTheDefaultFile) {
    const char* saved = std::getenv("CC_BRAND_SETTINGS");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    testsupport::TempDir dir;
    std::ofstream(dir / "brand.json")
        << R"({"protocolNamespace": "urn:other", "clientToken": "abc", "passwordChangeIV": "0123456789abcdef"})";
    setenv("CC_BRAND_SETTINGS", (dir / "brand.json").c_str(), 1);
    EXPECT_EQ(emu::Brand::defaultFile(), (dir / "brand.json").string());
    EXPECT_EQ(emu::Brand::loadDefault().protocolNamespace, "urn:other");
    setenv("CC_BRAND_SETTINGS", "", 1);
    EXPECT_EQ(emu::Brand::loadDefault().clientToken, emu::Brand::load(kSample).clientToken);
    if (before) {
        setenv("CC_BRAND_SETTINGS", before->c_str(), 1);
    } else {
        unsetenv("CC_BRAND_SETTINGS");
    }
}

}  // namespace
