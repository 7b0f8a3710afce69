#pragma once
// Shared pieces of the Direct3D 11 backend tests, beside the helpers of every
// backend test: a backend on a small surface or with its own initialisation
// arguments, and the probe for geometry programs, which some HLSL compilers
// (Wine's) cannot build.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "renderer/backend_factory.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11/d3d11_shader_compiler.h"
#include "tests/renderer/backend_test_support.h"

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

}  // namespace ge::renderer::test
