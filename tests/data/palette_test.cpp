#include "data/palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/demo_data/demo_palette.h"

namespace quarrix::client::assets {
namespace {

using ::testing::ThrowsMessage;

TEST(PaletteTest, TriplesBecomeOpaqueRedLowColours) {
    Bytes file(768, 0);
    file[0] = 0x10;
    file[3 * 255] = 0x11;
    file[3 * 255 + 1] = 0x22;
    file[3 * 255 + 2] = 0x33;
    const Palette palette = ParsePalette(file);
    EXPECT_EQ(palette[0], 0xFF000010u);
    EXPECT_EQ(palette[1], 0xFF000000u);
    EXPECT_EQ(palette[255], 0xFF332211u);
    for (std::size_t size : {0u, 767u, 769u}) {
        EXPECT_THAT([&] { ParsePalette(Bytes(size, 0)); },
                    ThrowsMessage<std::runtime_error>("Palette must contain 256 RGB triples"));
    }
}

TEST(PaletteTest, RampsCoverEveryIndexOnce) {
    std::size_t next = 0;
    for (const ColorRamp& ramp : kColorRamps) {
        EXPECT_EQ(ramp.first, next);
        next += ramp.count;
    }
    EXPECT_EQ(next, 256u);
}

TEST(ShadeTableTest, ShadesStayInTheirRamp) {
    const Palette palette = demo_data::DemoPalette();
    const ShadeTable table = BuildShadeTable(palette);
    for (const ColorRamp& ramp : kColorRamps) {
        const std::size_t last = ramp.first + ramp.count - 1u;
        for (std::size_t index = ramp.first; index <= last; ++index) {
            // Full brightness is the identity (no ramp of the demo palette repeats a colour).
            EXPECT_EQ(table[32 * 256 + index], index);
            // Level 0 asks for black: the ramp's darkest colour.
            EXPECT_EQ(table[index], last);
            for (std::size_t level = 0; level < kShadeLevels; ++level) {
                const std::uint8_t shade = table[level * 256 + index];
                ASSERT_GE(shade, ramp.first);
                ASSERT_LE(shade, last);
            }
        }
    }
    for (std::size_t level = 0; level < kShadeLevels; ++level) EXPECT_EQ(table[level * 256], 0);
    // Brighter than full: a mid grey moves towards the ramp's bright end.
    EXPECT_LT(table[64 * 256 + 10], 10);
}

TEST(ShadeTableTest, EqualColoursInARampGoToTheLowerIndex) {
    Palette palette = demo_data::DemoPalette();
    palette[22] = palette[20];  // ramp 19..31 now holds one colour twice
    const ShadeTable table = BuildShadeTable(palette);
    EXPECT_EQ(table[32 * 256 + 22], 20);
    EXPECT_EQ(table[32 * 256 + 20], 20);
    EXPECT_EQ(table[32 * 256 + 21], 21);
}

}  // namespace
}  // namespace quarrix::client::assets
