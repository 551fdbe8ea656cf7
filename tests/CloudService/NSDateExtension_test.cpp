#include "CloudServiceSDK/CloudService/NSDateExtension.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const ns::Date k1994(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(RFC1123Test, FormatsInGMTAndInJapanTime) {
    EXPECT_EQ(rfc1123String(k1994), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(rfc1123StringJST(k1994), "Sun, 06 Nov 1994 17:49:37 +0900");
    // Japan time crosses midnight into the next day.
    const ns::Date lateEvening(1609513200);  // Fri, 01 Jan 2021 15:00:00 GMT
    EXPECT_EQ(rfc1123String(lateEvening), "Fri, 01 Jan 2021 15:00:00 GMT");
    EXPECT_EQ(rfc1123StringJST(lateEvening), "Sat, 02 Jan 2021 00:00:00 +0900");
}

TEST(RFC1123Test, ReadsTheThreeFormsAndNothingElse) {
    struct Case {
        std::optional<std::string> text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {std::string("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777.0},
        {std::string("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777.0},  // RFC 850
        {std::string("Sun Nov  6 08:49:37 1994"), 784111777.0},        // C library
        {std::string("Sun Nov 6 08:49:37 1994"), 784111777.0},
        {std::nullopt, std::nullopt},
        {std::string(""), std::nullopt},
        {std::string("yesterday"), std::nullopt},
        {std::string("1994-11-06T08:49:37Z"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = dateFromRFC1123(c.text);
        ASSERT_EQ(d.has_value(), c.expected.has_value()) << c.text.value_or("(null)");
        if (d) {
            EXPECT_DOUBLE_EQ(d->secondsSince1970, *c.expected) << *c.text;
        }
    }
}

TEST(RFC1123Test, RoundTripFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i) {
                const ns::Date d(1600000000.0 + t * 100000 + i * 3607);
                auto back = dateFromRFC1123(rfc1123String(d));
                if (!back || back->secondsSince1970 != d.secondsSince1970) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
