#pragma once
// Internals shared by the Direct3D 11 backend's files: the implementation
// context (D3d11Backend::Impl) with its targets, programs, tables and caches,
// and the failure helpers. Every public operation runs its body through
// Impl::Run, which turns a StepFailureD3D11 into the last-error text.
//
// Section index of the context: sizes and settings; device; targets; screen
// programs; world programs; aspect transfer; palette; tables; environment
// lighting and shadows; scene lighting and shadows; sky, atmosphere and tint;
// state caches and the last-draw record.

#include <d3d11.h>
#include <d3d12.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "base/frame_profiler.h"
#include "base/windows_win32.h"
#include "renderer/d3d11/d3d11_backend.h"
#include "renderer/d3d11_constants.h"
#include "renderer/last_error.h"

namespace ge::renderer {

using Microsoft::WRL::ComPtr;

// A failed step: its name and result code, or a whole text that replaces
// "<step> (0x%08lx)" (a compiler message).
struct StepFailureD3D11 {
    const char* step = "";
    std::uint32_t code = 0;
    std::string text;
};

// Throws the step with hr when hr is a failure.
void CheckD3D11(HRESULT hr, const char* step);

// Reports to the frame profiler that records, when one does: an upload of a
// texture, image or lighting data (with its resource barrier), and a barrier.
inline void ProfileBarrierD3D11(quarrix::client::BarrierKind kind) {
    if (quarrix::client::FrameProfiler* profiler = quarrix::client::FrameProfiler::Active()) {
        profiler->CountBarrier(kind);
    }
}
inline void ProfileUploadD3D11(std::uint64_t bytes) {
    if (quarrix::client::FrameProfiler* profiler = quarrix::client::FrameProfiler::Active()) {
        profiler->CountUpload(bytes);
        profiler->CountBarrier(quarrix::client::BarrierKind::kResource);
    }
}
// Throws the step with the invalid-argument code.
[[noreturn]] void RefuseD3D11(const char* step);

// One colour target with its render-target and shader views.
struct ColorTargetD3D11 {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11RenderTargetView> rtv;
    ComPtr<ID3D11ShaderResourceView> srv;
};

struct DepthTargetD3D11 {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11DepthStencilView> dsv;
};

struct StaticMeshD3D11 {
    ComPtr<ID3D11Buffer> vertices;
    ComPtr<ID3D11Buffer> indices;  // null: draw the vertices in order
    std::uint32_t element_count = 0;
};

struct LightmapD3D11 {
    ComPtr<ID3D11Texture2D> texture;  // R32_SINT, the 16.16 shades
    ComPtr<ID3D11ShaderResourceView> view;
    ComPtr<ID3D11ShaderResourceView> material_array;  // R8_UINT texture array of the material atlas
    ComPtr<ID3D11ShaderResourceView> material_cells;  // R32_UINT, (width - 1) x (height - 1)
    ComPtr<ID3D11ShaderResourceView> material_sizes;  // R32G32B32A32_UINT per material
    ComPtr<ID3D11Texture2D> shadow_texture;
    ComPtr<ID3D11ShaderResourceView> shadow_view;
    ComPtr<ID3D11ShaderResourceView> hill_view;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::int32_t> texels;
    std::vector<std::uint64_t> materials;
    std::vector<std::uint32_t> cells;
};

// One unit shadow cascade of scene lighting.
struct SceneCascadeD3D11 {
    ComPtr<ID3D11Texture2D> texture;
    ComPtr<ID3D11DepthStencilView> dsv;
    ComPtr<ID3D11ShaderResourceView> srv;
    std::uint32_t size = 0;  // 0 while it has no map
    Rows3x4 rows{};
};

// What siblings on one device share: which backend's draw record describes
// the state now bound on the immediate context (null: nobody's).
struct DeviceSharedD3D11 {
    const void* bound_owner = nullptr;
};

struct BlendKeyD3D11 {
    std::uint32_t enable = 0, source = 0, destination = 0;
    auto operator<=>(const BlendKeyD3D11&) const = default;
};
struct DepthKeyD3D11 {
    std::uint32_t enable = 0, write = 0, function = 0;
    auto operator<=>(const DepthKeyD3D11&) const = default;
};
struct SamplerKeyD3D11 {
    std::uint32_t address_u = 0, address_v = 0, filter = 0, mip_enabled = 0, lod_bias_bits = 0, max_mip = 0,
                  anisotropy = 0;
    auto operator<=>(const SamplerKeyD3D11&) const = default;
};

// The state the last draw bound, so that the next draw with the same pipeline
// binds only what changed.
struct DrawRecordD3D11 {
    bool valid = false;
    std::uint64_t mesh = 0;
    std::uint64_t lightmap = 0;
    std::uint32_t variant = 0;
    bool has_blend = false;
    BlendKeyD3D11 blend;
    bool has_depth = false;
    DepthKeyD3D11 depth;
    bool has_sampler = false;
    SamplerKeyD3D11 sampler;
    SamplerKeyD3D11 magnification;
    ID3D11ShaderResourceView* texture = nullptr;  // not owned; compared only
    D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    std::uint32_t rasterizer = 0;
    bool constants_valid = false;
    ConstantsD3D11 constants;
    bool surface_valid = false;
    SurfaceLightingD3D11 surface;
    bool palette_valid = false;
    PaletteFrameD3D11 palette;
};

struct D3d11Backend::Impl {
    // Sizes and settings.
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t render_scale = 1;
    std::uint32_t aspect_mode = 0;
    EnvironmentSettings settings;
    LastErrorText<192> last_error;

