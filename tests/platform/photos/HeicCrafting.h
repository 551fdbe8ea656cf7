#pragma once
// HEIC files put together box by box for the tests of the HEIC reader, and their check that a
// file is refused unread. The coded tile, the hdlr box and the item properties are those of the
// committed test picture (a 1 x 1 grid of one 64 x 64 tile shown at 64 x 48,
// fixtures/halves-64x48.heic); pitm, iinf, iloc, idat and iref are written as each test asks, so
// a file can name an item twice, derive its primary from an identity item, or hold an "iloc" or
// "iref" of any shape; the properties can be replaced, the tile's HEVC stream made to code
// another size (hvcCCoding), and boxes added after the picture's. scripts/make-crafted-picture-seeds.py
// writes the same files as fuzz seeds.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Value.h"
#include "platform/photos/LibraryPicture.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/SourcePaths.h"

namespace heiccraft {

inline std::string be16(std::uint32_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
inline std::string box(const std::string& type, const std::string& payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
inline std::string fullBox(const std::string& type, int version, const std::string& payload,
                           std::uint32_t flags = 0) {
    return box(type, be32((static_cast<std::uint32_t>(version) << 24) | flags) + payload);
}

// A grid's description: rows and columns stored as one less than the count, 16-bit sides.
inline std::string gridData(int rows, int columns, std::uint32_t width, std::uint32_t height) {
    return std::string{0, 0, static_cast<char>(rows - 1), static_cast<char>(columns - 1)} + be16(width) +
           be16(height);
}

// The pieces taken whole from the test picture; `properties` are the boxes inside its "ipco":
// 1 hvcC, 2 ispe 64 x 64, 3 ispe 64 x 48, 4 pixi.
struct FixturePieces {
    std::string ftyp, hdlr, ipco, tile;
    std::vector<std::string> properties;
};

inline const FixturePieces& fixturePieces() {
    static const FixturePieces pieces = [] {
        const auto data = ns::FileManager::readFile(std::string(CC_RESOURCES_DIR) +
                                                    "/../tests/platform/photos/fixtures/halves-64x48.heic");
        const std::string b = data ? std::string(data->begin(), data->end()) : std::string();
        // The payload range of the first box of `type` in [from, to).
        const auto find = [&](const std::string& type, std::size_t from, std::size_t to) {
            while (from + 8 <= to) {
                const std::size_t size = (std::size_t{static_cast<std::uint8_t>(b[from])} << 24) |
                                         (std::size_t{static_cast<std::uint8_t>(b[from + 1])} << 16) |
                                         (std::size_t{static_cast<std::uint8_t>(b[from + 2])} << 8) |
                                         static_cast<std::uint8_t>(b[from + 3]);
                if (size < 8 || size > to - from) break;
                if (b.compare(from + 4, 4, type) == 0) return std::make_pair(from, from + size);
                from += size;
            }
            return std::make_pair(std::size_t{0}, std::size_t{0});
        };
        FixturePieces p;
        if (b.size() < 28) return p;
        p.ftyp = b.substr(0, 28);
        const auto meta = find("meta", 0, b.size());
        const auto hdlr = find("hdlr", meta.first + 12, meta.second);
        const auto iprp = find("iprp", meta.first + 12, meta.second);
        const auto ipco = find("ipco", iprp.first + 8, iprp.second);
        const auto mdat = find("mdat", 0, b.size());
        p.hdlr = b.substr(hdlr.first, hdlr.second - hdlr.first);
        p.ipco = b.substr(ipco.first, ipco.second - ipco.first);
        p.tile = mdat.second > mdat.first + 8 ? b.substr(mdat.first + 8, mdat.second - mdat.first - 8)
                                              : std::string();
        for (std::size_t at = ipco.first + 8; at + 8 <= ipco.second;) {
            const auto one = find(b.substr(at + 4, 4), at, ipco.second);
            if (one.second <= at) break;
            p.properties.push_back(b.substr(one.first, one.second - one.first));
            at = one.second;
        }
        return p;
    }();
    return pieces;
}

// Where an item's data lies: in "mdat" (construction method 0, the coded tile) or in "idat" (1),
// as `parts` extents that follow each other (the last takes what is left).
struct Place {
    std::uint32_t id;
    int method;
    std::uint32_t offset, length;
    std::uint32_t parts = 1;
};

// The properties of the test picture: 1 hvcC, 2 ispe 64 x 64, 3 ispe 64 x 48, 4 pixi; 0x80 marks
// one as essential.
struct File {
    std::vector<std::uint32_t> primaries{2};
    std::vector<std::pair<std::uint32_t, std::string>> items{{1, "hvc1"}, {2, "grid"}};
    std::vector<Place> places;  // empty: the tile in "mdat", the grid's 8 bytes at the start of "idat"
    std::string idat = gridData(1, 1, 64, 48);
    std::string iloc;  // a whole "iloc" box of the test's own in place of `places`
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> derivations{{2, {1}}};  // "dimg"
    std::map<std::uint32_t, std::vector<std::uint8_t>> properties{{1, {0x81, 0x02}}, {2, {0x03, 0x84}}};
    std::vector<std::string> propertyBoxes = fixturePieces().properties;  // inside "ipco"
    std::string iref;  // a whole "iref" box of the test's own in place of `derivations`
    std::string tile = fixturePieces().tile;  // the data of "mdat", where a place of method 0 points
    bool ilocLast = false;                    // "iloc" as the last box of "meta"
    bool withMdat = true;
    std::string after;  // boxes after the picture's (after "mdat")

    ns::Data bytes() const {
        const std::string out =
            ftypAndMeta(mdatStart()) + (withMdat ? box("mdat", tile) : std::string()) + after;
        return ns::Data(out.begin(), out.end());
    }
    // Where the data of "mdat" starts in bytes(), for a "meta" of another File placed after it.
    std::uint32_t mdatStart() const { return static_cast<std::uint32_t>(ftypAndMeta(0).size() + 8); }
    std::string metaBox(std::uint32_t mdatStart) const {
        return ftypAndMeta(mdatStart).substr(fixturePieces().ftyp.size());
    }

private:
    std::string ftypAndMeta(std::uint32_t mdatStart) const {
        const auto& f = fixturePieces();
        std::string children = f.hdlr;
        for (auto id : primaries) children += fullBox("pitm", 0, be16(id));
        children += box("idat", idat);
        std::string ilocBox = iloc;
        if (iloc.empty()) {
            std::vector<Place> all = places;
            if (all.empty()) all = {{1, 0, 0, static_cast<std::uint32_t>(tile.size())}, {2, 1, 0, 8}};
            // Version 1: offsets, lengths and bases of 4 bytes, no extent index.
            std::string entries;
            for (const auto& p : all) {
                entries += be16(p.id) + be16(static_cast<std::uint32_t>(p.method)) + be16(0) +
                           be32(p.method == 0 ? mdatStart : 0) + be16(p.parts);
                const std::uint32_t part = p.length / p.parts;
                for (std::uint32_t k = 0; k < p.parts; ++k)
                    entries +=
                        be32(p.offset + k * part) + be32(k + 1 == p.parts ? p.length - k * part : part);
            }
            ilocBox = fullBox(
                "iloc", 1, std::string{0x44, 0x40} + be16(static_cast<std::uint32_t>(all.size())) + entries);
        }
        if (!ilocLast) children += ilocBox;
        std::string infes;
        for (const auto& [id, type] : items)
            infes +=
                fullBox("infe", 2, be16(id) + be16(0) + type + std::string(1, '\0'), type == "hvc1" ? 1 : 0);
        children += fullBox("iinf", 0, be16(static_cast<std::uint32_t>(items.size())) + infes);
        std::string ipma;
        for (const auto& [id, list] : properties)
            ipma += be16(id) + std::string(1, static_cast<char>(list.size())) +
                    std::string(list.begin(), list.end());
        std::string ipco;
        for (const auto& property : propertyBoxes) ipco += property;
        children +=
            box("iprp", box("ipco", ipco) +
                            fullBox("ipma", 0, be32(static_cast<std::uint32_t>(properties.size())) + ipma));
        std::string references;
        for (const auto& [from, to] : derivations) {
            std::string list;
            for (auto id : to) list += be16(id);
            references += box("dimg", be16(from) + be16(static_cast<std::uint32_t>(to.size())) + list);
        }
        children += iref.empty() ? fullBox("iref", 0, references) : iref;
        if (ilocLast) children += ilocBox;
        return f.ftyp + fullBox("meta", 0, children);
    }
};

// An "ispe" property of width x height.
inline std::string ispeBox(std::uint32_t width, std::uint32_t height) {
    return fullBox("ispe", 0, be32(width) + be32(height));
}

// The test picture's HEVC sequence parameter set (a NAL unit, its 2-byte header first) coding
// width x height: its payload's bits read up to the two sizes (exp-Golomb numbers, after the
// emulation prevention bytes are taken out), the sizes written anew, the rest moved up to the
// stop bit, and emulation prevention put back.
inline std::string spsCoding(const std::string& nal, std::uint32_t width, std::uint32_t height) {
    std::vector<int> bits;
    int zeros = 0;
    for (std::size_t i = 2; i < nal.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(nal[i]);
        if (zeros >= 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        for (int k = 7; k >= 0; --k) bits.push_back((byte >> k) & 1);
    }
    std::size_t at = 0;
    const auto golomb = [&] {
        int leading = 0;
        while (bits.at(at++) == 0) ++leading;
        at += static_cast<std::size_t>(leading);
    };
    // The video parameter set's id, the sub-layers (none more in the test picture), the profile,
    // tier and level, the set's id and the chroma format (not 3).
    EXPECT_EQ((bits[4] << 2) | (bits[5] << 1) | bits[6], 0) << "sub-layers";
    at = 8 + 96;
    golomb();
    golomb();
    const std::size_t sizesAt = at;
    golomb();
    golomb();
    std::size_t stop = bits.size();
    while (stop > 0 && bits[stop - 1] == 0) --stop;  // the stop bit ends at stop - 1
    std::vector<int> out(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(sizesAt));
    const auto put = [&out](std::uint32_t value) {
        const std::uint64_t coded = std::uint64_t{value} + 1;
        int length = 0;
        while ((coded >> length) > 1) ++length;
        for (int k = 0; k < length; ++k) out.push_back(0);
        for (int k = length; k >= 0; --k) out.push_back(static_cast<int>((coded >> k) & 1));
    };
    put(width);
    put(height);
    out.insert(out.end(), bits.begin() + static_cast<std::ptrdiff_t>(at),
               bits.begin() + static_cast<std::ptrdiff_t>(stop));
    while (out.size() % 8) out.push_back(0);
    std::string result = nal.substr(0, 2);
    zeros = 0;
    for (std::size_t i = 0; i < out.size(); i += 8) {
        int byte = 0;
        for (int k = 0; k < 8; ++k) byte = (byte << 1) | out[i + static_cast<std::size_t>(k)];
        if (zeros >= 2 && byte <= 3) {
            result += '\x03';
            zeros = 0;
        }
        zeros = byte == 0 ? zeros + 1 : 0;
        result += static_cast<char>(byte);
    }
    return result;
}

// The test picture's sequence parameter set, as it stands in its "hvcC".
inline std::string fixtureSps() {
    const std::string& hvcC = fixturePieces().properties.at(0);
    std::size_t at = 8 + 22;
    const int arrays = static_cast<std::uint8_t>(hvcC.at(at++));
    for (int i = 0; i < arrays; ++i) {
        ++at;
        const std::size_t units = (std::size_t{static_cast<std::uint8_t>(hvcC.at(at))} << 8) |
                                  static_cast<std::uint8_t>(hvcC.at(at + 1));
        at += 2;
        for (std::size_t u = 0; u < units; ++u) {
            const std::size_t length = (std::size_t{static_cast<std::uint8_t>(hvcC.at(at))} << 8) |
                                       static_cast<std::uint8_t>(hvcC.at(at + 1));
            const std::string nal = hvcC.substr(at + 2, length);
            if (((static_cast<std::uint8_t>(nal.at(0)) >> 1) & 0x3F) == 33) return nal;
            at += 2 + length;
        }
    }
    ADD_FAILURE() << "no sequence parameter set in the test picture";
    return {};
}

// The test picture's "hvcC" with its sequence parameter set coding width x height.
inline std::string hvcCCoding(std::uint32_t width, std::uint32_t height) {
    const std::string& hvcC = fixturePieces().properties.at(0);
    const std::string old = fixtureSps();
    const std::string resized = spsCoding(old, width, height);
    std::string payload = hvcC.substr(8);
    const std::size_t at = payload.find(old);
    payload.replace(at - 2, old.size() + 2, be16(static_cast<std::uint32_t>(resized.size())) + resized);
    return box("hvcC", payload);
}

// Refused from the boxes: no size, no picture, nothing large asked for on the way.
inline void expectHeicRefusedUnread(const ns::Data& bytes) {
    ASSERT_EQ(photos::pictureFormatOfData(bytes), photos::PictureFormat::HEIC);
    const testsupport::LargestAllocation watch;
    EXPECT_FALSE(photos::hasDecodablePictureHeader(bytes));
    EXPECT_FALSE(photos::decodePicture(bytes, {75, 75}, true));
    if (watch.available()) {
        EXPECT_LT(watch.bytes(), 16u << 20) << "bytes asked for at once";
        EXPECT_LT(watch.totalBytes(), 64u << 20) << "bytes asked for in all";
    }
}

}  // namespace heiccraft
