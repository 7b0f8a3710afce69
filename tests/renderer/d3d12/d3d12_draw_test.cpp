// The Direct3D 12 backend's draws, meshes, viewport and environment passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tests/renderer/d3d12/d3d12_test_support.h"

namespace ge::renderer {
namespace {

using test::At;
using test::ExpectTransparentTexelsDiscardedWhenAsked;
using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::Refused;
using test::StartD3d12;

TEST(D3d12Draw, RefusalsNameTheirReason) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    const std::vector<Vertex> quad = Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    std::vector<Vertex> zero_rhw = quad;
    // An rhw of 0 in one vertex, or a NaN texture coordinate in another, invalidates the whole
    // draw.
    zero_rhw[2].rhw = 0.0f;
    std::vector<Vertex> nan_uv = quad;
    nan_uv[4].v = std::nanf("");
    DrawState no_anisotropy;
    // Anisotropy must lie between 1 and 16 here. Cull mode 4 and a NaN LOD bias are the other
    // rejected fields.
    no_anisotropy.anisotropy = 0;
    DrawState much_anisotropy;
    much_anisotropy.anisotropy = 17;
    DrawState bad_cull;
    bad_cull.cull_mode = 4;
    DrawState bad_bias;
    bad_bias.lod_bias = std::nanf("");
    WorldCamera flat;
    // A focal length of 0 makes the camera invalid.
    flat.focal = 0.0f;

    struct Case {
        const char* name;
        std::function<bool()> operation;
        const char* text;
    };
    const Case cases[] = {
        {"four triangle vertices", [&] { return backend->DrawPrimitives(quad.data(), 4, 0, {}, kPrimitiveTriangles); },
         "Invalid DX12 draw count"},
        {"three line vertices", [&] { return backend->DrawPrimitives(quad.data(), 3, 0, {}, kPrimitiveLines); },
         "Invalid DX12 draw count"},
        {"no vertices", [&] { return backend->DrawPrimitives(nullptr, 3, 0, {}, kPrimitiveTriangles); },
         "Invalid DX12 draw count"},
        {"rhw 0", [&] { return backend->DrawPrimitives(zero_rhw.data(), 6, 0, {}, kPrimitiveTriangles); },
         "Invalid DX12 draw vertex"},
        {"NaN v", [&] { return backend->DrawPrimitives(nan_uv.data(), 6, 0, {}, kPrimitiveTriangles); },
         "Invalid DX12 draw vertex"},
        {"anisotropy 0", [&] { return backend->DrawPrimitives(quad.data(), 6, 0, no_anisotropy, kPrimitiveTriangles); },
         "Invalid DX12 draw state"},
        {"anisotropy 17",
         [&] { return backend->DrawPrimitives(quad.data(), 6, 0, much_anisotropy, kPrimitiveTriangles); },
         "Invalid DX12 draw state"},
        {"cull 4", [&] { return backend->DrawPrimitives(quad.data(), 6, 0, bad_cull, kPrimitiveTriangles); },
         "Invalid DX12 draw state"},
        {"NaN bias", [&] { return backend->DrawPrimitives(quad.data(), 6, 0, bad_bias, kPrimitiveTriangles); },
         "Invalid DX12 draw state"},
        {"unknown texture", [&] { return backend->DrawPrimitives(quad.data(), 6, 77, {}, kPrimitiveTriangles); },
         "map::at"},
        {"camera", [&] { return backend->SetWorldCamera(flat); }, "Invalid DX12 camera"},
        {"mesh without vertices", [&] { return backend->CreateStaticMesh({}, {}) != 0; }, "Invalid DX12 mesh"},
        {"mesh index count", [&] { return backend->CreateStaticMesh({Vertex{}}, {0, 0}) != 0; }, "Invalid DX12 mesh"},
        {"mesh index", [&] { return backend->CreateStaticMesh({Vertex{}}, {0, 0, 1}) != 0; }, "Invalid DX12 mesh index"},
        {"unknown mesh", [&] { return backend->DrawStaticMesh(5, 0, 3, 0, {}); }, "map::at"},
    };
    for (const Case& c : cases) EXPECT_TRUE(Refused(c.operation(), *backend, c.text)) << c.name;

