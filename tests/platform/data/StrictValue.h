#pragma once
// Strict comparison of values for round-trip tests: unlike Value::operator==, types must match
// exactly (true is not 1, 1 is not 1.0) and NaN equals NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/foundation/Value.h"

namespace datatest {

inline ::testing::AssertionResult identical(const ns::Value& a, const ns::Value& b,
                                            const std::string& at = "") {
    using T = ns::Value::Type;
    if (a.type() != b.type())
        return ::testing::AssertionFailure()
               << "type differs at '" << at << "': " << a.description() << " vs " << b.description();
    switch (a.type()) {
        case T::Real: {
            const double x = *a.asReal(), y = *b.asReal();
            if ((std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y)))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "real differs at '" << at << "': " << x << " vs " << y;
        }
        case T::Array: {
            if (a.size() != b.size())
                return ::testing::AssertionFailure() << "array size differs at '" << at << "'";
            for (std::size_t i = 0; i < a.size(); ++i)
                if (auto r = identical(a[i], b[i], at + "[" + std::to_string(i) + "]"); !r) return r;
            return ::testing::AssertionSuccess();
        }
        case T::Dictionary: {
            const auto& x = *a.asDictionary();
            const auto& y = *b.asDictionary();
            if (x.size() != y.size())
                return ::testing::AssertionFailure() << "dictionary size differs at '" << at
                                                     << "': " << a.description() << " vs " << b.description();
            for (const auto& [k, v] : x) {
                if (!b.contains(k))
                    return ::testing::AssertionFailure() << "missing key '" << k << "' at '" << at << "'";
                if (auto r = identical(v, b[k], at + "/" + k); !r) return r;
            }
            return ::testing::AssertionSuccess();
        }
        default:
            if (a == b) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure()
                   << "value differs at '" << at << "': " << a.description() << " vs " << b.description();
    }
}

}  // namespace datatest
