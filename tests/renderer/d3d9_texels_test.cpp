#include "renderer/d3d9_texels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ge::renderer {
namespace {

TEST(TexelsD3D9, ConversionsOfPixelsIndicesAndLightmapValues) {
    const std::uint32_t pixels[] = {0x80332211u, 0xFF0000FFu};  // bytes R G B A in memory
    std::uint32_t texels[2] = {};
    CopySwappingRedBlue(pixels, texels, 2);
    EXPECT_EQ(texels[0], 0x80112233u);  // ARGB
    EXPECT_EQ(texels[1], 0xFFFF0000u);  // red

    EXPECT_EQ(IndexTexelD3D9(0), 0xFF000000u);
    EXPECT_EQ(IndexTexelD3D9(0x12), 0xFF121212u);
    EXPECT_EQ(IndexTexelD3D9(255), 0xFFFFFFFFu);

    EXPECT_EQ(LightmapTexelD3D9(32 << 16), 32.0f);
    EXPECT_EQ(LightmapTexelD3D9(0x8000), 0.5f);
    EXPECT_EQ(LightmapTexelD3D9(1), 1.0f / 65536.0f);
    EXPECT_EQ(LightmapTexelD3D9(-65536), -1.0f);
    EXPECT_EQ(LightmapTexelD3D9((127 << 16) + 0xC000), 127.75f);
}

TEST(TexelsD3D9, AreaAveragingWeighsOverlapAndRoundsToNearest) {
    // 4 x 2 down to 2 x 1: each output pixel is the mean of a 2 x 2 block.
    const std::vector<std::uint32_t> source = {
        0x0000000Au, 0x00000014u, 0xFF00000Au, 0x0000000Bu, 0x0000001Eu, 0x00000029u, 0x0100000Au, 0x0000000Bu,
    };
    std::uint32_t out[2] = {};
    ResampleArea(source, 4, 2, {0.0, 0.0, 4.0, 2.0}, 2, 1, out, 2);
    EXPECT_EQ(out[0], 25u);          // (10 + 20 + 30 + 41) / 4 = 25.25
    EXPECT_EQ(out[1], 0x4000000Bu);  // red 10.5 rounds up; alpha (255 + 0 + 1 + 0) / 4 = 64
}

TEST(TexelsD3D9, LogicalFrameAveragesTheCentralColumnsOfAWidescreenTarget) {
    // An 8 x 4 surface in mode 1 has an 8 x 3 target whose columns 1..7 show
    // the interface: 6 x 3 target pixels spread over 8 x 4 logical pixels, so
    // output column c covers target x 1 + 0.75 c .. 1 + 0.75 (c + 1).
    std::vector<std::uint32_t> target(8 * 3);
    for (std::uint32_t i = 0; i < target.size(); ++i) target[i] = 0xFF000000u | ((i % 8) * 10u);
    const std::vector<std::uint32_t> logical = LogicalFrameFromTarget(target, 8, 3, 8, 4, 1);
    ASSERT_EQ(logical.size(), 32u);
    // Column 1 from [1, 1.75): 10; column 2 from [1.75, 2.5): (0.25 x 10 + 0.5 x 20) / 0.75 = 16.7; ...
    const std::uint32_t expected_red[8] = {10, 17, 23, 30, 40, 47, 53, 60};
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 8; ++column) {
            EXPECT_EQ(logical[row * 8 + column], 0xFF000000u | expected_red[column]) << row << "," << column;
        }
    }
    // Mode 0 is the target itself.
    EXPECT_EQ(LogicalFrameFromTarget(target, 8, 3, 8, 3, 0), target);
}

TEST(TexelsD3D9, LetterboxedFrameCentresTheTargetBetweenBlackBars) {
    // 640 x 480 in mode 1: a 640 x 360 target shown in rows 60..419.
    const std::vector<std::uint32_t> target(640 * 360, 0xFF123456u);
    const std::vector<std::uint32_t> frame = LetterboxedFrameFromTarget(target, 640, 360, 640, 480);
    ASSERT_EQ(frame.size(), 640u * 480u);
    for (std::uint32_t row : {0u, 59u, 420u, 479u}) {
        EXPECT_EQ(frame[row * 640], 0xFF000000u) << row;
        EXPECT_EQ(frame[row * 640 + 639], 0xFF000000u) << row;
    }
    for (std::uint32_t row : {60u, 240u, 419u}) {
        EXPECT_EQ(frame[row * 640], 0xFF123456u) << row;
        EXPECT_EQ(frame[row * 640 + 639], 0xFF123456u) << row;
    }
}

}  // namespace
}  // namespace ge::renderer
