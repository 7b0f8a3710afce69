#pragma once
// The plain records that cross the Backend interface: the pre-transformed
// vertex, the per-draw state, image levels and the world camera.
//
// Colours given as single values (vertex colours, Clear, texture_factor,
// fog_color) are 32-bit ARGB with blue in the low byte. Image pixels are
// 32-bit values stored red, green, blue, alpha in memory (red in the low byte
// of the value), rows top first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/math3d.h"

// winuser.h defines DrawState as a macro; a Windows file that included it
// first must still see the record's own name.
#ifdef DrawState
#undef DrawState
#endif

namespace ge::renderer {

// One pre-transformed vertex, 32 bytes; the vertex programs' input layout reads
// it as it is (position at 0, diffuse at 16, specular at 20, uv at 24).
struct Vertex {
    float x = 0.0f;    // logical pixels; integer values are pixel centres
    float y = 0.0f;
    float z = 0.0f;    // depth, 0 near .. 1 far
    float rhw = 0.0f;  // 1 / w, finite and above 0 for screen-space draws
    std::uint32_t diffuse = 0;   // ARGB, interpolated without perspective
    std::uint32_t specular = 0;  // ARGB added with specular_on; alpha = fog factor of fog mode 1 (255: no fog);
                                 // low/high 16 bits = lightmap u/v (each / 65535) of palette-lit draws
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(Vertex) == 32);
static_assert(offsetof(Vertex, diffuse) == 16 && offsetof(Vertex, specular) == 20 && offsetof(Vertex, u) == 24);

// Swaps the red and blue bytes: turns an ARGB colour value into the RGBA
// pixel of the same colour (red in the low byte) and back, and an RGBA pixel
// into the BGRA one of image writers.
constexpr std::uint32_t SwapRedBlue(std::uint32_t pixel) {
    return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}

// Primitive kinds of DrawPrimitives (3 is not a kind).
inline constexpr std::uint32_t kPrimitivePoints = 1;
inline constexpr std::uint32_t kPrimitiveLines = 2;
inline constexpr std::uint32_t kPrimitiveTriangles = 4;

// Comparison functions (depth_func, alpha_func).
inline constexpr std::uint32_t kCompareNever = 1;
inline constexpr std::uint32_t kCompareLess = 2;
inline constexpr std::uint32_t kCompareEqual = 3;
inline constexpr std::uint32_t kCompareLessEqual = 4;
inline constexpr std::uint32_t kCompareGreater = 5;
inline constexpr std::uint32_t kCompareNotEqual = 6;
inline constexpr std::uint32_t kCompareGreaterEqual = 7;
inline constexpr std::uint32_t kCompareAlways = 8;

// Blend factors (src_blend, dest_blend); the blend operation is always addition.
inline constexpr std::uint32_t kBlendZero = 1;
inline constexpr std::uint32_t kBlendOne = 2;
inline constexpr std::uint32_t kBlendSourceColor = 3;
inline constexpr std::uint32_t kBlendInverseSourceColor = 4;
inline constexpr std::uint32_t kBlendSourceAlpha = 5;
inline constexpr std::uint32_t kBlendInverseSourceAlpha = 6;
inline constexpr std::uint32_t kBlendDestinationAlpha = 7;
inline constexpr std::uint32_t kBlendInverseDestinationAlpha = 8;
inline constexpr std::uint32_t kBlendDestinationColor = 9;
inline constexpr std::uint32_t kBlendInverseDestinationColor = 10;

// Colour and alpha operations; results clamp to 0..1.
inline constexpr std::uint32_t kOpSelectArg1 = 2;
inline constexpr std::uint32_t kOpSelectArg2 = 3;
inline constexpr std::uint32_t kOpModulate = 4;
inline constexpr std::uint32_t kOpModulate2x = 5;
inline constexpr std::uint32_t kOpModulate4x = 6;
inline constexpr std::uint32_t kOpAdd = 7;

// Operation arguments (0 and 1 both name the interpolated diffuse colour).
inline constexpr std::uint32_t kArgDiffuse = 0;
inline constexpr std::uint32_t kArgTexture = 2;
inline constexpr std::uint32_t kArgTextureFactor = 3;

// Cull modes.
inline constexpr std::uint32_t kCullNone = 1;
inline constexpr std::uint32_t kCullClockwise = 2;
inline constexpr std::uint32_t kCullCounterClockwise = 3;

// Texture address modes.
inline constexpr std::uint32_t kAddressWrap = 1;
inline constexpr std::uint32_t kAddressMirror = 2;
inline constexpr std::uint32_t kAddressClamp = 3;

// Fog modes.
inline constexpr std::uint32_t kFogOff = 0;
inline constexpr std::uint32_t kFogPerVertex = 1;      // specular alpha is the factor
inline constexpr std::uint32_t kFogLinearDepth = 2;    // by the vertex depth z
inline constexpr std::uint32_t kFogLinearEyeDistance = 3;  // by 1 / rhw

// The optional per-model lighting samples of a draw: a 32 x 32 grid of cells,
// row by row, of which the first used_width x used_height are valid (each
// 1..32; any other size makes the backend ignore the block). Owned by the
// caller and read during the draw only.
struct VoxelCell {
    environment::Vector position;  // world units
    float validity = 0.0f;         // 0: no sample in this cell
    environment::Vector normal;
    float unused = 0.0f;           // not read; keeps the cell at eight floats
};
static_assert(sizeof(VoxelCell) == 32);

struct VoxelLightingBlock {
    static constexpr std::uint32_t kSide = 32;

