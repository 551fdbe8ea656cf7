#include "platform/foundation/NumberReading.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

struct IntegerCase {
    std::string text;
    std::int64_t integer;  // integerValue / longLongValue
    int small;             // intValue
};

TEST(NumberReading, IntegerReadings) {
    const IntegerCase cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"42", 42, 42},
        {"  \t\n\r 42", 42, 42},
        {"\xC2\xA0"
         "7",
         7, 7},  // no-break space
        {"\xE3\x80\x80"
         "8",
         8, 8},  // ideographic space
        {"+15", 15, 15},
        {"-15", -15, -15},
        {"- 15", 0, 0},  // no blank between sign and digits
        {"+-1", 0, 0},
        {"12abc", 12, 12},
        {"3.99", 3, 3},
        {"1e5", 1, 1},
        {"0x1F", 0, 0},
        {"0000123", 123, 123},
        {"2147483648", 2147483648LL, INT_MAX},
        {"-2147483649", -2147483649LL, INT_MIN},
        {"9223372036854775807", INT64_MAX, INT_MAX},
        {"9223372036854775808", INT64_MAX, INT_MAX},
        {"-9223372036854775808", INT64_MIN, INT_MIN},
        {"-99999999999999999999999", INT64_MIN, INT_MIN},
        {"x 5", 0, 0},
        {"\x01"
         "5",
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        EXPECT_EQ(ns::integerValue(c.text), c.integer);
        EXPECT_EQ(ns::longLongValue(c.text), c.integer);
        EXPECT_EQ(ns::intValue(c.text), c.small);
    }
}

TEST(NumberReading, BoolReadings) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},    {"YES", true},  {"yes", true},  {"Y", true},        {"true", true},
        {"True", true}, {"t", true},    {"NO", false},  {"no", false},      {"false", false},
        {"0", false},   {"000", false}, {"0001", true}, {"1", true},        {"9", true},
        {"-1", true},   {"+0", false},  {"+007", true}, {" \n\tYES", true}, {"  0", false},
        {"0x1", false}, {"on", false},  {"-y", true},   {"0y", true},       {"- 1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ns::boolValue(text), expected) << "text: \"" << text << "\"";
    }
}

TEST(NumberReading, DoubleReadings) {
    const std::pair<std::string, double> cases[] = {
        {"", 0},
        {"abc", 0},
        {"1.5", 1.5},
        {"  -2.25xyz", -2.25},
        {"+.5", 0.5},
        {"5.", 5},
        {".", 0},
        {"-.", 0},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"2.5e+2", 250},
        {"1e", 1},
        {"1e+", 1},
        {"1.5e3.7", 1500},
        {"0x10", 0},
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"1,5", 1},
        {"007.25", 7.25},
        {"1e-400", 0},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_DOUBLE_EQ(ns::doubleValue(text), expected) << "text: \"" << text << "\"";
    }
    EXPECT_TRUE(std::isinf(ns::doubleValue("1e400")));
    EXPECT_GT(ns::doubleValue("1e400"), 0);
    EXPECT_LT(ns::doubleValue("-1e400"), 0);
    EXPECT_TRUE(std::signbit(ns::doubleValue("-0")));
}

}  // namespace
