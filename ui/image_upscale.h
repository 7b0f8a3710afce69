#pragma once
// Doubling interface pictures for large windows: the pixel-art rule Scale2x
// for the canvases and a Catmull-Rom filter for the title picture. Both take
// an RGBA image of w x h and return one of 2w x 2h.

#include "renderer/records.h"

namespace quarrix::client::ui {

// Each source pixel E becomes four. With its neighbours B (above), D (left),
// F (right) and H (below), coordinates clamped to the image and pixels
// compared as whole values: when B != H and D != F, the top-left quarter is D
// if D == B, the top-right F if B == F, the bottom-left D if D == H and the
// bottom-right F if H == F, each otherwise E; else all four are E. Edges stay
// sharp and diagonal steps are smoothed. An empty image gives an empty one.
ge::renderer::ImageLevel Scale2x(const ge::renderer::ImageLevel& image);

// Output pixel (X, Y) samples the source at ((X + 0.5) / 2 - 0.5, (Y + 0.5) /
// 2 - 0.5) with the Catmull-Rom cubic over 4 x 4 source pixels (rows and
// columns clamped), each byte channel on its own, then clamps the value to the
// range of that channel over the four nearest source pixels (no overshoot)
// and rounds it (+0.5, truncated).
ge::renderer::ImageLevel UpscaleCatmullRom2x(const ge::renderer::ImageLevel& image);

}  // namespace quarrix::client::ui
