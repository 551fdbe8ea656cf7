/*
 * Holds the decisions behind the group list, its menu and the group editor as functions that keep
 * no state between calls. groupSectionTitles sets the order of the sections, personSection and
 * companySection give positions in that order, and groupSectionRows relies on both to sort the
 * groups, so a change of order has to be made in all of them. groupRowTag and
 * groupSectionAndRowOfTag are likewise a pair that must stay inverse to each other. The editor's
 * title and rights are read from the same two record values, canedit and editpermission.
 */
#include "Classes/phonebook/PhoneGroupRules.h"

#include "Classes/data/PhoneBookItem.h"
#include "CloudServiceSDK/CloudService/CommonFunctions.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/StringFormat.h"

namespace phonebook {

std::vector<std::string> groupSectionTitles(bool hasGroup, const std::string& personLabel,
                                            const std::string& companyLabel,
                                            const std::vector<std::string>& departments) {
    std::vector<std::string> titles;
    // With two departments and hasGroup set, the order is person 0, departments 1 and 2, company
    // 3. Otherwise it is company 0, person 1, departments 2 and 3.
    if (hasGroup) {
        titles.push_back(personLabel);
        titles.insert(titles.end(), departments.begin(), departments.end());
        titles.push_back(companyLabel);
    } else {
        titles.push_back(companyLabel);
        titles.push_back(personLabel);
        titles.insert(titles.end(), departments.begin(), departments.end());
    }
    return titles;
}

std::size_t personSection(bool hasGroup, std::size_t count) {
    (void)count;
    // The departments follow the person section in both orders, so their number has no influence
    // here.
    return hasGroup ? 0 : 1;
}

std::size_t companySection(bool hasGroup, std::size_t count) {
    // Company is last when hasGroup is set: 4 titles give 3. The test for zero prevents the
    // unsigned subtraction from wrapping round to a huge index.
    return hasGroup && count > 0 ? count - 1 : 0;
}

std::vector<GroupList> groupSectionRows(const std::vector<std::string>& titles, bool hasGroup,
                                        const GroupList& groups, const std::optional<std::string>& searchText) {
    // One list per title, even if it stays empty, so a section number fits both vectors.
    std::vector<GroupList> rows(titles.size());
    const std::size_t person = personSection(hasGroup, titles.size());
    const std::size_t company = companySection(hasGroup, titles.size());
    for (std::size_t section = 0; section < titles.size(); ++section) {
        for (const auto& group : groups) {
            if (!group) continue;
            // Japanese input carries the ideographic and the no-break space around the name too.
            const bool byDetail =
                ns::trimmingWhitespaceAndNewlines(group->sharerangedetail().value_or("")) == titles[section];
            // The range number places a group even when its stored text differs from the title.
            // Sections are tested one by one, so a group with range 0 whose text names a
            // department appears in both.
            const bool belongs = byDetail || (section == person && group->shareRange() == 0) ||
                                 (section == company && group->shareRange() == 2);
            if (!belongs) continue;
            // No search text means no filter, while an empty one matches nothing. Otherwise the
            // name must contain the text, with upper and lower case kept apart.
            if (searchText) {
                const std::string name = group->groupName().value_or("");
                if (searchText->empty() || name.find(*searchText) == std::string::npos) continue;
            }
            rows[section].push_back(group);
        }
    }
    return rows;
}

std::string groupSectionHeaderTitle(const std::string& title, const std::string& personLabel,
                                    const std::string& companyLabel) {
    if (title == personLabel || title == companyLabel) return title;
    return ns::format(ns::localizedString("group_name_prefix"), title);
}

// Row 3 in section 2 gives 30002. Sections must stay below 10000, or they would run into the row
// part.
int groupRowTag(long row, long section) { return static_cast<int>(row * 10000 + section); }

// The section comes first in the pair: 30002 gives {2, 3}.
std::pair<long, long> groupSectionAndRowOfTag(int tag) { return {tag % 10000, tag / 10000}; }

std::optional<std::int64_t> groupFilterIndex(const GroupList& groups, std::size_t positions,
                                             const PhoneGroupItem& chosen) {
    // Positions count from 1, so a match in the first group returns 1 and 0 is never returned.
    // Name and key must both agree, and the first match wins.
    for (std::size_t k = 1; k <= positions && k <= groups.size(); ++k) {
        const auto& group = groups[k - 1];
        if (group && group->groupName() == chosen.groupName() && group->keyid() == chosen.keyid())
            return static_cast<std::int64_t>(k);
    }
    return std::nullopt;
}

bool groupUsedByContact(const std::vector<std::shared_ptr<PhoneBookItem>>& contacts, const std::string& key) {
    for (const auto& contact : contacts) {
        // A contact without a group index does not count as a user of the group, even for an empty
        // key.
        if (contact && contact->groupIndex() && *contact->groupIndex() == key) return true;
    }
    return false;
}

std::vector<GroupMenuEntry> groupMenuEntries(const PhoneGroupItem& group) {
    std::vector<GroupMenuEntry> entries;
    entries.push_back({"word_phone_book_list", kGroupMenuTag, 0});
    const int openTag = group.noDelete() ? kGroupMenuTagUndeletable : kGroupMenuTag;
    // Access type 3 offers viewing in place of editing. The last number identifies the action, not
    // the row's place, since the delete row may be absent.
    if (group.accessType() != 3) {
        entries.push_back({"menu_file_edit", openTag, 2});
    } else {
        entries.push_back({"menu_file_show", openTag, 1});
    }
    if (!group.noDelete() && group.canedit() == 1) entries.push_back({"menu_file_delete", kGroupMenuTag, 3});
    entries.push_back({"button_cancel_japanese", kGroupMenuTag, -1});
    return entries;
}

GroupRefreshOutcome groupListRefreshOutcome(std::int64_t result) {
    // Differs from the editor's version below: 9 is silent here but a failure there, and 16 is a
    // plain failure here but has its own outcome there.
    if (result == 1 || result == 4 || result == 9) return GroupRefreshOutcome::Nothing;
    if (result == 3) return GroupRefreshOutcome::NetworkAlert;
    return GroupRefreshOutcome::Failed;
}

GroupRefreshOutcome groupEditorRefreshOutcome(std::int64_t result) {
    if (result == 1 || result == 4) return GroupRefreshOutcome::Nothing;
    if (result == 3) return GroupRefreshOutcome::NetworkAlert;
    if (result == 16) return GroupRefreshOutcome::DeviceRefused;
    return GroupRefreshOutcome::Failed;
}

std::string groupEditorTitleKey(const PhoneGroupItem& group) {
    // Ownership is tested first, so an owner gets the edit title whatever editpermission says.
    if (group.canedit() != 0) return "word_group_edit2";
    if (group.editpermission() != 0) return "custom_group_edit_owner";
    return "view_group";
}

GroupEditorRights groupEditorRights(const PhoneGroupItem& group) {
    // Starts from the type's defaults and only takes rights away. A non-owner with edit permission
    // loses sharing; on a standard group the name goes too, and that last rule also binds the
    // owner.
    GroupEditorRights rights;
    if (group.canedit() == 0) {
        rights.sharing = false;
        if (group.editpermission() == 0) rights.name = rights.comment = rights.save = false;
    }
    if (group.noDelete()) rights.name = false;
    return rights;
}

}  // namespace phonebook
