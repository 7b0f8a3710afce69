/*
 * Tests how engine vertices become Direct3D 9 vertices: how each aspect mode moves interface and
 * world positions, which attributes pass through or are rewritten by the draw state, and the fog
 * factor of each fog mode. Each case builds a fresh DrawState, so only the fields it sets differ
 * from the defaults.
 */
#include "renderer/d3d9_vertices.h"

#include <gtest/gtest.h>

#include <vector>

namespace ge::renderer {
namespace {

// z 0.5 and rhw 2 let the conversion tests see depth and rhw pass through unchanged.
Vertex At(float x, float y) {
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = 0.5f;
    vertex.rhw = 2.0f;
    return vertex;
}

TEST(VerticesD3D9, WidescreenMappingPillarboxesTheInterfaceAndCutsTheWorldAroundItsAnchor) {
    struct Case {
        std::uint32_t aspect_mode;
        bool world;
        float anchor;
        float x, y;
        float expected_x, expected_y;
    };
    // 640 x 480 surface; mode 1 shrinks by 3/4 into columns 80..560.
    const Case cases[] = {
        {0, false, 0.5f, 17.0f, 33.0f, 17.0f, 33.0f}, {0, true, 0.5f, 17.0f, 33.0f, 17.0f, 33.0f},
        {1, false, 0.5f, 0.0f, 0.0f, 80.0f, 0.0f},    {1, false, 0.5f, 640.0f, 480.0f, 560.0f, 360.0f},
        {1, true, 0.5f, 0.0f, 240.0f, 0.0f, 180.0f},  {1, true, 0.5f, 600.0f, 100.0f, 600.0f, 40.0f},
        {1, true, 0.0f, 3.0f, 100.0f, 3.0f, 100.0f},  {1, true, 1.0f, 3.0f, 480.0f, 3.0f, 360.0f},
    };
    // Tracing mode 1: the interface is scaled by 3/4 and shifted right by (640 - 480) / 2 = 80,
    // while world rows keep their scale and move up by the anchor times the 120 rows lost, so
    // anchor 0.5 takes row 100 to 40 and anchor 1 takes row 480 to 360.
    for (const Case& c : cases) {
        DrawState state;
        state.widescreen_world = c.world ? 1 : 0;
        state.widescreen_anchor = c.anchor;
        const VertexD3D9 out = ConvertVertexD3D9(At(c.x, c.y), state, {640, 480, c.aspect_mode});
        EXPECT_EQ(out.x, c.expected_x) << c.aspect_mode << " " << c.world << " " << c.x << "," << c.y;
        EXPECT_EQ(out.y, c.expected_y) << c.aspect_mode << " " << c.world << " " << c.x << "," << c.y;
    }
    // Mode 2 (5/6): the interface fills columns 53.3..586.7 and rows 0..400.
    const VertexD3D9 corner = ConvertVertexD3D9(At(640.0f, 480.0f), DrawState{}, {640, 480, 2});
    // 5/6 of 640 is 533.3, centred from column 53.3, so x 640 lands at 586.7.
    EXPECT_NEAR(corner.x, 586.6667f, 1e-3f);
    EXPECT_NEAR(corner.y, 400.0f, 1e-3f);
}

TEST(VerticesD3D9, CarriesColoursCoordinatesAndTheLightmapCoordinate) {
    Vertex vertex = At(1.0f, 2.0f);
    vertex.diffuse = 0x80112233u;
    vertex.specular = 0x4000C000u;  // lightmap v = 0x4000 / 65535, u = 0xC000 / 65535
    vertex.u = 0.25f;
    vertex.v = 0.75f;

    DrawState plain;
    VertexD3D9 out = ConvertVertexD3D9(vertex, plain, {640, 480, 0});
    EXPECT_EQ(out.z, 0.5f);
    EXPECT_EQ(out.rhw, 2.0f);
    EXPECT_EQ(out.diffuse, 0x80112233u);
    EXPECT_EQ(out.specular, 0x4000C000u);
    EXPECT_EQ(out.u, 0.25f);
    EXPECT_EQ(out.v, 0.75f);
    EXPECT_EQ(out.lightmap_u, 49152.0f / 65535.0f);
    EXPECT_EQ(out.lightmap_v, 16384.0f / 65535.0f);
    EXPECT_EQ(out.fog, 1.0f);

    DrawState palette;
    palette.lightmap = 7;
    palette.perspective = 0;
    out = ConvertVertexD3D9(vertex, palette, {640, 480, 0});
    EXPECT_EQ(out.specular, 0u);  // the specular bits are the lightmap coordinate, not a colour
    EXPECT_EQ(out.lightmap_u, 49152.0f / 65535.0f);
    EXPECT_EQ(out.rhw, 1.0f);  // affine texture coordinates

    // The output vector is resized to the count passed, so the five entries made here shrink to
    // two.
    std::vector<VertexD3D9> converted(5);
    const Vertex two[] = {vertex, vertex};
    ConvertVerticesD3D9(two, 2, plain, {640, 480, 0}, converted);
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[1].diffuse, 0x80112233u);
}

TEST(VerticesD3D9, FogFactors) {
    struct Case {
        std::uint32_t mode;
        float start, end;
        float z, rhw;
        std::uint32_t specular;
        float expected;
    };
    // Linear fog traces as (end - distance) / (end - start) clamped to 0..1: depth 0.25 over 0..1
    // gives 0.75, and eye distance 1 / rhw = 0.5 over 0..2 gives 0.75. Per-vertex fog reads the
    // specular alpha over 255.
    const Case cases[] = {
        {kFogOff, 0.0f, 1.0f, 0.9f, 1.0f, 0x00000000u, 1.0f},
        {kFogPerVertex, 0.0f, 1.0f, 0.9f, 1.0f, 0x80FFFFFFu, 128.0f / 255.0f},
        {kFogPerVertex, 0.0f, 1.0f, 0.9f, 1.0f, 0xFF000000u, 1.0f},
        {kFogLinearDepth, 0.0f, 1.0f, 0.25f, 1.0f, 0u, 0.75f},
        {kFogLinearDepth, 0.5f, 1.0f, 0.25f, 1.0f, 0u, 1.0f},        // nearer than the start: clamped
        {kFogLinearDepth, 0.0f, 1.0f, 2.0f, 1.0f, 0u, 0.0f},         // beyond the end: clamped
        {kFogLinearEyeDistance, 0.0f, 2.0f, 0.9f, 2.0f, 0u, 0.75f},  // distance 1 / rhw = 0.5
        {kFogLinearEyeDistance, 0.0f, 2.0f, 0.9f, 0.0f, 0u, 0.5f},   // rhw 0 counts as distance 1
        {kFogLinearDepth, 1.0f, 1.0f, 0.5f, 1.0f, 0u, 1.0f},         // empty range: divisor 0.00001
        {kFogLinearDepth, 1.0f, 1.0f, 1.5f, 1.0f, 0u, 0.0f},
    };
    for (const Case& c : cases) {
        Vertex vertex = At(0.0f, 0.0f);
        vertex.z = c.z;
        vertex.rhw = c.rhw;
        vertex.specular = c.specular;
        DrawState state;
        state.fog_mode = c.mode;
        state.fog_start = c.start;
        state.fog_end = c.end;
        EXPECT_EQ(FogFactorD3D9(vertex, state), c.expected) << c.mode << " z " << c.z << " rhw " << c.rhw;
    }
}

}  // namespace
}  // namespace ge::renderer