    // Device.
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D12CommandQueue> queue;
    ComPtr<ID3D11DeviceContext> context;
    std::shared_ptr<DeviceSharedD3D11> shared;

    // Targets: A is drawn into; B exists while frame retention is on.
    ColorTargetD3D11 color_a;
    ColorTargetD3D11 color_b;
    DepthTargetD3D11 depth;
    ComPtr<ID3D11Texture2D> staging;

    // Screen-space programs and the vertex ring.
    ComPtr<ID3D11VertexShader> vs_main;
    ComPtr<ID3D11PixelShader> ps_main;
    ComPtr<ID3D11GeometryShader> gs_point;
    ComPtr<ID3D11GeometryShader> gs_line;
    ComPtr<ID3D11InputLayout> layout;
    ComPtr<ID3D11Buffer> ring;
    ComPtr<ID3D11Buffer> constants;
    std::uint32_t ring_position = 65535;
    std::vector<D3D_SHADER_MACRO> main_macros;

    // World programs and meshes.
    ComPtr<ID3D11VertexShader> vs_world;
    ComPtr<ID3D11GeometryShader> gs_world;
    ComPtr<ID3D11Buffer> mesh_frame;
    std::map<std::uint64_t, StaticMeshD3D11> meshes;
    std::uint64_t next_mesh = 1;

    // Aspect transfer.
    ComPtr<ID3D11VertexShader> resize_vs;
    ComPtr<ID3D11PixelShader> resize_ps;
    ComPtr<ID3D11SamplerState> resize_sampler;
    ComPtr<ID3D11Buffer> resize_constants;

    // Palette.
    std::array<ComPtr<ID3D11PixelShader>, 8> palette_programs;
    ComPtr<ID3D11Buffer> palette_constants;
    ComPtr<ID3D11ShaderResourceView> palette_shades;

    // Tables: RGBA key space (textures, mutable and shared images), indexed
    // key space, lightmaps.
    std::map<std::uint64_t, ComPtr<ID3D11ShaderResourceView>> rgba;
    std::map<std::uint64_t, ComPtr<ID3D11ShaderResourceView>> indexed;
    std::map<std::uint64_t, LightmapD3D11> lightmaps;
    std::uint64_t next_lightmap = 1;

