#pragma once
// The demo shapes and the textures they use.
//
// Shapes ("shapes.zip"): the tank and scout of both teams ("tank_1", "scout_1"
// blue; "tank_2", "scout_2" red), the buildings of both teams (refuel, repair,
// energy and gun turret, "_1" blue and "_2" red), the uplinks ("uplinkred",
// "uplinkblue") and the cargo crate. Their textures go into the "base" pack,
// with the red, blue and neutral variant of every team texture.

#include "data/palette.h"
#include "tools/demo_data/demo_data_set.h"

namespace quarrix::demo_data {

// Side of every painted shape texture, in pixels.
inline constexpr int kShapeTextureSide = 64;

void AddShapePictures(BitmapPackSet& packs, const client::assets::Palette& palette);

// "shapes.zip".
void AddShapes(FileSet& files);

}  // namespace quarrix::demo_data
