/*
 * Turns contacts, groups and result codes into what the phone book lists, offers and reports.
 * filterContacts joins the list terms: it looks up the selected group once, then puts each contact
 * through the kana, group and search tests. The address functions share parseHierarchical:
 * webAddress asks it for http or https, and validMapTemplate asks it for https before mapAddress
 * fills in the encoded postal address. menuEntryKeys builds on mailAddresses, so the menu and the
 * later mail step agree. In the two outcome functions the order of the tests settles which code
 * wins.
 */
#include "Classes/phonebook/PhoneBookRules.h"

#include "Classes/data/PhoneBookItem.h"
#include "Classes/data/StorageServiceLogic.h"
#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/StringFormat.h"

namespace phonebook {

namespace {

std::string text(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

// Works on UTF-8 bytes. The first loop finds the one-byte controls; bytes of longer characters are
// 0x80 or above and cannot be mistaken for them. The second looks at byte sequences, so C2 85
// (U+0085) and E2 80 A8 (U+2028) count as controls too.
bool hasControlCharacter(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    // C1 controls (U+0080..U+009F) and the line and paragraph separators in UTF-8.
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const auto a = static_cast<unsigned char>(s[i]);
        const auto b = static_cast<unsigned char>(s[i + 1]);
        if (a == 0xC2 && b >= 0x80 && b <= 0x9F) return true;
        if (a == 0xE2 && b == 0x80 && i + 2 < s.size()) {
            const auto c = static_cast<unsigned char>(s[i + 2]);
            if (c == 0xA8 || c == 0xA9) return true;
        }
    }
    return false;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Characters a URL never holds as they stand (blanks, controls, non-ASCII, and the ones the
// address syntax excludes).
bool hasInvalidUrlCharacter(const std::string& s) {
    // '%', '[' and ']' are left out of this list on purpose of the callers: percent escapes and
    // bracketed hosts must get through to parseHierarchical.
    static const std::string excluded = "<>\"\\^`{|} ";
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7f) return true;
        if (excluded.find(static_cast<char>(c)) != std::string::npos) return true;
    }
    return false;
}

struct ParsedUrl {
    std::string scheme;
    std::string host;
};

// scheme "://" authority [path] [?query] [#fragment]; none when the form does not hold.
std::optional<ParsedUrl> parseHierarchical(const std::string& url) {
    // The character test comes first, so the cutting below works on printable ASCII alone.
    if (url.empty() || hasInvalidUrlCharacter(url)) return std::nullopt;
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !isAsciiLetter(url[0])) return std::nullopt;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!(isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
    }
    // compare() stops at the end of the string, so a URL that ends right after the colon simply
    // differs and is refused.
    if (url.compare(colon, 3, "://") != 0) return std::nullopt;
    const std::size_t start = colon + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The last '@' ends the user part, so the host that is judged is the one after it: "u@h:80"
    // becomes "h:80", and then "h" once the port is cut off.
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    // A bracketed host holds colons of its own, so it is cut at ']' before a colon could be taken
    // for the start of a port.
    if (!host.empty() && host[0] == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = host.substr(0, close + 1);
    } else if (const auto portAt = host.find(':'); portAt != std::string::npos) {
        const std::string port = host.substr(portAt + 1);
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        host.erase(portAt);
    }
    if (host.empty() || host == "[]") return std::nullopt;
    // The scheme is lowered so that callers can compare it with "http" and "https" directly; the
    // host keeps its case.
    return ParsedUrl{lowerAscii(url.substr(0, colon)), host};
}

}  // namespace

std::vector<std::string> kanaTabLabels(bool nonJapaneseLanguage) {
    if (!nonJapaneseLanguage) {
        return {"全", "あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ", "他"};
    }
    std::vector<std::string> labels{"All"};
    // 65 to 90 are the ASCII codes of 'A' to 'Z'. With "All" in front, a letter's position is its
    // tab index: "A" is 1, "Z" is 26 and "#" is 27.
    for (int code = 65; code <= 90; ++code) labels.push_back(ns::format("%c", code));
    labels.emplace_back("#");
    return labels;
}

bool passesKanaTerm(std::int64_t kanaIndex, std::int64_t tabIndex) {
    // Integer division drops the last two digits: 305 / 100 is 3, so the contact shows under tab
    // 3. An index from 0 to 99 gives 0 and shows under tab 0 alone.
    return tabIndex == 0 || kanaIndex / 100 == tabIndex;
}

bool passesGroupTerm(const PhoneBookItem& contact, const PhoneGroupItem* group, std::int64_t currentGroupIndex,
                     bool hasGroup) {
    if (currentGroupIndex == 0) return true;
    if (hasGroup) {
        // An absent group key matches no contact.
        if (!group || !group->keyid()) return false;
        return contact.groupIndex() == group->keyid();
    }
    // With no group found the range is 0, so contacts of share range 0 still pass; a position
    // beyond the list does not empty the screen here as it does with groups on.
    const std::int64_t range = group ? group->shareRange() : 0;
    if (contact.shareRange() != range) return false;
    if (range != 1) return true;
    return group && contact.shareTarget1() == group->shareTarget1();
}

std::shared_ptr<PhoneGroupItem> selectedGroup(const std::vector<std::shared_ptr<PhoneGroupItem>>& groups,
                                              std::int64_t currentGroupIndex) {
    // With three groups, position 3 gives groups[2], while 0 and 4 give none.
    if (currentGroupIndex < 1 || currentGroupIndex > static_cast<std::int64_t>(groups.size())) return nullptr;
    return groups[static_cast<std::size_t>(currentGroupIndex - 1)];
}

