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

// The table worked out directly from its definition: for level L and index c
// the ramp member nearest (squared distance, ties to the lower index) to c's
// colour times L/32, the ramps given as their first and last indices.
ShadeTable ReferenceShadeTable(const Palette& palette) {
    const std::pair<int, int> ramps[] = {{0, 0},     {1, 18},    {19, 31},   {32, 44},   {45, 57},
                                         {58, 71},   {72, 85},   {86, 98},   {99, 112},  {113, 125},
                                         {126, 138}, {139, 151}, {152, 164}, {165, 177}, {178, 190},
                                         {191, 203}, {204, 216}, {217, 229}, {230, 242}, {243, 255}};
    const auto channel = [&](int index, int shift) { return static_cast<float>((palette[index] >> shift) & 0xFF); };
    ShadeTable table{};
    for (int level = 0; level < 128; ++level) {
        const float factor = static_cast<float>(level) * 0.03125f;
        for (const auto& [first, last] : ramps) {
            for (int c = first; c <= last; ++c) {
                const float r = channel(c, 0) * factor, g = channel(c, 8) * factor, b = channel(c, 16) * factor;
                int best = first;
                float best_distance = 3.4028235e38f;
                for (int k = first; k <= last; ++k) {
                    const float db = channel(k, 16) - b, dg = channel(k, 8) - g, dr = channel(k, 0) - r;
                    const float distance = db * db + dg * dg + dr * dr;
                    if (distance < best_distance) best_distance = distance, best = k;
                }
                table[level * 256 + c] = static_cast<std::uint8_t>(best);
            }
        }
    }
    return table;
}

TEST(ShadeTableTest, EqualsTheTableWorkedOutFromItsDefinition) {
    Palette scattered{};
    std::uint32_t state = 12345;
    for (std::uint32_t& colour : scattered.colors) {
        state = state * 1103515245u + 12345u;
        colour = 0xFF000000u | (state >> 8 & 0xFFFFFFu);
    }
    scattered[40] = scattered[37];  // a repeated colour inside a ramp
    for (const Palette& palette : {demo_data::DemoPalette(), scattered}) {
        const ShadeTable table = BuildShadeTable(palette);
        const ShadeTable expected = ReferenceShadeTable(palette);
        for (std::size_t k = 0; k < table.size(); ++k) {
            ASSERT_EQ(table[k], expected[k]) << "level " << k / 256 << ", index " << k % 256;
        }
    }
    // Worked by hand: in the ramp 1..18 of the demo palette the darkest colour
    // is the last; level 0 is black, so every index of the ramp maps to 18.
    EXPECT_EQ(BuildShadeTable(demo_data::DemoPalette())[5], 18);
}

}  // namespace
}  // namespace quarrix::client::assets
