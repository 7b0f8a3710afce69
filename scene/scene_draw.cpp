// SceneRenderer::Draw: one view of a scene, from the frame's lightmaps to the
// frame tint. Pass order: lightmaps, clear, sky pass (skybox, atmosphere,
// gradient or sky triangles), world pass (shadow cascades, terrain meshes,
// batches with their model meshes, shield fields back to front, tinted
// models), frame tint.
#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

#include "base/frame_profiler.h"
#include "scene/hill_heights.h"
#include "scene/scene_clip.h"
#include "scene/scene_renderer.h"
#include "scene/sky_colors.h"

namespace quarrix::client {
namespace {

namespace gr = ge::renderer;

constexpr std::uint32_t kClearColor = 0xFF6E8B9Bu;
// 65535 is 3 × 21845, so each piece ends on a triangle boundary; 70000 vertices go out as pieces
// of 65535 and 4465.
constexpr std::uint32_t kMaxDrawVertices = 65535;  // a multiple of 3
// A terrain part or lit run is culled only when its box lies more than 0.01 behind one view plane.
constexpr double kTerrainCullSlack = 0.01;
constexpr std::uint32_t kSkyPass = 0;
constexpr std::uint32_t kWorldPass = 1;
// An empty list with static lifetime, so that meshParts below can bind to it when edit patches
// draw the terrain instead of the mesh parts.
const std::vector<TerrainMeshPart> kNoParts;

// Copies the right, forward and up rows of the camera, four values each, narrowed to float, with
// focal length, centre and near and far planes.
gr::WorldCamera ToWorldCamera(const Camera& camera) {
    gr::WorldCamera world;
    const std::array<double, 4>* rows[] = {&camera.right, &camera.forward, &camera.up};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < 4; ++k) world.camera[i][k] = static_cast<float>((*rows[i])[k]);
    }
    world.focal = static_cast<float>(camera.focal);
    world.center_x = static_cast<float>(camera.center_x);
    world.center_y = static_cast<float>(camera.center_y);
    world.near_plane = camera.near_plane;
    world.far_plane = camera.far_plane;
    return world;
}

// Fractional milliseconds of a clock duration; 1500 microseconds gives 1.5.
double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

