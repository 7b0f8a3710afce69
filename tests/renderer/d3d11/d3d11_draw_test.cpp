// The Direct3D 11 backend's draw routine: textured quads against CPU
// references, blending, alpha test, fog and specular, the widescreen mapping,
// lines, the refusals, and static meshes where geometry programs exist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_test_support.h"

namespace ge::renderer {
namespace {

using test::At;
using test::ExpectTransparentTexelsDiscardedWhenAsked;
using test::InitD3d11;
using test::PixelNear;
using test::Quad;
using test::ReadOrFail;
using test::Refused;
using test::StartD3d11;

// A 4 x 4 texture of distinct colours (RGBA words).
ImageLevel Palette4x4() {
    // Exercises the Direct3D 11 backend's DrawPrimitives, CreateStaticMesh, SetWorldCamera and
    // DrawStaticMesh by drawing, reading the target back and comparing pixel words against values
    // worked out here on the CPU. Readback words and texel words share one layout with red in the
    // low byte, so ARGB inputs such as vertex, clear and fog colours appear in the expectations in
    // swapped form. Palette4x4 and Combine supply the texture and the per-channel references for
    // the colour-operation test, while LookAlongY and WorldAt supply the camera and world-space
    // vertices for the mesh tests. Tests that need geometry programs skip when the device lacks
    // them.
    ImageLevel image{4, 4, {}};
    for (std::uint32_t i = 0; i < 16; ++i) {
        // The alpha byte steps through 0, 64, 128 and 192 with the column (i % 4), red stays 0x3F,
        // green rises and blue falls by 16 per texel; for i = 5 the word is 0x4000003F | 0x5000 |
        // 0xAF0000 = 0x40AF503F, so neighbouring texels always differ.
        image.pixels.push_back((0x40000000u * (i % 4) + 0x3Fu) | (i * 16u) << 8 | (255u - i * 16u) << 16);
    }
    return image;
}

// One channel of the colour operations on 0..255 values.
int Channel(std::uint32_t word, int shift) { return static_cast<int>((word >> shift) & 0xFFu); }

// Scales each of the four bytes to 0..1 on its own, applies the operation, clamps to 0..1 and
// rounds back to a byte, giving a reference the backend must match within one step; modulate 2x of
// 0x80 and 0xC0 is 2 × 128 × 192 / 255² ≈ 0.756, which rounds to 193.
std::uint32_t Combine(const std::function<double(double, double)>& operation, std::uint32_t a, std::uint32_t b) {
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double value = operation(Channel(a, shift) / 255.0, Channel(b, shift) / 255.0);
        const double clamped = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
        result |= static_cast<std::uint32_t>(std::lround(clamped * 255.0)) << shift;
    }
    return result;
}

TEST(D3d11Draw, TexturedQuadsFollowTheirColourOperations) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    const ImageLevel texture = Palette4x4();
    // Texture handle 1 is the one every draw below passes to DrawPrimitives; its single level is
    // the palette.
    ASSERT_TRUE(backend->CreateTexture(1, {texture})) << backend->LastError();
    const std::uint32_t diffuse_argb = 0xC0804020u;
    // The quad's vertices take the ARGB word, while the expectations are in the readback layout,
    // so the references use the swapped forms.
    const std::uint32_t diffuse = SwapRedBlue(diffuse_argb);
    const std::uint32_t factor_argb = 0x80FF8040u;
    const std::uint32_t factor = SwapRedBlue(factor_argb);

