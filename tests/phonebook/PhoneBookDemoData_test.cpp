// The phone book's records in the groupware data file: the shipped demo file's contacts,
// groups and calls, and a file's records as the client reads them (a contact in its group, the
// calls of the signed-in user).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "Classes/data/CalendarDataManager.h"
#include "tests/phonebook/PhoneBookTestSupport.h"
#include "tests/support/SourcePaths.h"
#include "Classes/phonebook/PhoneBookRules.h"
#include "platform/graphics/Image.h"
#include "platform/security/Base64.h"
#include "tools/emulator/GroupwareBulk.h"
#include "tools/emulator/GroupwareDataFile.h"

namespace {

// Stands in for the emulator's own lookups, so the parser can resolve a file's day offsets, user
// ids and department paths with no server running. Days go through the emulator's localDay; ids
// and paths come from the short fixed lists below, and anything outside them resolves to nullopt.
emu::GroupwareDataContext demoContext() {
    emu::GroupwareDataContext context;
    context.day = [](int offset) { return emu::GroupwareRecords::localDay(offset); };
    context.user = [](const std::string& id) -> std::optional<std::pair<std::string, std::string>> {
        // A known id comes back paired with a made-up key: "bob" gives ("bob", "key-bob"). A new
        // user in the demo file has to be added here too, or its id stays unresolved.
        if (id == "demo" || id == "alice" || id == "bob" || id == "chen") return std::make_pair(id, "key-" + id);
        return std::nullopt;
    };
    context.departmentId = [](const std::string& path) -> std::optional<std::string> {
        if (path == "/Sales" || path == "/Engineering" || path == "/Projects") return "id" + path;
        return std::nullopt;
    };
    return context;
}

// Cuts the text of one child out of record markup by plain search. The opening tag must match
// exactly, type="string" included, so a child of another type reads as empty, just like an absent
// one. For url holding "ab" at position 0, the tag is 19 characters and the closing tag starts at
// 21, so the length is 21 - 0 - 19 = 2. Character references are returned undecoded.
std::string childText(const std::string& children, const std::string& name) {
    const std::string open = "<" + name + " type=\"string\">";
    const auto at = children.find(open);
    if (at == std::string::npos) return {};
    const auto end = children.find("</" + name + ">", at);
    return children.substr(at + open.size(), end - at - open.size());
}

// Parses the shipped file directly and tallies what its contacts contain. Most checks are
// minimums, so the demo data can grow; the photo count, the kana rows and the single non-http URL
// are exact and change only together with the file.
TEST(PhoneBookDemoData, TheDemoFileCoversEveryTabAndAction) {
    std::ifstream in(std::filesystem::path(CC_EMULATOR_DEMO_DIR) / "companies" / "DEMO" / "groupware.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto data = emu::parseGroupwareData(text, demoContext());
    EXPECT_GE(data.contacts.size(), 40u);
    std::set<std::int64_t> rows;
    int withMail = 0, withSeveralMails = 0, withAddress = 0, httpUrls = 0, otherUrls = 0, alices = 0, photos = 0;
    for (const auto& c : data.contacts) {
        const auto& x = c.record.children;
        // Integer division drops the last two digits of the kana index and leaves its row: 205
        // would count as row 2.
        rows.insert(CalendarDataManager::getKanaIndexFromString(childText(x, "name_kana")) / 100);
        // Each filled address adds 1, whichever of the three slots holds it, so a contact with the
        // first and third filled counts 2 and raises both tallies below.
        const int mails = !childText(x, "mailaddres1").empty() + !childText(x, "mailaddres2").empty() +
                          !childText(x, "mailaddres3").empty();
        withMail += mails > 0;
        withSeveralMails += mails > 1;
        withAddress += !childText(x, "address").empty();
        const std::string url = childText(x, "url");
        // The conditional picks which counter to raise. The prefix test also accepts https, and a
        // contact without a URL raises neither.
        if (!url.empty()) (url.rfind("http", 0) == 0 ? httpUrls : otherUrls) += 1;
        alices += c.record.author == "alice";
        if (const std::string photo = childText(x, "image"); !photo.empty()) {
            // A business-card photo: Base64 of a JPEG in landscape.
            const auto bytes = ns::base64Decode(photo);
            // An assertion that ends the test, since the next line dereferences the result.
            ASSERT_TRUE(bytes);
            const auto image = ui::Image::fromData(*bytes);
            ASSERT_TRUE(image);
            EXPECT_GT(image->size().width, image->size().height);
            ++photos;
        }
    }
    EXPECT_EQ(photos, 1);
    EXPECT_EQ(rows, (std::set<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));  // every kana row and "other"
    EXPECT_GT(withMail, 10);
    EXPECT_GT(withSeveralMails, 1);
    EXPECT_GT(withAddress, 5);
    EXPECT_GT(httpUrls, 3);
    EXPECT_EQ(otherUrls, 1);
    EXPECT_GE(alices, 3);
    EXPECT_GE(data.groups.size(), 4u);
    std::set<std::string> callDays;
    for (const auto& call : data.calls) {
        if (call.user == "demo") callDays.insert(call.time.substr(0, 16));
    }
    EXPECT_GE(callDays.size(), 7u);  // a week of calls
}

class PhoneBookDataFileTest : public phonetest::PhoneBookScreenTest {};

TEST_F(PhoneBookDataFileTest, AFilesContactsGroupsAndCallsReachTheClient) {
    const auto folder = home_.path() / "groupware.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadDataFile opens it.
    std::ofstream(folder) << R"({
      "groups": [{"id": "team", "author": "ann", "name": "Team", "noDelete": true},
                 {"id": "sales", "author": "bob", "name": "Sales team", "shareRange": 1, "departments": ["/Sales"]}],
      "contacts": [{"author": "ann", "sei": "Sato", "kana": "さとう", "mails": ["s@example.com"], "group": "team"},
                   {"author": "bob", "sei": "Hotline", "kana": "hotline", "shareRange": 1, "departments": ["/Sales"],
                    "group": "sales"},
                   {"author": "bob", "sei": "Bob's own", "kana": "ぼぶ"}],
      "calls": [{"user": "ann", "day": "-1", "time": "09:30", "incoming": true, "name": "Bob", "number": "111"},
                {"user": "bob", "day": "+0", "time": "10:00", "name": "Ann", "number": "222"}]})";
    records_->loadDataFile("ACME", folder.string());
    ASSERT_EQ(manager_->refreshPhoneGroup(), 1);
    ASSERT_EQ(manager_->refreshPhoneBook(), 1);
    std::map<std::string, std::string> groupOf;
    for (const auto& contact : manager_->phoneBookArray())
        groupOf[contact->name_sei().value_or("")] = contact->groupIndex().value_or("");
    EXPECT_EQ(groupOf.size(), 2u);  // bob's own contact is his alone
    std::map<std::string, std::string> keyOf;
    // The ids "team" and "sales" only link records inside the file, so the groups are matched by
    // name to the keys the client received.
    for (const auto& group : manager_->phoneGroupAllArray()) keyOf[group->groupName().value_or("")] = group->keyid().value_or("");
    EXPECT_EQ(groupOf["Sato"], keyOf["Team"]);
    EXPECT_EQ(groupOf["Hotline"], keyOf["Sales team"]);
    // A missing name in either map reads as an empty string, so the Sato comparison above could
    // hold with both sides empty; this rules that out.
    EXPECT_FALSE(keyOf["Team"].empty());
    manager_->loadPhoneOutArrayOnLine();
    ASSERT_EQ(manager_->phoneOutArray().size(), 1u);
    EXPECT_EQ(manager_->phoneOutArray()[0]->phoneName(), "Bob");
    EXPECT_EQ(manager_->phoneOutArray()[0]->logType(), 19);

