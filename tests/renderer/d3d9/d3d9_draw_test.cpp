// The Direct3D 9Ex backend's drawing, read back and compared with references
// worked out on the CPU (a tolerance of one step per channel covers the
// rasteriser's rounding of products).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "renderer/d3d9/d3d9_backend.h"
#include "renderer/d3d9/d3d9_test_support.h"

namespace ge::renderer {
namespace {

using test::ExpectTransparentTexelsDiscardedWhenAsked;
using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::StartD3d9;

// Packs the channels with red in the low byte, the layout of the read-back: Rgba(0x80, 0x40, 0x20)
// is 0xFF204080.
std::uint32_t Rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

// Index 0 is red and index 3 is alpha.
std::uint32_t Channel(std::uint32_t pixel, int index) {
    return (pixel >> (8 * index)) & 0xFFu;
}

// Each of the 4 x 4 texels covers an 8 x 8 block of the 32 x 32 target, so pixel (x, y) samples
// texel (x / 8, y / 8). The colour channels are the texel times the diffuse 128 / 255 and alpha is
// the texel's own. Texel 5 is Rgba(80, 175, 185, 205), so its red becomes 80 x 128 / 255 = 40.2,
// which rounds to 40.
TEST(D3d9Draw, TexturedQuadMatchesAPointSampledReference) {
    std::unique_ptr<Backend> backend = StartD3d9(32, 32);
    ImageLevel texture{4, 4, {}};
    for (std::uint32_t i = 0; i < 16; ++i)
        texture.pixels.push_back(Rgba(i * 16, 255 - i * 16, (i * 37) % 256, 200 + i));
    ASSERT_TRUE(backend->CreateTexture(3, {texture})) << backend->LastError();

    const std::vector<Vertex> quad = Quad(0, 0, 32, 32, 0xFF808080u);  // diffuse half grey, opaque
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 3, DrawState{}, kPrimitiveTriangles)) << backend->LastError();
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // Every third pixel in each direction is checked, which reaches every 8 x 8 block.
    for (std::uint32_t y = 0; y < 32; y += 3) {
        for (std::uint32_t x = 0; x < 32; x += 3) {
            const std::uint32_t texel = texture.pixels[(y / 8) * 4 + x / 8];
            const auto modulated = [&](int channel) {
                return static_cast<std::uint32_t>(std::lround(Channel(texel, channel) * 128.0 / 255.0));
            };
            const std::uint32_t expected = Rgba(modulated(0), modulated(1), modulated(2), Channel(texel, 3));
            ASSERT_TRUE(PixelNear(pixels[y * 32 + x], expected, 1)) << x << "," << y;
        }
    }
}

// The fixture's shade table has 128 rows of 256 entries, where row r at index i is Rgba(i, 2r, 255
// - i), and a 2 x 2 lightmap on row 10. A drawn colour therefore gives away both the index (red)
// and the row (green).
class D3d9PaletteDraw : public testing::Test {
protected:
    void SetUp() override {
        backend_ = StartD3d9(8, 8);
        // Shade row r of index i: (i, 2r, 255 - i).
        shades_.resize(256 * 128);
        for (std::uint32_t row = 0; row < 128; ++row) {
            for (std::uint32_t index = 0; index < 256; ++index)
                shades_[row * 256 + index] = Rgba(index, 2 * row, 255 - index);
        }
        // The table holds 256 x 128 words, the size SetPaletteShades accepts here; the backend
        // test shows 100 words are refused.
        ASSERT_TRUE(backend_->SetPaletteShades(shades_)) << backend_->LastError();
        LightmapDesc lightmap;
        lightmap.width = 2;
        lightmap.height = 2;
        lightmap.texels.assign(4, 10 << 16);  // shade row 10 everywhere
        lightmap_ = backend_->CreateLightmap(lightmap);
        // CreateLightmap returns 0 on failure, so a zero handle stops the fixture before any draw.
        ASSERT_NE(lightmap_, 0u) << backend_->LastError();
    }

