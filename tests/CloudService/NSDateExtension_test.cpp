#include "CloudServiceSDK/CloudService/NSDateExtension.h"

#include <gtest/gtest.h>

#include "platform/foundation/DateFormatter.h"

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

    // Moments within one second give its text, whatever was formatted just before.
    const struct {
        double seconds;
        const char* text;
    } moments[] = {{784111777.2, "Sun, 06 Nov 1994 08:49:37 GMT"}, {784111777.9, "Sun, 06 Nov 1994 08:49:37 GMT"},
                   {784111778.0, "Sun, 06 Nov 1994 08:49:38 GMT"}, {784111777.5, "Sun, 06 Nov 1994 08:49:37 GMT"},
                   {1609513200.7, "Fri, 01 Jan 2021 15:00:00 GMT"}};
    for (const auto& m : moments) EXPECT_EQ(rfc1123String(ns::Date(m.seconds)), m.text) << m.seconds;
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

// The common form is read without the formatter: every text answers what the RFC 1123 formatter
// answers, at calendar edges, for days that do not exist and for near misses of the form.
TEST(RFC1123Test, QuickReadingAgreesWithTheFormatter) {
    const ns::DateFormatter formatter("EEE',' dd MMM yyyy HH':'mm':'ss z", "en_US", "GMT", "gregorian");
    const char* const texts[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT", "Thu, 01 Jan 1970 00:00:00 GMT", "Wed, 31 Dec 1969 23:59:59 GMT",
        "Tue, 29 Feb 2000 12:00:00 GMT", "Thu, 01 Mar 1900 00:00:00 GMT", "Wed, 28 Feb 1900 23:59:59 GMT",
        "Tue, 29 Feb 1600 00:00:00 GMT", "Fri, 31 Dec 9999 23:59:59 GMT", "Sat, 01 Jan 1600 00:00:00 GMT",
        "Mon, 06 Nov 1994 08:49:37 GMT",  // wrong weekday
        "Sun, 31 Apr 1994 08:49:37 GMT",  // no such day
        "Mon, 29 Feb 1900 08:49:37 GMT",  // not a leap year
        "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nov 1994 23:59:60 GMT", "sun, 06 nov 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 6 Nov 1994 08:49:37 GMT",  "Sun, 06 Nov 1599 08:49:37 GMT",
        "Sun, 06 Nov 1994 08:49:37 GMT ", "Sun, 06 Xyz 1994 08:49:37 GMT",
    };
    for (const char* text : texts) {
        const auto expected = formatter.parse(text);
        const auto got = dateFromRFC1123(std::string(text));
        // None of these is in the other two forms.
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->secondsSince1970, expected->secondsSince1970) << text;
    }
    // Every day of four years around a leap day and a century, at a time of day that moves.
    for (double t = 946684800.0 - 2 * 366 * 86400.0; t < 946684800.0 + 2 * 366 * 86400.0; t += 86400.0 + 3607.0) {
        const std::string text = rfc1123String(ns::Date(t));
        const auto got = dateFromRFC1123(text);
        ASSERT_TRUE(got) << text;
        EXPECT_DOUBLE_EQ(got->secondsSince1970, t) << text;
    }
}

// The Date header is written without the formatter where it can be: every moment answers the
// formatter's text, at calendar edges, before 1970, with fractions of a second and at the ends
// of the years written so (and beyond them, where the formatter writes).
TEST(RFC1123Test, QuickWritingAgreesWithTheFormatter) {
    const ns::DateFormatter formatter("EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'", "en_US", "GMT", "gregorian");
    const double moments[] = {
        0.0,           -1.0,          -0.25,         0.999,          784111777.0,     784111777.75,
        951825600.0,   -2203891200.0, -2203891201.0, -11676096000.0, -11676096000.5, -11676096001.0,
        -62135596800.0, 253402300799.0, 253402300799.9, 253402300800.0, 4102444800.0, -86400.5,
    };
    for (double t : moments) EXPECT_EQ(rfc1123String(ns::Date(t)), formatter.format(ns::Date(t))) << t;
    // Every day of eight years around a century's leap day, at a time of day that moves.
    for (double t = 951782400.0 - 4 * 366 * 86400.0; t < 951782400.0 + 4 * 366 * 86400.0; t += 86400.0 + 3607.3)
        ASSERT_EQ(rfc1123String(ns::Date(t)), formatter.format(ns::Date(t))) << t;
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
