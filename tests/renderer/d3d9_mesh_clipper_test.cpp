#include "renderer/d3d9_mesh_clipper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ge::renderer {
namespace {

// Camera at the origin looking along +y, x to the right, z up; a 100 x 100
// surface with its optical axis at (50, 50), focal length 100, depth 1..1000.
WorldCamera TestCamera() {
    WorldCamera camera;
    camera.camera = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
    camera.focal = 100.0f;
    camera.center_x = 50.0f;
    camera.center_y = 50.0f;
    camera.near_plane = 1.0f;
    camera.far_plane = 1000.0f;
    return camera;
}

Vertex World(float x, float depth, float z, std::uint32_t diffuse = 0xFFFFFFFFu, float u = 0.0f,
             std::uint32_t specular = 0) {
    Vertex vertex;
    vertex.x = x;
    vertex.y = depth;
    vertex.z = z;
    vertex.diffuse = diffuse;
    vertex.specular = specular;
    vertex.u = u;
    return vertex;
}

struct Drawn {
    std::vector<std::vector<Vertex>> batches;

    void Run(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& indices, std::uint32_t first,
             std::uint32_t count, bool lightmap_draw = false) {
        const WorldCamera camera = TestCamera();
        std::vector<Vertex> out;
        ClipMeshD3D9(vertices, indices, first, count, {&camera, 100, 100, lightmap_draw}, out,
                     [&](std::vector<Vertex>& batch) { batches.push_back(batch); });
    }
};

TEST(MeshClipperD3D9, OutcodesOfEachPlane) {
    const WorldCamera camera = TestCamera();
    const MeshViewD3D9 view{&camera, 100, 100, false};
    struct Case {
        CameraPoint point;
        std::uint32_t expected;
    };
    // At depth 1 the side planes lie 50.625 pixels from the axis: x or y 0.50625.
    const Case cases[] = {
        {{0.0f, 8.0f, 0.0f}, 0},
        {{0.0f, 0.5f, 0.0f}, kOutsideNear},
        {{0.0f, 2000.0f, 0.0f}, kOutsideFar},
        {{-0.5f, 1.0f, 0.0f}, 0},
        {{-0.51f, 1.0f, 0.0f}, kOutsideLeft},
        {{0.49f, 1.0f, 0.0f}, 0},  // right edge at 100 - 50 - 0.625 = 49.375 pixels
        {{0.5f, 1.0f, 0.0f}, kOutsideRight},
        {{0.0f, 1.0f, 0.51f}, kOutsideTop},
        {{0.0f, 1.0f, -0.5f}, kOutsideBottom},
        // Behind the camera the side tests flip sign, so the point is outside most planes.
        {{-5.0f, -1.0f, 0.0f}, kOutsideNear | kOutsideLeft | kOutsideTop | kOutsideBottom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Outcode(c.point, view), c.expected) << c.point.x << " " << c.point.depth << " " << c.point.y;
    }
}

TEST(MeshClipperD3D9, VisibleTriangleIsProjectedWithItsAttributes) {
    Drawn drawn;
    drawn.Run(
        {World(0.0f, 8.0f, 0.0f, 0x11223344u, 0.5f, 0x55667788u), World(1.0f, 8.0f, 0.0f), World(0.0f, 8.0f, 2.0f)}, {},
        0, 3);
    ASSERT_EQ(drawn.batches.size(), 1u);
    const std::vector<Vertex>& out = drawn.batches[0];
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].x, 50.125f);
    EXPECT_EQ(out[0].y, 50.125f);
    EXPECT_EQ(out[0].z, 8.0f / 14000.0f);
    EXPECT_EQ(out[0].rhw, 1.0f / (8.0f / 14000.0f));
    EXPECT_EQ(out[0].diffuse, 0x11223344u);
    EXPECT_EQ(out[0].specular, 0x55667788u);
    EXPECT_EQ(out[0].u, 0.5f);
    EXPECT_EQ(out[1].x, 62.625f);  // 1 / 8 x 100 + 50 + 1/8
    EXPECT_EQ(out[2].y, 25.125f);  // 50 - 2 / 8 x 100 + 1/8
}

TEST(MeshClipperD3D9, TrianglesWhollyOutsideOnePlaneDrawNothing) {
    Drawn drawn;
    drawn.Run({World(0.0f, 0.5f, 0.0f), World(0.1f, 0.25f, 0.0f), World(0.0f, -3.0f, 0.1f),  // behind near
               World(9.0f, 2.0f, 0.0f), World(10.0f, 2.0f, 0.0f), World(9.0f, 3.0f, 1.0f)},  // right of the view
              {}, 0, 6);
    EXPECT_TRUE(drawn.batches.empty());
}

