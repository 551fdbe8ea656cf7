#pragma once
// A safe printf-style formatter for texts that come from string tables and code alike.
//
//   ns::format("%@ has %ld files (%.1f%%)", name, count, ratio)
//
// Call it qualified (ns::format): unqualified, argument-dependent look-up may also find
// std::format for std::string arguments.
//
// Arguments are ns::Value (anything a Value can be made of: texts, numbers, bools, dates,
// nullptr). Conversions:
//   %@  the argument as text: a text itself, a number in decimal, a null value "(null)",
//       other values their description
//   %s  as %@ (a null const char* is "(null)")
//   %d %i %D            signed decimal          %u %U  unsigned decimal
//   %x %X %o            hexadecimal, octal      %c %C  the character of a code point
//   %f %F %e %E %g %G %a %A   floating point    %p     hexadecimal with "0x"
//   %%  a percent sign
// with flags (- + space # 0), width and precision (digits or *), length modifiers (hh h l ll q
// z t j L; read and ignored except that the unsigned conversions wrap to 8, 16 or 32 bits
// under hh, h or none, as C does) and positional forms (%1$@, %2$.2f, %*2$d).
//
// Nothing here is undefined: an argument of another kind is converted (a text for %d is read
// with ns::integerValue, for %f with ns::doubleValue; a number for %@ is its decimal text);
// a missing argument is formatted as the empty text, whatever the conversion; an unknown
// conversion is copied to the output as it stands. Widths and precisions of texts count
// characters (code points); a precision cuts a text for %@ and %s.

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace ns {

std::string formatValues(std::string_view fmt, const std::vector<Value>& args);

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    return formatValues(fmt, std::vector<Value>{Value(args)...});
}

}  // namespace ns
