/*
 * Range checks for the environment records, and the conversion of the sun's angles into a
 * direction. Each IsValid combines finiteness with inclusive ranges, so any NaN field fails it.
 * SkyCamera also requires its three axes to be unit length and mutually perpendicular within 0.02.
 */
#include "renderer/environment.h"

#include <cmath>
#include <initializer_list>

namespace ge::renderer {
namespace {

// Finite and low <= value <= high; a NaN fails.
bool Within(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// Every channel must pass, so one NaN channel fails the whole colour.
bool ColorWithin(const ColorRgb& color, float low, float high) {
    return Within(color.r, low, high) && Within(color.g, low, high) && Within(color.b, low, high);
}

}  // namespace

bool EnvironmentSettings::IsValid() const {
    return Within(sun_azimuth_degrees, -360.0f, 360.0f) && Within(sun_elevation_degrees, 0.0f, 90.0f) &&
           Within(ambient, 0.0f, 2.0f) && Within(sun_intensity, 0.0f, 2.0f) && ColorWithin(sun_color, 0.0f, 1.0f) &&
           Within(sun_radius_degrees, 0.05f, 3.0f) && Within(shadow_normal_offset, 0.0f, 10.0f) &&
           ColorWithin(zenith_color, 0.0f, 1.0f) && ColorWithin(horizon_color, 0.0f, 1.0f) &&
           Within(cloud_cover, 0.0f, 1.0f) && Within(light_strength, 0.0f, 4.0f);
}

environment::Vector SunDirection(const EnvironmentSettings& settings) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    // The degree product is computed in float; storing it as double makes the cos and sin below
    // run in double before narrowing to float.
    const double azimuth = settings.sun_azimuth_degrees * kRadiansPerDegree;
    const double elevation = settings.sun_elevation_degrees * kRadiansPerDegree;
    // Azimuth 315 and elevation 35 give about (0.579, -0.579, 0.574); elevation 90 gives about (0,
    // 0, 1) for any azimuth.
    return {static_cast<float>(std::cos(elevation) * std::cos(azimuth)),
            static_cast<float>(std::cos(elevation) * std::sin(azimuth)), static_cast<float>(std::sin(elevation))};
}

bool SkyCamera::IsValid() const {
    if (!IsFinite(position)) return false;
    if (!IsFinite(right) || !IsFinite(forward) || !IsFinite(up)) return false;
    for (const environment::Vector* axis : {&right, &forward, &up}) {
        // The test is negated so a NaN axis fails; a squared length of 1.03 also fails.
        if (!(std::fabs(Dot(*axis, *axis) - 1.0f) < 0.02f)) return false;
    }
    if (!(std::fabs(Dot(right, forward)) < 0.02f) || !(std::fabs(Dot(right, up)) < 0.02f) ||
        !(std::fabs(Dot(forward, up)) < 0.02f)) {
        return false;
    }
    return Within(focal, 0.01f, 1'000'000.0f) && Within(center_x, -8192.0f, 8192.0f) &&
           Within(center_y, -8192.0f, 8192.0f) && Within(protected_top, 0.0f, 8192.0f);
}

bool PointLight::IsValid() const {
    // An outer radius equal to the inner one passes here, while SceneLight needs inner strictly
    // below outer.
    return IsFinite(position) && ColorWithin(color, 0.0f, 1.0f) && Within(intensity, -16.0f, 16.0f) &&
           Within(inner_radius, 0.0f, 100'000.0f) && Within(outer_radius, 0.001f, 100'000.0f) &&
           outer_radius >= inner_radius;
}

bool SceneLight::IsValid() const {
    // Only finiteness and ordering are tested: intensity has no range, and a negative inner radius
    // passes.
    return IsFinite(position) && std::isfinite(intensity) && std::isfinite(inner_radius) &&
           std::isfinite(outer_radius) && inner_radius < outer_radius;
}

bool ShadowBlob::IsValid() const {
    // The radius > 0 test after isfinite rejects zero and negative radii.
    return std::isfinite(center_x) && std::isfinite(center_y) && std::isfinite(bottom_z) && std::isfinite(radius) &&
           radius > 0.0f;
}

}  // namespace ge::renderer
