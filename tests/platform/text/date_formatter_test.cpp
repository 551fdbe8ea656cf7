#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"

namespace {

// 1994-11-06 08:49:37 UTC, the example date of the HTTP date forms.
constexpr double kSample = 784111777;

struct Form {
    const char* pattern;
    const char* zone;
    const char* text;
};

// The server date forms, each with the text of kSample.
const Form kServerForms[] = {
    {"EEE, dd MMM yyyy HH:mm:ss 'GMT'", "GMT", "Sun, 06 Nov 1994 08:49:37 GMT"},
    {"EEE, dd MMM yyyy HH:mm:ss Z", "Asia/Tokyo", "Sun, 06 Nov 1994 17:49:37 +0900"},
    {"EEE, dd MMM yyyy HH:mm:ss '+0900'", "JST", "Sun, 06 Nov 1994 17:49:37 +0900"},
    {"EEEE, dd-MMM-yy HH:mm:ss 'GMT'", "GMT", "Sunday, 06-Nov-94 08:49:37 GMT"},
    {"EEE MMM d HH:mm:ss yyyy", "GMT", "Sun Nov 6 08:49:37 1994"},
    {"yyyy/MM/dd HH:mm:ss", "Asia/Tokyo", "1994/11/06 17:49:37"},
    {"yyyyMMddHHmmss", "GMT", "19941106084937"},
    {"yyyy年MM月dd日 HH:mm:ss", "Asia/Tokyo", "1994年11月06日 17:49:37"},
};

class DateFormatterTest : public ::testing::Test {
protected:
    // Two-digit years are read relative to "now": pin it.
    ns::ScopedClock clock{std::make_shared<ns::ManualClock>(1'700'000'000.0)};
};

TEST_F(DateFormatterTest, ServerFormsFormatAndParseBack) {
    for (const auto& f : kServerForms) {
        ns::DateFormatter formatter(f.pattern, "en_US_POSIX", f.zone);
        EXPECT_EQ(formatter.format(ns::Date(kSample)), f.text) << f.pattern;
        EXPECT_EQ(formatter.parse(f.text), ns::Date(kSample)) << f.pattern;
    }
}

TEST_F(DateFormatterTest, ParsesTheServerFormsAsTheClientReadsThem) {
    // The reading side uses 'z' for the zone, so "GMT" or an offset name both parse.
    ns::DateFormatter rfc1123("EEE, dd MMM yyyy HH:mm:ss z", "en_US", "GMT");
    ns::DateFormatter rfc850("EEEE, dd-MMM-yy HH:mm:ss z", "en_US", "GMT");
    ns::DateFormatter asctime("EEE MMM d HH:mm:ss yyyy", "en_US", "GMT");
    EXPECT_EQ(rfc1123.parse("Sun, 06 Nov 1994 08:49:37 GMT"), ns::Date(kSample));
    EXPECT_EQ(rfc1123.parse("Sun, 06 Nov 1994 17:49:37 GMT+09:00"), ns::Date(kSample));
    EXPECT_EQ(rfc850.parse("Sunday, 06-Nov-94 08:49:37 GMT"), ns::Date(kSample));
    EXPECT_EQ(asctime.parse("Sun Nov  6 08:49:37 1994"), ns::Date(kSample));  // C's two blanks
    EXPECT_EQ(rfc1123.parse("Sun Nov  6 08:49:37 1994"), std::nullopt);
    EXPECT_EQ(asctime.parse("Sun, 06 Nov 1994 08:49:37 GMT"), std::nullopt);
}

TEST_F(DateFormatterTest, ParsingIsStrict) {
    ns::DateFormatter day("yyyy/MM/dd", "en_US_POSIX", "GMT");
    EXPECT_EQ(day.parse("2024/02/29"), ns::Date(1709164800));
    for (const char* bad : {"2023/02/29", "2024/13/01", "2024/02/30x", "2024/02", "", "yesterday"}) {
        EXPECT_EQ(day.parse(bad), std::nullopt) << bad;
    }
}

TEST_F(DateFormatterTest, TwoDigitYearsFollowThePlatformClock) {
    ns::DateFormatter rfc850("dd-MMM-yy", "en_US_POSIX", "GMT");
    // From 2023-11-14, the century of two-digit years starts in 1943.
    EXPECT_EQ(rfc850.parse("01-Jan-44"), ns::Date(-820540800));  // 1944
    EXPECT_EQ(rfc850.parse("01-Jan-42"), ns::Date(2272147200));  // 2042
}

TEST_F(DateFormatterTest, MillisecondsAndTwelveHourWeekYearPattern) {
    // 2023-12-31 23:59:59.125 UTC, a Sunday: in week 1 of 2024 by the US week rules.
    const ns::Date date(1704067199.125);
    ns::DateFormatter millis("HH:mm:ss.SSS", "en_US_POSIX", "GMT");
    EXPECT_EQ(millis.format(date), "23:59:59.125");
    EXPECT_NEAR(millis.parse("00:00:01.250")->secondsSince1970, 1.25, 1e-9);
    ns::DateFormatter log("YYYY/MM/dd/YYYY-MM-dd-hh-mm-ss-SSS", "en_US_POSIX", "GMT");
    EXPECT_EQ(log.format(date), "2024/12/31/2024-12-31-11-59-59-125");
}

TEST_F(DateFormatterTest, TimeZonesAndSettings) {
    ns::DateFormatter f("yyyy-MM-dd HH:mm", "en_US_POSIX", "GMT");
    EXPECT_EQ(f.format(ns::Date(0)), "1970-01-01 00:00");
    f.setTimeZone("Asia/Tokyo");
    EXPECT_EQ(f.timeZone(), "Asia/Tokyo");
    EXPECT_EQ(f.format(ns::Date(0)), "1970-01-01 09:00");
    f.setTimeZone("No/Such_Zone");
    EXPECT_EQ(f.format(ns::Date(0)), "1970-01-01 00:00");
    f.setDateFormat("EEEE");
    f.setLocale("ja_JP");
    EXPECT_EQ(f.format(ns::Date(0)), "木曜日");
    f.setCalendar("japanese");
    f.setDateFormat("Gy");
    EXPECT_EQ(f.format(ns::Date(1700000000)), "令和5");

    const char* saved = std::getenv("TZ");
    const std::string previous = saved ? saved : "";
    setenv("TZ", "America/New_York", 1);
    ns::DateFormatter local("HH:mm", "en_US_POSIX", "");
    EXPECT_EQ(local.format(ns::Date(0)), "19:00");
    EXPECT_EQ(ns::systemTimeZoneName(), "America/New_York");
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

TEST_F(DateFormatterTest, SharedBetweenThreads) {
    ns::DateFormatter shared("EEE, dd MMM yyyy HH:mm:ss 'GMT'", "en_US_POSIX", "GMT");
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 200; ++k) {
                const ns::Date d(kSample + 86400.0 * (t * 1000 + k));
                if (shared.parse(shared.format(d)) != d) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
