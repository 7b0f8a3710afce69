/*
 * Projects and clips scene triangles and model instances for one frame, and groups what survives
 * into batches keyed by draw state. A triangle is moved into camera space (x, depth, up) by the
 * camera rows. It is clipped against near, far and four screen-edge planes, projected to screen
 * vertices and appended as a fan to a batch keyed by fog flag, lighting grid and texture key. A
 * model instance is culled against the world-space planes from BuildViewPlanes, using a rotated
 * box memoized on the instance. It may swap in vertex-clustered simplified geometry when small on
 * screen, and then either records mesh draws (model path 2) or expands into triangles fed through
 * the same clipper. Every stage adds its counts to the context's SceneDrawStats.
 */
#include "scene/scene_clip.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "data/team_textures.h"
#include "scene/camouflage.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// Added to center_x and center_y in both PlaneDistance and BuildViewPlanes, so the left and top
// planes sit 0.625 pixel outside the screen and the right and bottom ones at width - 0.625 and
// height - 0.625.
constexpr double kPixelEdge = 0.625;  // half-pixel guard band of the screen planes
constexpr float kSkyFar = 1e9f;
// ScreenVertex divides depth by this: a depth of 7000 gives z = 0.5, and any depth from 13930 on
// is held at kMaxDepth.
constexpr float kDepthRange = 14000.0f;
constexpr float kMaxDepth = 0.995f;

double RowDot(const std::array<double, 4>& row, const Vec3f& p) {
    return static_cast<double>(p.x) * row[0] + static_cast<double>(p.y) * row[1] + static_cast<double>(p.z) * row[2] +
           row[3];
}

// Distance of (x, d, y) from plane i, in double.
double PlaneDistance(double x, double d, double y, int plane, const Camera& camera, std::uint32_t width,
                     std::uint32_t height) {
    // Planes 0 and 1 keep depth within near..far. Planes 2 to 5 are the screen edges multiplied
    // through by d, so for d > 0 a zero on plane 2 means center_x + f x / d lies exactly at
    // -0.625, and plane 5 means center_y - f y / d lies at height - 0.625. Positive is inside.
    const double f = camera.focal;
    const double a = camera.center_x + kPixelEdge;
    const double b = camera.center_y + kPixelEdge;
    switch (plane) {
        case 0: return d - camera.near_plane;
        case 1: return camera.far_plane - d;
        case 2: return x * f + d * a;
        case 3: return (width - a) * d - x * f;
        case 4: return d * b - y * f;
        default: return (height - b) * d + y * f;
    }
}

// Every attribute, including u, v and the lightmap coordinates, is blended linearly in camera
// space; t = 0 gives p and t = 1 gives q.
ClipVertex Lerp(const ClipVertex& p, const ClipVertex& q, float t) {
    const auto mix = [t](float a, float b) { return a + (b - a) * t; };
    return {mix(p.x, q.x), mix(p.depth, q.depth), mix(p.up, q.up), mix(p.u, q.u), mix(p.v, q.v),
            mix(p.lightmap_u, q.lightmap_u), mix(p.lightmap_v, q.lightmap_v)};
}

// Clips in place between two fixed buffers; returns the vertex count left.
// A vertex at distance 0 counts as inside and is kept.
std::size_t ClipInto(std::array<ClipVertex, 16>& polygon, std::size_t count, const Camera& camera,
                     std::uint32_t width, std::uint32_t height) {
    // Each plane pass walks the edges from the last vertex round to the first. It emits the
    // crossing point when an edge changes side, then the current vertex if it is inside. The loop
    // stops early once a plane leaves nothing.
    std::array<ClipVertex, 16> out;
    for (int plane = 0; plane < 6 && count > 0; ++plane) {
        std::size_t n = 0;
        const ClipVertex* previous = &polygon[count - 1];
        float dPrevious = ClipPlaneDistance(*previous, plane, camera, width, height);
        for (std::size_t i = 0; i < count; ++i) {
            const ClipVertex& current = polygon[i];
            const float dCurrent = ClipPlaneDistance(current, plane, camera, width, height);
            // t = dPrevious / (dPrevious - dCurrent) lands where the distance is zero: distances 2
            // and -6 give t = 0.25. Each plane adds at most one vertex, so a triangle reaches at
            // most 9 of the 16 slots.
            if ((dPrevious >= 0.0f) != (dCurrent >= 0.0f) && n < out.size()) {
                out[n++] = Lerp(*previous, current, dPrevious / (dPrevious - dCurrent));
            }
            if (dCurrent >= 0.0f && n < out.size()) out[n++] = current;
            previous = &current;
            dPrevious = dCurrent;
        }
        // The result is copied back so the next plane clips the already clipped polygon.
        std::copy_n(out.begin(), n, polygon.begin());
        count = n;
    }
    return count;
}