void SceneRenderer::RefreshLightmaps(const Scene& scene, const std::vector<SceneLight>& lights, bool shadowsOn) {
    const std::vector<TerrainLightingGrid>& grids = scene.lighting_grids;
    // Builds the lit and shadow brightness layers again only when shadows are on and their setting
    // differs from the one the layers were built for; layers_shadow_setting remembers that one.
    if (shadowsOn && shadows != layers_shadow_setting) {
        const SceneLightingPreset preset = LightingPresetFor(shadows);
        lit_layers.clear();
        shadow_layers.clear();
        for (const TerrainLightingGrid& grid : grids) {
            const BrightnessLayers layers =
                preset.sun_shaded_terrain
                    ? SunShading(grid, preset.to_light, preset.ambient_weight, preset.sun_weight)
                    : ScaleBrightness(grid, preset.terrain_shade_keep);
            // Each layer is a full copy of the grid that differs only in its brightness, so the
            // lit and shadow lists stay index-aligned with scene.lighting_grids.
            TerrainLightingGrid lit = grid;
            lit.brightness = layers.lit;
            TerrainLightingGrid dark = grid;
            dark.brightness = layers.shadow;
            lit_layers.push_back(std::move(lit));
            shadow_layers.push_back(std::move(dark));
        }
        if (preset.hill_shadows) {
            for (std::size_t j = 0; j < grids.size(); ++j) {
                // The values buffer interleaves reach and shade per cell: three cells give r0, s0,
                // r1, s1, r2, s2.
                const HillHeightGrid hills = BuildHillHeights(grids, j, j == 0 ? 4 : 2, preset.to_light);
                std::vector<float> values;
                values.reserve(2 * hills.reach.size());
                for (std::size_t i = 0; i < hills.reach.size(); ++i) {
                    values.push_back(hills.reach[i]);
                    values.push_back(hills.shade[i]);
                }
                // lightmaps.at(j) throws std::out_of_range when there are fewer lightmaps than
                // grids.
                if (!backend_->CreateHillHeights(lightmaps.at(j), hills.width, hills.height, values)) {
                    ThrowBackendError();
                }
            }
        }
        // Setting lighting_dirty and clearing shadow_layers_sent forces the upload branch below to
        // run within this same call.
        layers_shadow_setting = shadows;
        lighting_dirty = 1;
        shadow_layers_sent = 0;
    }
    // With shadows off the setting in use is 0, so switching shadows off also marks the lighting
    // dirty once.
    const std::int32_t inUse = shadowsOn ? shadows : 0;
    if (inUse != previous_shadow_setting) {
        previous_shadow_setting = inUse;
        lighting_dirty = 1;
        shadow_layers_sent = 0;
    }
    // Layers are used only when both lists match the grid count; otherwise the plain grids are lit
    // and no shadow lightmap is set.
    const bool layered = inUse != 0 && lit_layers.size() == grids.size() && shadow_layers.size() == grids.size();
    // Lightmaps are recomputed only when terrain shading is on and either something marked them
    // dirty or the lights differ from the last applied copy.
    if (terrain_shading != 0 && (lighting_dirty != 0 || LightsDiffer(lights, applied_lighting))) {
        for (std::size_t j = 0; j < grids.size(); ++j) {
            const TerrainLightingGrid& base = layered ? lit_layers[j] : grids[j];
            if (!backend_->UpdateLightmap(lightmaps.at(j), LitTerrainBrightness(base, lights, static_lighting != 0))) {
                ThrowBackendError();
            }
            if (layered && !backend_->SetShadowLightmap(
                               lightmaps.at(j), LitTerrainBrightness(shadow_layers[j], lights, static_lighting != 0))) {
                ThrowBackendError();
            }
        }
        // The copy kept here is what the next call compares against.
        applied_lighting = lights;
        lighting_dirty = 0;
        shadow_layers_sent = layered ? 1 : 0;
    } else if (layered && shadow_layers_sent == 0) {
        for (std::size_t j = 0; j < grids.size(); ++j) {
            if (!backend_->SetShadowLightmap(lightmaps.at(j), shadow_layers[j].brightness)) ThrowBackendError();
        }
        shadow_layers_sent = 1;
    }
}

