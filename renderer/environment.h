#pragma once
// The records of the environment operations: the environment settings given
// to a backend at initialisation, the sky camera, point and scene lights,
// scene lighting with its shadows, lightmaps, hill heights and skybox faces.
// All are plain values owned by the caller; a backend copies what it keeps.
// Every range below is inclusive at both ends, and a NaN fails every range.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/math3d.h"
#include "renderer/records.h"

namespace ge::renderer {

struct ColorRgb {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    bool operator==(const ColorRgb&) const = default;
};

// Environment lighting, sun, sky and point-light settings of a backend.
struct EnvironmentSettings {
    bool environment_lighting = false;  // sun, ambient, sun shadows, environment frame constants
    bool sun_shadows = true;            // with environment_lighting: the three sun shadow cascades
    bool sun_disc = true;               // with environment_lighting: a sun disc in the environment sky
    bool terrain_normals = true;        // with environment_lighting: smooth terrain sunlight
    bool smooth_shadow_filter = true;   // optimised PCF; false: 3 x 3 box filter
    float sun_radius_degrees = 0.53f;   // 0.05..3, angular radius of the sun disc
    float shadow_normal_offset = 0.6f;  // 0..10 world units along the receiver's normal
    float sun_azimuth_degrees = 315.0f;   // -360..360, from +x toward +y
    float sun_elevation_degrees = 35.0f;  // 0..90 above the horizontal
    float ambient = 0.55f;                // 0..2
    float sun_intensity = 0.8f;           // 0..2, multiplier of sun_color
    ColorRgb sun_color{1.0f, 0.96f, 0.88f};  // each 0..1; also the sun disc and glow
    bool procedural_sky = false;             // create the sky programs at initialisation
    bool sky_follows_caller = true;          // horizon colour from DrawEnvironmentSky's caller
    ColorRgb zenith_color{0.12f, 0.23f, 0.39f};   // each 0..1
    ColorRgb horizon_color{0.74f, 0.79f, 0.84f};  // each 0..1, also below the horizon
    float cloud_cover = 0.3f;                     // 0..1; 0 paints no clouds
    bool dynamic_lights = false;                  // the point-light path of environment lighting
    float light_strength = 1.0f;                  // 0..4, multiplier of all point lights

    // Every float finite and in range; the flags are not tested. A backend
    // refuses settings that fail with "environment settings".
    bool IsValid() const;
};

// The unit vector toward the sun: (cos e cos a, cos e sin a, sin e) for
// azimuth a and elevation e.
environment::Vector SunDirection(const EnvironmentSettings& settings);

// The camera of the environment sky, the skybox and dynamic lighting. The view
// ray of logical pixel (px, py) is
//   right * ((px - center_x) / focal) + forward + up * ((center_y - py) / focal).
struct SkyCamera {
    environment::Vector right;     // world direction of increasing screen x, unit length
    environment::Vector forward;   // view direction, unit length
    environment::Vector up;        // world direction of decreasing screen y, unit length
    environment::Vector position;  // world units
    float focal = 0.0f;            // logical pixels, 0.01..1,000,000
    float center_x = 0.0f;         // -8192..8192
    float center_y = 0.0f;         // -8192..8192
    float protected_top = 0.0f;    // 0..8192: first logical row of the retained interface rectangle

    // Finite values, near-orthonormal axes (|a.a - 1| < 0.02, |a.b| < 0.02) and
    // the ranges above.
    bool IsValid() const;
};

// One environment point light. 48 bytes with the layout of the shader's
// structure of the same name, so that an array is uploaded as it is.
struct PointLight {
    environment::Vector position;
    float outer_radius = 0.0f;  // 0.001..100,000 and not below inner_radius
    ColorRgb color;             // each 0..1
    float intensity = 0.0f;     // -16..16; negative darkens
    float inner_radius = 0.0f;  // 0..100,000; full intensity up to here
    std::array<float, 3> unused{};  // not read by the shader, uploaded as they are

    bool IsValid() const;
};
static_assert(sizeof(PointLight) == 48);
static_assert(offsetof(PointLight, outer_radius) == 12 && offsetof(PointLight, color) == 16 &&
              offsetof(PointLight, intensity) == 28 && offsetof(PointLight, inner_radius) == 32);

// The second argument of UpdateDynamicLighting.
struct DynamicLightingInput {
    static constexpr std::size_t kMaxTerrainShadowVertices = 12'000'000;
    static constexpr std::size_t kMaxUnitShadowVertices = 3'000'000;
    static constexpr std::size_t kMaxLights = 4096;
    static constexpr std::uint32_t kMinNormalSide = 2;
    static constexpr std::uint32_t kMaxNormalSide = 2048;