    // Shade(10, 7) is Rgba(7, 20, 248).
    std::uint32_t Shade(std::uint32_t row, std::uint32_t index) const { return shades_[row * 256 + index]; }

    std::unique_ptr<Backend> backend_;
    std::vector<std::uint32_t> shades_;
    std::uint64_t lightmap_ = 0;
};

// The 16 indices 3, 7, ..., 63 on a 4 x 4 texture over 8 x 8 pixels give each index a 2 x 2 block,
// so with the lightmap on row 10 pixel (x, y) must be Shade(10, indices[(y / 2) * 4 + x / 2]).
TEST_F(D3d9PaletteDraw, IndicesAreShadedByTheLightmapRow) {
    IndexedImageLevel level{4, 4, {}};
    for (std::uint8_t i = 0; i < 16; ++i) level.indices.push_back(static_cast<std::uint8_t>(3 + 4 * i));
    ASSERT_TRUE(backend_->CreateIndexedTexture(7, {level})) << backend_->LastError();

    DrawState state;
    state.lightmap = lightmap_;
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 7, state, kPrimitiveTriangles)) << backend_->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend_);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const std::uint32_t index = level.indices[(y / 2) * 4 + x / 2];
            ASSERT_TRUE(PixelNear(pixels[y * 8 + x], Shade(10, index), 1)) << x << "," << y;
        }
    }

    state.use_lightmap = 0;  // the full-brightness row 32
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 7, state, kPrimitiveTriangles)) << backend_->LastError();
    pixels = ReadOrFail(*backend_);
    // With use_lightmap 0 the first pixel must be Shade(32, 3) = Rgba(3, 64, 252) and the last
    // Shade(32, 63) = Rgba(63, 64, 192).
    EXPECT_TRUE(PixelNear(pixels[0], Shade(32, level.indices[0]), 1));
    EXPECT_TRUE(PixelNear(pixels[63], Shade(32, level.indices[15]), 1));
}

// Each case sets the mip switch, the LOD bias and max_mip, and reads which level's indices land on
// the four pixels; because every level uses its own index range, any wrong level choice shows up
// in the red channel.
TEST_F(D3d9PaletteDraw, ExplicitMipLevelsAreChosenFromTheFootprint) {
    // Three levels whose indices tell them apart.
    const std::vector<IndexedImageLevel> chain{
        {4, 4, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {2, 2, {100, 101, 102, 103}},
        {1, 1, {200}},
    };
    ASSERT_TRUE(backend_->CreateIndexedTexture(8, chain)) << backend_->LastError();

    // The whole 4 x 4 texture on 2 x 2 pixels: two texels per pixel, level 1;
    // a bias of 0.5 keeps the requested level (1.5) clear of a level boundary.
    const std::vector<Vertex> quad = Quad(0, 0, 2, 2, 0xFFFFFFFFu);
    // max_mip caps detail: a value of 1 forbids level 0, as the case with bias -1.5 shows.
    struct Case {
        std::uint8_t mip_enabled;
        float lod_bias;
        std::uint32_t max_mip;
        std::uint8_t expected[4];  // pixels (0,0), (1,0), (0,1), (1,1)
    };
    const Case cases[] = {
        {1, 0.5f, 0, {100, 101, 102, 103}},
        {1, 1.5f, 0, {200, 200, 200, 200}},  // 2.5 clamps to the last level
        {1, 3.5f, 0, {200, 200, 200, 200}},
        {1, -1.5f, 0, {15, 17, 23, 25}},      // level 0: texels (1,1), (3,1), (1,3), (3,3)
        {1, -1.5f, 1, {100, 101, 102, 103}},  // max_mip 1 is the most detailed level allowed
        {0, 0.5f, 0, {15, 17, 23, 25}},       // mips off: level 0
    };
    // A fresh DrawState per case keeps settings from carrying over, and the clear before each draw
    // keeps an earlier case's pixels out of the check.
    for (const Case& c : cases) {
        DrawState state;
        state.lightmap = lightmap_;
        state.mip_enabled = c.mip_enabled;
        state.lod_bias = c.lod_bias;
        state.max_mip = c.max_mip;
        backend_->Clear(0xFF000000u, 1.0f, true, true);
        ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 8, state, kPrimitiveTriangles)) << backend_->LastError();
        const std::vector<std::uint32_t> pixels = ReadOrFail(*backend_);
        // In the 8-wide target, words 0, 1, 8 and 9 are pixels (0,0), (1,0), (0,1) and (1,1).
        const std::uint32_t at[4] = {pixels[0], pixels[1], pixels[8], pixels[9]};
        for (int i = 0; i < 4; ++i) {
            // Level 0 sampled at the centre of pixel (1, 0) lands on texel (3, 1), whose index is
            // 10 + 1 x 4 + 3 = 17, shaded by lightmap row 10.
            EXPECT_TRUE(PixelNear(at[i], Shade(10, c.expected[i]), 1))
                << "bias " << c.lod_bias << " max " << c.max_mip << " mips " << int{c.mip_enabled} << " pixel " << i;
        }
    }
}

