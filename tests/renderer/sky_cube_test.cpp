/*
 * Tests the procedural sky: lattice value noise, the per-direction sky colour, and the six-face
 * cube painted from it. The colour runs from the given horizon colour at and below the horizon to
 * the zenith colour straight up. A zero or NaN direction falls back to the settings' own horizon
 * colour. Cloud cover alters only upward-facing texels.
 */
#include "renderer/sky_cube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace ge::renderer {
namespace {

// Lattice values worked out from the hash: (h & 0xFFFF) / 65535.
TEST(SkyCube, ValueNoiseHitsItsLatticeValuesAndBlendsBetweenThem) {
    // At integer points the noise returns the lattice value unblended, so exact equality is
    // expected.
    EXPECT_EQ(ValueNoise(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(ValueNoise(1.0f, 0.0f, 0.0f), 11708.0f / 65535.0f);
    EXPECT_EQ(ValueNoise(0.0f, 1.0f, 0.0f), 35717.0f / 65535.0f);
    EXPECT_EQ(ValueNoise(0.0f, 0.0f, 1.0f), 60159.0f / 65535.0f);
    // A negative lattice point has its own hashed value, not a mirror of the one at +1.
    EXPECT_EQ(ValueNoise(-1.0f, 0.0f, 0.0f), 26748.0f / 65535.0f);
    EXPECT_EQ(ValueNoise(2.0f, 3.0f, 4.0f), 32177.0f / 65535.0f);
    // Half way the smoothed weight is exactly 1/2.
    EXPECT_FLOAT_EQ(ValueNoise(0.5f, 0.0f, 0.0f), 0.5f * 11708.0f / 65535.0f);
}

TEST(SkyCube, ColourRunsFromHorizonToZenithAndCloudsStayAboveTheHorizon) {
    EnvironmentSettings settings;
    settings.cloud_cover = 0.0f;
    const ColorRgb horizon{0.5f, 0.25f, 0.0f};
    // The direction need not be unit length; anything pointing below the horizon gives the passed
    // horizon colour.
    EXPECT_EQ(SkyColour({0, 0, -3.0f}, settings, horizon), horizon);
    EXPECT_EQ(SkyColour({2.0f, 0, 0}, settings, horizon), horizon);
    const ColorRgb up = SkyColour({0, 0, 1.0f}, settings, horizon);
    EXPECT_FLOAT_EQ(up.r, settings.zenith_color.r);
    EXPECT_FLOAT_EQ(up.g, settings.zenith_color.g);
    EXPECT_FLOAT_EQ(up.b, settings.zenith_color.b);
    // The passed horizon differs from settings.horizon_color, so these two checks show a
    // degenerate direction uses the settings' colour instead.
    EXPECT_EQ(SkyColour({0, 0, 0}, settings, horizon), settings.horizon_color);
    EXPECT_EQ(SkyColour({NAN, 0, 1}, settings, horizon), settings.horizon_color);

    // Face 5 (-z) lies wholly below the horizon: horizon colour,
    // (0.74, 0.79, 0.84) x 255 + 0.5 truncated = (189, 201, 214).
    const std::vector<std::uint32_t> plain = PaintSkyCube(settings, settings.horizon_color);
    ASSERT_EQ(plain.size(), 6u * 128u * 128u);
    const std::size_t face = 128u * 128u;
    // Texels hold alpha in the top byte and red in the lowest: 189, 201, 214 give 0xFFD6C9BD. Face
    // 5 starts at 5 x 128 x 128.
    EXPECT_EQ(plain[5 * face], 0xFFD6C9BDu);
    EXPECT_EQ(plain[6 * face - 1], 0xFFD6C9BDu);

    // Clouds change only the upper half: face 4 (+z) gains some, face 5 none.
    settings.cloud_cover = 1.0f;
    const std::vector<std::uint32_t> cloudy = PaintSkyCube(settings, settings.horizon_color);
    std::size_t changed = 0;
    for (std::size_t i = 4 * face; i < 5 * face; ++i) changed += cloudy[i] != plain[i] ? 1 : 0;
    EXPECT_GT(changed, 0u);
    // Every texel of the lower face must match, and the streamed index names the first that
    // differs.
    for (std::size_t i = 5 * face; i < 6 * face; ++i) ASSERT_EQ(cloudy[i], plain[i]) << i;
}

}  // namespace
}  // namespace ge::renderer
