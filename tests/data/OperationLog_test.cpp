// The operation log: a day's log read from the emulator into rows of the class each entry's kind
// names, the request path by the settings record, the failures that keep the list as it was, and
// the rows' action texts, rights and copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/CalendarLogInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "CloudServiceSDK/CloudService/BrandSettings.h"
#include "platform/foundation/Localization.h"
#include "tests/data/GroupwareTestSupport.h"

namespace {

using Rows = std::vector<std::shared_ptr<CalendarLogInfo>>;

// Adds nothing to the base fixture; it gives the tests that need the server or the settings a
// suite of their own, while the row tests below run without any setup.
class OperationLogTest : public datatest::GroupwareTest {};

TEST_F(OperationLogTest, RequestPathFollowsTheDownloadSwitchAndTheMaximum) {
    signIn();
    // One entry is enough: each of the three requests returns it again, which is why the list ends
    // with three rows.
    records_->addLogEntry("ACME", "2024/05/13", emu::LogEntry{"file", "upload", "a.txt", "", "", ""});
    Rows rows;
    ASSERT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 1);
    // Switching downloads on must remove "get" from the excluded actions and leave the rest of the
    // path alone.
    commonAppDelegate::configDefine()->setShowDownloadLogOn(1);
    ASSERT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 1);
    commonAppDelegate::configDefine()->setMaxLogCount(7);
    ASSERT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 1);

    auto requests = requestsTo("/LOG/");
    ASSERT_EQ(requests.size(), 3u);
    // %7C is the encoded "|", so the value reads get|local|binder|chat. With the settings
    // untouched, downloads are excluded and the maximum is 50.
    EXPECT_EQ(requests[0].target, "/LOG/2024/05/13?except=get%7Clocal%7Cbinder%7Cchat&max=50");
    EXPECT_EQ(requests[1].target, "/LOG/2024/05/13?except=local%7Cbinder%7Cchat&max=50");
    EXPECT_EQ(requests[2].target, "/LOG/2024/05/13?except=local%7Cbinder%7Cchat&max=7");
    EXPECT_EQ(requests[0].header("x-qvr-app-type"), "log");
    EXPECT_EQ(rows.size(), 3u);  // appended, never emptied
}

TEST_F(OperationLogTest, EachEntryBecomesTheRowOfItsKind) {
    signIn();
    const std::string day = "2024/05/13";
    // The name is derived from the type, for example "folder" gives "folder-name", which lets the
    // checks below tell whose row they are looking at. The extra text is XML that is added to the
    // entry.
    auto add = [&](std::string type, std::string act, std::string extra = "") {
        records_->addLogEntry(
            "ACME", day,
            emu::LogEntry{type, act, type + "-name", "Mon, 13 May 2024 01:02:03 GMT", "", extra});
    };
    // Listed newest first: the last added comes first.
    add("callin", "callin", "<element2>Bob</element2>");
    add("callout", "callout");
    add("folder", "add");
    add("phonebookgroup", "del");
    add("phonebook", "add");
    add("schedule", "mod", "<startyear>2024</startyear><beginHour>14</beginHour><timestamp>t1</timestamp>");
    add("file", "Upload", "<isowner>0</isowner><editpermission>1</editpermission><Size>12</Size>");
    add("memo", "add");  // a kind the log list does not show
    // An entry without a type is dropped like the memo above: nine entries are added and seven
    // rows come back.
    records_->addLogEntry("ACME", day, emu::LogEntry{"", "add", "no type", "", "", ""});

    Rows rows;
    ASSERT_EQ(StorageServiceLogic::getLogInfo("/" + day, rows), 1);
    ASSERT_EQ(rows.size(), 7u);

    // Rows come in the reverse order of adding, so index 0 is the file entry and index 6 the
    // incoming call. The absent entity name marks the base class, as the more specific rows carry
    // a name.
    EXPECT_EQ(rows[0]->entityName(), std::nullopt);  // a plain file row
    EXPECT_EQ(rows[0]->logType(), 0);
    EXPECT_EQ(rows[0]->actType(), 0);  // "Upload" is not "upload"
    EXPECT_EQ(CalendarLogInfo::getActionName(*rows[0]), ns::localizedString("log_unknown"));
    EXPECT_EQ(rows[0]->fileSize(), 12);
    // Not the owner (isowner 0) but allowed to edit (editpermission 1) gives access type 2.
    EXPECT_EQ(rows[0]->accessType(), 2);
    EXPECT_EQ(rows[0]->accessTime(), "Mon, 13 May 2024 01:02:03 GMT");

    // The cast proves the class that was created, which the list's element type hides. Only this
    // class has the start year and begin hour read from the entry.
    auto event = std::dynamic_pointer_cast<CalendarEventInfo>(rows[1]);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->logType(), 1);
    EXPECT_EQ(event->actType(), 7);
    EXPECT_EQ(event->startyear(), 2024);
    EXPECT_EQ(event->beginHour(), 14);
    EXPECT_EQ(event->timestamp(), std::nullopt);  // cleared even when the entry carries one
    EXPECT_EQ(CalendarLogInfo::getActionName(*event), ns::localizedString("log_mod_event"));

    ASSERT_TRUE(std::dynamic_pointer_cast<PhoneBookItem>(rows[2]));
    EXPECT_EQ(rows[2]->logType(), 17);
    // Action "add" is code 6, and together with kind 17 it selects the card text; the same action
    // on a file row would give the general "create" text.
    EXPECT_EQ(CalendarLogInfo::getActionName(*rows[2]), ns::localizedString("log_add_card"));
    ASSERT_TRUE(std::dynamic_pointer_cast<PhoneGroupItem>(rows[3]));
    EXPECT_EQ(rows[3]->logType(), 18);
    EXPECT_EQ(CalendarLogInfo::getActionName(*rows[3]), ns::localizedString("log_del_group"));
    auto folder = std::dynamic_pointer_cast<CalendarLogDirectoryInfo>(rows[4]);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->logType(), 15);
    // A folder entry's name is stored twice, as the directory name and as the general file name,
    // so code that knows only the base row can still show it.
    EXPECT_EQ(folder->dirName(), "folder-name");
    EXPECT_EQ(folder->fileName(), "folder-name");
    // Both call directions share this class; the kind tells them apart, 20 for outgoing and 19 for
    // incoming.
    auto out = std::dynamic_pointer_cast<PhoneOutItem>(rows[5]);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->logType(), 20);
    auto in = std::dynamic_pointer_cast<PhoneOutItem>(rows[6]);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->logType(), 19);
    EXPECT_EQ(in->entityName(), "event1");
    // The other party's name comes from the entry's element2, not from its name field, which would
    // have given "callin-name".
    EXPECT_EQ(in->phoneName(), "Bob");
    EXPECT_EQ(CalendarLogInfo::getActionName(*in), ns::localizedString("log_incoming_call"));
}

