/*
 * Two files are compared by the byte ranges that are left once their metadata is passed over. The
 * file's signature picks the JPEG or the PNG walker, which records offset and length pairs and
 * copies nothing, so a pair has meaning only with the buffer it was taken from. The comparison
 * walks both files and then matches the pairs in order. A walk that fails counts as a difference,
 * so two files that cannot be walked never match.
 */
#include "platform/graphics/PictureSegments.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/graphics/ImageCodec.h"

namespace cg::segments {

namespace {

std::optional<PictureParts> jpegPictureParts(const ns::Data& bytes) {
    PictureParts parts;
    std::size_t at = 2;  // past SOI
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        // Fill bytes before a marker.
        std::size_t marker = at;
        while (marker + 1 < bytes.size() && bytes[marker + 1] == 0xFF) ++marker;
        if (marker + 1 >= bytes.size()) return std::nullopt;
        const std::uint8_t code = bytes[marker + 1];
        // The part starts at the last 0xFF before the code, so a different number of fill bytes is
        // not a change.
        if (code == 0xDA || code == 0xD9) {
            // The first scan (or an end with no scan): the rest of the file as it is.
            parts.emplace_back(marker, bytes.size() - marker);
            return parts;
        }
        // These codes carry no length field; reading one would send the walk to a wrong offset.
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD8) || code == 0x01) return std::nullopt;
        if (marker + 4 > bytes.size()) return std::nullopt;
        // Big-endian, and it counts its own two bytes but not the marker's: 00 43 is 67, so the
        // part is 69 bytes long.
        const std::size_t length = (std::size_t{bytes[marker + 2]} << 8) | bytes[marker + 3];
        if (length < 2 || marker + 2 + length > bytes.size()) return std::nullopt;
        const bool metadata = (code >= 0xE0 && code <= 0xEF) || code == 0xFE;
        if (!metadata) parts.emplace_back(marker, 2 + length);
        at = marker + 2 + length;
    }
    return std::nullopt;
}

bool pngMetadataChunk(const std::uint8_t* type) {
    static const char* const kinds[] = {"tEXt", "zTXt", "iTXt", "tIME", "eXIf", "iCCP"};
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char* kind) { return std::memcmp(type, kind, 4) == 0; });
}

std::optional<PictureParts> pngPictureParts(const ns::Data& bytes) {
    PictureParts parts;
    std::size_t at = 8;  // past the signature
    while (at + 12 <= bytes.size()) {
        const std::uint64_t length = (std::uint64_t{bytes[at]} << 24) | (std::uint64_t{bytes[at + 1]} << 16) |
                                     (std::uint64_t{bytes[at + 2]} << 8) | bytes[at + 3];
        // The sum is made in 64 bits, so a huge length cannot wrap past the check. An IHDR of 13
        // bytes takes 25 with its length, type and CRC, moving the walk from 8 to 33.
        if (length > 0x7FFFFFFFu || at + 12 + length > bytes.size()) return std::nullopt;
        const std::size_t whole = 12 + static_cast<std::size_t>(length);
        const std::uint8_t* type = bytes.data() + at + 4;
        if (!pngMetadataChunk(type)) parts.emplace_back(at, whole);
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) {
            if (at < bytes.size()) parts.emplace_back(at, bytes.size() - at);
            return parts;
        }
    }
    return std::nullopt;
}

bool samePart(const ns::Data& a, std::pair<std::size_t, std::size_t> pa, const ns::Data& b,
              std::pair<std::size_t, std::size_t> pb) {
    // The lengths are compared first because std::equal reads as many bytes from b as from a.
    return pa.second == pb.second && std::equal(a.begin() + static_cast<std::ptrdiff_t>(pa.first),
                                                a.begin() + static_cast<std::ptrdiff_t>(pa.first + pa.second),
                                                b.begin() + static_cast<std::ptrdiff_t>(pb.first));
}

}  // namespace

std::optional<PictureParts> picturePartsOf(const ns::Data& bytes) {
    if (codec::looksLikeJPEG(bytes)) return jpegPictureParts(bytes);
    if (codec::looksLikePNG(bytes)) return pngPictureParts(bytes);
    return std::nullopt;
}

bool samePictureParts(const ns::Data& sent, const ns::Data& written) {
    if (codec::looksLikeJPEG(sent) != codec::looksLikeJPEG(written) ||
        codec::looksLikePNG(sent) != codec::looksLikePNG(written))
        return false;
    const auto sentParts = picturePartsOf(sent);
    const auto writtenParts = picturePartsOf(written);
    if (!sentParts || !writtenParts) return false;
    std::size_t compared = sentParts->size();
    // With IHDR, IDAT, IEND and a tail against three parts, index 2 must be IEND and three pairs
    // are compared. Had another chunk been lost instead, IEND would be last and the test below
    // refuses.
    if (codec::looksLikePNG(sent) && writtenParts->size() + 1 == sentParts->size()) {
        // The bytes after IEND left out by the writer: the rest must be the same.
        const auto& iend = (*sentParts)[sentParts->size() - 2];
        if (iend.second != 12 || std::memcmp(sent.data() + iend.first + 4, "IEND", 4) != 0) return false;
        compared = writtenParts->size();
    } else if (writtenParts->size() != sentParts->size()) {
        return false;
    }
    for (std::size_t i = 0; i < compared; ++i)
        if (!samePart(sent, (*sentParts)[i], written, (*writtenParts)[i])) return false;
    return true;
}

}  // namespace cg::segments