    struct Case {
        const char* name;
        std::uint32_t op, arg1, arg2;
        // Maps the texel under a sampled pixel to the word that pixel must read back.
        std::function<std::uint32_t(std::uint32_t texel)> expected;
    };
    const auto mul = [](double a, double b) { return a * b; };
    const Case cases[] = {
        {"texture", kOpSelectArg1, kArgTexture, kArgDiffuse, [](std::uint32_t t) { return t; }},
        {"diffuse", kOpSelectArg2, kArgTexture, kArgDiffuse, [&](std::uint32_t) { return diffuse; }},
        {"modulate", kOpModulate, kArgTexture, kArgDiffuse, [&](std::uint32_t t) { return Combine(mul, t, diffuse); }},
        {"modulate 2x", kOpModulate2x, kArgTexture, kArgDiffuse,
         [&](std::uint32_t t) { return Combine([](double a, double b) { return 2 * a * b; }, t, diffuse); }},
        {"modulate 4x", kOpModulate4x, kArgTexture, kArgTextureFactor,
         [&](std::uint32_t t) { return Combine([](double a, double b) { return 4 * a * b; }, t, factor); }},
        {"add", kOpAdd, kArgTexture, kArgDiffuse,
         [&](std::uint32_t t) { return Combine([](double a, double b) { return a + b; }, t, diffuse); }},
    };
    const std::vector<Vertex> quad = Quad(0, 0, 16, 16, diffuse_argb);
    for (const Case& c : cases) {
        DrawState state;
        // Colour and alpha take the same operation and arguments, so the alpha byte follows the
        // same reference, which Combine computes for all four bytes.
        state.color_op = state.alpha_op = c.op;
        state.color_arg1 = state.alpha_arg1 = c.arg1;
        state.color_arg2 = state.alpha_arg2 = c.arg2;
        state.texture_factor = factor_argb;
        // Clearing before each case keeps an earlier case from showing through.
        backend->Clear(0xFF000000u, 1.0f, true, true);
        ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 1, state, kPrimitiveTriangles)) << backend->LastError();
        const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
        // The 16 × 16 quad stretches the 4 × 4 palette over 4 × 4 pixel blocks; these samples fall
        // in every block column and in three block rows.
        for (std::uint32_t y : {0u, 5u, 15u}) {
            for (std::uint32_t x : {0u, 6u, 11u, 15u}) {
                // Pixel (6, 5) lies in texel 1 × 4 + 1 = 5 and pixel (15, 15) in texel 15.
                const std::uint32_t texel = texture.pixels[(y / 4) * 4 + x / 4];
                EXPECT_TRUE(PixelNear(pixels[y * 16 + x], c.expected(texel), 1)) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(D3d11Draw, WorldDrawsDiscardTransparentTexels) {
    std::unique_ptr<Backend> backend = StartD3d11(8, 8);
    ExpectTransparentTexelsDiscardedWhenAsked(*backend);
}

TEST(D3d11Draw, BlendingAlphaTestFogAndSpecular) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    // Cleared to ARGB 0xFF2040FF: red 0x20, green 0x40, blue 0xFF, alpha 0xFF.
    backend->Clear(0xFF2040FFu, 1.0f, true, true);
    DrawState blend;
    blend.blend_enable = 1;
    blend.depth_enable = 0;
    const std::vector<Vertex> half_red = Quad(0, 0, 8, 16, 0x80FF0000u);
    ASSERT_TRUE(backend->DrawPrimitives(half_red.data(), 6, 0, blend, kPrimitiveTriangles)) << backend->LastError();
    // Source alpha 128/255 over (0x20, 0x40, 0xFF, 0xFF); alpha blends with the same factors.
    const double a = 128.0 / 255.0;
    // Red: 255 × 128/255 + 0x20 × 127/255 ≈ 128 + 15.9, rounding to 144; alpha: 128 × 128/255 +
    // 255 × 127/255 = 64.25 + 127, rounding to 191.
    const auto mix = [&](int source, int destination) {
        return static_cast<std::uint32_t>(std::lround((source * a + destination * (1 - a))));
    };
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // Pixel (3, 3) lies in the blended left half; the word is assembled with red in the low byte
    // and alpha in the top byte.
    EXPECT_TRUE(PixelNear(pixels[3 * 16 + 3], mix(255, 0x20) | mix(0, 0x40) << 8 | mix(0, 0xFF) << 16 | mix(128, 255) << 24, 1));

    // Alpha test: alpha 100 fails "greater than 128" and passes "less than 128".
    DrawState tested;
    tested.alpha_test = 1;
    tested.alpha_ref = 128;
    tested.alpha_func = kCompareGreater;
    // Alpha 0x64 is 100, below the reference of 128; the quad covers the right half, which the
    // blend left at the clear colour.
    const std::vector<Vertex> faint = Quad(8, 0, 16, 16, 0x6400FF00u);
    ASSERT_TRUE(backend->DrawPrimitives(faint.data(), 6, 0, tested, kPrimitiveTriangles));
    // A failed test leaves the clear colour, which reads back as 0xFFFF4020, the swapped form of
    // 0xFF2040FF.
    EXPECT_EQ(ReadOrFail(*backend)[3 * 16 + 12], 0xFFFF4020u);
    tested.alpha_func = kCompareLess;
    ASSERT_TRUE(backend->DrawPrimitives(faint.data(), 6, 0, tested, kPrimitiveTriangles));
    // With blending off the pixel takes the vertex word as it is, alpha 100 included; red and blue
    // are both zero, so the word reads the same in either layout.
    EXPECT_EQ(ReadOrFail(*backend)[3 * 16 + 12], 0x6400FF00u);

    // Fog mode 1 takes the specular alpha as the factor (0: all fog); the
    // specular colour adds when switched on.
    DrawState fogged;
    fogged.fog_mode = kFogPerVertex;
    fogged.fog_color = 0x00336699u;
    // The last argument is the specular word; its alpha of 0 selects the full fog colour.
    const std::vector<Vertex> fog_quad = Quad(0, 0, 8, 8, 0xFF000000u, 0, 0, 1, 1, 0x00000000u);
    ASSERT_TRUE(backend->DrawPrimitives(fog_quad.data(), 6, 0, fogged, kPrimitiveTriangles)) << backend->LastError();
    DrawState specular;
    specular.specular_on = 1;
    const std::vector<Vertex> lit = Quad(8, 8, 16, 16, 0xFF100000u, 0, 0, 1, 1, 0xFF004020u);
    ASSERT_TRUE(backend->DrawPrimitives(lit.data(), 6, 0, specular, kPrimitiveTriangles)) << backend->LastError();
    pixels = ReadOrFail(*backend);
    // All fog: red 0x33, green 0x66, blue 0x99 from the fog colour with alpha 0xFF from the
    // diffuse, which reads back as 0xFF996633.
    EXPECT_TRUE(PixelNear(pixels[2 * 16 + 2], 0xFF996633u, 1));
    // Diffuse red 0x10 plus specular green 0x40 and blue 0x20 gives red 0x10, green 0x40, blue
    // 0x20, which reads back as 0xFF204010.
    EXPECT_TRUE(PixelNear(pixels[12 * 16 + 12], 0xFF204010u, 1));
}

TEST(D3d11Draw, RefusalsNameTheirReason) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    const std::vector<Vertex> quad = Quad(0, 0, 16, 16, 0xFFFFFFFFu);
    // Copies of one valid vertex that locate the count limit: 65535 are accepted and 65536
    // refused.
    const std::vector<Vertex> many(65536, At(1, 1));
    Vertex flat = At(1, 1);
    // A zero reciprocal w and, below, a NaN position are each refused as an invalid vertex.
    flat.rhw = 0.0f;
    Vertex lost = At(1, 1);
    lost.x = std::nanf("");
    DrawState unculled;
    // Cull mode 4, anisotropy 17 and a linear fog range whose start equals its end are each
    // refused as unsupported state.
    unculled.cull_mode = 4;
    DrawState sharp;
    sharp.anisotropy = 17;
    DrawState no_range;
    no_range.fog_mode = kFogLinearDepth;
    no_range.fog_start = no_range.fog_end = 1.0f;
    DrawState bright;
    bright.sunlight = {5.0f, 1.0f, 1.0f};  // checked only while environment lighting exists

    struct Case {
        const char* name;
        std::function<bool()> draw;
        const char* text;  // null: accepted
    };
    // Three valid vertices, so that in the state and texture cases only the state or the texture
    // can cause the refusal.
    const std::vector<Vertex> three = {quad[0], quad[1], quad[2]};
    const Case cases[] = {
        {"65536 vertices", [&] { return backend->DrawPrimitives(many.data(), 65536, 0, DrawState{}, 1); },
         "primitive vertex count (0x80070057)"},
        {"65535 points", [&] { return backend->DrawPrimitives(many.data(), 65535, 0, DrawState{}, 1); }, nullptr},
        {"kind 3", [&] { return backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, 3); },
         "primitive vertex count (0x80070057)"},
        {"4 triangle vertices", [&] { return backend->DrawPrimitives(quad.data(), 4, 0, DrawState{}, 4); },
         "primitive vertex count (0x80070057)"},
        {"no vertices", [&] { return backend->DrawPrimitives(nullptr, 3, 0, DrawState{}, 4); },
         "primitive vertex count (0x80070057)"},
        {"rhw 0", [&] { return backend->DrawPrimitives(&flat, 1, 0, DrawState{}, 1); }, "invalid vertex (0x80070057)"},
        {"NaN x", [&] { return backend->DrawPrimitives(&lost, 1, 0, DrawState{}, 1); }, "invalid vertex (0x80070057)"},
        {"cull 4", [&] { return backend->DrawPrimitives(three.data(), 3, 0, unculled, 4); },
         "unsupported state (0x80070057)"},
        {"anisotropy 17", [&] { return backend->DrawPrimitives(three.data(), 3, 0, sharp, 4); },
         "unsupported state (0x80070057)"},
        {"empty fog range", [&] { return backend->DrawPrimitives(three.data(), 3, 0, no_range, 4); },
         "unsupported state (0x80070057)"},
        {"unknown texture", [&] { return backend->DrawPrimitives(three.data(), 3, 99, DrawState{}, 4); },
         "missing texture / target (0x80070057)"},
        {"sunlight without environment", [&] { return backend->DrawPrimitives(three.data(), 3, 0, bright, 4); },
         nullptr},
    };
    // A null text means the draw must succeed; otherwise it must fail with exactly that error
    // text.
    for (const Case& c : cases) {
        if (c.text == nullptr) {
            EXPECT_TRUE(c.draw()) << c.name << ": " << backend->LastError();
        } else {
            EXPECT_TRUE(Refused(c.draw(), *backend, c.text)) << c.name;
        }
    }

    EnvironmentSettings settings;
    settings.environment_lighting = true;
    // With environment lighting on, the sunlight that was accepted above is now checked.
    std::unique_ptr<D3d11Backend> lit = InitD3d11(16, 16, 1, 0, &settings);
    // A multiplier of 5 is refused, while (4, 0, 1) below is accepted, so 4 and 0 lie within the
    // limit.
    EXPECT_TRUE(Refused(lit->DrawPrimitives(three.data(), 3, 0, bright, 4), *lit, "sunlight multiplier (0x80070057)"));
    bright.sunlight = {4.0f, 0.0f, 1.0f};
    EXPECT_TRUE(lit->DrawPrimitives(three.data(), 3, 0, bright, 4)) << lit->LastError();
}

