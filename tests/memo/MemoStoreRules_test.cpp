// The memo store's names and bodies, without a server.
#include <gtest/gtest.h>

#include "Classes/memo/MemoBinderStore.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "CloudServiceSDK/CloudService/Path.h"
#include "platform/foundation/NSString.h"
#include "platform/security/Digest.h"

namespace {

// Checks the memo store's pure text rules with fixed inputs and no server: unique names, body line
// endings, slash runs, the cut of name text and the display name read back from a path. The cases
// share no state, so their order is free; this helper turns body data into a string for exact byte
// comparison.
std::string bytes(const ns::Data& data) {
    return std::string(data.begin(), data.end());
}

TEST(MemoStoreRules, UniqueNameIsPrefixAndUpperCaseDigestOfSeedTimeAndClientWord) {
    // The name digests a time in whole seconds, so the clock is read on both sides of the call: if
    // the second turns in between, one of the two readings still matches.
    const std::string before = Path::dateStringWithFormat("yyyyMMddHHmmss");
    const std::string name = makeUniqueFileName("mem", "install-1");
    const std::string after = Path::dateStringWithFormat("yyyyMMddHHmmss");
    // 3 characters of prefix plus the 32 hex digits of an MD5.
    ASSERT_EQ(name.size(), 35u);
    const std::string word = BrandSettings::shared()->deviceIdClientWord();
    auto expected = [&](const std::string& time) {
        return "mem" + ns::uppercase(ns::md5Hex("install-1 " + time + " " + word));
    };
    EXPECT_TRUE(name == expected(before) || name == expected(after)) << name;
    EXPECT_EQ(name.substr(3).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(MemoStoreRules, BodiesWriteEveryLineFeedAsCarriageReturnLineFeed) {
    EXPECT_EQ(bytes(textDataFromString("a\nb")), "a\r\nb");
    // A carriage return already there is kept and not paired up, so CR LF comes out as CR CR LF.
    EXPECT_EQ(bytes(textDataFromString("a\r\nb")), "a\r\r\nb");
    EXPECT_EQ(bytes(textDataFromString("\n\n")), "\r\n\r\n");
    EXPECT_EQ(bytes(textDataFromString("議事録")), "議事録");
}

TEST(MemoStoreRules, SlashRunsCollapse) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"a//b", "a/b"}, {"///", "/"}, {"a/b/", "a/b/"}, {"//a///b//", "/a/b/"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(collapseDuplicateSlashes(in), out) << in;
}

TEST(MemoStoreRules, NameTextIsCutToTwoHundredFiftySixUnitsAndNeverSplitsAPair) {
    const std::string long300(300, 'x');
    EXPECT_EQ(nameTextPart(long300), std::string(256, 'x'));
    EXPECT_EQ(nameTextPart(std::string(256, 'y')), std::string(256, 'y'));
    // A pair at units 255 and 256: cut before it.
    const std::string pair = std::string(255, 'z') + "😀" + "tail";
    // The emoji takes two UTF-16 units; keeping 256 would leave half of it, so 255 remain.
    EXPECT_EQ(nameTextPart(pair), std::string(255, 'z'));
}

TEST(MemoStoreRules, DisplayTextIsTheDecodedRestAfterTheId) {
    const std::string id = "mem" + std::string(32, 'A');
    EXPECT_EQ(memoDisplayNameFromPath(id), "");
    // A path shorter than the 35-character id gives an empty text.
    EXPECT_EQ(memoDisplayNameFromPath(id.substr(0, 20)), "");
    EXPECT_EQ(memoDisplayNameFromPath(id + "a%20b%E8%AD%B0"), "a b議");
}

}  // namespace
