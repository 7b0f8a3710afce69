#pragma once
// RecordingBackend: a ge::renderer::Backend that draws nothing and records
// every call with copies of its arguments, so that tests of the scene, the
// effects, the interface and the editor check natively what would be drawn.
//
//   quarrix::test::RecordingBackend backend(640, 480);
//   DrawHud(backend);
//   EXPECT_THAT(backend.CallNames(), ElementsAre("Clear", "CreateTexture", "DrawPrimitives"));
//   const auto draws = backend.CallsOf<quarrix::test::DrawPrimitivesCall>();
//
// What it keeps and checks, as a Direct3D 11 backend would:
//  - sizes: logical and target size at render scale 1, aspect modes, resizes
//    and target exchanges with its siblings;
//  - the RGBA and indexed key spaces (key 0 is a built-in white texture that
//    ReleaseTexture keeps), static meshes and lightmaps with handles from 1;
//  - the draw contract: missing textures, primitive counts, vertices and
//    state ranges, static mesh ranges and the world camera, with the backend's
//    texts ("primitive vertex count (0x80070057)", ...);
//  - the frame: Clear fills it with its colour (when it is next read, so that
//    a benchmark's frames do not pay for pictures nobody reads); draws and
//    tints are recorded, not rasterised. SetFramePixels gives readbacks
//    another picture.
// Uploads (textures, images, lightmaps, shades, skyboxes) are recorded and
// accepted as they come. Queries (sizes, counts, capabilities, LastError) are
// answered and not recorded.
//
// Siblings made by CreateCompatible share the journal, the scripted failures
// and the capabilities of the backend that made them: Calls() shows the
// calls of all of them in order, each tagged with its backend's Id().

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "renderer/backend.h"