// Hands the backend to the shared check for discarding transparent texels.
TEST(D3d9Draw, WorldDrawsDiscardTransparentTexels) {
    std::unique_ptr<Backend> backend = StartD3d9(8, 8);
    ExpectTransparentTexelsDiscardedWhenAsked(*backend);
}

// Word 5 is pixel (1, 1) of the 4 x 4 target; the diffuse 0x40 plus the specular 0x20 gives the
// expected 0x60 in each channel.
TEST(D3d9Draw, SpecularFogAndTheTextureFactor) {
    std::unique_ptr<Backend> backend = StartD3d9(4, 4);
    std::vector<Vertex> quad = Quad(0, 0, 4, 4, 0xFF404040u, 0, 0, 1, 1, 0xFF202020u);

    DrawState specular;
    specular.specular_on = 1;
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, specular, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[5], Rgba(0x60, 0x60, 0x60), 1));

    // Per-vertex fog: specular alpha 0 is full fog colour.
    for (Vertex& vertex : quad) vertex.specular = 0x00000000u;
    DrawState fog;
    fog.fog_mode = kFogPerVertex;
    // The fog colour is given high byte first like Clear, so 0x00FF8000 means red FF, green 80,
    // blue 00, which reads back as Rgba(0xFF, 0x80, 0x00).
    fog.fog_color = 0x00FF8000u;
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, fog, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[5], Rgba(0xFF, 0x80, 0x00), 1));

    // The texture factor as argument 1 of a select.
    DrawState factor;
    factor.color_op = kOpSelectArg1;
    factor.color_arg1 = kArgTextureFactor;
    // The factor 0xFF123456 in the same order reads back as red 0x12, green 0x34, blue 0x56, and
    // the diffuse colour of the quad plays no part.
    factor.texture_factor = 0xFF123456u;
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, factor, kPrimitiveTriangles)) << backend->LastError();
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[5], Rgba(0x12, 0x34, 0x56), 1));
}