    std::array<VoxelCell, kSide * kSide> cells{};
    std::uint32_t used_width = 0;
    std::uint32_t used_height = 0;

    bool InUse() const { return used_width >= 1 && used_width <= kSide && used_height >= 1 && used_height <= kSide; }
};
static_assert(sizeof(VoxelLightingBlock) == 1024 * 32 + 8);

// The state of one draw. Callers start from the default and change what they
// need; the default draws textured, diffuse-modulated, depth-tested and
// depth-writing, unblended, unculled, point-sampled with wrap addressing and
// all mip levels. Ranges that draws accept are checked by DrawStateInRange
// (renderer/draw_checks.h).
struct DrawState {
    std::uint64_t lightmap = 0;  // non-zero: palette path lit by this lightmap; the texture key names an indexed texture
    std::uint8_t use_lightmap = 1;             // palette path: apply the lightmap's shade per texel
    std::uint8_t use_terrain_materials = 1;    // palette path: apply the lightmap's terrain material layers
    std::uint8_t blend_terrain_materials = 0;  // palette path: blend neighbouring materials, else nearest
    std::array<float, 4> camouflage{};         // paint r, g, b and strength (0: off)
    std::array<float, 3> sunlight{1.0f, 1.0f, 1.0f};  // environment illumination multipliers, each 0..4
    std::array<float, 4> surface_plane{};      // camera-space plane of the surface: normal xyz, distance w
    std::array<float, 3> direct_light{};       // colour of the direct sun light on that surface
    std::uint8_t direct_light_on = 0;
    std::uint8_t terrain_normals_on = 0;       // direct light takes its normal from the terrain normal map
    const VoxelLightingBlock* voxel_lighting = nullptr;
    std::uint8_t widescreen_world = 0;   // in a widescreen mode: part of the 3-D view (stretched), not the 4:3 interface
    float widescreen_anchor = 0.5f;      // fraction of the logical height that stays in place when stretched
    float protected_top = 1.0f;          // top of the retained interface rectangle, fraction of target height (1: none)
    std::uint8_t depth_enable = 1;
    std::uint8_t depth_write = 1;
    std::uint8_t blend_enable = 0;
    std::uint8_t alpha_test = 0;
    std::uint8_t discard_transparent = 0;  // RGBA textures: texels of alpha 0 draw nothing (cut-out plants)
    std::uint8_t perspective = 1;          // 0: texture coordinates interpolate affinely
    std::uint8_t specular_on = 0;
    std::uint32_t fog_mode = kFogOff;
    float fog_start = 0.0f;
    float fog_end = 1.0f;
    std::uint32_t depth_func = kCompareLessEqual;
    std::uint32_t alpha_func = kCompareAlways;
    std::uint32_t src_blend = kBlendSourceAlpha;
    std::uint32_t dest_blend = kBlendInverseSourceAlpha;
    std::uint32_t alpha_ref = 0;  // 0..255
    std::uint32_t cull_mode = kCullNone;
    std::uint32_t color_op = kOpModulate;
    std::uint32_t alpha_op = kOpModulate;
    std::uint32_t color_arg1 = kArgTexture;
    std::uint32_t color_arg2 = kArgDiffuse;
    std::uint32_t alpha_arg1 = kArgTexture;
    std::uint32_t alpha_arg2 = kArgDiffuse;
    std::uint32_t address_u = kAddressWrap;
    std::uint32_t address_v = kAddressWrap;
    std::uint8_t min_linear = 0;
    std::uint8_t mag_linear = 0;
    std::uint8_t mip_linear = 0;
    std::uint8_t mip_enabled = 1;  // 0: sample level max_mip only
    float lod_bias = 0.0f;         // -16..15.99
    std::uint32_t max_mip = 0;     // most detailed mip level used
    std::uint32_t anisotropy = 1;  // 1..16; 2 and above selects anisotropic filtering
    std::uint32_t texture_factor = 0xFFFFFFFFu;  // ARGB constant, argument 3
    std::uint32_t fog_color = 0;                 // ARGB, alpha ignored

    bool operator==(const DrawState&) const = default;
};

// One RGBA image level: width x height pixels, row-major, top row first.
struct ImageLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;  // bytes red, green, blue, alpha in memory

    bool operator==(const ImageLevel&) const = default;
};

// One level of an 8-bit palette-index image, row-major.
struct IndexedImageLevel {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;

    bool operator==(const IndexedImageLevel&) const = default;
};

// The camera and placement of static-mesh draws. A point's camera coordinates
// are the dot products of (x, y, z, 1) with the camera rows right, forward and
// up; forward is the depth. (The planes are near_plane/far_plane rather than
// near/far because the Windows headers define those two words away.)
struct WorldCamera {
    Rows3x4 camera{};            // world to camera: right, forward, up
    float focal = 480.0f;        // logical pixels, above 0
    float center_x = 320.0f;     // logical pixel of the optical axis
    float center_y = 240.0f;
    float near_plane = 0.25f;    // camera-space depth range, 0 < near < far
    float far_plane = 10000.0f;
    Rows3x4 placement = kIdentityRows;  // model to world; identity for world meshes

    bool operator==(const WorldCamera&) const = default;
};

}  // namespace ge::renderer
