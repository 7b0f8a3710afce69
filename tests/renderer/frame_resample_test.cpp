#include "renderer/frame_resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ge::renderer {
namespace {

TEST(FrameResample, AreaAveragingWeighsOverlapAndRoundsToNearest) {
    // 4 x 2 down to 2 x 1: each output pixel is the mean of a 2 x 2 block.
    const std::vector<std::uint32_t> source = {
        0x0000000Au, 0x00000014u, 0xFF00000Au, 0x0000000Bu, 0x0000001Eu, 0x00000029u, 0x0100000Au, 0x0000000Bu,
    };
    std::uint32_t out[2] = {};
    ResampleArea(source, 4, 2, {0, 0, 4, 2, 1}, 2, 1, out, 2);
    EXPECT_EQ(out[0], 25u);          // (10 + 20 + 30 + 41) / 4 = 25.25
    EXPECT_EQ(out[1], 0x4000000Bu);  // red 10.5 rounds up; alpha (255 + 0 + 1 + 0) / 4 = 64
}

TEST(FrameResample, LogicalFrameAveragesTheCentralColumnsOfAWidescreenTarget) {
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

TEST(FrameResample, LetterboxedFrameCentresTheTargetBetweenBlackBars) {
    // 640 x 480 in mode 1: a 640 x 360 target shown in rows 60..419.
    const std::vector<std::uint32_t> target(640 * 360, 0xFF123456u);
    const std::vector<std::uint32_t> frame = LetterboxedFrameFromTarget(target, 640, 360, 640, 480, 1);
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

TEST(FrameResample, ScaledTargetsAverageTheirBlocksAndCutFractionalColumnsExactly) {
    // Scale 2: a checkerboard of black and white averages to (0 + 255 + 255 + 0 + 2) / 4 = 128.
    std::vector<std::uint32_t> checker(4 * 4);
    for (std::uint32_t i = 0; i < checker.size(); ++i) checker[i] = ((i % 4 + i / 4) % 2) != 0 ? 0xFFFFFFFFu : 0xFF000000u;
    EXPECT_EQ(LogicalFrameFromTarget(checker, 4, 4, 2, 2, 0), std::vector<std::uint32_t>(4, 0xFF808080u));

    // Mode 2 of a 32 x 24 surface: a 32 x 20 target whose central 26 2/3
    // columns start at 2 2/3, so logical column c covers 2 2/3 + 5c/6 ..
    // 2 2/3 + 5(c + 1)/6. Red = 10 x the target column:
    //   column 0: (1/3 x 20 + 1/2 x 30) / (5/6) = 26
    //   column 1: (1/2 x 30 + 1/3 x 40) / (5/6) = 34
    //   column 2: (2/3 x 40 + 1/6 x 50) / (5/6) = 42
    std::vector<std::uint32_t> target(32 * 20);
    for (std::uint32_t i = 0; i < target.size(); ++i) target[i] = 0xFF000000u | ((i % 32) * 10u);
    const std::vector<std::uint32_t> logical = LogicalFrameFromTarget(target, 32, 20, 32, 24, 2);
    ASSERT_EQ(logical.size(), 32u * 24u);
    for (std::uint32_t row : {0u, 23u}) {
        EXPECT_EQ(logical[row * 32 + 0], 0xFF00001Au);
        EXPECT_EQ(logical[row * 32 + 1], 0xFF000022u);
        EXPECT_EQ(logical[row * 32 + 2], 0xFF00002Au);
    }

    // Letterboxed, the same surface keeps rows 2..21 for its 20-row band.
    const std::vector<std::uint32_t> boxed = LetterboxedFrameFromTarget(target, 32, 20, 32, 24, 2);
    EXPECT_EQ(boxed[1 * 32 + 5], 0xFF000000u);
    EXPECT_EQ(boxed[2 * 32 + 5], 0xFF000032u);
    EXPECT_EQ(boxed[21 * 32 + 31], 0xFF000000u | 310u);
    EXPECT_EQ(boxed[22 * 32 + 5], 0xFF000000u);
}

}  // namespace
}  // namespace ge::renderer
