#pragma once
// Digest text and percent-coding of strings.

#include <optional>
#include <string>
#include <string_view>

// The MD5 digest text of the string's bytes; null when it holds a character outside ASCII.
std::optional<std::string> MD5DigestString(std::string_view text);
// Percent-encodes the characters !#$%&'()*+,/:;=?@[] and the space, and every character outside
// ASCII (VHCommon::stringEncoded with that list).
std::string urlEncoded(std::string_view text);
// Every percent escape replaced by what it encodes (UTF-8); null when an escape does not decode.
std::optional<std::string> urlDecoded(std::string_view text);
// Every character outside the URL query set percent-encoded.
std::string encodedCookieValue(std::string_view text);
// Percent escapes removed, then "+" read as a space; null when an escape does not decode.
std::optional<std::string> decodedCookieValue(std::string_view text);
// A name (a file's, an upload's) as an alert shows it: its first line, cut to 40 UTF-16 units,
// with "…" where anything was left off (a memo's display name is its whole text).
std::string nameShownInAlert(std::string_view name);
