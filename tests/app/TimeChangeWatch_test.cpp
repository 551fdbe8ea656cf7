// The host's significant time changes: a new local day, or the wall clock jumping more than a
// minute against the monotonic clock, each told once.
#include <gtest/gtest.h>

#include "app/TimeChangeWatch.h"

namespace {

using host::TimeChangeWatch;

TEST(TimeChangeWatchTest, ChangesThatCount) {
    const TimeChangeWatch::Reading before{1000, 50, 20240305};
    struct Case {
        const char* name;
        TimeChangeWatch::Reading after;
        bool significant;
    };
    // Each reading is wall seconds, monotonic seconds and local day. The jump is the wall's
    // advance less the monotonic one: 1125 gives 125 - 5 = 120, 885 gives -115 - 5 = -120, and
    // 1065 gives exactly 60, which does not count. Midnight counts with no jump at all.
    const Case cases[] = {
        {"clocks in step", {1005, 55, 20240305}, false},
        {"a second of drift", {1006, 55, 20240305}, false},
        {"local midnight", {1005, 55, 20240306}, true},
        {"set forward two minutes", {1125, 55, 20240305}, true},
        {"set back two minutes", {885, 55, 20240305}, true},
        {"woke from a long suspend", {4600, 55, 20240305}, true},
        {"exactly a minute", {1065, 55, 20240305}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeChangeWatch::isSignificant(before, c.after), c.significant) << c.name;
}

TEST(TimeChangeWatchTest, EachChangeIsToldOnce) {
    // One reading for start() and one for each of the four checks; at() throws on a sixth. The
    // last step moves the wall 985 seconds against 5 monotonic.
    std::vector<TimeChangeWatch::Reading> readings{{1000, 0, 20240305}, {1005, 5, 20240305}, {1010, 10, 20240306},
                                                   {1015, 15, 20240306}, {2000, 20, 20240306}};
    std::size_t next = 0;
    int told = 0;
    TimeChangeWatch watch([&] { return readings.at(next++); }, [&] { ++told; });
    watch.start();  // takes the first reading
    watch.check();
    EXPECT_EQ(told, 0);
    watch.check();
    EXPECT_EQ(told, 1);
    // Still the new day, so this stays quiet only if the previous check's reading became the
    // baseline.
    watch.check();
    EXPECT_EQ(told, 1);
    watch.check();
    EXPECT_EQ(told, 2);
    watch.stop();
}

TEST(TimeChangeWatchTest, ReadsTheLocalDay) {
    const auto reading = TimeChangeWatch::readClocks();
    // The day is a yyyymmdd number, so 1 January 1970 (19700101) is the earliest that passes.
    EXPECT_GT(reading.localDay, 19700100);
    EXPECT_GT(reading.monotonic, 0);
}

}  // namespace