TEST_F(OperationLogTest, FailuresKeepTheListAsItWas) {
    signIn();
    // The list starts with one row so that both mistakes would show: emptying it gives 0 and
    // adding to it gives 2.
    Rows rows{std::make_shared<CalendarLogInfo>()};
    // An empty day sends nothing.
    EXPECT_EQ(StorageServiceLogic::getLogInfo("", rows), 2);
    EXPECT_TRUE(requestsTo("/LOG").empty());
    // A day without a log is not found: passed on.
    EXPECT_EQ(StorageServiceLogic::getLogInfo("/2024/05/14", rows), 9);
    // A failed request is never read, even when its body is XML with entries.
    records_->addLogEntry("ACME", "2024/05/13", emu::LogEntry{"file", "upload", "a", "", "", ""});
    emu::Fault fault;
    fault.status = 500;
    fault.body = "<Result xmlns=\"" + BrandSettings::shared()->protocolNamespace() +
                 "\"><Log><Type>file</Type></Log></Result>";
    fault.times = 1;
    server_->server().setFault("/LOG/", fault);
    // The server's 500 is reported as the general failure 2, and the file entry in its body must
    // not become a row.
    EXPECT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 2);
    // A successful answer that is no XML.
    fault.status = 200;
    fault.body = "not xml";
    server_->server().setFault("/LOG/", fault);
    EXPECT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 2);
    EXPECT_EQ(rows.size(), 1u);
    // Not authorised any more: passed on; another client error is a failure like any other.
    fault.status = 401;
    fault.body = "<Error><Code>PE003</Code></Error>";
    server_->server().setFault("/LOG/", fault);
    // Code 16 keeps the lost authorisation distinct from the general failure 2, so the caller can
    // react to it differently.
    EXPECT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 16);
    failNext("/LOG/", 400);
    EXPECT_EQ(StorageServiceLogic::getLogInfo("/2024/05/13", rows), 2);
    EXPECT_EQ(rows.size(), 1u);
}