    // Environment lighting, made at initialisation when the settings ask.
    ComPtr<ID3D11Buffer> surface_constants;
    ComPtr<ID3D11Buffer> environment_constants;
    ComPtr<ID3D11Texture2D> voxel_texture;
    ComPtr<ID3D11ShaderResourceView> voxel_view;
    ComPtr<ID3D11SamplerState> terrain_normal_sampler;
    ComPtr<ID3D11Buffer> dynamic_constants;
    ComPtr<ID3D11ShaderResourceView> terrain_normal_view;
    std::uint64_t terrain_normal_key = 0;
    ComPtr<ID3D11Buffer> point_lights;
    ComPtr<ID3D11ShaderResourceView> point_light_view;
    std::size_t point_light_capacity = 0;
    // Sun shadows.
    ComPtr<ID3D11Buffer> shadow_constants;
    ComPtr<ID3D11VertexShader> shadow_vs;
    ComPtr<ID3D11InputLayout> shadow_layout;
    ComPtr<ID3D11Texture2D> shadow_maps;
    ComPtr<ID3D11ShaderResourceView> shadow_view;
    std::array<ComPtr<ID3D11DepthStencilView>, 3> shadow_depth;
    ComPtr<ID3D11SamplerState> shadow_sampler;
    ComPtr<ID3D11DepthStencilState> shadow_depth_state;
    ComPtr<ID3D11RasterizerState> shadow_rasterizer;
    ComPtr<ID3D11Buffer> terrain_shadow_mesh;
    std::uint32_t terrain_shadow_count = 0;
    std::uint64_t terrain_shadow_key = 0;
    bool terrain_shadow_keyed = false;
    float terrain_depth_min = 1e9f;
    float terrain_depth_max = -1e9f;
    ComPtr<ID3D11Buffer> unit_shadow_buffer;
    std::size_t unit_shadow_capacity = 0;

    // Scene lighting and unit shadows.
    ComPtr<ID3D11VertexShader> scene_shadow_vs;
    ComPtr<ID3D11InputLayout> scene_shadow_layout;
    ComPtr<ID3D11Buffer> scene_shadow_constants;
    ComPtr<ID3D11RasterizerState> scene_shadow_rasterizer;
    ComPtr<ID3D11DepthStencilState> scene_shadow_depth_state;
    std::array<SceneCascadeD3D11, 2> scene_cascades;
    std::uint32_t current_cascade = 0;
    bool cascade_begun = false;
    ComPtr<ID3D11PixelShader> lit_unit_ps;
    ComPtr<ID3D11Buffer> scene_constants;
    ComPtr<ID3D11SamplerState> scene_shadow_sampler;
    ComPtr<ID3D11ShaderResourceView> scene_hill_view;
    bool scene_lighting_on = false;

    // Sky, skybox, atmosphere and tint.
    ComPtr<ID3D11VertexShader> sky_vs;
    ComPtr<ID3D11PixelShader> sky_ps;
    ComPtr<ID3D11Buffer> sky_constants;
    ComPtr<ID3D11SamplerState> sky_sampler;
    ComPtr<ID3D11DepthStencilState> sky_depth_state;
    ComPtr<ID3D11ShaderResourceView> sky_cube;
    ColorRgb sky_cube_color{1.0f, 1.0f, 1.0f};
    bool sky_cube_valid = false;
    ComPtr<ID3D11ShaderResourceView> skybox;
    ComPtr<ID3D11SamplerState> skybox_nearest;
    ComPtr<ID3D11SamplerState> skybox_linear;
    ComPtr<ID3D11VertexShader> atmosphere_vs;
    ComPtr<ID3D11PixelShader> atmosphere_clouds;
    ComPtr<ID3D11PixelShader> atmosphere_composite;
    ComPtr<ID3D11Buffer> atmosphere_constants;
    ComPtr<ID3D11SamplerState> atmosphere_sampler;
    ComPtr<ID3D11DepthStencilState> atmosphere_depth_state;
    ColorTargetD3D11 atmosphere_image;
    std::uint32_t atmosphere_width = 0;
    std::uint32_t atmosphere_height = 0;
    ComPtr<ID3D11VertexShader> tint_vs;
    ComPtr<ID3D11PixelShader> tint_ps;
    ComPtr<ID3D11PixelShader> tint_add_ps;
    ComPtr<ID3D11BlendState> tint_blend;
    ComPtr<ID3D11Buffer> tint_constants;
    ComPtr<ID3D11Texture2D> tint_copy;
    ComPtr<ID3D11ShaderResourceView> tint_copy_view;

    // State caches and the last-draw record.
    std::array<ComPtr<ID3D11RasterizerState>, 3> rasterizers;
    std::map<BlendKeyD3D11, ComPtr<ID3D11BlendState>> blend_cache;
    std::map<DepthKeyD3D11, ComPtr<ID3D11DepthStencilState>> depth_cache;
    std::map<SamplerKeyD3D11, ComPtr<ID3D11SamplerState>> sampler_cache;
    DrawRecordD3D11 last;

