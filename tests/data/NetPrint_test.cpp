// Net print against the emulator: a registration with the alert of its result (server verdicts,
// the server's fault detail, failures), the registration list with the server's refusal, the
// result messages, and the registration record's element form and archive.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/data/NetPrintInfo.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "tests/data/GroupwareTestSupport.h"
#include "tools/emulator/StorageAnswers.h"

namespace {

using Alert = NeighbourServices::Alert;
using Registrations = std::vector<std::shared_ptr<NetPrintInfo>>;

// Builds the alert expected for a registration verdict: the shared result title with the given
// message. Alerts that have another title, or no message at all, are written out in the tests
// instead.
Alert result(const std::string& message) {
    return Alert{ns::localizedString("word_netprint_result"), message};
}

class NetPrintTest : public datatest::GroupwareTest {
protected:
    // The alerts shown since the last call.
    std::vector<Alert> alerts() {
        // Reading also empties the record, so a second call in a row no longer returns the same
        // alerts. A test that only wants a clean start calls this and drops the value.
        auto shown = NeighbourServices::recordedAlerts();
        NeighbourServices::clearRecordedAlerts();
        return shown;
    }
    // Replaces the emulator's own answer to one POST with the given status and body. The fault is
    // good for a single request, so it has to be set again before each registration that needs a
    // canned answer. GET requests for the list are not affected.
    void answerNetPrint(int status, const std::string& body) {
        emu::Fault fault;
        fault.status = status;
        fault.body = body;
        fault.times = 1;
        fault.method = "POST";
        server_->server().setFault("/NETPRINT", fault);
    }
    // Hand-written answers carry the brand's protocol namespace, taken from the same settings
    // object the program uses rather than from a fixed text.
    std::string ns_ = BrandSettings::shared()->protocolNamespace();
};

TEST_F(NetPrintTest, RegistrationShowsItsResult) {
    signIn();
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/a.pdf", "%PDF-1.4 tiny");
    ASSERT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "secret", "5"), 1);
    // The whole vector is compared, so a second alert for the same registration would fail the
    // test as well as a wrong text.
    EXPECT_EQ(alerts(), std::vector<Alert>{result(ns::localizedString("message_file_print_login_success"))});
    auto posts = requestsTo("/NETPRINT");
    // This count holds only because it is taken before the next registration, which sends a POST
    // of its own.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("x-qvr-netprint-keepday"), "5");

    // The service's verdicts travel in a successful answer.
    ASSERT_EQ(StorageServiceLogic::netPrint("/FILE/docs/missing.pdf", "", "5"), 1);
    // The file was never added to the tree, yet the call above still returned 1: only the alert
    // tells the user that nothing was registered. The text is the one that code -3 maps to in the
    // ResultMessages test.
    EXPECT_EQ(alerts(),
              std::vector<Alert>{result(ns::localizedString("message_can_not_plan_for_not_existed_file"))});

    struct Case {
        std::string detail;
        std::string faultDetail;
        std::string message;
    };
    // The fault detail matters for -1 alone: with text it is shown as it stands, and when empty
    // the localized access error takes its place. For -2 the detail "ignored" must not appear. A
    // negative code without a text of its own, such as -9, is shown in the fallback message, and
    // the positive 3 counts as success.
    const Case cases[] = {
        {"-1", "The print server is down.", "The print server is down."},
        {"-1", "", ns::localizedString("message_can_not_login_print_for_sever_access_error")},
        {"-2", "ignored", ns::localizedString("message_can_not_plan_for_big_file_size")},
        {"-4", "", ns::localizedString("message_can_not_plan_for_max_plans")},
        {"-9", "", "Unknown type: -9"},
        {"3", "", ns::localizedString("message_file_print_login_success")},
    };
    for (const auto& c : cases) {
        answerNetPrint(200, emu::netPrintXml(ns_, c.detail, c.faultDetail));
        // The return value is 1 for each row, refusals included, so it reports that an answer was
        // received and read, not that the file was accepted for printing.
        ASSERT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "", "5"), 1) << c.detail;
        EXPECT_EQ(alerts(), std::vector<Alert>{result(c.message)}) << c.detail;
    }
}

