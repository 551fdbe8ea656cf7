#pragma once
// ns::CharacterSet: an immutable-by-value set of Unicode scalar values, with the predefined
// sets of the platform (URL component sets, alphanumerics, whitespace and newlines).
//
// A set is a sorted list of closed code-point ranges plus a bitmap of its ASCII part, so a
// membership test of an ASCII character is one bit test. Sets combine by union, removal and
// inversion (inversion is over all of U+0000..U+10FFFF).
//
// The URL sets hold exactly the ASCII characters that may appear unescaped in that part of a
// URL and no character outside ASCII:
//   URLQueryAllowed, URLFragmentAllowed: ! $ & ' ( ) * + , - . / 0-9 : ; = ? @ A-Z _ a-z ~
//   URLPathAllowed:                      as the query set, without ; and ?
//   URLHostAllowed:                      ! $ & ' ( ) * + , - . 0-9 : ; = A-Z [ ] _ a-z ~
//   URLUserAllowed, URLPasswordAllowed:  ! $ & ' ( ) * + , - . 0-9 ; = A-Z _ a-z ~

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace ns {

class CharacterSet {
public:
    // The empty set.
    CharacterSet() = default;
    // Every character (code point) of a UTF-8 text. Invalid bytes are ignored.
    static CharacterSet fromString(std::string_view characters);
    // The closed range [first, last] of code points.
    static CharacterSet fromRange(char32_t first, char32_t last);

    static const CharacterSet& URLQueryAllowed();
    static const CharacterSet& URLPathAllowed();
    static const CharacterSet& URLHostAllowed();
    static const CharacterSet& URLFragmentAllowed();
    static const CharacterSet& URLUserAllowed();
    static const CharacterSet& URLPasswordAllowed();
    // Unicode letters, marks and numbers (general categories L*, M*, N*).
    static const CharacterSet& alphanumerics();
    // Unicode letters and marks (L*, M*).
    static const CharacterSet& letters();
    // Unicode decimal digits (Nd).
    static const CharacterSet& decimalDigits();
    // Space separators (Zs) and U+0009.
    static const CharacterSet& whitespaces();
    // Zs, Zl, Zp, U+0009..U+000D and U+0085.
    static const CharacterSet& whitespacesAndNewlines();

    bool contains(char32_t c) const {
        if (c < 128) return (ascii_[c >> 6] >> (c & 63)) & 1;
        return containsSlow(c);
    }
    bool empty() const { return ranges_.empty(); }

    CharacterSet inverted() const;
    CharacterSet unioned(const CharacterSet& other) const;
    CharacterSet removing(const CharacterSet& other) const;
    CharacterSet unioned(std::string_view characters) const { return unioned(fromString(characters)); }
    CharacterSet removing(std::string_view characters) const { return removing(fromString(characters)); }

    bool operator==(const CharacterSet& other) const { return ranges_ == other.ranges_; }

    using Range = std::pair<char32_t, char32_t>;  // closed
    const std::vector<Range>& ranges() const { return ranges_; }
    // Builds a set from ranges in any order, overlapping or not.
    static CharacterSet fromRanges(std::vector<Range> ranges);

private:
    bool containsSlow(char32_t c) const;
    void normalize();

    std::vector<Range> ranges_;  // sorted, disjoint, not adjacent
    std::array<std::uint64_t, 2> ascii_{};
};

}  // namespace ns
