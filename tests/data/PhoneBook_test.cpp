// The phone book: contacts, groups and calls against the emulator through the facade and the data
// manager (failed refreshes, sort orders, group ranges and share targets), the call-history
// archive, and the tables of the kana and letter indexes, size texts and comparators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/data/CalendarEventInfo.h"
#include "Classes/data/PhoneBookItem.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Appearance.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "tests/data/GroupwareTestSupport.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/ScopedDefaultLocale.h"

namespace {

using Contacts = std::vector<std::shared_ptr<PhoneBookItem>>;
using Groups = std::vector<std::shared_ptr<PhoneGroupItem>>;
using Calls = std::vector<std::shared_ptr<PhoneOutItem>>;

// A contact as a new entry would be: surname, reading, one phone number and no key. A key must
// come from the server or from setKeyid before the contact can be put back with the "not new" form
// of uploadPhoneBook.
std::shared_ptr<PhoneBookItem> contact(const std::string& sei, const std::string& kana) {
    auto c = std::make_shared<PhoneBookItem>();
    c->setName_sei(sei);
    c->setName_kana(kana);
    c->setPhonenumber1(std::string("03-1234"));
    c->setKanaIndex(5);  // never kept: the reader recomputes it
    return c;
}

// A group without a key. The share target matters with range 1, where it tells one shared folder's
// groups from another's; the tests with range 0 leave it empty. noDelete marks a group that cannot
// be removed, such as the standard one.
std::shared_ptr<PhoneGroupItem> group(const std::string& name, std::int64_t range,
                                      const std::string& target = "", bool noDelete = false) {
    auto g = std::make_shared<PhoneGroupItem>();
    g->setGroupName(name);
    g->setShareRange(range);
    g->setShareTarget1(target);
    g->setNoDelete(noDelete);
    return g;
}

// Sets the preferred language list to this one entry. The setting is shared by the process, and
// the reader picks its index rule by it, so a test that checks indexes has to set it before it
// reads.
void useLanguage(const std::string& language) {
    ns::UserDefaults::standardUserDefaults()->setObject(ns::Value(ns::Value::Array{ns::Value(language)}),
                                                        "AppleLanguages");
}

// The fixture supplies the signed-in client, the emulator and its records, the data manager and
// the overlay counter. Tests that need none of these use plain TEST suites further down.
class PhoneBookTest : public datatest::GroupwareTest {};

TEST_F(PhoneBookTest, ContactsArePostedPutAndReadWithTheirIndex) {
    signIn();
    useLanguage("ja");
    // The second argument says the contact is new: true posts it to the collection, false puts it
    // to the path of its own key.
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBook(contact("Kato", "カトウ"), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBook(contact("Abe", ""), true), 1);
    auto writes = requestsTo("/PHONEBOOK");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].method, "POST");
    EXPECT_EQ(writes[0].target, "/PHONEBOOK/");
    EXPECT_EQ(writes[0].header("x-qvr-app-type"), "phonebook");
    auto body = ns::XmlDocument::parse(writes[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->root().name(), "PhoneBookItem");
    EXPECT_EQ(body->root().firstChildElement("kanaIndex").attribute("type"), "integer");
    EXPECT_EQ(body->root().firstChildElement("name_kana").text(), "カトウ");

    // The list starts with a stale contact. Two entries after the read, not three, show that a
    // successful contact read replaces the content, whereas getCallOutInfo below appends.
    Contacts list{contact("old", "")};
    ASSERT_EQ(StorageServiceLogic::getPhoneBookInfo("", list), 1);
    ASSERT_EQ(list.size(), 2u);  // emptied first
    // Paired by surname, since the facade promises no order; sorting by reading is the data
    // manager's work.
    auto kato = list[0]->name_sei() == "Kato" ? list[0] : list[1];
    auto abe = list[0]->name_sei() == "Kato" ? list[1] : list[0];
    // The helper stored 5, so 202 can come only from the reader, which works it out from the
    // reading カトウ.
    EXPECT_EQ(kato->kanaIndex(), 202);
    EXPECT_EQ(abe->kanaIndex(), 1100);  // an empty reading
    EXPECT_EQ(kato->phonenumber1(), "03-1234");
    EXPECT_EQ(kato->logType(), 17);
    ASSERT_TRUE(kato->keyid());

    // One contact by its key; the letter rule outside Japanese.
    useLanguage("en");
    kato->setName_kana(std::string("kato"));
    // Drops the earlier posts and the list read, so that the requests checked below are exactly
    // the put and the read of one key.
    server_->server().clearRequests();
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBook(kato, false), 1);
    Contacts one;
    // A key in place of the empty text narrows the read to that record; the key goes into the
    // path, as the second request shows.
    ASSERT_EQ(StorageServiceLogic::getPhoneBookInfo(*kato->keyid(), one), 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->kanaIndex(), 1100);  // "k": 100 x 11
    auto requests = requestsTo("/PHONEBOOK");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/PHONEBOOK/" + *kato->keyid());
    EXPECT_EQ(requests[1].target, "/PHONEBOOK/" + *kato->keyid());
    EXPECT_EQ(requests[1].header("x-qvr-app-type"), "phonebook");
}