// Perspective divide, then pixel mapping with screen y growing downward as up grows; both
// coordinates are shifted by 0.125. It is only called on clipped vertices, whose depth is at least
// near_plane.
gr::Vertex ScreenVertex(const ClipVertex& c, const Camera& camera) {
    gr::Vertex v;
    const float inverse = 1.0f / c.depth;
    const float px = c.x * inverse;
    const float py = c.up * inverse;
    v.x = static_cast<float>(camera.center_x + camera.focal * px) + 0.125f;
    v.y = static_cast<float>(camera.center_y - camera.focal * py) + 0.125f;
    v.z = std::min(c.depth / kDepthRange, kMaxDepth);
    // rhw is the reciprocal of the scaled z, not of the camera-space depth.
    v.rhw = 1.0f / v.z;
    v.diffuse = 0xFFFFFFFFu;
    // The lightmap coordinates travel in the specular slot, packed by PackLightmapCoordinates.
    v.specular = PackLightmapCoordinates(c.lightmap_u, c.lightmap_v);
    v.u = c.u;
    v.v = c.v;
    return v;
}

std::array<double, 3> Normal(const std::array<double, 4>& plane) {
    return {plane[0], plane[1], plane[2]};
}

// std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t RoundAway(double v) {
    return static_cast<std::int64_t>(std::round(v));
}

}  // namespace

// For each plane, only the box corner farthest along the plane's normal is tested; if even that
// corner is more than slack behind the plane, so is the whole box. False means not proven outside,
// not that the box is visible.
bool IsBoxOutside(const Bounds3& box, const ViewPlanes& planes, double slack) {
    for (const auto& plane : planes.planes) {
        const double x = plane[0] >= 0 ? box.max.x : box.min.x;
        const double y = plane[1] >= 0 ? box.max.y : box.min.y;
        const double z = plane[2] >= 0 ? box.max.z : box.min.z;
        if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] < -slack) return true;
    }
    return false;
}

// World-space forms of the six PlaneDistance planes. Each camera row already maps a world point to
// x, depth or up, so combining rows with the same coefficients gives a plane whose value at a
// point equals PlaneDistance of its camera-space coordinates.
ViewPlanes BuildViewPlanes(const Camera& camera, std::uint32_t width, std::uint32_t height) {
    const auto& r = camera.right;
    const auto& fw = camera.forward;
    const auto& u = camera.up;
    const double f = camera.focal;
    const double a = camera.center_x + kPixelEdge;
    const double b = camera.center_y + kPixelEdge;
    const double w = width;
    const double h = height;
    ViewPlanes result;
    const auto combine = [](double p, const std::array<double, 4>& x, double q, const std::array<double, 4>& y) {
        return std::array<double, 4>{p * x[0] + q * y[0], p * x[1] + q * y[1], p * x[2] + q * y[2],
                                     p * x[3] + q * y[3]};
    };
    result.planes[0] = {fw[0], fw[1], fw[2], fw[3] - camera.near_plane};
    result.planes[1] = {-fw[0], -fw[1], -fw[2], camera.far_plane - fw[3]};
    result.planes[2] = combine(f, r, a, fw);
    result.planes[3] = combine(w - a, fw, -f, r);
    result.planes[4] = combine(b, fw, -f, u);
    result.planes[5] = combine(h - b, fw, f, u);
    // Normalizing turns values into world distances, which the slack in IsBoxOutside relies on. A
    // zero normal is left unscaled.
    for (auto& plane : result.planes) {
        const std::array<double, 3> n = Normal(plane);
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0.0) {
            for (double& value : plane) value /= length;
        }
    }
    return result;
}

