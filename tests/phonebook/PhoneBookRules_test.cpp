// The phone book's decisions without a screen: tabs and their members, the group term, the
// search rules, the refresh and read outcomes, the menu, the mail addresses offered, and the
// addresses that may leave the application.
#include <gtest/gtest.h>

#include "Classes/data/CalendarDataManager.h"
#include "Classes/data/PhoneBookItem.h"
#include "Classes/phonebook/PhoneBookRules.h"

namespace {

using phonebook::ContactFilter;

// Sets the three names and nothing else, so a test that depends on share range, group or tab index
// has to set it itself.
std::shared_ptr<PhoneBookItem> contact(const std::string& sei, const std::string& mei, const std::string& kana) {
    auto c = std::make_shared<PhoneBookItem>();
    c->setName_sei(sei);
    c->setName_mei(mei);
    c->setName_kana(kana);
    return c;
}

// The target is set even when it is left out, as an empty string rather than an absent value.
std::shared_ptr<PhoneGroupItem> group(const std::string& key, std::int64_t range, const std::string& target = "") {
    auto g = std::make_shared<PhoneGroupItem>();
    g->setKeyid(key);
    g->setGroupName("group " + key);
    g->setShareRange(range);
    g->setShareTarget1(target);
    return g;
}

// The position of a label is the tab index used by the filter. Japanese has "all", ten kana rows
// and "other", 12 in total with "other" at 11; English has "All", 26 letters and "#", 28 in total
// with "#" at 27.
TEST(PhoneBookRules, TabSetsFollowTheInterfaceLanguage) {
    const auto japanese = phonebook::kanaTabLabels(false);
    ASSERT_EQ(japanese.size(), 12u);
    EXPECT_EQ(japanese.front(), "全");
    EXPECT_EQ(japanese[2], "か");
    EXPECT_EQ(japanese.back(), "他");
    const auto english = phonebook::kanaTabLabels(true);
    ASSERT_EQ(english.size(), 28u);
    EXPECT_EQ(english.front(), "All");
    EXPECT_EQ(english[1], "A");
    EXPECT_EQ(english[26], "Z");
    EXPECT_EQ(english.back(), "#");
}

TEST(PhoneBookRules, ReadingsFallUnderTheirTab) {
    struct Case {
        const char* reading;
        bool english;
        std::int64_t tab;
    };
    // Voiced, half-voiced and katakana readings count with their plain hiragana row: ガトー goes to か
    // (2) and ぱく to は (6). English ignores case. A reading that fits no row, the empty one
    // included, goes to the last tab, 11 or 27.
    const Case cases[] = {
        {"かとう", false, 2},  {"ガトー", false, 2}, {"あおき", false, 1}, {"わたなべ", false, 10},
        {"", false, 11},       {"Smith", false, 11}, {"ぱく", false, 6},   {"apple", true, 1},
        {"Apple", true, 1},    {"zeta", true, 26},   {"9lives", true, 27}, {"かとう", true, 27},
        {"", true, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reading) + (c.english ? " (en)" : " (ja)"));
        const std::int64_t index = c.english ? CalendarDataManager::getKanaIndexFromStringForEnglish(c.reading)
                                             : CalendarDataManager::getKanaIndexFromString(c.reading);
        EXPECT_TRUE(phonebook::passesKanaTerm(index, c.tab));
        EXPECT_TRUE(phonebook::passesKanaTerm(index, 0));  // "all" lists every contact
        // Tries one tab that must not match: tab 1, or tab 2 when 1 is the right one.
        EXPECT_FALSE(phonebook::passesKanaTerm(index, c.tab == 1 ? 2 : 1));
    }
}

