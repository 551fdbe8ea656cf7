#pragma once
// Collation keys: bytes whose plain byte order is the order of the localized comparisons of
// NSString.h (the same collators, locales and strengths). A list of many texts is sorted by
// making each text's key once and comparing keys, instead of collating the two texts again at
// every comparison. Defined in NSString.cpp beside the collators. Any thread.

#include <string>
#include <string_view>

namespace ns {

// The key of localizedCompare: localizedCompare(a, b) < 0 exactly when key(a) < key(b), and
// equal keys for texts it finds equal.
std::string localizedCompareKey(std::string_view text, std::string_view locale = "");
// The key of localizedCaseInsensitiveCompare.
std::string localizedCaseInsensitiveCompareKey(std::string_view text, std::string_view locale = "");

}  // namespace ns
