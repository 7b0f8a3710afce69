#pragma once
// The private state of the Direct3D 12 backend, shared by its source files:
// the device record shared between compatible backends, descriptor slots,
// textures with their tracked state, meshes, lightmaps and the Impl.

#include "base/windows_win32.h"
// Windows first: it sets the lean Windows headers that the Direct3D ones pull in.
#include <d3d12.h>
#include <d3dcompiler.h>
#include <dxgi1_4.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "renderer/d3d11_constants.h"
#include "renderer/d3d12/d3d12_backend.h"
#include "renderer/last_error.h"

namespace ge::renderer {

using Microsoft::WRL::ComPtr;

inline constexpr std::uint64_t kArenaBytes12 = 8u * 1024u * 1024u;
inline constexpr std::uint32_t kCpuViewSlots12 = 65536;
inline constexpr std::uint32_t kShaderViewSlots12 = 8192;
inline constexpr std::uint32_t kSamplerSlots12 = 128;
inline constexpr std::uint32_t kTableSlots12 = 16;
inline constexpr std::uint32_t kSamplersPerSet12 = 5;
inline constexpr std::uint64_t kOperationRoom12 = 65536;

// Throws std::runtime_error("<step> (0x%08lx)") for a failed result.
void ThrowIfFailed12(HRESULT hr, const char* step);
[[noreturn]] void Fail12(const char* text);

// One per device, shared by a backend and its compatible backends.
struct Device12 {
    ComPtr<ID3D12Device> device;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D12Fence> fence;
    HANDLE event = nullptr;
    std::uint64_t fence_value = 0;

    Device12() = default;
    Device12(const Device12&) = delete;
    Device12& operator=(const Device12&) = delete;
    ~Device12();
    // Signals the next fence value and waits for it (30 s at most), then
    // checks the device's health. Nothing without queue, fence and event.
    void SignalAndWait();
};

// The non-shader-visible heap that holds every texture's view.
struct CpuDescriptors {
    ComPtr<ID3D12DescriptorHeap> heap;
    UINT increment = 0;
    std::uint32_t handed_out = 0;
    std::vector<std::uint32_t> free_slots;

    D3D12_CPU_DESCRIPTOR_HANDLE Handle(std::uint32_t slot) const {
        D3D12_CPU_DESCRIPTOR_HANDLE handle = heap->GetCPUDescriptorHandleForHeapStart();
        handle.ptr += static_cast<SIZE_T>(slot) * increment;
        return handle;
    }
    // The last returned slot, else the next never-used one; throws when all
    // 65536 are in use.
    std::uint32_t Take();
};

struct Texture12 {
    ComPtr<ID3D12Resource> resource;
    std::shared_ptr<CpuDescriptors> owner;  // empty for a wrapped swap-chain buffer
    std::uint32_t slot = 0;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 1;
    std::uint32_t array_size = 1;

    Texture12() = default;
    Texture12(const Texture12&) = delete;
    Texture12& operator=(const Texture12&) = delete;
    ~Texture12();
};
using TextureRef12 = std::shared_ptr<Texture12>;

struct Mesh12 {
    ComPtr<ID3D12Resource> vertices;
    ComPtr<ID3D12Resource> indices;
    std::uint32_t vertex_count = 0;
    std::uint32_t element_count = 0;  // indices, or vertices without indices
};

struct Lightmap12 {
    TextureRef12 texture;       // R32_SINT 16.16 brightness
    TextureRef12 shadow;        // R32_SINT, after SetShadowLightmap
    TextureRef12 hill_heights;  // R32G32_FLOAT, after CreateHillHeights
    TextureRef12 atlas;         // R8_UINT array of terrain materials
    TextureRef12 cells;         // R32_UINT material index per cell
    TextureRef12 material_sizes;  // buffer of R32G32B32A32_UINT
    std::uint32_t material_count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::int32_t> texels;
    std::vector<std::uint64_t> materials;
    std::vector<std::uint32_t> cells_copy;
};

// A subresource's pixels for CreateTextureFromLevels.
struct Subresource12 {
    const void* data = nullptr;
    std::uint64_t row_pitch = 0;  // bytes
};

// Pipeline kinds.
enum : std::uint32_t {
    kPipelineMain12 = 0,
    kPipelinePalette12 = 1,
    kPipelineSky12 = 2,
    kPipelineClouds12 = 3,
    kPipelineComposite12 = 4,
    kPipelineBlit12 = 5,
    kPipelineShadow12 = 6,
    kPipelineSceneLit12 = 7,
};

// b0 of the blit program.
struct BlitConstants12 {
    Float4 scale{};
    Float4 add{};
    Float4 mapping{};
};

struct D3d12Backend::Impl {
    // Device and command recording.
    std::shared_ptr<Device12> device;
    std::shared_ptr<CpuDescriptors> cpu_views;
    ComPtr<ID3D12CommandAllocator> allocator;
    ComPtr<ID3D12GraphicsCommandList> list;
    ComPtr<ID3D12RootSignature> root_signature;
    ComPtr<ID3D12DescriptorHeap> view_heap;     // shader-visible CBV/SRV/UAV, 8192
    ComPtr<ID3D12DescriptorHeap> sampler_heap;  // shader-visible, 128
    ComPtr<ID3D12DescriptorHeap> rtv_heap;      // 4
    ComPtr<ID3D12DescriptorHeap> dsv_heap;      // 1
    ComPtr<ID3D12Resource> arena;
    std::uint8_t* arena_cpu = nullptr;
    std::uint64_t arena_used = 0;
    std::uint32_t view_slots_used = 0;
    std::uint32_t sampler_slots_used = 0;
    UINT view_increment = 0;
    UINT sampler_increment = 0;
    UINT rtv_increment = 0;
    std::vector<ComPtr<ID3D12Object>> keep_alive;
    std::vector<TextureRef12> keep_alive_textures;
    bool list_open = false;
    LastErrorText<2048> last_error;