TEST(CalendarLogRowTest, ActionTextsByActionAndKind) {
    struct Case {
        std::int64_t act;
        std::int64_t logType;
        const char* key;
    };
    // The kind matters only for some actions. Deleting (3) has texts for events, cards and groups
    // and a general one for kind 0, while modifying (7) an entry of kind 20 falls back to the
    // general text. Codes 0 and 20 have no action and give "unknown". Code 13 is tested separately
    // because its text comes from the settings.
    const Case cases[] = {
        {1, 1, "log_upload"},
        {2, 17, "log_download"},
        {3, 1, "log_del_event"},
        {3, 17, "log_del_card"},
        {3, 18, "log_del_group"},
        {3, 0, "log_delete"},
        {6, 1, "log_add_event"},
        {6, 0, "log_create"},
        {7, 18, "log_mod_group"},
        {7, 20, "log_modify"},
        {8, 1, "log_outgoing_call"},
        {9, 0, "log_incoming_call"},
        {10, 0, "log_change_permission"},
        {11, 0, "log_lock"},
        {12, 0, "log_unlock"},
        {14, 0, "log_netprint"},
        {15, 0, "log_rename"},
        {16, 0, "log_webuplink"},
        {17, 0, "log_webupload"},
        {18, 0, "log_webdownload"},
        {19, 0, "log_mv_trash"},
        {0, 0, "log_unknown"},
        {20, 1, "log_unknown"},
    };
    for (const auto& c : cases) {
        CalendarLogInfo row;
        row.setActType(c.act);
        row.setLogType(c.logType);
        EXPECT_EQ(CalendarLogInfo::getActionName(row), ns::localizedString(c.key))
            << c.act << "/" << c.logType;
    }
    // The position in this array is the mapping: the text at index i has code i + 1, so "upload"
    // is 1, "mode" is 10 and "trash" is 19. Reordering the entries would break the check.
    const char* texts[] = {"upload",    "download",  "del",         "copy",     "move",
                           "add",       "mod",       "callout",     "callin",   "mode",
                           "lock",      "unlock",    "weblink",     "netprint", "rename",
                           "webuplink", "webupload", "webdownload", "trash"};
    for (std::int64_t i = 0; i < 19; ++i) EXPECT_EQ(CalendarLogInfo::actionCodeOfText(texts[i]), i + 1);
    // Matching is exact in case, and 0 stands for any text that is not known, the empty one
    // included. That is how the "Upload" entry in the server test ends up with the unknown action.
    EXPECT_EQ(CalendarLogInfo::actionCodeOfText("UPLOAD"), 0);
    EXPECT_EQ(CalendarLogInfo::actionCodeOfText(""), 0);
}

TEST_F(OperationLogTest, WebLinkActionShowsTheBrandText) {
    // This action's text is taken from the settings record rather than the localized strings, so
    // the test needs the fixture that provides it.
    config_->setLogShareLink(std::string("Shared by link"));
    CalendarLogInfo row;
    row.setActType(13);
    row.setLogType(1);
    EXPECT_EQ(CalendarLogInfo::getActionName(row), "Shared by link");
}

TEST(CalendarLogRowTest, AccessTypeAndDeepCopy) {
    CalendarLogInfo row;
    EXPECT_EQ(row.accessType(), 1);  // the owner by default
    // Access is decided in order: canedit set gives 1 whatever editpermission says; otherwise
    // editpermission chooses between 2 and 3. The steps go through 1, 3, 2 and back to 1, the last
    // with both flags set.
    row.setCanedit(0);
    EXPECT_EQ(row.accessType(), 3);
    row.setEditpermission(1);
    EXPECT_EQ(row.accessType(), 2);
    row.setCanedit(1);
    EXPECT_EQ(row.accessType(), 1);

    CalendarEventInfo source;
    source.setFileName(std::string("plan"));
    source.setShareRange(2);
    source.setCanedit(0);
    source.setStartyear(2025);
    CalendarEventInfo target;
    // The copy is made between two events but covers only the fields of the common row: name,
    // share range and the access flags arrive, while the start year 2025 does not.
    target.copyObjectDeep(source);
    EXPECT_EQ(target.fileName(), "plan");
    EXPECT_EQ(target.shareRange(), 2);
    EXPECT_EQ(target.accessType(), 3);
    EXPECT_EQ(target.startyear(), 0);  // the event's own fields stay
    EXPECT_EQ(target.entityName(), "CalendarEventInfo");

    // A plain row has no element form; the written children of a named row.
    EXPECT_FALSE(CalendarLogInfo().entity2XmlElement());
    // The timestamp is set on purpose so that its absence from the children below proves it is
    // left out, rather than merely being empty.
    CalendarLogPdfInfo pdf;
    pdf.setFileName(std::string("a.pdf"));
    pdf.setTimestamp(std::string("never written"));
    auto document = pdf.entity2XmlElement();
    ASSERT_TRUE(document);
    EXPECT_EQ(document.root().name(), "CalendarLogPdfInfo");
    std::vector<std::string> names;
    for (const auto& child : document.root().childElements()) names.push_back(child.name());
    // Twelve children in a fixed order, although only the file name among them was set: unset
    // fields are written too.
    const std::vector<std::string> expected{"fileName",     "resourcename", "fullpath",   "fileSize",
                                            "accessTime",   "displayTime",  "shareRange", "shareTarget1",
                                            "shareTarget2", "shareTarget3", "shareedit",  "editpermission"};
    EXPECT_EQ(names, expected);
}

}  // namespace
