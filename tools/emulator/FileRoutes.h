#pragma once
// Helpers for routes that answer with the bytes of a file in the data folder.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/emulator/Server.h"

namespace emu {

// A byte range asked by a Range header, resolved against a body of `total` bytes.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // 0: the range starts at or past the end
};

// Reads "bytes=a-b", "bytes=a-", "bytes=-n" and the unit-less "a-b", "a-", "-n" forms (one range
// only). Returns nothing for text that is not such a range (the whole body is then meant).
std::optional<ByteRange> parseRange(const std::string& value, std::uint64_t total);

// Answers with the file, honouring the request's Range header: 206 with
// "Content-Range: bytes a-b/total" for a range, an empty 206 ("Content-Range: bytes */total",
// Content-Length 0) for a range starting at or past the end, 200 with the whole file when there
// is no Range header or it cannot be read. The bytes are streamed from disk. `extra` headers come
// first, then Content-Type (application/octet-stream unless extra has one) and Content-Range.
// A missing file answers 404.
Response serveFileRange(const Request& request, const std::string& filePath, HeaderList extra = {});

}  // namespace emu
