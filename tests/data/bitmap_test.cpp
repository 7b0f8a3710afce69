/*
 * Tests parsing of two bitmap layouts chosen by the head byte. Kind 1 is a single image with
 * 16-bit width and height, followed by four bytes holding aux0 and aux1. Kind 3 is a mip chain
 * whose 16-bit exponent gives the largest side as 2^exponent, with levels down to 1 x 1. Bit 0x80
 * marks transparency, which clears palette index 0's alpha. A parsed bitmap holds levels mapped
 * through the palette, the raw index levels, and a CRC-32 of the file.
 */
#include "data/bitmap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "data/crc32.h"
#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"

namespace quarrix::client::assets {
namespace {

using demo_data::IndexImage;
using ::testing::ThrowsMessage;

// A single image header with the given sides and `pixels` index bytes after it.
Bytes SingleImage(std::uint8_t head, std::uint16_t width, std::uint16_t height, std::size_t pixels) {
    // Head byte, width and height little-endian, four zero aux bytes, then `pixels` bytes all set
    // to index 7.
    Bytes bytes{head,
                static_cast<std::uint8_t>(width),
                static_cast<std::uint8_t>(width >> 8),
                static_cast<std::uint8_t>(height),
                static_cast<std::uint8_t>(height >> 8),
                0,
                0,
                0,
                0};
    bytes.resize(bytes.size() + pixels, 7);
    return bytes;
}

// `pixels` counts the bytes of all levels together.
Bytes MipChain(std::uint8_t head, std::uint16_t exponent, std::size_t pixels) {
    Bytes bytes{head, static_cast<std::uint8_t>(exponent), static_cast<std::uint8_t>(exponent >> 8)};
    bytes.resize(bytes.size() + pixels, 7);
    return bytes;
}

struct ParseCase {
    const char* what;
    Bytes file;
    std::optional<std::string> error;  // none: parses
};

TEST(BitmapTest, AcceptsWhatFitsAndRefusesWhatDoesNot) {
    const Palette palette = demo_data::DemoPalette();
    // Sides run from 1 to 4096, and exponents up to 12. "second level short" fails at byte 4: the
    // 1 x 1 level occupies byte 3, and the 2 x 2 level then needs four bytes where only three
    // remain. "trailing" gives 5 pixels where 2 x 2 needs 4.
    const ParseCase cases[] = {
        {"exponent 0", MipChain(3, 0, 1), std::nullopt},
        {"4096 x 1", SingleImage(1, 4096, 1, 4096), std::nullopt},
        {"4097 x 1", SingleImage(1, 4097, 1, 4097), "Unsupported bitmap dimensions"},
        {"0 x 5", SingleImage(1, 0, 5, 0), "Unsupported bitmap dimensions"},
        {"kind 2", SingleImage(0x02, 1, 1, 1), "Unsupported bitmap kind: 2"},
        {"transparent kind 0", SingleImage(0x80, 1, 1, 1), "Unsupported bitmap kind: 0"},
        {"exponent 13", MipChain(3, 13, 0), "Unsupported bitmap exponent"},
        {"empty", Bytes{}, "Truncated binary asset at byte 0"},
        {"header cut", Bytes{1, 4, 0}, "Truncated binary asset at byte 3"},
        {"aux cut", Bytes{1, 4, 0, 4, 0, 0, 0, 0}, "Truncated binary asset at byte 8"},
        {"pixels short", SingleImage(1, 4, 4, 15), "Truncated binary asset at byte 9"},
        {"second level short", MipChain(3, 1, 4), "Truncated binary asset at byte 4"},
        {"trailing", SingleImage(1, 2, 2, 5), "Unparsed trailing asset bytes"},
        {"mip trailing", MipChain(3, 1, 6), "Unparsed trailing asset bytes"},
    };
    // Error cases must throw exactly that message; the rest only need to parse without throwing.
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.what);
        if (test.error) {
            EXPECT_THAT([&] { ParseBitmap(test.file, palette); }, ThrowsMessage<std::runtime_error>(*test.error));
        } else {
            EXPECT_NO_THROW(ParseBitmap(test.file, palette));
        }
    }
}

