/*
 * Checks the static helpers of VHCommon against fixed answers: block encryption, percent-encoding,
 * hex text, blank tests, XML child elements and moves between threads. Most tests feed literal
 * input and compare the result at once. The XML tests write or parse a document and read it back
 * through the parser helpers. The thread tests depend on order: a block handed to the main queue
 * runs when the test turns the run loop, and a background block has surely finished once the
 * global queues are drained. Refusals show as an optional without a value.
 */
#include "CloudServiceSDK/CloudService/VHCommon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/xml/XmlDocument.h"

namespace {

ns::Data vhCommonBytes(std::string_view s) {
    return ns::Data(s.begin(), s.end());
}

// Two digits make one byte, so "00ab" gives 0x00 and 0xAB. The bound i + 1 < size drops an odd
// last digit instead of reading past the end, and std::stoi throws if a pair does not start with a
// hex digit.
ns::Data fromHex(std::string_view hex) {
    ns::Data out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

TEST(VHCommonCryptoTest, KnownAnswersAndRoundTrip) {
    // NIST SP 800-38A F.2.1, first block; PKCS#7 adds a whole block of padding after it.
    const std::string nistKey(
        reinterpret_cast<const char*>(fromHex("2b7e151628aed2a6abf7158809cf4f3c").data()), 16);
    // The length must be given: this IV starts with a zero byte, and a string built from the
    // pointer alone would stop there and be empty. The temporary from fromHex lives until the end
    // of the statement, so the pointer is valid while the string copies from it.
    const std::string nistIv(
        reinterpret_cast<const char*>(fromHex("000102030405060708090a0b0c0d0e0f").data()), 16);
    auto nist = VHCommon::crypto(fromHex("6bc1bee22e409f96e93d7e117393172a"), CryptoOperation::Encrypt,
                                 nistKey, nistIv);
    ASSERT_TRUE(nist);
    ASSERT_EQ(nist->size(), 32u);
    // Only the first 16 of the 32 bytes are compared, because the second block is the encrypted
    // padding and is not part of the published answer.
    EXPECT_EQ(ns::Data(nist->begin(), nist->begin() + 16), fromHex("7649abac8119b246cee98e9b12e9197d"));

    // Text key and IV, as the sign-in passes them; a null IV is 16 zero bytes.
    auto withIv = VHCommon::crypto(vhCommonBytes("hello"), CryptoOperation::Encrypt, "0123456789abcdef",
                                   std::string("fedcba9876543210"));
    ASSERT_TRUE(withIv);
    EXPECT_EQ(*withIv, fromHex("7bedceb0655f38941069789f36462091"));
    auto zeroIv =
        VHCommon::crypto(vhCommonBytes("hello"), CryptoOperation::Encrypt, "0123456789abcdef", std::nullopt);
    ASSERT_TRUE(zeroIv);
    EXPECT_EQ(*zeroIv, fromHex("674c7ef38e78cabd9cec9c125823a639"));

    auto back = VHCommon::crypto(*withIv, CryptoOperation::Decrypt, "0123456789abcdef",
                                 std::string("fedcba9876543210"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, vhCommonBytes("hello"));
    // A wrong key shows as bad padding or as other bytes, never as the plain text.
    auto wrong = VHCommon::crypto(*withIv, CryptoOperation::Decrypt, "0123456789abcdeX",
                                  std::string("fedcba9876543210"));
    EXPECT_TRUE(!wrong || *wrong != vhCommonBytes("hello"));
    // Five bytes are no whole number of 16-byte blocks, so decryption gives no value. The key is
    // the valid one used above, which leaves the length as the ground for refusal.
    EXPECT_FALSE(
        VHCommon::crypto(vhCommonBytes("short"), CryptoOperation::Decrypt, "0123456789abcdef", std::nullopt));
}

TEST(VHCommonCryptoTest, RefusesKeysAndIVsThatAreNotSixteenBytes) {
    const std::string key16 = "0123456789abcdef";
    struct Case {
        std::string key;
        std::optional<std::string> iv;
    };
    const Case refused[] = {
        {"", std::nullopt},
        {"0123456789abcde", std::nullopt},             // 15 bytes: never padded with zeros
        {"0123456789abcdef0", std::nullopt},           // 17 bytes: never cut
        {key16, std::string("")},                      // an empty IV is not the null IV
        {key16, std::string("0123456789abcde")},       // 15
        {key16, std::string("0123456789abcdef0123")},  // 20
    };
    for (const auto& c : refused) {
        for (auto op : {CryptoOperation::Encrypt, CryptoOperation::Decrypt}) {
            // The data is two full blocks, so its length is no ground for refusal. Encryption has
            // no padding to check, which pins its refusals on the key or IV. In the message -1
            // marks a null IV and 0 an empty one.
            EXPECT_FALSE(VHCommon::crypto(ns::Data(32, 7), op, c.key, c.iv))
                << c.key.size() << " / " << (c.iv ? static_cast<int>(c.iv->size()) : -1);
        }
    }
    // The rule counts bytes of UTF-8, not characters: five kana and a letter are 16 bytes.
    EXPECT_TRUE(VHCommon::crypto(vhCommonBytes("x"), CryptoOperation::Encrypt,
                                 "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"
                                 "a",
                                 std::nullopt));
}

// A null list and an empty list mean different things: null selects the query set, empty leaves
// all ASCII alone. Encoding works on UTF-8 bytes, so one é (C3 A9) becomes the two escapes %C3%A9.
TEST(VHCommonTest, StringEncodedWithAListAndWithoutOne) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> list;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::string("a"), std::nullopt},
        // Null list: the URL query set; space and "%" are encoded, "/", "?" and "=" stay.
        {std::string("a b%c/d?e=f&g"), std::nullopt, std::string("a%20b%25c/d?e=f&g")},
        {std::string("\xE6\x97\xA5"), std::nullopt, std::string("%E6%97%A5")},
        // A list: its characters and everything outside ASCII are encoded, all else stays,
        // including characters the query set would encode.
        {std::string("a/b c#\"<>"), std::string("/"), std::string("a%2Fb c#\"<>")},
        {std::string("x\xC3\xA9y"), std::string(""), std::string("x%C3%A9y")},
        {std::string("ab"), std::string("ab"), std::string("%61%62")},
        {std::string(""), std::string("a"), std::string("")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VHCommon::stringEncoded(c.text, c.list), c.expected) << c.text.value_or("(null)");
    }
}

