// Terrain edit patches: while the terrain is being edited, the renderer keeps
// it also as patch meshes of 16 x 16 land cells per lighting grid, so that an
// edit rebuilds only the patches it touched, and patches the material cells of
// the lightmaps in place.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "scene/scene_renderer.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// The side of a patch, in land cells.
constexpr double kPatchCells = 16.0;

// floor(mean / size) as a patch number; 0 for a size that is not a positive
// number, limited to the 32-bit range.
std::int32_t PatchNumber(float mean, double size) {
    // Example: mean -0.5 with size 128 gives -1. A non-positive, NaN or infinite size gives patch
    // 0, and an infinite mean clamps to the 32-bit limits.
    if (!(size > 0.0) || !std::isfinite(size)) return 0;
    const double f = std::floor(static_cast<double>(mean) / size);
    if (std::isnan(f)) return 0;
    return static_cast<std::int32_t>(std::clamp(f, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// A patch spans 16 cells of the land's spacing on each axis: an extent of 1024 over 129 points
// gives 1024 * 16 / 128 = 128 world units. A triangle goes to the patch holding its centroid, and
// the key also carries its lighting grid, so one patch never mixes grids.
PatchKey PatchKeyOf(const assets::LandGrid& land, const SceneTriangle& t) {
    const double sizeX = land.extent_x * kPatchCells / std::max<double>(1.0, land.width - 1.0);
    const double sizeY = land.extent_z * kPatchCells / std::max<double>(1.0, land.height - 1.0);
    const float meanX = (t.positions[0].x + t.positions[1].x + t.positions[2].x) / 3.0f;
    const float meanY = (t.positions[0].y + t.positions[1].y + t.positions[2].y) / 3.0f;
    return {static_cast<std::uint32_t>(t.lighting_grid), PatchNumber(meanX, sizeX), PatchNumber(meanY, sizeY)};
}

// Only what the patch meshes depend on that an edit changes: texture and heights.
bool TriangleChanged(const SceneTriangle& now, const SceneTriangle& before) {
    return now.texture != before.texture || now.positions[0].z != before.positions[0].z ||
           now.positions[1].z != before.positions[1].z || now.positions[2].z != before.positions[2].z;
}

// The terrain is the first terrain_triangle_count triangles, capped at the vector's size so every
// index is valid.
std::size_t TerrainCount(const Scene& scene) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(scene.terrain_triangle_count, scene.triangles.size()));
}

}  // namespace

// Frees each patch's mesh and drops the patches together with their triangle lists, so the next
// grouping starts empty.
void SceneRenderer::ReleasePatches() {
    for (const auto& [key, patch] : patches) {
        if (patch.mesh != 0) backend_->ReleaseStaticMesh(patch.mesh);
    }
    patches.clear();
}

// Groups the patch's triangles by texture key and uploads them as one mesh with one part per key,
// in ascending key order. A lit triangle whose texture is cached uses the cached key; any other
// goes through TextureKey, which may upload an RGBA copy. The new mesh is made before the old one
// is released, so a failure leaves the old mesh recorded.
void SceneRenderer::BuildPatch(const assets::WorldAssets& world, const Scene& scene, TerrainPatch& patch) {
    std::map<std::uint64_t, std::vector<gr::Vertex>> groups;
    for (std::uint32_t index : patch.triangles) {
        const SceneTriangle& t = scene.triangles[index];
        const auto cached = texture_cache.find(t.texture);
        const std::uint64_t key = t.lighting_grid != 0 && cached != texture_cache.end()
                                      ? cached->second.key
                                      : TextureKey(world, scene, t.texture);
        AppendTerrainVertices(scene, t, groups[key]);
    }
    std::vector<gr::Vertex> vertices;
    std::vector<TerrainMeshPart> parts;
    // The grid is part of the patch key, so the first triangle's grid holds for the whole patch.
    const auto grid = patch.triangles.empty() ? 0 : scene.triangles[patch.triangles.front()].lighting_grid;
    for (const auto& [key, group] : groups) {
        TerrainMeshPart part;
        part.first_vertex = static_cast<std::uint32_t>(vertices.size());
        part.vertex_count = static_cast<std::uint32_t>(group.size());
        part.texture_key = key;
        part.lighting_grid = grid;
        for (std::size_t i = 0; i < group.size(); ++i) WidenBounds(part.bounds, {group[i].x, group[i].y, group[i].z}, i == 0);
        vertices.insert(vertices.end(), group.begin(), group.end());
        parts.push_back(part);
    }
    const std::uint64_t mesh = backend_->CreateStaticMesh(vertices, {});
    if (mesh == 0) ThrowBackendError();
    if (patch.mesh != 0) backend_->ReleaseStaticMesh(patch.mesh);
    patch.mesh = mesh;
    patch.parts = std::move(parts);
}

