// The addresses a contact's fields make for the desktop: a web address opens only as http or
// https without blanks or control characters; a postal address stays one query value of the
// map template (unreserved characters and %XX only); a template other than an https address
// with one "%@" is refused.
#include <string>
#include <string_view>

#include "Classes/phonebook/PhoneBookRules.h"
#include "fuzz/FuzzTarget.h"

namespace {

bool startsWithCaseless(const std::string& s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

CC_FUZZ_TARGET(contact_links) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto web = phonebook::webAddress(text)) {
        FUZZ_CHECK(*web == text, "the web address was changed");
        FUZZ_CHECK(startsWithCaseless(*web, "http://") || startsWithCaseless(*web, "https://"),
                   "a web address that is not http or https");
        for (unsigned char c : *web) FUZZ_CHECK(c > 0x20 && c < 0x7f, "a blank, control or non-ASCII character");
    }

    const std::string format = "https://maps.example.org/search?query=%@";
    if (const auto map = phonebook::mapAddress(format, text)) {
        const std::string prefix = "https://maps.example.org/search?query=";
        FUZZ_CHECK(map->compare(0, prefix.size(), prefix) == 0, "the template's address was changed");
        for (std::size_t i = prefix.size(); i < map->size(); ++i) {
            const char c = (*map)[i];
            if (c == '%') {
                FUZZ_CHECK(i + 2 < map->size() && isHex((*map)[i + 1]) && isHex((*map)[i + 2]), "a bare %");
                i += 2;
                continue;
            }
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                    c == '-' || c == '.' || c == '_' || c == '~';
            FUZZ_CHECK(unreserved, "a character that leaves the query value");
        }
    } else {
        FUZZ_CHECK(text.empty(), "a postal address was refused");
    }

    // The input as a template.
    if (const auto map = phonebook::mapAddress(text, "1 Main St")) {
        FUZZ_CHECK(phonebook::validMapTemplate(text), "an address from a refused template");
        FUZZ_CHECK(startsWithCaseless(*map, "https://"), "a map address that is not https");
        for (unsigned char c : *map) FUZZ_CHECK(c > 0x20 && c < 0x7f, "a blank, control or non-ASCII character");
    }
    return 0;
}
