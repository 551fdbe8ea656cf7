// The check of a HEIC's derived items before libheif reads it, on files put together box by box:
// a grid past the picture bounds is refused however the file names it (an item or its place
// named twice, a primary that derives the grid through an identity item), the item locations are
// read within the bytes of their box, and the tile bound counts a grid's rows and columns as the
// file stores them. Each shape within the bounds still decodes, so what is refused is the size.

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/PictureDecoder.h"
#include "platform/photos/LibraryPicture.h"
#include "tests/platform/photos/HeicCrafting.h"
#include "tests/support/LargestAllocation.h"

namespace {

using heiccraft::expectHeicRefusedUnread;
using heiccraft::File;
using heiccraft::gridData;

bool heicChecksCanDecode() {
    return heif_have_decoder_for_format(heif_compression_HEVC) != 0;
}

void expectHeicDecodes(const ns::Data& bytes, int width, int height) {
    EXPECT_TRUE(photos::hasDecodablePictureHeader(bytes));
    if (!heicChecksCanDecode()) return;
    const auto picture = photos::decodePicture(bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), width);
    EXPECT_EQ(picture->pixelHeight(), height);
}

// One row past the picture bound of 100 megapixels, each side far below the longest side the
// bound allows (the only bound libheif itself keeps).
const std::string kHeicPastTheBound = gridData(1, 1, 10001, 10000);
const std::string kHeicWithinTheBound = gridData(1, 1, 64, 48);

