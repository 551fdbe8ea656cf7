// The group list's and group editor's decisions without a screen: section order, which groups a
// section lists and the search, header titles, the option button's tag, the contact filter's
// index of a chosen group, the delete refusal, the group menu, the refresh outcomes, and the
// editor's titles and rights.
#include <gtest/gtest.h>

#include "Classes/data/PhoneBookItem.h"
#include "Classes/phonebook/PhoneGroupRules.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/StringFormat.h"

namespace {

using Lines = std::vector<std::string>;
using phonebook::GroupMenuEntry;

// Builds a group from the fields the rules read. Without an explicit key it gets "K-" plus the
// name, so "mine" becomes "K-mine" and two groups of one name would share a key; tests that tell
// namesakes apart must pass keys of their own.
std::shared_ptr<PhoneGroupItem> groupItem(const std::string& name, std::int64_t range,
                                          const std::string& detail = "", const std::string& key = "") {
    auto g = std::make_shared<PhoneGroupItem>();
    g->setGroupName(name);
    g->setShareRange(range);
    g->setSharerangedetail(detail);
    g->setKeyid(key.empty() ? "K-" + name : key);
    return g;
}

// Reduces a section to its names in list order, so one comparison checks membership and order and
// a failure prints readable text. A group without a name shows up as an empty string instead of
// being dropped.
Lines names(const phonebook::GroupList& groups) {
    Lines out;
    for (const auto& g : groups) out.push_back(g->groupName().value_or(""));
    return out;
}

// The switch moves the company section from last to first. The departments keep their given order
// right after the person section in both layouts, and with no departments the two fixed sections
// still appear.
TEST(PhoneGroupRules, SectionOrderFollowsTheGroupSwitch) {
    EXPECT_EQ(phonebook::groupSectionTitles(true, "Me", "Co", {"Sales", "Dev"}), (Lines{"Me", "Sales", "Dev", "Co"}));
    EXPECT_EQ(phonebook::groupSectionTitles(false, "Me", "Co", {"Sales", "Dev"}), (Lines{"Co", "Me", "Sales", "Dev"}));
    EXPECT_EQ(phonebook::groupSectionTitles(true, "Me", "Co", {}), (Lines{"Me", "Co"}));
    // The second argument counts all sections, 4 for the titles above. With groups on the company
    // section is the last one, 4 - 1 = 3; with groups off the two positions are fixed at 0 and 1.
    EXPECT_EQ(phonebook::personSection(true, 4), 0u);
    EXPECT_EQ(phonebook::companySection(true, 4), 3u);
    EXPECT_EQ(phonebook::personSection(false, 4), 1u);
    EXPECT_EQ(phonebook::companySection(false, 4), 0u);
}

TEST(PhoneGroupRules, MembershipByRangeAndTrimmedDetail) {
    // Each group stands for one way of matching: by range (0 for the person section, 2 for the
    // company section) or by a detail that equals a department title once the white space around
    // it is gone. The two rules work independently, which is how "twice" lands in two sections.
    const phonebook::GroupList groups = {
        groupItem("mine", 0),
        groupItem("sales team", 1, " Sales "),  // trimmed detail names a listed department
        groupItem("company", 2),
        groupItem("twice", 0, "Sales"),             // range 0 and a department's name: shown twice
        groupItem("lost", 1, "Closed Department"),  // names no listed department: shown nowhere
        groupItem("two depts", 1, "Sales Dev"),     // the joined names of two departments match neither
        groupItem("dev ideographic", 1, "\u3000Dev\u3000"),  // Japanese input's spaces
        groupItem("dev no-break", 1, "\u00a0Dev\t\n"),
    };
    const Lines titles = {"Me", "Sales", "Dev", "Co"};
    // The rows come back parallel to the titles, one list per title. No search is given here, so
    // names play no part and "lost" and "two depts" are left out purely because their details
    // match no title.
    const auto on = phonebook::groupSectionRows(titles, true, groups, std::nullopt);
    // Stops the test before the indexing below if a section is missing.
    ASSERT_EQ(on.size(), 4u);
    EXPECT_EQ(names(on[0]), (Lines{"mine", "twice"}));
    EXPECT_EQ(names(on[1]), (Lines{"sales team", "twice"}));
    // Trimming has to cover the ideographic space U+3000 and the no-break space U+00A0 as well as
    // tab and newline. A trim limited to ASCII would leave "Dev" unmatched in both groups.
    EXPECT_EQ(names(on[2]), (Lines{"dev ideographic", "dev no-break"}));
    EXPECT_EQ(names(on[3]), (Lines{"company"}));

    // With groups off the company section comes first and the person section second.
    const Lines offTitles = {"Co", "Me", "Sales", "Dev"};
    // The same groups with the titles in the other order: the switch tells the function which
    // positions are the company and person sections, so it must agree with the order of the titles
    // passed in.
    const auto off = phonebook::groupSectionRows(offTitles, false, groups, std::nullopt);
    EXPECT_EQ(names(off[0]), (Lines{"company"}));
    EXPECT_EQ(names(off[1]), (Lines{"mine", "twice"}));
    EXPECT_EQ(names(off[2]), (Lines{"sales team", "twice"}));
}

// The search is a plain substring test on the name, applied on top of the section rules, so a
// match still appears just in its own section.
TEST(PhoneGroupRules, SearchKeepsCaseSensitiveNameMatchesOnly) {
    const phonebook::GroupList groups = {groupItem("Friends", 0), groupItem("friends old", 0),
                                         groupItem("Golf", 2)};
    const Lines titles = {"Me", "Co"};
    struct Case {
        std::optional<std::string> search;
        Lines person;
        Lines company;
    };
    // No search and an empty search are opposites: nullopt keeps every group, while "" keeps none.
    // "ol" shows that a match may sit inside a word, since it is found in both "old" and "Golf".
    const Case cases[] = {
        {std::nullopt, {"Friends", "friends old"}, {"Golf"}},
        {std::string("Friend"), {"Friends"}, {}},
        {std::string("friend"), {"friends old"}, {}},
        {std::string("ol"), {"friends old"}, {"Golf"}},
        {std::string(""), {}, {}},  // an empty search matches no name
    };
    for (const auto& c : cases) {
        const auto rows = phonebook::groupSectionRows(titles, true, groups, c.search);
        // The label "(none)" keeps the case without a search apart from the empty search in a
        // failure message.
        EXPECT_EQ(names(rows[0]), c.person) << c.search.value_or("(none)");
        EXPECT_EQ(names(rows[1]), c.company) << c.search.value_or("(none)");
    }
}

TEST(PhoneGroupRules, HeaderTitlesAndRowTags) {
    // The expected header is built from the same localized format the code under test uses, so the
    // test holds in whatever language is loaded.
    const std::string prefixed = ns::format(ns::localizedString("group_name_prefix"), std::string("Sales"));
    // Guards the next check: if the format added nothing, a header without its prefix would pass
    // unnoticed.
    EXPECT_NE(prefixed, "Sales");
    EXPECT_EQ(phonebook::groupSectionHeaderTitle("Sales", "Me", "Co"), prefixed);
    // The choice is made by comparing title text, not position, so a section whose title equals
    // either label gets no prefix.
    EXPECT_EQ(phonebook::groupSectionHeaderTitle("Me", "Me", "Co"), "Me");  // a department named like the label
    EXPECT_EQ(phonebook::groupSectionHeaderTitle("Co", "Me", "Co"), "Co");

    // The tag packs row * 10000 + section, here 2 * 10000 + 3 = 20003. Unpacking takes the
    // remainder as section and the quotient as row, and returns them section first, the reverse of
    // the argument order. This works as long as the section stays below 10000.
    EXPECT_EQ(phonebook::groupRowTag(2, 3), 20003);
    EXPECT_EQ(phonebook::groupSectionAndRowOfTag(20003), (std::pair<long, long>{3, 2}));
    EXPECT_EQ(phonebook::groupSectionAndRowOfTag(phonebook::groupRowTag(0, 0)), (std::pair<long, long>{0, 0}));
    EXPECT_EQ(phonebook::groupSectionAndRowOfTag(phonebook::groupRowTag(7, 12)), (std::pair<long, long>{12, 7}));
}

// The filter index is the group's position plus one. Two groups are named "B", so the name alone
// could not decide between k2 and k3, and both name and key have to agree.
TEST(PhoneGroupRules, FilterIndexNeedsNameAndKey) {
    const phonebook::GroupList groups = {groupItem("A", 0, "", "k1"), groupItem("B", 0, "", "k2"),
                                         groupItem("B", 0, "", "k3")};
    EXPECT_EQ(phonebook::groupFilterIndex(groups, 3, *groupItem("B", 0, "", "k3")), 3);
    EXPECT_EQ(phonebook::groupFilterIndex(groups, 3, *groupItem("A", 0, "", "k1")), 1);
    EXPECT_EQ(phonebook::groupFilterIndex(groups, 3, *groupItem("B", 0, "", "k1")),
              std::nullopt);  // name differs
    EXPECT_EQ(phonebook::groupFilterIndex(groups, 3, *groupItem("Z", 0, "", "k9")), std::nullopt);
    // The second argument limits how many positions are searched. "B" with k2 stands at position
    // 2, so a limit of 1 does not reach it although the group is in the list.
    EXPECT_EQ(phonebook::groupFilterIndex(groups, 1, *groupItem("B", 0, "", "k2")),
              std::nullopt);  // beyond positions
}

TEST(PhoneGroupRules, DeleteIsRefusedWhileAContactUsesTheGroup) {
    auto used = std::make_shared<PhoneBookItem>();
    used->setGroupIndex(std::string("k1"));
    auto none = std::make_shared<PhoneBookItem>();
    none->setGroupIndex(std::nullopt);
    // The contact without a group comes first, so the search has to pass over a missing index
    // before it reaches the match.
    const std::vector<std::shared_ptr<PhoneBookItem>> contacts = {none, used};
    EXPECT_TRUE(phonebook::groupUsedByContact(contacts, "k1"));
    // Keys are compared whole and with case: "k1" is a prefix of "k10" and differs from "K1" by
    // case, and neither counts as use.
    EXPECT_FALSE(phonebook::groupUsedByContact(contacts, "k10"));
    EXPECT_FALSE(phonebook::groupUsedByContact(contacts, "K1"));
    EXPECT_FALSE(phonebook::groupUsedByContact({}, "k1"));
}

TEST(PhoneGroupRules, MenuByRightsAndStandardGroup) {
    struct Case {
        const char* what;
        std::int64_t canedit;
        std::int64_t editpermission;
        bool noDelete;
        std::vector<GroupMenuEntry> expected;
    };
    const GroupMenuEntry list{"word_phone_book_list", 100, 0};
    const GroupMenuEntry cancel{"button_cancel_japanese", 100, -1};
    // canedit brings both edit and delete, editpermission alone brings edit, and neither leaves
    // the show entry in edit's place. noDelete removes the delete entry and also turns the first
    // number of the edit or show entry from 100 to 101. The list and cancel entries frame every
    // menu.
    const Case cases[] = {
        {"owner", 1, 0, false, {list, {"menu_file_edit", 100, 2}, {"menu_file_delete", 100, 3}, cancel}},
        {"standard group", 1, 0, true, {list, {"menu_file_edit", 101, 2}, cancel}},
        {"edit permission", 0, 1, false, {list, {"menu_file_edit", 100, 2}, cancel}},
        {"view only", 0, 0, false, {list, {"menu_file_show", 100, 1}, cancel}},
        {"view only standard", 0, 0, true, {list, {"menu_file_show", 101, 1}, cancel}},
    };
    for (const auto& c : cases) {
        auto g = groupItem("G", 0);
        g->setCanedit(c.canedit);
        g->setEditpermission(c.editpermission);
        g->setNoDelete(c.noDelete);
        // Compares whole menus, so an extra entry or a changed order fails as well as a wrong one.
        EXPECT_EQ(phonebook::groupMenuEntries(*g), c.expected) << c.what;
    }
}

TEST(PhoneGroupRules, RefreshOutcomes) {
    using phonebook::GroupRefreshOutcome;
    struct Case {
        std::int64_t result;
        GroupRefreshOutcome list;
        GroupRefreshOutcome editor;
    };
    // The list and the editor read the same result code differently in two cases: 9 is silent for
    // the list but a failure for the editor, and 16 is a plain failure for the list but a refused
    // device for the editor.
    const Case cases[] = {
        {1, GroupRefreshOutcome::Nothing, GroupRefreshOutcome::Nothing},
        {4, GroupRefreshOutcome::Nothing, GroupRefreshOutcome::Nothing},
        {9, GroupRefreshOutcome::Nothing, GroupRefreshOutcome::Failed},
        {3, GroupRefreshOutcome::NetworkAlert, GroupRefreshOutcome::NetworkAlert},
        {16, GroupRefreshOutcome::Failed, GroupRefreshOutcome::DeviceRefused},
        {2, GroupRefreshOutcome::Failed, GroupRefreshOutcome::Failed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phonebook::groupListRefreshOutcome(c.result), c.list) << c.result;
        EXPECT_EQ(phonebook::groupEditorRefreshOutcome(c.result), c.editor) << c.result;
    }
}

TEST(PhoneGroupRules, EditorTitleAndRights) {
    using Rights = phonebook::GroupEditorRights;
    struct Case {
        std::int64_t canedit;
        std::int64_t editpermission;
        bool noDelete;
        const char* title;
        Rights rights;
    };
    // canedit decides the title before editpermission is looked at, as the second row with both
    // set shows. In the rights, the first flag needs either permission and no noDelete, the second
    // and fourth need either permission, and the third follows canedit alone.
    const Case cases[] = {
        {1, 0, false, "word_group_edit2", {true, true, true, true}},
        {1, 1, true, "word_group_edit2", {false, true, true, true}},
        {0, 1, false, "custom_group_edit_owner", {true, true, false, true}},
        {0, 0, false, "view_group", {false, false, false, false}},
        {0, 1, true, "custom_group_edit_owner", {false, true, false, true}},
    };
    for (const auto& c : cases) {
        auto g = groupItem("G", 0);
        g->setCanedit(c.canedit);
        g->setEditpermission(c.editpermission);
        g->setNoDelete(c.noDelete);
        EXPECT_EQ(phonebook::groupEditorTitleKey(*g), c.title);
        // noDelete is part of the message because pairs of rows share a title and differ by that
        // flag.
        EXPECT_EQ(phonebook::groupEditorRights(*g), c.rights) << c.title << " noDelete " << c.noDelete;
    }
}

}  // namespace