TEST_F(PhoneBookTest, FailedReadsKeepTheFacadesAndTheManagersLists) {
    signIn();
    useLanguage("ja");
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBook(contact("Sato", "サトウ"), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBook(contact("Aoki", "アオキ"), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group("Team", 0), true), 1);

    Contacts contacts;
    Groups groups;
    ASSERT_EQ(StorageServiceLogic::getPhoneBookInfo("", contacts), 1);
    ASSERT_EQ(StorageServiceLogic::getPhoneBookGroupInfo("", groups), 1);
    // A failed request (even one whose body lists records) keeps the entries: 2.
    emu::Fault fault;
    fault.status = 500;
    // The body is a well-formed result holding one contact. A reader that parsed it without
    // looking at the status would replace the two entries with one empty record.
    fault.body =
        "<Result xmlns=\"" + BrandSettings::shared()->protocolNamespace() + "\"><PhoneBookItem/></Result>";
    // The fault serves one request and is then spent, so the later reads reach the real records
    // again.
    fault.times = 1;
    server_->server().setFault("/PHONEBOOK", fault);
    EXPECT_EQ(StorageServiceLogic::getPhoneBookInfo("", contacts), 2);
    EXPECT_EQ(contacts.size(), 2u);
    // Not authorised: passed on, the entries kept.
    fault.status = 401;
    fault.body = "<Error><Code>PE005</Code></Error>";
    server_->server().setFault("/PHONEBOOKGROUP", fault);
    // Unlike the 500 above, which becomes the general failure 2, the 401 with its error body comes
    // back as its own code, 16.
    EXPECT_EQ(StorageServiceLogic::getPhoneBookGroupInfo("", groups), 16);
    EXPECT_EQ(groups.size(), 1u);

    // The data manager: sorted by reading; a failed refresh keeps the list the person had.
    ASSERT_EQ(manager_->refreshPhoneBook(), 1);
    // サトウ was uploaded first, so アオキ at the front shows that the manager sorts and does not keep
    // the upload order.
    auto list = manager_->phoneBookArray();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->name_sei(), "Aoki");
    // One refresh shows and hides the waiting overlay once. The direct facade calls before it did
    // not touch the counters.
    EXPECT_EQ(overlay_->shown, 1);
    EXPECT_EQ(overlay_->hidden, 1);
    failNext("/PHONEBOOK", 500);
    EXPECT_EQ(manager_->refreshPhoneBook(), 2);
    // The lists hold shared pointers, so equality means the very same objects in the same order. A
    // list rebuilt with equal contents would fail here too.
    EXPECT_EQ(manager_->phoneBookArray(), list) << "a failed refresh changed the list";
    // The overlay must be taken down on the failing path as well, or it would stay over the screen
    // after an error.
    EXPECT_EQ(overlay_->shown, overlay_->hidden);
    ASSERT_EQ(manager_->refreshPhoneGroup(), 1);
    const auto groupList = manager_->phoneGroupAllArray();
    EXPECT_EQ(groupList.size(), 1u);
    failNext("/PHONEBOOKGROUP", 500);
    // The two refreshes report the same server failure differently: 2 for contacts, 19 for groups.
    EXPECT_EQ(manager_->refreshPhoneGroup(), 19);
    EXPECT_EQ(manager_->phoneGroupAllArray(), groupList) << "a failed refresh changed the groups";
}