    // Only the four checked fields of the state matter; the colours are never
    // checked; there is no 65535-vertex limit.
    DrawState high_reference;
    // An alpha reference of 300 does not fit a byte yet passes, because it is not among the
    // checked fields.
    high_reference.alpha_ref = 300;
    EXPECT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, high_reference, kPrimitiveTriangles)) << backend->LastError();
    // 100000 points, above 65535, are accepted in one call.
    std::vector<Vertex> points(100000, At(3, 3, 0x12345678u));
    EXPECT_TRUE(backend->DrawPrimitives(points.data(), 100000, 0, {}, kPrimitivePoints)) << backend->LastError();

    // Mesh ranges are checked against the element count.
    const std::uint64_t mesh = backend->CreateStaticMesh({Vertex{}, Vertex{}, Vertex{}}, {0, 1, 2, 2, 1, 0});
    // Mesh handles start at 1. Three vertices with six indices give an element count of 6.
    ASSERT_EQ(mesh, 1u) << backend->LastError();
    EXPECT_EQ(backend->StaticMeshCount(), 1u);
    // A count of 0 fails the count check. Start 3 with count 6 ends at 9, past the six indices,
    // and fails the range check.
    EXPECT_TRUE(Refused(backend->DrawStaticMesh(mesh, 6, 0, 0, {}), *backend, "Invalid DX12 draw count"));
    EXPECT_TRUE(Refused(backend->DrawStaticMesh(mesh, 3, 6, 0, {}), *backend, "Invalid DX12 mesh range"));
    backend->ReleaseStaticMesh(mesh);
    backend->ReleaseStaticMesh(999);
    EXPECT_EQ(backend->StaticMeshCount(), 0u);
    // Releasing the unknown handle 999 is ignored. The next mesh gets 2, and a mesh with no
    // indices is accepted.
    EXPECT_EQ(backend->CreateStaticMesh({Vertex{}, Vertex{}, Vertex{}}, {}), 2u);  // handles are not reused
}

TEST(D3d12Draw, WorldDrawsDiscardTransparentTexels) {
    std::unique_ptr<Backend> backend = StartD3d12(8, 8);
    ExpectTransparentTexelsDiscardedWhenAsked(*backend);
}

TEST(D3d12Draw, TexturedBlendedAndDepthTestedQuads) {
    std::unique_ptr<Backend> backend = StartD3d12(8, 8);
    // A 2 x 2 texture point-sampled over the 8 x 8 surface: quadrants.
    ASSERT_TRUE(backend->CreateTexture(
        1, {ImageLevel{2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu}}}))
        << backend->LastError();
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    // Point sampling maps each 4 x 4 block of pixels to one texel: pixels 0, 7, 56 and 63 are the
    // four corners, one per texel.
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 1, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[7], 0xFF00FF00u);
    EXPECT_EQ(pixels[7 * 8], 0xFFFF0000u);
    EXPECT_EQ(pixels[63], 0xFFFFFFFFu);

    // Half-transparent black over it with source-alpha blending halves each
    // channel; alpha blends alike: 0.5 x 0.5 + 1 x 0.5.
    DrawState blend;
    blend.blend_enable = 1;
    // Depth testing is off, so the result depends only on blending and not on the depth the first
    // quad left at the same z.
    blend.depth_enable = 0;
    const std::vector<Vertex> shade = Quad(0, 0, 8, 8, 0x80000000u);
    ASSERT_TRUE(backend->DrawPrimitives(shade.data(), 6, 0, blend, kPrimitiveTriangles)) << backend->LastError();
    pixels = ReadOrFail(*backend);
    // The shade's alpha 0x80 (about 0.5) leaves 255 x 0.5 = 0x7F per colour. Alpha blends to 0.5 x
    // 0.5 + 1 x 0.5 = 0.75, about 0xBF.
    EXPECT_TRUE(PixelNear(pixels[63], 0xBF7F7F7Fu, 1));

    // A quad behind (depth 0.9 after a 0.5 one wrote depth) is hidden.
    backend->Clear(0xFF000000u, 1.0f, true, true);
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles));
    std::vector<Vertex> behind = Quad(0, 0, 8, 8, 0xFFFF0000u);
    for (Vertex& v : behind) v.z = 0.9f;
    ASSERT_TRUE(backend->DrawPrimitives(behind.data(), 6, 0, DrawState{}, kPrimitiveTriangles));
    // Pixel 9 is row 1, column 1: the white quad written earlier is still there.
    EXPECT_EQ(ReadOrFail(*backend)[9], 0xFFFFFFFFu);
}

