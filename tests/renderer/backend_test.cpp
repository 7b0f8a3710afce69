/*
 * Checks that AspectTargetHeight multiplies a height by AspectHeightFactor and truncates, leaving
 * unknown mode 3 unchanged. It also checks that IsWidescreenCapableSurface wants an exact 4:3
 * surface divisible by 8x4.
 */
#include "renderer/backend.h"

#include <gtest/gtest.h>

namespace ge::renderer {
namespace {

TEST(AspectTargetHeight, CutsTheHeightByTheModesFactorRoundingDown) {
    struct Case {
        std::uint32_t height;
        std::uint32_t mode;
        std::uint32_t expected;
    };
    // Truncation examples: 481 × 0.75 = 360.75 gives 360; 485 × 5/6 ≈ 404.17 gives 404; 65536 ×
    // 5/6 ≈ 54613.3 gives 54613.
    const Case cases[] = {
        {480, kAspect4x3, 480},  {480, kAspect16x9, 360},  {480, kAspect16x10, 400},
        {481, kAspect16x9, 360}, {485, kAspect16x10, 404}, {1920, kAspect16x9, 1440},
        {65536, kAspect16x10, 54613}, {480, 3, 480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AspectTargetHeight(c.height, c.mode), c.expected) << c.height << " mode " << c.mode;
    }
    EXPECT_EQ(AspectHeightFactor(kAspect4x3), 1.0f);
    EXPECT_EQ(AspectHeightFactor(kAspect16x9), 0.75f);
    EXPECT_EQ(AspectHeightFactor(kAspect16x10), 5.0f / 6.0f);
}

TEST(IsWidescreenCapableSurface, NeedsExactFourByThreeDivisibleByEightByFour) {
    EXPECT_TRUE(IsWidescreenCapableSurface(640, 480));
    EXPECT_TRUE(IsWidescreenCapableSurface(1024, 768));
    EXPECT_FALSE(IsWidescreenCapableSurface(640, 400));  // not 4:3
    EXPECT_FALSE(IsWidescreenCapableSurface(644, 483));  // 4:3, but not divisible by 8x4
    EXPECT_FALSE(IsWidescreenCapableSurface(4, 3));
}

}  // namespace
}  // namespace ge::renderer
