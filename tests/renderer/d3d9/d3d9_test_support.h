#pragma once
// Shared pieces of the Direct3D 9Ex backend tests: a backend on a small
// surface, quads in target pixels and channel comparisons.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"

namespace ge::renderer::test {

inline std::unique_ptr<Backend> StartD3d9(std::uint32_t width, std::uint32_t height) {
    RegisterD3d9Backend();
    return CreateBackend("d3d9", width, height, false);
}

// Two triangles whose edges lie on pixel borders, so that pixel (x, y) samples
// the texture at ((x + 0.5) / width, (y + 0.5) / height) of the quad.
inline std::vector<Vertex> Quad(float left, float top, float right, float bottom, std::uint32_t diffuse,
                                float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f,
                                std::uint32_t specular = 0) {
    const auto corner = [&](float x, float y, float u, float v) {
        Vertex vertex;
        vertex.x = x - 0.5f;
        vertex.y = y - 0.5f;
        vertex.z = 0.5f;
        vertex.rhw = 1.0f;
        vertex.diffuse = diffuse;
        vertex.specular = specular;
        vertex.u = u;
        vertex.v = v;
        return vertex;
    };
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

}  // namespace ge::renderer::test
