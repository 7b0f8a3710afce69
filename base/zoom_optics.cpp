/*
 * Interpolates the field of view linearly between the widest and narrowest angles from a clamped
 * zoom level. Magnification is the ratio of the half-angle tangents, and aiming input is divided
 * by it.
 */
#include "base/zoom_optics.h"

#include <cmath>

namespace quarrix::client {

float ZoomFieldOfView(float zoomLevel) {
    double z = zoomLevel;
    if (z > 1.0) z = 1.0;
    if (z < 0.0) z = 0.0;
    const double widest = kWidestFieldOfView;
    const double narrowest = kNarrowestFieldOfView;
    return static_cast<float>(z * (narrowest - widest) + widest);
}

float ZoomMagnification(float zoomLevel) {
    const double widest = kWidestFieldOfView;
    const double view = ZoomFieldOfView(zoomLevel);
    return static_cast<float>(std::tan(widest / 2.0) / std::tan(view / 2.0));
}

float ZoomInputScale(float amount, float zoomLevel, bool shiftHeld, bool ctrlHeld) {
    // At zoom 1 the magnification is about 28.63, so the input shrinks to about 0.035 of amount.
    float factor = 1.0f / ZoomMagnification(zoomLevel);
    if (shiftHeld) factor *= 3.0f;
    if (ctrlHeld) factor /= 3.0f;
    return factor * amount;
}

float ModifierRateScale(float amount, bool shiftHeld, bool ctrlHeld) {
    float factor = shiftHeld ? 3.0f : 1.0f;
    if (ctrlHeld) factor /= 3.0f;
    return factor * amount;
}

}  // namespace quarrix::client