TEST(PhoneBookRules, GroupTermWithGroupsOnAndOff) {
    auto inGroup = contact("a", "", "");
    inGroup->setGroupIndex(std::string("g1"));
    auto sales = contact("b", "", "");
    sales->setShareRange(1);
    sales->setShareTarget1(std::string("sales"));
    auto other = contact("c", "", "");
    other->setShareRange(1);
    other->setShareTarget1(std::string("eng"));
    auto company = contact("d", "", "");
    company->setShareRange(2);
    auto mine = contact("e", "", "");  // range 0, no group

    const std::vector<std::shared_ptr<PhoneBookItem>> all = {inGroup, sales, other, company, mine};
    const std::vector<std::shared_ptr<PhoneGroupItem>> groups = {group("g1", 0), group("s", 1, "sales"),
                                                                 group("c", 2)};
    // Joins the family names of the contacts that pass, so that a single string checks both which
    // are listed and in what order.
    auto names = [&](ContactFilter f) {
        std::string out;
        for (const auto& c : phonebook::filterContacts(all, groups, f)) out += c->name_sei().value_or("");
        return out;
    };
    struct Case {
        std::int64_t groupIndex;
        bool hasGroup;
        const char* listed;
    };
    // Index 0 lists everybody; index n means groups[n - 1]. With groups on, the contact's group
    // key must equal the group's: 1 finds a, while 2 finds nobody because no contact has the key
    // "s". With groups off, the share range and target decide instead: 2 is range 1 with target
    // sales, so b passes and c, with target eng, does not; 1 is range 0, which a and e share.
    const Case cases[] = {
        {0, true, "abcde"}, {1, true, "a"},  {2, true, ""},   {9, true, ""},  // beyond the list: none
        {0, false, "abcde"}, {2, false, "b"}, {3, false, "d"}, {1, false, "ae"},
        {9, false, "ae"},  // beyond the list: absent values, range 0 passes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.groupIndex) + (c.hasGroup ? " groups on" : " groups off"));
        ContactFilter f;
        f.currentGroupIndex = c.groupIndex;
        f.hasGroup = c.hasGroup;
        EXPECT_EQ(names(f), c.listed);
    }
}

TEST(PhoneBookRules, SearchIsAPlainSubstringOfNameOrReading) {
    auto tanaka = contact("田中", "太郎", "たなか");
    tanaka->setCompany(std::string("Acme"));
    tanaka->setMemo(std::string("memo text"));
    auto smith = contact("Smith", "John", "SMITH");
    struct Case {
        std::shared_ptr<PhoneBookItem> who;
        const char* text;
        bool found;
    };
    // The name is searched as family name, one space, given name: "中 太" lies within "田中 太郎", but
    // with two spaces it does not. Nothing is folded, neither case, nor kana type, nor full width.
    // "SMI" is found through the reading alone, since the name is spelled "Smith". Company and
    // memo are not searched, and an empty text finds nothing.
    const Case cases[] = {
        {tanaka, "田中", true},        {tanaka, "中 太", true},    {tanaka, "中  太", false},
        {tanaka, "たなか", true},      {tanaka, "タナカ", false},  {tanaka, "Acme", false},
        {tanaka, "memo", false},       {tanaka, "", false},        {smith, "smith", false},
        {smith, "Smith", true},        {smith, "ＳＭＩＴＨ", false}, {smith, "SMI", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(phonebook::matchesSearch(*c.who, c.text), c.found);
    }
    // A search combined with a tab keeps both terms.
    tanaka->setKanaIndex(CalendarDataManager::getKanaIndexFromString("たなか"));
    auto aoki = contact("青木", "", "あおき");
    // contact() does not derive the index from the reading, so it has to be stored before a tab
    // can be applied.
    aoki->setKanaIndex(CalendarDataManager::getKanaIndexFromString("あおき"));
    ContactFilter f;
    f.tabIndex = 1;
    f.searchText = std::string("木");
    EXPECT_EQ(phonebook::filterContacts({tanaka, aoki}, {}, f), (std::vector<std::shared_ptr<PhoneBookItem>>{aoki}));
    // This text matches 田中, but that reading belongs to the た tab and not to tab 1, and 青木 lacks
    // the character, so nothing is left.
    f.searchText = std::string("田");
    EXPECT_TRUE(phonebook::filterContacts({tanaka, aoki}, {}, f).empty());
}

TEST(PhoneBookRules, RefreshOutcomeTakesTheFirstRowThatApplies) {
    using O = phonebook::RefreshOutcome;
    struct Case {
        std::int64_t g, c;
        O outcome;
    };
    // The pairs fix which result wins when both calls went wrong. 3 comes before 16, and so do 4
    // and 9, which end quietly: 9/16 gives Nothing. 16 comes before 34 and 2, and 34 before 2, so
    // 2/34 is ServerUnreachable. What remains, such as 2 or 26 beside a 1, is Failed.
    const Case cases[] = {
        {1, 1, O::Nothing},      {3, 1, O::NetworkAlert},  {1, 3, O::NetworkAlert}, {3, 16, O::NetworkAlert},
        {9, 1, O::Nothing},      {1, 9, O::Nothing},       {9, 16, O::Nothing},     {4, 16, O::Nothing},
        {16, 1, O::DeviceRefused}, {1, 16, O::DeviceRefused}, {2, 1, O::Failed},      {1, 26, O::Failed},
        {16, 2, O::DeviceRefused}, {34, 1, O::ServerUnreachable}, {1, 34, O::ServerUnreachable},
        {34, 16, O::DeviceRefused}, {2, 34, O::ServerUnreachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.g) + "/" + std::to_string(c.c));
        EXPECT_EQ(phonebook::refreshOutcome(c.g, c.c), c.outcome);
    }
}