// A key that cannot name a record ("", "." or "..", which a normalising server or proxy takes for a
// dot segment even escaped) is refused before any request, with the bad-request code.
TEST_F(PhoneBookTest, KeysThatNameNoRecordAreRefusedBeforeAnyRequest) {
    signIn();
    for (const char* key : {"", ".", ".."}) {
        SCOPED_TRACE(std::string("key '") + key + "'");
        // Clears the sign-in's requests and those of the previous key, so the empty-log check at
        // the end of the pass speaks for this key alone.
        server_->server().clearRequests();
        auto c = contact("Kato", "カトウ");
        c->setKeyid(std::string(key));
        EXPECT_EQ(StorageServiceLogic::uploadPhoneBook(c, false), 26);
        auto g = group("Team", 0);
        g->setKeyid(std::string(key));
        EXPECT_EQ(StorageServiceLogic::uploadPhoneBookGroup(g, false), 26);
        // The event gets a full, valid date, which leaves the key as the one reason for its
        // refusal.
        auto e = std::make_shared<CalendarEventInfo>();
        e->setStartyear(2025);
        e->setStartmonth(3);
        e->setStartday(5);
        e->setKeyid(std::string(key));
        EXPECT_EQ(StorageServiceLogic::uploadCalendarEvent(e, 2025, 3, 5, true, false), 26);
        // An empty key is left out for reading because there it has a meaning: it asks for the
        // whole phone book, as the other tests do.
        if (*key) {
            Contacts read;
            EXPECT_EQ(StorageServiceLogic::getPhoneBookInfo(key, read), 26);
            EXPECT_TRUE(read.empty());
        }
        EXPECT_TRUE(server_->server().requests().empty());
    }
}

// The server answers the standard group it made (the Japanese name, no delete) in the reader's
// language; a group the user named so, or a standard group renamed, keeps its stored name.
TEST_F(PhoneBookTest, TheStandardGroupIsNamedInTheReadersLanguage) {
    signIn();
    const std::string japanese = "標準グループ";
    // Three groups separate the two conditions: the first has both the standard name and the
    // no-delete mark, the second just the name, the third just the mark. The first alone may be
    // translated.
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group(japanese, 0, "", true), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group(japanese, 0), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group("Family", 0, "", true), true), 1);
    struct Case {
        const char* locale;
        const char* standard;
    };
    for (const Case& c : {Case{"en-US", "Standard Group"}, Case{"zh-CN", "标准群组"}, Case{"ja-JP", "標準グループ"}}) {
        SCOPED_TRACE(c.locale);
        // The list is read anew for each locale, while the stored groups stay the same; the
        // language is a matter of the answer, not of the record.
        commonAppDelegate::cloudSrv()->storage()->config()->setOsLanguage(std::string(c.locale));
        Groups list;
        ASSERT_EQ(StorageServiceLogic::getPhoneBookGroupInfo("", list), 1);
        // A multiset ignores the order of the answer but keeps duplicates. The flag is part of the
        // pair because under ja-JP two groups carry the same name and differ only by it.
        std::multiset<std::pair<std::string, bool>> names;
        for (const auto& g : list) names.insert({g->groupName().value_or(""), g->noDelete()});
        EXPECT_EQ(names, (std::multiset<std::pair<std::string, bool>>{
                             {c.standard, true}, {japanese, false}, {"Family", true}}));
    }
}

