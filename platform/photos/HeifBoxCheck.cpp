#include "platform/photos/HeifBoxCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace photos {

namespace {

// A derived item (a grid of tiles, or an overlay) names its output size in its own data, which
// libheif allocates whole before it decodes a tile, whatever the item's "ispe" claims: a few
// hundred bytes can name 30,000 x 30,000, or tens of thousands of tiles. The bounds below are
// those of every picture; a real photo's grid has a few hundred tiles at most. libheif also
// decodes a grid whose tiles are grids themselves, every tile of each: the bound is on the coded
// pictures an item decodes in all, through derived items as deep as kMaxHeifDerivationDepth
// (libheif follows a chain by recursion: ten thousand identity items overflow its stack).
constexpr std::uint64_t kMaxHeifGridTiles = 1024;
constexpr int kMaxHeifDerivationDepth = 8;
// The items' properties and their associations the check reads: libheif takes no box of more than
// 20,000 children (so no more properties in "ipco", nor items in "iinf"), and a photo's "ipma"
// names a few properties for each of a few hundred items (a few kilobytes). A file past these is
// refused before it is walked, so that the check's own work stays small whatever the file says.
constexpr std::size_t kMaxHeifProperties = 20000;
constexpr std::uint64_t kMaxHeifAssociatedItems = 20000;
constexpr std::size_t kMaxHeifAssociationBytes = 256 * 1024;
// An HEVC stream's coded size is its picture's rounded up to its coding blocks, at most 64 a side.
constexpr std::uint64_t kHeifLargestCodingBlock = 64;
// The bytes of a sequence parameter set read for its size: its size lies in the first 30 or so.
constexpr std::size_t kHevcSpsBytesRead = 256;

struct HeifBoxReader {
    const ns::Data& b;
    std::size_t at;
    std::size_t end;
    bool ok = true;
    std::uint64_t read(int bytes) {
        std::uint64_t v = 0;
        if (bytes < 0 || static_cast<std::size_t>(bytes) > end - at) {
            ok = false;
            at = end;
            return 0;
        }
        for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at++];
        return v;
    }
    // Passes over `count` fields of `bytes` each without reading them: the count is held to the
    // bytes left before anything is multiplied.
    void skip(std::uint64_t count, int bytes) {
        if (bytes <= 0 || count == 0) return;
        if (count > (end - at) / static_cast<std::size_t>(bytes)) {
            ok = false;
            at = end;
            return;
        }
        at += static_cast<std::size_t>(count) * static_cast<std::size_t>(bytes);
    }
};

// The boxes of [from, to): type and payload range, for each until visit returns false. False when
// a box's size runs past the range.
template <typename Visit>
bool forEachHeifBox(const ns::Data& b, std::size_t from, std::size_t to, Visit visit) {
    std::size_t at = from;
    while (at + 8 <= to) {
        HeifBoxReader r{b, at, to};
        std::uint64_t size = r.read(4);
        const std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
        std::size_t header = 8;
        if (size == 1) {
            r.at = at + 8;
            size = r.read(8);
            header = 16;
        } else if (size == 0) {
            size = to - at;
        }
        if (!r.ok || size < header || size > to - at) return false;
        if (!visit(type, at + header, at + static_cast<std::size_t>(size))) return true;
        at += static_cast<std::size_t>(size);
    }
    return true;
}

using HeifRange = std::pair<std::size_t, std::size_t>;

// Where an item's data lies: its extents, read again from the "iloc" box when they are needed
// (a derived item's description lies in its first extent in any file a camera writes; one that
// runs past it is refused).
struct HeifItemPlace {
    int constructionMethod = 0;
    std::uint64_t baseOffset = 0;
    std::uint64_t extentCount = 0;
    std::size_t extentsAt = 0, extentsEnd = 0;  // the entry's extents in the file
    int indexBytes = 0, offsetBytes = 0, lengthBytes = 0;
    bool hasExtent = false;
    std::uint64_t offset = 0;  // the first extent
    std::uint64_t length = 0;
};

// The bytes an "iloc" field of the given size takes: libheif reads a field of 4 or 8 bytes and
// takes any other size as a field that is not there.
int heifLocationFieldBytes(int size) {
    return size == 4 || size == 8 ? size : 0;
}

