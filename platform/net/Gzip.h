#pragma once
// gzip compression and inflation of whole buffers (zlib).

#include <optional>
#include <string>
#include <string_view>

namespace ns::net {

// The bytes as a gzip stream; nullopt only when zlib fails.
std::optional<std::string> gzipCompress(std::string_view bytes);
// The inflated bytes of a gzip (or zlib) stream; nullopt when it is not one or is damaged.
std::optional<std::string> gzipInflate(std::string_view bytes);

}  // namespace ns::net
