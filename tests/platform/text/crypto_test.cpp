#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>

#include "platform/security/Base64.h"
#include "platform/security/Cipher.h"
#include "platform/security/Digest.h"
#include "platform/security/HostInfo.h"
#include "platform/security/Random.h"
#include "platform/security/UUID.h"
#include "tests/support/TempDir.h"

namespace {

ns::Data fromHex(std::string_view hex) {
    ns::Data out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string toHex(const ns::Data& d) {
    return ns::hexString(d.data(), d.size());
}

TEST(MD5Test, KnownVectorsOfRfc1321) {
    struct Case {
        std::string text, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::md5Hex(c.text), c.digest) << c.text;
        // The same text fed in uneven pieces.
        ns::MD5 md5;
        for (std::size_t i = 0; i < c.text.size(); i += 7) md5.update(std::string_view(c.text).substr(i, 7));
        EXPECT_EQ(md5.finalHex(), c.digest) << c.text;
        // After final the object starts over.
        md5.update(c.text);
        EXPECT_EQ(md5.finalHex(), c.digest) << c.text;
    }
    EXPECT_EQ(ns::md5Hex(ns::Data{'a', 'b', 'c'}), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Test, FilesAreDigestedInPieces) {
    testsupport::TempDir dir;
    std::string content;
    for (int i = 0; i < 200'000; ++i) content.push_back(static_cast<char>(i * 31 % 251));
    std::ofstream(dir / "big.bin", std::ios::binary) << content;
    std::ofstream(dir / "empty.bin", std::ios::binary);
    EXPECT_EQ(ns::md5HexOfFile((dir / "big.bin").string()), ns::md5Hex(content));
    EXPECT_EQ(ns::md5HexOfFile((dir / "empty.bin").string()), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(ns::md5HexOfFile((dir / "missing.bin").string()), std::nullopt);
}

// CBC-AES128 vector of NIST SP 800-38A (F.2.1); the fifth block is the PKCS#7 padding.
const ns::Data kKey = fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const ns::Data kIv = fromHex("000102030405060708090a0b0c0d0e0f");
const ns::Data kPlain = fromHex(
    "6bc1bee22e409f96e93d7e117393172a"
    "ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710");
const std::string kCipherHex =
    "7649abac8119b246cee98e9b12e9197d"
    "5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e22229516"
    "3ff1caa1681fac09120eca307586e1a7";

TEST(AESTest, KnownAnswerAndRoundTrip) {
    const auto cipher = ns::aes128CbcEncrypt(kPlain, kKey, kIv);
    ASSERT_TRUE(cipher.has_value());
    ASSERT_EQ(cipher->size(), 80u);
    EXPECT_EQ(toHex(*cipher).substr(0, 128), kCipherHex);
    EXPECT_EQ(ns::aes128CbcDecrypt(*cipher, kKey, kIv), kPlain);

    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        const std::string plain(n, 'p');
        const auto c = ns::aes128CbcEncrypt(plain, ns::bytesOf(kKey), ns::bytesOf(kIv));
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->size(), (n / 16 + 1) * 16) << n;
        const auto back = ns::aes128CbcDecrypt(*c, kKey, kIv);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(std::string(back->begin(), back->end()), plain);
    }
}

TEST(AESTest, RefusesKeysAndIvsThatAreNotSixteenBytes) {
    // Heap buffers of the exact size, so that reading past them would be caught.
    for (std::size_t size : {0u, 15u, 17u, 32u}) {
        const ns::Data odd(size, 0x41);
        EXPECT_EQ(ns::aes128CbcEncrypt(kPlain, odd, kIv), std::nullopt) << size;
        EXPECT_EQ(ns::aes128CbcEncrypt(kPlain, kKey, odd), std::nullopt) << size;
        EXPECT_EQ(ns::aes128CbcDecrypt(fromHex(kCipherHex), odd, kIv), std::nullopt) << size;
        EXPECT_EQ(ns::aes128CbcDecrypt(fromHex(kCipherHex), kKey, odd), std::nullopt) << size;
    }
}

TEST(AESTest, WrongPaddingOrLengthFailsToDecrypt) {
    // One block whose plain text is "ABCDEFGHIJKLMNO" followed by the pad byte 0x01. Changing
    // the IV changes the plain text byte for byte, so each case below sets its last bytes.
    const auto cipher = ns::aes128CbcEncrypt("ABCDEFGHIJKLMNO", ns::bytesOf(kKey), ns::bytesOf(kIv));
    ASSERT_TRUE(cipher.has_value());
    ASSERT_EQ(cipher->size(), 16u);
    for (std::uint8_t lastPlainByte : {0x00, 0x02, 0x11, 0xFF}) {
        ns::Data iv = kIv;
        iv[15] ^= static_cast<std::uint8_t>(0x01 ^ lastPlainByte);
        EXPECT_EQ(ns::aes128CbcDecrypt(*cipher, kKey, iv), std::nullopt) << int(lastPlainByte);
    }
    ns::Data iv = kIv;
    iv[0] ^= 'A' ^ 'Z';  // still valid padding: only the text changes
    const auto changed = ns::aes128CbcDecrypt(*cipher, kKey, iv);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(std::string(changed->begin(), changed->end()), "ZBCDEFGHIJKLMNO");

    EXPECT_EQ(ns::aes128CbcDecrypt(ns::Data(), kKey, kIv), std::nullopt);
    EXPECT_EQ(ns::aes128CbcDecrypt(ns::Data(15, 0), kKey, kIv), std::nullopt);
    EXPECT_EQ(ns::aes128CbcDecrypt(ns::Data(cipher->begin(), cipher->end() - 1), kKey, kIv), std::nullopt);
}

TEST(Base64Test, VectorsOfRfc4648) {
    struct Case {
        std::string plain, encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ns::base64Encode(c.plain), c.encoded) << c.plain;
        const auto decoded = ns::base64Decode(c.encoded);
        ASSERT_TRUE(decoded.has_value()) << c.encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
    }
}

TEST(Base64Test, LinesAndStrictness) {
    EXPECT_EQ(ns::base64Encode(std::string(57, 'x'), 76).size(), 76u);
    const std::string two = ns::base64Encode(std::string(58, 'x'), 76);
    EXPECT_EQ(two.substr(76, 2), "\r\n");
    EXPECT_EQ(two.size(), 82u);
    EXPECT_EQ(ns::base64Decode(two), ns::Data(58, 'x'));

    for (const char* bad : {"Zg=", "Zm9vY", "Zg==Zg==", "Zm9v!", "Z===", "=", "Zm8=x"}) {
        EXPECT_EQ(ns::base64Decode(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(ns::base64Decode("Zm9v\r\n Ym Fy\t"), (ns::Data{'f', 'o', 'o', 'b', 'a', 'r'}));
    EXPECT_EQ(ns::base64Decode("Zm9v!Ym*Fy=ignored", true), (ns::Data{'f', 'o', 'o', 'b', 'a', 'r'}));
}

TEST(UUIDTest, RandomVersionFourInUpperCase) {
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string text = ns::makeUUIDString();
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);

    const auto parsed = ns::UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(parsed->bytes()[0], 0xE6);
    for (const char* bad :
         {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
          "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0", "E621E1F8_C36C-495A-93FC-0C247A3E6E5F"}) {
        EXPECT_EQ(ns::UUID::fromString(bad), std::nullopt) << bad;
    }
}

TEST(RandomTest, RangesAndSpread) {
    EXPECT_EQ(ns::randomUniform(0), 0u);
    EXPECT_EQ(ns::randomUniform(1), 0u);
    std::vector<int> counts(10, 0);
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t v = ns::randomUniform(10);
        ASSERT_LT(v, 10u);
        ++counts[v];
    }
    for (int c : counts) EXPECT_GT(c, 300);  // expected 500 each; 300 is far out in the tail
    EXPECT_TRUE(ns::randomBytes(0).empty());
    EXPECT_EQ(ns::randomBytes(33).size(), 33u);
    EXPECT_NE(ns::randomBytes(16), ns::randomBytes(16));
    std::set<std::uint32_t> values;
    for (int i = 0; i < 100; ++i) values.insert(ns::random32());
    EXPECT_GT(values.size(), 95u);
}

TEST(HostInfoTest, FreeMemoryIsWithinPhysicalMemory) {
    const std::uint64_t free = ns::freeMemoryBytes();
    const auto total = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                       static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, total);
}

}  // namespace
