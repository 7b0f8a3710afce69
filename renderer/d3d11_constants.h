#pragma once
// The constant buffers of the Direct3D 11 backend's programs, byte for byte as
// the HLSL sources declare them (16-byte rows), and how a draw, a camera or a
// lighting record fills them. Portable so that the packing is tested natively;
// the backend copies these records into its buffers unchanged.

#include <array>
#include <cstdint>
#include <vector>

#include "renderer/environment.h"
#include "renderer/math3d.h"
#include "renderer/records.h"

namespace ge::renderer {

using Float4 = std::array<float, 4>;
using Uint4 = std::array<std::uint32_t, 4>;

// Where a backend draws: the logical surface, its colour target and the aspect mode.
struct SurfaceD3D11 {
    std::uint32_t logical_width = 0;
    std::uint32_t logical_height = 0;
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::uint32_t aspect_mode = 0;
};

// An ARGB colour (blue in the low byte) as red, green, blue, alpha in 0..1.
Float4 ArgbToFloat4(std::uint32_t argb);

// cbuffer Constants (b0) of the main programs; 160 bytes with WIDESCREEN.
struct ConstantsD3D11 {
    std::array<float, 2> size{};  // logical width, height
    std::uint32_t perspective = 0;
    std::uint32_t alpha_test = 0;
    Uint4 color_op{};  // operation, argument 1, argument 2, keep point magnification
    Uint4 alpha_op{};  // operation, argument 1, argument 2, discard transparent texels
    std::uint32_t alpha_func = 0;
    std::uint32_t alpha_ref = 0;
    std::uint32_t specular_on = 0;
    std::uint32_t fog_on = 0;  // the fog mode
    Float4 factor{};           // texture factor, RGBA 0..1
    Float4 fog{};              // fog colour
    Float4 fog_range{};        // start, end
    Float4 camouflage{};
    Float4 coordinates{};     // WidescreenCoordinates: x, y scale, z, w offset (logical units)
    Float4 protected_rect{};  // ProtectedRect in target pixels

    bool operator==(const ConstantsD3D11&) const = default;
};
static_assert(sizeof(ConstantsD3D11) == 160);

// The draw's Constants. magnification_sampler: a second, non-anisotropic
// sampler keeps close-up texels sharp (anisotropy >= 2 without mag_linear).
ConstantsD3D11 BuildConstantsD3D11(const DrawState& state, const SurfaceD3D11& surface, bool magnification_sampler);

// cbuffer SurfaceLighting (b1), per draw while environment lighting exists.
struct SurfaceLightingD3D11 {
    Float4 illumination{};   // sunlight r, g, b, 1
    Float4 surface_plane{};  // camera-space plane of the surface
    Float4 direct_light{};   // r, g, b, mode: 0 off, 1 plane lighting, 2 with terrain normals
    Float4 voxel_info{};     // 1, columns, rows, 0 while a voxel block is bound; else 0

    bool operator==(const SurfaceLightingD3D11&) const = default;
};
static_assert(sizeof(SurfaceLightingD3D11) == 64);
SurfaceLightingD3D11 BuildSurfaceLightingD3D11(const DrawState& state, bool voxel_block_bound);

// cbuffer PaletteFrame (b5) of the palette programs.
struct PaletteFrameD3D11 {
    std::array<std::uint32_t, 2> lightmap_size{};
    std::uint32_t min_linear = 0;
    std::uint32_t mag_linear = 0;
    std::uint32_t mip_linear = 0;
    std::uint32_t mip_enabled = 0;
    std::uint32_t max_mip = 0;
    std::uint32_t anisotropy = 0;
    std::uint32_t address_u = 0;
    std::uint32_t address_v = 0;
    float palette_lod_bias = 0.0f;
    std::uint32_t material_count = 0;
    std::uint32_t terrain_blend = 0;
    std::array<float, 3> blend_padding{};

    bool operator==(const PaletteFrameD3D11&) const = default;
};
static_assert(sizeof(PaletteFrameD3D11) == 64);
PaletteFrameD3D11 BuildPaletteFrameD3D11(const DrawState& state, std::uint32_t lightmap_width,
                                         std::uint32_t lightmap_height, std::uint32_t material_count,
                                         bool terrain_materials_in_use);

// The palette program of a draw: 4 x scene-lit + 2 x (no lightmap shade) + (no terrain materials).
std::uint32_t PaletteVariantD3D11(bool scene_lit, bool use_lightmap, bool use_terrain_materials);

// cbuffer MeshFrame (b4) of the world programs.
struct MeshFrameD3D11 {
    Float4 mesh_right{};
    Float4 mesh_forward{};
    Float4 mesh_up{};
    Float4 mesh_projection{};  // focal, centre x, centre y, near
    Float4 mesh_range{};       // far, 0, 0, 0
    std::array<Float4, 3> mesh_world{};

