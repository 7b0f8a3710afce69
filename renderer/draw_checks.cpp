/*
 * Pure predicates over a draw's arguments, run before a backend touches the device: primitive
 * counts, single vertices, the draw state's enumerations and ranges, sunlight multipliers and the
 * world camera. None keeps state, so they can be called in any order. Each returns at its first
 * failing test, and the world camera check also names the group that failed. Float tests are
 * written so that a NaN fails.
 */
#include "renderer/draw_checks.h"

#include <cmath>

#include "renderer/environment_checks.h"

namespace ge::renderer {
namespace {

// Both ends are inclusive, so InRange(16, 1, 16) is true and InRange(0, 1, 16) is false.
bool InRange(std::uint32_t value, std::uint32_t low, std::uint32_t high) { return value >= low && value <= high; }

}  // namespace

bool PrimitiveCountValid(std::uint32_t count, std::uint32_t kind, bool from_mesh) {
    std::uint32_t per_primitive = 0;
    // An unknown kind returns before the modulo below, so per_primitive is never 0 there.
    switch (kind) {
        case kPrimitivePoints: per_primitive = 1; break;
        case kPrimitiveLines: per_primitive = 2; break;
        case kPrimitiveTriangles: per_primitive = 3; break;
        default: return false;
    }
    // Zero counts and partial primitives fail: 6 triangle vertices pass, and 7 fail.
    if (count == 0 || count % per_primitive != 0) return false;
    // Only immediate draws are capped, so 70,000 line vertices pass from a mesh and fail
    // otherwise.
    return from_mesh || count <= kMaxPrimitiveVertices;
}

bool IsDrawableVertex(const Vertex& vertex) {
    // Colours are not checked. The rhw > 0 test after isfinite also rejects 0 and negative values.
    return std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z) && std::isfinite(vertex.u) &&
           std::isfinite(vertex.v) && std::isfinite(vertex.rhw) && vertex.rhw > 0.0f;
}

bool DrawStateInRange(const DrawState& state) {
    if (!InRange(state.cull_mode, kCullNone, kCullCounterClockwise)) return false;
    if (!InRange(state.depth_func, kCompareNever, kCompareAlways)) return false;
    if (!InRange(state.alpha_func, kCompareNever, kCompareAlways)) return false;
    if (state.alpha_ref > 255) return false;
    if (!InRange(state.src_blend, kBlendZero, kBlendInverseDestinationColor)) return false;
    if (!InRange(state.dest_blend, kBlendZero, kBlendInverseDestinationColor)) return false;
    if (!InRange(state.color_op, kOpSelectArg1, kOpAdd)) return false;
    if (!InRange(state.alpha_op, kOpSelectArg1, kOpAdd)) return false;
    if (state.color_arg1 > kArgTextureFactor || state.color_arg2 > kArgTextureFactor) return false;
    if (state.alpha_arg1 > kArgTextureFactor || state.alpha_arg2 > kArgTextureFactor) return false;
    if (!InRange(state.address_u, kAddressWrap, kAddressClamp)) return false;
    if (!InRange(state.address_v, kAddressWrap, kAddressClamp)) return false;
    if (state.fog_mode > kFogLinearEyeDistance) return false;
    // Start and end matter only in the two linear modes, so other modes pass with any fog_start
    // and fog_end.
    if (state.fog_mode == kFogLinearDepth || state.fog_mode == kFogLinearEyeDistance) {
        // Written so that a NaN fails.
        if (!(std::isfinite(state.fog_start) && std::isfinite(state.fog_end) && state.fog_start < state.fog_end)) {
            return false;
        }
    }
    // The bounds are inclusive, and a NaN bias fails the negated test.
    if (!(std::isfinite(state.lod_bias) && state.lod_bias >= -16.0f && state.lod_bias <= 15.99f)) return false;
    // An anisotropy of 0 is refused; 1 is the lowest accepted value.
    return InRange(state.anisotropy, 1, 16);
}

bool SunlightInRange(const DrawState& state) {
    for (float value : state.sunlight) {
        // The negated comparison makes a NaN fail; exactly 4.0 passes.
        if (!(std::isfinite(value) && value >= 0.0f && value <= 4.0f)) return false;
    }
    return true;
}

// The checks run in the order camera rows, placement, then projection, so a camera with bad rows
// and a zero focal reports "invalid world camera".
const char* WorldCameraFailure(const WorldCamera& camera) {
    if (!RowsFinite(camera.camera)) return "invalid world camera";
    if (!RowsFinite(camera.placement)) return "invalid world placement";
    const bool finite = std::isfinite(camera.focal) && std::isfinite(camera.center_x) &&
                        std::isfinite(camera.center_y) && std::isfinite(camera.near_plane) &&
                        std::isfinite(camera.far_plane);
    // Near must lie strictly before far: near 1 and far 1 give "invalid world projection".
    if (!finite || camera.focal <= 0.0f || camera.near_plane <= 0.0f || camera.near_plane >= camera.far_plane) {
        return "invalid world projection";
    }
    return nullptr;
}

}  // namespace ge::renderer
