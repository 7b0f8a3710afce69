// Textures and the palette path of the Direct3D 11 backend: upload checks,
// key spaces, mutable images, lightmaps, and palette-lit quads against a CPU
// reference of the shade-row rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_test_support.h"

namespace ge::renderer {
namespace {

using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::Refused;
using test::StartD3d11;

// Shade table colour of palette index i in row r: red i, green 2r, blue 255 - i.
std::uint32_t ShadeColour(std::uint32_t index, std::uint32_t row) {
    // Packs index into the low byte, 2 × row into the next and 255 − index into the third, with
    // alpha 0xFF. For example, index 3 and row 32 give 0xFFFC4003. Rows stay at or below 127, so 2
    // × row never spills past its byte.
    return index | (2 * row) << 8 | (255 - index) << 16 | 0xFF000000u;
}

// Lays out 128 rows of 256 colours with the index running fastest, so entry row × 256 + index
// holds ShadeColour(index, row). That is 32768 entries, one more than the 32767 the upload test
// expects to be refused.
std::vector<std::uint32_t> ShadeTable() {
    std::vector<std::uint32_t> table;
    for (std::uint32_t row = 0; row < 128; ++row) {
        for (std::uint32_t index = 0; index < 256; ++index) table.push_back(ShadeColour(index, row));
    }
    return table;
}

// The shade row of texel (tx, ty) of a w x h level in a cell with corner
// values l00 (c), l10 (c + (1, 0)), l01 (c + (0, 1)), l11 (c + (1, 1)): the
// lightmap's y runs against the texture's v, and the value steps per texel.
std::uint32_t ShadeRow(std::int32_t l00, std::int32_t l10, std::int32_t l01, std::int32_t l11, std::int32_t tx,
                       std::int32_t ty, std::uint32_t w, std::uint32_t h) {
    // Gives the position of the highest set bit, so 4 gives 2 and 8 gives 3, while both 0 and 1
    // give 0.
    const auto log2 = [](std::uint32_t v) {
        int bit = 0;
        while ((v >> (bit + 1)) != 0) ++bit;
        return bit;
    };
    // A 1 × 1 level takes the corner value l00 unchanged.
    std::int32_t value = l00;
    if (w > 1 || h > 1) {
        // Texel row 0 starts at l01, the corner at lightmap y + 1, and each row moves a 1/h step
        // toward l00. With the fixture's corners 10, 20, 30 and 40 (each << 16) and h = 4, left
        // works out to (30 − 5·ty) << 16 and right to (40 − 5·ty) << 16.
        const std::int32_t left = l01 + ((l00 - l01) >> log2(h)) * ty;
        const std::int32_t right = l11 + ((l10 - l11) >> log2(h)) * ty;
        // Continuing that example with w = 4, value = (30 − 5·ty + 2.5·tx) << 16. Texel (1, 0)
        // gives 32.5 << 16, which lands in row 32.
        value = left + ((right - left) >> log2(w)) * tx;
    }
    // Drops the 16 fraction bits and clamps the result to the 0..127 rows that ShadeTable holds.
    const std::int32_t row = value >> 16;
    return static_cast<std::uint32_t>(row < 0 ? 0 : row > 127 ? 127 : row);
}

// Texel i gets first + 7·i, wrapping modulo 256 through the cast, in row-major order. Indices(4,
// 4, 3) runs 3, 10, 17 … up to 108 at texel 15.
IndexedImageLevel Indices(std::uint32_t width, std::uint32_t height, std::uint8_t first) {
    IndexedImageLevel level{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) level.indices.push_back(static_cast<std::uint8_t>(first + 7 * i));
    return level;
}

// A quad over the logical pixels left..right, top..bottom showing one terrain
// cell (cx, cy) of a lightmap of width x height: its texture corner (u, v) =
// (0, 0) sits on lightmap vertex (cx, cy + 1), v running against the lightmap's y.
std::vector<Vertex> CellQuad(float left, float top, float right, float bottom, std::uint32_t cx, std::uint32_t cy,
                             std::uint32_t width, std::uint32_t height) {
    const auto light = [&](std::uint32_t x, std::uint32_t y) {
        // Turns a lightmap vertex into a 16-bit fraction of the lightmap's extent. On a 3-wide
        // lightmap, x = 1 gives 32767 and x = 2 gives 65535. u goes in the low half and v in the
        // high half.
        const auto u = static_cast<std::uint32_t>(65535u * x / (width - 1));
        const auto v = static_cast<std::uint32_t>(65535u * y / (height - 1));
        return u | v << 16;
    };
    std::vector<Vertex> quad = Quad(left, top, right, bottom, 0xFFFFFFFFu);
    // The six corners follow the two-triangle vertex order of Quad. The first vertex, at texture
    // (0, 0), gets vertex (cx, cy + 1).
    const std::uint32_t corners[6] = {light(cx, cy + 1),     light(cx + 1, cy + 1), light(cx, cy),
                                      light(cx + 1, cy + 1), light(cx + 1, cy),     light(cx, cy)};
    // The lightmap coordinate travels in each vertex's specular field.
    for (int i = 0; i < 6; ++i) quad[i].specular = corners[i];
    return quad;
}

// Both colour and alpha select only their first argument, and use_lightmap is left at its default.
// The first draw test expects lit output from exactly this state.
DrawState PaletteState(std::uint64_t lightmap) {
    DrawState state;
    state.lightmap = lightmap;
    state.color_op = kOpSelectArg1;
    state.alpha_op = kOpSelectArg1;
    return state;
}

// Refused checks that a call failed and left the given message in LastError.
TEST(D3d11Palette, UploadsAreCheckedAndKeySpacesAreSeparate) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    const ImageLevel white{2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFFu)};
    ASSERT_TRUE(backend->CreateTexture(5, {white}));
    // An empty level list is refused.
    EXPECT_TRUE(Refused(backend->CreateTexture(5, {}), *backend, "mip count (0x80070057)"));
    // A width of 4097 is refused.
    EXPECT_TRUE(Refused(backend->CreateTexture(5, {ImageLevel{4097, 1, std::vector<std::uint32_t>(4097)}}), *backend,
                        "texture dimensions (0x80070057)"));
    // A second 2 × 2 level is refused because it does not halve the first.
    EXPECT_TRUE(Refused(backend->CreateTexture(5, {white, ImageLevel{2, 2, std::vector<std::uint32_t>(4)}}), *backend,
                        "mip dimensions / data (0x80070057)"));
    EXPECT_EQ(backend->TextureCount(), 2u);  // the refusals kept the texture under 5

