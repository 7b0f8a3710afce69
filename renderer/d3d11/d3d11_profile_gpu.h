#pragma once
// The frame profiler's view of a Direct3D 11 device: timestamp and disjoint
// queries on its immediate context (read without flushing), its DXGI adapter
// and that adapter's factory, and the video memory figures of DXGI 1.4.

#include <memory>

#include "base/frame_profiler.h"

struct ID3D11Device;

namespace ge::renderer {

// Null for a null device.
std::unique_ptr<quarrix::client::ProfileGpu> CreateProfileGpuD3D11(ID3D11Device* device);

}  // namespace ge::renderer
