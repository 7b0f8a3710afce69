#pragma once
// Two small readouts over the 3-D view: the heading tape at the top centre
// and the boxed zoom magnification at the lower right.

#include <cstdint>

#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::client::ui {

// A 301 x 32 translucent band at y 22 centred on the canvas with the compass
// labels of +-25 degrees around the heading (radians, 0 = world +x = east,
// pi/2 = +y = north), 7 pixels a degree, brightest in the middle; the
// cardinal letters in font 2, the other multiples of 5 in font 1. A heading
// that is not finite shows north.
void DrawCompass(Canvas& canvas, UiResources& resources, float heading);
// The compass heading in degrees, 0 north, 90 east, in 0..360.
double CompassDegrees(float heading);
// The zoom level's magnification in a sunken box at the canvas's right edge,
// its bottom at `bottom`; nothing at zoom 0.
void DrawReadoutBox(Canvas& canvas, UiResources& resources, float zoomLevel, std::int32_t bottom);

}  // namespace quarrix::client::ui
