#pragma once
// D3d12Backend: the renderer "d3d12-native", the Backend interface on a native
// Direct3D 12 device.
//
// Execution is synchronous: every operation records into one direct command
// list; a flush closes it, executes it, signals the device's fence and waits
// until the GPU is idle, and only then reuses the batch's upload memory and
// shader-visible descriptors. A batch is flushed when its 8 MB upload arena
// or its descriptor heaps would overflow, when a frame is presented, before a
// read-back, when targets are made, and on destruction.
//
// Sizes: the logical surface, its target (the logical size, height cut to
// 3/4 or 5/6 in the widescreen modes; no render scale) and the aspect mode.
// The backend never owns a window: the game window makes a flip swap chain on
// CommandQueue() and presents through PresentTo.
//
// Failures: operations return false (or a 0 handle) with a last-error text of
// at most 2047 bytes: "<step> (0x%08lx)" for failed Direct3D calls, the
// backend's own texts ("Invalid DX12 draw count", ...) for refusals, "DX12
// allocation failure" for an exception that is not a standard one.
//
// Programs are compiled at run time from the HLSL sources of the Direct3D 11
// backend (the same text) and this backend's blit program, through a process-
// wide cache of its own. Geometry programs are compiled at their first use,
// so that a system whose compiler builds none still draws everything but
// static meshes and widened points and lines.
//
// Backends made with CreateCompatible share the device, its queue and fence;
// game thread only. QUARRIX_DX12_DEBUG in the environment turns on the debug
// layer and fails a flush with the first error it reports.

#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/backend.h"

struct ID3D12CommandQueue;
struct ID3D12Resource;

namespace ge::renderer {

class D3d12Backend final : public Backend {
public:
    D3d12Backend();
    ~D3d12Backend() override;

    // Called once, by the factory and by CreateCompatible. share_with (or
    // null) lends its device, queue and fence. False with the last error on
    // failure: "No native DX12 adapter; select DX11" when no hardware adapter
    // makes a feature level 11_0 device.
    bool Initialize(std::uint32_t width, std::uint32_t height, bool warp, D3d12Backend* share_with);

    // The direct queue the device executes on (not referenced for the
    // caller); null before initialisation.
    ID3D12CommandQueue* CommandQueue() const;
    // Flushes the batch and waits until the queue is idle.
    bool WaitForGpu();
    // Draws the colour target into back_buffer (a swap-chain buffer of the
    // target size) with each colour channel times brightness, leaves the
    // buffer in the PRESENT state and flushes the frame.
    bool PresentTo(ID3D12Resource* back_buffer, float brightness);

    std::unique_ptr<Backend> CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) override;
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

// Installs the maker of BackendKind::D3d12Native ("d3d12-native") for CreateBackend.
void RegisterD3d12Backend();

}  // namespace ge::renderer