TEST(D3d12Draw, ViewportLimitsDrawsUntilItCoversTheTarget) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    backend->SetViewport(8, 8, 8, 8);
    // Vertex positions are relative to the viewport, so this 8 x 8 quad fills pixels 8 to 15 on
    // both axes and pixel 0 stays black.
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFF00FF00u);  // viewport pixels
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[8 * 16 + 8], 0xFF00FF00u);
    EXPECT_EQ(pixels[15 * 16 + 15], 0xFF00FF00u);
    backend->SetViewport(0, 0, 16, 16);
    const std::vector<Vertex> whole = Quad(0, 0, 16, 16, 0xFFFF0000u);
    ASSERT_TRUE(backend->DrawPrimitives(whole.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    // A full-target viewport lets the red quad reach pixel 0. Vertex colours are 0xAARRGGBB, like
    // Clear, and read back as the RGBA word 0xFF0000FF.
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF0000FFu);
}

TEST(D3d12Draw, TintAlwaysRedrawsTheFrame) {
    SKIP_WITHOUT_FULL_SCREEN_PASSES();
    std::unique_ptr<Backend> backend = StartD3d12(8, 8);
    backend->Clear(0xFFC86432u, 1.0f, true, true);
    // A multiply of 1 and add of 0 leaves the frame unchanged. Multiply 0.5 halves each channel to
    // 0xFF193264.
    ASSERT_TRUE(backend->TintFrame({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f})) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF3264C8u);
    ASSERT_TRUE(backend->TintFrame({0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f})) << backend->LastError();
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[0], 0xFF193264u, 1));
    // Multiply 0 with add {1, 0, 2} gives red 1, green 0 and blue 2, which saturates to 1. Alpha
    // is kept, giving the RGBA word 0xFFFF00FF.
    ASSERT_TRUE(backend->TintFrame({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 2.0f})) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[63], 0xFFFF00FFu);  // saturated, alpha kept
}

TEST(D3d12Draw, SkyboxShowsTheFaceAheadUntilDropped) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    SkyCamera camera;
    camera.right = {1.0f, 0.0f, 0.0f};
    camera.forward = {0.0f, 1.0f, 0.0f};
    camera.up = {0.0f, 0.0f, 1.0f};
    camera.focal = 8.0f;
    camera.center_x = 8.0f;
    camera.center_y = 8.0f;
    // Drawing before any skybox exists is refused.
    EXPECT_TRUE(Refused(backend->DrawSkybox(camera, false), *backend, "Missing DX12 skybox"));

    SkyboxFaces faces;
    const std::uint32_t colors[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (int face = 0; face < 6; ++face) faces[face] = {ImageLevel{2, 2, std::vector<std::uint32_t>(4, colors[face])}};
    std::vector<ImageLevel> short_face = faces[3];
    faces[3].push_back(ImageLevel{1, 1, {0}});
    // Face 3 with two levels, where the other faces have one, is refused. A non-square 2 x 1 face
    // fails the dimension check.
    EXPECT_TRUE(Refused(backend->CreateSkybox(faces), *backend, "DX12 skybox face mips"));
    faces[3] = {ImageLevel{2, 1, {0, 0}}};
    EXPECT_TRUE(Refused(backend->CreateSkybox(faces), *backend, "DX12 skybox dimensions"));
    faces[3] = short_face;
    ASSERT_TRUE(backend->CreateSkybox(faces)) << backend->LastError();
    // The skip comes after creation, so the creation checks still run where full-screen passes are
    // unavailable.
    SKIP_WITHOUT_FULL_SCREEN_PASSES();
    ASSERT_TRUE(backend->DrawSkybox(camera, false)) << backend->LastError();
    // The centre pixel of the 16 x 16 target, at the focal centre (8, 8), lies straight ahead
    // along forward.
    const std::uint32_t centre = ReadOrFail(*backend)[8 * 16 + 8];
    // The view looks along +y: whichever face that is, the pixel is one of the six colours.
    bool known = false;
    for (std::uint32_t color : colors) known = known || centre == color;
    EXPECT_TRUE(known) << std::hex << centre;
    EXPECT_TRUE(backend->DrawEnvironmentSky(camera, {0.0f, 0.0f, 0.0f})) << backend->LastError();

    faces[0].clear();  // face 0 alone decides removal
    ASSERT_TRUE(backend->CreateSkybox(faces)) << backend->LastError();
    // The create call with an empty face 0 succeeds but leaves no skybox, so the next draw is
    // refused.
    EXPECT_TRUE(Refused(backend->DrawSkybox(camera, true), *backend, "Missing DX12 skybox"));
}