bool matchesSearch(const PhoneBookItem& contact, const std::string& searched) {
    // find() reports an empty text at position 0 of every string, so without this line an empty
    // search would match all contacts.
    if (searched.empty()) return false;
    const std::string name = StorageServiceLogic::getNameFromSei(contact.name_sei(), contact.name_mei());
    if (name.find(searched) != std::string::npos) return true;
    return text(contact.name_kana()).find(searched) != std::string::npos;
}

std::vector<std::shared_ptr<PhoneBookItem>> filterContacts(
    const std::vector<std::shared_ptr<PhoneBookItem>>& contacts,
    const std::vector<std::shared_ptr<PhoneGroupItem>>& groups, const ContactFilter& filter) {
    const auto group = selectedGroup(groups, filter.currentGroupIndex);
    std::vector<std::shared_ptr<PhoneBookItem>> kept;
    for (const auto& contact : contacts) {
        if (!contact) continue;
        if (!passesKanaTerm(contact->kanaIndex(), filter.tabIndex)) continue;
        if (!passesGroupTerm(*contact, group.get(), filter.currentGroupIndex, filter.hasGroup)) continue;
        // A search text that is set but empty is still in force and keeps no contact; leave the
        // optional unset to list without a search.
        if (filter.searchText && !matchesSearch(*contact, *filter.searchText)) continue;
        kept.push_back(contact);
    }
    return kept;
}

RefreshOutcome refreshOutcome(std::int64_t g, std::int64_t c) {
    if (g == 1 && c == 1) return RefreshOutcome::Nothing;
    // Order matters when the two results differ: g = 3 with c = 4 gives the network alert, but g =
    // 4 with c = 16 gives Nothing, as 4 and 9 are tested before 16 and 34.
    if (g == 3 || c == 3) return RefreshOutcome::NetworkAlert;
    if (g == 9 || c == 9 || g == 4 || c == 4) return RefreshOutcome::Nothing;
    if (g == 16 || c == 16) return RefreshOutcome::DeviceRefused;
    if (g == 34 || c == 34) return RefreshOutcome::ServerUnreachable;
    return RefreshOutcome::Failed;
}

ReadOutcome contactReadOutcome(std::int64_t result, std::size_t found) {
    // Success needs exactly one row. Result 1 with no row or with two falls through to default and
    // is Failed, so a caller may take the first row after Open.
    if (result == 1 && found == 1) return ReadOutcome::Open;
    switch (result) {
        case 3: return ReadOutcome::NetworkAlert;
        case 4:
        case 9: return ReadOutcome::Silent;
        case 27: return ReadOutcome::CssError;
        case 26: return ReadOutcome::BadRequest;
        default: return ReadOutcome::Failed;
    }
}

std::string contactLowerText(const PhoneBookItem& contact) {
    for (const auto& number : {contact.phonenumber1(), contact.phonenumber2(), contact.phonenumber3()}) {
        if (number && !number->empty()) return *number;
    }
    return " ";
}

std::vector<std::string> mailAddresses(const PhoneBookItem& contact) {
    std::vector<std::string> out;
    for (const auto& address : {contact.mailaddres1(), contact.mailaddres2(), contact.mailaddres3()}) {
        if (!address || address->empty() || hasControlCharacter(*address)) continue;
        out.push_back(*address);
    }
    return out;
}

std::optional<std::string> webAddress(const std::string& url) {
    const auto parsed = parseHierarchical(url);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
    // The text goes back unchanged; the parsed form serves the check alone.
    return url;
}

bool validMapTemplate(const std::string& queryFormat) {
    const auto marker = queryFormat.find("%@");
    if (marker == std::string::npos || queryFormat.find("%@", marker + 2) != std::string::npos) return false;
    // No other format directive may be in the template.
    std::string rest = queryFormat;
    // The marker gives way to a harmless letter so that the rest can be tested. Any '%' still
    // there refuses the template, even one of a ready-made escape such as "%20".
    rest.replace(marker, 2, "x");
    if (rest.find('%') != std::string::npos) return false;
    const auto parsed = parseHierarchical(rest);
    return parsed && parsed->scheme == "https";
}

std::optional<std::string> mapAddress(const std::string& queryFormat, const std::string& address) {
    if (address.empty() || !validMapTemplate(queryFormat)) return std::nullopt;
    static const ns::CharacterSet unreserved = ns::CharacterSet::fromString(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    std::string url = queryFormat;
    // The marker is sure to be found, since validMapTemplate has just passed. Encoding keeps the
    // address one value: "a b&c" becomes "a%20b%26c", so its '&' cannot start another parameter.
    url.replace(url.find("%@"), 2, ns::percentEncode(address, unreserved));
    return url;
}

std::vector<std::string> menuEntryKeys(const PhoneBookItem& contact, bool mapOffered) {
    std::vector<std::string> keys;
    // Asks the filtered list, not the raw fields, so a contact whose mail addresses are all
    // refused gets no mail entry. The web entry below needs just a non-empty text; that one is
    // checked when it is chosen.
    if (!mailAddresses(contact).empty()) keys.emplace_back("word_mail");
    if (mapOffered && !text(contact.address()).empty()) keys.emplace_back("word_map");
    if (!text(contact.url()).empty()) keys.emplace_back("word_hp_show");
    keys.emplace_back(contact.accessType() == 3 ? "menu_file_show" : "menu_file_edit");
    if (contact.canedit() == 1) keys.emplace_back("menu_file_delete");
    return keys;
}

}  // namespace phonebook
