// The data detectors over texts from the server (memos, chat, event notes): any text gives
// matches of the types asked for, in text order, not overlapping, inside the text, whose text
// is the text at their range and whose URL has the scheme of its type (a link never opens a
// scheme the text names further on, as "www.x.app://do" once did).
//
// Input: one byte of type bits, then the text.
#include <cctype>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "platform/foundation/DataDetector.h"
#include "platform/foundation/NSString.h"

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

CC_FUZZ_TARGET(data_detector) {
    fuzz::Input in(data, size);
    const unsigned types = in.byte() & 7u;
    const std::string text = in.rest();
    const auto matches = ns::DataDetector::matches(text, types);
    const std::size_t length = ns::utf16Length(text);
    std::size_t previousEnd = 0;
    for (const auto& match : matches) {
        FUZZ_CHECK(match.type == ns::DataDetectorType::PhoneNumber || match.type == ns::DataDetectorType::Link ||
                       match.type == ns::DataDetectorType::Address,
                   "a match of no single type");
        FUZZ_CHECK((match.type & types) != 0, "a match of a type not asked for");
        FUZZ_CHECK(match.range.found() && match.range.length > 0, "an empty match");
        FUZZ_CHECK(match.range.end() <= length, "a match beyond the text");
        FUZZ_CHECK(match.range.location >= previousEnd, "matches overlap or are out of order");
        previousEnd = match.range.end();
        if (fuzz::isValidUtf8(text)) {
            FUZZ_CHECK(ns::substringWithRange(text, match.range) == match.text,
                       "a match's text is not the text at its range: " + fuzz::shown(match.text));
        }
        FUZZ_CHECK(fuzz::isValidUtf8(match.url), "a URL not UTF-8");
        if (match.type == ns::DataDetectorType::PhoneNumber) {
            FUZZ_CHECK(startsWith(match.url, "tel:"), "a phone number's URL: " + fuzz::shown(match.url));
        } else if (match.type == ns::DataDetectorType::Link) {
            FUZZ_CHECK(startsWith(match.url, "http://") || startsWith(match.url, "https://") ||
                           startsWith(match.url, "ftp://") || startsWith(match.url, "mailto:"),
                       "a link's URL: " + fuzz::shown(match.url));
        } else {
            FUZZ_CHECK(startsWith(match.url, "maps:?q="), "an address's URL: " + fuzz::shown(match.url));
        }
    }
    return 0;
}