TEST(D3d11Draw, TheRingWrapsAndLaterDrawsLand) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    // A red point at the origin, drawn before the ring wraps.
    const Vertex one = At(0, 0, 0xFFFF0000u);
    ASSERT_TRUE(backend->DrawPrimitives(&one, 1, 0, DrawState{}, kPrimitivePoints));
    // 65535 points: they cannot follow the first in the ring, so it wraps.
    std::vector<Vertex> points;
    // x cycles through 0..15 on row 15, so the whole bottom row turns green.
    for (std::uint32_t i = 0; i < 65535; ++i) points.push_back(At(static_cast<float>(i % 16), 15.0f, 0xFF00FF00u));
    ASSERT_TRUE(backend->DrawPrimitives(points.data(), 65535, 0, DrawState{}, kPrimitivePoints)) << backend->LastError();
    const std::vector<Vertex> quad = Quad(4, 4, 8, 8, 0xFF0000FFu);
    ASSERT_TRUE(backend->DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles));
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // Pixel 0 still shows the first red point, read back as 0xFF0000FF, so the draw before the
    // wrap survives it.
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[15 * 16 + 9], 0xFF00FF00u);
    // Pixel (5, 5) lies in the blue quad drawn after the wrap; blue reads back as 0xFFFF0000.
    EXPECT_EQ(pixels[5 * 16 + 5], 0xFFFF0000u);
}