// The items each item derives from ("dimg"), from an "iref" payload [from, to): the first
// reference of an item, as libheif takes it. libheif reads a reference field by field and takes
// the next where the fields end, whatever the reference's box size says: a reference whose size
// is not exactly its fields (which would hide references from a reader that steps by the size),
// or that runs past the box, refuses the file (nullopt).
std::optional<std::map<std::uint32_t, std::vector<std::uint32_t>>> readHeifDerivations(const ns::Data& b,
                                                                                       std::size_t from,
                                                                                       std::size_t to) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> derivations;
    HeifBoxReader r{b, from, to};
    const auto version = r.read(1);
    r.read(3);
    if (!r.ok) return std::nullopt;
    const int idBytes = version == 0 ? 2 : 4;
    while (r.at < to) {
        const std::size_t start = r.at;
        const auto size = r.read(4);
        const auto typeAt = r.at;
        r.read(4);
        const auto source = static_cast<std::uint32_t>(r.read(idBytes));
        const auto count = r.read(2);
        if (!r.ok || count > (to - r.at) / static_cast<std::size_t>(idBytes) ||
            size != 8 + static_cast<std::uint64_t>(idBytes) * (count + 1) + 2)
            return std::nullopt;
        const bool dimg = std::memcmp(&b[typeAt], "dimg", 4) == 0;
        if (dimg && !derivations.count(source)) {
            std::vector<std::uint32_t> list;
            list.reserve(static_cast<std::size_t>(count));
            for (std::uint64_t i = 0; i < count; ++i)
                list.push_back(static_cast<std::uint32_t>(r.read(idBytes)));
            derivations.emplace(source, std::move(list));
        }
        r.at = start + static_cast<std::size_t>(size);
    }
    return derivations;
}

// The first entry of each item in an "iloc" payload [from, to). Each entry's extents are passed
// over, their count held to the bytes left in the box (an extent of fields of size 0 takes none,
// and only its count is read), and read again from where they lie when the item's data is needed.
std::map<std::uint32_t, HeifItemPlace> readHeifItemPlaces(const ns::Data& b, std::size_t from,
                                                          std::size_t to) {
    std::map<std::uint32_t, HeifItemPlace> places;
    HeifBoxReader r{b, from, to};
    const auto version = r.read(1);
    r.read(3);
    const auto sizes = r.read(2);
    const int offsetSize = heifLocationFieldBytes(static_cast<int>(sizes >> 12));
    const int lengthSize = heifLocationFieldBytes(static_cast<int>((sizes >> 8) & 15));
    const int baseSize = heifLocationFieldBytes(static_cast<int>((sizes >> 4) & 15));
    const int indexSize =
        version == 1 || version == 2 ? heifLocationFieldBytes(static_cast<int>(sizes & 15)) : 0;
    const int extentBytes = indexSize + offsetSize + lengthSize;
    const auto count = r.read(version < 2 ? 2 : 4);
    // Each entry takes at least its id, reference index and extent count: the loop ends with the
    // box's bytes whatever the count says.
    for (std::uint64_t i = 0; i < count && r.ok; ++i) {
        HeifItemPlace place;
        const auto id = static_cast<std::uint32_t>(r.read(version < 2 ? 2 : 4));
        if (version == 1 || version == 2) place.constructionMethod = static_cast<int>(r.read(2) & 15);
        r.read(2);  // data reference index
        place.baseOffset = r.read(baseSize);
        place.extentCount = r.read(2);
        place.extentsAt = r.at;
        place.extentsEnd = to;
        place.indexBytes = indexSize;
        place.offsetBytes = offsetSize;
        place.lengthBytes = lengthSize;
        if (place.extentCount > 0) {
            r.read(indexSize);
            place.offset = r.read(offsetSize);
            place.length = r.read(lengthSize);
            place.hasExtent = true;
            r.skip(place.extentCount - 1, extentBytes);
        }
        // libheif takes an item's first entry.
        if (r.ok) places.emplace(id, place);
    }
    return places;
}

// The ranges of the file an item's data is gathered from, extent after extent, as libheif
// gathers it: in the file (construction method 0) or in "idat" (1). False for an extent of
// another method, an empty one (which libheif may take as "to the end"), or one outside its bytes.
bool heifItemDataRanges(const ns::Data& b, const HeifItemPlace& place, const std::optional<HeifRange>& idat,
                        std::vector<HeifRange>& out) {
    out.clear();
    std::size_t from = 0, limit = 0;
    if (place.constructionMethod == 0) {
        limit = b.size();
    } else if (place.constructionMethod == 1 && idat) {
        std::tie(from, limit) = *idat;
    } else {
        return false;
    }
    const std::uint64_t room = limit - from;
    HeifBoxReader r{b, place.extentsAt, place.extentsEnd};
    for (std::uint64_t i = 0; i < place.extentCount; ++i) {
        r.read(place.indexBytes);
        const auto offset = r.read(place.offsetBytes);
        const auto length = r.read(place.lengthBytes);
        const std::uint64_t start = place.baseOffset + offset;
        if (!r.ok || length == 0 || start < place.baseOffset || start > room || length > room - start)
            return false;
        out.emplace_back(from + static_cast<std::size_t>(start),
                         from + static_cast<std::size_t>(start + length));
    }
    return true;
}