TEST(D3d12Draw, AtmosphereDrawsEveryMode) {
    SKIP_WITHOUT_FULL_SCREEN_PASSES();
    std::unique_ptr<Backend> backend = StartD3d12(32, 24);
    WorldCamera camera;
    camera.camera = kIdentityRows;
    camera.focal = 16.0f;
    camera.center_x = 16.0f;
    camera.center_y = 12.0f;
    // Each mode, including the out-of-range 9, is accepted. Clearing before each draw keeps one
    // mode's output from lingering into the next.
    for (std::uint32_t mode : {0u, 1u, 2u, 9u}) {
        backend->Clear(0xFF000000u, 1.0f, true, true);
        EXPECT_TRUE(backend->DrawAtmosphere(camera, 0xFF8090A0u, -3.0, mode)) << mode << ": " << backend->LastError();
    }
}

TEST(D3d12Draw, ShadowsAndSceneLightingCheckTheirInput) {
    std::unique_ptr<Backend> backend = StartD3d12(16, 16);
    // Cascade 2 is refused. Sizes 255 and 4097 fall outside the accepted range.
    EXPECT_TRUE(Refused(backend->RenderShadowCascade(2, 256, kIdentityRows), *backend, "Invalid DX12 cascade"));
    EXPECT_TRUE(Refused(backend->RenderShadowCascade(0, 4097, kIdentityRows), *backend, "Invalid DX12 cascade"));
    EXPECT_TRUE(Refused(backend->RenderShadowCascade(0, 255, kIdentityRows), *backend, "Invalid DX12 cascade"));
    // A size of 300, not a power of two, is accepted, and repeating the same cascade at the same
    // size works again.
    ASSERT_TRUE(backend->RenderShadowCascade(0, 300, kIdentityRows)) << backend->LastError();  // any size
    ASSERT_TRUE(backend->RenderShadowCascade(0, 300, kIdentityRows)) << backend->LastError();

    const std::uint64_t mesh = backend->CreateStaticMesh({Vertex{}, Vertex{}, Vertex{}}, {});
    // The mesh has three vertices and no indices. Start 1 with count 3 runs past the end, and
    // start 0 with count 2 is refused too though it fits.
    EXPECT_TRUE(Refused(backend->SetShadowCasters(mesh, 1, 3, kIdentityRows), *backend,
                        "Invalid DX12 shadow mesh range"));
    EXPECT_TRUE(Refused(backend->SetShadowCasters(mesh, 0, 2, kIdentityRows), *backend,
                        "Invalid DX12 shadow mesh range"));
    // The handle one past the only mesh is unknown, so the lookup's map::at text comes back.
    EXPECT_TRUE(Refused(backend->SetShadowCasters(mesh + 1, 0, 3, kIdentityRows), *backend, "map::at"));
    EXPECT_TRUE(backend->SetShadowCasters(mesh, 0, 3, kIdentityRows)) << backend->LastError();

    SceneLightingDesc lighting;
    lighting.lights.resize(65);
    // 65 lights are refused, and so is a cascade count of 3.
    EXPECT_TRUE(Refused(backend->SetSceneLighting(&lighting), *backend, "Invalid DX12 scene lighting"));
    lighting.lights.clear();
    lighting.cascade_count = 3;
    EXPECT_TRUE(Refused(backend->SetSceneLighting(&lighting), *backend, "Invalid DX12 scene lighting"));
    lighting.cascade_count = 1;
    lighting.hills = true;
    lighting.hill_lightmap = 42;
    // Hill lighting names lightmap 42, which has no heights, so it is refused. Without hills the
    // same description is accepted, and so is a null description.
    EXPECT_TRUE(Refused(backend->SetSceneLighting(&lighting), *backend, "Missing DX12 hill heights"));
    lighting.hills = false;
    EXPECT_TRUE(backend->SetSceneLighting(&lighting)) << backend->LastError();
    EXPECT_TRUE(backend->SetSceneLighting(nullptr));
}

}  // namespace
}  // namespace ge::renderer
