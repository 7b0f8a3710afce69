/*
 * Copies every compared DrawState field into the profiler's record, widening each one to double.
 * Booleans, enumerations, integers and floats can then be compared as one type within the four
 * groups. The position of a field in each braced list fixes its slot, so adding or reordering a
 * field changes what the profiler compares at that slot.
 */
#include "renderer/draw_state_profile.h"

#include <bit>
#include <cstdint>

namespace ge::renderer {
namespace {

// A bool becomes 0.0 or 1.0, and 32-bit integers convert to double exactly.
template <class T>
double D(T value) {
    return static_cast<double>(value);
}

}  // namespace

quarrix::client::ProfileDrawState ProfileDrawStateOf(const DrawState& s) {
    quarrix::client::ProfileDrawState p;
    p.pipeline = {D(s.depth_enable), D(s.depth_write), D(s.blend_enable), D(s.alpha_test),
                  D(s.perspective),  D(s.specular_on), D(s.depth_func),   D(s.alpha_func),
                  D(s.src_blend),    D(s.dest_blend),  D(s.cull_mode)};
    p.sampler = {D(s.address_u),   D(s.address_v), D(s.min_linear), D(s.mag_linear), D(s.mip_linear),
                 D(s.mip_enabled), D(s.lod_bias),  D(s.max_mip),    D(s.anisotropy)};
    p.constants = {D(s.fog_mode),
                   D(s.fog_start),
                   D(s.fog_end),
                   D(s.alpha_ref),
                   D(s.color_op),
                   D(s.alpha_op),
                   D(s.color_arg1),
                   D(s.color_arg2),
                   D(s.alpha_arg1),
                   D(s.alpha_arg2),
                   D(s.texture_factor),
                   D(s.fog_color),
                   D(s.camouflage[0]),
                   D(s.camouflage[1]),
                   D(s.camouflage[2]),
                   D(s.camouflage[3]),
                   D(s.use_lightmap),
                   D(s.use_terrain_materials),
                   D(s.blend_terrain_materials)};
    p.lighting = {D(s.sunlight[0]),      D(s.sunlight[1]),      D(s.sunlight[2]),      D(s.surface_plane[0]),
                  D(s.surface_plane[1]), D(s.surface_plane[2]), D(s.surface_plane[3]), D(s.direct_light[0]),
                  D(s.direct_light[1]),  D(s.direct_light[2]),  D(s.direct_light_on),  D(s.terrain_normals_on)};
    // The handle's bits become an integer, so two batches match when they hold the same handle,
    // not when different handles refer to equal contents.
    p.voxel = std::bit_cast<std::uintptr_t>(s.voxel_lighting);
    return p;
}

}  // namespace ge::renderer