// Reads the bits of a parameter set's payload (an HEVC one with its emulation prevention bytes
// taken out), from the most significant bit of each byte.
class HeifBitReader {
public:
    explicit HeifBitReader(std::vector<std::uint8_t> rbsp) : rbsp_(std::move(rbsp)) {}
    bool ok() const { return ok_; }
    std::uint64_t bits(int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (bit_ >= rbsp_.size() * 8) {
                ok_ = false;
                return 0;
            }
            v = (v << 1) | ((rbsp_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
            ++bit_;
        }
        return v;
    }
    // An unsigned exp-Golomb number; more than 31 leading zeros is no number the decoder takes.
    std::uint64_t unsignedGolomb() {
        int zeros = 0;
        while (ok_ && bits(1) == 0) {
            if (++zeros > 31) {
                ok_ = false;
                return 0;
            }
        }
        if (!ok_) return 0;
        return (std::uint64_t{1} << zeros) - 1 + bits(zeros);
    }

private:
    std::vector<std::uint8_t> rbsp_;
    std::size_t bit_ = 0;
    bool ok_ = true;
};

struct HevcStreamSize {
    std::uint64_t width = 0, height = 0;
};

// The coded size of an HEVC sequence parameter set (a whole NAL unit, its two-byte header
// first): the fields before it are the video parameter set's id, the sub-layer count, the
// profile, tier and level, the set's own id and the chroma format. nullopt when it does not read
// as the decoder reads it.
std::optional<HevcStreamSize> hevcSequenceSize(const std::vector<std::uint8_t>& nal) {
    if (nal.size() < 2) return std::nullopt;
    std::vector<std::uint8_t> rbsp;
    rbsp.reserve(nal.size());
    int zeros = 0;
    for (std::size_t i = 2; i < nal.size(); ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        rbsp.push_back(nal[i]);
    }
    HeifBitReader in(std::move(rbsp));
    in.bits(4);  // the video parameter set's id
    const auto subLayers = static_cast<int>(in.bits(3));
    in.bits(1);
    // profile_tier_level: the general profile (88 bits) and level (8); per sub-layer two flags,
    // padding up to eight, then each sub-layer's profile and level where its flags say so.
    in.bits(96);
    std::vector<std::pair<bool, bool>> present;
    for (int i = 0; i < subLayers; ++i) {
        const bool profile = in.bits(1) != 0;
        const bool level = in.bits(1) != 0;
        present.emplace_back(profile, level);
    }
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i) in.bits(2);
    for (const auto& [profile, level] : present) {
        if (profile) in.bits(88);
        if (level) in.bits(8);
    }
    const auto id = in.unsignedGolomb();
    const auto chroma = in.unsignedGolomb();
    if (chroma == 3) in.bits(1);
    HevcStreamSize size;
    size.width = in.unsignedGolomb();
    size.height = in.unsignedGolomb();
    if (!in.ok() || id >= 16 || chroma > 3 || size.width == 0 || size.height == 0) return std::nullopt;
    return size;
}

bool hevcIsSequenceParameterSet(std::uint8_t headerByte) {
    return ((headerByte >> 1) & 0x3F) == 33;
}

