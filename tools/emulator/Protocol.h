#pragma once
// Texts of the storage protocol that every route of the emulator writes or reads: error bodies,
// XML escaping and path segments. The routes themselves live in StorageService.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/emulator/Server.h"

namespace emu {

// Escapes &, <, >, " and ' for XML text and attribute values.
std::string xmlEscape(std::string_view text);

// The error body of the protocol:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Error><Code>PE007</Code><Message>…</Message><RequestId>…</RequestId>[extra children]</Error>
// "Code" never has a namespace prefix (clients search the literal text "<Code>…").
std::string errorBody(const std::string& code, const std::string& message, const std::string& requestId,
                      const std::vector<std::pair<std::string, std::string>>& extraChildren = {});

// An answer with that status and an error body (text/xml; charset=utf-8) and a fresh request id.
Response errorResponse(int status, const std::string& code, const std::string& message,
                       const std::vector<std::pair<std::string, std::string>>& extraChildren = {});

// A new request id for error bodies: "emu-" and a counter.
std::string nextRequestId();

// "Sun, 06 Nov 1994 08:49:37 GMT" for seconds since 1970.
std::string httpDate(std::int64_t secondsSince1970);
// Reads that form (the weekday is not checked); nothing for any other text.
std::optional<std::int64_t> parseHttpDate(std::string_view text);

// How far ahead of the emulator's clock a client's stamp may be: a date sent for a file or folder
// ("x-qvr-modifydate") later than that is taken as now, and an If-Modified-Since later than that
// is not looked at (the file system cannot keep every date, and a stamp far ahead would never
// move again).
inline constexpr std::int64_t kStampSkewSeconds = 120;
// The "x-qvr-modifydate" of a request in ms since 1970, taken as nowMs when it lies more than
// kStampSkewSeconds ahead; nothing when absent or not a date.
std::optional<std::int64_t> sentModifyDateMs(const Request& request, std::int64_t nowMs);

// Decodes the %XX escapes of a path segment ("+" stays "+"). Nothing when an escape is malformed
// or decodes to a NUL byte.
std::optional<std::string> percentDecode(std::string_view text);

// The longest path component taken, decoded. Chat message names carry a percent-coded text of
// 256 UTF-16 units and an attachment path, a few thousand bytes; nothing a client sends needs more.
inline constexpr std::size_t kMaxPathPartBytes = 8192;

// Decodes a percent-coded path component by component ("/" for a path with no component).
// Nothing when an escape is malformed or a component decodes to ".", "..", something holding "/",
// bytes that are not UTF-8 or more than kMaxPathPartBytes.
std::optional<std::string> decodePath(std::string_view raw);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isUtf8(std::string_view text);

// Whether every header of the request is UTF-8, both as sent and, where it holds percent
// escapes, decoded: the texts the trees keep (author and owner names, device ids, lock names)
// come from headers, and the data folder's index holds UTF-8 only.
bool headersAreUtf8(const Request& request);

// The one path segment after prefix in path, decoded: nothing when path does not begin with
// prefix, the rest is empty, holds another "/", or is not well encoded.
std::optional<std::string> pathArgument(const std::string& path, std::string_view prefix);

}  // namespace emu