    ASSERT_TRUE(backend->CreateIndexedTexture(5, {Indices(4, 4, 1)})) << backend->LastError();
    EXPECT_EQ(backend->TextureCount(), 2u);  // the indexed key space is separate
    // Sixteen 1 × 1 levels are refused, as are two equal 4 × 4 levels in the next call.
    EXPECT_TRUE(Refused(backend->CreateIndexedTexture(6, std::vector<IndexedImageLevel>(16, Indices(1, 1, 0))),
                        *backend, "indexed mip dimensions (0x80070057)"));
    EXPECT_TRUE(Refused(backend->CreateIndexedTexture(6, {Indices(4, 4, 0), Indices(4, 4, 0)}), *backend,
                        "indexed mip chain (0x80070057)"));
    // Holds one entry fewer than the 128 × 256 that ShadeTable supplies.
    EXPECT_TRUE(Refused(backend->SetPaletteShades(std::vector<std::uint32_t>(32767)), *backend,
                        "palette shade table dimensions (0x80070057)"));

    ASSERT_TRUE(backend->CreateMutableImage(8, white));
    // Passes three texels for a 2 × 2 image.
    EXPECT_TRUE(Refused(backend->CreateMutableImage(8, ImageLevel{2, 2, {1, 2, 3}}), *backend,
                        "mutable image dimensions / data (0x80070057)"));
    // The mutable image under key 8 counts in the same total as ordinary textures.
    EXPECT_EQ(backend->TextureCount(), 3u);
    backend->ReleaseTexture(5);
    EXPECT_EQ(backend->TextureCount(), 2u);
    backend->ReleaseTexture(12345);  // unknown keys are ignored
    EXPECT_EQ(backend->TextureCount(), 2u);
}