// The largest frame of an AV1 sequence header (an OBU's payload): the fields before it are the
// profile, the still-picture flags, the timing and decoder model information and the operating
// points. nullopt when it does not read.
std::optional<HevcStreamSize> av1SequenceSize(std::vector<std::uint8_t> payload) {
    HeifBitReader in(std::move(payload));
    in.bits(3);  // profile
    in.bits(1);  // still picture
    if (in.bits(1) != 0) {
        in.bits(5);  // the reduced header's level
    } else {
        bool decoderModel = false;
        int bufferDelayBits = 0;
        if (in.bits(1) != 0) {  // timing information
            in.bits(64);
            if (in.bits(1) != 0) {  // equal picture intervals: an unsigned variable-length number
                int zeros = 0;
                while (in.ok() && in.bits(1) == 0 && zeros < 32) ++zeros;
                in.bits(zeros);
            }
            decoderModel = in.bits(1) != 0;
            if (decoderModel) {
                bufferDelayBits = static_cast<int>(in.bits(5)) + 1;
                in.bits(32 + 5 + 5);
            }
        }
        const bool displayDelay = in.bits(1) != 0;
        const auto points = in.bits(5) + 1;
        for (std::uint64_t i = 0; i < points && in.ok(); ++i) {
            in.bits(12);
            if (in.bits(5) > 7) in.bits(1);  // the level, and the tier above 3.3
            if (decoderModel && in.bits(1) != 0) in.bits(2 * bufferDelayBits + 1);
            if (displayDelay && in.bits(1) != 0) in.bits(4);
        }
    }
    const int widthBits = static_cast<int>(in.bits(4)) + 1;
    const int heightBits = static_cast<int>(in.bits(4)) + 1;
    HevcStreamSize size;
    size.width = in.bits(widthBits) + 1;
    size.height = in.bits(heightBits) + 1;
    if (!in.ok()) return std::nullopt;
    return size;
}

// The NAL units of an "hvcC" payload [from, to) that libheif hands the decoder before the item's
// data, read as libheif reads them: the configuration (22 bytes), then arrays of units each of a
// 16-bit length. False when it does not read.
bool forEachHvcCUnit(const ns::Data& b, std::size_t from, std::size_t to,
                     const std::function<bool(std::size_t, std::size_t)>& visit) {
    HeifBoxReader r{b, from, to};
    r.skip(1, 22);
    const auto arrays = r.read(1);
    for (std::uint64_t i = 0; i < arrays && r.ok; ++i) {
        r.read(1);  // completeness and the array's NAL unit type (each unit's own header counts)
        const auto units = r.read(2);
        for (std::uint64_t u = 0; u < units && r.ok; ++u) {
            const auto length = r.read(2);
            if (length > r.end - r.at) return false;
            if (length > 0 && !visit(r.at, r.at + static_cast<std::size_t>(length))) return false;
            r.at += static_cast<std::size_t>(length);
        }
    }
    return r.ok;
}

// An item's data read in turn, its ranges taken one after another (each holds a byte at least).
class HeifItemStream {
public:
    HeifItemStream(const ns::Data& b, const std::vector<HeifRange>& ranges)
        : b_(b), ranges_(ranges), at_(ranges.empty() ? 0 : ranges.front().first) {}
    bool next(std::uint8_t& out) {
        if (!settle()) return false;
        out = b_[at_++];
        return true;
    }
    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (!settle()) return false;
            const std::uint64_t step = std::min<std::uint64_t>(ranges_[index_].second - at_, n);
            at_ += static_cast<std::size_t>(step);
            n -= step;
        }
        return true;
    }

private:
    // At a byte of the current range, moving on to the next range where this one ends.
    bool settle() {
        while (index_ < ranges_.size() && at_ >= ranges_[index_].second) {
            if (++index_ < ranges_.size()) at_ = ranges_[index_].first;
        }
        return index_ < ranges_.size();
    }
    const ns::Data& b_;
    const std::vector<HeifRange>& ranges_;
    std::size_t index_ = 0;
    std::size_t at_;
};

// The OBUs of an AV1 stream (an "av1C"'s configuration, or an item's data), each a header byte,
// an extension byte where the header says so, and a size (LEB128) or none for an OBU that runs
// to the end: each sequence header (type 1) given to `fits`, its first bytes. False when the
// OBUs do not read or `fits` refuses one.
bool av1SequencesFit(const ns::Data& b, const std::vector<HeifRange>& ranges,
                     const std::function<bool(std::vector<std::uint8_t>)>& fits) {
    std::uint64_t total = 0;
    for (const auto& [from, to] : ranges) total += to - from;
    HeifItemStream stream(b, ranges);
    for (std::uint64_t position = 0; position < total;) {
        std::uint8_t header = 0;
        if (!stream.next(header)) return false;
        ++position;
        if ((header & 4) != 0) {
            std::uint8_t extension = 0;
            if (!stream.next(extension)) return false;
            ++position;
        }
        std::uint64_t size = total - position;
        if ((header & 2) != 0) {
            size = 0;
            for (int i = 0;; ++i) {
                std::uint8_t byte = 0;
                if (i == 8 || !stream.next(byte)) return false;
                ++position;
                size |= std::uint64_t{byte & 0x7Fu} << (7 * i);
                if ((byte & 0x80) == 0) break;
            }
        }
        if (size > total - position) return false;
        position += size;
        if (((header >> 3) & 15) != 1) {
            if (!stream.skip(size)) return false;
            continue;
        }
        std::vector<std::uint8_t> payload;
        const auto kept = std::min<std::uint64_t>(size, kHevcSpsBytesRead);
        while (payload.size() < kept) {
            std::uint8_t byte = 0;
            if (!stream.next(byte)) return false;
            payload.push_back(byte);
        }
        if (!stream.skip(size - kept) || !fits(std::move(payload))) return false;
    }
    return true;
}