TEST(D3d11Draw, LinesAtScaleOneArePlainLines) {
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    const Vertex line[2] = {At(2, 5, 0xFFFFFFFFu), At(12, 5, 0xFFFFFFFFu)};
    ASSERT_TRUE(backend->DrawPrimitives(line, 2, 0, DrawState{}, kPrimitiveLines)) << backend->LastError();
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // Pixel (6, 5) lies on the line, and rows 4 and 6 stay black, so the line is one pixel thick.
    EXPECT_EQ(pixels[5 * 16 + 6], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[4 * 16 + 6], 0xFF000000u);
    EXPECT_EQ(pixels[6 * 16 + 6], 0xFF000000u);
}

TEST(D3d11Draw, LinesAndPointsKeepOneLogicalPixelAtScaleTwo) {
    SKIP_WITHOUT_GEOMETRY_PROGRAMS();
    // A scale of 2 gives a 32 × 32 target, hence the row stride of 32 below.
    std::unique_ptr<D3d11Backend> backend = InitD3d11(16, 16, 2);
    const Vertex line[2] = {At(2, 5, 0xFFFFFFFFu), At(12, 5, 0xFFFFFFFFu)};
    ASSERT_TRUE(backend->DrawPrimitives(line, 2, 0, DrawState{}, kPrimitiveLines)) << backend->LastError();
    const Vertex point = At(3, 10, 0xFFFF0000u);
    ASSERT_TRUE(backend->DrawPrimitives(&point, 1, 0, DrawState{}, kPrimitivePoints)) << backend->LastError();
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    // Logical row 5 is target rows 10 and 11; the quad is two target pixels wide.
    for (std::uint32_t row : {10u, 11u}) EXPECT_EQ(pixels[row * 32 + 12], 0xFFFFFFFFu) << row;
    for (std::uint32_t row : {9u, 12u}) EXPECT_EQ(pixels[row * 32 + 12], 0xFF000000u) << row;
    // The point at (3, 10) covers target columns 6 and 7 of row 20 and reads back red as
    // 0xFF0000FF; column 8 stays black.
    for (std::uint32_t column : {6u, 7u}) EXPECT_EQ(pixels[20 * 32 + column], 0xFF0000FFu) << column;
    EXPECT_EQ(pixels[20 * 32 + 8], 0xFF000000u);
}