// Each step draws a full-surface white quad with the default state and expects pixel 0 to equal
// the uploaded colour exactly. That shows the default draw passes the texel through.
TEST(D3d11Palette, MutableImagesAreReuploadedInPlaceOrReplaced) {
    std::unique_ptr<Backend> backend = StartD3d11(8, 8);
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    const auto shown = [&](std::uint64_t key) {
        EXPECT_TRUE(backend->DrawPrimitives(quad.data(), 6, key, DrawState{}, kPrimitiveTriangles))
            << backend->LastError();
        return ReadOrFail(*backend)[0];
    };
    ASSERT_TRUE(backend->CreateMutableImage(4, ImageLevel{2, 2, std::vector<std::uint32_t>(4, 0xFF0000FFu)}));
    EXPECT_EQ(shown(4), 0xFF0000FFu);
    ASSERT_TRUE(backend->CreateMutableImage(4, ImageLevel{2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00u)}));
    EXPECT_EQ(shown(4), 0xFF00FF00u);
    // A new size of 4 × 1 is accepted in place of the old 2 × 2.
    ASSERT_TRUE(backend->CreateMutableImage(4, ImageLevel{4, 1, std::vector<std::uint32_t>(4, 0xFFFF0000u)}));
    EXPECT_EQ(shown(4), 0xFFFF0000u);
    ASSERT_TRUE(backend->CreateTexture(4, {ImageLevel{1, 1, {0xFF00FFFFu}}}));
    ASSERT_TRUE(backend->CreateMutableImage(4, ImageLevel{1, 1, {0xFFFFFF00u}}));  // replaces the immutable texture
    EXPECT_EQ(shown(4), 0xFFFFFF00u);
}

TEST(D3d11Palette, LightmapsAreCheckedAndUpdated) {
    std::unique_ptr<Backend> backend = StartD3d11(8, 8);
    LightmapDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.texels = {1, 2, 3, 4};
    // Handles start at 1 and grow with each successful create; 0 signals failure.
    EXPECT_EQ(backend->CreateLightmap(desc), 1u) << backend->LastError();
    EXPECT_EQ(backend->CreateLightmap(desc), 2u) << backend->LastError();
    EXPECT_TRUE(backend->UpdateLightmap(1, {1, 2, 3, 4}));  // identical: nothing uploaded
    EXPECT_TRUE(backend->UpdateLightmap(1, {5, 6, 7, 8}));
    // A 3-texel update for a 2 × 2 lightmap fails, and so does an update to the unknown handle 9,
    // with the same message.
    EXPECT_TRUE(Refused(backend->UpdateLightmap(1, {5, 6, 7}), *backend, "lightmap update dimensions (0x80070057)"));
    EXPECT_TRUE(Refused(backend->UpdateLightmap(9, {5, 6, 7, 8}), *backend, "lightmap update dimensions (0x80070057)"));

    // A 1 × 5 lightmap is refused.
    LightmapDesc thin;
    thin.width = 1;
    thin.height = 5;
    thin.texels.resize(5);
    EXPECT_EQ(backend->CreateLightmap(thin), 0u);
    EXPECT_STREQ(backend->LastError(), "lightmap dimensions (0x80070057)");
    LightmapDesc materials = desc;
    // Key 77 has no indexed texture behind it.
    materials.materials = {77};
    materials.cells = {0};
    EXPECT_EQ(backend->CreateLightmap(materials), 0u);
    EXPECT_STREQ(backend->LastError(), "missing indexed terrain material (0x80070057)");
    // Material index 1 is out of range when only one material is listed.
    materials.cells = {1};
    EXPECT_EQ(backend->CreateLightmap(materials), 0u);
    EXPECT_STREQ(backend->LastError(), "terrain material grid dimensions or index (0x80070057)");
    EXPECT_EQ(backend->CreateLightmap(desc), 3u);  // failures consumed no handle

    // A 2 × 2 grid takes 8 values, two per vertex, for lightmap handle 1. Handle 9 does not exist,
    // so the next call is refused.
    EXPECT_TRUE(backend->CreateHillHeights(1, 2, 2, std::vector<float>(8, 0.5f))) << backend->LastError();
    EXPECT_TRUE(Refused(backend->CreateHillHeights(9, 2, 2, std::vector<float>(8)), *backend,
                        "hill height dimensions (0x80070057)"));
    // A width of 8193 is refused.
    EXPECT_TRUE(Refused(backend->CreateHillHeights(1, 8193, 2, std::vector<float>(8193 * 4)), *backend,
                        "hill height dimensions (0x80070057)"));
    std::vector<float> values(8);
    // A single NaN value is enough to refuse the whole set of heights.
    values[3] = NAN;
    EXPECT_TRUE(Refused(backend->CreateHillHeights(1, 2, 2, values), *backend, "hill height values (0x80070057)"));
    backend->ReleaseLightmap(1);
    // Once handle 1 is released it behaves like an unknown handle.
    EXPECT_TRUE(Refused(backend->UpdateLightmap(1, {5, 6, 7, 8}), *backend, "lightmap update dimensions (0x80070057)"));
}