// The properties of each item from an "ipma" payload [from, to): the first entry of an item, as
// libheif takes it, each property's index into "ipco" counted from 1 (0 names none). False when
// the entries run past the box, which libheif refuses.
bool readHeifAssociations(const ns::Data& b, std::size_t from, std::size_t to,
                          std::map<std::uint32_t, std::vector<std::uint32_t>>& associations) {
    if (to < from || to - from > kMaxHeifAssociationBytes) return false;
    HeifBoxReader a{b, from, to};
    const auto version = a.read(1);
    const auto wide = (a.read(3) & 1) != 0;
    const auto entries = a.read(4);
    // libheif stops at the box's end whatever the count says.
    for (std::uint64_t i = 0; i < entries && a.ok && a.at < a.end; ++i) {
        if (i == kMaxHeifAssociatedItems) return false;
        const auto id = static_cast<std::uint32_t>(a.read(version < 1 ? 2 : 4));
        const auto count = a.read(1);
        std::vector<std::uint32_t> list;
        for (std::uint64_t k = 0; k < count && a.ok; ++k)
            list.push_back(static_cast<std::uint32_t>(a.read(wide ? 2 : 1) & (wide ? 0x7FFFu : 0x7Fu)));
        if (a.ok) associations.emplace(id, std::move(list));
    }
    return a.ok;
}

struct HeifProperty {
    std::string type;
    std::size_t from = 0, to = 0;  // the payload
};

// An item's "ispe" size, each side rounded up to the coding blocks the decoder fills whole; none
// when the box is short.
struct HeifClaimedSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};
std::optional<HeifClaimedSize> heifClaimedSizeRoundedUp(const ns::Data& b, const HeifProperty& ispe) {
    HeifBoxReader sizes{b, ispe.from, ispe.to};
    sizes.read(4);  // version and flags
    const auto width = sizes.read(4);
    const auto height = sizes.read(4);
    if (!sizes.ok) return std::nullopt;
    const auto roundedUp = [](std::uint64_t side) {
        return (side + kHeifLargestCodingBlock - 1) / kHeifLargestCodingBlock * kHeifLargestCodingBlock;
    };
    return HeifClaimedSize{roundedUp(width), roundedUp(height)};
}

// The size check of one coded HEVC item: each sequence parameter set the decoder gets for it (in
// its "hvcC", then in its data, units of a 4-byte length as libheif hands them on) no larger than
// the item's "ispe" rounded up to the coding blocks, nor than the limits. The stream's pixels (of
// its largest set) in `pixels`. `dataBudget` bounds the item data walked over all items.
bool hevcItemWithinItsSize(const ns::Data& b, const HeifProperty& hvcC, const HeifProperty& ispe,
                           const std::vector<HeifRange>& data, const cg::codec::DecodeLimits& limits,
                           std::uint64_t& dataBudget, std::uint64_t& pixels) {
    const auto claimed = heifClaimedSizeRoundedUp(b, ispe);
    if (!claimed) return false;
    pixels = 0;
    // The configuration is walked once for each item that names it: its bytes count as well.
    if (hvcC.to - hvcC.from > dataBudget) return false;
    dataBudget -= hvcC.to - hvcC.from;
    const auto fits = [&](const std::vector<std::uint8_t>& nal) {
        const auto size = hevcSequenceSize(nal);
        if (!size || size->width > claimed->width || size->height > claimed->height ||
            !limits.allows(size->width, size->height))
            return false;
        pixels = std::max(pixels, size->width * size->height);
        return true;
    };
    const bool configuration = forEachHvcCUnit(b, hvcC.from, hvcC.to, [&](std::size_t from, std::size_t to) {
        if (!hevcIsSequenceParameterSet(b[from])) return true;
        return fits(std::vector<std::uint8_t>(
            b.begin() + static_cast<std::ptrdiff_t>(from),
            b.begin() + static_cast<std::ptrdiff_t>(std::min(to, from + kHevcSpsBytesRead))));
    });
    if (!configuration) return false;
    std::uint64_t total = 0;
    for (const auto& [from, to] : data) total += to - from;
    if (total > dataBudget) return false;
    dataBudget -= total;
    HeifItemStream stream(b, data);
    for (std::uint64_t position = 0; position < total;) {
        if (total - position < 4) return false;
        std::uint64_t length = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t byte = 0;
            if (!stream.next(byte)) return false;
            length = (length << 8) | byte;
        }
        position += 4;
        if (length > total - position) return false;
        position += length;
        if (length == 0) continue;
        std::vector<std::uint8_t> unit(1);
        if (!stream.next(unit[0])) return false;
        if (!hevcIsSequenceParameterSet(unit[0])) {
            if (!stream.skip(length - 1)) return false;
            continue;
        }
        const auto kept = std::min<std::uint64_t>(length, kHevcSpsBytesRead);
        while (unit.size() < kept) {
            std::uint8_t byte = 0;
            if (!stream.next(byte)) return false;
            unit.push_back(byte);
        }
        if (!stream.skip(length - kept) || !fits(unit)) return false;
    }
    return true;
}

