#pragma once
// Shapes and textures made in code for what the older data lacks: the shield
// generators (three stack heights for two teams), a placeholder box for any
// other shape name "shapes.zip" does not have, and the "@shield/" textures.
// Both builders are deterministic: a name always gives the same result.

#include <cstdint>
#include <string_view>

#include "data/bitmap.h"
#include "data/shape.h"

namespace quarrix::client::assets {

// One box: a bottom ring at bottom_z and a top ring height above it whose half
// widths are scaled by top_scale (a frustum below 1).
struct BoxOutline {
    float center_x = 0;
    float center_y = 0;
    float bottom_z = 0;
    float half_x = 0;
    float half_y = 0;
    float height = 0;
    // 0 for the shield's materials: top texture 4, bottom 3, sides 0; any other
    // value for every face.
    std::uint16_t texture = 0;
    float top_scale = 1;
};

// Appends 8 vertices and 6 four-cornered faces to the shape's primary mesh.
void AddBox(Shape& shape, const BoxOutline& box);

bool IsShieldShapeName(std::string_view name);

// The shield shape for "shield_1", "shield_2" and their "_stack2"/"_stack3"
// forms, otherwise the placeholder box. Never fails.
Shape BuildBuiltinShape(std::string_view name);

inline constexpr std::string_view kShieldTexturePrefix = "@shield/";

// A 256 x 256 colour bitmap with its full mip chain (9 levels, no index
// levels): "@shield/field" the translucent hexagon field, "@shield/glow" the
// glow strips, any other name a panel ("@shield/red", "@shield/neutral", the
// rest blue).
Bitmap BuildShieldBitmap(std::string_view name);

}  // namespace quarrix::client::assets