// After aspect mode 1 the target is 64 x 36. The 64 x 48 interface quad is then fitted into 36 x 4
// / 3 = 48 columns, centred as (64 - 48) / 2 = 8, so columns 0..7 and 56..63 stay black.
TEST(D3d9Draw, WidescreenInterfaceIsPillarboxedAndWorldDrawsSpareTheRetainedRectangle) {
    std::unique_ptr<Backend> backend = StartD3d9(64, 48);
    ASSERT_TRUE(backend->SetAspectMode(1)) << backend->LastError();  // 64 x 36 target
    const std::vector<Vertex> quad = Quad(0, 0, 64, 48, 0xFFFF0000u);
    DrawState flat;
    flat.color_op = kOpSelectArg1;
    flat.color_arg1 = kArgDiffuse;
    // The diffuse 0xFFFF0000 is red in Clear's order and reads back as 0xFF0000FF.
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, flat, kPrimitiveTriangles)) << backend->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[10 * 64 + 4], 0xFF000000u);   // pillar bar (interface columns 8..55)
    EXPECT_EQ(pixels[10 * 64 + 10], 0xFF0000FFu);  // red
    EXPECT_EQ(pixels[10 * 64 + 60], 0xFF000000u);

    backend->Clear(0xFF000000u, 1.0f, true, true);
    DrawState world = flat;
    world.widescreen_world = 1;
    // The retained rectangle starts at 0.5 of the 36 target rows, which is row 18: row 17 is drawn
    // red and row 18 stays black inside columns 8..55, while column 2 outside it is red at every
    // height.
    world.protected_top = 0.5f;  // keep columns 8..55 from row 18 down
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, world, kPrimitiveTriangles)) << backend->LastError();
    pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[5 * 64 + 32], 0xFF0000FFu);
    EXPECT_EQ(pixels[30 * 64 + 2], 0xFF0000FFu);
    EXPECT_EQ(pixels[30 * 64 + 32], 0xFF000000u);
    EXPECT_EQ(pixels[17 * 64 + 32], 0xFF0000FFu);
    EXPECT_EQ(pixels[18 * 64 + 32], 0xFF000000u);
}

// The checks expect the clipped triangle to be green at column 32 from row 30 up to row 0, and
// black below it at row 50 and outside its edges at column 5.
TEST(D3d9Draw, StaticMeshIsClippedAtTheNearPlaneAndTheTopEdge) {
    std::unique_ptr<Backend> backend = StartD3d9(64, 64);
    Vertex a;  // behind the near plane and above the view
    a.x = 0.0f;
    a.y = 0.5f;
    a.z = 2.0f;
    Vertex b = a;
    b.x = -2.0f;
    b.y = 8.0f;
    b.z = -1.0f;
    Vertex c = b;
    c.x = 2.0f;
    for (Vertex* vertex : {&a, &b, &c}) vertex->diffuse = 0xFF00FF00u;
    const std::uint64_t mesh = backend->CreateStaticMesh({a, b, c}, {});
    ASSERT_NE(mesh, 0u) << backend->LastError();

    WorldCamera camera;
    // The camera rows form the identity matrix with no translation.
    camera.camera = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}};
    camera.focal = 64.0f;
    camera.center_x = 32.0f;
    camera.center_y = 32.0f;
    camera.near_plane = 1.0f;
    ASSERT_TRUE(backend->SetWorldCamera(camera));
    ASSERT_TRUE(backend->DrawStaticMesh(mesh, 0, 3, 0, DrawState{})) << backend->LastError();
    // B and C project to (16, 40) and (48, 40); the cut edges run up past the top.
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[30 * 64 + 32], 0xFF00FF00u);
    EXPECT_EQ(pixels[0 * 64 + 32], 0xFF00FF00u);
    EXPECT_EQ(pixels[50 * 64 + 32], 0xFF000000u);
    EXPECT_EQ(pixels[30 * 64 + 5], 0xFF000000u);

    // Wholly behind the camera: drawn as nothing, successfully.
    Vertex behind = a;
    // Three copies of A, which lies on the wrong side of the near plane, leave nothing to draw;
    // the call must still return true and keep the black clear.
    const std::uint64_t hidden = backend->CreateStaticMesh({behind, behind, behind}, {0, 1, 2});
    backend->Clear(0xFF000000u, 1.0f, true, true);
    ASSERT_TRUE(backend->DrawStaticMesh(hidden, 0, 3, 0, DrawState{})) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[30 * 64 + 32], 0xFF000000u);
}

