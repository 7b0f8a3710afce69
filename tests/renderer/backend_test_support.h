#pragma once
// Shared pieces of the Direct3D backend tests: vertices and quads in logical
// pixels, channel comparisons, read-back and refusal checks, and the checks
// every backend must pass alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "renderer/backend.h"

namespace ge::renderer::test {

// The failure text a check returned, or "accepted" when it returned none.
inline const char* FailureText(const char* failure) {
    return failure != nullptr ? failure : "accepted";
}

// A vertex at logical pixel (x, y): integer positions are pixel centres.
inline Vertex At(float x, float y, std::uint32_t diffuse = 0xFFFFFFFFu, float u = 0.0f, float v = 0.0f,
                 std::uint32_t specular = 0) {
    Vertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.z = 0.5f;
    vertex.rhw = 1.0f;
    vertex.diffuse = diffuse;
    vertex.specular = specular;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Two triangles whose edges lie on pixel borders, so that logical pixel
// (x, y) samples the quad's texture at ((x - left + 0.5) / width, ...).
inline std::vector<Vertex> Quad(float left, float top, float right, float bottom, std::uint32_t diffuse,
                                float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f,
                                std::uint32_t specular = 0) {
    const auto corner = [&](float x, float y, float u, float v) { return At(x - 0.5f, y - 0.5f, diffuse, u, v, specular); };
    return {corner(left, top, u0, v0),  corner(right, top, u1, v0),    corner(left, bottom, u0, v1),
            corner(right, top, u1, v0), corner(right, bottom, u1, v1), corner(left, bottom, u0, v1)};
}

// Every channel of two RGBA pixels within tolerance.
inline ::testing::AssertionResult PixelNear(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFFu);
        const int e = static_cast<int>((expected >> shift) & 0xFFu);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X vs expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

inline std::vector<std::uint32_t> ReadOrFail(Backend& backend) {
    std::vector<std::uint32_t> pixels;
    EXPECT_TRUE(backend.ReadFrame(pixels)) << backend.LastError();
    return pixels;
}

// A refused operation: false with exactly the last-error text given.
inline ::testing::AssertionResult Refused(bool result, const Backend& backend, const char* text) {
    if (result) return ::testing::AssertionFailure() << "accepted; expected \"" << text << "\"";
    if (std::strcmp(backend.LastError(), text) != 0) {
        return ::testing::AssertionFailure() << "\"" << backend.LastError() << "\" vs expected \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

// On an 8 x 8 backend: a cut-out texture (columns 1 and 2 of 4 opaque green,
// the others all four bytes 0, as around a grass tuft) drawn over a cleared
// background. With discard_transparent (the world pass) the background stays
// visible beside the plant; without it the transparent texels draw as they are.
inline void ExpectTransparentTexelsDiscardedWhenAsked(Backend& backend) {
    constexpr std::uint32_t kGreen = 0xFF32A028u;       // RGBA word
    constexpr std::uint32_t kBackground = 0xFF996633u;  // Clear's 0xFF336699 as an RGBA word
    ImageLevel cutout{4, 4, {}};
    for (std::uint32_t i = 0; i < 16; ++i) cutout.pixels.push_back(i % 4 == 1 || i % 4 == 2 ? kGreen : 0u);
    ASSERT_TRUE(backend.CreateTexture(5, {cutout})) << backend.LastError();
    const std::vector<Vertex> quad = Quad(0, 0, 8, 8, 0xFFFFFFFFu);
    for (const std::uint8_t discard : {1, 0}) {
        SCOPED_TRACE(discard != 0 ? "discarding" : "drawing transparent texels");
        backend.Clear(0xFF336699u, 1.0f, true, true);
        DrawState state;
        state.discard_transparent = discard;
        ASSERT_TRUE(backend.DrawPrimitives(quad.data(), 6, 5, state, kPrimitiveTriangles)) << backend.LastError();
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(backend.ReadFrame(pixels)) << backend.LastError();
        ASSERT_EQ(pixels.size(), 64u);
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool plant = x >= 2 && x <= 5;
            const std::uint32_t expected = plant ? kGreen : discard != 0 ? kBackground : 0u;
            EXPECT_TRUE(PixelNear(pixels[4 * 8 + x], expected, 1)) << "column " << x;
        }
    }
}

// On a 32 x 16 backend: Clear writes the ARGB colour as RGBA words and
// touches only the planes asked for.
inline void ExpectClearWritesRgbaWordsAndOnlyTheChosenPlanes(Backend& backend) {
    backend.Clear(0xFF336699u, 1.0f, true, true);
    std::vector<std::uint32_t> pixels = ReadOrFail(backend);
    ASSERT_EQ(pixels.size(), 32u * 16u);
    for (std::uint32_t pixel : {pixels[0], pixels[21], pixels.back()}) EXPECT_EQ(pixel, 0xFF996633u);

    // A depth-only clear keeps the colour; depth 0 then hides a quad at depth 0.5.
    backend.Clear(0xFF0000FFu, 0.0f, false, true);
    const std::vector<Vertex> quad = Quad(0, 0, 32, 16, 0xFFFFFFFFu);
    ASSERT_TRUE(backend.DrawPrimitives(quad.data(), 6, 0, DrawState{}, kPrimitiveTriangles)) << backend.LastError();
    pixels = ReadOrFail(backend);
    EXPECT_EQ(pixels[40], 0xFF996633u);
}

}  // namespace ge::renderer::test