    bool operator==(const MeshFrameD3D11&) const = default;
};
static_assert(sizeof(MeshFrameD3D11) == 128);
MeshFrameD3D11 BuildMeshFrameD3D11(const WorldCamera& camera);

// Sampler filter codes of D3D11_FILTER: 0x55 anisotropic when anisotropy >= 2,
// else 0x10 min_linear + 0x4 mag_linear + 0x1 mip_linear. The magnification
// sampler of an anisotropic draw uses the non-anisotropic code.
std::uint32_t SamplerFilterD3D11(const DrawState& state);
std::uint32_t PlainSamplerFilterD3D11(const DrawState& state);
// The alpha blend factor of a colour blend factor: 3 -> 5, 4 -> 6, 9 -> 7, 10 -> 8.
std::uint32_t AlphaBlendFactorD3D11(std::uint32_t color_factor);

// Geometry program of an immediate draw: points and lines keep one logical
// pixel of width at render scale above 1 and in the widescreen modes.
bool ImmediateDrawWidensD3D11(std::uint32_t kind, std::uint32_t render_scale, std::uint32_t aspect_mode);

// Maps a target pixel back to the logical camera pixel: (logical width /
// target width, logical height / target height x k, -0.625,
// (1 - k) x centre y - 0.625), logical = target x xy + zw.
Float4 SkyPixelMappingD3D11(const SurfaceD3D11& surface, float center_y);

// cbuffer SkyConstants (b0) of the sky programs.
struct SkyConstantsD3D11 {
    Float4 right{};
    Float4 forward{};
    Float4 up{};
    Float4 pixel_mapping{};
    Float4 projection{};      // centre x, centre y, 1 / focal, 0
    Float4 protected_rect{};  // x0, y0, x1, y1 in target pixels; discarded
    Float4 sun_direction{};   // xyz, w = disc radius in radians (0: no disc)
    Float4 sun_color{};
};
static_assert(sizeof(SkyConstantsD3D11) == 128);
// Axes, pixel mapping and projection of a sky camera; the rest zero.
SkyConstantsD3D11 BuildSkyConstantsD3D11(const SkyCamera& camera, const SurfaceD3D11& surface);
// The rows that DrawEnvironmentSky keeps untouched: ((1 - k) W / 2, H x
// protected_top / logical height, (1 + k) W / 2, H) for a W x H target.
Float4 SkyProtectedRectD3D11(const SurfaceD3D11& surface, float protected_top);

// cbuffer Atmosphere (b0) of the atmosphere programs.
struct AtmosphereConstantsD3D11 {
    Float4 right{};
    Float4 forward{};
    Float4 up{};
    Float4 projection{};  // centre x, centre y, 1 / focal, wind time
    Float4 dimensions{};  // logical width, height, half-resolution width, height
    Float4 horizon{};     // r, g, b, mode
};
static_assert(sizeof(AtmosphereConstantsD3D11) == 96);
// Wind time = fmod(max(time, 0), 100000); mode above 2 counts as 2.
AtmosphereConstantsD3D11 BuildAtmosphereConstantsD3D11(const WorldCamera& camera, std::uint32_t horizon_argb,
                                                       double time, std::uint32_t mode, const SurfaceD3D11& surface,
                                                       std::uint32_t half_width, std::uint32_t half_height);
// Half resolution, each side rounded up.
inline std::uint32_t HalfResolution(std::uint32_t side) { return (side + 1) / 2; }

// cbuffer Tint (b0) of the tint programs.
struct TintConstantsD3D11 {
    Float4 scale{};     // r, g, b, 1
    Float4 addition{};  // r, g, b, 0
};
static_assert(sizeof(TintConstantsD3D11) == 32);

// How TintFrame draws: nothing, fixed-function blending (scale within 0..1,
// addition not negative) or a copy of the frame through the tint program.
enum class TintPathD3D11 { Invalid, Nothing, Blend, Copy };
TintPathD3D11 ChooseTintPathD3D11(const environment::Vector& scale, const environment::Vector& addition);

// cbuffer EnvironmentFrame (b2), 20 rows.
struct EnvironmentFrameD3D11 {
    Float4 camera_right{};
    Float4 camera_forward{};
    Float4 camera_up{};
    Float4 camera_position{};
    Float4 pixel_mapping{};
    Float4 projection{};  // centre x, centre y, 1 / focal, ambient
    Float4 sun_direction{};
    Float4 sun_color{};
    std::array<Float4, 9> light_rows{};  // three rows per sun cascade
    Float4 shadow_settings{};            // on, normal offset, smooth filter, 0
    Float4 terrain_mapping{};            // scale xy, offset zw: world x, y to normal-field uv
    Float4 terrain_bounds{};             // x0, y0, x1, y1 in world units
};
static_assert(sizeof(EnvironmentFrameD3D11) == 320);
// The camera, sun and ambient rows of a frame; the other rows zero.
EnvironmentFrameD3D11 BuildEnvironmentFrameD3D11(const SkyCamera& camera, const EnvironmentSettings& settings,
                                                 const SurfaceD3D11& surface);
// The normal-field mapping: ((w - 1) / (w extent.x), (h - 1) / (h extent.y),
// 0.5 / w - scale.x origin.x, 0.5 / h - scale.y origin.y), so that a world
// point on the field's first or last vertex samples a texel centre.
Float4 TerrainNormalMappingD3D11(std::uint32_t width, std::uint32_t height, const std::array<float, 2>& origin,
                                 const std::array<float, 2>& extent);

// cbuffer DynamicFrame (b3).
struct DynamicFrameD3D11 {
    std::uint32_t light_count = 0;
    float light_strength = 1.0f;
    std::array<float, 2> light_padding{};
};
static_assert(sizeof(DynamicFrameD3D11) == 16);

// Sun shadow cascades: three square maps of 2048 texels over 1024, 4096 and
// 16384 world units around the camera.
inline constexpr std::uint32_t kSunShadowMapSize = 2048;
inline constexpr std::array<float, 3> kSunCascadeWorldSize{1024.0f, 4096.0f, 16384.0f};
struct SunDepthRange {
    float near_depth = 0.0f;
    float far_depth = 0.0f;
};
// The depth range along -sun of the stored terrain mesh's range (when it had
// vertices), else 2048 around the camera, widened by the unit vertices and then
// by 128 on each side.
SunDepthRange SunShadowDepthRange(const environment::Vector& sun, bool terrain_range_known, float terrain_min,
                                  float terrain_max, const environment::Vector& camera,
                                  const std::vector<environment::Vector>& unit_vertices);
// World to map rows of sun cascade i: x and y in -1..1 over the cascade's size
// around the camera, snapped to whole texels; depth 0 at near, 1 at far.
Rows3x4 SunCascadeRows(const environment::Vector& sun, float azimuth_degrees, const environment::Vector& camera,
                       const SunDepthRange& range, std::uint32_t cascade);

// Rows of projection x placement: (model x, y, z, 1) to map space.
Rows3x4 ComposeRows(const Rows3x4& projection, const Rows3x4& placement);

// cbuffer SceneLighting (b6), 3328 bytes.
struct SceneLightingConstantsD3D11 {
    std::array<Float4, 6> scene_rows{};     // three rows per unit cascade
    std::array<Float4, 2> scene_cascade{};  // 1 / map size or 0, normal offset, depth bias, 0
    Float4 scene_light{};                   // toward the light, cascade count
    Float4 scene_unit{};                    // shadow keep, ambient, direct, light scale
    Float4 scene_shadow{};                  // terrain shade keep, hill softness, hill bias, hills
    Float4 scene_hill_mapping{};
    Float4 scene_fade_origin{};  // eye, fade start
    Float4 scene_fade_axis{};    // view direction, fade end
    Float4 scene_blob{};         // blob darkening, 0, 0, 0
    Uint4 scene_counts{};        // lights, blobs, 0, 0
    std::array<Float4, 128> scene_lights{};  // per light: (position, intensity), (inner, outer, 0, 0)
    std::array<Float4, 64> scene_blobs{};    // centre x, y, bottom z, radius
};
static_assert(sizeof(SceneLightingConstantsD3D11) == 3328);
// The record packed; cascade_rows and map_sizes (0: no map) are the stored
// unit cascades. The record must have passed SceneLightingFailure.
SceneLightingConstantsD3D11 BuildSceneLightingD3D11(const SceneLightingDesc& lighting,
                                                    const std::array<Rows3x4, 2>& cascade_rows,
                                                    const std::array<std::uint32_t, 2>& map_sizes);

}  // namespace ge::renderer