TEST(D3d11Draw, WidescreenPillarBoxesTheInterfaceAndStretchesTheView) {
    // With these arguments the 64 × 48 logical surface gets a 64 × 36 target, a 16:9 shape.
    std::unique_ptr<D3d11Backend> backend = InitD3d11(64, 48, 1, 1);
    ASSERT_EQ(backend->TargetHeight(), 36u);
    // An interface quad over the whole logical surface fills the central 4:3
    // columns 8..55 of the 64 x 36 target.
    const std::vector<Vertex> whole = Quad(0, 0, 64, 48, 0xFFFFFFFFu);
    DrawState interface_draw;
    interface_draw.depth_enable = 0;
    ASSERT_TRUE(backend->DrawPrimitives(whole.data(), 6, 0, interface_draw, kPrimitiveTriangles));
    std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    for (std::uint32_t row : {0u, 35u}) {
        // Both edges are checked on the first and last rows.
        EXPECT_EQ(pixels[row * 64 + 7], 0xFF000000u) << row;
        EXPECT_EQ(pixels[row * 64 + 8], 0xFFFFFFFFu) << row;
        EXPECT_EQ(pixels[row * 64 + 55], 0xFFFFFFFFu) << row;
        EXPECT_EQ(pixels[row * 64 + 56], 0xFF000000u) << row;
    }
    // A 3-D draw spans the full width and leaves the retained rectangle (the
    // central columns from row 18 down) alone.
    DrawState view;
    view.widescreen_world = 1;
    // Half of the 36 target rows is row 18.
    view.protected_top = 0.5f;
    view.depth_enable = 0;
    const std::vector<Vertex> red = Quad(0, 0, 64, 48, 0xFFFF0000u);
    ASSERT_TRUE(backend->DrawPrimitives(red.data(), 6, 0, view, kPrimitiveTriangles)) << backend->LastError();
    pixels = ReadOrFail(*backend);
    // Pixel 0 reads red (0xFF0000FF), so the view also covers the black pillar columns.
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
    EXPECT_EQ(pixels[17 * 64 + 30], 0xFF0000FFu);
    // (30, 17) just above row 18 was repainted, (30, 18) keeps the interface white, and (3, 30)
    // below row 18 but outside the central columns was repainted.
    EXPECT_EQ(pixels[18 * 64 + 30], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[30 * 64 + 3], 0xFF0000FFu);
}

TEST(D3d11Draw, StaticMeshArgumentsAreCheckedBeforeTheDevice) {
    // There is no skip here, so these checks hold even without geometry programs.
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    const std::vector<Vertex> triangle = {At(0, 0), At(1, 0), At(0, 1)};
    std::vector<Vertex> lost = triangle;
    lost[1].u = INFINITY;
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        std::vector<std::uint32_t> indices;
        const char* text;
    };
    const Case cases[] = {
        {"no vertices", {}, {}, "invalid static mesh size (0x80070057)"},
        {"four vertices", {At(0, 0), At(1, 0), At(0, 1), At(1, 1)}, {}, "invalid static mesh size (0x80070057)"},
        {"two indices", triangle, {0, 1}, "invalid static mesh indices (0x80070057)"},
        {"index 3", triangle, {0, 1, 3}, "static mesh index out of range (0x80070057)"},
        {"infinite u", lost, {}, "invalid static mesh vertex (0x80070057)"},
    };
    for (const Case& c : cases) {
        // A refused creation returns handle 0 and sets the named error.
        EXPECT_EQ(backend->CreateStaticMesh(c.vertices, c.indices), 0u) << c.name;
        EXPECT_STREQ(backend->LastError(), c.text) << c.name;
    }
    // None of the refused meshes was stored.
    EXPECT_EQ(backend->StaticMeshCount(), 0u);
    EXPECT_TRUE(Refused(backend->SetWorldCamera(WorldCamera{}), *backend, "world camera without mesh (0x80070057)"));
    // No mesh with handle 1 exists yet.
    EXPECT_TRUE(Refused(backend->DrawStaticMesh(1, 0, 3, 0, DrawState{}), *backend, "invalid mesh range (0x80070057)"));
}

