#pragma once
// Dates in the texts of HTTP headers.
//
//   rfc1123String(d)     "Sun, 06 Nov 1994 08:49:37 GMT"
//   rfc1123StringJST(d)  "Sun, 06 Nov 1994 17:49:37 +0900"  (the same instant in Japan time)
//   dateFromRFC1123(t)   reads the RFC 1123 form, the RFC 850 form
//                        ("Sunday, 06-Nov-94 08:49:37 GMT") and the C library's form
//                        ("Sun Nov  6 08:49:37 1994", read in GMT); null for a null or empty text
//                        and for a text none of them reads.
//
// The formatters are made once and shared by all threads.

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

std::string rfc1123String(ns::Date date);
std::string rfc1123StringJST(ns::Date date);
std::optional<ns::Date> dateFromRFC1123(const std::optional<std::string>& text);
