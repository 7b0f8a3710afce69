#pragma once
// How a draw lands on a widescreen target. In aspect modes 1 and 2 the target
// keeps the logical width and only k = 3/4 or 5/6 of the logical height:
// interface draws are pillar-boxed into the central 4:3 columns, and 3-D draws
// (DrawState::widescreen_world) show the central band of the 4:3 view over the
// full width, keeping the row widescreen_anchor x logical height in place. The
// interface rectangle a 3-D draw must leave alone is the retained rectangle.

#include <cstdint>

#include "renderer/records.h"

namespace ge::renderer {

// The retained interface rectangle in target pixels (left, top inclusive;
// right, bottom exclusive): the central 4:3 columns from protected_top x target
// height down, for widescreen_world draws in a widescreen mode. All zero
// (nothing retained) for other draws and in aspect mode 0.
struct ProtectedRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    bool operator==(const ProtectedRect&) const = default;
};
ProtectedRect ProtectedRectForDraw(const DrawState& state, std::uint32_t aspect_mode, std::uint32_t target_width,
                                   std::uint32_t target_height);

// The mapping of a logical pixel position p (after the half-pixel shift) to
// the logical position whose place on the target it takes:
// (p.x x scale_x + offset_x, p.y x scale_y + offset_y). The target spans the
// logical width and height, so a widescreen target shows the mapped position
// squeezed to k of the height.
//   mode 0:           (1, 1, 0, 0)
//   interface draws:  (k, 1, (1 - k) x width / 2, 0)
//   3-D draws:        (1, 1 / k, 0, -height x anchor x (1 / k - 1))
struct WidescreenCoordinates {
    float scale_x = 1.0f;
    float scale_y = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;

    bool operator==(const WidescreenCoordinates&) const = default;
};
WidescreenCoordinates WidescreenCoordinatesForDraw(const DrawState& state, std::uint32_t aspect_mode,
                                                   std::uint32_t logical_width, std::uint32_t logical_height);

}  // namespace ge::renderer
