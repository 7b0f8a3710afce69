// Scene lighting of a draw with shadows: the two unit shadow cascades that
// follow the camera, hill shadows, shadow blobs and the frame's point lights,
// handed to the backend in one SceneLightingDesc.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/frame_profiler.h"
#include "scene/hill_heights.h"
#include "scene/scene_clip.h"
#include "scene/scene_renderer.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

// The texel size is 2 * half_width / map: about 0.098 world units for the first cascade (200 /
// 2048) and about 0.88 for the second (900 / 1024).
struct Cascade {
    float half_width;   // world units
    std::uint32_t map;  // texels per side
};
constexpr Cascade kCascades[2] = {{100.0f, 2048}, {450.0f, 1024}};
constexpr float kCasterHeightLimit = 500.0f;  // models higher above the ground cast no cascade shadow
constexpr std::size_t kMaxBlobs = 64;
constexpr std::size_t kMaxLights = 64;

struct Vec3d {
    double x = 0, y = 0, z = 0;
    double Dot(const Vec3d& o) const { return x * o.x + y * o.y + z * o.z; }
};

Vec3d Cross(const Vec3d& a, const Vec3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Bits 0, 1 and 2 of the index pick max or min on x, y and z, so the eight indices give each
// corner once; index 5 is (max.x, min.y, max.z).
std::array<Vec3f, 8> Corners(const Bounds3& box) {
    std::array<Vec3f, 8> corners;
    for (int c = 0; c < 8; ++c) {
        corners[static_cast<std::size_t>(c)] = {(c & 1) ? box.max.x : box.min.x, (c & 2) ? box.max.y : box.min.y,
                                                (c & 4) ? box.max.z : box.min.z};
    }
    return corners;
}

// A light is passed on only when all its numbers are finite, inner_radius is at least 0 and
// outer_radius is larger; other lights are silently skipped.
bool UsableLight(const SceneLight& light) {
    for (float v : {light.position.x, light.position.y, light.position.z, light.intensity, light.inner_radius,
                    light.outer_radius}) {
        if (!std::isfinite(v)) return false;
    }
    return light.inner_radius >= 0.0f && light.inner_radius < light.outer_radius;
}

}  // namespace