TEST(VHCommonTest, HexadecimalStringFromData) {
    EXPECT_FALSE(VHCommon::hexadecimalStringFromData({}));
    EXPECT_EQ(VHCommon::hexadecimalStringFromData({0x00, 0xAB}), std::string("00ab"));
    EXPECT_EQ(VHCommon::hexadecimalStringFromData({0x0F, 0xF0, 0x7E}), std::string("0ff07e"));
}

TEST(VHCommonTest, WhitespaceAndNewlines) {
    EXPECT_TRUE(VHCommon::isWhitespaceAndNewlines(""));
    // The last blank is one character of three bytes, so a check that knew only the ASCII blanks
    // would answer false here.
    EXPECT_TRUE(VHCommon::isWhitespaceAndNewlines(" \t\r\n\xE3\x80\x80"));  // ideographic space
    EXPECT_FALSE(VHCommon::isWhitespaceAndNewlines(" a "));
    EXPECT_FALSE(VHCommon::isVHisMacOSX());
}

TEST(VHCommonXmlTest, ChildElementsWrittenAndReadBack) {
    auto doc = ns::XmlDocument::create("Record", std::string_view("urn:example:storage"));
    ns::XmlNode root = doc.root();
    VHCommon::addChildElementString(root, "title", std::string("a<b>&c"));
    VHCommon::addChildElementString(root, "note", std::nullopt);
    // The smallest 64-bit value is written as a subtraction because 9223372036854775808 alone does
    // not fit a long long, even with a minus sign before it.
    VHCommon::addChildElementInteger(root, "size", -9223372036854775807LL - 1);
    VHCommon::addChildElementInteger(root, "count", 42);

    auto parsed = ns::XmlDocument::parse(doc.serialize());
    ASSERT_TRUE(parsed);
    ns::XmlNode r = parsed->root();
    EXPECT_EQ(r.firstChildElement("title").attribute("type"), std::string("string"));
    EXPECT_EQ(r.firstChildElement("size").attribute("type"), std::string("integer"));
    EXPECT_EQ(r.firstChildElement("size").text(), "-9223372036854775808");

    EXPECT_EQ(VHCommon::parserElementString(r, "title", std::string("dflt")), "a<b>&c");
    EXPECT_EQ(VHCommon::parserElementString(r, "note", std::string("dflt")), "");  // present but empty
    EXPECT_EQ(VHCommon::parserElementString(r, "missing", std::string("dflt")), "dflt");
    EXPECT_EQ(VHCommon::parserElementString(r, "missing", std::nullopt), "");
    EXPECT_EQ(VHCommon::parserElementInteger(r, "size", 5), INT64_MIN);
    EXPECT_EQ(VHCommon::parserElementInteger(r, "count", 5), 42);
    EXPECT_EQ(VHCommon::parserElementInteger(r, "missing", 5), 5);
    // The default covers a missing element only. A child that is present but holds no number reads
    // as 0, not as the 5 passed in.
    EXPECT_EQ(VHCommon::parserElementInteger(r, "title", 5), 0);  // text that is no number
}

