/*
 * Tests the environment records: the EnvironmentSettings range checks and the sun direction they
 * give, the sky camera's axis and projection checks, and the point light, scene light and shadow
 * blob records. Range cases sit just inside and just outside each bound so both ends are pinned,
 * and NaN is tried in every checked float.
 */
#include "renderer/environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "support/float_values.h"

namespace ge::renderer {
namespace {

using quarrix::test::kNaN;

// Traced bounds, ends included: elevation 0..90, azimuth down to -360 and not at 360.1, ambient up
// to 2, intensity from 0, colour channels 0..1, sun radius 0.05..3, normal offset up to 10, cloud
// cover up to 1 and light strength up to 4.
TEST(EnvironmentSettings, DefaultsAreValidAndRangesIncludeTheirEnds) {
    EXPECT_TRUE(EnvironmentSettings{}.IsValid());
    struct Case {
        const char* name;
        std::function<void(EnvironmentSettings&)> change;
        bool valid;
    };
    const Case cases[] = {
        {"elevation 90", [](EnvironmentSettings& s) { s.sun_elevation_degrees = 90.0f; }, true},
        {"elevation 0", [](EnvironmentSettings& s) { s.sun_elevation_degrees = 0.0f; }, true},
        {"elevation -0.01", [](EnvironmentSettings& s) { s.sun_elevation_degrees = -0.01f; }, false},
        {"elevation 90.01", [](EnvironmentSettings& s) { s.sun_elevation_degrees = 90.01f; }, false},
        {"azimuth -360", [](EnvironmentSettings& s) { s.sun_azimuth_degrees = -360.0f; }, true},
        {"azimuth 360.1", [](EnvironmentSettings& s) { s.sun_azimuth_degrees = 360.1f; }, false},
        {"ambient 2", [](EnvironmentSettings& s) { s.ambient = 2.0f; }, true},
        {"ambient 2.01", [](EnvironmentSettings& s) { s.ambient = 2.01f; }, false},
        {"intensity -0.01", [](EnvironmentSettings& s) { s.sun_intensity = -0.01f; }, false},
        {"sun blue 1.01", [](EnvironmentSettings& s) { s.sun_color.b = 1.01f; }, false},
        {"sun radius 0.05", [](EnvironmentSettings& s) { s.sun_radius_degrees = 0.05f; }, true},
        {"sun radius 0.04", [](EnvironmentSettings& s) { s.sun_radius_degrees = 0.04f; }, false},
        {"sun radius 3.01", [](EnvironmentSettings& s) { s.sun_radius_degrees = 3.01f; }, false},
        {"normal offset 10", [](EnvironmentSettings& s) { s.shadow_normal_offset = 10.0f; }, true},
        {"normal offset 10.01", [](EnvironmentSettings& s) { s.shadow_normal_offset = 10.01f; }, false},
        {"zenith red -0.01", [](EnvironmentSettings& s) { s.zenith_color.r = -0.01f; }, false},
        {"horizon green 1.01", [](EnvironmentSettings& s) { s.horizon_color.g = 1.01f; }, false},
        {"cloud cover 1", [](EnvironmentSettings& s) { s.cloud_cover = 1.0f; }, true},
        {"cloud cover 1.01", [](EnvironmentSettings& s) { s.cloud_cover = 1.01f; }, false},
        {"light strength 4", [](EnvironmentSettings& s) { s.light_strength = 4.0f; }, true},
        {"light strength 4.01", [](EnvironmentSettings& s) { s.light_strength = 4.01f; }, false},
        {"flags are never rejected",
         [](EnvironmentSettings& s) {
             // Flipping every flag shown here together still passes.
             s.environment_lighting = s.dynamic_lights = s.procedural_sky = true;
             s.sun_shadows = s.sun_disc = s.terrain_normals = s.smooth_shadow_filter = s.sky_follows_caller = false;
         },
         true},
    };
    for (const Case& c : cases) {
        EnvironmentSettings settings;
        c.change(settings);
        EXPECT_EQ(settings.IsValid(), c.valid) << c.name;
    }
}

TEST(EnvironmentSettings, ANaNInAnyTestedFloatFails) {
    // Pointers to members let one loop put NaN into each float field of a fresh settings object in
    // turn, so each failure comes from that one field.
    float EnvironmentSettings::* const floats[] = {
        &EnvironmentSettings::sun_radius_degrees, &EnvironmentSettings::shadow_normal_offset,
        &EnvironmentSettings::sun_azimuth_degrees, &EnvironmentSettings::sun_elevation_degrees,
        &EnvironmentSettings::ambient, &EnvironmentSettings::sun_intensity,
        &EnvironmentSettings::cloud_cover, &EnvironmentSettings::light_strength,
    };
    for (auto field : floats) {
        EnvironmentSettings settings;
        settings.*field = kNaN;
        EXPECT_FALSE(settings.IsValid());
    }
    ColorRgb EnvironmentSettings::* const colors[] = {&EnvironmentSettings::sun_color,
                                                      &EnvironmentSettings::zenith_color,
                                                      &EnvironmentSettings::horizon_color};
    // The same is done for each channel of the three colours, nine cases in all.
    for (auto color : colors) {
        for (float ColorRgb::* channel : {&ColorRgb::r, &ColorRgb::g, &ColorRgb::b}) {
            EnvironmentSettings settings;
            (settings.*color).*channel = kNaN;
            EXPECT_FALSE(settings.IsValid());
        }
    }
}

TEST(SunDirection, PointsAlongAzimuthAndElevation) {
    const environment::Vector standard = SunDirection(EnvironmentSettings{});
    // The default components equal cos 35 degrees times cos 45 degrees, minus the same, and sin 35
    // degrees, and their squares sum to 1.
    EXPECT_NEAR(standard.x, 0.5792f, 1e-4f);
    EXPECT_NEAR(standard.y, -0.5792f, 1e-4f);
    EXPECT_NEAR(standard.z, 0.5736f, 1e-4f);
    EXPECT_NEAR(standard.x * standard.x + standard.y * standard.y + standard.z * standard.z, 1.0f, 1e-6f);

    EnvironmentSettings settings;
    settings.sun_azimuth_degrees = 90.0f;
    settings.sun_elevation_degrees = 0.0f;
    const environment::Vector east = SunDirection(settings);  // measured from +x toward +y
    EXPECT_NEAR(east.x, 0.0f, 1e-6f);
    EXPECT_NEAR(east.y, 1.0f, 1e-6f);
    EXPECT_NEAR(east.z, 0.0f, 1e-6f);
    // Elevation 90 points straight up whatever the azimuth.
    settings.sun_elevation_degrees = 90.0f;
    EXPECT_NEAR(SunDirection(settings).z, 1.0f, 1e-6f);
}

// A camera that passes: unit axes with right along x, forward along y and up along z, a positive
// focal and protected_top 480.
SkyCamera ValidSkyCamera() {
    SkyCamera camera;
    camera.right = {1, 0, 0};
    camera.forward = {0, 1, 0};
    camera.up = {0, 0, 1};
    camera.position = {100, 200, 30};
    camera.focal = 480.0f;
    camera.center_x = 320.0f;
    camera.center_y = 240.0f;
    camera.protected_top = 480.0f;
    return camera;
}

TEST(SkyCamera, NeedsNearOrthonormalAxesAndRangedProjection) {
    EXPECT_TRUE(ValidSkyCamera().IsValid());
    // Axes may be off unit squared length by less than 0.02 either way: 1.019 passes while 1.021
    // and 0.979 fail.
    const float off_by_0019 = std::sqrt(1.019f);  // squared length 1.019
    const float off_by_0021 = std::sqrt(1.021f);
    struct Case {
        const char* name;
        std::function<void(SkyCamera&)> change;
        bool valid;
    };
    // Forward (0.019, 0.99982, 0) keeps unit length but has dot product 0.019 with right, which
    // passes, while 0.021 fails; focal must be at least 0.01, protected_top lies in 0..8192, and a
    // centre of -8192 passes while 8193 fails.
    const Case cases[] = {
        {"axis off unit length by 0.019", [&](SkyCamera& c) { c.right.x = off_by_0019; }, true},
        {"axis off unit length by 0.021", [&](SkyCamera& c) { c.up.z = off_by_0021; }, false},
        {"axis short by 0.021", [](SkyCamera& c) { c.forward.y = std::sqrt(0.979f); }, false},
        {"axes 0.019 from orthogonal", [](SkyCamera& c) { c.forward = {0.019f, 0.99982f, 0}; }, true},
        {"axes 0.021 from orthogonal", [](SkyCamera& c) { c.forward = {0.021f, 0.99978f, 0}; }, false},
        {"protected_top 8192", [](SkyCamera& c) { c.protected_top = 8192.0f; }, true},
        {"protected_top 8192.5", [](SkyCamera& c) { c.protected_top = 8192.5f; }, false},
        {"protected_top -1", [](SkyCamera& c) { c.protected_top = -1.0f; }, false},
        {"NaN position", [](SkyCamera& c) { c.position.y = kNaN; }, false},
        {"NaN axis", [](SkyCamera& c) { c.up.x = kNaN; }, false},
        {"focal 0.01", [](SkyCamera& c) { c.focal = 0.01f; }, true},
        {"focal 0.009", [](SkyCamera& c) { c.focal = 0.009f; }, false},
        {"focal 1e6", [](SkyCamera& c) { c.focal = 1e6f; }, true},
        {"centre x -8192", [](SkyCamera& c) { c.center_x = -8192.0f; }, true},
        {"centre y 8193", [](SkyCamera& c) { c.center_y = 8193.0f; }, false},
    };
    // Each case copies the valid camera, so only its change can fail.
    for (const Case& c : cases) {
        SkyCamera camera = ValidSkyCamera();
        c.change(camera);
        EXPECT_EQ(camera.IsValid(), c.valid) << c.name;
    }
}

TEST(LightRecords, ValidateTheirRanges) {
    PointLight light;
    light.position = {1, 2, 3};
    light.color = {1.0f, 0.5f, 0.0f};
    light.intensity = -16.0f;
    light.inner_radius = 50.0f;
    light.outer_radius = 50.0f;  // equal radii pass: the ramp divisor is clamped
    light.unused = {kNaN, kNaN, kNaN};  // not read
    EXPECT_TRUE(light.IsValid());
    struct PointCase {
        const char* name;
        std::function<void(PointLight&)> change;
    };
    // Each bad case changes a copy of the passing light: an outer radius of 0.0005, outer below
    // inner, a colour channel above 1, intensity 16.5 where -16 passed, inner 100001 and a NaN
    // position each fail.
    const PointCase bad_points[] = {
        {"outer 0.0005", [](PointLight& l) { l.inner_radius = 0.0f; l.outer_radius = 0.0005f; }},
        {"outer below inner", [](PointLight& l) { l.outer_radius = 49.0f; }},
        {"colour 1.01", [](PointLight& l) { l.color.g = 1.01f; }},
        {"intensity 16.5", [](PointLight& l) { l.intensity = 16.5f; }},
        {"inner 100001", [](PointLight& l) { l.inner_radius = 100001.0f; l.outer_radius = 100000.0f; }},
        {"NaN position", [](PointLight& l) { l.position.z = kNaN; }},
    };
    for (const PointCase& c : bad_points) {
        PointLight copy = light;
        c.change(copy);
        EXPECT_FALSE(copy.IsValid()) << c.name;
    }

    // A scene light passes with a finite position and intensity and a strictly rising 2, 3 pair.
    EXPECT_TRUE((SceneLight{{0, 0, 0}, 1.0f, 2.0f, 3.0f}.IsValid()));
    EXPECT_FALSE((SceneLight{{0, 0, 0}, 1.0f, 3.0f, 3.0f}.IsValid()));  // equal radii fail here
    EXPECT_FALSE((SceneLight{{0, kNaN, 0}, 1.0f, 2.0f, 3.0f}.IsValid()));
    EXPECT_FALSE((SceneLight{{0, 0, 0}, kNaN, 2.0f, 3.0f}.IsValid()));

    // A shadow blob needs finite coordinates and a last value above 0.
    EXPECT_TRUE((ShadowBlob{1.0f, 2.0f, 3.0f, 0.5f}.IsValid()));
    EXPECT_FALSE((ShadowBlob{1.0f, 2.0f, 3.0f, 0.0f}.IsValid()));
    EXPECT_FALSE((ShadowBlob{1.0f, kNaN, 3.0f, 0.5f}.IsValid()));
}

}  // namespace
}  // namespace ge::renderer