namespace quarrix::test {

namespace gr = ge::renderer;

// One record per recorded operation, holding copies of its arguments.
struct CreateCompatibleCall {
    static constexpr std::string_view kName = "CreateCompatible";
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t created_id = 0;  // Id() of the new sibling; 0 when none was made
};
struct AttachSharedImageCall {
    static constexpr std::string_view kName = "AttachSharedImage";
    std::uint64_t texture_key = 0;
    std::optional<std::uint32_t> source_id;  // none: the source is not a RecordingBackend
};
struct ExchangeTargetsCall {
    static constexpr std::string_view kName = "ExchangeTargets";
    std::optional<std::uint32_t> other_id;
};
struct SetAspectModeCall {
    static constexpr std::string_view kName = "SetAspectMode";
    std::uint32_t aspect_mode = 0;
};
struct ResizeTargetCall {
    static constexpr std::string_view kName = "ResizeTarget";
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct DrawAtmosphereCall {
    static constexpr std::string_view kName = "DrawAtmosphere";
    gr::WorldCamera camera;
    std::uint32_t horizon_color = 0;
    double time = 0.0;
    std::uint32_t mode = 0;
};
struct DrawEnvironmentSkyCall {
    static constexpr std::string_view kName = "DrawEnvironmentSky";
    gr::SkyCamera camera;
    gr::environment::Vector horizon_color;
};
struct TintFrameCall {
    static constexpr std::string_view kName = "TintFrame";
    gr::environment::Vector scale;
    gr::environment::Vector addition;
};
struct UpdateDynamicLightingCall {
    static constexpr std::string_view kName = "UpdateDynamicLighting";
    gr::SkyCamera camera;
    gr::DynamicLightingInput input;
};
struct ResetStateCacheCall {
    static constexpr std::string_view kName = "ResetStateCache";
};
struct SetFrameRetentionCall {
    static constexpr std::string_view kName = "SetFrameRetention";
    bool on = false;
};
struct EndFrameCall {
    static constexpr std::string_view kName = "EndFrame";
};
struct CreateTextureCall {
    static constexpr std::string_view kName = "CreateTexture";
    std::uint64_t texture_key = 0;
    std::vector<gr::ImageLevel> mip_chain;
};
struct CreateIndexedTextureCall {
    static constexpr std::string_view kName = "CreateIndexedTexture";
    std::uint64_t texture_key = 0;
    std::vector<gr::IndexedImageLevel> mip_chain;
};
struct SetPaletteShadesCall {
    static constexpr std::string_view kName = "SetPaletteShades";
    std::vector<std::uint32_t> shade_table;
};
struct SetSceneLightingCall {
    static constexpr std::string_view kName = "SetSceneLighting";
    std::optional<gr::SceneLightingDesc> lighting;  // none: switched off
};
struct RenderShadowCascadeCall {
    static constexpr std::string_view kName = "RenderShadowCascade";
    std::uint32_t cascade = 0;
    std::uint32_t map_size = 0;
    gr::Rows3x4 light_rows{};
};
struct SetShadowCastersCall {
    static constexpr std::string_view kName = "SetShadowCasters";
    std::uint64_t static_mesh = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    gr::Rows3x4 placement{};
};
struct SetShadowLightmapCall {
    static constexpr std::string_view kName = "SetShadowLightmap";
    std::uint64_t lightmap = 0;
    std::vector<std::int32_t> shadow_texels;
};
struct CreateHillHeightsCall {
    static constexpr std::string_view kName = "CreateHillHeights";
    std::uint64_t lightmap = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> values;
};
struct CreateSkyboxCall {
    static constexpr std::string_view kName = "CreateSkybox";
    gr::SkyboxFaces faces;
};
struct DrawSkyboxCall {
    static constexpr std::string_view kName = "DrawSkybox";
    gr::SkyCamera camera;
    bool linear_filtering = false;
};
struct CreateLightmapCall {
    static constexpr std::string_view kName = "CreateLightmap";
    gr::LightmapDesc lightmap;
    std::uint64_t handle = 0;  // what the call returned
};
struct UpdateLightmapCall {
    static constexpr std::string_view kName = "UpdateLightmap";
    std::uint64_t lightmap = 0;
    std::vector<std::int32_t> texels;
};
struct ReleaseLightmapCall {
    static constexpr std::string_view kName = "ReleaseLightmap";
    std::uint64_t lightmap = 0;
};
struct CreateMutableImageCall {
    static constexpr std::string_view kName = "CreateMutableImage";
    std::uint64_t texture_key = 0;
    gr::ImageLevel image;
};
struct ReleaseTextureCall {
    static constexpr std::string_view kName = "ReleaseTexture";
    std::uint64_t texture_key = 0;
};
struct ClearCall {
    static constexpr std::string_view kName = "Clear";
    std::uint32_t color = 0;  // ARGB
    float depth = 0.0f;
    bool clear_color = false;
    bool clear_depth = false;
};
struct SetViewportCall {
    static constexpr std::string_view kName = "SetViewport";
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
struct DrawPrimitivesCall {
    static constexpr std::string_view kName = "DrawPrimitives";
    // The vertices are copied only when the pointer and the count were
    // acceptable; count keeps what the caller asked for.
    std::vector<gr::Vertex> vertices;
    std::uint32_t count = 0;
    std::uint64_t texture_key = 0;
    gr::DrawState state;  // voxel_lighting keeps the caller's pointer, which may dangle later
    std::uint32_t kind = 0;
};
struct CreateStaticMeshCall {
    static constexpr std::string_view kName = "CreateStaticMesh";
    std::vector<gr::Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint64_t handle = 0;  // what the call returned
};
struct ReleaseStaticMeshCall {
    static constexpr std::string_view kName = "ReleaseStaticMesh";
    std::uint64_t static_mesh = 0;
};
struct SetWorldCameraCall {
    static constexpr std::string_view kName = "SetWorldCamera";
    gr::WorldCamera camera;
};
struct DrawStaticMeshCall {
    static constexpr std::string_view kName = "DrawStaticMesh";
    std::uint64_t static_mesh = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint64_t texture_key = 0;
    gr::DrawState state;
};
struct ReadFrameCall {
    static constexpr std::string_view kName = "ReadFrame";
};
struct ReadLogicalFrameCall {
    static constexpr std::string_view kName = "ReadLogicalFrame";
};
struct ReadLetterboxedFrameCall {
    static constexpr std::string_view kName = "ReadLetterboxedFrame";
};

using CallArguments =
    std::variant<CreateCompatibleCall, AttachSharedImageCall, ExchangeTargetsCall, SetAspectModeCall, ResizeTargetCall,
                 DrawAtmosphereCall, DrawEnvironmentSkyCall, TintFrameCall, UpdateDynamicLightingCall,
                 ResetStateCacheCall, SetFrameRetentionCall, EndFrameCall, CreateTextureCall, CreateIndexedTextureCall,
                 SetPaletteShadesCall, SetSceneLightingCall, RenderShadowCascadeCall, SetShadowCastersCall,
                 SetShadowLightmapCall, CreateHillHeightsCall, CreateSkyboxCall, DrawSkyboxCall, CreateLightmapCall,
                 UpdateLightmapCall, ReleaseLightmapCall, CreateMutableImageCall, ReleaseTextureCall, ClearCall,
                 SetViewportCall, DrawPrimitivesCall, CreateStaticMeshCall, ReleaseStaticMeshCall, SetWorldCameraCall,
                 DrawStaticMeshCall, ReadFrameCall, ReadLogicalFrameCall, ReadLetterboxedFrameCall>;

struct RecordedCall {
    std::uint32_t backend_id = 0;  // Id() of the backend called
    bool succeeded = true;         // its result; true for operations without one
    CallArguments arguments;

