// The sign-in answer record and the header information that holds it.
#include "CloudServiceSDK/CloudService/AccountInformation.h"

#include <gtest/gtest.h>

#include <memory>

#include "CloudServiceSDK/CloudService/httpHeaderInfo.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/xml/XmlDocument.h"

namespace {

using F = AccountInformation::Field;

ns::XmlDocument parse(const std::string& text) {
    auto doc = ns::XmlDocument::parse(text);
    EXPECT_TRUE(doc) << text;
    return doc ? std::move(*doc) : ns::XmlDocument();
}

TEST(AccountInformationTest, ReadsEveryFieldFromTheAnswerAndKeepsUserId) {
    auto doc = parse(R"(<AccountInformationResult xmlns="urn:x">
        <AccountStatus>0</AccountStatus><UserKey>uk</UserKey><VarID>v</VarID><KigyoID>k</KigyoID>
        <JovID>j</JovID><UsedSpaceSize>10</UsedSpaceSize><VarnholtVersion>2.2.0</VarnholtVersion>
        <Information>notice &amp; more</Information><SpaceSize>100</SpaceSize><UserName>Ann</UserName>
        <IpPbxInfo><IpPbxAccount>acc</IpPbxAccount><IpPbxPassword>pbx-secret</IpPbxPassword>
          <IpPbxKeepAlive>30</IpPbxKeepAlive></IpPbxInfo>
        <IpPbxInfo><IpPbxAccount>second</IpPbxAccount></IpPbxInfo>
      </AccountInformationResult>)");
    AccountInformation info;
    info.setUserId("ann@example");
    info.xmlElement2Entity(doc.root());

    EXPECT_EQ(info.AccountStatus(), "0");
    EXPECT_EQ(info.Information(), "notice & more");
    EXPECT_EQ(info.VarnholtVersion(), "2.2.0");
    EXPECT_EQ(info.UserName(), "Ann");
    EXPECT_EQ(info.UserId(), "ann@example");  // not part of the answer
    // The IP-telephony fields come from the first IpPbxInfo; its missing children are empty.
    EXPECT_EQ(info.IpPbxAccount(), "acc");
    EXPECT_EQ(info.IpPbxPassword(), "pbx-secret");
    EXPECT_EQ(info.IpPbxKeepAlive(), "30");
    EXPECT_EQ(info.IpPbxSrtp(), "");
    EXPECT_TRUE(info.validateCheck());
    EXPECT_EQ(info.authorization(), "j:v:k:uk");
}

TEST(AccountInformationTest, MissingElementsBecomeEmptyTextsAndFailTheCheck) {
    AccountInformation info;
    // Nothing read yet: every part of the authorization is the null text.
    EXPECT_EQ(info.authorization(), "(null):(null):(null):(null)");
    EXPECT_FALSE(info.validateCheck());

    info.setIpPbxNumber("left over");
    auto doc = parse("<R><UserKey>uk</UserKey><VarID>v</VarID><JovID>j</JovID></R>");
    info.xmlElement2Entity(doc.root());
    EXPECT_EQ(info.KigyoID(), "");
    EXPECT_EQ(info.SpaceSize(), "");
    EXPECT_EQ(info.IpPbxNumber(), "");  // no IpPbxInfo: all fourteen empty
    EXPECT_FALSE(info.UserId());        // still unset
    EXPECT_FALSE(info.validateCheck());
    EXPECT_EQ(info.authorization(), "j:v::uk");
}

TEST(AccountInformationTest, CopiesOnlyTheIdentifiers) {
    AccountInformation answer;
    auto doc = parse(
        "<R><UserKey>uk2</UserKey><VarID>v2</VarID><KigyoID>k2</KigyoID><JovID>j2</JovID>"
        "<UserName>other</UserName></R>");
    answer.xmlElement2Entity(doc.root());
    AccountInformation info;
    info.setUserName("kept");
    info.copyIdentifiersFrom(answer);
    EXPECT_EQ(info.authorization(), "j2:v2:k2:uk2");
    EXPECT_EQ(info.UserName(), "kept");
}

TEST(AccountInformationTest, DescriptionMasksSecrets) {
    AccountInformation info;
    auto doc = parse(
        "<R><UserKey>USERKEY-1</UserKey><VarID>VAR-1</VarID><KigyoID>KIGYO-1</KigyoID>"
        "<JovID>JOV-1</JovID><UserName>Ann</UserName>"
        "<IpPbxInfo><IpPbxPassword>PBX-PASS</IpPbxPassword></IpPbxInfo></R>");
    info.xmlElement2Entity(doc.root());
    const std::string text = info.description();
    for (const char* secret : {"USERKEY-1", "VAR-1", "KIGYO-1", "JOV-1", "PBX-PASS"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(text.find("UserName = Ann"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("IpPbxPassword = ") + AccountInformation::kSecretMask),
              std::string::npos);
    EXPECT_NE(text.find("UserId = (null)"), std::string::npos) << text;
}

TEST(HttpHeaderInfoTest, StartsEmptyAndTakesTheDeviceIdOfTheNotification) {
    auto& center = ns::NotificationCenter::defaultCenter();
    auto info = std::make_unique<httpHeaderInfo>();
    EXPECT_EQ(info->theNewDeviceId(), "");
    ASSERT_TRUE(info->acountInfo());
    EXPECT_EQ(info->acountInfo()->authorization(), "(null):(null):(null):(null)");

    ns::Notification n;
    n.name = httpHeaderInfo::kNotificationDeviceIdUpdated;
    n.objectValue = ns::Value("device-42");
    center.post(n);
    EXPECT_EQ(info->theNewDeviceId(), "device-42");

    // A notification without a text changes nothing.
    center.post(httpHeaderInfo::kNotificationDeviceIdUpdated);
    EXPECT_EQ(info->theNewDeviceId(), "device-42");

    // Once destroyed it no longer observes.
    const std::size_t observers = center.observerCount();
    info.reset();
    EXPECT_EQ(center.observerCount(), observers - 1);
    center.post(n);
}

}  // namespace
