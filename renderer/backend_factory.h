#pragma once
// CreateBackend: the renderer the game run draws with, chosen by name.
//
//   "d3d11"         Direct3D 11 (the default)
//   "d3d12"         Direct3D 11 on a Direct3D 12 device (11-on-12)
//   "d3d12-native"  native Direct3D 12
//   "d3d9"          Direct3D 9Ex (no software device)
//
// The portable renderer library does not link the backends; each backend
// library registers a maker for its kind at start-up (RegisterBackendMaker).
// A known name whose backend is not built into the program fails with
// "Renderer <name> is not available in this build".

#include <cstdint>
#include <memory>
#include <string_view>

#include "renderer/backend.h"

namespace ge::renderer {

enum class BackendKind { D3d9, D3d11, D3d12Native };

// What a maker is asked to build.
struct BackendRequest {
    BackendKind kind = BackendKind::D3d11;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    bool warp = false;          // the software rasteriser (never for D3d9)
    bool d3d11_on_12 = false;   // D3d11 only: run on a Direct3D 12 device
};

// A maker constructs its backend and runs its initialisation; when that fails
// it returns the backend with initialized false and the reason in LastError().
struct BackendStart {
    std::unique_ptr<Backend> backend;
    bool initialized = false;
};
using BackendMaker = BackendStart (*)(const BackendRequest& request);

// Installs the maker of a kind (null removes it) and returns the previous one.
// Called on the game thread before the first CreateBackend.
BackendMaker RegisterBackendMaker(BackendKind kind, BackendMaker maker);

// An initialised backend of the named renderer (compared whole and
// case-sensitively) at the logical size. Throws std::runtime_error:
//   "Renderer must be d3d9, d3d11, d3d12 or d3d12-native" for another name;
//   "--warp is available only for DirectX 11 and 12" for "d3d9" with warp;
//   "Renderer <name> is not available in this build" when no maker is registered;
//   the backend's last error when its initialisation fails (the backend is
//   destroyed first).
std::unique_ptr<Backend> CreateBackend(std::string_view renderer, std::uint32_t logical_width,
                                       std::uint32_t logical_height, bool warp);

}  // namespace ge::renderer