    // Sizes.
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t aspect_mode = 0;

    // Targets.
    TextureRef12 color;
    TextureRef12 retained;
    TextureRef12 depth;

    // Resources.
    TextureRef12 skybox;
    TextureRef12 palette_shades;
    TextureRef12 half_target;
    std::map<std::uint64_t, TextureRef12> rgba;
    std::map<std::uint64_t, TextureRef12> indexed;
    std::map<std::uint64_t, Mesh12> meshes;
    std::map<std::uint64_t, Lightmap12> lightmaps;
    std::uint64_t next_mesh = 1;
    std::uint64_t next_lightmap = 1;
    MeshFrameD3D11 camera{};
    std::array<TextureRef12, 2> cascade_maps;
    std::array<std::uint32_t, 2> cascade_sides{};
    std::uint32_t current_cascade = 0;
    std::array<Rows3x4, 2> cascade_rows{};
    SceneLightingConstantsD3D11 scene_lighting{};
    bool scene_lighting_set = false;
    TextureRef12 scene_hill_heights;

    // Viewport.
    D3D12_VIEWPORT viewport{};
    D3D12_RECT scissor{};
    bool custom_viewport = false;

    // Programs, made on first use (the two main ones at initialisation).
    ComPtr<ID3DBlob> vs_main, ps_main, vs_world, gs_world, gs_point, gs_line, ps_scene;
    std::array<ComPtr<ID3DBlob>, 8> palette_programs;
    ComPtr<ID3DBlob> sky_vs, sky_ps, atmosphere_vs, clouds_ps, composite_ps, shadow_vs, blit_vs, blit_ps;
    std::map<std::array<std::uint32_t, 12>, ComPtr<ID3D12PipelineState>> pipelines;
    std::map<std::array<std::uint32_t, 7>, std::uint32_t> sampler_sets;

    // Runs body: false with the last error when it throws.
    template <typename Body>
    bool RunGuarded(Body&& body) {
        try {
            body();
            return true;
        } catch (const std::exception& error) {
            last_error.Set(error.what());
        } catch (...) {
            last_error.Set("DX12 allocation failure");
        }
        return false;
    }
    bool Ready() const { return device != nullptr && list != nullptr; }

    // Device layer (d3d12_device.cpp).
    void BeginCommands();
    void Reserve(std::uint64_t room);
    void Flush();
    D3D12_GPU_VIRTUAL_ADDRESS PushUpload(const void* data, std::uint64_t size);
    ComPtr<ID3D12Resource> CreateBuffer(std::uint64_t size, D3D12_HEAP_TYPE heap);
    ComPtr<ID3D12DescriptorHeap> CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_TYPE type, std::uint32_t count,
                                                      bool shader_visible);
    TextureRef12 CreateTextureResource(const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES initial, bool cube,
                                       bool array);
    TextureRef12 CreateTextureFromLevels(std::uint32_t width, std::uint32_t height, DXGI_FORMAT format,
                                         const std::vector<Subresource12>& subresources, std::uint32_t mips,
                                         std::uint32_t array_size, bool cube);
    void Transition(const TextureRef12& texture, D3D12_RESOURCE_STATES wanted);
    void BindTargets(const TextureRef12& color_target, const TextureRef12& depth_target, std::uint32_t rtv_slot);
    void CreateTargets(std::uint32_t width, std::uint32_t height);
    TextureRef12 MakeColorTarget(std::uint32_t width, std::uint32_t height);
    void ClearDepth(float value);
    void Keep(ID3D12Object* object) { keep_alive.emplace_back(object); }
    SurfaceD3D11 Surface() const {
        return {logical_width, logical_height, target_width, target_height, aspect_mode};
    }

    // Pipelines and drawing (d3d12_draw.cpp).
    void CreateRootSignature();
    void CompileMainPrograms();
    void BindRootAndHeaps();
    void BindSamplers(const DrawState& state);
    void BindTextures(const std::array<TextureRef12, kTableSlots12>& table);
    ID3D12PipelineState* GetPipeline(std::uint32_t kind, const DrawState& state, std::uint32_t primitive, bool mesh,
                                     std::uint32_t variant);
    void Draw(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key, const DrawState& state,
              std::uint32_t primitive, std::uint64_t mesh, std::uint32_t first);
    void BindConstants(std::uint32_t root_index, const void* data, std::uint64_t size);
    // Draws the full-screen triangle of the passes of kinds 2 to 5 with the
    // bound pipeline.
    void DrawFullScreen();
    ComPtr<ID3D12Resource> CreateMeshBuffer(const void* data, std::uint64_t size);

    // Resources and targets (d3d12_resources.cpp).
    void Blit(const TextureRef12& source, const TextureRef12& destination, const environment::Vector& scale,
              const environment::Vector& addition, float mapping);
    TextureRef12 TextureFromImages(const std::vector<ImageLevel>& levels);
    void ReadTarget(std::vector<std::uint32_t>& out);
    void BuildTerrainMaterials(Lightmap12& lightmap, const LightmapDesc& desc);
};

// A default DrawState for full-screen passes: no depth test or write, clamped
// addressing, the given filters.
DrawState FullScreenState12(bool linear, bool mip_linear);
// Compiles through the process-wide Direct3D 12 cache; throws the compiler's
// message, else "DX12 shader compile (0x...)".
ComPtr<ID3DBlob> CompileShader12(const char* source, const char* entry, const char* target,
                                 const std::vector<D3D_SHADER_MACRO>& macros);
// The number of programs the cache holds.
std::size_t CompiledShaderCount12();

}  // namespace ge::renderer