TEST(MeshClipperD3D9, TriangleCrossingTheNearPlaneIsCutIntoAFan) {
    // A at depth 0 lies behind the near plane (depth 1); B and C at depth 4.
    // The cuts land at a quarter of A-B (from A) and three quarters of C-A (from C).
    Drawn drawn;
    drawn.Run({World(0.0f, 0.0f, 0.0f, 0xFF000000u, 0.0f, 0x00000000u), World(0.0f, 4.0f, 0.0f, 0xFF000000u, 1.0f),
               World(1.0f, 4.0f, 1.0f, 0xFFC80000u, 0.0f, 0xFFFF0000u)},
              {}, 0, 3, true);
    ASSERT_EQ(drawn.batches.size(), 1u);
    const std::vector<Vertex>& out = drawn.batches[0];
    ASSERT_EQ(out.size(), 6u);  // corners cutAB, B, C, cutCA as (0,1,2), (0,2,3)
    const Vertex& cut_ab = out[0];
    EXPECT_EQ(cut_ab.x, 50.125f);
    EXPECT_EQ(cut_ab.z, 1.0f / 14000.0f);
    EXPECT_EQ(cut_ab.u, 0.25f);
    EXPECT_EQ(out[3].x, cut_ab.x);
    const Vertex& b = out[1];
    EXPECT_EQ(b.u, 1.0f);
    EXPECT_EQ(out[2].x, 75.125f);  // C: 1 / 4 x 100 + 50 + 1/8
    const Vertex& cut_ca = out[5];
    EXPECT_EQ(cut_ca.x, 75.125f);  // (0.25, depth 1, 0.25)
    EXPECT_EQ(cut_ca.y, 25.125f);
    EXPECT_EQ(cut_ca.diffuse, 0xFF320000u);    // red 200 x 0.25 = 50
    EXPECT_EQ(cut_ca.specular, 16384u << 16);  // lightmap v 0.25 x 65535 = 16383.75, rounded
    EXPECT_EQ(out[2].specular, 0xFFFF0000u);   // C itself: lightmap (0, 1)
}

TEST(MeshClipperD3D9, IndexedRangesAndTheirRefusals) {
    const std::vector<Vertex> vertices = {World(0.0f, 8.0f, 0.0f), World(1.0f, 8.0f, 0.0f), World(0.0f, 8.0f, 1.0f),
                                          World(0.0f, 0.0f, 0.0f)};
    Drawn drawn;
    drawn.Run(vertices, {3, 3, 3, 0, 1, 2}, 3, 3);
    ASSERT_EQ(drawn.batches.size(), 1u);
    EXPECT_EQ(drawn.batches[0].size(), 3u);

    const auto refusal = [&](std::vector<std::uint32_t> indices, std::uint32_t first, std::uint32_t count) {
        try {
            Drawn().Run(vertices, indices, first, count);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(refusal({0, 1, 2, 0, 1, 2}, 0, 4), "Invalid mesh range");
    EXPECT_EQ(refusal({0, 1, 2, 0, 1, 2}, 3, 6), "Invalid mesh range");
    EXPECT_EQ(refusal({}, 3, 3), "Invalid mesh range");  // 4 vertices without indices
    EXPECT_EQ(refusal({0, 1, 9}, 0, 3), "DX9 mesh index");
}

TEST(MeshClipperD3D9, LargeMeshesAreDrawnInBatchesOfWholeTriangles) {
    // 21,846 visible triangles = 65,538 vertices: one full batch of 65,535
    // (21,845 triangles), then the last triangle.
    const std::uint32_t triangles = 21846;
    std::vector<Vertex> vertices;
    for (std::uint32_t i = 0; i < triangles; ++i) {
        vertices.push_back(World(0.0f, 8.0f, 0.0f));
        vertices.push_back(World(1.0f, 8.0f, 0.0f));
        vertices.push_back(World(0.0f, 8.0f, 1.0f));
    }
    Drawn drawn;
    drawn.Run(vertices, {}, 0, triangles * 3);
    ASSERT_EQ(drawn.batches.size(), 2u);
    EXPECT_EQ(drawn.batches[0].size(), 65535u);
    EXPECT_EQ(drawn.batches[1].size(), 3u);
}

}  // namespace
}  // namespace ge::renderer