TEST_F(NetPrintTest, FailedRegistrationsAlertByTheirCode) {
    signIn();
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/a.pdf", "%PDF-1.4 tiny");
    // A failure without a result text: the result title with a generic failure text.
    answerNetPrint(500, "");
    // The file exists in the tree, so the canned 500 is the sole reason for the failure; it comes
    // back as code 19.
    EXPECT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "", "5"), 19);
    EXPECT_EQ(alerts(), std::vector<Alert>{result(ns::localizedString("share_file_failed"))});
    // A copy running on the source: the title alone.
    answerNetPrint(409, "<Error><Code>FileStatusError_isCopySource</Code></Error>");
    // The error code in the body decides here: the 409 with FileStatusError_isCopySource becomes
    // 23, which has its own alert title. The expected message is absent (nullopt), which is not
    // the same as an empty string.
    EXPECT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "", "5"), 23);
    EXPECT_EQ(alerts(),
              (std::vector<Alert>{{ns::localizedString("FileCopySourceErrorMessage"), std::nullopt}}));
    // No network: the shared network alert; not authorised: nothing.
    ns::net::Reachability::setOverride(ns::net::Reachability::NotReachable);
    EXPECT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "", "5"), 3);
    EXPECT_EQ(alerts(),
              (std::vector<Alert>{{std::string("Network Error"), std::string("Can't connect to network.")}}));
    // The network has to be back before the next step. With the override still in place the call
    // would give 3 again instead of reaching the 401 answer.
    ns::net::Reachability::setOverride(ns::net::Reachability::ReachableViaWiFi);
    answerNetPrint(401, "<Error><Code>PE003</Code></Error>");
    EXPECT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "", "5"), 16);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(NetPrintTest, RegistrationListAndTheServersRefusal) {
    signIn();
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/a.pdf", "%PDF-1.4 tiny");
    server_->tree().addFile({"ACME", "ann"}, "/FILE/docs/b.pdf", "%PDF-1.4 tiny");
    ASSERT_EQ(StorageServiceLogic::netPrint("/FILE/docs/a.pdf", "", "5"), 1);
    ASSERT_EQ(StorageServiceLogic::netPrint("/FILE/docs/b.pdf", "", "5"), 1);
    // Drops the two result alerts of the registrations above, so that the later check for no
    // alerts speaks of the listing alone.
    alerts();
    server_->server().clearRequests();

    // The list starts with one blank record to show that fetching appends: 1 existing plus 2
    // registered gives 3, with the new ones at indexes 1 and 2 in the order they were registered.
    Registrations list{std::make_shared<NetPrintInfo>()};
    ASSERT_EQ(StorageServiceLogic::getNetPrintInfo(list), 1);
    ASSERT_EQ(list.size(), 3u);  // appended
    EXPECT_EQ(list[1]->fileName(), "a.pdf");
    EXPECT_EQ(list[2]->fileName(), "b.pdf");
    // A missing value and an empty string fail alike here, since value_or turns the first into the
    // second. The key and print ID are given by the server, so only their presence is checked.
    EXPECT_FALSE(list[1]->key().value_or("").empty());
    EXPECT_FALSE(list[1]->printID().value_or("").empty());
    EXPECT_EQ(list[1]->resultCode(), "0");
    auto gets = requestsTo("/NETPRINT");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("x-qvr-app-type"), ns::localizedString("menu_file_netprint"));
    EXPECT_TRUE(alerts().empty());

    // The data manager's list: emptied and fetched again.
    ASSERT_EQ(manager_->updateNetPrintInfo(), 1);
    EXPECT_EQ(manager_->netPrintArray().size(), 2u);

    // An empty "faultString" is ignored; one with text is shown and gives 2.
    emu::Fault fault;
    // This fault answers one GET, the method of the list request. The same object is changed and
    // installed again for each of the following steps, because every installation serves a single
    // request.
    fault.status = 200;
    fault.method = "GET";
    fault.times = 1;
    fault.body =
        "<NetPrintList xmlns=\"" + ns_ + "\"><faultString/><FileInfo><Key>k9</Key></FileInfo></NetPrintList>";
    server_->server().setFault("/NETPRINT", fault);
    Registrations more;
    ASSERT_EQ(StorageServiceLogic::getNetPrintInfo(more), 1);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0]->key(), "k9");
    fault.body = "<NetPrintList xmlns=\"" + ns_ +
                 "\"><faultString>Print service closed</faultString>"
                 "<FileInfo><Key>k9</Key></FileInfo></NetPrintList>";
    server_->server().setFault("/NETPRINT", fault);
    // The refusal wins over the content: the answer also holds a FileInfo, but it is not added to
    // the list. The server's text becomes the alert's title, with no message.
    EXPECT_EQ(StorageServiceLogic::getNetPrintInfo(more), 2);
    EXPECT_EQ(alerts(), (std::vector<Alert>{{std::string("Print service closed"), std::nullopt}}));
    // A failed request: its code, no alert, nothing added.
    fault.status = 500;
    fault.body = "";
    server_->server().setFault("/NETPRINT", fault);
    EXPECT_EQ(StorageServiceLogic::getNetPrintInfo(more), 19);
    fault.status = 200;
    fault.body = "not xml";
    server_->server().setFault("/NETPRINT", fault);
    // An unreadable answer gives the same code 2 as the refusal above but shows no alert, so the
    // code alone does not tell the two apart.
    EXPECT_EQ(StorageServiceLogic::getNetPrintInfo(more), 2);
    // The one record is still the k9 of the first canned answer; the refusal, the 500 and the
    // unreadable body have added and removed nothing.
    EXPECT_EQ(more.size(), 1u);
    EXPECT_TRUE(alerts().empty());
}

