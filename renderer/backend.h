#pragma once
// ge::renderer::Backend: the one interface through which the client draws.
// The scene renderer, the effects, the interface presenter, the map editor,
// the offline viewer and the game window hold a Backend; none touches the
// graphics API. Implementations: D3d11Backend (also on a Direct3D 12 device),
// D3d12Backend and D3d9Backend, made by CreateBackend (renderer/backend_factory.h)
// and, for off-screen work on the same device, by CreateCompatible.
//
// A backend owns a logical surface of the size it was made with. Callers draw
// pre-transformed vertices in logical pixels; the backend renders into a colour
// target of the logical size times a render scale (1..4), whose height is cut
// to 3/4 (aspect mode 1, 16:9) or 5/6 (mode 2, 16:10) in the widescreen modes,
// plus a depth buffer. The game window presents that target; a backend never
// owns a window.
//
// Keys and handles:
//  - texture keys are chosen by the caller. One key space holds RGBA textures,
//    mutable images and shared images (a later create under a key replaces the
//    earlier object); indexed (palette) textures have a key space of their own.
//  - static mesh and lightmap handles are issued by the backend; 0 is failure.
//
// Failures: operations return false (or a 0 handle) and leave the reason in
// LastError(); they never throw, except CreateCompatible, which throws
// std::runtime_error with the text. A refused argument leaves every existing
// object as it was. Callers that need an operation turn false into
// std::runtime_error(LastError()).
//
// Every operation runs on the game thread; a backend and its compatible
// siblings share one device context.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "renderer/environment.h"
#include "renderer/math3d.h"
#include "renderer/records.h"

namespace quarrix::client {
class ProfileGpu;
}  // namespace quarrix::client

namespace ge::renderer {

// Aspect modes of the colour target.
inline constexpr std::uint32_t kAspect4x3 = 0;
inline constexpr std::uint32_t kAspect16x9 = 1;
inline constexpr std::uint32_t kAspect16x10 = 2;

inline constexpr std::uint32_t kMaxTargetSide = 16384;
inline constexpr std::uint32_t kMaxImageSide = 4096;

// Target height for a height (already times the render scale) in an aspect
// mode: unchanged in mode 0, x 3 / 4 in mode 1, x 5 / 6 in mode 2, rounding
// down. Other modes count as mode 0.
std::uint32_t AspectTargetHeight(std::uint32_t height, std::uint32_t aspect_mode);
// The same factor as a float: 1, 0.75, 5/6.
float AspectHeightFactor(std::uint32_t aspect_mode);
// Whether a logical surface may switch to a widescreen mode: 4:3 exactly, width
// divisible by 8 and height by 4.
bool IsWidescreenCapableSurface(std::uint32_t logical_width, std::uint32_t logical_height);

class Backend {
public:
    Backend() = default;
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Releases every object the backend created; keys and handles of a
    // destroyed backend mean nothing anywhere.
    virtual ~Backend();

    // Sibling targets on the same device.

    // A backend of the same kind on the same device at render scale 1, aspect
    // mode 0, without environment settings; throws std::runtime_error with the
    // new backend's last error when it cannot be initialised.
    virtual std::unique_ptr<Backend> CreateCompatible(std::uint32_t logical_width, std::uint32_t logical_height) = 0;
    // Makes the RGBA key show source's current colour target (a shared view,
    // not a copy); source must be of the same kind and on the same device.
    virtual bool AttachSharedImage(std::uint64_t texture_key, Backend& source) = 0;
    // Swaps colour targets, depth buffers, readback buffers and all four sizes
    // with a sibling of the same kind and device, both at scale 1 and mode 0.
    // Exchanging with itself succeeds and changes nothing.
    virtual bool ExchangeTargets(Backend& other) = 0;
    // Mode 0..2, keeping the picture; modes 1 and 2 need a surface for which
    // IsWidescreenCapableSurface holds. An unchanged mode succeeds at once.
    virtual bool SetAspectMode(std::uint32_t aspect_mode) = 0;
    // New logical and target size (each 1..16384), only at scale 1 and mode 0;
    // clears the new target to opaque black. An unchanged size succeeds at once.
    virtual bool ResizeTarget(std::uint32_t width, std::uint32_t height) = 0;