    std::string_view Name() const;
    template <class Call>
    const Call* As() const {
        return std::get_if<Call>(&arguments);
    }
};

class RecordingBackend : public gr::Backend {
public:
    struct Capabilities {
        bool atmosphere = true;
        bool extended_world_mesh = true;
        bool scene_shadows = true;
        bool skybox = true;
    };

    // An initialised backend at scale 1 and aspect mode 0, its frame opaque black.
    explicit RecordingBackend(std::uint32_t logical_width = 640, std::uint32_t logical_height = 480);
    ~RecordingBackend() override;

    // 0 for a backend made by the constructor; its siblings count up from 1.
    std::uint32_t Id() const { return id_; }

    // The journal of this backend and its siblings.
    const std::vector<RecordedCall>& Calls() const;
    std::vector<std::string_view> CallNames() const;
    template <class Call>
    std::vector<const Call*> CallsOf() const {
        std::vector<const Call*> found;
        for (const RecordedCall& call : Calls()) {
            if (const Call* arguments = call.As<Call>()) found.push_back(arguments);
        }
        return found;
    }
    template <class Call>
    std::size_t CountOf() const {
        return CallsOf<Call>().size();
    }
    void ClearCalls();

    // Makes every later call of the operation fail with this last-error text
    // (empty: fail without touching the text, as unsupported operations do);
    // CreateCompatible throws it. Shared with the siblings.
    template <class Call>
    void Fail(std::string error) {
        SetFailure(Call::kName, std::move(error));
    }
    void ClearFailures();
    void SetCapabilities(const Capabilities& capabilities);

    // The picture readbacks return until the next Clear or size change; must
    // hold TargetWidth() x TargetHeight() RGBA pixels.
    void SetFramePixels(std::vector<std::uint32_t> pixels);
    std::uint32_t AspectMode() const { return aspect_mode_; }
    bool HasTexture(std::uint64_t texture_key) const;
    bool HasIndexedTexture(std::uint64_t texture_key) const;
    std::size_t LightmapCount() const { return lightmaps_.size(); }

