#pragma once
// Zoom optics of the vehicle's sight and the scaling of input rates.
//
// The "zoom_level" axis runs from 0 (no zoom) to 1 (full zoom). The field of
// view falls linearly with it from the widest view (a focal length of 0.4 x the
// screen width) to 5 degrees; aiming input slows down by the magnification, and
// shift (x3) and ctrl (/3) change input rates.

namespace quarrix::client {

// Radians. The widest view is 2 x atan(0.5 / 0.4f), rounded to float.
inline constexpr float kWidestFieldOfView = 1.7921108f;
inline constexpr float kNarrowestFieldOfView = 0.0872664600610733f;  // 5 degrees

// The horizontal field of view in radians; the zoom level is clamped to 0..1.
float ZoomFieldOfView(float zoomLevel);
// tan(widest / 2) / tan(view / 2): 1 at zoom 0, about 28.63 at zoom 1.
float ZoomMagnification(float zoomLevel);
// amount / magnification, x3 with shift, /3 with ctrl (both: unchanged).
float ZoomInputScale(float amount, float zoomLevel, bool shiftHeld, bool ctrlHeld);
// amount x3 with shift, /3 with ctrl (both: unchanged).
float ModifierRateScale(float amount, bool shiftHeld, bool ctrlHeld);

}  // namespace quarrix::client
