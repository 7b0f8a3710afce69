#pragma once
// Shared pieces of the Direct3D 11 backend tests: a backend on a small
// surface, quads in logical pixels, channel comparisons, and the probe for
// geometry programs, which some HLSL compilers (Wine's) cannot build.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "renderer/backend_factory.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_shader_compiler.h"

namespace ge::renderer::test {

inline std::unique_ptr<Backend> StartD3d11(std::uint32_t width, std::uint32_t height) {
    RegisterD3d11Backend();
    return CreateBackend("d3d11", width, height, false);
}

// A backend made with its own initialisation arguments; fails the test when
// initialisation fails.
inline std::unique_ptr<D3d11Backend> InitD3d11(std::uint32_t width, std::uint32_t height, std::uint32_t scale = 1,
                                               std::uint32_t aspect = 0, const EnvironmentSettings* settings = nullptr) {
    auto backend = std::make_unique<D3d11Backend>();
    EXPECT_TRUE(backend->Initialize(width, height, false, nullptr, scale, aspect, settings, false))
        << backend->LastError();
    return backend;
}

// Whether this system's HLSL compiler builds geometry programs; the reason to
// skip a test that needs them when it does not.
inline const char* NoGeometryPrograms() {
    static const bool available = [] {
        static const char kSource[] =
            "struct V { float4 p : SV_Position; };\n"
            "[maxvertexcount(3)] void GS(triangle V input[3], inout TriangleStream<V> s) {\n"
            "    for (int i = 0; i < 3; ++i) s.Append(input[i]);\n"
            "}\n";
        ID3DBlob* code = nullptr;
        const HRESULT hr =
            CompileShader(kSource, std::strlen(kSource), "probe", nullptr, nullptr, "GS", "gs_5_0", 0, 0, &code, nullptr);
        if (code != nullptr) code->Release();
        return SUCCEEDED(hr);
    }();
    return available ? nullptr : "this system's HLSL compiler builds no geometry programs";
}

#define SKIP_WITHOUT_GEOMETRY_PROGRAMS()                                      \
    do {                                                                      \
        if (const char* reason = ::ge::renderer::test::NoGeometryPrograms()) { \
            GTEST_SKIP() << reason;                                           \
        }                                                                     \
    } while (false)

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

inline ::testing::AssertionResult Refused(bool result, const Backend& backend, const char* text) {
    if (result) return ::testing::AssertionFailure() << "accepted; expected \"" << text << "\"";
    if (std::strcmp(backend.LastError(), text) != 0) {
        return ::testing::AssertionFailure() << "\"" << backend.LastError() << "\" vs expected \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace ge::renderer::test