TEST(PhoneBookRules, FreshReadOfOneContact) {
    using O = phonebook::ReadOutcome;
    // With a first argument of 1 the second must be exactly 1; both 0 and 2 fail.
    EXPECT_EQ(phonebook::contactReadOutcome(1, 1), O::Open);
    EXPECT_EQ(phonebook::contactReadOutcome(1, 0), O::Failed);
    EXPECT_EQ(phonebook::contactReadOutcome(1, 2), O::Failed);
    EXPECT_EQ(phonebook::contactReadOutcome(3, 0), O::NetworkAlert);
    EXPECT_EQ(phonebook::contactReadOutcome(4, 0), O::Silent);
    EXPECT_EQ(phonebook::contactReadOutcome(9, 0), O::Silent);
    // 26 has an outcome of its own here, while refreshOutcome counts it as Failed.
    EXPECT_EQ(phonebook::contactReadOutcome(26, 0), O::BadRequest);
    EXPECT_EQ(phonebook::contactReadOutcome(27, 0), O::CssError);
    EXPECT_EQ(phonebook::contactReadOutcome(2, 0), O::Failed);
}

TEST(PhoneBookRules, RowLowerTextIsTheFirstNumber) {
    auto c = contact("a", "", "");
    // Without a number the text is one space, not an empty string.
    EXPECT_EQ(phonebook::contactLowerText(*c), " ");
    c->setPhonenumber3(std::string("333"));
    EXPECT_EQ(phonebook::contactLowerText(*c), "333");
    // Number 2 replaces number 3 although it was set later: the field order decides, not the order
    // of setting.
    c->setPhonenumber2(std::string("222"));
    EXPECT_EQ(phonebook::contactLowerText(*c), "222");
}