class D3d11PaletteDraw : public testing::Test {
protected:
    void SetUp() override {
        backend_ = StartD3d11(16, 16);
        // The shade table is loaded before any palette draw. MissingResourcesAreRefused shows that
        // a backend without one refuses these draws.
        ASSERT_TRUE(backend_->SetPaletteShades(ShadeTable())) << backend_->LastError();
        ASSERT_TRUE(backend_->CreateIndexedTexture(1, {Indices(4, 4, 3)})) << backend_->LastError();
        LightmapDesc desc;
        desc.width = 2;
        desc.height = 2;
        // Rows 10, 20 (top: lightmap y 0) and 30, 40.
        desc.texels = {10 << 16, 20 << 16, 30 << 16, 40 << 16};
        // Stores the handle for PaletteState; a zero here means creation failed.
        lightmap_ = backend_->CreateLightmap(desc);
        ASSERT_NE(lightmap_, 0u) << backend_->LastError();
    }

    std::unique_ptr<Backend> backend_;
    std::uint64_t lightmap_ = 0;
};

TEST_F(D3d11PaletteDraw, IndicesAreShadedPerTexelFromTheLightmapCorners) {
    // The whole 2 × 2 lightmap is one cell, stretched over 16 × 16 pixels, so each of the 4 × 4
    // texels covers a 4 × 4 block of pixels.
    const std::vector<Vertex> quad = CellQuad(0, 0, 16, 16, 0, 0, 2, 2);
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 1, PaletteState(lightmap_), kPrimitiveTriangles))
        << backend_->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend_);
    const IndexedImageLevel indices = Indices(4, 4, 3);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const std::uint32_t tx = x / 4;
            const std::uint32_t ty = y / 4;
            // For pixel (5, 0), texel (1, 0) uses index 10 and shade row 32.
            const std::uint32_t row = ShadeRow(10 << 16, 20 << 16, 30 << 16, 40 << 16, tx, ty, 4, 4);
            ASSERT_EQ(pixels[y * 16 + x], ShadeColour(indices.indices[ty * 4 + tx], row)) << x << "," << y;
        }
    }

    // Without the lightmap's shade every texel takes row 32.
    DrawState unlit = PaletteState(lightmap_);
    unlit.use_lightmap = 0;
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 1, unlit, kPrimitiveTriangles)) << backend_->LastError();
    pixels = ReadOrFail(*backend_);
    EXPECT_EQ(pixels[0], ShadeColour(indices.indices[0], 32));
    EXPECT_EQ(pixels[15 * 16 + 15], ShadeColour(indices.indices[15], 32));
}

