#pragma once
// PhoneBookRules: the decisions of the phone book screen that need no view: the kana (or letter)
// tabs and which contacts they list, the group term, the search match, the outcome of a
// background refresh, the contact menu's entries, a contact row's lower text, the mail addresses
// offered, and the map and web addresses that may leave the application.
//
// Addresses that leave through the desktop hand-over are always http or https: a contact's web
// address is checked on its parsed form (scheme, host, no blanks or control characters), and a
// postal address is sent as one query value of the brand's https map address.
//
// Pure functions; any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class PhoneBookItem;
class PhoneGroupItem;

namespace phonebook {

// The tab labels: 12 with a Japanese interface ("全", the ten kana rows, "他"), else 28 ("All",
// "A".."Z", "#").
std::vector<std::string> kanaTabLabels(bool nonJapaneseLanguage);

// Tab 0 lists every contact; tab t the contacts with kanaIndex / 100 == t.
bool passesKanaTerm(std::int64_t kanaIndex, std::int64_t tabIndex);

// The group term. currentGroupIndex 0: every contact. Else the selected group (none when the
// position lies beyond the list): with groups on, the contact's groupIndex equals the group's
// key; with groups off, the share ranges agree and, for range 1, the first targets too. Without
// a selected group the comparisons are made with absent values.
bool passesGroupTerm(const PhoneBookItem& contact, const PhoneGroupItem* group, std::int64_t currentGroupIndex,
                     bool hasGroup);

// The selected group of a 1-based position in the list of all groups; none beyond it or at 0.
std::shared_ptr<PhoneGroupItem> selectedGroup(const std::vector<std::shared_ptr<PhoneGroupItem>>& groups,
                                              std::int64_t currentGroupIndex);

// The contact's display name or reading contains the text (plain, case- and width-sensitive);
// an empty text is found nowhere.
bool matchesSearch(const PhoneBookItem& contact, const std::string& text);

struct ContactFilter {
    std::int64_t tabIndex = 0;
    std::int64_t currentGroupIndex = 0;
    bool hasGroup = true;
    // Set while a search is in force.
    std::optional<std::string> searchText;
};

// The contacts that pass every term, in the list's order.
std::vector<std::shared_ptr<PhoneBookItem>> filterContacts(
    const std::vector<std::shared_ptr<PhoneBookItem>>& contacts,
    const std::vector<std::shared_ptr<PhoneGroupItem>>& groups, const ContactFilter& filter);

// What the user is shown after a background refresh of groups (g) and contacts (c), by the
// first rule that applies.
enum class RefreshOutcome { Nothing, NetworkAlert, ServerUnreachable, DeviceRefused, Failed };
RefreshOutcome refreshOutcome(std::int64_t groupResult, std::int64_t contactResult);

// The alert of a failed fresh read of one contact (result code; rows found).
enum class ReadOutcome { Open, NetworkAlert, Silent, CssError, BadRequest, Failed };
ReadOutcome contactReadOutcome(std::int64_t result, std::size_t found);

// The lower line of a contact row: the first non-empty phone number, else one blank.
std::string contactLowerText(const PhoneBookItem& contact);

// The mail addresses offered: the non-empty ones of mailaddres1..3, in order, leaving out any
// that holds a control character (a line break would add a header to the mail).
std::vector<std::string> mailAddresses(const PhoneBookItem& contact);

// A web address that may be opened: http or https with a host, ASCII only, no blanks, control
// characters or characters an address cannot hold; none otherwise.
std::optional<std::string> webAddress(const std::string& text);

// The map address of a postal address: everything outside the unreserved characters
// percent-encoded (UTF-8) into the one "%@" of an https template; none for an empty address or
// a template that is not such an address.
std::optional<std::string> mapAddress(const std::string& queryFormat, const std::string& address);
bool validMapTemplate(const std::string& queryFormat);

// The contact menu's entries (string-table keys), in order.
std::vector<std::string> menuEntryKeys(const PhoneBookItem& contact, bool mapOffered);

}  // namespace phonebook
