#pragma once
// D3d9Backend: the renderer "d3d9", the Backend interface on Direct3D 9Ex with
// Shader Model 3.0. It draws pre-transformed vertices and palette-lit indexed
// textures through one ps_3_0 pixel program, projects and clips static world
// meshes on the CPU, and presents into the game window through an additional
// swap chain of its own. It has no atmosphere, sky, skybox, scene lighting,
// shadows, hill heights, extended world mesh or dynamic lighting: those
// operations answer false without a text, and the support queries say so.
//
// Sizes: no render scale; the target is the logical width by the logical
// height cut to 3/4 or 5/6 in the widescreen modes.
//
// Failures: every device call is checked; a failed one becomes the last error
// "<step> (DX9 <signed decimal HRESULT>)", the backend's own refusals plain
// texts ("Empty DX9 texture", ...). The device is never reset: a lost device
// shows as the failure of the next call, and Present's text tells the player
// to restart the client.
//
// Backends made with CreateCompatible share the device (a ContextD3D9) and
// its state caches; the last one to go destroys the device.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/windows_win32.h"
#include "renderer/backend.h"

namespace ge::renderer {

struct ContextD3D9;

class D3d9Backend final : public Backend {
public:
    D3d9Backend();
    ~D3d9Backend() override;

    // Creates the device (or shares context's) and the targets; false with the
    // last error on failure. Called once, by the factory or CreateCompatible.
    bool Initialize(std::uint32_t width, std::uint32_t height, const std::shared_ptr<ContextD3D9>& context = nullptr);
    // Shows the current colour target in the client area of window,
    // stretched, through a swap chain made for that window, size and vsync.
    // A minimised or empty client area presents nothing and succeeds; an
    // occluded window counts as success.
    bool Present(HWND window, bool vsync);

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

// Installs the maker of BackendKind::D3d9 for CreateBackend.
void RegisterD3d9Backend();

}  // namespace ge::renderer