    std::vector<environment::Vector> terrain_shadow_vertices;  // triangle list, world units, count a multiple of 3
    std::vector<environment::Vector> unit_shadow_vertices;     // this frame's casters, triangle list
    std::uint64_t terrain_key = 0;  // identity of the terrain; a change re-uploads the normal field and shadow mesh
    std::vector<PointLight> lights;  // each valid
    std::uint32_t normal_width = 0;  // 2..2048 when the field is not empty
    std::uint32_t normal_height = 0;
    std::array<float, 2> normal_origin{};  // world x, y of the first texel
    std::array<float, 2> normal_extent{};  // world size covered, above 0
    // width x height packed unit normals, row by row: r, g, b = (n + 1) / 2 * 255,
    // a = 255 where valid. Empty: no field.
    std::vector<std::uint32_t> normal_texels;
};

// A dynamic light of the scene (and of the effects). 24 bytes. One unit of
// intensity is 128 palette shade rows of terrain brightness (32 rows are full).
struct SceneLight {
    environment::Vector position;
    float intensity = 0.0f;
    float inner_radius = 0.0f;
    float outer_radius = 0.0f;

    // All finite and inner_radius < outer_radius.
    bool IsValid() const;
    bool operator==(const SceneLight&) const = default;
};
static_assert(sizeof(SceneLight) == 24);

// A round blob shadow under a unit. 16 bytes.
struct ShadowBlob {
    float center_x = 0.0f;
    float center_y = 0.0f;
    float bottom_z = 0.0f;
    float radius = 0.0f;

    // All finite and radius > 0.
    bool IsValid() const;
    bool operator==(const ShadowBlob&) const = default;
};
static_assert(sizeof(ShadowBlob) == 16);

// The argument of SetSceneLighting (a null record switches scene lighting off).
struct SceneLightingDesc {
    static constexpr std::uint32_t kMaxCascades = 2;
    static constexpr std::size_t kMaxLights = 64;
    static constexpr std::size_t kMaxBlobs = 64;

    environment::Vector to_light;  // unit direction from the scene toward the sun
    std::uint32_t cascade_count = 0;  // unit shadow cascades in use, 0..2
    float unit_shadow_keep = 0.0f;    // unit brightness kept in shadow when unit_direct is 0
    float unit_ambient = 0.0f;        // unit ambient brightness when unit_direct > 0
    float unit_direct = 0.0f;         // unit direct-light weight; 0 keeps units fullbright apart from shadows
    float light_scale = 0.0f;         // scale of scene lights on units
    std::array<float, 2> depth_bias{};     // per cascade, subtracted from the receiver's map depth
    std::array<float, 2> normal_offset{};  // per cascade, world distance along the receiver's normal
    float terrain_shade_keep = 0.0f;  // terrain brightness kept without shading
    float blob_darkening = 0.0f;      // darkening at a blob's centre
    bool hills = false;               // hill shadows on
    float hill_softness = 0.0f;       // half width of the hill shadow edge, world height units, above 0
    float hill_bias = 0.0f;           // height added to the receiver before the hill test
    std::uint64_t hill_lightmap = 0;  // lightmap whose hill heights are used when hills is set
    std::array<float, 4> hill_mapping{};  // scale x, y and offset x, y: world x, y to the hill grid's 0..1
    environment::Vector fade_origin;  // eye position of the unit shadow fade
    environment::Vector fade_axis;    // view direction of the fade
    float fade_start = 0.0f;          // view depths between which unit and blob shadows fade out; start < end
    float fade_end = 0.0f;
    std::vector<SceneLight> lights;  // at most kMaxLights
    std::vector<ShadowBlob> blobs;   // at most kMaxBlobs
};

// A terrain lightmap: one texel per terrain vertex of terrain brightness in
// 16.16 fixed point (integer part = palette shade row, 32.0 = full brightness).
struct LightmapDesc {
    static constexpr std::uint32_t kNoMaterial = 0xFFFFFFFFu;

    std::uint32_t width = 0;   // at least 2
    std::uint32_t height = 0;  // at least 2
    std::vector<std::int32_t> texels;      // width x height, row by row
    std::vector<std::uint64_t> materials;  // indexed-texture keys; may be empty
    // (width - 1) x (height - 1) when materials is not empty: per terrain cell
    // the index into materials, or kNoMaterial.
    std::vector<std::uint32_t> cells;
};

// Hill heights of a lightmap: width x height (each 2..8192) pairs of finite
// floats, row by row: the lowest world height the sun reaches there, then the
// terrain's smooth N.L.
inline constexpr std::uint32_t kMinHillSide = 2;
inline constexpr std::uint32_t kMaxHillSide = 8192;

// Shadow cascades of RenderShadowCascade: cascade 0 or 1, a power-of-two map
// side in 256..4096, and rows taking (x, y, z, 1) to map space (x, y in -1..1,
// depth in 0..1). Caster placements (SetShadowCasters) are Rows3x4 from model
// to world.
inline constexpr std::uint32_t kMinShadowMapSize = 256;
inline constexpr std::uint32_t kMaxShadowMapSize = 4096;

// Skybox faces in cube-face order +x, -x, +y, -y, +z, -z (the directions of
// CubeFaceDirection), each a square mip chain of the same length (at most 13;
// face side 1..4096). Six empty chains remove the skybox.
using SkyboxFaces = std::array<std::vector<ImageLevel>, 6>;

// Modes of DrawAtmosphere; values above 2 draw as the galaxy.
inline constexpr std::uint32_t kAtmosphereDay = 0;
inline constexpr std::uint32_t kAtmosphereNight = 1;  // moon and stars
inline constexpr std::uint32_t kAtmosphereGalaxy = 2;

}  // namespace ge::renderer