// Fills one SceneLightingDesc from the preset for the current shadow setting. It then adds, as the
// preset allows, two unit shadow cascades, hill shadow mapping, shadow blobs and point lights, and
// hands the whole description to the backend once. Any backend failure along the way throws.
void SceneRenderer::SubmitSceneLighting(const assets::WorldAssets& world, const Scene& scene, const Camera& camera,
                                        SceneDrawStats& stats) {
    const ProfileScope zone(CpuZone::kEnvironmentSubmit);
    const GpuProfileScope gpu(GpuZone::kEnvironment);
    const SceneLightingPreset preset = LightingPresetFor(shadows);
    gr::SceneLightingDesc desc;
    desc.to_light = {preset.to_light[0], preset.to_light[1], preset.to_light[2]};
    desc.unit_shadow_keep = preset.unit_shadow_keep;
    desc.unit_ambient = preset.unit_ambient;
    desc.unit_direct = preset.unit_direct;
    desc.light_scale = preset.light_scale;
    desc.terrain_shade_keep = preset.terrain_shade_keep;
    desc.blob_darkening = preset.blob_darkening;
    desc.hill_softness = 2.0f;
    desc.hill_bias = 1.0f;

    const std::array<double, 3> eyeD = camera.Eye();
    const Vec3f eye{static_cast<float>(eyeD[0]), static_cast<float>(eyeD[1]), static_cast<float>(eyeD[2])};
    desc.fade_origin = {eye.x, eye.y, eye.z};
    desc.fade_axis = {static_cast<float>(camera.forward[0]), static_cast<float>(camera.forward[1]),
                      static_cast<float>(camera.forward[2])};
    // Lighting fades over the last quarter of the reach, the nearer of the lighting limit and the
    // far plane: a reach of 400 fades from 300 to 400.
    const float reach = std::min(lighting_distance_limit, camera.far_plane);
    desc.fade_start = 0.75f * reach;
    desc.fade_end = reach;

    // Placement and box of every instance, once.
    struct Placed {
        const ModelInstance* instance;
        const gr::Matrix3* rotation;
        const Bounds3* box;
    };
    // Instances without geometry drop out of every later step. The pointers refer into the scene
    // and the placement data and are used only within this call.
    std::vector<Placed> placed;
    placed.reserve(scene.instances.size());
    for (const ModelInstance& instance : scene.instances) {
        if (!instance.geometry) continue;
        const InstancePlacement& placement = PlacementOf(instance);
        placed.push_back({&instance, &placement.rotation, &placement.box});
    }

    if (preset.unit_shadows) {
        // f points along the light's travel, and r and u complete an orthonormal basis around it.
        // The reference switches to x when f is nearly vertical, so the cross product keeps a
        // usable length.
        const Vec3d f{-preset.to_light[0], -preset.to_light[1], -preset.to_light[2]};
        const Vec3d reference = std::fabs(f.z) > 0.99 ? Vec3d{1, 0, 0} : Vec3d{0, 0, 1};
        Vec3d r = Cross(f, reference);
        const double rLength = std::sqrt(r.Dot(r));
        // The negated test also rejects a NaN length from a non-finite light direction.
        if (!(rLength >= 1e-10)) throw std::runtime_error("Degenerate camera direction");
        r = {r.x / rLength, r.y / rLength, r.z / rLength};
        const Vec3d u = Cross(r, f);

        // The top of the terrain stands for the ground off every grid; worked
        // out only when a model stands there.
        std::optional<float> terrainTop;
        // Computed at most once per call and only when needed. The start value is about the lowest
        // float, so with no grids at all every model off the grids fails the height test and casts
        // no cascade shadow.
        const auto top = [&] {
            if (!terrainTop) {
                terrainTop = -3.4028235e38f;
                for (const TerrainLightingGrid& grid : scene.lighting_grids) {
                    for (float h : grid.heights) terrainTop = std::max(*terrainTop, h);
                }
            }
            return *terrainTop;
        };
        // A candidate caster with its box's reach along the light's axes,
        // which are the same for both cascades.
        struct Candidate {
            const Placed* placed;
            double lo[3];
            double hi[3];
        };
        std::vector<Candidate> candidates;
        for (const Placed& p : placed) {
            const float cx = (p.box->min.x + p.box->max.x) / 2.0f;
            const float cy = (p.box->min.y + p.box->max.y) / 2.0f;
            // The ground is sampled under the box's centre, with the terrain top used when the
            // centre lies off every grid. The negated comparison also skips boxes whose height
            // difference is NaN.
            const std::optional<float> gridHeight = SampleGridHeight(scene.lighting_grids, cx, cy, 0);
            const float ground = gridHeight ? *gridHeight : top();
            if (!(p.box->min.z - ground <= kCasterHeightLimit)) continue;
            Candidate& candidate =
                candidates.emplace_back(Candidate{&p, {1e300, 1e300, 1e300}, {-1e300, -1e300, -1e300}});
            // The box's extent along r, u and f is taken from its eight corners once and reused by
            // both cascades.
            for (const Vec3f& corner : Corners(*p.box)) {
                const Vec3d v{corner.x, corner.y, corner.z};
                const double proj[3] = {v.Dot(r), v.Dot(u), v.Dot(f)};
                for (int i = 0; i < 3; ++i) {
                    candidate.lo[i] = std::min(candidate.lo[i], proj[i]);
                    candidate.hi[i] = std::max(candidate.hi[i], proj[i]);
                }
            }
        }

        const Vec3f forward{static_cast<float>(camera.forward[0]), static_cast<float>(camera.forward[1]),
                            static_cast<float>(camera.forward[2])};
        // Each cascade is centred half its width ahead of the eye along the camera's forward axis.
        // The centre is snapped to whole texels on r and u, so a small camera move shifts the map
        // by whole texels only.
        for (std::uint32_t k = 0; k < 2; ++k) {
            const float q = kCascades[k].half_width;
            const std::uint32_t size = kCascades[k].map;
            const float texel = 2.0f * q / static_cast<float>(size);
            const Vec3f centreF{eye.x + 0.5f * q * forward.x, eye.y + 0.5f * q * forward.y,
                                eye.z + 0.5f * q * forward.z};
            const Vec3d c{centreF.x, centreF.y, centreF.z};
            // Example: texel 0.1 and c·r = 12.34 give x0 = 12.3.
            const double x0 = std::floor(c.Dot(r) / texel) * texel;
            const double y0 = std::floor(c.Dot(u) / texel) * texel;
            const double d0 = c.Dot(f);
            // The depth range starts at 1.5 half-widths on either side of the centre. nearest is
            // pulled toward the light for any kept caster that starts before it, while farthest is
            // fixed, so casters starting beyond it are skipped.
            double nearest = d0 - 1.5 * q;
            const double farthest = d0 + 1.5 * q;
            struct Caster {
                const ModelMeshSet* set;
                gr::Rows3x4 placement;
            };
            std::vector<Caster> casters;
            for (const Candidate& candidate : candidates) {
                const Placed* p = candidate.placed;
                const double* lo = candidate.lo;
                const double* hi = candidate.hi;
                // A candidate is kept only when its box overlaps the cascade's square on r and u
                // and starts before the far depth.
                if (hi[0] < x0 - q || lo[0] > x0 + q || hi[1] < y0 - q || lo[1] > y0 + q || lo[2] > farthest) continue;
                nearest = std::min(nearest, lo[2]);
                const ModelInstance& instance = *p->instance;
                // Each row joins one row of the instance's rotation with that axis of its
                // position, giving a 3x4 placement.
                gr::Rows3x4 placement;
                const float position[3] = {instance.position.x, instance.position.y, instance.position.z};
                for (int row = 0; row < 3; ++row) {
                    placement[static_cast<std::size_t>(row)] = {p->rotation->At(row, 0), p->rotation->At(row, 1),
                                                                p->rotation->At(row, 2), position[row]};
                }
                // ModelMeshes may upload the geometry's mesh here, which it counts in stats.
                casters.push_back({&ModelMeshes(world, scene, instance.geometry, stats), placement});
            }
            // With one unit of margin at each end, the rows map r and u to -1..1 across the square
            // (x0 ± q) and depth to 0 at nearest-1 and 1 at farthest+1.
            const double depthSpan = (farthest + 1.0) - (nearest - 1.0);
            gr::Rows3x4 projection;
            projection[0] = {static_cast<float>(r.x / q), static_cast<float>(r.y / q), static_cast<float>(r.z / q),
                             static_cast<float>(-x0 / q)};
            projection[1] = {static_cast<float>(u.x / q), static_cast<float>(u.y / q), static_cast<float>(u.z / q),
                             static_cast<float>(-y0 / q)};
            projection[2] = {static_cast<float>(f.x / depthSpan), static_cast<float>(f.y / depthSpan),
                             static_cast<float>(f.z / depthSpan), static_cast<float>(-(nearest - 1.0) / depthSpan)};
            // The cascade is opened before its casters are given. Only variant 0 ranges are sent,
            // whatever team variant an instance draws with.
            if (!backend_->RenderShadowCascade(k, size, projection)) ThrowBackendError();
            // Ranges using the texture cached under this name cast no shadow; when it is not
            // cached, no range is skipped.
            const auto shield = texture_cache.find("@shield/field");
            for (const Caster& caster : casters) {
                for (const MeshRange& range : caster.set->variants[0]) {
                    if (shield != texture_cache.end() && range.texture_key == shield->second.key) continue;
                    if (!backend_->SetShadowCasters(caster.set->mesh, range.first, range.count, caster.placement)) {
                        ThrowBackendError();
                    }
                }
            }
            stats.shadow_casters += static_cast<std::uint32_t>(casters.size());
            // The depth bias is a fixed 0.05 world units expressed in the 0..1 depth range. The
            // normal offset grows with texel size: about 0.21 for the first cascade.
            desc.depth_bias[k] = static_cast<float>(0.05 / depthSpan);
            desc.normal_offset[k] = 0.65f * texel + 0.15f;
        }
        desc.cascade_count = 2;
    }

    // Hill shadows use only the first grid and the first lightmap. The mapping takes world x to (x
    // - origin_x) / spanX, so the grid's far edge lands on 1, and y likewise.
    if (preset.hill_shadows && !lightmaps.empty() && !scene.lighting_grids.empty()) {
        const TerrainLightingGrid& grid = scene.lighting_grids.front();
        desc.hills = true;
        desc.hill_lightmap = lightmaps.front();
        const float spanX = static_cast<float>(grid.width - 1) * grid.cell_x;
        const float spanY = static_cast<float>(grid.height - 1) * grid.cell_y;
        desc.hill_mapping = {1.0f / spanX, 1.0f / spanY, -grid.origin_x / spanX, -grid.origin_y / spanY};
    }

    // A blob's radius is 0.55 of the box's larger horizontal side, so a 4 by 2 box gives 2.2.
    // Blobs within fade_end plus their radius of the eye, measured horizontally, are kept and
    // sorted by distance. The stable sort keeps scene order among equal distances, and at most the
    // nearest 64 are passed on.
    if (preset.blob_shadows) {
        struct Blob {
            float distance;
            gr::ShadowBlob blob;
        };
        std::vector<Blob> blobs;
        for (const Placed& p : placed) {
            const float cx = (p.box->min.x + p.box->max.x) / 2.0f;
            const float cy = (p.box->min.y + p.box->max.y) / 2.0f;
            const float radius = 0.55f * std::max(p.box->max.x - p.box->min.x, p.box->max.y - p.box->min.y);
            const auto distance = static_cast<float>(std::hypot(static_cast<double>(cx - eye.x), cy - eye.y));
            if (radius > 0.0f && distance <= radius + desc.fade_end) {
                blobs.push_back({distance, {cx, cy, p.box->min.z, radius}});
            }
        }
        std::stable_sort(blobs.begin(), blobs.end(),
                         [](const Blob& a, const Blob& b) { return a.distance < b.distance; });
        for (std::size_t i = 0; i < blobs.size() && i < kMaxBlobs; ++i) desc.blobs.push_back(blobs[i].blob);
    }

    // Point lights are sent only while dynamic lighting is on: the usable ones among the first in
    // order, up to 64 in all.
    if (dynamic_lighting != 0) {
        for (const SceneLight& light : dynamic_lights) {
            if (desc.lights.size() >= kMaxLights) break;
            if (UsableLight(light)) desc.lights.push_back(light);
        }
    }
    if (!backend_->SetSceneLighting(&desc)) ThrowBackendError();
}

}  // namespace quarrix::client