// The size check of one coded AV1 item, as hevcItemWithinItsSize: the largest frame of each
// sequence header the decoder gets (in the "av1C" after its 4 bytes, then in the item's data).
bool av1ItemWithinItsSize(const ns::Data& b, const HeifProperty& av1C, const HeifProperty& ispe,
                          const std::vector<HeifRange>& data, const cg::codec::DecodeLimits& limits,
                          std::uint64_t& dataBudget, std::uint64_t& pixels) {
    const auto claimed = heifClaimedSizeRoundedUp(b, ispe);
    if (!claimed || av1C.to - av1C.from < 4) return false;
    std::uint64_t total = av1C.to - av1C.from;
    for (const auto& [from, to] : data) total += to - from;
    if (total > dataBudget) return false;
    dataBudget -= total;
    pixels = 0;
    const auto fits = [&](std::vector<std::uint8_t> payload) {
        const auto size = av1SequenceSize(std::move(payload));
        if (!size || size->width > claimed->width || size->height > claimed->height ||
            !limits.allows(size->width, size->height))
            return false;
        pixels = std::max(pixels, size->width * size->height);
        return true;
    };
    std::vector<HeifRange> configuration;
    if (av1C.to - av1C.from > 4) configuration.emplace_back(av1C.from + 4, av1C.to);
    return av1SequencesFit(b, configuration, fits) && av1SequencesFit(b, data, fits);
}

}  // namespace