// Regroups all terrain triangles when forced or when the terrain count differs from the snapshot;
// regrouping releases every mesh, so every patch is then rebuilt. Otherwise only patches holding a
// triangle whose texture or heights differ from the snapshot are rebuilt.
void SceneRenderer::RefreshPatches(const assets::WorldAssets& world, const Scene& scene, bool force) {
    const std::size_t count = TerrainCount(scene);
    if (force || terrain_snapshot.size() != count) {
        ReleasePatches();
        terrain_snapshot.clear();
        for (std::size_t i = 0; i < count; ++i) {
            patches[PatchKeyOf(world.land, scene.triangles[i])].triangles.push_back(static_cast<std::uint32_t>(i));
        }
    }
    for (auto& [key, patch] : patches) {
        const bool changed = patch.mesh == 0 || std::any_of(patch.triangles.begin(), patch.triangles.end(),
                                                            [&](std::uint32_t i) {
                                                                return i >= terrain_snapshot.size() ||
                                                                       TriangleChanged(scene.triangles[i],
                                                                                       terrain_snapshot[i]);
                                                            });
        if (changed) BuildPatch(world, scene, patch);
    }
    // The snapshot is replaced only after every build, so a throw during a build leaves the old
    // snapshot and a later call retries.
    terrain_snapshot.assign(scene.triangles.begin(), scene.triangles.begin() + static_cast<std::ptrdiff_t>(count));
}

// For each terrain triangle whose texture differs from the snapshot, writes its material slot into
// its grid's cell, giving a new key the next slot. Unlit triangles, grids out of range, uncached
// textures and cells out of range are skipped. It returns true only when some cell's value
// changed.
bool SceneRenderer::PatchMaterialCells(const Scene& scene) {
    bool changed = false;
    const std::size_t count = TerrainCount(scene);
    for (std::size_t i = 0; i < count; ++i) {
        const SceneTriangle& t = scene.triangles[i];
        if (i < terrain_snapshot.size() && t.texture == terrain_snapshot[i].texture) continue;
        if (t.lighting_grid <= 0) continue;
        const auto n = static_cast<std::size_t>(t.lighting_grid - 1);
        if (n >= lightmap_descriptions.size() || n >= scene.lighting_grids.size() || n >= material_maps.size()) {
            continue;
        }
        const auto cached = texture_cache.find(t.texture);
        if (cached == texture_cache.end()) continue;
        gr::LightmapDesc& desc = lightmap_descriptions[n];
        const std::size_t cell = MaterialCellOf(scene.lighting_grids[n], t);
        if (cell >= desc.cells.size()) continue;
        auto [slot, added] =
            material_maps[n].emplace(cached->second.key, static_cast<std::uint32_t>(desc.materials.size()));
        if (added) desc.materials.push_back(cached->second.key);
        if (desc.cells[cell] != slot->second) {
            desc.cells[cell] = slot->second;
            changed = true;
        }
    }
    return changed;
}

// Without edit patches, a terrain mesh or any patch, everything is released and rebuilt in full.
// Otherwise the update is incremental, and PatchMaterialCells must run before RefreshPatches,
// since both compare with the snapshot that RefreshPatches replaces.
void SceneRenderer::UpdateAfterEdit(const assets::WorldAssets& world, const Scene& scene) {
    if (edit_patches == 0 || terrain_mesh == 0 || patches.empty()) {
        if (terrain_mesh != 0) backend_->ReleaseStaticMesh(terrain_mesh);
        terrain_mesh = 0;
        for (std::uint64_t lightmap : lightmaps) backend_->ReleaseLightmap(lightmap);
        lightmaps.clear();
        ReleasePatches();
        Upload(world, scene, true, false);
        return;
    }
    Upload(world, scene, false, false);
    if (terrain_seam_blending != 0 && !lightmaps.empty() && !lightmap_descriptions.empty() &&
        scene.terrain_triangle_count != 0 && PatchMaterialCells(scene)) {
        // The new lightmap is made before the old one goes, so that a failure
        // leaves every recorded handle valid. It holds the texels of the last
        // rebuild: the frame's lights, shadow layers and hill heights must be
        // given to it again by the next draw.
        const std::size_t count = std::min(lightmaps.size(), lightmap_descriptions.size());
        for (std::size_t j = 0; j < count; ++j) {
            const std::uint64_t handle = backend_->CreateLightmap(lightmap_descriptions[j]);
            if (handle == 0) ThrowBackendError();
            backend_->ReleaseLightmap(lightmaps[j]);
            lightmaps[j] = handle;
            lighting_dirty = 1;
            applied_lighting.clear();
            layers_shadow_setting = 0;
            previous_shadow_setting = 0;
            shadow_layers_sent = 0;
        }
    }
    RefreshPatches(world, scene, false);
}

}  // namespace quarrix::client