float ClipPlaneDistance(const ClipVertex& vertex, int plane, const Camera& camera, std::uint32_t width,
                        std::uint32_t height) {
    return static_cast<float>(PlaneDistance(vertex.x, vertex.depth, vertex.up, plane, camera, width, height));
}

// Turns one world-space triangle into screen-space fan triangles in the matching batch, or counts
// it as rejected.
void ClipAndBatchTriangle(BatchContext& context, const SceneTriangle& triangle, std::uint8_t fogged) {
    const Camera& camera = context.camera;
    const TerrainLightingGrid* grid = nullptr;
    // Lighting grid n lives at index n - 1. A negative number throws here, and one past the list
    // throws from at().
    if (triangle.lighting_grid != 0) {
        if (triangle.lighting_grid < 0) throw std::out_of_range("Lighting grid number is out of range");
        grid = &context.scene.lighting_grids.at(static_cast<std::size_t>(triangle.lighting_grid - 1));
    }
    std::array<ClipVertex, 16> polygon;
    for (std::size_t i = 0; i < 3; ++i) {
        const Vec3f& p = triangle.positions[i];
        ClipVertex& c = polygon[i];
        c.x = static_cast<float>(RowDot(camera.right, p));
        c.depth = static_cast<float>(RowDot(camera.forward, p));
        c.up = static_cast<float>(RowDot(camera.up, p));
        c.u = triangle.uvs[i][0];
        c.v = triangle.uvs[i][1];
        // Lightmap coordinates come from world x and y before clipping, so clipped vertices
        // receive them through Lerp.
        if (grid != nullptr) std::tie(c.lightmap_u, c.lightmap_v) = grid->LightmapCoordinates(p.x, p.y);
    }
    Camera clipCamera = camera;
    // Pass 0 clips against a far plane of 1e9. Projection below still uses the real camera, which
    // differs only in far_plane.
    if (context.pass == 0) clipCamera.far_plane = kSkyFar;
    gr::Backend& backend = context.renderer.GetBackend();
    const std::size_t count = ClipInto(polygon, 3, clipCamera, backend.LogicalWidth(), backend.LogicalHeight());
    SceneDrawStats& stats = context.stats;
    // Fewer than 3 vertices means nothing is left inside. A count above 3 can only come from
    // clipping, but a clipped triangle that still has 3 vertices is not counted as clipped.
    if (count < 3) {
        ++stats.rejected_triangles;
        return;
    }
    if (count > 3) ++stats.clipped_triangles;
    // The degenerate test uses the world positions and runs after clipping. A degenerate triangle
    // that clipping grew can therefore count in both clipped_triangles and rejected_triangles.
    if (SquaredCrossOfEdges(triangle.positions[0], triangle.positions[1], triangle.positions[2]) < 1e-12) {
        ++stats.rejected_triangles;
        return;
    }
    std::uint64_t texture;
    // Lit triangles need their texture already in texture_cache and throw otherwise; unlit ones go
    // through TextureKey.
    if (grid != nullptr) {
        const auto found = context.renderer.texture_cache.find(triangle.texture);
        if (found == context.renderer.texture_cache.end()) {
            throw std::out_of_range("Texture is not uploaded: " + triangle.texture);
        }
        texture = found->second.key;
    } else {
        texture = context.renderer.TextureKey(context.world, context.scene, triangle.texture);
    }
    // operator[] creates an empty batch on the first use of a (fog, grid, texture) key.
    std::vector<gr::Vertex>& batch =
        context.batches[{fogged, static_cast<std::uint32_t>(triangle.lighting_grid), texture}];
    const gr::Vertex first = ScreenVertex(polygon[0], camera);
    gr::Vertex previous = ScreenVertex(polygon[1], camera);
    // Fan triangulation: n clipped vertices give n - 2 triangles (0, k, k + 1), each counted in
    // stats.triangles.
    for (std::size_t k = 1; k + 1 < count; ++k) {
        const gr::Vertex next = ScreenVertex(polygon[k + 1], camera);
        batch.insert(batch.end(), {first, previous, next});
        previous = next;
        ++stats.triangles;
    }
}