// The boxes are read as libheif reads them: in the one "meta" box the first "pitm", "iinf",
// "iloc", "idat" and "iref", of an item named twice the first entry, of its properties the first
// entry in "ipma". A box of which libheif keeps the last (the top-level "meta") or which versions
// of libheif read differently ("ipma", of which later ones merge several) is refused when there
// is more than one.
bool heifDerivedItemsWithinBounds(const ns::Data& b, const cg::codec::DecodeLimits& limits) {
    std::size_t metaFrom = 0, metaTo = 0;
    int metas = 0, fileTypes = 0;
    const bool topLevel =
        forEachHeifBox(b, 0, b.size(), [&](const std::string& type, std::size_t from, std::size_t to) {
            if (type == "ftyp") ++fileTypes;
            if (type != "meta") return true;
            ++metas;
            metaFrom = from + 4;  // version and flags
            metaTo = to;
            return true;
        });
    if (!topLevel || metas != 1 || fileTypes != 1 || metaFrom > metaTo) return false;
    std::optional<std::uint32_t> primary;
    std::map<std::uint32_t, std::string> types;
    std::map<std::uint32_t, HeifItemPlace> places;
    bool seenItems = false, seenPlaces = false;
    int propertyBoxes = 0, propertyLists = 0, associationLists = 0;
    std::vector<HeifProperty> properties;
    std::map<std::uint32_t, std::vector<std::uint32_t>> associations;
    std::optional<HeifRange> idat;
    std::optional<std::map<std::uint32_t, std::vector<std::uint32_t>>> derivations;
    bool referencesRead = true, propertiesRead = true, tooManyProperties = false;
    bool ok =
        forEachHeifBox(b, metaFrom, metaTo, [&](const std::string& type, std::size_t from, std::size_t to) {
            HeifBoxReader r{b, from, to};
            if (type == "pitm" && !primary) {
                const auto version = r.read(1);
                r.read(3);
                const auto id = static_cast<std::uint32_t>(r.read(version == 0 ? 2 : 4));
                if (r.ok) primary = id;
            } else if (type == "iinf" && !seenItems) {
                seenItems = true;
                const auto version = r.read(1);
                r.read(3);
                r.read(version == 0 ? 2 : 4);
                if (!r.ok) return true;
                forEachHeifBox(
                    b, r.at, to, [&](const std::string& entry, std::size_t eFrom, std::size_t eTo) {
                        if (entry != "infe") return true;
                        HeifBoxReader e{b, eFrom, eTo};
                        const auto v = e.read(1);
                        e.read(3);
                        if (v < 2) return true;
                        const auto id = static_cast<std::uint32_t>(e.read(v == 2 ? 2 : 4));
                        e.read(2);  // protection index
                        // libheif takes an item's first "infe".
                        if (e.ok && e.at + 4 <= eTo)
                            types.emplace(id, std::string(reinterpret_cast<const char*>(&b[e.at]), 4));
                        return true;
                    });
            } else if (type == "iloc" && !seenPlaces) {
                seenPlaces = true;
                places = readHeifItemPlaces(b, from, to);
            } else if (type == "idat" && !idat) {
                idat = std::make_pair(from, to);
            } else if (type == "iref" && !derivations) {
                derivations = readHeifDerivations(b, from, to);
                referencesRead = derivations.has_value();
            } else if (type == "iprp") {
                ++propertyBoxes;
                propertiesRead =
                    forEachHeifBox(
                        b, from, to,
                        [&](const std::string& inner, std::size_t iFrom, std::size_t iTo) {
                            if (inner == "ipco") {
                                ++propertyLists;
                                propertiesRead =
                                    forEachHeifBox(
                                        b, iFrom, iTo,
                                        [&](const std::string& property, std::size_t pFrom, std::size_t pTo) {
                                            if (properties.size() == kMaxHeifProperties) {
                                                tooManyProperties = true;
                                                return false;
                                            }
                                            properties.push_back({property, pFrom, pTo});
                                            return true;
                                        }) &&
                                    propertiesRead;
                            } else if (inner == "ipma") {
                                ++associationLists;
                                propertiesRead =
                                    readHeifAssociations(b, iFrom, iTo, associations) && propertiesRead;
                            }
                            return true;
                        }) &&
                    propertiesRead;
            }
            return true;
        });
    if (!ok || !referencesRead || !propertiesRead || tooManyProperties || propertyBoxes > 1 || propertyLists > 1 ||
        associationLists > 1 || !primary || types.find(*primary) == types.end())
        return false;

    // Every coded item's stream within its claimed size and the limits.
    std::map<std::uint32_t, std::uint64_t> streamPixels;
    std::uint64_t dataBudget = std::uint64_t{4} * b.size();
    std::vector<HeifRange> data;
    for (const auto& [id, type] : types) {
        if (type != "hvc1" && type != "av01") continue;
        // The decoder's configuration ("hvcC" or "av1C") and the claimed size: one of each.
        const std::string configurationType = type == "hvc1" ? "hvcC" : "av1C";
        std::optional<HeifProperty> configuration, ispe;
        int configurations = 0, sizes = 0;
        if (const auto list = associations.find(id); list != associations.end()) {
            for (const auto index : list->second) {
                if (index == 0) continue;
                if (index > properties.size()) return false;
                const auto& property = properties[index - 1];
                if (property.type == configurationType) {
                    ++configurations;
                    configuration = property;
                } else if (property.type == "ispe") {
                    ++sizes;
                    ispe = property;
                }
            }
        }
        const auto place = places.find(id);
        if (sizes != 1 || configurations != 1 || place == places.end() ||
            !heifItemDataRanges(b, place->second, idat, data))
            return false;
        std::uint64_t pixels = 0;
        if (type == "hvc1"
                ? !hevcItemWithinItsSize(b, *configuration, *ispe, data, limits, dataBudget, pixels)
                : !av1ItemWithinItsSize(b, *configuration, *ispe, data, limits, dataBudget, pixels))
            return false;
        streamPixels[id] = pixels;
    }

    // Each derived item's depth first, on its own (an item is the deepest of its inputs and one),
    // whatever the order of the ids, refusing a chain deeper than the bound or a cycle; then the
    // coded pictures (and their pixels) a derived item decodes in all (a tile named twice is
    // decoded twice). Past the bound too is an input that is no coded or derived picture: libheif
    // holds only items of the picture types as pictures, and stops the process (an assertion)
    // when a derived item names another item as its input.
    const auto derived = [](const std::string& type) {
        return type == "grid" || type == "iovl" || type == "iden";
    };
    const auto inputsOf = [&](std::uint32_t id) -> const std::vector<std::uint32_t>* {
        if (!derivations) return nullptr;
        const auto list = derivations->find(id);
        return list == derivations->end() ? nullptr : &list->second;
    };
    std::map<std::uint32_t, int> depths;
    std::set<std::uint32_t> onPath;
    // The recursion goes no deeper than the bound: a derived item reached at the bound's level
    // makes a chain past it.
    const std::function<std::optional<int>(std::uint32_t, int)> depthOf =
        [&](std::uint32_t id, int level) -> std::optional<int> {
        const auto type = types.find(id);
        if (type == types.end()) return std::nullopt;
        if (!derived(type->second)) {
            if (type->second == "hvc1" || type->second == "av01") return 0;
            return std::nullopt;
        }
        if (level >= kMaxHeifDerivationDepth) return std::nullopt;
        if (const auto known = depths.find(id); known != depths.end()) return known->second;
        if (!onPath.insert(id).second) return std::nullopt;
        int depth = 1;
        if (const auto* inputs = inputsOf(id)) {
            for (const auto input : *inputs) {
                const auto below = depthOf(input, level + 1);
                if (!below) return std::nullopt;
                depth = std::max(depth, *below + 1);
            }
        }
        onPath.erase(id);
        if (depth > kMaxHeifDerivationDepth) return std::nullopt;
        depths.emplace(id, depth);
        return depth;
    };
    for (const auto& [id, type] : types)
        if (derived(type) && !depthOf(id, 0)) return false;

    // The pixels of the coded streams a derived item decodes: the picture bound and a quarter for
    // the tiles that stand past the grid's edges.
    const std::uint64_t maxStreamPixels = limits.maxPixels + limits.maxPixels / 4;
    struct DecodeCost {
        std::uint64_t pictures = 0, pixels = 0;
    };
    std::map<std::uint32_t, DecodeCost> costs;
    const std::function<DecodeCost(std::uint32_t)> costOf = [&](std::uint32_t id) {
        const auto& type = types.at(id);
        if (!derived(type)) return DecodeCost{1, streamPixels[id]};
        if (const auto known = costs.find(id); known != costs.end()) return known->second;
        DecodeCost cost;
        if (const auto* inputs = inputsOf(id)) {
            for (const auto input : *inputs) {
                const auto part = costOf(input);
                cost.pictures = std::min(cost.pictures + part.pictures, kMaxHeifGridTiles + 1);
                cost.pixels = std::min(cost.pixels + part.pixels, maxStreamPixels + 1);
                if (cost.pictures > kMaxHeifGridTiles || cost.pixels > maxStreamPixels) break;
            }
        }
        costs.emplace(id, cost);
        return cost;
    };
    for (const auto& [id, type] : types) {
        if (!derived(type)) continue;
        const auto cost = costOf(id);
        if (cost.pictures > kMaxHeifGridTiles || cost.pixels > maxStreamPixels) return false;
        if (type == "iden") continue;
        // The derived item's description: in the file (construction method 0) or in "idat" (1).
        const auto place = places.find(id);
        if (place == places.end() || !place->second.hasExtent) return false;
        std::size_t from = 0, limit = 0;
        if (place->second.constructionMethod == 0) {
            limit = b.size();
        } else if (place->second.constructionMethod == 1 && idat) {
            std::tie(from, limit) = *idat;
        } else {
            return false;
        }
        const std::uint64_t room = limit - from;
        const std::uint64_t start = place->second.baseOffset + place->second.offset;
        if (start < place->second.baseOffset || start > room || place->second.length > room - start)
            return false;
        HeifBoxReader r{b, from + static_cast<std::size_t>(start),
                        from + static_cast<std::size_t>(start + place->second.length)};
        r.read(1);  // version
        const bool wide = (r.read(1) & 1) != 0;
        std::uint64_t tiles = 1;
        if (type == "grid") {
            // Stored as one less than the count.
            const auto rows = r.read(1) + 1;
            const auto columns = r.read(1) + 1;
            tiles = rows * columns;
        } else {
            r.read(8);  // the canvas fill colour
        }
        const auto width = r.read(wide ? 4 : 2);
        const auto height = r.read(wide ? 4 : 2);
        if (!r.ok || tiles > kMaxHeifGridTiles || !limits.allows(width, height)) return false;
    }
    return true;
}

}  // namespace photos
