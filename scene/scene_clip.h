#pragma once
// The CPU work of a scene draw before anything is submitted: the camera's six
// view planes, clipping scene triangles in camera space (before the
// perspective division, so nothing behind the near plane is ever divided) and
// batching the pieces as screen-space vertices by texture, lightmap and fog;
// and the per-instance step that culls a model, picks its level of detail and
// either expands it into triangles or records static mesh draws.
//
// Clip space: camera x (right), depth (forward), camera up. The visible
// screen runs from -0.625 to W - 0.625 across and -0.625 to H - 0.625 down.

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "renderer/math3d.h"
#include "renderer/records.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"

namespace quarrix::client {

// Near, far, left, right, top, bottom; a point p is inside when n.p + d >= 0.
struct ViewPlanes {
    std::array<std::array<double, 4>, 6> planes{};
};

struct ClipVertex {
    float x = 0.0f;      // camera x
    float depth = 0.0f;  // along the view
    float up = 0.0f;     // camera up
    float u = 0.0f;
    float v = 0.0f;
    float lightmap_u = 0.0f;
    float lightmap_v = 0.0f;
};

struct TriangleBatchKey {
    std::uint8_t fogged = 0;
    std::uint32_t lighting_grid = 0;  // 1-based, 0 none
    std::uint64_t texture = 0;
    auto operator<=>(const TriangleBatchKey&) const = default;
};

struct MeshDrawKey {
    std::uint64_t texture = 0;
    std::uint8_t fogged = 0;
    auto operator<=>(const MeshDrawKey&) const = default;
};

struct MeshDraw {
    std::uint64_t mesh = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint32_t instance = 0;  // index into BatchContext::drawn
};

// A model instance recorded for static mesh draws.
struct DrawnInstance {
    ge::renderer::WorldCamera camera;
    std::array<float, 4> camouflage{};
    std::uint32_t tint = 0;
    float depth = 0.0f;  // camera depth of its position
};

// The working set of one pass of a draw.
struct BatchContext {
    const Camera& camera;
    const Scene& scene;
    const assets::WorldAssets& world;
    SceneRenderer& renderer;
    SceneDrawStats& stats;
    std::uint32_t pass = 1;  // 0 sky, 1 world
    std::map<TriangleBatchKey, std::vector<ge::renderer::Vertex>> batches;
    std::map<MeshDrawKey, std::vector<MeshDraw>> mesh_draws;
    std::vector<DrawnInstance> drawn;
    // The frame's lights, for the camouflage colour of drawn instances.
    const std::vector<SceneLight>* lights = nullptr;
};

ViewPlanes BuildViewPlanes(const Camera& camera, std::uint32_t width, std::uint32_t height);

// The signed distance of a clip vertex from plane 0..5, in the units the
// clipper compares (not normalised).
float ClipPlaneDistance(const ClipVertex& vertex, int plane, const Camera& camera, std::uint32_t width,
                        std::uint32_t height);

// Clips one scene triangle against the six planes in turn (a corner exactly on
// a plane stays; at most 9 corners remain) and appends its fan to the batch of
// {fogged, its grid, its texture}. Counts rejected, clipped and submitted triangles.
// Throws std::out_of_range for a grid number beyond the scene's grids or a lit
// triangle whose texture the renderer does not hold.
void ClipAndBatchTriangle(BatchContext& context, const SceneTriangle& triangle, std::uint8_t fogged);

// Whether the box lies wholly behind one of the planes by more than slack.
bool IsBoxOutside(const Bounds3& box, const ViewPlanes& planes, double slack);

// The world box of an instance's turned and placed bounding box.
Bounds3 InstanceWorldBounds(const ModelInstance& instance, const ge::renderer::Matrix3& rotation);

// The instance's placement (its geometry must be set): the rotation of its
// angles and InstanceWorldBounds with it, worked out again only when the
// position, the angles or the model's box differ in a bit from the last time
// (culling, shadow casters and the landing test of a frame share one).
const InstancePlacement& PlacementOf(const ModelInstance& instance);

// Whether the instance's box, turned and placed, lies wholly outside a plane.
bool IsOutsideView(const ModelInstance& instance, const ge::renderer::Matrix3& rotation, const ViewPlanes& planes);
// The same for the instance's box already turned and placed.
bool IsPlacedBoxOutsideView(const Bounds3& placed, const ViewPlanes& planes);

// The world camera that maps the instance's model coordinates straight to
// camera coordinates, with the instance's placement.
ge::renderer::WorldCamera MakeInstanceWorldCamera(const Camera& camera, const Vec3f& position,
                                                  const ge::renderer::Matrix3& rotation);

// A simplified geometry by vertex clustering on a grid of `grid` cells along
// the largest extent; none when that extent is 0 or the result is not smaller.
std::shared_ptr<const ModelGeometry> BuildLodGeometry(const ModelGeometry& geometry, std::uint32_t grid);

// The draw state of a terrain batch: no fog unless fogged; for a lit grid its
// lightmap with the renderer's shading switches; clamped addressing for
// multi-layer composites unless point filtering is on.
ge::renderer::DrawState MakeTerrainBatchState(const SceneRenderer& renderer, const ge::renderer::DrawState& passState,
                                              std::uint64_t texture, std::uint32_t lightingGrid, std::uint8_t fogged);

// The instance step of the world pass for one instance: culls it, picks its
// level of detail, counts it and expands it into batches (model_path 0, 1) or
// records its static mesh draws (2). Units are culled without objects.
void ProcessInstance(BatchContext& context, const ModelInstance& instance, const ViewPlanes& planes,
                     std::uint32_t modelPath, bool drawObjects);

}  // namespace quarrix::client