TEST_F(PhoneBookTest, GroupsByShareRangeAndLookups) {
    signIn();
    // The name is taken from the string table, so the comparison with the manager's own idea of
    // the standard group holds in whatever language the tests run.
    const std::string standard = ns::localizedString("word_standard_group");
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group("Zeta", 0), true), 1);
    // Uploaded second on purpose: its place at the front of the list below comes from the sort,
    // not from the order of arrival.
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group(standard, 0, "", true), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group("Shared A", 1, "f1"), true), 1);
    ASSERT_EQ(StorageServiceLogic::uploadPhoneBookGroup(group("Shared B", 1, "f2"), true), 1);
    auto posts = requestsTo("/PHONEBOOKGROUP");
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[0].target, "/PHONEBOOKGROUP/");
    EXPECT_EQ(posts[0].header("x-qvr-app-type"), "phonebookgroup");
    auto body = ns::XmlDocument::parse(posts[1].body);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->root().firstChildElement("noDelete").text(), "1");
    EXPECT_EQ(body->root().firstChildElement("noDelete").attribute("type"), "integer");

    ASSERT_EQ(manager_->refreshPhoneGroup(), 1);
    auto all = manager_->phoneGroupAllArray();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]->groupName(), standard);  // the standard group sorts first

    // Narrows the group list to one share range. Range 0 keeps the standard group and Zeta, then
    // adds a last row for creating a group, which gives 3 rows; the full list behind
    // phoneGroupAllArray is a separate one.
    manager_->reRangePhoneGroupListByPhoneitem(0, "");
    auto mine = manager_->phoneGroupArray();
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0]->groupName(), standard);
    EXPECT_EQ(mine[1]->groupName(), "Zeta");
    EXPECT_EQ(mine[2]->groupName(), ns::localizedString("create_new_phonegroup"));
    // The added row has no key, which tells it from a stored group; code that dereferences a row's
    // key must check for this.
    EXPECT_FALSE(mine[2]->keyid());
    // Row lookups fall back to row 0 for "-1" as well as for an unknown key, so 0 does not prove a
    // match. The lookups that return a group differ: "-1" gives the first group, an unknown key
    // gives null.
    EXPECT_EQ(manager_->getPhoneGroupRowByIndex("-1"), 0);
    EXPECT_EQ(manager_->getPhoneGroupRowByIndex(*mine[1]->keyid()), 1);
    EXPECT_EQ(manager_->getPhoneGroupRowByIndex("nothing"), 0);
    // The argument has no key and its range is 5 where the stored group has 0; it agrees with the
    // stored Zeta by name, and that is enough to find row 1.
    EXPECT_EQ(CalendarDataManager::getPhoneGroupRowByTargetItem(*group("Zeta", 5), mine), 1);
    EXPECT_EQ(manager_->getPhoneGroupByIndex("-1")->groupName(), standard);
    EXPECT_EQ(manager_->getPhoneAllGroupByIndex(*mine[1]->keyid())->groupName(), "Zeta");
    EXPECT_EQ(manager_->getPhoneGroupByIndex("nothing"), nullptr);

    // With range 1 the target counts too: both shared groups have that range, but "f2" leaves
    // Shared B alone, plus the new-group row.
    manager_->reRangePhoneGroupListByPhoneitem(1, "f2");
    auto shared = manager_->phoneGroupArray();
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0]->groupName(), "Shared B");
    manager_->reRangePhoneGroupListByPhoneitem(2, "");
    EXPECT_EQ(manager_->phoneGroupArray().size(), 1u);  // only the new-group row
}

TEST_F(PhoneBookTest, ShareTargetsListEveryoneTheUserAndTheSharedFolders) {
    signIn();
    server_->tree().addFolder({"ACME", "ann"}, "/SHAREFOLDER/Projects");
    manager_->updateGroupInfo();
    auto targets = manager_->groupInfoArray();
    // Two fixed targets come first, everyone (range 2) and the user (range 0), then one entry with
    // range 1 for the shared folder. These are the ranges that the group filter takes.
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0]->groupName(), ns::localizedString("word_all"));
    EXPECT_EQ(targets[0]->shareRange(), 2);
    EXPECT_EQ(targets[1]->groupName(), ns::localizedString("word_myself"));
    EXPECT_EQ(targets[1]->shareRange(), 0);
    EXPECT_EQ(targets[2]->groupName(), ns::localizedFormat("custom_share", std::string("Projects")));
    EXPECT_EQ(targets[2]->shareRange(), 1);
    // A folder entry must carry a target, since range 1 by itself does not say which folder is
    // meant.
    EXPECT_FALSE(targets[2]->shareTarget1().value_or("").empty());

    // A failed listing leaves the two fixed targets.
    failNext("/SHAREFOLDER", 500);
    // The list is rebuilt, not added to: the Projects entry from the first update is gone when its
    // folder cannot be listed.
    manager_->updateGroupInfo();
    EXPECT_EQ(manager_->groupInfoArray().size(), 2u);
}