// Rotates the eight box corners (bit 0 picks max or min x, bit 1 y, bit 2 z), adds the position
// and takes the axis-aligned box of the results. That box contains the rotated box and can be
// larger.
Bounds3 InstanceWorldBounds(const ModelInstance& instance, const gr::Matrix3& rotation) {
    const Bounds3& box = instance.geometry->bounds;
    Bounds3 placed;
    for (int corner = 0; corner < 8; ++corner) {
        const gr::environment::Vector local{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                                            (corner & 4) ? box.max.z : box.min.z};
        const gr::environment::Vector r = gr::Rotate(rotation, local);
        const Vec3f p{r.x + instance.position.x, r.y + instance.position.y, r.z + instance.position.z};
        if (corner == 0) {
            placed = {p, p};
        } else {
            placed.min = {std::min(placed.min.x, p.x), std::min(placed.min.y, p.y), std::min(placed.min.z, p.z)};
            placed.max = {std::max(placed.max.x, p.x), std::max(placed.max.y, p.y), std::max(placed.max.z, p.z)};
        }
    }
    return placed;
}

// Caches the rotation and world box in the instance's placement_memo, recomputing only when the
// bit patterns of position, rotation or the geometry's box change. Comparing bits makes 0 and -0
// differ, and lets a NaN input match itself. The reference returned points into the instance's
// memo.
const InstancePlacement& PlacementOf(const ModelInstance& instance) {
    const Bounds3& box = instance.geometry->bounds;
    const std::array<float, 12> values{instance.position.x, instance.position.y, instance.position.z,
                                       instance.rotation.x, instance.rotation.y, instance.rotation.z,
                                       box.min.x,           box.min.y,           box.min.z,
                                       box.max.x,           box.max.y,           box.max.z};
    const auto inputs = std::bit_cast<std::array<std::uint32_t, 12>>(values);
    ModelInstance::PlacementMemo& memo = instance.placement_memo;
    if (!memo.valid || memo.inputs != inputs) {
        memo.placement.rotation = gr::EulerRotation({instance.rotation.x, instance.rotation.y, instance.rotation.z});
        memo.placement.box = InstanceWorldBounds(instance, memo.placement.rotation);
        memo.inputs = inputs;
        memo.valid = true;
    }
    return memo.placement;
}

// The same test without the memo, with a rotation supplied by the caller.
bool IsOutsideView(const ModelInstance& instance, const gr::Matrix3& rotation, const ViewPlanes& planes) {
    return IsPlacedBoxOutsideView(InstanceWorldBounds(instance, rotation), planes);
}

bool IsPlacedBoxOutsideView(const Bounds3& placed, const ViewPlanes& planes) {
    double largest = 0.0;
    for (float v : {placed.min.x, placed.min.y, placed.min.z, placed.max.x, placed.max.y, placed.max.z}) {
        largest = std::max(largest, std::fabs(static_cast<double>(v)));
    }
    return IsBoxOutside(placed, planes, 1e-6 * largest + 0.02);
}