// With use_lightmap at 0, every texel uses row 32, so the expected colour is simply a bilinear mix
// of four fixed colours.
TEST_F(D3d11PaletteDraw, SmoothMagnificationMixesTheFourShadedTexels) {
    DrawState smooth = PaletteState(lightmap_);
    smooth.mag_linear = 1;
    smooth.use_lightmap = 0;
    const std::vector<Vertex> quad = CellQuad(0, 0, 16, 16, 0, 0, 2, 2);
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 1, smooth, kPrimitiveTriangles)) << backend_->LastError();
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend_);
    const IndexedImageLevel indices = Indices(4, 4, 3);
    // Pixel (5, 9): p = (5.5, 9.5) / 4 - 0.5 = (0.875, 1.875): texels (0..1, 1..2).
    const auto colour = [&](int tx, int ty) { return ShadeColour(indices.indices[ty * 4 + tx], 32); };
    std::uint32_t expected = 0;
    // Mixes each of the four 8-bit channels on its own, alpha included. The 0.125 and 0.875
    // weights are the fractions of 0.875 and 1.875, and the + 0.5 rounds to nearest.
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = [&](int tx, int ty) { return static_cast<double>((colour(tx, ty) >> shift) & 0xFFu); };
        const double top = c(0, 1) * 0.125 + c(1, 1) * 0.875;
        const double bottom = c(0, 2) * 0.125 + c(1, 2) * 0.875;
        expected |= static_cast<std::uint32_t>(top * 0.125 + bottom * 0.875 + 0.5) << shift;
    }
    // Allows one step of difference per channel.
    EXPECT_TRUE(PixelNear(pixels[9 * 16 + 5], expected, 1));
}

TEST_F(D3d11PaletteDraw, MinificationPicksTheLevelOfTheFootprint) {
    // A 16 x 16 index texture with its chain, drawn on 4 x 4 pixels: four
    // texels per pixel, so level 2 (4 x 4) is drawn.
    std::vector<IndexedImageLevel> chain;
    // Builds sides 16, 8, 4, 2 and 1, five levels whose first indices are 1, 41, 81, 121 and 161.
    // The loop ends when side halves to 0.
    for (std::uint32_t side = 16, first = 1; side >= 1; side /= 2, first += 40) {
        chain.push_back(Indices(side, side, static_cast<std::uint8_t>(first)));
    }
    ASSERT_TRUE(backend_->CreateIndexedTexture(2, chain)) << backend_->LastError();
    DrawState state = PaletteState(lightmap_);
    state.use_lightmap = 0;
    // Draws over a 4 × 4 pixel block, so pixel (x, y) maps onto texel (x, y) of level 2.
    const std::vector<Vertex> quad = CellQuad(0, 0, 4, 4, 0, 0, 2, 2);
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 2, state, kPrimitiveTriangles)) << backend_->LastError();
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend_);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(pixels[y * 16 + x], ShadeColour(chain[2].indices[y * 4 + x], 32)) << x << "," << y;
        }
    }
    // max_mip 3 with mips off samples level 3 only.
    state.mip_enabled = 0;
    state.max_mip = 3;
    ASSERT_TRUE(backend_->DrawPrimitives(quad.data(), 6, 2, state, kPrimitiveTriangles)) << backend_->LastError();
    pixels = ReadOrFail(*backend_);
    // Level 3 is 2 × 2, so each texel covers 2 × 2 pixels. Pixel (3, 3) therefore reads texel (1,
    // 1), which is index 3.
    EXPECT_EQ(pixels[0], ShadeColour(chain[3].indices[0], 32));
    EXPECT_EQ(pixels[3 * 16 + 3], ShadeColour(chain[3].indices[3], 32));
}