TEST_F(PhoneBookTest, CallsOnlineInTheirOrderAndInTheArchive) {
    signIn();
    // The calls are added out of time order, 09:00, 11:00 and 23:00 of the day before, so the
    // manager's sorting can be told from the server's order.
    records_->addCall("ACME", emu::CallEntry{true, "Mon, 13 May 2024 09:00:00 GMT", "Bob", "111", "c1", "ann"});
    records_->addCall("ACME", emu::CallEntry{false, "Mon, 13 May 2024 11:00:00 GMT", "Eve", "222", "c2", "ann"});
    records_->addCall("ACME", emu::CallEntry{true, "Sun, 12 May 2024 23:00:00 GMT", "Ann", "333", "c3", "ann"});

    Calls calls{std::make_shared<PhoneOutItem>()};
    ASSERT_EQ(StorageServiceLogic::getCallOutInfo("", calls), 1);
    ASSERT_EQ(calls.size(), 4u);  // appended
    // The entry's first field decides the log type: true, as for Bob, gives 19, and false, as for
    // Eve, gives 20.
    EXPECT_EQ(calls[1]->logType(), 19);
    EXPECT_EQ(calls[2]->logType(), 20);
    EXPECT_EQ(calls[1]->phoneName(), "Bob");
    EXPECT_EQ(calls[1]->phoneNumber(), "111");
    EXPECT_EQ(calls[1]->keyid(), "c1");
    // Counted before the manager loads the log, which sends a request of its own.
    auto request = requestsTo("/LOG/CALL");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].header("x-qvr-app-type"), "call");

    manager_->loadPhoneOutArrayOnLine();
    auto online = manager_->phoneOutArray();
    ASSERT_EQ(online.size(), 3u);
    EXPECT_EQ(online[0]->phoneName(), "Eve");  // newest first
    EXPECT_EQ(online[2]->phoneName(), "Ann");

    // The archive: written, read back twice without emptying, every record twice.
    ASSERT_TRUE(manager_->savePhoneOutArrayToDisk());
    // Empties the list in memory, so what appears next can have come only from the archive.
    manager_->setPhoneOutArray({});
    manager_->loadPhoneOutArrayFromDisk();
    manager_->loadPhoneOutArrayFromDisk();
    auto restored = manager_->phoneOutArray();
    ASSERT_EQ(restored.size(), 6u);
    EXPECT_EQ(restored[0]->phoneTime(), "Mon, 13 May 2024 11:00:00 GMT");
    // Record 3 is Eve again, the start of the second copy. The load appends in file order without
    // sorting; a sort by time would put the two Eves together and Bob at this place.
    EXPECT_EQ(restored[3]->phoneNumber(), "222");
    EXPECT_EQ(restored[0]->keyid(), "c2");
    // The archive does not carry the entity name or the log type, so a restored call has neither
    // the 19 nor the 20 it had online.
    EXPECT_EQ(restored[0]->entityName(), std::nullopt);
    EXPECT_EQ(restored[0]->logType(), 0);

    // The call log switched off: no request, an empty list; a missing archive adds nothing.
    commonAppDelegate::configDefine()->setDisableCallLog(true);
    server_->server().clearRequests();
    manager_->loadPhoneOutArrayOnLine();
    EXPECT_TRUE(manager_->phoneOutArray().empty());
    EXPECT_TRUE(requestsTo("/LOG").empty());
    // The archive saved above is still there and would bring back three calls, so it is removed
    // before the load that must add nothing.
    ns::FileManager::removeItem(CalendarDataManager::phoneOutArchivePath());
    manager_->loadPhoneOutArrayFromDisk();
    EXPECT_TRUE(manager_->phoneOutArray().empty());
}

TEST(PhoneBookRecordTest, CallElementFormAndArchive) {
    PhoneOutItem call;
    call.setPhoneTime(std::string("t"));
    call.setPhoneName(std::string("n"));
    call.setKeyid(std::string("k"));
    auto document = call.entity2XmlElement();
    ASSERT_TRUE(document);
    EXPECT_EQ(document.root().name(), "event1");
    auto children = document.root().childElements();
    ASSERT_GE(children.size(), 4u);
    // Counted from the end, because the base record's fields may come before them. The last four
    // are element1 to element3 and then the key.
    EXPECT_EQ(children[children.size() - 4].name(), "element1");
    EXPECT_EQ(children[children.size() - 2].name(), "element3");
    EXPECT_EQ(children.back().name(), "keyid");

    // The class must be registered before the archiver can find it by name when reading back.
    PhoneOutItemCoding::registerArchiveClass();
    auto data = ns::KeyedArchiver::archivedData(PhoneOutItemCoding(std::make_shared<PhoneOutItem>()));
    ASSERT_TRUE(data);
    auto back = ns::KeyedUnarchiver::unarchiveObjectOfClass<PhoneOutItemCoding>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->item()->phoneNumber(), std::nullopt);  // a null text stays null
}

