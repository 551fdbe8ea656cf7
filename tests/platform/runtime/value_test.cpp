#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/foundation/Clock.h"

namespace {

using ns::Value;

TEST(Value, TypesAndExactAccess) {
    EXPECT_TRUE(Value().isNull());
    EXPECT_TRUE(Value(nullptr).isNull());
    EXPECT_TRUE(Value(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_TRUE(Value(7).isInteger());
    EXPECT_TRUE(Value(7u).isInteger());
    EXPECT_TRUE(Value(std::int64_t{1} << 40).isInteger());
    EXPECT_TRUE(Value(2.5).isReal());
    EXPECT_TRUE(Value("x").isString());
    EXPECT_TRUE(Value(std::string_view("x")).isString());
    EXPECT_TRUE(Value(ns::Data{1, 2}).isData());
    EXPECT_TRUE(Value(ns::Date(5)).isDate());
    EXPECT_TRUE(Value::array().isArray());
    EXPECT_TRUE(Value::dictionary().isDictionary());
    // An unsigned beyond the integer range keeps its magnitude.
    EXPECT_DOUBLE_EQ(Value(18446744073709551615ULL).doubleValue(), 18446744073709551615.0);

    Value s("text");
    ASSERT_NE(s.asString(), nullptr);
    EXPECT_EQ(*s.asString(), "text");
    EXPECT_EQ(s.asInteger(), nullptr);
    EXPECT_EQ(Value(3).asReal(), nullptr);
    EXPECT_EQ(*Value(ns::Date(12.5)).asDate(), ns::Date(12.5));
}

TEST(Value, NumericConversions) {
    struct Case {
        Value v;
        bool b;
        std::int64_t i;
        int small;
        double d;
        std::string s;
    };
    const Case cases[] = {
        {Value(), false, 0, 0, 0, ""},
        {Value(true), true, 1, 1, 1, "1"},
        {Value(false), false, 0, 0, 0, "0"},
        {Value(42), true, 42, 42, 42, "42"},
        {Value(-7), true, -7, -7, -7, "-7"},
        {Value(0), false, 0, 0, 0, "0"},
        {Value(1.5), true, 1, 1, 1.5, "1.5"},
        {Value(-2.9), true, -2, -2, -2.9, "-2.9"},
        {Value(3.0), true, 3, 3, 3, "3"},
        {Value(0.1), true, 0, 0, 0.1, "0.1"},
        {Value(0.0), false, 0, 0, 0, "0"},
        {Value(1e300), true, INT64_MAX, INT_MAX, 1e300, "1e+300"},
        {Value(std::nan("")), true, 0, 0, std::nan(""), "nan"},
        {Value(std::int64_t{5'000'000'000}), true, 5'000'000'000, INT_MAX, 5e9, "5000000000"},
        {Value("  12abc"), true, 12, 12, 12, "  12abc"},
        {Value("YES"), true, 0, 0, 0, "YES"},
        {Value("-3.5e1"), true, -3, -3, -35, "-3.5e1"},
        {Value("99999999999"), true, 99999999999, INT_MAX, 99999999999.0, "99999999999"},
        {Value(ns::Data{1}), false, 0, 0, 0, ""},
        {Value(ns::Date(100)), false, 0, 0, 0, ""},
        {Value::array({1}), false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.description());
        EXPECT_EQ(c.v.boolValue(), c.b);
        EXPECT_EQ(c.v.integerValue(), c.i);
        EXPECT_EQ(c.v.intValue(), c.small);
        if (std::isnan(c.d)) {
            EXPECT_TRUE(std::isnan(c.v.doubleValue()));
        } else {
            EXPECT_DOUBLE_EQ(c.v.doubleValue(), c.d);
        }
        EXPECT_EQ(c.v.stringValue(), c.s);
    }
}

TEST(Value, RealTextReadsBackTheSameNumber) {
    for (double d : {0.1 + 0.2, 1.0 / 3, 123456.789, 5e-324, -1.7976931348623157e308}) {
        EXPECT_EQ(std::strtod(Value(d).stringValue().c_str(), nullptr), d) << Value(d).stringValue();
    }
}

TEST(Value, Equality) {
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_EQ(Value(false), Value(0.0));
    EXPECT_NE(Value(true), Value(2));
    EXPECT_NE(Value(1), Value(1.5));
    EXPECT_NE(Value(INT64_MAX), Value(9223372036854775808.0));  // the real is 2^63, one more
    EXPECT_NE(Value(std::nan("")), Value(std::nan("")));
    EXPECT_NE(Value(1), Value("1"));
    EXPECT_NE(Value(), Value(0));
    EXPECT_NE(Value(""), Value());
    EXPECT_EQ(Value(), Value(nullptr));
    EXPECT_NE(Value(ns::Date(1)), Value(1));
    EXPECT_EQ(Value::array({1, "a", Value::dictionary({{"k", 2.0}})}),
              Value::array({1.0, "a", Value::dictionary({{"k", 2}})}));
    EXPECT_NE(Value::array({1, 2}), Value::array({2, 1}));
    EXPECT_NE(Value::dictionary({{"a", 1}}), Value::dictionary({{"b", 1}}));
    EXPECT_NE(Value::array(), Value::dictionary());
}

TEST(Value, DictionaryAndArrayAccess) {
    Value d;
    d.set("name", "box").set("size", 3);
    ASSERT_TRUE(d.isDictionary());
    EXPECT_EQ(d["name"].stringValue(), "box");
    EXPECT_EQ(d.get("size").integerValue(), 3);
    EXPECT_TRUE(d.contains("size"));
    EXPECT_FALSE(d.contains("missing"));
    EXPECT_TRUE(d["missing"].isNull());
    EXPECT_TRUE(d["name"]["nested"].isNull());  // not a dictionary
    EXPECT_TRUE(d[std::size_t{0}].isNull());    // not an array
    EXPECT_EQ(d.size(), 2u);
    d.remove("name");
    EXPECT_FALSE(d.contains("name"));
    d.remove("missing");
    EXPECT_EQ(d.size(), 1u);

    Value replaced(5);
    replaced.set("k", true);
    EXPECT_TRUE(replaced.isDictionary());
    EXPECT_EQ(replaced.size(), 1u);

    Value a;
    a.append(1);
    a.append("two");
    ASSERT_TRUE(a.isArray());
    EXPECT_EQ(a[1].stringValue(), "two");
    EXPECT_TRUE(a[std::size_t{2}].isNull());
    a.mutableArray().push_back(3.5);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_TRUE(a["key"].isNull());

    EXPECT_EQ(Value("h\xC3\xA9").size(), 3u);  // UTF-8 bytes
    EXPECT_EQ(Value(ns::Data(10)).size(), 10u);
    EXPECT_EQ(Value(7).size(), 0u);
}

TEST(Value, CopiesAreIndependent) {
    Value original = Value::dictionary({{"list", Value::array({1, 2})}, {"name", "a"}});
    Value copy = original;
    copy.set("name", "b");
    copy.mutableDictionary()["list"].append(3);
    EXPECT_EQ(original["name"].stringValue(), "a");
    EXPECT_EQ(original["list"].size(), 2u);
    EXPECT_EQ(copy["name"].stringValue(), "b");
    EXPECT_EQ(copy["list"].size(), 3u);

    // A nested value taken out and changed does not change the container.
    Value list = original["list"];
    list.append(9);
    EXPECT_EQ(original["list"].size(), 2u);

    // Unchanged copies share their contents until one is written.
    Value shared = original;
    EXPECT_EQ(shared.asDictionary(), original.asDictionary());
    shared.remove("name");
    EXPECT_NE(shared.asDictionary(), original.asDictionary());
    EXPECT_TRUE(original.contains("name"));

    Value arr = Value::array({1});
    Value arrCopy = arr;
    arrCopy.mutableArray()[0] = 5;
    EXPECT_EQ(arr[0].integerValue(), 1);
}

TEST(Value, Description) {
    EXPECT_EQ(Value().description(), "(null)");
    EXPECT_EQ(Value("plain").description(), "plain");
    EXPECT_EQ(Value(true).description(), "true");
    EXPECT_EQ(Value(2.5).description(), "2.5");
    EXPECT_EQ(Value(ns::Data{1, 2, 3}).description(), "<3 bytes>");
    EXPECT_EQ(Value(ns::Date(86400)).description(), "1970-01-02 00:00:00 +0000");
    EXPECT_EQ(Value::dictionary({{"a", Value::array({1, "x\"y"})}, {"b", Value()}}).description(),
              "{a = (1, \"x\\\"y\"); b = (null)}");
}

TEST(Date, ArithmeticAndNowThroughTheClock) {
    ns::Date d(100);
    EXPECT_EQ(d.addingTimeInterval(2.5), ns::Date(102.5));
    EXPECT_DOUBLE_EQ(ns::Date(110).timeIntervalSince(d), 10);
    EXPECT_LT(d, ns::Date(101));

    ns::ScopedClock scoped(std::make_shared<ns::ManualClock>(1234.5));
    EXPECT_EQ(ns::Date::now(), ns::Date(1234.5));
}

}  // namespace
