#pragma once
// Shared pieces of the Direct3D 9Ex backend tests: a backend on a small
// surface, beside the helpers of every backend test.

#include <cstdint>
#include <memory>

#include "renderer/backend_factory.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "tests/renderer/backend_test_support.h"

namespace ge::renderer::test {

inline std::unique_ptr<Backend> StartD3d9(std::uint32_t width, std::uint32_t height) {
    RegisterD3d9Backend();
    return CreateBackend("d3d9", width, height, false);
}

}  // namespace ge::renderer::test
