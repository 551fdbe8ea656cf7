#pragma once
// ns::Value: the one variant type of property lists, user defaults, keyed archives and
// notification userInfo dictionaries (null, bool, integer, real, string, data, date, array,
// dictionary). Values have value semantics; arrays and dictionaries are copied on write.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ns {

using Data = std::vector<std::uint8_t>;

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    constexpr Date() = default;
    constexpr explicit Date(double s) : secondsSince1970(s) {}
    static Date now();  // through the platform clock
    Date addingTimeInterval(double s) const { return Date(secondsSince1970 + s); }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;

    Value();
    Value(std::nullptr_t);
    Value(bool b);
    Value(int i);
    Value(long i);
    Value(long long i);
    Value(unsigned i);
    Value(unsigned long i);
    Value(unsigned long long i);  // beyond INT64_MAX it is kept as a real
    Value(double d);
    Value(const char* s);  // nullptr gives null
    Value(std::string s);
    Value(std::string_view s);
    Value(ns::Data d);
    Value(ns::Date d);
    Value(Array a);
    Value(Dictionary d);
    // Not a dictionary initializer: use Value::dictionary({...}).
    static Value array(std::initializer_list<Value> items = {});
    static Value dictionary(std::initializer_list<std::pair<const std::string, Value>> items = {});

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return type() == Type::String; }
    bool isData() const { return type() == Type::Data; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDictionary() const { return type() == Type::Dictionary; }

    // Exact access: nullptr when the value is of another type.
    const bool* asBool() const;
    const std::int64_t* asInteger() const;
    const double* asReal() const;
    const std::string* asString() const;
    const ns::Data* asData() const;
    const ns::Date* asDate() const;
    const Array* asArray() const;
    const Dictionary* asDictionary() const;

    // Readings with Foundation's conversions: numbers convert between each other, a string is
    // read like -[NSString integerValue]/boolValue/doubleValue, anything else answers 0/false.
    // A real truncates toward zero; out-of-range readings saturate; a bool is 0 or 1.
    bool boolValue() const;
    std::int64_t integerValue() const;
    int intValue() const;
    double doubleValue() const;
    // A string answers itself; a number answers its decimal text (a real the shortest text that
    // reads back the same, a bool "1" or "0"); anything else "".
    std::string stringValue() const;

    // Dictionary access. A missing key (or a non-dictionary) answers a null value.
    const Value& operator[](const std::string& key) const;
    const Value& get(const std::string& key) const { return (*this)[key]; }
    bool contains(const std::string& key) const;
    // Turns a null value into an empty dictionary first; other types are replaced.
    // Answers *this, so that calls chain: d.set("a", 1).set("b", 2).
    Value& set(const std::string& key, Value v);
    void remove(const std::string& key);
    Dictionary& mutableDictionary();  // turns a null value into an empty dictionary

    // Array access. An index out of range answers a null value.
    const Value& operator[](std::size_t index) const;
    Array& mutableArray();  // turns a null value into an empty array
    void append(Value v);   // turns a null value into an empty array

    // Number of items of an array or dictionary, bytes of data, UTF-8 bytes of a string; else 0.
    std::size_t size() const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // Short human-readable form for logs and test failures (never includes data bytes).
    std::string description() const;

    static const Value& null();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;  // copy on write; nullptr is null
    void detach();
};

}  // namespace ns
