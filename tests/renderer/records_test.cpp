/*
 * Pins the sizes and byte offsets of the records handed to devices, and the defaults of DrawState
 * and WorldCamera. Sizes are checked with sizeof. One vertex is copied to raw bytes and two fields
 * are read back at fixed offsets, so a reordered or padded field fails here. The defaults are
 * compared field by field. The red/blue swap is checked against a worked value and shown to be its
 * own inverse.
 */
#include "renderer/records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "renderer/environment.h"

namespace ge::renderer {
namespace {

TEST(RendererRecords, HaveTheLayoutsTheDevicesRead) {
    // Eight 4-byte fields with no padding make the 32-byte vertex.
    EXPECT_EQ(sizeof(Vertex), 32u);
    EXPECT_EQ(sizeof(PointLight), 48u);
    EXPECT_EQ(sizeof(SceneLight), 24u);
    EXPECT_EQ(sizeof(ShadowBlob), 16u);
    EXPECT_EQ(sizeof(VoxelLightingBlock), 32776u);
    // A vertex is read field by field from its bytes.
    const Vertex vertex{1.0f, 2.0f, 0.5f, 0.25f, 0xFF102030u, 0x80000000u, 0.75f, 0.125f};
    // Diffuse follows four floats at byte 16, and v is the last field at byte 28.
    unsigned char bytes[32];
    std::memcpy(bytes, &vertex, sizeof bytes);
    std::uint32_t diffuse = 0;
    float v = 0.0f;
    std::memcpy(&diffuse, bytes + 16, 4);
    std::memcpy(&v, bytes + 28, 4);
    EXPECT_EQ(diffuse, 0xFF102030u);
    EXPECT_EQ(v, 0.125f);
}

TEST(DrawState, DefaultsDrawTexturedModulatedDepthTestedUnblendedUnculledPointSampled) {
    const DrawState s;
    // Every scalar is widened to uint64, so flags, enums and colours share one table and report
    // their name on mismatch.
    struct Field {
        const char* name;
        std::uint64_t actual;
        std::uint64_t expected;
    };
    const Field fields[] = {
        {"lightmap", s.lightmap, 0},
        {"use_lightmap", s.use_lightmap, 1},
        {"use_terrain_materials", s.use_terrain_materials, 1},
        {"blend_terrain_materials", s.blend_terrain_materials, 0},
        {"direct_light_on", s.direct_light_on, 0},
        {"terrain_normals_on", s.terrain_normals_on, 0},
        {"widescreen_world", s.widescreen_world, 0},
        {"depth_enable", s.depth_enable, 1},
        {"depth_write", s.depth_write, 1},
        {"blend_enable", s.blend_enable, 0},
        {"alpha_test", s.alpha_test, 0},
        {"perspective", s.perspective, 1},
        {"specular_on", s.specular_on, 0},
        {"fog_mode", s.fog_mode, 0},
        {"depth_func", s.depth_func, 4},
        {"alpha_func", s.alpha_func, 8},
        {"src_blend", s.src_blend, 5},
        {"dest_blend", s.dest_blend, 6},
        {"alpha_ref", s.alpha_ref, 0},
        {"cull_mode", s.cull_mode, 1},
        {"color_op", s.color_op, 4},
        {"alpha_op", s.alpha_op, 4},
        {"color_arg1", s.color_arg1, 2},
        {"color_arg2", s.color_arg2, 0},
        {"alpha_arg1", s.alpha_arg1, 2},
        {"alpha_arg2", s.alpha_arg2, 0},
        {"address_u", s.address_u, 1},
        {"address_v", s.address_v, 1},
        {"min_linear", s.min_linear, 0},
        {"mag_linear", s.mag_linear, 0},
        {"mip_linear", s.mip_linear, 0},
        {"mip_enabled", s.mip_enabled, 1},
        {"max_mip", s.max_mip, 0},
        {"anisotropy", s.anisotropy, 1},
        {"texture_factor", s.texture_factor, 0xFFFFFFFFu},
        {"fog_color", s.fog_color, 0},
    };
    for (const Field& field : fields) EXPECT_EQ(field.actual, field.expected) << field.name;
    // The array fields are checked apart from the table. Sunlight defaults to white; the other
    // three arrays default to zero.
    EXPECT_EQ(s.camouflage, (std::array<float, 4>{}));
    EXPECT_EQ(s.sunlight, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(s.surface_plane, (std::array<float, 4>{}));
    EXPECT_EQ(s.direct_light, (std::array<float, 3>{}));
    EXPECT_EQ(s.voxel_lighting, nullptr);
    EXPECT_EQ(s.widescreen_anchor, 0.5f);
    EXPECT_EQ(s.protected_top, 1.0f);
    EXPECT_EQ(s.fog_start, 0.0f);
    EXPECT_EQ(s.fog_end, 1.0f);
    EXPECT_EQ(s.lod_bias, 0.0f);
}

TEST(WorldCamera, DefaultsToAZeroCameraAtTheStandardProjectionWithIdentityPlacement) {
    const WorldCamera camera;
    EXPECT_EQ(camera.camera, Rows3x4{});
    // The centre is half of a 640 x 480 surface.
    EXPECT_EQ(camera.focal, 480.0f);
    EXPECT_EQ(camera.center_x, 320.0f);
    EXPECT_EQ(camera.center_y, 240.0f);
    EXPECT_EQ(camera.near_plane, 0.25f);
    EXPECT_EQ(camera.far_plane, 10000.0f);
    // Identity rows with a zero fourth column: no rotation, no offset.
    EXPECT_EQ(camera.placement, (Rows3x4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}));
}

TEST(SwapRedBlue, TurnsArgbValuesIntoRgbaPixelsAndBack) {
    // ARGB 0xAARRGGBB -> bytes R, G, B, A in memory = value 0xAABBGGRR.
    EXPECT_EQ(SwapRedBlue(0x80112233u), 0x80332211u);
    // The swap exchanges bytes 0 and 2 only, so applying it twice returns the input, and pure
    // alpha is unchanged.
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(0x12345678u)), 0x12345678u);
    EXPECT_EQ(SwapRedBlue(0xFF000000u), 0xFF000000u);
}

}  // namespace
}  // namespace ge::renderer
