/*
 * Finds a movie's time scale and duration by descending from the top-level boxes to "moov", then
 * to "mvhd" inside it. The in-memory reader walks the caller's bytes in place; the file reader
 * seeks from header to header and loads only the "moov" payload. Both end in findInMoov(), and
 * boxAt() checks each size before a walk relies on it.
 */
#include "platform/media/MovieHeader.h"

#include <cstring>
#include <fstream>

namespace media {

namespace {

// Big-endian whatever the machine: bytes 00 00 02 58 give 600.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t{be32(p)} << 32) | be32(p + 4); }

struct Box {
    char type[4];
    std::uint64_t headerSize = 0;
    std::uint64_t size = 0;  // whole box, header included
};

// The box at `p` of `available` bytes; nullopt when its header or size is damaged. A size of 0
// runs to the end of the data.
std::optional<Box> boxAt(const std::uint8_t* p, std::uint64_t available) {
    if (available < 8) return std::nullopt;
    Box box;
    std::memcpy(box.type, p + 4, 4);
    box.size = be32(p);
    box.headerSize = 8;
    if (box.size == 1) {
        if (available < 16) return std::nullopt;
        box.size = be64(p + 8);
        box.headerSize = 16;
    } else if (box.size == 0) {
        box.size = available;
    }
    // The lower bound keeps payload sizes from wrapping below zero and makes each step of a walk
    // advance; the upper one keeps the walk inside the data. A stored size of 5, for example, is
    // refused.
    if (box.size < box.headerSize || box.size > available) return std::nullopt;
    return box;
}

std::optional<MovieHeader> parseMvhd(const std::uint8_t* p, std::uint64_t n) {
    if (n < 4) return std::nullopt;
    const std::uint8_t version = p[0];
    MovieHeader h;
    if (version == 1) {
        // Version and flags (4 bytes) and two 8-byte times put the scale at 20 and the duration at
        // 24, 32 bytes in all. Version 0 has 4-byte times, hence 12, 16 and 20.
        if (n < 4 + 8 + 8 + 4 + 8) return std::nullopt;
        h.timeScale = be32(p + 20);
        h.duration = be64(p + 24);
    } else if (version == 0) {
        if (n < 4 + 4 + 4 + 4 + 4) return std::nullopt;
        h.timeScale = be32(p + 12);
        h.duration = be32(p + 16);
    } else {
        return std::nullopt;
    }
    return h;
}

// The payload of the first box of that type among the boxes at p (n bytes); nullopt when there
// is none or a box before it is damaged.
struct Payload {
    // Points into the searched bytes, so it is valid only while they are.
    const std::uint8_t* data;
    std::uint64_t size;
};
std::optional<Payload> findBox(const std::uint8_t* p, std::uint64_t n, const char* type) {
    std::uint64_t at = 0;
    for (std::size_t count = 0; at < n && count < kMaxMovieBoxes; ++count) {
        auto box = boxAt(p + at, n - at);
        if (!box) return std::nullopt;
        if (std::memcmp(box->type, type, 4) == 0) return Payload{p + at + box->headerSize, box->size - box->headerSize};
        at += box->size;
    }
    return std::nullopt;
}

std::optional<MovieHeader> findInMoov(const std::uint8_t* p, std::uint64_t n) {
    auto mvhd = findBox(p, n, "mvhd");
    if (!mvhd) return std::nullopt;
    return parseMvhd(mvhd->data, mvhd->size);
}

}  // namespace

std::optional<MovieHeader> readMovieHeader(const ns::Data& bytes) {
    auto moov = findBox(bytes.data(), bytes.size(), "moov");
    if (!moov) return std::nullopt;
    return findInMoov(moov->data, moov->size);
}

std::optional<MovieHeader> readMovieHeaderOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
    std::uint64_t at = 0;
    for (std::size_t count = 0; at + 8 <= fileSize && count < kMaxMovieBoxes; ++count) {
        std::uint8_t header[16] = {};
        in.seekg(static_cast<std::streamoff>(at));
        // Asking for more than is left would fail the read: at 990 of 1000 bytes, 10 are read.
        // boxAt() still gets the full remainder, to check the size against the file.
        const std::uint64_t headerBytes = std::min<std::uint64_t>(16, fileSize - at);
        if (!in.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(headerBytes))) return std::nullopt;
        auto box = boxAt(header, fileSize - at);
        if (!box) return std::nullopt;
        if (std::memcmp(box->type, "moov", 4) == 0) {
            const std::uint64_t payload = box->size - box->headerSize;
            // Checked before the buffer is allocated, so an oversized box costs no memory.
            if (payload > kMaxMoovBytes) return std::nullopt;
            ns::Data moov(payload);
            in.seekg(static_cast<std::streamoff>(at + box->headerSize));
            if (!in.read(reinterpret_cast<char*>(moov.data()), static_cast<std::streamsize>(payload))) return std::nullopt;
            return findInMoov(moov.data(), moov.size());
        }
        // Skips the payload unread, so large media data before "moov" costs only a seek.
        at += box->size;
    }
    return std::nullopt;
}

}  // namespace media
