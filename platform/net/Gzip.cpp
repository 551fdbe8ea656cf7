#include "platform/net/Gzip.h"

#include <zlib.h>

#include <limits>

namespace ns::net {

namespace {
constexpr std::size_t kStep = 64 * 1024;
}

std::optional<std::string> gzipCompress(std::string_view bytes) {
    z_stream zs{};
    // 15 window bits + 16: a gzip header and trailer instead of zlib's.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    std::size_t left = bytes.size();
    int rc = Z_OK;
    do {
        uInt chunk = static_cast<uInt>(std::min<std::size_t>(left, std::numeric_limits<uInt>::max()));
        zs.next_in = const_cast<Bytef*>(next);
        zs.avail_in = chunk;
        next += chunk;
        left -= chunk;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            std::size_t old = out.size();
            out.resize(old + kStep);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + old);
            zs.avail_out = static_cast<uInt>(kStep);
            rc = deflate(&zs, flush);
            out.resize(old + kStep - zs.avail_out);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&zs);
                return std::nullopt;
            }
        } while (zs.avail_out == 0);
    } while (left > 0);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::optional<std::string> gzipInflate(std::string_view bytes) {
    z_stream zs{};
    // 15 window bits + 32: detect a gzip or a zlib header.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    if (bytes.size() > std::numeric_limits<uInt>::max()) {
        inflateEnd(&zs);
        return std::nullopt;
    }
    std::string out;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        std::size_t old = out.size();
        out.resize(old + kStep);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + old);
        zs.avail_out = static_cast<uInt>(kStep);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(old + kStep - zs.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break;  // truncated input
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace ns::net