// A camera at the origin looking along +y (x right, z up), 16 x 16 pixels.
WorldCamera LookAlongY() {
    // The rows map world x, y and z unchanged; a focal of 8 against a half-width of 8 gives about
    // 90 degrees across, and 7.5 is the middle of pixel positions 0..15.
    WorldCamera camera;
    camera.camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    camera.focal = 8.0f;
    camera.center_x = 7.5f;
    camera.center_y = 7.5f;
    camera.near_plane = 1.0f;
    camera.far_plane = 1000.0f;
    return camera;
}

Vertex WorldAt(float x, float y, float z, std::uint32_t diffuse) {
    // At sets the screen x, y and colour, and z is overwritten here, so the three coordinates
    // serve as world coordinates.
    Vertex vertex = At(x, y, diffuse);
    vertex.z = z;
    return vertex;
}

TEST(D3d11Draw, StaticMeshesAreClippedAndProjectedThroughTheWorldCamera) {
    SKIP_WITHOUT_GEOMETRY_PROGRAMS();
    std::unique_ptr<Backend> backend = StartD3d11(16, 16);
    // A large triangle 10 units ahead covering the view, and one behind the near plane.
    const std::vector<Vertex> vertices = {
        WorldAt(-100, 10, -100, 0xFF00FF00u), WorldAt(100, 10, -100, 0xFF00FF00u), WorldAt(0, 10, 100, 0xFF00FF00u),
        WorldAt(-1, 0.5f, -1, 0xFFFF0000u),   WorldAt(1, 0.5f, -1, 0xFFFF0000u),   WorldAt(0, 0.5f, 1, 0xFFFF0000u)};
    // With an empty index list the vertices are used in order, three to a triangle.
    const std::uint64_t mesh = backend->CreateStaticMesh(vertices, {});
    // The first handle is 1.
    ASSERT_EQ(mesh, 1u) << backend->LastError();
    EXPECT_EQ(backend->StaticMeshCount(), 1u);
    ASSERT_TRUE(backend->SetWorldCamera(LookAlongY())) << backend->LastError();
    ASSERT_TRUE(backend->DrawStaticMesh(mesh, 0, 6, 0, DrawState{})) << backend->LastError();
    const std::vector<std::uint32_t> pixels = ReadOrFail(*backend);
    EXPECT_EQ(pixels[8 * 16 + 8], 0xFF00FF00u);  // the near triangle is dropped
    EXPECT_EQ(pixels[0], 0xFF00FF00u);           // clipped to the view, not dropped

    // Starting at 1 with six vertices runs past the six that are stored.
    EXPECT_TRUE(Refused(backend->DrawStaticMesh(mesh, 1, 6, 0, DrawState{}), *backend, "invalid mesh range (0x80070057)"));
    WorldCamera bad = LookAlongY();
    // A near plane equal to the far plane is refused as an invalid projection.
    bad.near_plane = bad.far_plane;
    EXPECT_TRUE(Refused(backend->SetWorldCamera(bad), *backend, "invalid world projection (0x80070057)"));
    bad = LookAlongY();
    // A NaN in a camera row is refused as an invalid camera.
    bad.camera[1][2] = NAN;
    EXPECT_TRUE(Refused(backend->SetWorldCamera(bad), *backend, "invalid world camera (0x80070057)"));
    backend->ReleaseStaticMesh(mesh);
    EXPECT_EQ(backend->StaticMeshCount(), 0u);
    EXPECT_EQ(backend->CreateStaticMesh(vertices, {0, 1, 2}), 2u);  // handles are never reused
}

}  // namespace
}  // namespace ge::renderer