TEST(HeicChecks, AGridPastTheBoundsIsRefusedHoweverTheFileNamesIt) {
    struct Case {
        const char* name;
        std::function<File(const std::string& grid)> make;
    } cases[] = {
        {"the grid as the primary item",
         [](const std::string& grid) {
             File f;
             f.idat = grid;
             return f;
         }},
        // libheif takes the first "pitm": the grid.
        {"a second pitm naming the tile",
         [](const std::string& grid) {
             File f;
             f.idat = grid;
             f.primaries = {2, 1};
             return f;
         }},
        // libheif takes an item's first "infe": the grid.
        {"a second infe typing the grid as a coded picture",
         [](const std::string& grid) {
             File f;
             f.idat = grid;
             f.items = {{1, "hvc1"}, {2, "grid"}, {2, "hvc1"}};
             return f;
         }},
        // libheif takes an item's first "iloc" entry: the grid's own description.
        {"a second iloc entry placing the grid on a small description",
         [](const std::string& grid) {
             File f;
             f.idat = grid + kHeicWithinTheBound;
             f.places = {{1, 0, 0, static_cast<std::uint32_t>(heiccraft::fixturePieces().tile.size())},
                         {2, 1, 0, 8},
                         {2, 1, 8, 8}};
             return f;
         }},
        // The primary is an identity item, which libheif decodes by decoding the grid it derives.
        {"an identity item as the primary, deriving the grid",
         [](const std::string& grid) {
             File f;
             f.idat = grid;
             f.primaries = {3};
             f.items = {{1, "hvc1"}, {2, "grid"}, {3, "iden"}};
             f.places = {{1, 0, 0, static_cast<std::uint32_t>(heiccraft::fixturePieces().tile.size())},
                         {2, 1, 0, 8},
                         {3, 1, 0, 0}};
             f.derivations = {{2, {1}}, {3, {2}}};
             f.properties[3] = {0x03};
             return f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectHeicRefusedUnread(c.make(kHeicPastTheBound).bytes());
        expectHeicDecodes(c.make(kHeicWithinTheBound).bytes(), 64, 48);
    }
}

// An "iloc" whose offsets, lengths and bases take no bytes: each extent is a count and nothing
// more, so 1,000 items of 65,535 extents take 8 KB. Reading it costs no more than its bytes.
TEST(HeicChecks, TheItemLocationsAreReadWithinTheirBox) {
    std::string entries;
    for (std::uint32_t k = 0; k < 1000; ++k)
        entries +=
            heiccraft::be16(1000 + k) + heiccraft::be16(0) + heiccraft::be16(0) + heiccraft::be16(65535);
    File empty;
    empty.iloc = heiccraft::fullBox("iloc", 1, std::string(2, '\0') + heiccraft::be16(1000) + entries);
    const ns::Data bytes = empty.bytes();
    EXPECT_LT(bytes.size(), 9000u);
    expectHeicRefusedUnread(bytes);

    // The extents after an entry's first are passed over to the next entry: the tile in three
    // extents before the grid's entry, the grid past the bound refused and within it decoded.
    const auto tileSplit = [](const std::string& grid) {
        File f;
        f.idat = grid;
        f.places = {{1, 0, 0, static_cast<std::uint32_t>(heiccraft::fixturePieces().tile.size()), 3},
                    {2, 1, 0, 8}};
        return f.bytes();
    };
    expectHeicRefusedUnread(tileSplit(kHeicPastTheBound));
    expectHeicDecodes(tileSplit(kHeicWithinTheBound), 64, 48);
}

// The bound is 1,024 tiles, and a grid stores its rows and columns as one less than their count:
// 32 x 32 (stored 31, 31) is at the bound, 33 x 32 and 32 x 33 are past it. Each tile is the one
// coded tile, named once per tile.
TEST(HeicChecks, TheTileBoundCountsRowsAndColumnsAsStoredPlusOne) {
    const auto grid = [](int rows, int columns) {
        File f;
        f.idat = gridData(rows, columns, 64, 48);
        f.derivations = {{2, std::vector<std::uint32_t>(static_cast<std::size_t>(rows * columns), 1)}};
        return f.bytes();
    };
    {
        SCOPED_TRACE("33 x 32");
        expectHeicRefusedUnread(grid(33, 32));
    }
    {
        SCOPED_TRACE("32 x 33");
        expectHeicRefusedUnread(grid(32, 33));
    }
    SCOPED_TRACE("32 x 32");
    expectHeicDecodes(grid(32, 32), 64, 48);
}

// libheif decodes a grid whose tiles are grids, every tile of each: the bound is on the coded
// tiles decoded in all. Two rows of a 32 x 32 grid decode 2,048 tiles; two rows of a 32 x 16 one
// 1,024, at the bound.
TEST(HeicChecks, AGridOfGridsCountsEveryTileItDecodes) {
    const auto nested = [](int rows, int columns, int outerRows, int outerColumns) {
        File f;
        f.primaries = {3};
        f.items = {{1, "hvc1"}, {2, "grid"}, {3, "grid"}};
        f.idat = gridData(rows, columns, 64, 48) + gridData(outerRows, outerColumns,
                                                            static_cast<std::uint32_t>(64 * outerColumns),
                                                            static_cast<std::uint32_t>(48 * outerRows));
        f.places = {{1, 0, 0, static_cast<std::uint32_t>(heiccraft::fixturePieces().tile.size())},
                    {2, 1, 0, 8},
                    {3, 1, 8, 8}};
        f.derivations = {
            {2, std::vector<std::uint32_t>(static_cast<std::size_t>(rows * columns), 1)},
            {3, std::vector<std::uint32_t>(static_cast<std::size_t>(outerRows * outerColumns), 2)}};
        f.properties[3] = {0x03};
        return f.bytes();
    };
    {
        SCOPED_TRACE("2 x 1 of 32 x 32");
        expectHeicRefusedUnread(nested(32, 32, 2, 1));
    }
    {
        SCOPED_TRACE("2 x 1 of 32 x 16");
        EXPECT_TRUE(photos::hasDecodablePictureHeader(nested(32, 16, 2, 1)));
    }
    SCOPED_TRACE("1 x 2 of 2 x 2");
    expectHeicDecodes(nested(2, 2, 1, 2), 128, 48);
}

// A derived item whose input is no picture (an item of another type, or none) is refused:
// libheif stops the process on it (an assertion) where an identity item is the primary.
TEST(HeicChecks, ADerivedItemWhoseInputIsNoPictureIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::string>> items;
    } cases[] = {
        {"an identity item deriving an item of no picture type", {{1, "hvc1"}, {2, "g%id"}, {3, "iden"}}},
        {"a grid whose tile is of no picture type", {{1, "mime"}, {2, "grid"}, {3, "iden"}}},
        {"an identity item deriving an item with no entry", {{1, "hvc1"}, {3, "iden"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        f.primaries = {3};
        f.items = c.items;
        f.places = {{1, 0, 0, static_cast<std::uint32_t>(heiccraft::fixturePieces().tile.size())},
                    {2, 1, 0, 8},
                    {3, 1, 0, 0}};
        f.derivations = {{2, {1}}, {3, {2}}};
        f.properties[3] = {0x03};
        expectHeicRefusedUnread(f.bytes());
    }
}

}  // namespace

namespace {

using heiccraft::be16;
using heiccraft::be32;
using heiccraft::box;
using heiccraft::fullBox;

std::uint32_t heicTileLength() {
    return static_cast<std::uint32_t>(heiccraft::fixturePieces().tile.size());
}

// libheif keeps the last top-level "meta" where a reader of the first checks another picture: a
// file of more than one is refused, whichever holds what (a second "ftyp" as well).
TEST(HeicChecks, AFileOfMoreThanOneMetaIsRefused) {
    File tooManyTiles;
    tooManyTiles.idat = gridData(33, 32, 64, 48);
    tooManyTiles.derivations = {{2, std::vector<std::uint32_t>(33 * 32, 1)}};
    struct Case {
        const char* name;
        std::function<std::string(const File&)> after;
    } cases[] = {
        {"a second meta whose grid is past the tile bound",
         [&](const File& f) { return tooManyTiles.metaBox(f.mdatStart()); }},
        {"a second meta of the same picture", [](const File& f) { return f.metaBox(f.mdatStart()); }},
        {"a second ftyp", [](const File&) { return heiccraft::fixturePieces().ftyp; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        f.after = c.after(f);
        expectHeicRefusedUnread(f.bytes());
    }
    expectHeicDecodes(File().bytes(), 64, 48);
}

// The tile's properties with its stream coding width x height under an "ispe" of the given size.
std::vector<std::string> heicTileProperties(std::uint32_t streamWidth, std::uint32_t streamHeight,
                                            std::uint32_t claimedWidth, std::uint32_t claimedHeight) {
    auto properties = heiccraft::fixturePieces().properties;
    properties.at(0) = heiccraft::hvcCCoding(streamWidth, streamHeight);
    properties.at(1) = heiccraft::ispeBox(claimedWidth, claimedHeight);
    return properties;
}

// libde265 decodes the size the stream's sequence parameter set codes, whatever the item's "ispe"
// claims: a tile of 64 x 64 whose stream codes 8192 x 8192 took 25 s and 1.4 GB in a 2 x 2 grid.
// Each set the decoder gets is read, in the "hvcC" and in the item's data.
TEST(HeicChecks, ACodedStreamLargerThanItsClaimedSizeIsRefused) {
    struct Case {
        const char* name;
        std::function<File()> make;
    } cases[] = {
        {"a grid's tile",
         [] {
             File f;
             f.propertyBoxes = heicTileProperties(8192, 8192, 64, 64);
             return f;
         }},
        {"a tile wider than it claims",
         [] {
             File f;
             f.propertyBoxes = heicTileProperties(4096, 64, 64, 64);
             return f;
         }},
        {"a tile taller than it claims",
         [] {
             File f;
             f.propertyBoxes = heicTileProperties(64, 4096, 64, 64);
             return f;
         }},
        {"the coded item as the primary",
         [] {
             File f;
             f.primaries = {1};
             f.propertyBoxes = heicTileProperties(8192, 8192, 64, 64);
             return f;
         }},
        {"the sequence parameter set in the item's data",
         [] {
             File f;
             const std::string sps = heiccraft::spsCoding(heiccraft::fixtureSps(), 8192, 8192);
             f.tile = be32(static_cast<std::uint32_t>(sps.size())) + sps + f.tile;
             return f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectHeicRefusedUnread(c.make().bytes());
    }
    // The stream as the test picture codes it, rewritten the same way, still decodes; a stream
    // rounded up to its coding blocks passes the check.
    File same;
    same.propertyBoxes = heicTileProperties(64, 64, 64, 64);
    expectHeicDecodes(same.bytes(), 64, 48);
    File inBand;
    const std::string sps = heiccraft::spsCoding(heiccraft::fixtureSps(), 64, 64);
    inBand.tile = be32(static_cast<std::uint32_t>(sps.size())) + sps + inBand.tile;
    expectHeicDecodes(inBand.bytes(), 64, 48);
    // Again, in the helper that decoded the HEIF pictures before: the HEVC decoder compares the
    // repeated parameter set with one field it never set, so on memory an earlier picture left
    // behind it dropped the picture's parameter set and the picture failed.
    if (heicChecksCanDecode()) {
        const int started = cg::PictureDecoder::endsForTesting().started;
        ASSERT_FALSE(cg::PictureDecoder::helperProcessIds().empty());
        expectHeicDecodes(File().bytes(), 64, 48);
        expectHeicDecodes(inBand.bytes(), 64, 48);
        expectHeicDecodes(inBand.bytes(), 64, 48);
        EXPECT_EQ(cg::PictureDecoder::endsForTesting().started, started) << "HEIF pictures decode in the same helper";
    }
    File rounded;
    rounded.propertyBoxes = heicTileProperties(128, 128, 100, 100);
    EXPECT_TRUE(photos::hasDecodablePictureHeader(rounded.bytes()));
}

// A tile counts in the bound by the pixels its stream codes: a grid showing 64 x 48 whose 36
// tiles are each 2048 x 2048 decodes 151 megapixels. 25 such tiles (105 megapixels) pass the
// picture bound, not the library thumbnail's.
TEST(HeicChecks, TheTileBoundCountsEachTileByItsStreamsPixels) {
    const auto grid = [](int rows, int columns) {
        File f;
        f.idat = gridData(rows, columns, 64, 48);
        f.derivations = {{2, std::vector<std::uint32_t>(static_cast<std::size_t>(rows * columns), 1)}};
        f.propertyBoxes = heicTileProperties(2048, 2048, 2048, 2048);
        return f.bytes();
    };
    expectHeicRefusedUnread(grid(6, 6));
    const auto within = grid(5, 5);
    EXPECT_TRUE(photos::hasDecodablePictureHeader(within));
    EXPECT_FALSE(photos::decodePicture(within, {75, 75}, true, photos::kLibraryThumbnailDecodeLimits));
}

// libheif reads a reference field by field and takes the next where the fields end: a "dimg" box
// whose size covers the next hid, from a reader that steps by the size, a grid of 32 x 32 tiles
// under a grid of two (2,048 tiles decoded). A reference whose size is not its fields is refused.
TEST(HeicChecks, AReferenceIsReadFieldByField) {
    const auto reference = [](std::uint32_t from, const std::vector<std::uint32_t>& to, std::uint32_t extra) {
        std::string list;
        for (auto id : to) list += be16(id);
        const std::string fields = be16(from) + be16(static_cast<std::uint32_t>(to.size())) + list;
        return be32(static_cast<std::uint32_t>(8 + fields.size() + extra)) + "dimg" + fields;
    };
    const std::string inner = reference(2, std::vector<std::uint32_t>(1024, 1), 0);
    struct Case {
        const char* name;
        std::string references;
    } cases[] = {
        {"a reference whose size covers the next",
         reference(3, {2, 2}, static_cast<std::uint32_t>(inner.size())) + inner},
        {"a reference a byte longer than its fields", reference(3, {2, 2}, 1) + std::string(1, '\0') + inner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        File f;
        f.primaries = {3};
        f.items = {{1, "hvc1"}, {2, "grid"}, {3, "grid"}};
        f.idat = gridData(32, 32, 64, 48) + gridData(2, 1, 64, 96);
        f.places = {{1, 0, 0, heicTileLength()}, {2, 1, 0, 8}, {3, 1, 8, 8}};
        f.properties[3] = {0x03};
        f.iref = fullBox("iref", 0, c.references);
        expectHeicRefusedUnread(f.bytes());
    }
}

// A chain of identity items ending at the tile, each deriving the next; `ids` from the primary
// down, the tile's id last.
File heicIdentityChain(const std::vector<std::uint32_t>& ids) {
    File f;
    f.primaries = {ids.front()};
    f.items.clear();
    f.places.clear();
    f.derivations.clear();
    f.properties.clear();
    f.idat.clear();
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        f.items.emplace_back(ids[i], "iden");
        f.places.push_back({ids[i], 1, 0, 0});
        f.derivations.push_back({ids[i], {ids[i + 1]}});
        f.properties[ids[i]] = {0x02};
    }
    f.items.emplace_back(ids.back(), "hvc1");
    f.places.push_back({ids.back(), 0, 0, heicTileLength()});
    f.properties[ids.back()] = {0x81, 0x02};
    return f;
}

std::vector<std::uint32_t> heicIdsFrom(std::uint32_t first, int count, int step) {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(static_cast<std::uint32_t>(static_cast<int>(first) + i * step));
    return ids;
}

// libheif decodes a derivation chain by recursion (10,000 identity items ended the process with
// a stack overflow): a chain deeper than 8 derived items is refused whatever the order of its
// ids (ids rising from the tile once got past a bound that trusted a count remembered at another
// depth), and so is a cycle.
TEST(HeicChecks, ADerivationChainPastTheDepthBoundOrACycleIsRefused) {
    struct Case {
        const char* name;
        File file;
    } cases[] = {
        // The tile 1, item k deriving item k - 1, the primary 10.
        {"9 identity items, ids rising from the tile", heicIdentityChain(heicIdsFrom(10, 10, -1))},
        {"9 identity items, ids falling from the tile", heicIdentityChain(heicIdsFrom(1, 10, 1))},
        {"10,000 identity items, ids rising from the tile", heicIdentityChain(heicIdsFrom(10001, 10001, -1))},
        {"two identity items deriving each other",
         [] {
             File f = heicIdentityChain({2, 3, 1});
             f.derivations = {{2, {3}}, {3, {2}}};
             return f;
         }()},
        {"an identity item deriving itself",
         [] {
             File f = heicIdentityChain({2, 1});
             f.derivations = {{2, {2}}};
             return f;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectHeicRefusedUnread(c.file.bytes());
    }
    for (int step : {-1, 1}) {
        SCOPED_TRACE(step < 0 ? "8 identity items, ids rising" : "8 identity items, ids falling");
        const auto chain = heicIdentityChain(heicIdsFrom(step < 0 ? 9 : 1, 9, step)).bytes();
        EXPECT_TRUE(photos::hasDecodablePictureHeader(chain));
    }
}

// An "iloc" of version 1 with 4-byte fields whose one entry (the grid's) claims 65,535 extents
// and ends at its extent count, 20 bytes of payload, the last bytes of the file: refused, and
// nothing is read past it (the sanitizer reports a read past the file's bytes).
// A coded item takes one configuration and one claimed size: with two of either a reader may take
// the other one than the check did.
TEST(HeicChecks, AnItemOfTwoSizesOrTwoConfigurationsIsRefused) {
    for (const auto& [name, list] : {std::pair<const char*, std::vector<std::uint8_t>>{"two ispe", {0x81, 0x02, 0x03}},
                                     {"two hvcC", {0x81, 0x02, 0x81}}}) {
        SCOPED_TRACE(name);
        File f;
        f.properties[1] = list;
        expectHeicRefusedUnread(f.bytes());
    }
}

// The check's own work is bounded: an "ipma" of more items or bytes than any photo's, or an
// "ipco" of more properties than libheif takes, is refused before it is walked.
TEST(HeicChecks, TooManyAssociationsOrPropertiesAreRefused) {
    {
        SCOPED_TRACE("20,001 items in ipma");
        File f;
        for (std::uint32_t id = 3; id < 3 + 20000 - 1; ++id) f.properties[id] = {0x03};
        ASSERT_EQ(f.properties.size(), 20001u);
        expectHeicRefusedUnread(f.bytes());
    }
    {
        SCOPED_TRACE("an ipma past 256 KB");
        File f;
        std::vector<std::uint8_t> many(200, 0x03);
        many.front() = 0x81;
        many[1] = 0x02;
        for (std::uint32_t id = 3; id < 3 + 1400; ++id) f.properties[id] = many;
        expectHeicRefusedUnread(f.bytes());
    }
    {
        SCOPED_TRACE("20,001 properties");
        File f;
        while (f.propertyBoxes.size() <= 20000) f.propertyBoxes.push_back(heiccraft::ispeBox(64, 48));
        expectHeicRefusedUnread(f.bytes());
    }
    // A few hundred items' associations, as a photo's grid has, pass.
    File tiles;
    for (std::uint32_t id = 3; id < 3 + 300; ++id) tiles.properties[id] = {0x03};
    EXPECT_TRUE(photos::hasDecodablePictureHeader(tiles.bytes()));
}

// An "iloc" of two entries whose first claims two extents and holds one, the box last in the
// file: the extents' bound decides (the second extent lies past the box).
TEST(HeicChecks, AnItemLocationWhoseExtentsRunPastTheLastBoxIsRefused) {
    File f;
    f.iloc = fullBox("iloc", 1,
                     std::string{0x44, 0x40} + be16(2) + be16(1) + be16(0) + be16(0) + be32(0) + be16(2) + be32(0) +
                         be32(16));
    f.ilocLast = true;
    f.withMdat = false;
    const ns::Data bytes = f.bytes();
    ASSERT_EQ(bytes.capacity(), bytes.size());
    ASSERT_EQ(std::string(bytes.end() - static_cast<std::ptrdiff_t>(f.iloc.size()), bytes.end()), f.iloc);
    expectHeicRefusedUnread(bytes);
}

TEST(HeicChecks, AnItemLocationClaimingExtentsPastItsBoxIsRefused) {
    File f;
    f.iloc = fullBox("iloc", 1,
                     std::string{0x44, 0x40} + be16(1) + be16(2) + be16(1) + be16(0) + be32(0) + be16(65535));
    ASSERT_EQ(f.iloc.size(), 8u + 20u);
    f.ilocLast = true;
    f.withMdat = false;
    // Exactly the file's bytes (a vector made from them holds no more), so that a read past them
    // reaches memory of no one's.
    const ns::Data bytes = f.bytes();
    ASSERT_EQ(bytes.capacity(), bytes.size());
    ASSERT_EQ(std::string(bytes.end() - 28, bytes.end()), f.iloc);
    expectHeicRefusedUnread(bytes);
}

}  // namespace

namespace {

// A picture of 64 x 64 (left half red, right half blue) encoded as AV1 by libheif: its "av1C"
// box and its item's data (the payload of "mdat"); nullopt without an AV1 encoder and decoder.
struct HeicAv1Pieces {
    std::string av1C, data;
};

std::optional<HeicAv1Pieces> heicAv1Pieces() {
    if (!heif_have_encoder_for_format(heif_compression_AV1) ||
        !heif_have_decoder_for_format(heif_compression_AV1))
        return std::nullopt;
    std::string file;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code == heif_error_Ok) {
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_image* image = nullptr;
        heif_image_create(64, 64, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
        heif_image_add_plane(image, heif_channel_interleaved, 64, 64, 8);
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = plane + y * stride + x * 3;
                p[0] = x < 32 ? 255 : 0;
                p[1] = 0;
                p[2] = x < 32 ? 0 : 255;
            }
        if (heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
            struct Collect {
                static heif_error write(heif_context*, const void* bytes, size_t size, void* userdata) {
                    static_cast<std::string*>(userdata)->append(static_cast<const char*>(bytes), size);
                    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                }
            };
            heif_writer writer{};
            writer.writer_api_version = 1;
            writer.write = &Collect::write;
            heif_context_write(context, &writer, &file);
        }
        heif_image_release(image);
        heif_encoder_release(encoder);
    }
    heif_context_free(context);
    // The payload range of the first box of `type` in [from, to).
    const auto find = [&file](const std::string& type, std::size_t from, std::size_t to) {
        while (from + 8 <= to) {
            const std::size_t size = (std::size_t{static_cast<std::uint8_t>(file[from])} << 24) |
                                     (std::size_t{static_cast<std::uint8_t>(file[from + 1])} << 16) |
                                     (std::size_t{static_cast<std::uint8_t>(file[from + 2])} << 8) |
                                     static_cast<std::uint8_t>(file[from + 3]);
            if (size < 8 || size > to - from) break;
            if (file.compare(from + 4, 4, type) == 0) return std::make_pair(from, from + size);
            from += size;
        }
        return std::make_pair(std::size_t{0}, std::size_t{0});
    };
    const auto meta = find("meta", 0, file.size());
    const auto iprp = find("iprp", meta.first + 12, meta.second);
    const auto ipco = find("ipco", iprp.first + 8, iprp.second);
    const auto av1C = find("av1C", ipco.first + 8, ipco.second);
    const auto mdat = find("mdat", 0, file.size());
    if (av1C.second == 0 || mdat.second == 0) return std::nullopt;
    return HeicAv1Pieces{file.substr(av1C.first, av1C.second - av1C.first),
                         file.substr(mdat.first + 8, mdat.second - mdat.first - 8)};
}

// An AV1 sequence header's payload with its largest frame made width x height (16 bits a side):
// its bits read up to the sizes, the sizes written anew, the rest moved up to the trailing bit.
std::string av1SequenceCoding(const std::string& payload, std::uint32_t width, std::uint32_t height) {
    std::vector<int> bits;
    for (const char c : payload)
        for (int k = 7; k >= 0; --k) bits.push_back((static_cast<std::uint8_t>(c) >> k) & 1);
    std::size_t at = 0;
    const auto read = [&](int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | static_cast<std::uint32_t>(bits.at(at++));
        return v;
    };
    read(3);
    read(1);
    if (read(1) != 0) {
        read(5);
    } else {
        EXPECT_EQ(read(1), 0u) << "timing information";
        const bool displayDelay = read(1) != 0;
        const std::uint32_t points = read(5) + 1;
        for (std::uint32_t i = 0; i < points; ++i) {
            read(12);
            if (read(5) > 7) read(1);
            if (displayDelay && read(1) != 0) read(4);
        }
    }
    const std::size_t sizesAt = at;
    const int widthBits = static_cast<int>(read(4)) + 1;
    const int heightBits = static_cast<int>(read(4)) + 1;
    read(widthBits);
    read(heightBits);
    std::size_t stop = bits.size();
    while (stop > 0 && bits[stop - 1] == 0) --stop;
    std::vector<int> out(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(sizesAt));
    const auto put = [&out](std::uint32_t value, int n) {
        for (int k = n - 1; k >= 0; --k) out.push_back(static_cast<int>((value >> k) & 1));
    };
    put(15, 4);
    put(15, 4);
    put(width - 1, 16);
    put(height - 1, 16);
    out.insert(out.end(), bits.begin() + static_cast<std::ptrdiff_t>(at),
               bits.begin() + static_cast<std::ptrdiff_t>(stop));
    while (out.size() % 8) out.push_back(0);
    std::string result;
    for (std::size_t i = 0; i < out.size(); i += 8) {
        int byte = 0;
        for (int k = 0; k < 8; ++k) byte = (byte << 1) | out[i + static_cast<std::size_t>(k)];
        result += static_cast<char>(byte);
    }
    return result;
}

// OBUs (each with its size) with every sequence header's largest frame made width x height.
std::string av1ObusCoding(const std::string& obus, std::uint32_t width, std::uint32_t height) {
    std::string out;
    std::size_t at = 0;
    while (at < obus.size()) {
        const auto header = static_cast<std::uint8_t>(obus[at]);
        std::string head = obus.substr(at, (header & 4) != 0 ? 2 : 1);
        at += head.size();
        EXPECT_NE(header & 2, 0) << "an OBU without its size";
        std::uint64_t size = 0;
        for (int i = 0;; ++i) {
            const auto byte = static_cast<std::uint8_t>(obus.at(at++));
            size |= std::uint64_t{byte & 0x7Fu} << (7 * i);
            if ((byte & 0x80) == 0) break;
        }
        std::string payload = obus.substr(at, static_cast<std::size_t>(size));
        at += static_cast<std::size_t>(size);
        if (((header >> 3) & 15) == 1) payload = av1SequenceCoding(payload, width, height);
        std::string length;
        for (std::uint64_t n = payload.size();; n >>= 7) {
            length += static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0));
            if (n < 0x80) break;
        }
        out += head + length + payload;
    }
    return out;
}

// The OBUs of type 1 (sequence headers) out of `obus`, or the others (`keep` false).
std::string av1SequenceObus(const std::string& obus, bool keep) {
    std::string out;
    std::size_t at = 0;
    while (at < obus.size()) {
        const std::size_t start = at;
        const auto header = static_cast<std::uint8_t>(obus[at]);
        at += (header & 4) != 0 ? 2 : 1;
        std::uint64_t size = 0;
        for (int i = 0;; ++i) {
            const auto byte = static_cast<std::uint8_t>(obus.at(at++));
            size |= std::uint64_t{byte & 0x7Fu} << (7 * i);
            if ((byte & 0x80) == 0) break;
        }
        at += static_cast<std::size_t>(size);
        if ((((header >> 3) & 15) == 1) == keep) out += obus.substr(start, at - start);
    }
    return out;
}

// The grid of the test picture with its tile an AV1 stream: the stream's own size (the largest
// frame of its sequence header, in "av1C" and in the data) is held to the tile's "ispe" as an
// HEVC stream's is.
TEST(HeicChecks, AnAv1StreamLargerThanItsClaimedSizeIsRefused) {
    const auto pieces = heicAv1Pieces();
    if (!pieces) GTEST_SKIP() << "no AV1 encoder and decoder";
    const auto file = [&](const std::string& av1C, const std::string& data) {
        File f;
        f.items = {{1, "av01"}, {2, "grid"}};
        f.propertyBoxes.at(0) = av1C;
        f.tile = data;
        return f.bytes();
    };
    // The sequence header moved from the data into "av1C", after its 4 configuration bytes.
    const std::string sequence = av1SequenceObus(pieces->data, true);
    ASSERT_FALSE(sequence.empty());
    const std::string withoutSequence = av1SequenceObus(pieces->data, false);
    const auto av1CHolding = [&](const std::string& obus) {
        return heiccraft::be32(static_cast<std::uint32_t>(12 + obus.size())) + "av1C" +
               pieces->av1C.substr(8, 4) + obus;
    };
    {
        SCOPED_TRACE("in av1C");
        expectHeicRefusedUnread(file(av1CHolding(av1ObusCoding(sequence, 8192, 8192)), withoutSequence));
    }
    {
        SCOPED_TRACE("in the data");
        expectHeicRefusedUnread(file(pieces->av1C, av1ObusCoding(pieces->data, 8192, 8192)));
    }
    {
        SCOPED_TRACE("wider only");
        expectHeicRefusedUnread(file(pieces->av1C, av1ObusCoding(pieces->data, 4096, 64)));
    }
    {
        SCOPED_TRACE("taller only");
        expectHeicRefusedUnread(file(pieces->av1C, av1ObusCoding(pieces->data, 64, 4096)));
    }
    SCOPED_TRACE("the stream's own size, rewritten the same way");
    expectHeicDecodes(file(pieces->av1C, av1ObusCoding(pieces->data, 64, 64)), 64, 48);
    expectHeicDecodes(file(av1CHolding(av1ObusCoding(sequence, 64, 64)), withoutSequence), 64, 48);
}

}  // namespace