    // Sky, atmosphere and frame tint.

    virtual bool SupportsAtmosphere() const = 0;
    // horizon_color is ARGB (alpha ignored); time in seconds of wind time
    // (negative counts as 0); mode kAtmosphereDay/Night/Galaxy, above 2 = galaxy.
    virtual bool DrawAtmosphere(const WorldCamera& camera, std::uint32_t horizon_color, double time,
                                std::uint32_t mode) = 0;
    // horizon_color (r, g, b) is used when the settings let the sky follow the caller.
    virtual bool DrawEnvironmentSky(const SkyCamera& camera, const environment::Vector& horizon_color) = 0;
    // Every pixel becomes saturate(colour * scale + addition), alpha unchanged;
    // a scale of (1, 1, 1) with an addition of (0, 0, 0) changes nothing.
    virtual bool TintFrame(const environment::Vector& scale, const environment::Vector& addition) = 0;
    virtual bool UpdateDynamicLighting(const SkyCamera& camera, const DynamicLightingInput& input) = 0;

    // Frame state.

    // Forgets which pipeline state is bound, so that the next draw binds
    // everything again; for callers that drew on the device by other means.
    virtual void ResetStateCache() = 0;
    // On: keeps a second colour target so that the previous frame stays
    // readable and EndFrame alternates between the two; off: drops it.
    virtual bool SetFrameRetention(bool on) = 0;
    // Ends the frame's drawing; with retention on, swaps the two colour targets.
    virtual void EndFrame() = 0;

    // Textures and the palette path.

    // Immutable RGBA texture: first level 1..4096 per side, each further level
    // half the size (rounding down, at least 1), at most the full chain and 13
    // levels, each level width x height pixels.
    virtual bool CreateTexture(std::uint64_t texture_key, const std::vector<ImageLevel>& mip_chain) = 0;
    // Immutable palette-index texture: at most 15 levels, level i exactly
    // max(1, width >> i) x max(1, height >> i).
    virtual bool CreateIndexedTexture(std::uint64_t texture_key, const std::vector<IndexedImageLevel>& mip_chain) = 0;
    // 128 shade rows of 256 RGBA colours (32,768 values) lighting indexed textures.
    virtual bool SetPaletteShades(const std::vector<std::uint32_t>& shade_table) = 0;

    // Scene lighting and shadows.

    // Whether the static world mesh with camera-space clipping may carry the
    // scene's extended world mesh.
    virtual bool SupportsExtendedWorldMesh() const = 0;
    virtual bool SupportsSceneShadows() const = 0;
    // Null switches scene lighting off.
    virtual bool SetSceneLighting(const SceneLightingDesc* lighting) = 0;
    // cascade 0 or 1; map_size a power of two 256..4096; light_rows from world to map space.
    virtual bool RenderShadowCascade(std::uint32_t cascade, std::uint32_t map_size, const Rows3x4& light_rows) = 0;
    // Elements first..first+count of a static mesh cast shadows, placed by placement (model to world).
    virtual bool SetShadowCasters(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                  const Rows3x4& placement) = 0;
    // The brightness each lightmap texel keeps in shadow (16.16), one per texel.
    virtual bool SetShadowLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& shadow_texels) = 0;
    // width x height (each 2..8192) pairs: lowest sunlit height, smooth N.L.
    virtual bool CreateHillHeights(std::uint64_t lightmap, std::uint32_t width, std::uint32_t height,
                                   const std::vector<float>& values) = 0;

    // Skybox.