    // Runs an operation body: false with the last error when it throws a
    // StepFailureD3D11, a std::bad_alloc (allocation_step with the
    // out-of-memory code) or another standard exception (its text).
    template <typename Body>
    bool Run(const char* allocation_step, Body&& body) {
        try {
            body();
            return true;
        } catch (const StepFailureD3D11& failure) {
            if (!failure.text.empty()) {
                last_error.Set(failure.text);
            } else {
                last_error.SetFailure(failure.step, failure.code);
            }
        } catch (const std::bad_alloc&) {
            last_error.SetFailure(allocation_step, kResultOutOfMemory);
        } catch (const std::exception& error) {
            last_error.Set(error.what());
        }
        return false;
    }

    bool Initialized() const { return device != nullptr && color_a.texture != nullptr; }
    SurfaceD3D11 Surface() const {
        return {logical_width, logical_height, target_width, target_height, aspect_mode};
    }

    // Marks the draw record invalid, so that the next draw binds everything.
    void DropStateCache();
    // Colour target of width x height with the description of target A (or a
    // fresh one), its views; and a depth buffer. Throw with the given steps.
    ColorTargetD3D11 MakeColorTarget(std::uint32_t width, std::uint32_t height, const char* texture_step,
                                     const char* rtv_step, const char* srv_step);
    DepthTargetD3D11 MakeDepthTarget(std::uint32_t width, std::uint32_t height, const char* texture_step,
                                     const char* dsv_step);
    void ClearTargets(std::uint32_t color, float depth_value, bool clear_color, bool clear_depth);
    void UnbindTargets();
    // Viewport of the whole target (or the given size), depth 0..1.
    void SetViewport(std::uint32_t width, std::uint32_t height);
    // Drops what is sized after the target (staging, tint copy).
    void DropTargetSizedResources();
    // Reads target A into out (target width x height RGBA words).
    void ReadTarget(std::vector<std::uint32_t>& out);

    // Textures.
    void PutTexture(std::uint64_t key, const std::vector<ImageLevel>& levels);

    // Drawing.
    void Draw(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key, const DrawState& state,
              std::uint32_t kind, std::uint64_t mesh_handle, std::uint32_t first);
    void EnsurePointLineGeometry(std::uint32_t kind);
    ID3D11BlendState* BlendState(const BlendKeyD3D11& key);
    ID3D11DepthStencilState* DepthState(const DepthKeyD3D11& key);
    ID3D11SamplerState* SamplerState(const SamplerKeyD3D11& key);
    void UploadVoxelBlock(const VoxelLightingBlock& block);

    // Environment lighting (made by Initialize).
    void CreateEnvironmentResources();
    void CreateSunShadowResources();
    // Renders the three sun cascades and fills their rows and the shadow
    // settings of frame.
    void RenderSunShadows(const SkyCamera& camera, const DynamicLightingInput& input, EnvironmentFrameD3D11& frame);

    // Sky and tint.
    void EnsureSkyPrograms();
    void DrawSkyCube(ID3D11ShaderResourceView* cube, ID3D11SamplerState* sampler, const SkyConstantsD3D11& sky);
    void EnsureTintPrograms();
    // Draws one full-screen triangle of the tint VS and pixel with the frame
    // view at t0 into target, scaled.
    void DrawTinted(ID3D11RenderTargetView* target, ID3D11ShaderResourceView* frame, const TintConstantsD3D11& tint);
};

// A full-screen triangle generated from the vertex index, with no input
// layout, no geometry program, rasteriser 0 and a triangle list.
void PrepareFullScreenD3D11(D3d11Backend::Impl& self);

// Compiles an entry of an embedded source through CompileShader's cache.
// A failure throws step with the result; with message_format (a printf form
// of one %s or %.Ns), a compiler message becomes the text instead.
ComPtr<ID3DBlob> CompileProgramD3D11(const char* source, const char* source_name, const char* entry,
                                     const char* profile, unsigned flags, const D3D_SHADER_MACRO* macros,
                                     const char* step, const char* message_format);

inline constexpr unsigned kOptimizationLevel3D3D11 = 0x8000;

}  // namespace ge::renderer
