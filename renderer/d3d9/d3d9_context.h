#pragma once
// Internals shared by the Direct3D 9Ex backend's files: the device context
// that sibling backends share, the backend's own state, and the checked-call
// helper that turns a failed HRESULT into "<step> (DX9 <code>)".

#include <d3d9.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/windows_win32.h"
#include "renderer/d3d9/d3d9_backend.h"
#include "renderer/d3d9_vertices.h"

namespace ge::renderer {

using Microsoft::WRL::ComPtr;

// Throws std::runtime_error "<step> (DX9 <hr as signed decimal>)" when hr is a failure.
void CheckD3D9(HRESULT hr, const char* step);

// Runs an operation of the backend: a standard exception from it becomes the
// last error and the result false.
template <typename Operation>
bool Guarded(std::string& last_error, Operation&& operation) {
    try {
        operation();
        return true;
    } catch (const std::exception& error) {
        last_error = error.what();
        return false;
    }
}

// One device and everything on it that sibling backends share. Game thread only.
struct ContextD3D9 {
    HWND window = nullptr;  // hidden 1 x 1 device window, never shown
    ComPtr<IDirect3D9Ex> d3d;
    ComPtr<IDirect3DDevice9Ex> device;
    ComPtr<IDirect3DPixelShader9> main_program;
    D3DCAPS9 caps{};
    bool in_scene = false;
    IDirect3DSurface9* bound_target = nullptr;  // for the bind-once test; not owned
    std::map<D3DRENDERSTATETYPE, DWORD> render_states;
    std::map<std::pair<DWORD, D3DSAMPLERSTATETYPE>, DWORD> sampler_states;

    ContextD3D9() = default;
    ContextD3D9(const ContextD3D9&) = delete;
    ContextD3D9& operator=(const ContextD3D9&) = delete;
    ~ContextD3D9();

    // The device window, the device and the main pixel program; throws.
    static std::shared_ptr<ContextD3D9> Create();

    void BeginScene();
    void EndScene();
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);
    void DropStateCache();
};

struct ColorBufferD3D9 {
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> surface;  // level 0 of texture
    ComPtr<IDirect3DSurface9> depth;
};

struct StaticMeshD3D9 {
    std::vector<Vertex> vertices;  // world positions
    std::vector<std::uint32_t> indices;
};

struct D3d9Backend::Impl {
    std::shared_ptr<ContextD3D9> context;
    std::array<ColorBufferD3D9, 2> buffers;
    std::uint32_t current = 0;
    bool retention = false;
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t aspect_mode = 0;
    std::map<std::uint64_t, ComPtr<IDirect3DTexture9>> rgba;
    std::map<std::uint64_t, ComPtr<IDirect3DTexture9>> indexed;
    std::map<std::uint64_t, ComPtr<IDirect3DTexture9>> lightmaps;
    std::map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> lightmap_sizes;
    ComPtr<IDirect3DTexture9> shades;
    ColorBufferD3D9 scratch;
    ComPtr<IDirect3DPixelShader9> color_scale_program;
    std::map<std::uint64_t, StaticMeshD3D9> meshes;
    WorldCamera camera;
    std::vector<VertexD3D9> converted;
    std::vector<Vertex> mesh_vertices;
    std::uint64_t next_handle = 1;
    std::string last_error;
    ComPtr<IDirect3DSwapChain9> swap_chain;
    std::uint32_t client_width = 0;
    std::uint32_t client_height = 0;
    bool vsync = false;
    HWND presented_window = nullptr;

    // Throws "DX9 device before initialization" until Initialize succeeded.
    ContextD3D9& Device();
    ColorBufferD3D9& Current() { return buffers[current]; }
    // A render texture with its surface and a depth-stencil surface; throws.
    ColorBufferD3D9 MakeColorBuffer(std::uint32_t width, std::uint32_t height);
    // Binds the current buffer as render and depth target unless it is bound.
    void BindTarget();
    void ClearTarget(std::uint32_t color, float depth, bool clear_color, bool clear_depth);
    void Resize(std::uint32_t width, std::uint32_t height);
    // The draw itself; throws. DrawPrimitives and the mesh batches share it.
    void Draw(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key, const DrawState& state,
              std::uint32_t kind);
    void Tint(const environment::Vector& scale, const environment::Vector& addition);
};

}  // namespace ge::renderer
