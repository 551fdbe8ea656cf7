// The check of a HEIC's derived items before libheif reads it, on files put together box by box:
// a grid past the picture bounds is refused however the file names it (an item or its place
// named twice, a primary that derives the grid through an identity item), the item locations are
// read within the bytes of their box, and the tile bound counts a grid's rows and columns as the
// file stores them. Each shape within the bounds still decodes, so what is refused is the size.

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <functional>
#include <string>
#include <vector>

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
