#pragma once
// D3d11Backend: the renderers "d3d11" (the default) and "d3d12" (the same
// backend on a Direct3D 12 device through the 11-on-12 layer). It draws every
// pre-transformed vertex through one ring buffer and the main programs,
// palette-indexed textures through the palette programs, static world meshes
// projected and clipped on the GPU, and the sky, atmosphere, frame tint,
// lightmaps, shadows and scene lighting of the environment interface.
//
// Sizes: a logical surface times a render scale (1..4), cut to 3/4 or 5/6 of
// its height in the widescreen aspect modes. The backend never owns a window:
// the game window presents its colour target through PresentTo.
//
// Failures: operations return false (or a 0 handle) with a last-error text
// "<step> (0x%08lx)" in a 192-byte buffer: the device's result, 0x80070057
// for refused arguments and states, 0x8007000E for failed allocations.
//
// Programs are compiled at run time from the HLSL sources beside this file
// through the process-wide cache of CompileShader. Geometry programs are
// compiled at their first use, so that a system whose compiler builds none
// still draws everything but static meshes and widened points and lines.
//
// Backends made with CreateCompatible share the device and its immediate
// context; game thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/windows_win32.h"
#include "renderer/backend.h"

struct ID3D11Device;
struct ID3D11Texture2D;
struct ID3D12CommandQueue;

namespace ge::renderer {

class D3d11Backend final : public Backend {
public:
    D3d11Backend();
    ~D3d11Backend() override;

    // Called once, by the factory and by CreateCompatible. existing_device
    // (or null) is shared instead of creating one; settings (or null for the
    // defaults) turn environment lighting on; d3d11_on_12 runs the device on
    // a Direct3D 12 device and queue. False with the last error on failure.
    bool Initialize(std::uint32_t logical_width, std::uint32_t logical_height, bool warp, ID3D11Device* existing_device,
                    std::uint32_t render_scale, std::uint32_t aspect_mode, const EnvironmentSettings* settings,
                    bool d3d11_on_12);

    // The device (not referenced for the caller); null before initialisation.
    ID3D11Device* Device() const;
    // The Direct3D 12 command queue under an 11-on-12 device, else null.
    ID3D12CommandQueue* CommandQueue() const;
    // Puts the current colour target into destination, a swap-chain buffer of
    // exactly the target size, with each colour channel scaled (clamped to
    // 0..1, alpha kept). (1, 1, 1) copies.
    bool PresentTo(ID3D11Texture2D* destination, const environment::Vector& scale);
    // The render scale it was initialised with.
    std::uint32_t RenderScale() const;

    std::unique_ptr<Backend> CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) override;
    std::unique_ptr<quarrix::client::ProfileGpu> CreateProfileGpu() override;
    bool AttachSharedImage(std::uint64_t texture_key, Backend& source) override;
    bool ExchangeTargets(Backend& other) override;
    bool SetAspectMode(std::uint32_t aspect_mode) override;
    bool ResizeTarget(std::uint32_t width, std::uint32_t height) override;
    bool SupportsAtmosphere() const override;
    bool DrawAtmosphere(const WorldCamera& camera, std::uint32_t horizon_color, double time,
                        std::uint32_t mode) override;
    bool DrawEnvironmentSky(const SkyCamera& camera, const environment::Vector& horizon_color) override;
    bool TintFrame(const environment::Vector& scale, const environment::Vector& addition) override;
    bool UpdateDynamicLighting(const SkyCamera& camera, const DynamicLightingInput& input) override;
    void ResetStateCache() override;
    bool SetFrameRetention(bool on) override;
    void EndFrame() override;
    bool CreateTexture(std::uint64_t texture_key, const std::vector<ImageLevel>& mip_chain) override;
    bool CreateIndexedTexture(std::uint64_t texture_key, const std::vector<IndexedImageLevel>& mip_chain) override;
    bool SetPaletteShades(const std::vector<std::uint32_t>& shade_table) override;
    bool SupportsExtendedWorldMesh() const override;
    bool SupportsSceneShadows() const override;
    bool SetSceneLighting(const SceneLightingDesc* lighting) override;
    bool RenderShadowCascade(std::uint32_t cascade, std::uint32_t map_size, const Rows3x4& light_rows) override;
    bool SetShadowCasters(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                          const Rows3x4& placement) override;
    bool SetShadowLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& shadow_texels) override;
    bool CreateHillHeights(std::uint64_t lightmap, std::uint32_t width, std::uint32_t height,
                           const std::vector<float>& values) override;
    bool SupportsSkybox() const override;
    bool CreateSkybox(const SkyboxFaces& faces) override;
    bool DrawSkybox(const SkyCamera& camera, bool linear_filtering) override;
    std::uint64_t CreateLightmap(const LightmapDesc& lightmap) override;
    bool UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) override;
    void ReleaseLightmap(std::uint64_t lightmap) override;
    bool CreateMutableImage(std::uint64_t texture_key, const ImageLevel& image) override;
    void ReleaseTexture(std::uint64_t texture_key) override;
    void Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) override;
    void SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
    bool DrawPrimitives(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key, const DrawState& state,
                        std::uint32_t kind) override;
    std::uint64_t CreateStaticMesh(const std::vector<Vertex>& vertices,
                                   const std::vector<std::uint32_t>& indices) override;
    void ReleaseStaticMesh(std::uint64_t static_mesh) override;
    bool SetWorldCamera(const WorldCamera& camera) override;
    bool DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count, std::uint64_t texture_key,
                        const DrawState& state) override;
    bool ReadFrame(std::vector<std::uint32_t>& out) override;
    bool ReadLogicalFrame(std::vector<std::uint32_t>& out) override;
    bool ReadLetterboxedFrame(std::vector<std::uint32_t>& out) override;
    const char* LastError() const override;
    std::uint32_t TargetWidth() const override;
    std::uint32_t TargetHeight() const override;
    std::uint32_t LogicalWidth() const override;
    std::uint32_t LogicalHeight() const override;
    std::size_t TextureCount() const override;
    std::size_t StaticMeshCount() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Installs the maker of BackendKind::D3d11 ("d3d11" and "d3d12") for CreateBackend.
void RegisterD3d11Backend();

}  // namespace ge::renderer
