// The connection-free parts of sign-in, password change and the server notice.
#include "CloudServiceSDK/CloudService/LoginProtocol.h"

#include <gtest/gtest.h>

#include "CloudServiceSDK/CloudService/PathLocalStore.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/TempDir.h"
#include "tools/emulator/PasswordCipher.h"

namespace {

std::string hex(const ns::Data& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

TEST(LoginProtocolTest, PasswordBodyIsKeyedFromTheRequestIdDigest) {
    // Known answer: key = first 16 hex digits of MD5("0a1b2c3d") = "8001db27984af4a1".
    auto body = LoginProtocol::encryptedPasswordBody("0a1b2c3d", "old\nnew", "Sample16ByteIV!!");
    ASSERT_TRUE(body);
    EXPECT_EQ(hex(*body), "ef2cdea2403dbb425794e3501d807042");

    // The server's side reads back what the client wrote, for texts beyond one block too.
    const std::string text = "p\xC3\xA4ssw\xC3\xB6rd-old\nnew password that is longer than a block";
    body = LoginProtocol::encryptedPasswordBody("deadbeef", text, "Sample16ByteIV!!");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size() % 16, 0u);
    const std::string wire(body->begin(), body->end());
    EXPECT_EQ(emu::decryptPasswordChange(wire, "deadbeef", "Sample16ByteIV!!"), text);
    EXPECT_FALSE(emu::decryptPasswordChange(wire, "deadbeee", "Sample16ByteIV!!"));

    // An IV of the wrong length is refused rather than padded.
    EXPECT_FALSE(LoginProtocol::encryptedPasswordBody("deadbeef", text, "short"));
}

TEST(LoginProtocolTest, ServerVersionChoosesThePasswordChangeForm) {
    EXPECT_TRUE(LoginProtocol::isEncryptedPasswordServer("2.2.0"));
    EXPECT_TRUE(LoginProtocol::isEncryptedPasswordServer("v2.2"));
    EXPECT_FALSE(LoginProtocol::isEncryptedPasswordServer("2.1.5"));
    EXPECT_FALSE(LoginProtocol::isEncryptedPasswordServer(""));
    EXPECT_EQ(LoginProtocol::clientTokenAuthorization("abc"), "QVR abc");
}

std::string errorBody(const std::string& code) {
    return "<?xml version=\"1.0\"?><Error><Code>" + code + "</Code><Message>m</Message></Error>";
}

TEST(LoginProtocolTest, ErrorBodyTable) {
    using V = LoginProtocol::ErrorVerdict;
    struct Case {
        int status;
        std::int64_t mapped;
        std::string body;
        V expected;
    };
    const Case cases[] = {
        {400, 26, errorBody("PE001"), V{26, true, std::nullopt}},
        {400, 26, errorBody("PE002"), V{27, false, std::nullopt}},
        {400, 27, errorBody("Other"), V{27, false, std::nullopt}},
        {400, 27, "", V{27, false, std::nullopt}},
        {401, 16, errorBody("PE005"), V{16, false, "KeyDeviceValidationFailed"}},
        // The status mapping has posted its own notification for this one already.
        {401, 16, errorBody("Device not authorized"), V{27, false, std::nullopt}},
        {401, 16, errorBody("PE002"), V{27, false, std::nullopt}},
        {403, 21, errorBody("PE006"), V{21, false, "KeyUserForbidden"}},
        {403, 21, errorBody("SuspendAccount"), V{27, false, std::nullopt}},
        {403, 21, errorBody("PE001"), V{27, false, std::nullopt}},  // PE001 counts on 400 only
        {403, 21, "not xml", V{27, false, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginProtocol::evaluateErrorBody(c.status, c.mapped, c.body), c.expected)
            << c.status << " " << c.body;
    }
    EXPECT_TRUE(LoginProtocol::needsErrorBodyEvaluation(400, 27));
    EXPECT_TRUE(LoginProtocol::needsErrorBodyEvaluation(401, 16));
    EXPECT_TRUE(LoginProtocol::needsErrorBodyEvaluation(403, 21));
    EXPECT_FALSE(LoginProtocol::needsErrorBodyEvaluation(403, 30));
    EXPECT_FALSE(LoginProtocol::needsErrorBodyEvaluation(401, 27));
    EXPECT_FALSE(LoginProtocol::needsErrorBodyEvaluation(200, 0));
}

TEST(LoginProtocolTest, PasswordChangeAnswerTable) {
    using V = LoginProtocol::PasswordChangeVerdict;
    struct Case {
        int status;
        bool error;
        std::string body;
        V expected;
    };
    const Case cases[] = {
        {200, false, "\n", V{1, false, std::nullopt}},
        {200, false, "", V{1, false, std::nullopt}},
        {200, false, "changed", V{1, false, std::nullopt}},
        {204, false, "\n", V{2, true, std::nullopt}},
        {202, false, "changed", V{2, true, std::nullopt}},
        {200, false, "<Result><Message>too short</Message></Result>", V{15, true, 13}},
        {409, false, "<Result/>", V{15, true, 13}},
        {0, true, "", V{2, false, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginProtocol::judgePasswordChangeAnswer(c.status, c.error, c.body), c.expected)
            << c.status << " [" << c.body << "]";
    }
}

TEST(LoginProtocolTest, NoticeTextNeedsExactlyOneInformationWithoutNamespace) {
    const std::string good =
        "<AccountInformationResult><Information>Maintenance at 9</Information></AccountInformationResult>";
    EXPECT_EQ(LoginProtocol::noticeTextFromAnswer(200, 0, false, good), "Maintenance at 9");
    EXPECT_EQ(LoginProtocol::noticeTextFromAnswer(200, 0, false,
                                                  "<AccountInformationResult><Information/>"
                                                  "</AccountInformationResult>"),
              "");
    EXPECT_FALSE(LoginProtocol::noticeTextFromAnswer(201, 0, false, good));
    EXPECT_FALSE(LoginProtocol::noticeTextFromAnswer(404, 9, false, good));
    EXPECT_FALSE(LoginProtocol::noticeTextFromAnswer(200, 0, true, good));
    EXPECT_FALSE(LoginProtocol::noticeTextFromAnswer(200, 0, false, "Maintenance at 9"));
    EXPECT_FALSE(LoginProtocol::noticeTextFromAnswer(
        200, 0, false,
        "<AccountInformationResult><Information>a</Information><Information>b</Information>"
        "</AccountInformationResult>"));
    EXPECT_FALSE(LoginProtocol::noticeTextFromAnswer(
        200, 0, false,
        "<AccountInformationResult xmlns=\"urn:x\"><Information>a</Information>"
        "</AccountInformationResult>"));
}

TEST(LoginProtocolTest, NoticeVersionIsKeptInTheProtectedInfoCategory) {
    testsupport::TempDir home;
    ns::FileManager::setHomeDirectory(home.str());
    EXPECT_FALSE(LoginProtocol::storedNoticeVersion());
    ASSERT_TRUE(LoginProtocol::storeNoticeVersion("17"));
    EXPECT_EQ(LoginProtocol::storedNoticeVersion(), "17");
    const std::string path = LoginProtocol::noticeVersionFilePath();
    EXPECT_EQ(path, PathLocalStore::temporaryDirectory() + "/do_not_delete_info/info_ver");
    // The general clean-up of the temporary store leaves it alone.
    PathLocalStore::deleteAllTempFiles(true);
    EXPECT_EQ(LoginProtocol::storedNoticeVersion(), "17");
    ns::FileManager::setHomeDirectory("");
}

}  // namespace