TEST(PhoneIndexTest, KanaAndLetterIndexes) {
    // One name with its index under both rules. A name that a rule does not cover goes behind the
    // rest: 1100 for kana, 2700 for letters.
    struct Case {
        const char* name;
        std::int64_t kana;
        std::int64_t letter;
    };
    // The letter index is 100 times the place in the alphabet, plus 1 for a capital: "abe" 100,
    // "Abe" 101, "Zed" 26 x 100 + 1 = 2601. For kana, marked sounds stay in one band (ボ 605, パ
    // 628), and the small ゃ has a place of its own.
    const Case cases[] = {
        {"カトウ", 202, 2700}, {"ボス", 605, 2700},  {"パン", 628, 2700}, {"あい", 100, 2700},
        {"ヲタ", 111, 2700},   {"ンン", 1003, 2700}, {"ゃ", 807, 2700},   {"漢字", 1100, 2700},
        {"abe", 1100, 100},    {"Abe", 1100, 101},   {"zed", 1100, 2600}, {"Zed", 1100, 2601},
        {"7up", 1100, 2700},   {"", 1100, 2700},     {"😀", 1100, 2700},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarDataManager::getKanaIndexFromString(c.name), c.kana) << c.name;
        EXPECT_EQ(CalendarDataManager::getKanaIndexFromStringForEnglish(c.name), c.letter) << c.name;
    }
}

TEST(PhoneIndexTest, SizeTexts) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The unit is chosen from the exact byte count before rounding. 1048575 is below 1048576, so
    // it stays in KB, and 1023.999 rounds to "1024.0 KB", not "1.0 MB"; the last byte below a
    // terabyte behaves alike. A negative count stays in plain bytes.
    const Case cases[] = {
        {-5, "-5 B"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"},
        {1099511627775LL, "1024.0 GB"},
        {1099511627776LL, "1.0 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(CalendarDataManager::formatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(PhoneIndexTest, Comparators) {
    const std::string standard = ns::localizedString("word_standard_group");
    PhoneGroupItem a, b, s;
    a.setKeyid(std::string("g2"));
    a.setGroupName(std::string("Alpha"));
    b.setKeyid(std::string("g10"));
    b.setGroupName(std::string("Beta"));
    // The key "z" would put this group last among the three, so its first place rests on the name
    // alone.
    s.setKeyid(std::string("z"));
    s.setGroupName(standard);
    EXPECT_LT(CalendarDataManager::phoneGroupNameCompare(s, a), 0);
    EXPECT_GT(CalendarDataManager::phoneGroupNameCompare(a, s), 0);
    // Other groups by their key, not their name.
    EXPECT_GT(CalendarDataManager::phoneGroupNameCompare(a, b), 0);

    PhoneBookItem x, y;
    x.setName_kana(std::string("アオキ"));
    y.setName_kana(std::string("カトウ"));
    EXPECT_LT(CalendarDataManager::phoneBookKanaCompare(x, y), 0);
    EXPECT_EQ(CalendarDataManager::phoneBookKanaCompare(x, x), 0);

    PhoneOutItem early, late;
    early.setPhoneTime(std::string("Mon, 13 May 2024 09:00:00 GMT"));
    late.setPhoneTime(std::string("Tue, 14 May 2024 08:00:00 GMT"));
    // The sign is reversed against time: the earlier call compares greater, which makes an
    // ascending sort put the newest first.
    EXPECT_GT(CalendarDataManager::phoneOutTimeCompare(early, late), 0);
    EXPECT_LT(CalendarDataManager::phoneOutTimeCompare(late, early), 0);
    EXPECT_EQ(CalendarDataManager::phoneOutTimeCompare(late, late), 0);
}

// Calls are ordered by their moment, not by their local texts: in the hour repeated when clocks go
// back, and across the change of era under the Japanese calendar, the newer call still comes first.
TEST(PhoneIndexTest, CallHistoryIsNewestFirstByTheMomentOfTheCall) {
    // Puts the time zone back when the test ends, also when an ASSERT leaves it early. The old
    // value is copied, because setenv may invalidate the pointer from getenv, and an unset
    // variable is kept apart from an empty one.
    struct RestoreZone {
        std::optional<std::string> tz = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
        ~RestoreZone() {
            if (tz) {
                setenv("TZ", tz->c_str(), 1);
            } else {
                unsetenv("TZ");
            }
            tzset();
        }
    } restore;
    struct Case {
        const char* zone;
        const char* locale;
        const char* older;
        const char* newer;
        const char* unreadable;
    };
    const Case cases[] = {
        // 02:30 summer time, then 02:15 winter time in Berlin.
        {"Europe/Berlin", "de_DE", "Sun, 27 Oct 2024 00:30:00 GMT", "Sun, 27 Oct 2024 01:15:00 GMT", "garbage"},
        // Heisei 31 (30 April 2019), then Reiwa 1 (1 May 2019) in Tokyo.
        {"Asia/Tokyo", "ja_JP@calendar=japanese", "Tue, 30 Apr 2019 05:00:00 GMT", "Wed, 01 May 2019 05:00:00 GMT",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        // The C library reads TZ again at this call; the locale is set after it, before any time
        // is compared.
        tzset();
        testsupport::ScopedDefaultLocale device(c.locale);
        ASSERT_TRUE(device.ok());
        auto call = [](const char* time) {
            auto out = std::make_shared<PhoneOutItem>();
            out->setPhoneTime(std::string(time));
            return out;
        };
        // The starting order is the exact reverse of the expected one, so a comparator that finds
        // everything equal would leave the stable sort unchanged and fail. The call without a
        // readable time must end last.
        Calls calls = {call(c.unreadable), call(c.older), call(c.newer)};
        std::stable_sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) {
            return CalendarDataManager::phoneOutTimeCompare(*a, *b) < 0;
        });
        EXPECT_EQ(calls[0]->phoneTime(), std::string(c.newer));
        EXPECT_EQ(calls[1]->phoneTime(), std::string(c.older));
        EXPECT_EQ(calls[2]->phoneTime(), std::string(c.unreadable));
    }
}

}  // namespace