    virtual bool SupportsSkybox() const = 0;
    // Six empty chains drop the skybox.
    virtual bool CreateSkybox(const SkyboxFaces& faces) = 0;
    // linear_filtering false samples the nearest texel.
    virtual bool DrawSkybox(const SkyCamera& camera, bool linear_filtering) = 0;

    // Terrain lightmaps.

    // A new lightmap handle, 0 on failure.
    virtual std::uint64_t CreateLightmap(const LightmapDesc& lightmap) = 0;
    // All texel values (16.16 brightness), exactly the lightmap's texel count.
    virtual bool UpdateLightmap(std::uint64_t lightmap, const std::vector<std::int32_t>& texels) = 0;
    virtual void ReleaseLightmap(std::uint64_t lightmap) = 0;

    // Images and drawing.

    // A single-level RGBA image (1..4096 per side) meant to be re-uploaded every
    // frame; an existing mutable image of the same size under the key is
    // updated in place.
    virtual bool CreateMutableImage(std::uint64_t texture_key, const ImageLevel& image) = 0;
    // Drops the indexed texture and the RGBA texture or image under the key;
    // unknown keys are ignored.
    virtual void ReleaseTexture(std::uint64_t texture_key) = 0;
    // color is ARGB; nothing happens before initialisation.
    virtual void Clear(std::uint32_t color, float depth, bool clear_color, bool clear_depth) = 0;
    virtual void SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) = 0;
    // count vertices (1..65535, a multiple of the primitive's vertex count) of
    // kind kPrimitivePoints, kPrimitiveLines or kPrimitiveTriangles.
    virtual bool DrawPrimitives(const Vertex* vertices, std::uint32_t count, std::uint64_t texture_key,
                                const DrawState& state, std::uint32_t kind) = 0;
    // An immutable mesh in world units drawn through the world camera: a
    // non-zero multiple of 3 vertices, a multiple of 3 indices (may be empty),
    // each index below the vertex count. Returns its handle, 0 on failure.
    virtual std::uint64_t CreateStaticMesh(const std::vector<Vertex>& vertices,
                                           const std::vector<std::uint32_t>& indices) = 0;
    // Unknown handles are ignored.
    virtual void ReleaseStaticMesh(std::uint64_t static_mesh) = 0;
    // Refused before the first CreateStaticMesh.
    virtual bool SetWorldCamera(const WorldCamera& camera) = 0;
    // count elements (indices, or vertices of an unindexed mesh) from first, as triangles.
    virtual bool DrawStaticMesh(std::uint64_t static_mesh, std::uint32_t first, std::uint32_t count,
                                std::uint64_t texture_key, const DrawState& state) = 0;

    // Readback: RGBA pixels (red in the low byte), rows top first.

    // The current colour target at target size.
    virtual bool ReadFrame(std::vector<std::uint32_t>& out) = 0;
    // The frame at logical size (averaged down; in a widescreen mode only the
    // central 4:3 part).
    virtual bool ReadLogicalFrame(std::vector<std::uint32_t>& out) = 0;
    // The frame at logical size with the whole widescreen picture centred
    // between opaque black bars; ReadLogicalFrame in mode 0.
    virtual bool ReadLetterboxedFrame(std::vector<std::uint32_t>& out) = 0;

    // Queries.

    // The text of the last failure; valid until the next failure.
    virtual const char* LastError() const = 0;
    virtual std::uint32_t TargetWidth() const = 0;
    virtual std::uint32_t TargetHeight() const = 0;
    virtual std::uint32_t LogicalWidth() const = 0;
    virtual std::uint32_t LogicalHeight() const = 0;
    // Entries of the RGBA key space, built-in textures included.
    virtual std::size_t TextureCount() const = 0;
    virtual std::size_t StaticMeshCount() const = 0;

    // The frame profiler's view of the device (its timestamp queries and
    // adapter); null for a backend whose device cannot be profiled.
    virtual std::unique_ptr<quarrix::client::ProfileGpu> CreateProfileGpu();
};

}  // namespace ge::renderer