// Folds the instance rotation into the camera. camera[i] is row i times the rotation, with row i
// applied to the position as offset, so a local model vertex maps straight to x, depth and up.
// placement holds the rotation rows with the position as fourth column, mapping local to world.
gr::WorldCamera MakeInstanceWorldCamera(const Camera& camera, const Vec3f& position, const gr::Matrix3& rotation) {
    gr::WorldCamera result;
    const std::array<double, 4>* rows[] = {&camera.right, &camera.forward, &camera.up};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& n = *rows[i];
        for (int column = 0; column < 3; ++column) {
            result.camera[i][static_cast<std::size_t>(column)] = static_cast<float>(
                n[0] * rotation.At(0, column) + n[1] * rotation.At(1, column) + n[2] * rotation.At(2, column));
        }
        result.camera[i][3] = static_cast<float>(RowDot(n, position));
    }
    result.focal = static_cast<float>(camera.focal);
    result.center_x = static_cast<float>(camera.center_x);
    result.center_y = static_cast<float>(camera.center_y);
    result.near_plane = camera.near_plane;
    result.far_plane = camera.far_plane;
    const float place[3] = {position.x, position.y, position.z};
    for (int row = 0; row < 3; ++row) {
        result.placement[static_cast<std::size_t>(row)] = {rotation.At(row, 0), rotation.At(row, 1),
                                                           rotation.At(row, 2), place[row]};
    }
    return result;
}

// Simplifies by vertex clustering: each vertex snaps to a grid cell over the box, and each cell
// becomes one vertex at the mean of its members.
std::shared_ptr<const ModelGeometry> BuildLodGeometry(const ModelGeometry& geometry, std::uint32_t grid) {
    const Bounds3& box = geometry.bounds;
    const float extent = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    // A zero or NaN extent yields nullptr before the division below.
    if (!(extent > 0.0f)) return nullptr;

    auto lod = std::make_shared<ModelGeometry>();
    lod->materials = geometry.materials;
    lod->bounds = box;
    // Cells are extent / grid wide on every axis. With extent 10 and grid 8 the scale is 0.8, so a
    // vertex 3.2 above min.x lands in cell 3 (2.56 rounded). Cell numbers run 0..grid, giving at
    // most (grid + 1)^3 clusters.
    const double scale = static_cast<double>(grid) / extent;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::uint32_t> cellIndex;
    std::vector<std::uint32_t> cellOf(geometry.positions.size());
    std::vector<std::array<double, 3>> sums;
    std::vector<std::uint32_t> counts;
    for (std::size_t i = 0; i < geometry.positions.size(); ++i) {
        const Vec3f& p = geometry.positions[i];
        const auto key = std::make_tuple(RoundAway((static_cast<double>(p.x) - box.min.x) * scale),
                                         RoundAway((static_cast<double>(p.y) - box.min.y) * scale),
                                         RoundAway((static_cast<double>(p.z) - box.min.z) * scale));
        const auto [slot, added] = cellIndex.emplace(key, static_cast<std::uint32_t>(sums.size()));
        if (added) {
            sums.push_back({0.0, 0.0, 0.0});
            counts.push_back(0);
        }
        sums[slot->second][0] += p.x;
        sums[slot->second][1] += p.y;
        sums[slot->second][2] += p.z;
        ++counts[slot->second];
        cellOf[i] = slot->second;
    }
    for (std::size_t c = 0; c < sums.size(); ++c) {
        const double n = counts[c];
        lod->positions.push_back({static_cast<float>(sums[c][0] / n), static_cast<float>(sums[c][1] / n),
                                  static_cast<float>(sums[c][2] / n)});
    }
    for (const assets::ShapeFace& face : geometry.faces) {
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            const assets::ShapeCorner* corners[] = {&face.corners[0], &face.corners[k], &face.corners[k + 1]};
            std::array<std::uint32_t, 3> index{};
            for (std::size_t i = 0; i < 3; ++i) index[i] = cellOf.at(corners[i]->vertex_index);
            // A triangle with two corners in one cluster collapses and is dropped, as is one whose
            // clustered corners are nearly collinear.
            if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2]) continue;
            if (SquaredCrossOfEdges(lod->positions[index[0]], lod->positions[index[1]], lod->positions[index[2]]) <
                1e-16) {
                continue;
            }
            assets::ShapeFace simplified;
            simplified.texture_index = face.texture_index;
            // Corners keep their original u and v; only the position moves to the cluster mean.
            for (std::size_t i = 0; i < 3; ++i) {
                simplified.corners.push_back(
                    {static_cast<std::uint16_t>(index[i]), corners[i]->u, corners[i]->v});
            }
            lod->faces.push_back(std::move(simplified));
        }
    }
    lod->triangle_count = static_cast<std::uint32_t>(lod->faces.size());
    // nullptr when nothing survives or no triangle was saved, so callers keep the finer geometry.
    if (lod->triangle_count == 0 || lod->triangle_count >= geometry.triangle_count) return nullptr;
    return lod;
}

