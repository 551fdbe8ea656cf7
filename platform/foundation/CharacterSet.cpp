#include "platform/foundation/CharacterSet.h"

#include <unicode/uniset.h>
#include <unicode/utypes.h>

#include <algorithm>

#include "platform/foundation/Utf8.h"

namespace ns {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

CharacterSet fromIcuPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern, -1, US_INV), status);
    std::vector<CharacterSet::Range> ranges;
    if (U_SUCCESS(status)) {
        for (int32_t i = 0; i < set.getRangeCount(); ++i) {
            ranges.emplace_back(static_cast<char32_t>(set.getRangeStart(i)),
                                static_cast<char32_t>(set.getRangeEnd(i)));
        }
    }
    return CharacterSet::fromRanges(std::move(ranges));
}

constexpr std::string_view kAlnumAscii = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

CharacterSet asciiSet(std::string_view punctuation) {
    return CharacterSet::fromString(kAlnumAscii).unioned(CharacterSet::fromString(punctuation));
}

}  // namespace

CharacterSet CharacterSet::fromRanges(std::vector<Range> ranges) {
    CharacterSet set;
    set.ranges_ = std::move(ranges);
    set.normalize();
    return set;
}

CharacterSet CharacterSet::fromString(std::string_view characters) {
    std::vector<Range> ranges;
    std::size_t i = 0;
    while (i < characters.size()) {
        const char32_t c = utf8::decode(characters, i);
        if (c != utf8::kInvalid) ranges.emplace_back(c, c);
    }
    return fromRanges(std::move(ranges));
}

CharacterSet CharacterSet::fromRange(char32_t first, char32_t last) {
    if (first > last || first > kMaxCodePoint) return {};
    return fromRanges({{first, std::min(last, kMaxCodePoint)}});
}

void CharacterSet::normalize() {
    std::erase_if(ranges_, [](const Range& r) { return r.first > r.second || r.first > kMaxCodePoint; });
    for (auto& r : ranges_) r.second = std::min(r.second, kMaxCodePoint);
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<Range> merged;
    merged.reserve(ranges_.size());
    for (const auto& r : ranges_) {
        if (!merged.empty() && r.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    ranges_ = std::move(merged);
    ascii_ = {};
    for (const auto& r : ranges_) {
        if (r.first >= 128) break;
        for (char32_t c = r.first; c <= std::min<char32_t>(r.second, 127); ++c) {
            ascii_[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
    }
}

bool CharacterSet::containsSlow(char32_t c) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    if (it == ranges_.begin()) return false;
    --it;
    return c <= it->second;
}

CharacterSet CharacterSet::inverted() const {
    std::vector<Range> out;
    char32_t next = 0;
    for (const auto& r : ranges_) {
        if (r.first > next) out.emplace_back(next, r.first - 1);
        next = r.second + 1;
    }
    if (next <= kMaxCodePoint) out.emplace_back(next, kMaxCodePoint);
    return fromRanges(std::move(out));
}

CharacterSet CharacterSet::unioned(const CharacterSet& other) const {
    std::vector<Range> all = ranges_;
    all.insert(all.end(), other.ranges_.begin(), other.ranges_.end());
    return fromRanges(std::move(all));
}

CharacterSet CharacterSet::removing(const CharacterSet& other) const {
    // A \ B = not (not A or B)
    return inverted().unioned(other).inverted();
}

const CharacterSet& CharacterSet::URLQueryAllowed() {
    static const CharacterSet set = asciiSet("!$&'()*+,-./:;=?@_~");
    return set;
}

const CharacterSet& CharacterSet::URLFragmentAllowed() {
    static const CharacterSet set = asciiSet("!$&'()*+,-./:;=?@_~");
    return set;
}

const CharacterSet& CharacterSet::URLPathAllowed() {
    static const CharacterSet set = asciiSet("!$&'()*+,-./:=@_~");
    return set;
}

const CharacterSet& CharacterSet::URLHostAllowed() {
    static const CharacterSet set = asciiSet("!$&'()*+,-.:;=[]_~");
    return set;
}

const CharacterSet& CharacterSet::URLUserAllowed() {
    static const CharacterSet set = asciiSet("!$&'()*+,-.;=_~");
    return set;
}

const CharacterSet& CharacterSet::URLPasswordAllowed() {
    static const CharacterSet set = asciiSet("!$&'()*+,-.;=_~");
    return set;
}

const CharacterSet& CharacterSet::alphanumerics() {
    static const CharacterSet set = fromIcuPattern("[[:L:][:M:][:N:]]");
    return set;
}

const CharacterSet& CharacterSet::letters() {
    static const CharacterSet set = fromIcuPattern("[[:L:][:M:]]");
    return set;
}

const CharacterSet& CharacterSet::decimalDigits() {
    static const CharacterSet set = fromIcuPattern("[:Nd:]");
    return set;
}

const CharacterSet& CharacterSet::whitespaces() {
    static const CharacterSet set = fromIcuPattern("[[:Zs:]\\u0009]");
    return set;
}

const CharacterSet& CharacterSet::whitespacesAndNewlines() {
    static const CharacterSet set = fromIcuPattern("[[:Zs:][:Zl:][:Zp:]\\u0009-\\u000D\\u0085]");
    return set;
}

}  // namespace ns