    std::unique_ptr<gr::Backend> CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) override;
    bool AttachSharedImage(std::uint64_t texture_key, gr::Backend& source) override;
    bool ExchangeTargets(gr::Backend& other) override;
    bool SetAspectMode(std::uint32_t aspect_mode) override;
    bool ResizeTarget(std::uint32_t width, std::uint32_t height) override;
    bool SupportsAtmosphere() const override;
    bool DrawAtmosphere(const gr::WorldCamera& camera, std::uint32_t horizon_color, double time,
                        std::uint32_t mode) override;
    bool DrawEnvironmentSky(const gr::SkyCamera& camera, const gr::environment::Vector& horizon_color) override;
    bool TintFrame(const gr::environment::Vector& scale, const gr::environment::Vector& addition) override;
    bool UpdateDynamicLighting(const gr::SkyCamera& camera, const gr::DynamicLightingInput& input) override;
    void ResetStateCache() override;
    bool SetFrameRetention(bool on) override;
    void EndFrame() override;
    bool CreateTexture(std::uint64_t texture_key, const std::vector<gr::ImageLevel>& mip_chain) override;
    bool CreateIndexedTexture(std::uint64_t texture_key, const std::vector<gr::IndexedImageLevel>& mip_chain) override;
    bool SetPaletteShades(const std::vector<std::uint32_t>& shade_table) override;
    bool SupportsExtendedWorldMesh() const override;
    bool SupportsSceneShadows() const override;
    bool SetSceneLighting(const gr::SceneLightingDesc* lighting) override;
    bool RenderShadowCascade(std::uint32_t cascade, std::uint32_t map_size, const gr::Rows3x4& light_rows) override;
    bool SetShadowCasters(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                          const gr::Rows3x4& placement) override;
    bool SetShadowLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& shadow_texels) override;
    bool CreateHillHeights(std::uint64_t lightmap, std::uint32_t width, std::uint32_t height,
                           const std::vector<float>& values) override;
    bool SupportsSkybox() const override;
    bool CreateSkybox(const gr::SkyboxFaces& faces) override;
    bool DrawSkybox(const gr::SkyCamera& camera, bool linear_filtering) override;
    std::uint64_t CreateLightmap(const gr::LightmapDesc& lightmap) override;
    bool UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) override;
    void ReleaseLightmap(std::uint64_t lightmap) override;
    bool CreateMutableImage(std::uint64_t texture_key, const gr::ImageLevel& image) override;
    void ReleaseTexture(std::uint64_t texture_key) override;
    void Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) override;
    void SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
    bool DrawPrimitives(const gr::Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                        const gr::DrawState& state, std::uint32_t kind) override;
    std::uint64_t CreateStaticMesh(const std::vector<gr::Vertex>& vertices,
                                   const std::vector<std::uint32_t>& indices) override;
    void ReleaseStaticMesh(std::uint64_t static_mesh) override;
    bool SetWorldCamera(const gr::WorldCamera& camera) override;
    bool DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                        std::uint64_t texture_key, const gr::DrawState& state) override;
    bool ReadFrame(std::vector<std::uint32_t>& out) override;
    bool ReadLogicalFrame(std::vector<std::uint32_t>& out) override;
    bool ReadLetterboxedFrame(std::vector<std::uint32_t>& out) override;
    const char* LastError() const override;
    std::uint32_t TargetWidth() const override { return target_width_; }
    std::uint32_t TargetHeight() const override { return target_height_; }
    std::uint32_t LogicalWidth() const override { return logical_width_; }
    std::uint32_t LogicalHeight() const override { return logical_height_; }
    std::size_t TextureCount() const override;
    std::size_t StaticMeshCount() const override;

private:
    struct Journal;

    RecordingBackend(std::shared_ptr<Journal> journal, std::uint32_t id, std::uint32_t logical_width,
                     std::uint32_t logical_height);

    void SetFailure(std::string_view operation, std::string error);
    // Whether a call of the operation goes ahead: not when a failure is
    // scripted for it (its text becomes the last error) or when failure names
    // a refused argument (the last error becomes "failure (0x80070057)").
    bool Admit(std::string_view operation, const char* failure = nullptr);
    // Adds the call to the journal and returns succeeded.
    bool Append(CallArguments call, bool succeeded);
    void ResetFrame();
    // The frame with the last clear applied.
    const std::vector<std::uint32_t>& FramePixels();
    // The draw contract shared by both draw operations.
    const char* DrawFailure(std::uint64_t texture_key, const gr::DrawState& state) const;

    std::shared_ptr<Journal> journal_;
    std::uint32_t id_ = 0;
    std::uint32_t logical_width_ = 0;
    std::uint32_t logical_height_ = 0;
    std::uint32_t target_width_ = 0;
    std::uint32_t target_height_ = 0;
    std::uint32_t aspect_mode_ = 0;
    std::vector<std::uint32_t> frame_;
    std::optional<std::uint32_t> pending_clear_;  // a clear colour not yet written into frame_
    std::string last_error_;
    std::set<std::uint64_t> rgba_keys_;
    std::set<std::uint64_t> indexed_keys_;
    std::map<std::uint64_t, std::uint32_t> static_meshes_;  // handle -> element count
    std::set<std::uint64_t> lightmaps_;
    std::uint64_t next_static_mesh_ = 1;
    std::uint64_t next_lightmap_ = 1;
    bool world_programs_ready_ = false;  // set by the first static mesh
};

}  // namespace quarrix::test