namespace {

// A picture of one colour.
std::shared_ptr<const ui::Image> plain(double width, double height, const ui::Color& color) {
    // Rendered at scale 1.0, so the size in points is also the size in pixels that the checks
    // below rely on.
    return ui::Image::render(cg::Size(width, height), 1.0, true, [&](cg::Context& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect(cg::Rect(0, 0, width, height));
    });
}

// Compares the colour channels and leaves alpha out.
bool isColor(const cg::Pixel& p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return p.r == r && p.g == g && p.b == b;
}

TEST(PhonePictureTest, FitToSizeCentresThePictureOnTheFramesProportions) {
    const ui::Color black = ui::Color::rgba(0, 0, 0, 1);
    // Portrait: a 300 x 200 canvas with 100 on each side, stretched to the frame.
    auto portrait = CalendarDataManager::fitToSize(plain(100, 200, black), 150, 100);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->pixelWidth(), 150);
    EXPECT_EQ(portrait->pixelHeight(), 100);
    EXPECT_TRUE(isColor(portrait->pixelAt(10, 50), 255, 255, 255));
    EXPECT_TRUE(isColor(portrait->pixelAt(75, 50), 0, 0, 0));
    EXPECT_TRUE(isColor(portrait->pixelAt(140, 50), 255, 255, 255));
    // Landscape: a 200 x 300 canvas, the picture in the middle band, turned to 100 x 150.
    auto landscape = CalendarDataManager::fitToSize(plain(200, 100, black), 150, 100);
    ASSERT_TRUE(landscape);
    EXPECT_EQ(landscape->pixelWidth(), 100);
    EXPECT_EQ(landscape->pixelHeight(), 150);
    EXPECT_TRUE(isColor(landscape->pixelAt(50, 10), 255, 255, 255));
    EXPECT_TRUE(isColor(landscape->pixelAt(50, 75), 0, 0, 0));
    // The dark appearance fills grey.
    ui::ScopedUserInterfaceStyle dark(ui::UserInterfaceStyle::Dark);
    auto grey = CalendarDataManager::fitToSize(plain(100, 200, black), 150, 100);
    ASSERT_TRUE(grey);
    EXPECT_TRUE(isColor(grey->pixelAt(10, 50), 128, 128, 128));
}

