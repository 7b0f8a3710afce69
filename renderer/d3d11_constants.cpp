/*
 * Fills the constant-buffer records that the Direct3D 11 programs read, taking values from draw
 * state, cameras, surfaces and lighting descriptions. Each builder is a pure function: it starts
 * from a record whose fields default to zero and sets only some rows, so any row it leaves alone
 * stays zero. Shared helpers keep the packing the same across buffers: ArgbToFloat4 for colours,
 * Axis and RowOf for rows, and SkyPixelMappingD3D11 for the sky and environment frames. For sun
 * shadows, SunShadowDepthRange produces the range that SunCascadeRows consumes, and ComposeRows
 * chains such rows with a placement.
 */
#include "renderer/d3d11_constants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "renderer/backend.h"
#include "renderer/widescreen.h"

namespace ge::renderer {
namespace {

// Used only by SunCascadeRows to turn the azimuth into radians.
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

// Copies xyz and forces w to 0 for axis and position rows.
Float4 Axis(const environment::Vector& v) {
    return {v.x, v.y, v.z, 0.0f};
}
// Takes xyz of a stored camera row and drops its fourth element, replacing it with 0.
Float4 Axis(const std::array<float, 4>& row) {
    return {row[0], row[1], row[2], 0.0f};
}

// Packs a vector with one extra scalar in w, for example a light position with its intensity.
Float4 RowOf(const environment::Vector& v, float w) { return {v.x, v.y, v.z, w}; }

}  // namespace

// Example: 0x80FF4000 gives (1.0, 64/255 ≈ 0.251, 0.0, 128/255 ≈ 0.502). Alpha needs no mask
// because shifting a 32-bit value right by 24 leaves only the top byte.
Float4 ArgbToFloat4(std::uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFFu) / 255.0f, static_cast<float>((argb >> 8) & 0xFFu) / 255.0f,
            static_cast<float>(argb & 0xFFu) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

ConstantsD3D11 BuildConstantsD3D11(const DrawState& state, const SurfaceD3D11& surface, bool magnification_sampler) {
    ConstantsD3D11 c;
    c.size = {static_cast<float>(surface.logical_width), static_cast<float>(surface.logical_height)};
    c.perspective = state.perspective;
    c.alpha_test = state.alpha_test;
    // The spare w lanes carry flags: colour_op.w holds the magnification sampler and alpha_op.w
    // holds discard-transparent. Both are normalised to 0 or 1.
    c.color_op = {state.color_op, state.color_arg1, state.color_arg2, magnification_sampler ? 1u : 0u};
    c.alpha_op = {state.alpha_op, state.alpha_arg1, state.alpha_arg2, state.discard_transparent != 0 ? 1u : 0u};
    c.alpha_func = state.alpha_func;
    c.alpha_ref = state.alpha_ref;
    c.specular_on = state.specular_on;
    c.fog_on = state.fog_mode;
    c.factor = ArgbToFloat4(state.texture_factor);
    c.fog = ArgbToFloat4(state.fog_color);
    c.fog_range = {state.fog_start, state.fog_end, 0.0f, 0.0f};
    c.camouflage = state.camouflage;
    // The coordinate row is computed from the logical size, but the protected rect uses the target
    // size, so the two rows are in different units.
    const WidescreenCoordinates coordinates =
        WidescreenCoordinatesForDraw(state, surface.aspect_mode, surface.logical_width, surface.logical_height);
    c.coordinates = {coordinates.scale_x, coordinates.scale_y, coordinates.offset_x, coordinates.offset_y};
    const ProtectedRect rect =
        ProtectedRectForDraw(state, surface.aspect_mode, surface.target_width, surface.target_height);
    c.protected_rect = {rect.left, rect.top, rect.right, rect.bottom};
    return c;
}

SurfaceLightingD3D11 BuildSurfaceLightingD3D11(const DrawState& state, bool voxel_block_bound) {
    SurfaceLightingD3D11 s;
    s.illumination = {state.sunlight[0], state.sunlight[1], state.sunlight[2], 1.0f};
    s.surface_plane = state.surface_plane;
    float mode = 0.0f;
    // Example: direct light on with terrain normals gives mode 2, without them 1, and with direct
    // light off the mode stays 0 whatever the normals flag is.
    if (state.direct_light_on != 0) mode = state.terrain_normals_on != 0 ? 2.0f : 1.0f;
    s.direct_light = {state.direct_light[0], state.direct_light[1], state.direct_light[2], mode};
    // voxel_info is set only when a block is bound and the state has voxel lighting; otherwise all
    // four lanes stay zero.
    if (voxel_block_bound && state.voxel_lighting != nullptr) {
        s.voxel_info = {1.0f, static_cast<float>(state.voxel_lighting->used_width),
                        static_cast<float>(state.voxel_lighting->used_height), 0.0f};
    }
    return s;
}

PaletteFrameD3D11 BuildPaletteFrameD3D11(const DrawState& state, std::uint32_t lightmap_width,
                                         std::uint32_t lightmap_height, std::uint32_t material_count,
                                         bool terrain_materials_in_use) {
    PaletteFrameD3D11 p;
    p.lightmap_size = {lightmap_width, lightmap_height};
    p.min_linear = state.min_linear;
    p.mag_linear = state.mag_linear;
    p.mip_linear = state.mip_linear;
    p.mip_enabled = state.mip_enabled;
    p.max_mip = state.max_mip;
    p.anisotropy = state.anisotropy;
    p.address_u = state.address_u;
    p.address_v = state.address_v;
    p.palette_lod_bias = state.lod_bias;
    p.material_count = material_count;
    // Blending is on only when the state requests it and the caller reports terrain materials in
    // use. Either one false gives 0.
    p.terrain_blend = state.blend_terrain_materials != 0 && terrain_materials_in_use ? 1u : 0u;
    return p;
}

// The result is always 0..7. Example: scene-lit, no lightmap, with terrain materials gives 4 + 2 +
// 0 = 6.
std::uint32_t PaletteVariantD3D11(bool scene_lit, bool use_lightmap, bool use_terrain_materials) {
    return (scene_lit ? 4u : 0u) + (use_lightmap ? 0u : 2u) + (use_terrain_materials ? 0u : 1u);
}

// The near plane rides in w of the projection row, while the far plane sits alone in x of
// mesh_range.
MeshFrameD3D11 BuildMeshFrameD3D11(const WorldCamera& camera) {
    MeshFrameD3D11 m;
    m.mesh_right = camera.camera[0];
    m.mesh_forward = camera.camera[1];
    m.mesh_up = camera.camera[2];
    m.mesh_projection = {camera.focal, camera.center_x, camera.center_y, camera.near_plane};
    m.mesh_range = {camera.far_plane, 0.0f, 0.0f, 0.0f};
    m.mesh_world = camera.placement;
    return m;
}

// Example: min and mag linear with point mips gives 0x10 + 0x4 = 0x14. All three linear flags give
// 0x15.
std::uint32_t PlainSamplerFilterD3D11(const DrawState& state) {
    return (state.min_linear != 0 ? 0x10u : 0u) + (state.mag_linear != 0 ? 0x4u : 0u) +
           (state.mip_linear != 0 ? 0x1u : 0u);
}

std::uint32_t SamplerFilterD3D11(const DrawState& state) {
    // Anisotropy of 2 or more returns 0x55 whatever the linear flags are. PlainSamplerFilterD3D11
    // still gives the flag-based code for the separate magnification sampler.
    return state.anisotropy >= 2 ? 0x55u : PlainSamplerFilterD3D11(state);
}

// Each colour-based factor is swapped for its alpha-based counterpart. Any other value, including
// factors already in alpha form, passes through unchanged.
std::uint32_t AlphaBlendFactorD3D11(std::uint32_t color_factor) {
    switch (color_factor) {
        case kBlendSourceColor: return kBlendSourceAlpha;
        case kBlendInverseSourceColor: return kBlendInverseSourceAlpha;
        case kBlendDestinationColor: return kBlendDestinationAlpha;
        case kBlendInverseDestinationColor: return kBlendInverseDestinationAlpha;
        default: return color_factor;
    }
}

bool ImmediateDrawWidensD3D11(std::uint32_t kind, std::uint32_t render_scale, std::uint32_t aspect_mode) {
    // Primitive kinds other than points and lines never widen, whatever the scale or aspect mode.
    if (kind != kPrimitivePoints && kind != kPrimitiveLines) return false;
    return render_scale > 1 || aspect_mode == kAspect16x9 || aspect_mode == kAspect16x10;
}

// Example: logical 640x480 on a 1280x960 target with k = 1 gives (0.5, 0.5, -0.625, -0.625). A k
// below 1 stretches y and moves the y offset by (1 - k) times centre y.
Float4 SkyPixelMappingD3D11(const SurfaceD3D11& surface, float center_y) {
    const float k = AspectHeightFactor(surface.aspect_mode);
    return {static_cast<float>(surface.logical_width) / static_cast<float>(surface.target_width),
            static_cast<float>(surface.logical_height) / static_cast<float>(surface.target_height) * k, -0.625f,
            (1.0f - k) * center_y - 0.625f};
}

SkyConstantsD3D11 BuildSkyConstantsD3D11(const SkyCamera& camera, const SurfaceD3D11& surface) {
    SkyConstantsD3D11 s;
    s.right = Axis(camera.right);
    s.forward = Axis(camera.forward);
    s.up = Axis(camera.up);
    s.pixel_mapping = SkyPixelMappingD3D11(surface, camera.center_y);
    // The reciprocal of the focal length is stored rather than the focal length itself. The sun
    // rows of this record are never written, so they stay zero.
    s.projection = {camera.center_x, camera.center_y, 1.0f / camera.focal, 0.0f};
    return s;
}

// Example: a 1920x1080 target with k = 0.75, logical height 480 and protected_top 120 gives (240,
// 270, 1680, 1080).
Float4 SkyProtectedRectD3D11(const SurfaceD3D11& surface, float protected_top) {
    const float k = AspectHeightFactor(surface.aspect_mode);
    const auto width = static_cast<float>(surface.target_width);
    const auto height = static_cast<float>(surface.target_height);
    return {(1.0f - k) * width / 2.0f, height * protected_top / static_cast<float>(surface.logical_height),
            (1.0f + k) * width / 2.0f, height};
}

AtmosphereConstantsD3D11 BuildAtmosphereConstantsD3D11(const WorldCamera& camera, std::uint32_t horizon_argb,
                                                       double time, std::uint32_t mode, const SurfaceD3D11& surface,
                                                       std::uint32_t half_width, std::uint32_t half_height) {
    AtmosphereConstantsD3D11 a;
    a.right = Axis(camera.camera[0]);
    a.forward = Axis(camera.camera[1]);
    a.up = Axis(camera.camera[2]);
    // Written so that a NaN time counts as 0 as well.
    const double wind = std::fmod(time > 0.0 ? time : 0.0, 100000.0);
    // Example: time 123456.5 gives a wind time of 23456.5, and a negative time gives 0. The double
    // result is narrowed to float only after the wrap.
    a.projection = {camera.center_x, camera.center_y, 1.0f / camera.focal, static_cast<float>(wind)};
    a.dimensions = {static_cast<float>(surface.logical_width), static_cast<float>(surface.logical_height),
                    static_cast<float>(half_width), static_cast<float>(half_height)};
    const Float4 horizon = ArgbToFloat4(horizon_argb);
    // The mode is clamped to kAtmosphereGalaxy before being stored as a float in the w lane of the
    // horizon colour.
    a.horizon = {horizon[0], horizon[1], horizon[2], static_cast<float>(std::min(mode, kAtmosphereGalaxy))};
    return a;
}

// The checks run in order. Any NaN or infinite component gives Invalid, even when the other values
// are the identity. Scale (1, 1, 1) with zero addition gives Nothing. Example: scale (0.5, 0.5,
// 0.5) with addition (0.1, 0, 0) gives Blend, while scale (1.2, 1, 1) or a negative addition gives
// Copy.
TintPathD3D11 ChooseTintPathD3D11(const environment::Vector& scale, const environment::Vector& addition) {
    const float values[] = {scale.x, scale.y, scale.z, addition.x, addition.y, addition.z};
    for (float value : values) {
        if (!std::isfinite(value)) return TintPathD3D11::Invalid;
    }
    if (scale == environment::Vector{1.0f, 1.0f, 1.0f} && addition == environment::Vector{}) {
        return TintPathD3D11::Nothing;
    }
    const bool scale_within = scale.x >= 0.0f && scale.x <= 1.0f && scale.y >= 0.0f && scale.y <= 1.0f &&
                              scale.z >= 0.0f && scale.z <= 1.0f;
    const bool addition_positive = addition.x >= 0.0f && addition.y >= 0.0f && addition.z >= 0.0f;
    return scale_within && addition_positive ? TintPathD3D11::Blend : TintPathD3D11::Copy;
}

EnvironmentFrameD3D11 BuildEnvironmentFrameD3D11(const SkyCamera& camera, const EnvironmentSettings& settings,
                                                 const SurfaceD3D11& surface) {
    EnvironmentFrameD3D11 e;
    e.camera_right = Axis(camera.right);
    e.camera_forward = Axis(camera.forward);
    e.camera_up = Axis(camera.up);
    e.camera_position = Axis(camera.position);
    e.pixel_mapping = SkyPixelMappingD3D11(surface, camera.center_y);
    // With environment lighting off, the ambient lane is 1 instead of settings.ambient.
    e.projection = {camera.center_x, camera.center_y, 1.0f / camera.focal,
                    settings.environment_lighting ? settings.ambient : 1.0f};
    e.sun_direction = Axis(SunDirection(settings));
    // The sun direction is always written, but sun_color stays zero unless environment lighting is
    // on. The colour is pre-multiplied by the intensity and its w is 0.
    if (settings.environment_lighting) {
        const float intensity = settings.sun_intensity;
        e.sun_color = {settings.sun_color.r * intensity, settings.sun_color.g * intensity,
                       settings.sun_color.b * intensity, 0.0f};
    }
    return e;
}

// Example: width 256, extent 1024 and origin 0. World x 0 maps to 0.5/256, the first texel centre,
// and x 1024 maps to 255.5/256, the last texel centre.
Float4 TerrainNormalMappingD3D11(std::uint32_t width, std::uint32_t height, const std::array<float, 2>& origin,
                                 const std::array<float, 2>& extent) {
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    const float scale_x = (w - 1.0f) / (w * extent[0]);
    const float scale_y = (h - 1.0f) / (h * extent[1]);
    return {scale_x, scale_y, 0.5f / w - scale_x * origin[0], 0.5f / h - scale_y * origin[1]};
}

SunDepthRange SunShadowDepthRange(const environment::Vector& sun, bool terrain_range_known, float terrain_min,
                                  float terrain_max, const environment::Vector& camera,
                                  const std::vector<environment::Vector>& unit_vertices) {
    SunDepthRange range;
    if (terrain_range_known) {
        range.near_depth = terrain_min;
        range.far_depth = terrain_max;
    } else {
        const float centre = -Dot(sun, camera);
        range.near_depth = centre - 2048.0f;
        range.far_depth = centre + 2048.0f;
    }
    for (const environment::Vector& vertex : unit_vertices) {
        const float depth = -Dot(sun, vertex);
        range.near_depth = std::min(range.near_depth, depth);
        range.far_depth = std::max(range.far_depth, depth);
    }
    range.near_depth -= 128.0f;
    range.far_depth += 128.0f;
    return range;
}

Rows3x4 SunCascadeRows(const environment::Vector& sun, float azimuth_degrees, const environment::Vector& camera,
                       const SunDepthRange& range, std::uint32_t cascade) {
    const float a = azimuth_degrees * kRadiansPerDegree;
    const float cos_a = std::cos(a);
    const float sin_a = std::sin(a);
    // The x axis is horizontal and built from the azimuth alone. The y axis mixes the sun
    // direction with the azimuth.
    const environment::Vector x_axis{-sin_a, cos_a, 0.0f};
    const environment::Vector y_axis{-sun.z * cos_a, -sun.z * sin_a, sun.x * cos_a + sun.y * sin_a};
    // at() throws std::out_of_range for a cascade index above 2.
    const float size = kSunCascadeWorldSize.at(cascade);
    // World size of one map texel. Example: cascade 0 gives 1024 / 2048 = 0.5.
    const float texel = size / static_cast<float>(kSunShadowMapSize);
    const auto snapped_row = [&](const environment::Vector& axis) {
        // Flooring the camera's projection to a whole texel makes the map's centre move only in
        // texel steps. Example: texel 0.5 and dot 10.3 give a centre of 10.0. Scaling by 2 / size
        // then maps that centre to 0 and points size / 2 away to ±1.
        const float centre = std::floor(Dot(axis, camera) / texel) * texel;
        return std::array<float, 4>{2.0f * axis.x / size, 2.0f * axis.y / size, 2.0f * axis.z / size,
                                    -2.0f * centre / size};
    };
    const float depth = range.far_depth - range.near_depth;
    Rows3x4 rows;
    rows[0] = snapped_row(x_axis);
    rows[1] = snapped_row(y_axis);
    // Divides by the range length so that depth near_depth maps to 0 and far_depth maps to 1.
    rows[2] = {-sun.x / depth, -sun.y / depth, -sun.z / depth, -range.near_depth / depth};
    return rows;
}

// Each Rows3x4 is treated as a 3x4 affine matrix with an implied (0, 0, 0, 1) fourth row. That is
// why the loop uses only three placement rows, and why the projection's translation is added once
// to column 3.
Rows3x4 ComposeRows(const Rows3x4& projection, const Rows3x4& placement) {
    Rows3x4 rows{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::array<float, 4>& r = projection[i];
        for (std::size_t column = 0; column < 4; ++column) {
            rows[i][column] = r[0] * placement[0][column] + r[1] * placement[1][column] + r[2] * placement[2][column];
        }
        rows[i][3] += r[3];
    }
    return rows;
}

SceneLightingConstantsD3D11 BuildSceneLightingD3D11(const SceneLightingDesc& lighting,
                                                    const std::array<Rows3x4, 2>& cascade_rows,
                                                    const std::array<std::uint32_t, 2>& map_sizes) {
    SceneLightingConstantsD3D11 s;
    for (std::size_t cascade = 0; cascade < 2; ++cascade) {
        // The two cascades are flattened, so scene_rows 0..2 hold cascade 0 and rows 3..5 hold
        // cascade 1.
        for (std::size_t row = 0; row < 3; ++row) s.scene_rows[cascade * 3 + row] = cascade_rows[cascade][row];
        // A map size of 0 stores a reciprocal of 0 instead of dividing by zero.
        const float reciprocal = map_sizes[cascade] != 0 ? 1.0f / static_cast<float>(map_sizes[cascade]) : 0.0f;
        s.scene_cascade[cascade] = {reciprocal, lighting.normal_offset[cascade], lighting.depth_bias[cascade], 0.0f};
    }
    // The w lane carries the cascade count converted to float.
    s.scene_light = RowOf(lighting.to_light, static_cast<float>(lighting.cascade_count));
    s.scene_unit = {lighting.unit_shadow_keep, lighting.unit_ambient, lighting.unit_direct, lighting.light_scale};
    s.scene_shadow = {lighting.terrain_shade_keep, lighting.hill_softness, lighting.hill_bias,
                      lighting.hills ? 1.0f : 0.0f};
    s.scene_hill_mapping = lighting.hill_mapping;
    s.scene_fade_origin = RowOf(lighting.fade_origin, lighting.fade_start);
    s.scene_fade_axis = RowOf(lighting.fade_axis, lighting.fade_end);
    s.scene_blob = {lighting.blob_darkening, 0.0f, 0.0f, 0.0f};
    // Lights and blobs beyond the record's limits are dropped, and the counts record only what was
    // packed. Each light fills two consecutive rows of scene_lights.
    const std::size_t lights = std::min(lighting.lights.size(), SceneLightingDesc::kMaxLights);
    const std::size_t blobs = std::min(lighting.blobs.size(), SceneLightingDesc::kMaxBlobs);
    s.scene_counts = {static_cast<std::uint32_t>(lights), static_cast<std::uint32_t>(blobs), 0u, 0u};
    for (std::size_t i = 0; i < lights; ++i) {
        const SceneLight& light = lighting.lights[i];
        s.scene_lights[2 * i] = RowOf(light.position, light.intensity);
        s.scene_lights[2 * i + 1] = {light.inner_radius, light.outer_radius, 0.0f, 0.0f};
    }
    for (std::size_t i = 0; i < blobs; ++i) {
        const ShadowBlob& blob = lighting.blobs[i];
        s.scene_blobs[i] = {blob.center_x, blob.center_y, blob.bottom_z, blob.radius};
    }
    return s;
}

}  // namespace ge::renderer
