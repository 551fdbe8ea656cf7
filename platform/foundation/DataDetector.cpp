#include "platform/foundation/DataDetector.h"

#include <unicode/regex.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "platform/foundation/CharacterSet.h"
#include "platform/foundation/IcuText.h"
#include "platform/foundation/PercentCoding.h"

namespace ns {
namespace {

constexpr const char* kLinkPattern =
    R"((?i)(?:\b(?:https?|ftp)://|\bwww\.)[^\s<>"'\x{3000}-\x{303F}\x{FF01}-\x{FF0F}]+)"
    R"(|\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)";
constexpr const char* kPhonePattern =
    R"((?<![\w+/.-])(?:\+\d{1,3}[-\s.]?)?(?:\(\d{1,5}\)[-\s.]?|\d{1,5}[-\s.])\d{1,4}[-\s.]\d{3,4}(?![\w/-]|\.[\w/]))"
    R"(|(?<![\w+])0\d{9,10}(?!\w))";
constexpr const char* kAddressPattern =
    R"((?:〒?\d{3}-\d{4}\s*)?(?:東京都|北海道|大阪府|京都府|\p{Han}{2,3}県)\p{Han}{1,6}?[市区町村郡])"
    R"([\p{Han}\p{Hiragana}\p{Katakana}ー]*[0-9０-９\-－‐ー丁目番地号の]*)"
    R"(|\b\d{1,5}\s+(?:[A-Z][\w'.-]*\s+){1,4}(?:Street|St|Avenue|Ave|Road|Rd|Boulevard|Blvd|Lane|Ln)"
    R"(|Drive|Dr|Way|Court|Ct|Place|Pl)\b\.?(?:,\s*[A-Z][\w'-]*(?:\s+[A-Z][\w'-]*)*)?(?:,?\s+[A-Z]{2}\s+\d{5}(?:-\d{4})?)?)";

std::vector<DataDetectorMatch> find(const icu::UnicodeString& text, const char* pattern, unsigned type) {
    std::vector<DataDetectorMatch> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(
        new icu::RegexMatcher(icutext::toIcu(pattern), text, 0, status));
    if (U_FAILURE(status)) return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status);
        int32_t end = matcher->end(status);
        DataDetectorMatch m;
        m.type = type;
        m.range = {static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)};
        m.text = icutext::fromIcu(text.tempSubStringBetween(start, end));
        out.push_back(std::move(m));
    }
    return out;
}

bool digitCountAtLeast(const std::string& s, int n) {
    return std::count_if(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) >= n;
}

// A link's trailing punctuation belongs to the sentence; a closing parenthesis only stays
// when the link opened one.
void trimLink(DataDetectorMatch& m) {
    for (;;) {
        if (m.text.empty()) return;
        char last = m.text.back();
        bool trim = last == '.' || last == ',' || last == ';' || last == ':' || last == '!' || last == '?' ||
                    (last == ')' && std::count(m.text.begin(), m.text.end(), '(') <
                                        std::count(m.text.begin(), m.text.end(), ')'));
        if (!trim) return;
        m.text.pop_back();
        --m.range.length;
    }
}

bool beginsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// A link match begins with one of the schemes of the pattern, with "www." or is a mail address.
// Only a match that begins with its scheme is opened as it stands: a "www." name that holds
// "://" further on ("www.x.app://do") is still an http address, never another application's
// scheme.
std::string linkURL(const std::string& text) {
    for (const std::string_view scheme : {"http://", "https://", "ftp://"}) {
        if (beginsWithIgnoringCase(text, scheme)) return text;
    }
    if (text.find('@') != std::string::npos && text.find('/') == std::string::npos) return "mailto:" + text;
    return "http://" + text;
}

}  // namespace

std::vector<DataDetectorMatch> DataDetector::matches(std::string_view text, unsigned types) {
    const icu::UnicodeString u = icutext::toIcu(text);
    std::vector<DataDetectorMatch> all;
    if (types & DataDetectorType::Link) {
        for (auto& m : find(u, kLinkPattern, DataDetectorType::Link)) {
            trimLink(m);
            if (m.range.length == 0) continue;
            m.url = linkURL(m.text);
            all.push_back(std::move(m));
        }
    }
    auto addUnlessOverlapping = [&all](DataDetectorMatch m) {
        for (const auto& earlier : all) {
            if (m.range.location < earlier.range.end() && earlier.range.location < m.range.end()) return;
        }
        all.push_back(std::move(m));
    };
    if (types & DataDetectorType::PhoneNumber) {
        for (auto& m : find(u, kPhonePattern, DataDetectorType::PhoneNumber)) {
            if (!digitCountAtLeast(m.text, 7)) continue;
            std::string dial;
            for (char c : m.text) {
                if ((c >= '0' && c <= '9') || c == '+') dial += c;
            }
            m.url = "tel:" + dial;
            addUnlessOverlapping(std::move(m));
        }
    }
    if (types & DataDetectorType::Address) {
        for (auto& m : find(u, kAddressPattern, DataDetectorType::Address)) {
            static const CharacterSet unreserved = CharacterSet::fromString(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
            m.url = "maps:?q=" + percentEncode(m.text, unreserved);
            addUnlessOverlapping(std::move(m));
        }
    }
    std::sort(all.begin(), all.end(), [](const DataDetectorMatch& a, const DataDetectorMatch& b) {
        return a.range.location < b.range.location;
    });
    return all;
}

}  // namespace ns
