#pragma once
// The draw state fields that the frame profiler's batch classification
// compares, in its four groups: what the Direct3D 11 backend builds its
// blend, depth and rasterizer states from (pipeline), its sampler state from
// (sampler), what it writes into the per-draw constants (constants) and the
// lighting of a lit surface (lighting); the voxel block is the handle.

#include "base/frame_profiler.h"
#include "renderer/records.h"

namespace ge::renderer {

quarrix::client::ProfileDrawState ProfileDrawStateOf(const DrawState& state);

}  // namespace ge::renderer
