#include <gtest/gtest.h>

#include <cstdint>

#include "platform/foundation/StringFormat.h"

namespace {

using ns::Value;

TEST(Format, Conversions) {
    struct Case {
        std::string fmt;
        std::vector<Value> args;
        std::string expected;
    } cases[] = {
        {"%@%@", {"http://h:80", "/FOLDER"}, "http://h:80/FOLDER"},
        {"%@", {Value()}, "(null)"},
        {"%@ %@ %@ %@", {Value(), Value(), Value(), Value()}, "(null) (null) (null) (null)"},
        {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
        {"%d|%i|%ld|%lld", {-1, 2, std::int64_t{-3'000'000'000}, 4LL}, "-1|2|-3000000000|4"},
        {"%u|%lu", {-1, -1}, "4294967295|18446744073709551615"},
        {"%hhu", {257}, "1"},
        {"%f|%.2f|%.0f", {1.5, 2.345678, 2.5}, "1.500000|2.35|2"},
        {"%05d|%-4d|%+d|%x|%#X|%o", {42, 7, 3, 255, 255, 8}, "00042|7   |+3|ff|0XFF|10"},
        {"%e|%g", {12345.678, 0.0001}, "1.234568e+04|0.0001"},
        {"%ld%% %@", {42, "title"}, "42% title"},
        {"%@_%03ld", {"20240203040506", 7}, "20240203040506_007"},
        {"%@?thumbnail=%ldx%ld", {"/FILE/a", 50, 50}, "/FILE/a?thumbnail=50x50"},
        {"/LOG%@?except=local%%7Cbinder&max=%ld",
         {"/2024/01/02", 100},
         "/LOG/2024/01/02?except=local%7Cbinder&max=100"},
        {"%c%C", {65, 0x3042}, "Aあ"},
        {"%5@|%-5@|%.2@", {"ab", "cd", "日本語"}, "   ab|cd   |日本"},
        {"%*d|%-*d|%.*f", {4, 1, 3, 2, 1, 3.14159}, "   1|2  |3.1"},
        {"%@ %@ %@", {true, 2.5, 1e21}, "1 2.5 1e+21"},
        {"no conversions", {1, 2}, "no conversions"},
        {"%p", {255}, "0xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::formatValues(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(Format, PositionalArguments) {
    EXPECT_EQ(ns::format("%2$@ %1$@", "world", "hello"), "hello world");
    EXPECT_EQ(ns::format("%1$@-%1$@", "x"), "x-x");
    EXPECT_EQ(ns::format("%2$.1f / %1$ld", 3, 0.25), "0.2 / 3");
    EXPECT_EQ(ns::format("%1$*2$d|", 5, 3), "  5|");
}

TEST(Format, MissingAndMismatchedArgumentsNeverCrash) {
    struct Case {
        std::string fmt;
        std::vector<Value> args;
        std::string expected;
    } cases[] = {
        // Missing arguments are empty texts.
        {"a%@b", {}, "ab"},
        {"[%d][%f][%s][%c][%x][%5@]", {}, "[][][][][][]"},
        {"%3$@|%1$@", {"x"}, "|x"},
        {"%*d", {}, ""},
        // Other kinds are converted.
        {"%d", {"42abc"}, "42"},
        {"%d", {" -7"}, "-7"},
        {"%d", {"abc"}, "0"},
        {"%d", {3.99}, "3"},
        {"%d", {1e300}, "9223372036854775807"},
        {"%d", {Value()}, "0"},
        {"%d", {true}, "1"},
        {"%.1f", {"2.25x"}, "2.2"},
        {"%f", {Value::array({1})}, "0.000000"},
        {"%@", {42}, "42"},
        {"%s", {-1}, "-1"},
        // Formats that C leaves undefined.
        {"%", {1}, "%"},
        {"abc%", {}, "abc%"},
        {"%l", {}, "%l"},
        {"%y%@", {"a"}, "%ya"},
        {"%あ", {}, "%あ"},
        {"%99999999999d", {1}, std::string(4095, ' ') + "1"},
        {"%.99999999999f", {1}, "1." + std::string(4096, '0')},
        {"%0$@", {"a"}, "%0$@"},
    };
    for (const auto& c : cases) EXPECT_EQ(ns::formatValues(c.fmt, c.args), c.expected) << c.fmt;
}

}  // namespace