    // A contact naming a group the file does not have is refused with the reason.
    std::ofstream(folder) << R"({"contacts": [{"author": "ann", "sei": "X", "group": "nowhere"}]})";
    // The load has to throw: reaching ADD_FAILURE means the file was accepted. An exception of
    // another type passes this catch and fails the test as well.
    try {
        records_->loadDataFile("ACME", folder.string());
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no group \"nowhere\""), std::string::npos) << e.what();
    }
}

TEST_F(PhoneBookDataFileTest, TheBulkHookSeedsAPhoneBookTheClientReadsWhole) {
    // Enough to go round every name, group and address count several times (the benchmarks
    // seed 10,000 the same way).
    constexpr std::size_t kContacts = 840;
    phonetest::ScopedLanguage japanese("ja");  // the kana tabs
    const auto keys = emu::seedBulkPhoneBook(*records_, "ACME", "ann", kContacts, 20);
    // The set drops duplicates, so a full count means every contact got its own key.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), kContacts);
    ASSERT_EQ(manager_->refreshPhoneGroup(), 1);
    ASSERT_EQ(manager_->refreshPhoneBook(), 1);
    const auto contacts = manager_->phoneBookArray();
    const auto groups = manager_->phoneGroupAllArray();
    ASSERT_EQ(contacts.size(), kContacts);
    ASSERT_EQ(groups.size(), 20u);
    // Every kana tab and "other" (Latin and empty readings) lists some, and so does every group.
    std::size_t listed = 0;
    for (std::int64_t tab = 1; tab <= 11; ++tab) {
        phonebook::ContactFilter filter;
        filter.tabIndex = tab;
        const auto shown = phonebook::filterContacts(contacts, groups, filter).size();
        EXPECT_GT(shown, 0u) << "tab " << tab;
        listed += shown;
    }
    // With no tab empty, a sum equal to the total shows the tabs dividing the contacts: one listed
    // under two tabs would push it up, one listed nowhere would pull it down.
    EXPECT_EQ(listed, kContacts);
    std::size_t grouped = 0;
    // Group positions count from 1, so 20 groups take 1 to 20.
    for (std::int64_t position = 1; position <= 20; ++position) {
        phonebook::ContactFilter filter;
        filter.currentGroupIndex = position;
        const auto shown = phonebook::filterContacts(contacts, groups, filter).size();
        EXPECT_GT(shown, 0u) << "group " << position;
        grouped += shown;
    }
    // Multiplying first matters in integer arithmetic: 840 * 4 / 5 is 672, while 4 / 5 alone is 0.
    // Leaving out each seventh contact removes 120, and the remaining 720 lie between the two
    // bounds.
    EXPECT_GT(grouped, kContacts * 4 / 5);
    EXPECT_LT(grouped, kContacts);  // each seventh contact is in no group
    // One to three mail addresses, each count present.
    std::map<std::size_t, int> byMailCount;
    for (const auto& contact : contacts) ++byMailCount[phonebook::mailAddresses(*contact).size()];
    // The map holds only counts that occurred, so three entries with none for 0 means three
    // different address counts and no contact without mail.
    EXPECT_EQ(byMailCount.size(), 3u);
    EXPECT_EQ(byMailCount.count(0), 0u);
}

}  // namespace
