#pragma once
// The numeric readings of text, as the client expects them of its platform:
// leading blanks are skipped, then an optional sign, then digits up to the first other
// character; 0 when there are none. Out-of-range values saturate.

#include <cstdint>
#include <string_view>

namespace ns {

int intValue(std::string_view s);                // saturates at INT_MIN/INT_MAX
std::int64_t integerValue(std::string_view s);   // saturates at INT64_MIN/INT64_MAX
inline std::int64_t longLongValue(std::string_view s) { return integerValue(s); }
// After blanks, a sign and leading zeros: true when the first character is one of Y y T t 1-9.
bool boolValue(std::string_view s);
// Decimal number with optional fraction and exponent after blanks and sign; 0 when none.
// No hexadecimal, infinity or NaN forms.
double doubleValue(std::string_view s);

}  // namespace ns