// Starts from the pass state, and unfogged batches turn fog off. A lit batch (grid n) takes
// lightmap n - 1 and the renderer's shading and seam settings, blending materials only when both
// material_blending and terrain_seam_blending are set. Textures in clamped_textures switch to
// clamp addressing unless texture_filter is 1.
gr::DrawState MakeTerrainBatchState(const SceneRenderer& renderer, const gr::DrawState& passState,
                                    std::uint64_t texture, std::uint32_t lightingGrid, std::uint8_t fogged) {
    gr::DrawState state = passState;
    if (fogged == 0) state.fog_mode = gr::kFogOff;
    if (lightingGrid != 0) {
        state.lightmap = renderer.lightmaps.at(lightingGrid - 1);
        state.use_lightmap = renderer.terrain_shading;
        state.use_terrain_materials = renderer.terrain_seam_blending;
        state.blend_terrain_materials = renderer.material_blending != 0 && renderer.terrain_seam_blending != 0 ? 1 : 0;
    }
    if (renderer.texture_filter != 1 && renderer.clamped_textures.count(texture) != 0) {
        state.address_u = gr::kAddressClamp;
        state.address_v = gr::kAddressClamp;
    }
    return state;
}

// Culls one instance, picks its detail level, then either records mesh draws (modelPath 2) or
// clips its triangles one by one. An instance without geometry adds nothing, not even stats.
void ProcessInstance(BatchContext& context, const ModelInstance& instance, const ViewPlanes& planes,
                     std::uint32_t modelPath, bool drawObjects) {
    if (!instance.geometry) return;
    SceneDrawStats& stats = context.stats;
    const Camera& camera = context.camera;
    SceneRenderer& renderer = context.renderer;
    const InstancePlacement& placement = PlacementOf(instance);
    const gr::Matrix3& rotation = placement.rotation;
    // A unit is dropped when objects are not drawn; with modelPath 0 no box test is made. A culled
    // instance still adds its full triangle count as rejected.
    const bool culled =
        (instance.unit != 0 && !drawObjects) || (modelPath != 0 && IsPlacedBoxOutsideView(placement.box, planes));
    if (culled) {
        ++stats.model_instances;
        ++stats.models_rejected;
        stats.rejected_triangles += instance.geometry->triangle_count;
        return;
    }

    std::shared_ptr<const ModelGeometry> chosen = instance.geometry;
    const ModelGeometry& full = *instance.geometry;
    // Units and geometry using the @shield/field material always draw at full detail.
    const bool shield = std::find(full.materials.begin(), full.materials.end(), "@shield/field") != full.materials.end();
    if (renderer.model_lod != 0 && instance.unit == 0 && !shield) {
        const Bounds3& box = full.bounds;
        const double dx = static_cast<double>(box.max.x) - box.min.x;
        const double dy = static_cast<double>(box.max.y) - box.min.y;
        const double dz = static_cast<double>(box.max.z) - box.min.z;
        const auto radius = static_cast<float>(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz));
        const gr::environment::Vector middle = gr::Rotate(
            rotation, {(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2});
        const Vec3f centre{middle.x + instance.position.x, middle.y + instance.position.y,
                           middle.z + instance.position.z};
        // size is the projected diameter of the bounding sphere at its nearest depth. Radius 5,
        // focal 400 and a near depth of 100 give 40 pixels. model_lod 1 (threshold 32) keeps the
        // full mesh, while model_lod 2 (64) takes the fine level because 40 is not below 32. A
        // sphere reaching the near plane gets 1e30 and is never simplified.
        const float depth = Camera::Project(centre, camera).depth - radius;
        const double size = depth > camera.near_plane ? 2.0 * radius * camera.focal / depth : 1e30;
        const double threshold = renderer.model_lod == 2 ? 64.0 : 32.0;
        if (size < threshold) {
            // Both levels are built on first need and stored on the shared geometry, so every
            // instance of it reuses them. Either may be null, and then the next finer level is
            // used.
            if (full.simplified_built == 0) {
                full.simplified_fine = BuildLodGeometry(full, 8);
                full.simplified_coarse = BuildLodGeometry(full, 4);
                full.simplified_built = 1;
            }
            if (size < threshold / 2 && full.simplified_coarse) {
                chosen = full.simplified_coarse;
            } else if (full.simplified_fine) {
                chosen = full.simplified_fine;
            }
        }
    }
    ++stats.model_instances;
    stats.model_triangles += chosen->triangle_count;

    if (modelPath == 2) {
        const ModelMeshSet& set = renderer.ModelMeshes(context.world, context.scene, chosen, stats);
        const auto index = static_cast<std::uint32_t>(context.drawn.size());
        DrawnInstance drawn;
        drawn.camera = MakeInstanceWorldCamera(camera, instance.position, rotation);
        drawn.camouflage = instance.camouflage;
        // With camouflage alpha above 0, terrain shading on and lighting grids present, the
        // camouflage colour becomes the terrain colour sampled under the instance; missing lights
        // read as an empty list.
        if (instance.camouflage[3] > 0.0f && renderer.terrain_shading != 0 && !context.scene.lighting_grids.empty()) {
            static const std::vector<SceneLight> kNoLights;
            const std::array<float, 3> colour =
                SampleTerrainColor(instance, context.world, context.scene, renderer.palette_shade_table,
                                   context.lights != nullptr ? *context.lights : kNoLights, renderer.static_lighting != 0);
            drawn.camouflage = {colour[0], colour[1], colour[2], instance.camouflage[3]};
        }
        drawn.tint = instance.tint;
        drawn.depth = Camera::Project(instance.position, camera).depth;
        context.drawn.push_back(drawn);
        // Mesh variant by team: below 0 uses 0, team 1 uses 2, team 2 uses 3, and any other team
        // uses 1.
        const std::size_t variant = instance.team < 0 ? 0 : instance.team == 1 ? 2 : instance.team == 2 ? 3 : 1;
        for (const MeshRange& range : set.variants[variant]) {
            // try_emplace leaves an existing batch untouched and otherwise adds an empty one, so
            // the key exists among the batches though the mesh goes to mesh_draws.
            context.batches.try_emplace({instance.fogged, 0, range.texture_key});
            context.mesh_draws[{range.texture_key, instance.fogged}].push_back(
                {set.mesh, range.first, range.count, index});
            stats.triangles += range.count / 3;
        }
        return;
    }

    // Paths 0 and 1 expand each face into world-space fan triangles with lighting grid 0, so their
    // textures come from TextureKey. Faces under 3 corners are skipped, and a texture index beyond
    // materials throws.
    const ModelGeometry& geometry = *chosen;
    for (const assets::ShapeFace& face : geometry.faces) {
        if (face.corners.size() <= 2) continue;
        const std::string& material = geometry.materials.at(face.texture_index);
        const std::string texture = instance.team < 0 ? material : assets::TeamVariantName(material, instance.team);
        for (std::size_t k = 1; k + 1 < face.corners.size(); ++k) {
            SceneTriangle triangle;
            triangle.texture = texture;
            const assets::ShapeCorner* corners[] = {&face.corners[0], &face.corners[k], &face.corners[k + 1]};
            for (std::size_t i = 0; i < 3; ++i) {
                const Vec3f& v = geometry.positions.at(corners[i]->vertex_index);
                const gr::environment::Vector r = gr::Rotate(rotation, {v.x, v.y, v.z});
                triangle.positions[i] = {r.x + instance.position.x, r.y + instance.position.y,
                                         r.z + instance.position.z};
                triangle.uvs[i] = {corners[i]->u, corners[i]->v};
            }
            ++stats.model_triangles_expanded;
            ClipAndBatchTriangle(context, triangle, instance.fogged);
        }
    }
}

}  // namespace quarrix::client