TEST_F(D3d11PaletteDraw, TerrainMaterialsTextureTheirCells) {
    // A 3 x 2 lightmap: two cells, material 1 in cell 0, material 0 in cell 1.
    ASSERT_TRUE(backend_->CreateIndexedTexture(10, {Indices(4, 4, 100)}));
    ASSERT_TRUE(backend_->CreateIndexedTexture(11, {Indices(4, 4, 150)}));
    LightmapDesc desc;
    desc.width = 3;
    desc.height = 2;
    desc.texels = {10 << 16, 20 << 16, 30 << 16, 40 << 16, 50 << 16, 60 << 16};
    // Cell 0 names materials[1], which is key 11 starting at 150, and cell 1 names materials[0],
    // which is key 10 starting at 100.
    desc.materials = {10, 11};
    desc.cells = {1, 0};
    const std::uint64_t lightmap = backend_->CreateLightmap(desc);
    ASSERT_NE(lightmap, 0u) << backend_->LastError();
    // Each cell is drawn 8 × 8 pixels large, so each texel covers 2 × 2 pixels. Rows 8 to 15 are
    // left undrawn and unchecked.
    const std::vector<Vertex> left = CellQuad(0, 0, 8, 8, 0, 0, 3, 2);
    const std::vector<Vertex> right = CellQuad(8, 0, 16, 8, 1, 0, 3, 2);
    // Texture key 0 is passed, and each cell still shows its own material texture, so the texture
    // comes from the lightmap's material grid.
    ASSERT_TRUE(backend_->DrawPrimitives(left.data(), 6, 0, PaletteState(lightmap), kPrimitiveTriangles))
        << backend_->LastError();
    ASSERT_TRUE(backend_->DrawPrimitives(right.data(), 6, 0, PaletteState(lightmap), kPrimitiveTriangles))
        << backend_->LastError();
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend_);
    const IndexedImageLevel first = Indices(4, 4, 150);
    const IndexedImageLevel second = Indices(4, 4, 100);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            const bool cell1 = x >= 8;
            const std::uint32_t tx = (x % 8) / 2;
            const std::uint32_t ty = y / 2;
            const std::int32_t c = cell1 ? 1 : 0;
            // Lightmap row 0 holds texels c and c + 1, and row 1 starts at texel 3. For cell 1,
            // texel (0, 0) starts at l01 = 50 << 16 and gets shade row 50.
            const std::uint32_t row = ShadeRow(desc.texels[c], desc.texels[c + 1], desc.texels[3 + c],
                                               desc.texels[4 + c], tx, ty, 4, 4);
            const std::uint8_t index = (cell1 ? second : first).indices[ty * 4 + tx];
            ASSERT_EQ(pixels[y * 16 + x], ShadeColour(index, row)) << x << "," << y;
        }
    }
}

TEST_F(D3d11PaletteDraw, MissingResourcesAreRefused) {
    const std::vector<Vertex> quad = CellQuad(0, 0, 16, 16, 0, 0, 2, 2);
    // No indexed texture exists under key 99.
    EXPECT_TRUE(Refused(backend_->DrawPrimitives(quad.data(), 6, 99, PaletteState(lightmap_), kPrimitiveTriangles),
                        *backend_, "missing palette lighting resources (0x80070057)"));
    // No lightmap exists under lightmap_ + 5.
    EXPECT_TRUE(Refused(backend_->DrawPrimitives(quad.data(), 6, 1, PaletteState(lightmap_ + 5), kPrimitiveTriangles),
                        *backend_, "missing palette lighting resources (0x80070057)"));
    // This backend has a texture and a lightmap but was never given a shade table, and the draw is
    // still refused.
    std::unique_ptr<Backend> unshaded = StartD3d11(8, 8);
    ASSERT_TRUE(unshaded->CreateIndexedTexture(1, {Indices(4, 4, 3)}));
    LightmapDesc desc;
    desc.width = 2;
    desc.height = 2;
    desc.texels = {0, 0, 0, 0};
    const std::uint64_t lightmap = unshaded->CreateLightmap(desc);
    EXPECT_TRUE(Refused(unshaded->DrawPrimitives(quad.data(), 6, 1, PaletteState(lightmap), kPrimitiveTriangles),
                        *unshaded, "missing palette lighting resources (0x80070057)"));
}

}  // namespace
}  // namespace ge::renderer