// A picture of an extreme shape is fitted without a canvas of its padded shape: 16,384 x 2 padded
// to 2 : 3 would be 16,384 x 24,576 (1.6 GB of pixels) for a frame of 150 x 100.
TEST(PhonePictureTest, FitToSizeOfAnExtremeShapeMakesNoCanvasLargerThanItsFrame) {
    const ui::Color black = ui::Color::rgba(0, 0, 0, 1);
    for (const cg::Size shape : {cg::Size(16384, 2), cg::Size(2, 16384)}) {
        SCOPED_TRACE(shape.width);
        const auto picture = plain(shape.width, shape.height, black);
        ASSERT_TRUE(picture);
        // Created after the source picture, which keeps the drawing of the source out of the
        // measured part.
        testsupport::LargestAllocation watch;
        const auto fitted = CalendarDataManager::fitToSize(picture, 150, 100);
        ASSERT_TRUE(fitted);
        // The product covers both shapes: the wide one gives 100 x 150 and the tall one 150 x 100,
        // each 15,000 pixels.
        EXPECT_EQ(fitted->pixelWidth() * fitted->pixelHeight(), 150 * 100);
        // Where allocations cannot be watched, the size check is skipped and the others still run.
        // At 4 bytes a pixel the frame needs 60,000 bytes, far below the limit of 1,048,576.
        if (watch.available()) {
            EXPECT_LT(watch.bytes(), std::size_t{1} << 20) << "a canvas of the padded shape";
        }
        EXPECT_TRUE(isColor(fitted->pixelAt(2, 2), 255, 255, 255)) << "the padding";
    }
}

TEST(PhonePictureTest, PicturesTurnUprightForEveryOrientation) {
    // A 4 x 3 bitmap whose pixels all differ.
    auto bitmap = std::make_shared<cg::Bitmap>(4, 3, cg::PixelFormat::ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            bitmap->setPixel(
                x, y,
                cg::Pixel{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y), 7, 255});
        }
    }
    for (int o = 0; o < 8; ++o) {
        auto image = ui::Image::withBitmap(bitmap, 1.0, static_cast<ui::ImageOrientation>(o));
        auto upright = CalendarDataManager::scaleAndRotateImage(image);
        ASSERT_TRUE(upright) << o;
        // The quarter turns, plain (2, 3) and mirrored (6, 7), swap the sides: 4 x 3 becomes 3 x
        // 4.
        const bool turned = o == 2 || o == 3 || o == 6 || o == 7;
        ASSERT_EQ(upright->pixelWidth(), turned ? 3 : 4) << o;
        ASSERT_EQ(upright->pixelHeight(), turned ? 4 : 3) << o;
        EXPECT_EQ(upright->orientation(), ui::ImageOrientation::Up);
        for (int y = 0; y < upright->pixelHeight(); ++y) {
            for (int x = 0; x < upright->pixelWidth(); ++x) {
                // The source is read at the same upright position, so the expected colours follow
                // its orientation and need no table of eight results.
                const cg::Pixel want = image->pixelAt(x, y);
                const cg::Pixel got = upright->pixelAt(x, y);
                EXPECT_TRUE(isColor(got, want.r, want.g, want.b))
                    << "orientation " << o << " at " << x << "," << y;
            }
        }
    }
    // A 400 x 300 bitmap turned right gives 300 x 400; an orientation outside 0-7 is refused.
    auto large = ui::Image::withBitmap(std::make_shared<cg::Bitmap>(400, 300, cg::PixelFormat::ARGB32), 1.0,
                                       ui::ImageOrientation::Right);
    auto turned = CalendarDataManager::scaleAndRotateImageWithOrient(large, 3);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->pixelWidth(), 300);
    EXPECT_EQ(turned->pixelHeight(), 400);
    std::string error;
    // 8 is the first value past the valid range. The refusal is a null picture, with the reason in
    // the optional error text.
    EXPECT_EQ(CalendarDataManager::scaleAndRotateImageWithOrient(large, 8, &error), nullptr);
    EXPECT_EQ(error, "Invalid image orientation");
}

}  // namespace
