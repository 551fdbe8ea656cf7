#pragma once
// ns::DataDetector: finds links, phone numbers and postal addresses in text (the data
// detectors of text views), by ICU regular expressions.
//
// Links: "http://", "https://" and "ftp://" addresses, "www." names (taken as http://) and
// mail addresses (taken as mailto:); trailing sentence punctuation is not part of a link.
// Phone numbers: groups of digits with separators ("03-1234-5678", "(03) 1234 5678",
// "+81 3 1234 5678") or 10 to 11 digits starting with 0; at least 7 digits, as "tel:" URLs.
// Addresses: Japanese addresses from the prefecture ("東京都千代田区丸の内1-1-1") and
// street addresses ("100 Main Street, Springfield"), as "maps:?q=" URLs.
//
// Ranges are in UTF-16 units, matches in text order and never overlapping (links win over
// phone numbers, phone numbers over addresses). Stateless; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/NSString.h"

namespace ns {

// Bits of the types to look for (the same bits as ui::DataDetectorTypes).
struct DataDetectorType {
    static constexpr unsigned PhoneNumber = 1u << 0;
    static constexpr unsigned Link = 1u << 1;
    static constexpr unsigned Address = 1u << 2;
};

struct DataDetectorMatch {
    unsigned type = 0;  // one DataDetectorType bit
    Range range;        // UTF-16 units of the text
    std::string text;   // the matched text
    std::string url;    // what a tap opens
};

class DataDetector {
public:
    DataDetector() = delete;
    static std::vector<DataDetectorMatch> matches(std::string_view text, unsigned types);
};

}  // namespace ns
