#pragma once
// PhoneGroupRules: the decisions of the group list and the group editor that need no view: the
// section titles and which groups each section lists (with the search), a section header's
// title, the row tag of the option button, the contact filter's index of a chosen group, whether
// a contact still uses a group, the group menu's entries, the outcome of the list's background
// refresh, and the group editor's title and rights.
//
// Pure functions; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PhoneBookItem;
class PhoneGroupItem;

namespace phonebook {

using GroupList = std::vector<std::shared_ptr<PhoneGroupItem>>;

// The section titles in display order. With groups on: the person label, the departments in
// the shared-folder order, the company label. With groups off: the company label, the person
// label, the departments.
std::vector<std::string> groupSectionTitles(bool hasGroup, const std::string& personLabel,
                                            const std::string& companyLabel,
                                            const std::vector<std::string>& departments);
// The person section (0 with groups on, else 1) and the company section (the last with groups
// on, else 0) among `count` sections.
std::size_t personSection(bool hasGroup, std::size_t count);
std::size_t companySection(bool hasGroup, std::size_t count);

// The groups of each section, in the order of `groups`: a group belongs to a section when its
// trimmed sharerangedetail equals the title, or the section is the person section and its range
// is 0, or the company section and its range is 2 (so a group may show twice, or nowhere).
// While a search is in force only groups whose name contains the text remain (case-sensitive;
// an empty text matches nothing).
std::vector<GroupList> groupSectionRows(const std::vector<std::string>& titles, bool hasGroup,
                                        const GroupList& groups, const std::optional<std::string>& searchText);

// A section header's title: the person and company labels as they are, any other title through
// the format of "group_name_prefix".
std::string groupSectionHeaderTitle(const std::string& title, const std::string& personLabel,
                                    const std::string& companyLabel);

// The option button's tag of a row: row x 10000 + section, and back (section, row).
int groupRowTag(long row, long section);
std::pair<long, long> groupSectionAndRowOfTag(int tag);

// The contact filter's index of a chosen group: the first 1-based position k (up to
// `positions`) whose group in `groups` has the chosen group's name and key; none when nothing
// matches.
std::optional<std::int64_t> groupFilterIndex(const GroupList& groups, std::size_t positions,
                                             const PhoneGroupItem& chosen);

// A contact of the list has this group key as its group (exact comparison).
bool groupUsedByContact(const std::vector<std::shared_ptr<PhoneBookItem>>& contacts, const std::string& key);

// The group menu: a string-table key with its dispatch tag and button, in order; the cancel
// entry ("button_cancel_japanese", tag 100, button -1) last.
struct GroupMenuEntry {
    std::string key;
    int tag = 0;
    int button = 0;
    bool operator==(const GroupMenuEntry&) const = default;
};
std::vector<GroupMenuEntry> groupMenuEntries(const PhoneGroupItem& group);
constexpr int kGroupMenuTag = 100;
constexpr int kGroupMenuTagUndeletable = 101;
constexpr int kGroupDeleteConfirmedTag = 102;

// What the user is shown after the group list's background refresh read the groups.
enum class GroupRefreshOutcome { Nothing, NetworkAlert, DeviceRefused, Failed };
GroupRefreshOutcome groupListRefreshOutcome(std::int64_t result);
// After the contact editor's reload of the groups (16 signs out).
GroupRefreshOutcome groupEditorRefreshOutcome(std::int64_t result);

// The group editor: the title key by the rights, and what may be changed.
std::string groupEditorTitleKey(const PhoneGroupItem& group);
struct GroupEditorRights {
    bool name = true;
    bool comment = true;
    bool sharing = true;
    bool save = true;
    bool operator==(const GroupEditorRights&) const = default;
};
GroupEditorRights groupEditorRights(const PhoneGroupItem& group);

// The input limit of the group editor's fields in UTF-16 units.
constexpr std::size_t kGroupNameLimit = 30;
constexpr std::size_t kGroupCommentLimit = 1000;
constexpr std::size_t kGroupOtherFieldLimit = 256;

}  // namespace phonebook