TEST(PhoneBookRules, MenuEntriesTheirConditionsAndOrder) {
    auto full = contact("a", "", "");
    full->setMailaddres3(std::string("c@example.com"));
    full->setAddress(std::string("1 Main St"));
    full->setUrl(std::string("https://example.com"));
    full->setCanedit(1);
    // The third mail address alone is enough for the mail entry. The map entry needs both an
    // address and the second argument, as the next check shows by passing false for the same
    // contact.
    EXPECT_EQ(phonebook::menuEntryKeys(*full, true),
              (std::vector<std::string>{"word_mail", "word_map", "word_hp_show", "menu_file_edit", "menu_file_delete"}));
    EXPECT_EQ(phonebook::menuEntryKeys(*full, false),
              (std::vector<std::string>{"word_mail", "word_hp_show", "menu_file_edit", "menu_file_delete"}));
    auto readOnly = contact("b", "", "");
    readOnly->setMailnumber(std::string("m@example.com"));  // a mobile address is not offered
    readOnly->setCanedit(0);  // and no edit permission: read only
    EXPECT_EQ(phonebook::menuEntryKeys(*readOnly, true), std::vector<std::string>{"menu_file_show"});
}

TEST(PhoneBookRules, MailAddressesSkipEmptyAndControlCharacters) {
    auto c = contact("a", "", "");
    c->setMailaddres1(std::string("one@example.com"));
    c->setMailaddres2(std::string("evil@example.com\r\nBcc: all@example.com"));
    c->setMailaddres3(std::string("three@example.com"));
    // The second address is left out whole, not cut at its line break. In a mail header a line
    // break starts a new line, so keeping it would add a Bcc field to the message.
    EXPECT_EQ(phonebook::mailAddresses(*c), (std::vector<std::string>{"one@example.com", "three@example.com"}));
    c->setMailaddres1(std::string());
    // Now each field fails for its own reason: the first is empty, the second still holds the line
    // break, the third has a tab inside.
    c->setMailaddres3(std::string("tab\there@example.com"));
    EXPECT_TRUE(phonebook::mailAddresses(*c).empty());
}

TEST(PhoneBookRules, OnlyHttpAndHttpsWebAddressesLeave) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.com/a?b=c", true}, {"HTTP://Example.com", true},  {"http://host:8080/x", true},
        {"ftp://example.com", false},        {"javascript:alert(1)", false}, {"file:///etc/passwd", false},
        {"cloudclient-sample://x", false},   {"https://", false},           {"https://a b.com", false},
        {"https://example.com/\nx", false},  {"example.com", false},        {"https://host:80x/", false},
        {"https://例え.jp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(phonebook::webAddress(c.url).has_value(), c.opens);
    }
}

TEST(PhoneBookRules, MapAddressIsOneEncodedQueryValue) {
    const std::string format = "https://maps.example.org/search?query=%@";
    // The characters that have a meaning in a URL are encoded (& as %26, ? as %3F, = as %3D, # as
    // %23), so the whole address stays within the one query value. A space becomes %20, not a plus
    // sign.
    EXPECT_EQ(phonebook::mapAddress(format, "1-2 Main St & 3rd?x=y#z"),
              "https://maps.example.org/search?query=1-2%20Main%20St%20%26%203rd%3Fx%3Dy%23z");
    // Text outside ASCII is encoded byte by byte from UTF-8, three bytes for each of these
    // characters. Line breaks are encoded here, whereas a mail or web address containing one is
    // refused.
    EXPECT_EQ(phonebook::mapAddress(format, "東京\r\n"), "https://maps.example.org/search?query=%E6%9D%B1%E4%BA%AC%0D%0A");
    EXPECT_FALSE(phonebook::mapAddress(format, ""));
    // A template must be https and hold exactly one %@ and no other placeholder. In turn these
    // have plain http, no placeholder, two of them, an extra %d, no text at all, and another
    // scheme.
    for (const char* bad : {"http://maps.example.org/?q=%@", "https://maps.example.org/?q=", "https://m/?q=%@&r=%@",
                            "https://m/?q=%@&r=%d", "", "maps://?q=%@"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(phonebook::validMapTemplate(bad));
        // mapAddress refuses a bad template itself, so a caller gets no address even without
        // asking validMapTemplate first.
        EXPECT_FALSE(phonebook::mapAddress(bad, "x"));
    }
}

}  // namespace