TEST(NetPrintRecordTest, ElementFormAndArchive) {
    NetPrintInfo info;
    info.setKey(std::string("k1"));
    info.setResultCode(std::string("-2"));
    info.setThumbnail(std::string("a.jpg|b.jpg"));
    info.setPrintFinishCount(std::string("3"));
    auto document = info.entity2XmlElement();
    ASSERT_TRUE(document);
    EXPECT_EQ(document.root().name(), "FileInfo");
    std::vector<std::string> names;
    for (const auto& child : document.root().childElements()) names.push_back(child.name());
    // Ten children are expected although only four fields were set, so unset fields are written as
    // elements too. The comparison also fixes their order.
    const std::vector<std::string> expected{
        "Key",     "resultCode", "fileName",  "printID",        "uploadDate",
        "endDate", "thumbnail",  "accessKey", "printableCount", "printFinishCount"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(document.root().firstChildElement("Key").text(), "k1");

    NetPrintInfoCoding::registerArchiveClass();
    // A record with no field set must archive as well; absent values are not an error.
    auto data = ns::KeyedArchiver::archivedData(NetPrintInfoCoding(std::make_shared<NetPrintInfo>()));
    ASSERT_TRUE(data);
    auto shared = std::make_shared<NetPrintInfo>();
    shared->setKey(std::string("k1"));
    shared->setThumbnail(std::string("a.jpg|b.jpg"));
    data = ns::KeyedArchiver::archivedData(NetPrintInfoCoding(shared));
    ASSERT_TRUE(data);
    auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<NetPrintInfoCoding>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->info()->key(), "k1");
    EXPECT_EQ(back->info()->thumbnail(), "a.jpg|b.jpg");
    // Fields that were never set come back as absent, not as empty strings, so the archive keeps
    // that difference.
    EXPECT_EQ(back->info()->printID(), std::nullopt);
    EXPECT_EQ(back->info()->entityName(), std::nullopt);
}

TEST(NetPrintRecordTest, ResultMessages) {
    // The mapping is checked directly, without a server. The code is passed as text: -3 has its
    // own message, -7 falls back to "Unknown type: " followed by the code as given, and both 0 and
    // 12 give the success message.
    EXPECT_EQ(netPrintResultMessage("-3"), ns::localizedString("message_can_not_plan_for_not_existed_file"));
    EXPECT_EQ(netPrintResultMessage("-7"), "Unknown type: -7");
    EXPECT_EQ(netPrintResultMessage("0"), ns::localizedString("message_file_print_login_success"));
    EXPECT_EQ(netPrintResultMessage("12"), ns::localizedString("message_file_print_login_success"));
    EXPECT_EQ(netPrintResultMessage("-01"), "Unknown type: -01");  // only the exact texts have a key
}

}  // namespace