SceneDrawStats SceneRenderer::Draw(const assets::WorldAssets& world, const Scene& scene, const Camera& camera,
                                   bool drawObjects, const SceneDrawOptions& options) {
    const bool hasGrids = !scene.lighting_grids.empty();
    // A change of the seam blending setting since the last upload makes the scene upload again
    // before drawing.
    if (hasGrids && terrain_seam_blending != seam_blending_built) Upload(world, scene, false, false);
    // The palette shade table is rebuilt and sent only when marked dirty, and only when terrain
    // shading is on and the scene has grids.
    if (terrain_shading != 0 && hasGrids && shades_dirty != 0) {
        std::vector<std::uint32_t> table = BuildPaletteShadeTable(world.palette, palette_shading != 0);
        if (!backend_->SetPaletteShades(table)) ThrowBackendError();
        palette_shade_table = std::move(table);
        shades_dirty = 0;
    }
    // A static empty list keeps the lights reference valid for the whole draw, since each
    // BatchContext holds a pointer to it.
    static const std::vector<SceneLight> kNoLights;
    const std::vector<SceneLight>& lights = dynamic_lighting != 0 ? dynamic_lights : kNoLights;
    const bool shadowsOn = options.shadows && shadows != 0 && !options.terrain_only && hasGrids &&
                           backend_->SupportsSceneShadows();
    if (hasGrids) RefreshLightmaps(scene, lights, shadowsOn);
    if (options.clear) backend_->Clear(kClearColor, 1.0f, true, true);

    SceneDrawStats stats;
    // Model triangles are those past the terrain count; the min clamps so 1000 triangles with a
    // terrain count of 1200 give 0 instead of wrapping.
    stats.model_triangles = static_cast<std::uint32_t>(scene.triangles.size() - std::min<std::uint64_t>(
                                                                                   scene.terrain_triangle_count,
                                                                                   scene.triangles.size()));
    const std::uint32_t width = backend_->LogicalWidth();
    const std::uint32_t height = backend_->LogicalHeight();
    const ViewPlanes planes = BuildViewPlanes(camera, width, height);
    // Without the shield texture in the cache no batch is treated as a shield batch, and
    // shieldTexture stays 0.
    const auto shieldEntry = texture_cache.find("@shield/field");
    const bool hasShield = shieldEntry != texture_cache.end();
    const std::uint64_t shieldTexture = hasShield ? shieldEntry->second.key : 0;
    const bool hasSky = !scene.sky_triangles.empty();
    // When the sky is procedural, world fog takes the sky base colour instead of the world fog
    // colour.
    const bool proceduralLook = options.dynamic_sky && !options.terrain_only && hasSky;
    const bool night = options.sky_night || options.sky_galaxy;
    const std::uint32_t skyBase = SkyBaseColor(world.fog_color, options.sky_night, options.sky_galaxy);
    // Set once scene lighting has been submitted, so that it is cleared when Draw ends, on success
    // or on an exception.
    bool lightingGiven = false;

    // Draws the triangles of a batch in pieces the backend accepts.
    const auto drawVertices = [this](const std::vector<gr::Vertex>& vertices, std::uint64_t texture,
                                     const gr::DrawState& state) {
        for (std::size_t first = 0; first < vertices.size(); first += kMaxDrawVertices) {
            const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxDrawVertices, vertices.size() - first));
            if (!backend_->DrawPrimitives(vertices.data() + first, count, texture, state, gr::kPrimitiveTriangles)) {
                ThrowBackendError();
            }
        }
    };

    // Runs one pass: clips and batches its triangles and instances, then submits terrain meshes,
    // batches, model meshes, shields and tinted models; the sky pass uses only the batch part.
    const auto passBody = [&](std::uint32_t pass) {
        const auto start = std::chrono::steady_clock::now();
        // Held in an optional so the clipping zone can end before submission starts.
        std::optional<ProfileScope> clipZone(std::in_place, CpuZone::kModelClip);
        const bool worldPass = pass == kWorldPass;
        const std::vector<SceneTriangle>& source = worldPass ? scene.triangles : scene.sky_triangles;
        // Each pass starts with empty batches, mesh draws and drawn instances.
        BatchContext context{camera, scene, world, *this, stats, pass, {}, {}, {}, &lights};
        // Terrain goes out as static meshes only in the world pass, with terrain triangles
        // present, terrain_path 3 and a built terrain mesh.
        const bool terrainMeshes = worldPass && scene.terrain_triangle_count != 0 && options.terrain_path == 3 &&
                                   terrain_mesh != 0;
        // Terrain-only drawing stops after the terrain triangles, which come first in the list.
        const std::size_t end = options.terrain_only
                                    ? std::min<std::size_t>(scene.terrain_triangle_count, source.size())
                                    : source.size();
        // The terrain triangles are skipped as scene triangles when meshes draw them or when
        // terrain_path is 2.
        const std::size_t begin =
            worldPass && (terrainMeshes || options.terrain_path == 2) ? scene.terrain_triangle_count : 0;
        const std::uint64_t shapeEnd = scene.terrain_triangle_count + scene.shape_triangle_count;
        for (std::size_t i = begin; i < end; ++i) {
            // Without objects the shape range is skipped: terrain count 100 and shape count 20
            // skip indices 100 to 119.
            if (worldPass && !drawObjects && i >= scene.terrain_triangle_count && i < shapeEnd) continue;
            ClipAndBatchTriangle(context, source[i], 1);
        }
        if (worldPass && !options.terrain_only) {
            for (const ModelInstance& instance : scene.instances) {
                ProcessInstance(context, instance, planes, options.model_path, drawObjects);
            }
        }

        gr::DrawState passState;
        passState.depth_write = worldPass ? 1 : 0;
        passState.discard_transparent = worldPass ? 1 : 0;
        if (!worldPass) passState.address_u = passState.address_v = gr::kAddressClamp;
        // texture_filter 1 turns off linear minification and mipmapping and fixes anisotropy at 1;
        // 2 also makes magnification linear; an anisotropy of 0 means 16.
        passState.min_linear = passState.mip_linear = texture_filter != 1 ? 1 : 0;
        passState.mag_linear = texture_filter == 2 ? 1 : 0;
        passState.anisotropy = texture_filter == 1 ? 1 : anisotropy == 0 ? 16u : static_cast<std::uint32_t>(anisotropy);
        if (worldPass && options.fog) {
            passState.fog_mode = gr::kFogLinearDepth;
            passState.fog_start = 0.0f;
            passState.fog_end = 0.4f;
            passState.fog_color = proceduralLook ? skyBase : world.fog_color;
        }
        const auto prepared = std::chrono::steady_clock::now();
        clipZone.reset();

        // Scene lighting is submitted before any world geometry, so every draw of the pass sees
        // it.
        if (worldPass && shadowsOn) {
            lightingGiven = true;
            SubmitSceneLighting(world, scene, camera, stats);
        }

        if (terrainMeshes) {
            const ProfileScope terrainZone(CpuZone::kTerrainSubmit);
            const GpuProfileScope terrainGpu(GpuZone::kTerrain);
            const DrawKindScope terrainKind(DrawKind::kTerrain);
            // Terrain meshes are drawn through the scene camera itself; instance meshes set their
            // own camera per draw below.
            if (!backend_->SetWorldCamera(ToWorldCamera(camera))) ThrowBackendError();
            const ViewPlanes meshPlanes = BuildViewPlanes(camera, width, height);
            struct Run {
                std::uint32_t first = 0, count = 0;
                std::uint64_t texture = 0;
                std::int32_t grid = 0;
            };
            if (edit_patches != 0) {
                // The patches hold every terrain triangle, lit ones included:
                // neither the terrain mesh nor its lit runs are drawn beside them.
                for (const auto& [key, patch] : patches) {
                    // Patches without a mesh are skipped.
                    if (patch.mesh == 0) continue;
                    for (const TerrainMeshPart& part : patch.parts) {
                        if (IsBoxOutside(part.bounds, meshPlanes, kTerrainCullSlack)) continue;
                        const gr::DrawState state = MakeTerrainBatchState(
                            *this, passState, part.texture_key, static_cast<std::uint32_t>(part.lighting_grid), 1);
                        if (!backend_->DrawStaticMesh(patch.mesh, part.first_vertex, part.vertex_count,
                                                      part.texture_key, state)) {
                            ThrowBackendError();
                        }
                        stats.triangles += part.vertex_count / 3;
                        ++stats.terrain_chunks;
                    }
                }
            }
            // Consecutive visible parts are merged into one draw while they share texture and grid
            // and are contiguous in the mesh.
            std::optional<Run> pending;
            const auto flush = [&] {
                if (!pending) return;
                const gr::DrawState state = MakeTerrainBatchState(*this, passState, pending->texture,
                                                                  static_cast<std::uint32_t>(pending->grid), 1);
                if (!backend_->DrawStaticMesh(terrain_mesh, pending->first, pending->count, pending->texture, state)) {
                    ThrowBackendError();
                }
                pending.reset();
            };
            const std::vector<TerrainMeshPart>& meshParts = edit_patches != 0 ? kNoParts : terrain_mesh_parts;
            for (const TerrainMeshPart& part : meshParts) {
                // Parts with a lighting grid are skipped when extended_mesh_built is set.
                if (part.lighting_grid != 0 && extended_mesh_built != 0) continue;
                if (IsBoxOutside(part.bounds, meshPlanes, kTerrainCullSlack)) {
                    stats.rejected_triangles += part.vertex_count / 3;
                    continue;
                }
                stats.triangles += part.vertex_count / 3;
                ++stats.terrain_chunks;
                // A run starting at 0 with 300 vertices and a part starting at 300 with 150 become
                // one run of 450.
                if (pending && pending->texture == part.texture_key && pending->grid == part.lighting_grid &&
                    pending->first + pending->count == part.first_vertex) {
                    pending->count += part.vertex_count;
                    continue;
                }
                flush();
                pending = Run{part.first_vertex, part.vertex_count, part.texture_key, part.lighting_grid};
            }
            // The last open run is drawn here; without this flush it would be lost.
            flush();

            // frame_list is reused from frame to frame and filled anew here.
            frame_list.clear();
            const std::size_t runCount = edit_patches != 0 ? 0 : lit_runs.size();
            for (std::uint32_t i = 0; i < runCount; ++i) {
                const LitRun& run = lit_runs[i];
                if (IsBoxOutside(run.bounds, meshPlanes, kTerrainCullSlack)) {
                    stats.rejected_triangles += run.vertex_count / 3;
                    continue;
                }
                const auto& f = camera.forward;
                // Per axis the box corner nearest along forward is chosen: with forward (0, 1, 0,
                // -5) and y from 10 to 20, y is 10 and the depth is 5.
                const double x = f[0] >= 0 ? run.bounds.min.x : run.bounds.max.x;
                const double y = f[1] >= 0 ? run.bounds.min.y : run.bounds.max.y;
                const double z = f[2] >= 0 ? run.bounds.min.z : run.bounds.max.z;
                frame_list.emplace_back(static_cast<float>(f[0] * x + f[1] * y + f[2] * z + f[3]), i);
            }
            // Pairs sort by depth, then index, so lit runs go out nearest first.
            std::sort(frame_list.begin(), frame_list.end());
            for (const auto& [depth, index] : frame_list) {
                const LitRun& run = lit_runs[index];
                const gr::DrawState state =
                    MakeTerrainBatchState(*this, passState, 0, static_cast<std::uint32_t>(run.lighting_grid), 1);
                if (!backend_->DrawStaticMesh(terrain_mesh, run.first_vertex, run.vertex_count, 0, state)) {
                    ThrowBackendError();
                }
                stats.triangles += run.vertex_count / 3;
                ++stats.terrain_chunks;
            }
        }

        struct Deferred {
            MeshDraw draw;
            std::uint64_t texture;
        };
        std::vector<Deferred> shieldList;
        std::vector<Deferred> tintedList;
        // With terrain_path 1 the world pass clips and counts but submits no batches or meshes.
        const bool submit = !(worldPass && options.terrain_path == 1);
        std::optional<GpuProfileScope> modelsGpu;
        if (worldPass && submit) modelsGpu.emplace(GpuZone::kModels);
        if (submit) {
            for (const auto& [key, vertices] : context.batches) {
                // Mesh draws are keyed by texture and fog only, so a batch with a lighting grid
                // finds the draws of its texture, which are then skipped below.
                const auto draws = context.mesh_draws.find({key.texture, key.fogged});
                // Shield batches are held back; their mesh draws go to the tinted list when the
                // instance has a tint, otherwise to the shield list.
                if (worldPass && hasShield && key.texture == shieldTexture) {
                    if (draws != context.mesh_draws.end()) {
                        for (const MeshDraw& draw : draws->second) {
                            (context.drawn[draw.instance].tint != 0 ? tintedList : shieldList)
                                .push_back({draw, key.texture});
                        }
                    }
                    continue;
                }
                const gr::DrawState state =
                    MakeTerrainBatchState(*this, passState, key.texture, key.lighting_grid, key.fogged);
                {
                    const DrawKindScope batchKind(key.lighting_grid != 0 ? DrawKind::kTerrain : DrawKind::kOther);
                    drawVertices(vertices, key.texture, state);
                }
                const DrawKindScope unitKind(DrawKind::kUnit);
                // Model meshes follow their unlit world batch only, each with its own camera.
                if (!worldPass || key.lighting_grid != 0 || draws == context.mesh_draws.end()) continue;
                for (const MeshDraw& draw : draws->second) {
                    const DrawnInstance& drawn = context.drawn[draw.instance];
                    // Tinted instances are drawn after the shields, with blending and without
                    // depth writes.
                    if (drawn.tint != 0) {
                        tintedList.push_back({draw, key.texture});
                        continue;
                    }
                    // Each mesh keeps its batch's state but takes its instance's camouflage
                    // colour.
                    gr::DrawState meshState = state;
                    meshState.camouflage = drawn.camouflage;
                    if (!backend_->SetWorldCamera(drawn.camera)) ThrowBackendError();
                    if (!backend_->DrawStaticMesh(draw.mesh, draw.first, draw.count, key.texture, meshState)) {
                        ThrowBackendError();
                    }
                }
            }
        }

        if (worldPass && submit) {
            const DrawKindScope unitKind(DrawKind::kUnit);
            gr::DrawState shieldState = passState;
            shieldState.fog_mode = gr::kFogOff;
            shieldState.depth_write = 0;
            shieldState.blend_enable = 1;
            shieldState.direct_light_on = 0;
            shieldState.address_u = shieldState.address_v = gr::kAddressClamp;
            // Shield meshes are drawn farthest first for blending; the stable sort keeps the
            // recorded order of equal depths.
            std::stable_sort(shieldList.begin(), shieldList.end(), [&](const Deferred& a, const Deferred& b) {
                return context.drawn[a.draw.instance].depth > context.drawn[b.draw.instance].depth;
            });
            for (const Deferred& item : shieldList) {
                if (!backend_->SetWorldCamera(context.drawn[item.draw.instance].camera)) ThrowBackendError();
                if (!backend_->DrawStaticMesh(item.draw.mesh, item.draw.first, item.draw.count, item.texture,
                                              shieldState)) {
                    ThrowBackendError();
                }
            }
            // Shield triangle batches are reordered whole triangles at a time by the sum of their
            // three vertex z values, largest first: sums 2.4 and 1.5 go out in that order.
            for (const auto& [key, vertices] : context.batches) {
                if (!hasShield || key.texture != shieldTexture || vertices.empty()) continue;
                std::vector<std::array<gr::Vertex, 3>> triangles(vertices.size() / 3);
                for (std::size_t t = 0; t < triangles.size(); ++t) {
                    triangles[t] = {vertices[3 * t], vertices[3 * t + 1], vertices[3 * t + 2]};
                }
                std::stable_sort(triangles.begin(), triangles.end(), [](const auto& a, const auto& b) {
                    return a[0].z + a[1].z + a[2].z > b[0].z + b[1].z + b[2].z;
                });
                std::vector<gr::Vertex> sorted;
                sorted.reserve(vertices.size());
                for (const auto& triangle : triangles) sorted.insert(sorted.end(), triangle.begin(), triangle.end());
                drawVertices(sorted, shieldTexture, shieldState);
            }
            // Tinted models take the tint as the second colour argument and their alpha from the
            // tint alone; fog is off.
            for (const Deferred& item : tintedList) {
                const DrawnInstance& drawn = context.drawn[item.draw.instance];
                gr::DrawState state = passState;
                state.fog_mode = gr::kFogOff;
                // Textures listed as clamped keep clamped addressing unless texture_filter is 1.
                if (texture_filter != 1 && clamped_textures.count(item.texture) != 0) {
                    state.address_u = state.address_v = gr::kAddressClamp;
                }
                state.texture_factor = drawn.tint;
                state.color_arg2 = gr::kArgTextureFactor;
                state.alpha_op = gr::kOpSelectArg2;
                state.alpha_arg1 = gr::kArgTextureFactor;
                state.depth_write = 0;
                state.blend_enable = 1;
                state.direct_light_on = 0;
                if (!backend_->SetWorldCamera(drawn.camera)) ThrowBackendError();
                if (!backend_->DrawStaticMesh(item.draw.mesh, item.draw.first, item.draw.count, item.texture, state)) {
                    ThrowBackendError();
                }
            }
        }
        // Clip time runs up to the end of preparation; submit time runs from there to the end of
        // the pass, both summed over the passes.
        if (options.measure_time) {
            const auto done = std::chrono::steady_clock::now();
            stats.clip_ms += Milliseconds(prepared - start);
            stats.submit_ms += Milliseconds(done - prepared);
        }
    };

    try {
        if (!options.terrain_only) {
            // Without a procedural sky a skybox is drawn, and the sky triangles are drawn only
            // when the skybox is not.
            if (!options.dynamic_sky || !hasSky) {
                if (!DrawSceneSkybox(world, scene, camera)) passBody(kSkyPass);
            } else if (backend_->SupportsAtmosphere()) {
                const std::uint32_t mode = options.sky_galaxy ? gr::kAtmosphereGalaxy
                                           : options.sky_night ? gr::kAtmosphereNight
                                                               : gr::kAtmosphereDay;
                if (!backend_->DrawAtmosphere(ToWorldCamera(camera), skyBase, options.sky_time, mode)) {
                    ThrowBackendError();
                }
                // The atmosphere counts as two triangles.
                stats.triangles += 2;
            } else {
                // The fallback gradient is drawn from vertex colours, without depth testing or
                // perspective.
                const std::vector<gr::Vertex> gradient = BuildSkyGradient(
                    camera, width, height, skyBase, options.sky_time, options.sky_night, options.sky_galaxy);
                gr::DrawState state;
                state.depth_enable = 0;
                state.depth_write = 0;
                state.perspective = 0;
                state.color_op = state.alpha_op = gr::kOpSelectArg1;
                state.color_arg1 = state.alpha_arg1 = gr::kArgDiffuse;
                if (!backend_->DrawPrimitives(gradient.data(), static_cast<std::uint32_t>(gradient.size()), 0, state,
                                              gr::kPrimitiveTriangles)) {
                    ThrowBackendError();
                }
                stats.triangles += static_cast<std::uint32_t>(gradient.size() / 3);
            }
        }
        passBody(kWorldPass);

        gr::environment::Vector tint{1.0f, 1.0f, 1.0f};
        if (options.color_bias) tint = {world.color_bias[0], world.color_bias[1], world.color_bias[2]};
        // At night the tint is darkened channel by channel: a neutral tint becomes (0.7, 0.78,
        // 0.94).
        if (options.dynamic_sky && night && !options.terrain_only && hasSky) {
            tint = {tint.x * 0.7f, tint.y * 0.78f, tint.z * 0.94f};
        }
        // The frame is tinted only when some channel differs from 1.
        if ((tint.x != 1.0f || tint.y != 1.0f || tint.z != 1.0f) && !backend_->TintFrame(tint, {0.0f, 0.0f, 0.0f})) {
            ThrowBackendError();
        }
    } catch (...) {
        // On an error the scene lighting is cleared, ignoring whether that works, before the error
        // is thrown again.
        if (lightingGiven) backend_->SetSceneLighting(nullptr);
        throw;
    }
    // On the normal path a failure to clear the scene lighting is itself an error.
    if (lightingGiven && !backend_->SetSceneLighting(nullptr)) ThrowBackendError();
    return stats;
}

}  // namespace quarrix::client