TEST(BitmapTest, MipChainsComeLargestFirst) {
    const Palette palette = demo_data::DemoPalette();
    const Bitmap one = ParseBitmap(MipChain(3, 0, 1), palette);
    ASSERT_EQ(one.levels.size(), 1u);
    EXPECT_EQ(one.levels[0].width, 1u);

    // Levels of side 1, 2 and 4, each filled with its own index.
    std::vector<IndexImage> levels{IndexImage(4, 4, 40), IndexImage(2, 2, 20), IndexImage(1, 1, 10)};
    const Bytes file = demo_data::EncodeMipChain(levels, true);
    // Kind 3 combined with the transparency bit 0x80.
    EXPECT_EQ(file[0], 0x83);
    const Bitmap bitmap = ParseBitmap(file, palette);
    ASSERT_EQ(bitmap.levels.size(), 3u);
    ASSERT_EQ(bitmap.index_levels.size(), 3u);
    // Level i has side 4 >> i, and each level's colours all map from its single fill index.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bitmap.levels[i].width, 4u >> i);
        EXPECT_EQ(bitmap.levels[i].height, 4u >> i);
        EXPECT_EQ(bitmap.index_levels[i], levels[i].indices);
        EXPECT_EQ(bitmap.levels[i].pixels,
                  std::vector<std::uint32_t>(levels[i].indices.size(), palette[levels[i].indices[0]]));
    }
    EXPECT_TRUE(bitmap.transparent);
    // The CRC covers the whole file, and a mip chain carries no aux values.
    EXPECT_EQ(bitmap.source_crc32, Crc32(file));
    EXPECT_EQ(bitmap.aux0, 0);
}

TEST(BitmapTest, LargestChainIsAccepted) {
    std::size_t pixels = 0;
    // 1 + 4 + 16 + ... + 4096^2 = (4^13 - 1) / 3 = 22369621 pixels across 13 levels.
    for (std::size_t side = 1; side <= 4096; side *= 2) pixels += side * side;
    const Bitmap bitmap = ParseBitmap(MipChain(3, 12, pixels), demo_data::DemoPalette());
    ASSERT_EQ(bitmap.levels.size(), 13u);
    EXPECT_EQ(bitmap.levels[0].width, 4096u);
    EXPECT_EQ(bitmap.levels[12].width, 1u);
}

// Index 0 is given full alpha (0xFF102030). The transparent parse clears only that alpha, giving
// 0x00102030, and leaves index 5 as it is; the opaque parse keeps it.
TEST(BitmapTest, TransparencyClearsOnlyIndexZerosAlpha) {
    Palette palette = demo_data::DemoPalette();
    palette[0] = 0xFF102030u;
    IndexImage image(2, 1);
    image.At(1, 0) = 5;
    const Bitmap clear = ParseBitmap(demo_data::EncodeSingleImage(image, true, 0x1234, 0xFFFE), palette);
    EXPECT_TRUE(clear.transparent);
    EXPECT_EQ(clear.levels[0].pixels, (std::vector<std::uint32_t>{0x00102030u, palette[5]}));
    EXPECT_EQ(clear.aux0, 0x1234);
    EXPECT_EQ(clear.aux1, 0xFFFE);
    const Bitmap opaque = ParseBitmap(demo_data::EncodeSingleImage(image), palette);
    EXPECT_FALSE(opaque.transparent);
    EXPECT_EQ(opaque.levels[0].pixels[0], 0xFF102030u);
}

// A single image shrinks to one 1 x 1 level holding its pixel at (0, 0), index 140 here; the aux
// values are dropped and the transparency flag is kept. A mip chain keeps its levels, two for
// exponent 1, and a 2 x 2 image with only three pixels still throws.
TEST(BitmapTest, ShapeTexturesFlattenSingleImagesToTheirFirstPixel) {
    const Palette palette = demo_data::DemoPalette();
    IndexImage image(16, 16, 90);
    image.At(0, 0) = 140;
    const Bytes file = demo_data::EncodeSingleImage(image, true, 3, 4);
    const Bitmap flat = ParseShapeTexture(file, palette);
    ASSERT_EQ(flat.levels.size(), 1u);
    EXPECT_EQ(flat.levels[0].width, 1u);
    EXPECT_EQ(flat.levels[0].height, 1u);
    EXPECT_EQ(flat.levels[0].pixels, std::vector<std::uint32_t>{palette[140]});
    EXPECT_EQ(flat.index_levels, std::vector<std::vector<std::uint8_t>>{{140}});
    EXPECT_TRUE(flat.transparent);
    EXPECT_EQ(flat.source_crc32, Crc32(file));
    EXPECT_EQ(flat.aux0, 0);
    EXPECT_EQ(flat.aux1, 0);

    const Bytes chain = MipChain(3, 1, 5);
    EXPECT_EQ(ParseShapeTexture(chain, palette).levels.size(), 2u);
    EXPECT_THROW(ParseShapeTexture(SingleImage(1, 2, 2, 3), palette), std::runtime_error);
}

// One opaque 1 x 1 level of palette index 85, with CRC 0 because no file lies behind it.
TEST(BitmapTest, SolidBitmapIsIndex85) {
    const Palette palette = demo_data::DemoPalette();
    const Bitmap solid = MakeSolidBitmap(palette);
    ASSERT_EQ(solid.levels.size(), 1u);
    EXPECT_EQ(solid.levels[0].pixels, std::vector<std::uint32_t>{palette[85]});
    EXPECT_EQ(solid.index_levels, std::vector<std::vector<std::uint8_t>>{{85}});
    EXPECT_FALSE(solid.transparent);
    EXPECT_EQ(solid.source_crc32, 0u);
}

}  // namespace
}  // namespace quarrix::client::assets