TEST(VHCommonXmlTest, ReadsChildrenByLocalNameAndTheFirstOfAName) {
    auto doc = ns::XmlDocument::parse(
        "<foo:Item xmlns:foo=\"urn:example:storage\"><foo:id>  -17xyz</foo:id><foo:id>2</foo:id>"
        "<name>n</name></foo:Item>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(VHCommon::parserElementInteger(doc->root(), "id", 0), -17);
    EXPECT_EQ(VHCommon::parserElementString(doc->root(), "id", std::nullopt), "  -17xyz");
    // This child has no prefix and so lies outside the namespace of its parent, yet it is found,
    // since only the local name counts.
    EXPECT_EQ(VHCommon::parserElementString(doc->root(), "name", std::nullopt), "n");
    // A null element reads as "no child".
    EXPECT_EQ(VHCommon::parserElementString(ns::XmlNode(), "name", std::string("d")), "d");
    EXPECT_EQ(VHCommon::parserElementInteger(ns::XmlNode(), "id", 3), 3);
}

TEST(VHCommonThreadTest, MainThreadHopsNeverRunInlineExceptTheConfirmingOne) {
    ASSERT_TRUE(ns::RunLoop::isMainThread());
    // Both blocks that push into this vector run on the main thread, so it needs no lock. They
    // hold it by reference, so the queued one has to run before the test returns.
    std::vector<int> order;
    VHCommon::runInMainThread([&] { order.push_back(1); });
    EXPECT_TRUE(order.empty());  // queued even on the main thread
    VHCommon::runConfirmInMainThread([&] { order.push_back(2); });
    EXPECT_EQ(order, std::vector<int>{2});  // ran before returning

    // From another thread, runConfirmInMainThread hands the block over to the main queue.
    std::atomic<bool> ranOnMain{false};
    std::thread worker(
        [&] { VHCommon::runConfirmInMainThread([&] { ranOnMain = ns::RunLoop::isMainThread(); }); });
    // The main thread is blocked here and cannot serve its queue. The join returns only because
    // the worker hands its block over without waiting for it; a waiting handover would hang both
    // threads.
    worker.join();
    EXPECT_FALSE(ranOnMain);
    ns::RunLoop::main().runUntil([&] { return ranOnMain.load() && order.size() == 2; }, ns::now() + 30);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(VHCommonThreadTest, RunInBackgroundRunsOffTheMainThread) {
    std::atomic<int> state{0};  // 1 ran on the main thread, 2 ran elsewhere
    VHCommon::runInBackground([&] { state = ns::RunLoop::isMainThread() ? 1 : 2; });
    // The block writes to a local variable by reference, so the queues are drained before the
    // value is read and before the variable goes out of scope.
    ns::dispatch::drainGlobalQueues();
    EXPECT_EQ(state.load(), 2);
    runOnGlobalQueue([&] { state = 3; });
    ns::dispatch::drainGlobalQueues();
    EXPECT_EQ(state.load(), 3);
}

}  // namespace
