// The orders and filters of the binder tab and the memo lists: the binder order in both contexts
// and every sort type (ties and undated entries kept stable), the memo order, the binder name
// filter (case and diacritics matter, an empty text matches nothing), the memo search's title
// and its Unicode case-insensitive test, and the row times.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/memo/BinderListRules.h"
#include "CloudServiceSDK/CloudService/NSDateExtension.h"
#include "CloudServiceSDK/CloudService/fileInformation.h"

namespace {

using memo::Records;

std::shared_ptr<fileInformation> listedRecord(const std::string& name, const std::optional<std::string>& modified) {
    auto r = std::make_shared<fileInformation>();
    r->setDisplayName(name);
    r->setLastModifiedTime(modified);
    return r;
}

std::vector<std::string> listedNames(const Records& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r->displayName().value_or(""));
    return out;
}

const char* const kMon = "Mon, 01 Dec 2025 10:00:00 GMT";
const char* const kTue = "Tue, 02 Dec 2025 10:00:00 GMT";
const char* const kWed = "Wed, 03 Dec 2025 10:00:00 GMT";

// Listing order: b (Tue), a (Mon), c (Wed), d (Tue, tied with b), x (unreadable date).
Records listing() {
    return {listedRecord("b", kTue), listedRecord("a", kMon), listedRecord("c", kWed), listedRecord("d", kTue), listedRecord("x", "not a date")};
}

TEST(BinderListRules, BinderOrderByContextAndSortType) {
    struct Case {
        int context;
        std::int64_t sortType;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Newest first, ties in listing order, undated last.
        {memo::kBinderSortContextNewest, memo::kBinderSortNewest, {"c", "b", "d", "a", "x"}},
        // Context 0 ignores the user's name order.
        {memo::kBinderSortContextNewest, memo::kBinderSortNameUp, {"c", "b", "d", "a", "x"}},
        {memo::kBinderSortContextUser, memo::kBinderSortNewest, {"c", "b", "d", "a", "x"}},
        {memo::kBinderSortContextUser, memo::kBinderSortNameUp, {"a", "b", "c", "d", "x"}},
        {memo::kBinderSortContextUser, memo::kBinderSortNameDown, {"x", "d", "c", "b", "a"}},
        // Any other sort type: newest first.
        {memo::kBinderSortContextUser, 4, {"c", "b", "d", "a", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.context << "/" << c.sortType);
        Records list = listing();
        memo::sortBinders(list, c.context, c.sortType);
        EXPECT_EQ(listedNames(list), c.expected);
    }
}

TEST(BinderListRules, EqualNamesAndEqualTimesCompareAsEqual) {
    const memo::BinderSortKey a{"Minutes", dateFromRFC1123(std::string(kTue))};
    const memo::BinderSortKey b{"Minutes", dateFromRFC1123(std::string("Tue, 02 Dec 2025 10:00:00 GMT"))};
    for (int context : {0, 1})
        for (std::int64_t type : {0, 1, 7}) EXPECT_EQ(memo::binderSortCompare(a, b, context, type), 0);
    EXPECT_EQ(memo::memoLastModifiedCompare(a.lastModified, b.lastModified), 0);
    EXPECT_EQ(memo::memoLastModifiedCompare(std::nullopt, std::nullopt), 0);
    EXPECT_LT(memo::memoLastModifiedCompare(a.lastModified, std::nullopt), 0);
}

TEST(BinderListRules, MemosNewestFirstStably) {
    Records list = listing();
    memo::sortMemos(list);
    EXPECT_EQ(listedNames(list), (std::vector<std::string>{"c", "b", "d", "a", "x"}));
}

TEST(BinderListRules, BinderFilterIsAPlainSubstringTest) {
    const Records binders{listedRecord("Site notes", kMon), listedRecord("site plans", kMon), listedRecord("Café", kMon),
                          listedRecord("議事録", kMon)};
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Site", {"Site notes"}},    // case matters
        {"site", {"site plans"}},
        {"Cafe", {}},                // diacritics matter
        {"Café", {"Café"}},
        {"事", {"議事録"}},
        {"te", {"Site notes", "site plans"}},
        {"", {}},                    // an empty text matches nothing
        {"nothing like it", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(listedNames(memo::filterBindersByName(binders, c.text)), c.expected);
    }
}

TEST(BinderListRules, MemoSearchTitleAndItsCaseInsensitiveTest) {
    const std::string id = "mem" + std::string(32, 'A');
    struct Case {
        std::string displayName;
        std::string title;
    };
    const Case titles[] = {
        {id + "Site%20survey%20done", "Site survey done"},
        {id, ""},                              // exactly the id: nothing after it
        {"memo.txt", "memo.txt"},              // shorter than an id: the whole name
        {"x" + id.substr(1) + "Tail", "x" + id.substr(1) + "Tail"},  // no "mem" prefix
        {"short%20name", "short name"},
    };
    for (const auto& c : titles) EXPECT_EQ(memo::memoSearchTitle(c.displayName), c.title) << c.displayName;

    struct Match {
        const char* title;
        const char* key;
        bool matches;
    };
    const Match matches[] = {
        {"Scaffold inspection passed", "SCAFFOLD", true},
        {"ÄRGER mit dem Kran", "ärger", true},  // Unicode case mapping, not ASCII
        {"Σίσυφος", "ΣΊΣΥΦΟΣ", true},
        {"Scaffold inspection", "delivery", false},
        {"anything", "", false},                 // an empty key matches nothing
    };
    for (const auto& m : matches) EXPECT_EQ(memo::memoTitleMatchesKey(m.title, m.key), m.matches) << m.title;
}

TEST(BinderListRules, RowTimesInTheGregorianCalendar) {
    const auto time = memo::rowTimeOf(std::string(kWed), true);
    ASSERT_TRUE(time);
    // The device's zone may move the hour and even the day, never the month of this date.
    EXPECT_EQ(time->year, 2025);
    EXPECT_EQ(time->month, 12);
    EXPECT_TRUE(time->day == 3 || time->day == 2 || time->day == 4);
    EXPECT_FALSE(memo::rowTimeOf(std::string("yesterday"), true));
    EXPECT_EQ(memo::rowTimeText("binder_note_update_time", std::nullopt, true), "");
}

}  // namespace