TEST(D3d9Draw, TintFrameScalesAndOffsetsEveryPixel) {
    std::unique_ptr<Backend> backend = StartD3d9(16, 8);
    backend->Clear(0xFF804020u, 1.0f, true, true);
    // A scale of 1 with offset 0 must reproduce the cleared colour exactly, not only within one
    // step.
    ASSERT_TRUE(backend->TintFrame({1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f})) << backend->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[0], Rgba(0x80, 0x40, 0x20));  // identity: copied and redrawn unchanged
    EXPECT_EQ(pixels.back(), Rgba(0x80, 0x40, 0x20));

    // red 128 / 255 x 0.5 + 0.25 = 0.501 -> 128; green 64 -> 32; blue 32 -> 16.
    ASSERT_TRUE(backend->TintFrame({0.5f, 0.5f, 0.5f}, {0.25f, 0.0f, 0.0f})) << backend->LastError();
    pixels = ReadOrFail(*backend);
    EXPECT_TRUE(PixelNear(pixels[0], Rgba(128, 32, 16), 1));
    EXPECT_TRUE(PixelNear(pixels.back(), Rgba(128, 32, 16), 1));

    // Offset 1 on top of scale 1 goes past 1 in every channel, so each channel is clamped to 255.
    ASSERT_TRUE(backend->TintFrame({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f})) << backend->LastError();
    EXPECT_EQ(ReadOrFail(*backend)[7], 0xFFFFFFFFu);  // saturated

    // After a resize the scratch copy follows the new size.
    ASSERT_TRUE(backend->ResizeTarget(20, 10));
    backend->Clear(0xFF404040u, 1.0f, true, true);
    // 0x40 x 2 is 0x80; word 199 is the last of the 20 x 10 = 200 words, so it lies in the part
    // that only the new size has.
    ASSERT_TRUE(backend->TintFrame({2.0f, 2.0f, 2.0f}, {0.0f, 0.0f, 0.0f})) << backend->LastError();
    EXPECT_TRUE(PixelNear(ReadOrFail(*backend)[199], Rgba(0x80, 0x80, 0x80), 1));
}

// Every refused draw must return false with its own text. The six-vertex mesh refuses both a count
// of 4 and a range that runs past its end, and kind 3 is refused outright.
TEST(D3d9Draw, RefusedDrawsNameTheirReason) {
    std::unique_ptr<Backend> backend = StartD3d9(8, 8);
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    Vertex vertex;
    const std::uint64_t mesh = backend->CreateStaticMesh({vertex, vertex, vertex, vertex, vertex, vertex}, {});
    DrawState palette;
    // Lightmap 99 was never created, so this draw is refused with "map::at" even though key 0 is
    // otherwise accepted.
    palette.lightmap = 99;

    struct Case {
        const char* name;
        std::function<bool()> draw;
        const char* text;
    };
    const Case cases[] = {
        {"unknown texture", [&] { return backend->DrawPrimitives(quad.data(), 6, 555, DrawState{}, 4); }, "map::at"},
        {"indexed key space", [&] { return backend->DrawPrimitives(quad.data(), 6, 0, palette, 4); }, "map::at"},
        {"kind 3", [&] { return backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, 3); },
         "primitive vertex count"},
        {"partial triangle", [&] { return backend->DrawPrimitives(quad.data(), 4, 0, DrawState{}, 4); },
         "primitive vertex count"},
        {"mesh count 4", [&] { return backend->DrawStaticMesh(mesh, 0, 4, 0, DrawState{}); }, "Invalid mesh range"},
        {"mesh range", [&] { return backend->DrawStaticMesh(mesh, 3, 6, 0, DrawState{}); }, "Invalid mesh range"},
        {"unknown mesh", [&] { return backend->DrawStaticMesh(mesh + 1, 0, 3, 0, DrawState{}); }, "map::at"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.draw()) << c.name;
        EXPECT_STREQ(backend->LastError(), c.text) << c.name;
    }
    // A zero vertex count returns true even with key 555, which the list above refuses when six
    // vertices are given.
    EXPECT_TRUE(backend->DrawPrimitives(quad.data(), 0, 555, DrawState{}, 4));  // nothing to draw
    EXPECT_EQ(ReadOrFail(*backend)[0], 0xFF000000u);                            // nothing was drawn
}

}  // namespace
}  // namespace ge::renderer
