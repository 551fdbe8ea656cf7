#pragma once
// Locale-dependent date patterns and day names.
//
//   ns::dateFormatFromTemplate("yMMMd", "en_US")  -> "MMM d, y"
//   ns::dateFormatFromTemplate("yMMMd", "ja_JP")  -> "y年M月d日"
//   ns::dateFormatFromTemplate("j", "en_US")      -> "h a" (a 12-hour clock; "H" in ja_JP)
//   ns::relativeDayName(0, "en_US")               -> "Today"
//
// Locale: an ICU or BCP 47 name, "" for the system locale.

#include <string>
#include <string_view>

namespace ns {

// The locale's best pattern (for DateFormatter) holding the fields of the template, a string of
// pattern letters in any order ("yMMMd", "jm", "MMMEd"). "" for a template ICU cannot read.
std::string dateFormatFromTemplate(std::string_view dateTemplate, std::string_view locale);

// The locale's standalone name of the day `days` from today (-1 yesterday, 0 today, 1 tomorrow),
// capitalized as a title; "" where the locale has none.
std::string relativeDayName(int days, std::string_view locale);

}  // namespace ns
