// Links, phone numbers and addresses found in message and memo texts, with UTF-16 ranges.
#include "platform/foundation/DataDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ns::DataDetector;
using ns::DataDetectorType;

struct Found {
    unsigned type;
    std::size_t location, length;
    std::string url;
    bool operator==(const Found&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.type << ", " << f.location << "+" << f.length << ", " << f.url << "}";
}

std::vector<Found> find(const std::string& text, unsigned types) {
    std::vector<Found> out;
    for (const auto& m : DataDetector::matches(text, types))
        out.push_back({m.type, m.range.location, m.range.length, m.url});
    return out;
}

constexpr unsigned kAll = DataDetectorType::Link | DataDetectorType::PhoneNumber | DataDetectorType::Address;
constexpr unsigned L = DataDetectorType::Link;
constexpr unsigned P = DataDetectorType::PhoneNumber;
constexpr unsigned A = DataDetectorType::Address;

TEST(DataDetectorTest, FindsEachKindWithItsURL) {
    struct Case {
        std::string text;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {"see https://example.com/a?b=1.", {{L, 4, 25, "https://example.com/a?b=1"}}},
        {"(www.example.org)", {{L, 1, 15, "http://www.example.org"}}},
        {"mail taro@example.co.jp now", {{L, 5, 18, "mailto:taro@example.co.jp"}}},
        {"call 03-1234-5678 today", {{P, 5, 12, "tel:0312345678"}}},
        // A full stop that ends the sentence ends the number; one inside digits does not.
        {"or call 03-1234-5678.", {{P, 8, 12, "tel:0312345678"}}},
        {"version 10.1234.5678.9", {}},
        {"tel +81 3 1234 5678", {{P, 4, 15, "tel:+81312345678"}}},
        {"09012345678", {{P, 0, 11, "tel:09012345678"}}},
        {"on 2024-01-15 at 10:30", {}},  // dates and times are no phone numbers
        {"office: 100 Main Street, Springfield",
         {{A, 8, 28, "maps:?q=100%20Main%20Street%2C%20Springfield"}}},
        // UTF-16 ranges: あ before the link is one unit, the emoji two.
        {"あ\U0001F600 http://x.jp", {{L, 4, 11, "http://x.jp"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(find(c.text, kAll), c.expected) << c.text;
}

TEST(DataDetectorTest, FindsJapaneseAddresses) {
    auto found = DataDetector::matches("本社は東京都千代田区丸の内1-1-1です", kAll);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].type, A);
    EXPECT_EQ(found[0].text, "東京都千代田区丸の内1-1-1");
    EXPECT_EQ(found[0].range.location, 3u);
    EXPECT_EQ(found[0].url.rfind("maps:?q=%E6%9D%B1", 0), 0u);
}

TEST(DataDetectorTest, OnlyTheAskedKindsAndNoOverlaps) {
    const std::string text = "see http://host/?tel=03-1234-5678 or 03-1234-5678";
    EXPECT_EQ(find(text, P),
              (std::vector<Found>{{P, 21, 12, "tel:0312345678"}, {P, 37, 12, "tel:0312345678"}}));
    // With links asked too, the number inside the link is part of the link.
    EXPECT_EQ(find(text, L | P), (std::vector<Found>{{L, 4, 29, "http://host/?tel=03-1234-5678"},
                                                     {P, 37, 12, "tel:0312345678"}}));
    EXPECT_TRUE(find(text, 0).empty());
    EXPECT_TRUE(find("", kAll).empty());
}

}  // namespace
