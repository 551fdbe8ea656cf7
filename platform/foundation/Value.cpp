#include "platform/foundation/Value.h"

#include <time.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <variant>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NumberReading.h"

namespace ns {

Date Date::now() {
    return Date(ns::now());
}

struct Value::Impl {
    std::variant<bool, std::int64_t, double, std::string, ns::Data, ns::Date, Array, Dictionary> v;
};

namespace {

// Index of each alternative in Impl::v, in the order of Value::Type after Null.
constexpr Value::Type kTypes[] = {Value::Type::Bool,   Value::Type::Integer,   Value::Type::Real,
                                  Value::Type::String, Value::Type::Data,      Value::Type::Date,
                                  Value::Type::Array,  Value::Type::Dictionary};

std::int64_t saturateToInt64(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(d);  // truncates toward zero
}

// Integer and real compare as numbers: equal only when the real holds exactly that integer.
bool integerEqualsReal(std::int64_t i, double d) {
    if (std::isnan(d) || d != std::trunc(d)) return false;
    if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
    return static_cast<std::int64_t>(d) == i;
}

std::string realText(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest form that reads back the same
    return std::string(buf, r.ptr);
}

std::string dateText(Date d) {
    double secs = std::floor(d.secondsSince1970);
    if (!std::isfinite(secs) || std::fabs(secs) > 1e15) return realText(d.secondsSince1970);
    time_t t = static_cast<time_t>(secs);
    struct tm tm {};
    if (!gmtime_r(&t, &tm)) return realText(d.secondsSince1970);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

void describe(const Value& v, std::string& out, bool nested) {
    switch (v.type()) {
        case Value::Type::Null:
            out += "(null)";
            break;
        case Value::Type::Bool:
            out += *v.asBool() ? "true" : "false";
            break;
        case Value::Type::Integer:
        case Value::Type::Real:
            out += v.stringValue();
            break;
        case Value::Type::String:
            if (nested) {
                out += '"';
                for (char c : *v.asString()) {
                    if (c == '"' || c == '\\') out += '\\';
                    out += c;
                }
                out += '"';
            } else {
                out += *v.asString();
            }
            break;
        case Value::Type::Data:
            out += "<" + std::to_string(v.asData()->size()) + " bytes>";
            break;
        case Value::Type::Date:
            out += dateText(*v.asDate());
            break;
        case Value::Type::Array: {
            out += '(';
            bool first = true;
            for (const auto& item : *v.asArray()) {
                if (!first) out += ", ";
                first = false;
                describe(item, out, true);
            }
            out += ')';
            break;
        }
        case Value::Type::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : *v.asDictionary()) {
                if (!first) out += "; ";
                first = false;
                out += key;
                out += " = ";
                describe(item, out, true);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : impl_(std::make_shared<Impl>(Impl{b})) {}
Value::Value(int i) : impl_(std::make_shared<Impl>(Impl{std::int64_t{i}})) {}
Value::Value(long i) : impl_(std::make_shared<Impl>(Impl{std::int64_t{i}})) {}
Value::Value(long long i) : impl_(std::make_shared<Impl>(Impl{std::int64_t{i}})) {}
Value::Value(unsigned i) : impl_(std::make_shared<Impl>(Impl{std::int64_t{i}})) {}
Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}
Value::Value(unsigned long long i) {
    // Beyond the integer range the magnitude matters more than the last bits.
    if (i > static_cast<unsigned long long>(INT64_MAX)) {
        impl_ = std::make_shared<Impl>(Impl{static_cast<double>(i)});
    } else {
        impl_ = std::make_shared<Impl>(Impl{static_cast<std::int64_t>(i)});
    }
}
Value::Value(double d) : impl_(std::make_shared<Impl>(Impl{d})) {}
Value::Value(const char* s) {
    if (s) impl_ = std::make_shared<Impl>(Impl{std::string(s)});
}
Value::Value(std::string s) : impl_(std::make_shared<Impl>(Impl{std::move(s)})) {}
Value::Value(std::string_view s) : impl_(std::make_shared<Impl>(Impl{std::string(s)})) {}
Value::Value(ns::Data d) : impl_(std::make_shared<Impl>(Impl{std::move(d)})) {}
Value::Value(ns::Date d) : impl_(std::make_shared<Impl>(Impl{d})) {}
Value::Value(Array a) : impl_(std::make_shared<Impl>(Impl{std::move(a)})) {}
Value::Value(Dictionary d) : impl_(std::make_shared<Impl>(Impl{std::move(d)})) {}

Value Value::array(std::initializer_list<Value> items) {
    return Value(Array(items));
}

Value Value::dictionary(std::initializer_list<std::pair<const std::string, Value>> items) {
    return Value(Dictionary(items));
}

Value::Type Value::type() const {
    return impl_ ? kTypes[impl_->v.index()] : Type::Null;
}

const bool* Value::asBool() const {
    return impl_ ? std::get_if<bool>(&impl_->v) : nullptr;
}
const std::int64_t* Value::asInteger() const {
    return impl_ ? std::get_if<std::int64_t>(&impl_->v) : nullptr;
}
const double* Value::asReal() const {
    return impl_ ? std::get_if<double>(&impl_->v) : nullptr;
}
const std::string* Value::asString() const {
    return impl_ ? std::get_if<std::string>(&impl_->v) : nullptr;
}
const ns::Data* Value::asData() const {
    return impl_ ? std::get_if<ns::Data>(&impl_->v) : nullptr;
}
const ns::Date* Value::asDate() const {
    return impl_ ? std::get_if<ns::Date>(&impl_->v) : nullptr;
}
const Value::Array* Value::asArray() const {
    return impl_ ? std::get_if<Array>(&impl_->v) : nullptr;
}
const Value::Dictionary* Value::asDictionary() const {
    return impl_ ? std::get_if<Dictionary>(&impl_->v) : nullptr;
}

bool Value::boolValue() const {
    if (auto b = asBool()) return *b;
    if (auto i = asInteger()) return *i != 0;
    if (auto d = asReal()) return *d != 0;
    if (auto s = asString()) return ns::boolValue(*s);
    return false;
}

std::int64_t Value::integerValue() const {
    if (auto b = asBool()) return *b ? 1 : 0;
    if (auto i = asInteger()) return *i;
    if (auto d = asReal()) return saturateToInt64(*d);
    if (auto s = asString()) return ns::integerValue(*s);
    return 0;
}

int Value::intValue() const {
    if (auto s = asString()) return ns::intValue(*s);
    std::int64_t i = integerValue();
    if (i > INT_MAX) return INT_MAX;
    if (i < INT_MIN) return INT_MIN;
    return static_cast<int>(i);
}

double Value::doubleValue() const {
    if (auto b = asBool()) return *b ? 1.0 : 0.0;
    if (auto i = asInteger()) return static_cast<double>(*i);
    if (auto d = asReal()) return *d;
    if (auto s = asString()) return ns::doubleValue(*s);
    return 0;
}

std::string Value::stringValue() const {
    if (auto s = asString()) return *s;
    if (auto b = asBool()) return *b ? "1" : "0";
    if (auto i = asInteger()) return std::to_string(*i);
    if (auto d = asReal()) return realText(*d);
    return {};
}

const Value& Value::operator[](const std::string& key) const {
    if (auto d = asDictionary()) {
        auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    return null();
}

bool Value::contains(const std::string& key) const {
    auto d = asDictionary();
    return d && d->count(key) != 0;
}

Value& Value::set(const std::string& key, Value v) {
    mutableDictionary()[key] = std::move(v);
    return *this;
}

void Value::remove(const std::string& key) {
    if (!isDictionary()) return;
    auto& d = mutableDictionary();
    d.erase(key);
}

Value::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) {
        impl_ = std::make_shared<Impl>(Impl{Dictionary{}});
    } else {
        detach();
    }
    return std::get<Dictionary>(impl_->v);
}

const Value& Value::operator[](std::size_t index) const {
    if (auto a = asArray()) {
        if (index < a->size()) return (*a)[index];
    }
    return null();
}

Value::Array& Value::mutableArray() {
    if (!isArray()) {
        impl_ = std::make_shared<Impl>(Impl{Array{}});
    } else {
        detach();
    }
    return std::get<Array>(impl_->v);
}

void Value::append(Value v) {
    mutableArray().push_back(std::move(v));
}

std::size_t Value::size() const {
    if (auto a = asArray()) return a->size();
    if (auto d = asDictionary()) return d->size();
    if (auto d = asData()) return d->size();
    if (auto s = asString()) return s->size();
    return 0;
}

bool Value::operator==(const Value& other) const {
    if (impl_ == other.impl_) return true;
    Type a = type(), b = other.type();
    if (isNumber() && other.isNumber()) {
        if (a == Type::Real && b == Type::Real) return *asReal() == *other.asReal();
        if (a == Type::Real) return integerEqualsReal(other.integerValue(), *asReal());
        if (b == Type::Real) return integerEqualsReal(integerValue(), *other.asReal());
        return integerValue() == other.integerValue();
    }
    if (a != b) return false;
    if (a == Type::Null) return true;
    return impl_->v == other.impl_->v;
}

std::string Value::description() const {
    std::string out;
    describe(*this, out, false);
    return out;
}

const Value& Value::null() {
    static const Value kNull;
    return kNull;
}

void Value::detach() {
    // Another Value shares the contents: take a private copy before writing.
    if (impl_ && impl_.use_count() > 1) impl_ = std::make_shared<Impl>(*impl_);
}

}  // namespace ns
