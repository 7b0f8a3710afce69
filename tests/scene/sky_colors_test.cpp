/*
 * Checks the sky colour functions by value: SkyBaseColor against fixed day, night and galaxy
 * results, and ValueNoise2d against a rewritten corner hash. SkyColorAt is tested on its fixed
 * cases and glow directions. BuildSkyGradient must produce a grid of screen-space triangles that
 * covers the viewport, each vertex coloured by SkyColorAt along its view ray.
 */
#include "scene/sky_colors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarrix::client {
namespace {

TEST(SkyColorsTest, BaseColourBlendsTheWorldsSkyIntoDayOrNight) {
    struct Row {
        std::uint32_t sky;
        bool night, galaxy;
        std::uint32_t expected;
    };
    // Colours are 0xAARRGGBB, as the decimal channel values in the comments show: A1 is 161.
    const Row rows[] = {
        {0x00000000u, false, false, 0xFFA1B6C9u},  // 161, 182, 201
        {0x00000000u, true, false, 0xFF1D293Eu},   // 29, 41, 62
        {0x00000000u, false, true, 0xFF1D293Eu},   // galaxy counts as night
        {0xFFFFFFFFu, false, false, 0xFFB0C5D9u},  // 176, 197, 217
        {0xFFFFFFFFu, true, true, 0xFF212D42u},    // 33, 45, 66
    };
    for (const Row& row : rows) EXPECT_EQ(SkyBaseColor(row.sky, row.night, row.galaxy), row.expected) << row.sky;
}

TEST(SkyColorsTest, NoiseAtIntegerPointsIsTheCornerHash) {
    // The hash written out again: h = ix 374761393 + iy 668265263, then mixed.
    const auto hash = [](std::uint32_t ix, std::uint32_t iy) {
        // Unsigned arithmetic wraps modulo 2^32, and negative coordinates are cast first, so −3
        // becomes 2^32 − 3 before multiplying; the low 16 bits over 65535 land in [0, 1].
        const std::uint32_t h = ix * 374761393u + iy * 668265263u;
        const std::uint32_t t = (h ^ (h >> 13)) * 1274126177u;
        return static_cast<float>((t ^ (t >> 16)) & 0xFFFFu) / 65535.0f;
    };
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {5, 9}, {-3, 7}, {1000, -1000}}) {
        EXPECT_EQ(ValueNoise2d(static_cast<float>(x), static_cast<float>(y)),
                  hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))
            << x << "," << y;
    }
    // Between integer points the noise stays within the same [0, 1] range.
    for (float v : {0.3f, 17.61f, -4.2f}) {
        const float n = ValueNoise2d(v, 2.0f * v);
        EXPECT_GE(n, 0.0f);
        EXPECT_LE(n, 1.0f);
    }
}

TEST(SkyColorsTest, LooksOfTheSky) {
    const std::uint32_t base = 0xFF506070u;
    // No direction, or straight down: the base colour in every look but the galaxy's band.
    for (const auto& [night, galaxy] : {std::pair{false, false}, {true, false}}) {
        EXPECT_EQ(SkyColorAt({0, 0, 0}, base, 12.5, night, galaxy), base);
        EXPECT_EQ(SkyColorAt({0, 0, -1}, base, 12.5, night, galaxy), base);
    }
    // With galaxy on and the base's alpha byte cleared, the result is still the base with alpha
    // 0xFF.
    EXPECT_EQ(SkyColorAt({0, 0, 0}, base & 0x00FFFFFFu, 1.0, false, true), base);
    // The sun glow peaks toward (0.6, 0.48, 0.64) by day; the moon toward (0.25, 0.83, 0.5) at night.
    const auto red = [](std::uint32_t c) { return (c >> 16) & 0xFFu; };
    const auto blue = [](std::uint32_t c) { return c & 0xFFu; };
    // Each pair compares a direction with its mirror in x and y at the same height, at time 0.
    EXPECT_GT(red(SkyColorAt({0.6f, 0.48f, 0.64f}, base, 0.0, false, false)),
              red(SkyColorAt({-0.6f, -0.48f, 0.64f}, base, 0.0, false, false)));
    EXPECT_GT(blue(SkyColorAt({0.25f, 0.83f, 0.5f}, base, 0.0, true, false)),
              blue(SkyColorAt({-0.25f, -0.83f, 0.5f}, base, 0.0, true, false)));
    // Negative times count as 0.
    EXPECT_EQ(SkyColorAt({0.2f, 0.3f, 0.9f}, base, -50.0, false, false), SkyColorAt({0.2f, 0.3f, 0.9f}, base, 0.0, false, false));
    for (std::uint32_t c : {SkyColorAt({0.3f, 0.1f, 0.8f}, base, 77.0, false, true), SkyColorAt({0.3f, 0.1f, 0.8f}, base, 77.0, true, false)}) {
        // Alpha stays 0xFF at time 77 in both the galaxy and night looks.
        EXPECT_EQ(c >> 24, 0xFFu);
    }
}

TEST(SkyColorsTest, GradientCoversTheSurface) {
    const Camera camera = Camera::LookAt({0, 0, 10}, {100, 0, 30}, 640, 480);
    const std::vector<ge::renderer::Vertex> mesh = BuildSkyGradient(camera, 640, 480, 0xFF8090A0u, 3.0, false, false);
    // 128 columns by 64 rows of cells, two triangles of three vertices each: 128 × 64 × 6 = 49152.
    // Cells are 640 / 128 = 5 wide and 480 / 64 = 7.5 tall.
    ASSERT_EQ(mesh.size(), 49152u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const ge::renderer::Vertex& v : mesh) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        // Every vertex sits at depth 0.999 with rhw 1.
        EXPECT_EQ(v.z, 0.999f);
        EXPECT_EQ(v.rhw, 1.0f);
    }
    EXPECT_EQ(minX, 0.0f);
    EXPECT_EQ(maxX, 640.0f);
    EXPECT_EQ(minY, 0.0f);
    EXPECT_EQ(maxY, 480.0f);
    // Cell (0, 0): points 0, 1 and 129, then 1, 130 and 129.
    EXPECT_EQ(mesh[1].x, 5.0f);
    EXPECT_EQ(mesh[2].y, 7.5f);
    EXPECT_EQ(mesh[4].x, 5.0f);
    EXPECT_EQ(mesh[4].y, 7.5f);
    // The top left corner looks up and left of the view axis.
    const double across = (0.0 - 320.0) / 480.0;
    const double down = (240.0 - 0.0) / 480.0;
    Vec3f d;
    d.x = static_cast<float>(across * camera.right[0] + camera.forward[0] + down * camera.up[0]);
    d.y = static_cast<float>(across * camera.right[1] + camera.forward[1] + down * camera.up[1]);
    d.z = static_cast<float>(across * camera.right[2] + camera.forward[2] + down * camera.up[2]);
    EXPECT_EQ(mesh[0].diffuse, SkyColorAt(d, 0xFF8090A0u, 3.0, false, false));
}

}  // namespace
}  // namespace quarrix::client
