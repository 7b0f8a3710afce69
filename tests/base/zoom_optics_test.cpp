/*
 * Checks the zoom optics against a table: the field of view narrows in equal steps from
 * kWidestFieldOfView at zoom 0 to about 0.087 at zoom 1. Magnification is the widest view's
 * half-angle tangent over the current one, reaching about 28.6. Input scale is its inverse,
 * tripled by Shift and divided by three by Ctrl.
 */
#include "base/zoom_optics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrix::client {
namespace {

// One row per zoom level: field of view in radians, magnification, then input scale with no
// modifier, with Shift, and with Ctrl.
struct ZoomRow {
    float zoom;
    float fieldOfView;
    float magnification;
    float inputFactor;
    float withShift;
    float withCtrl;
};

TEST(ZoomOptics, TableOfZoomLevels) {
    const ZoomRow rows[] = {
        {0.0f, 1.7921108f, 1.0f, 1.0f, 3.0f, 0.333333f},
        {0.25f, 1.3658997f, 1.536472f, 0.650841f, 1.952524f, 0.216947f},
        {0.5f, 0.9396886f, 2.461744f, 0.406216f, 1.218648f, 0.135405f},
        {0.75f, 0.5134776f, 4.761314f, 0.210026f, 0.630078f, 0.070009f},
        {1.0f, 0.0872665f, 28.629709f, 0.034929f, 0.104786f, 0.011643f},
    };
    for (const ZoomRow& row : rows) {
        SCOPED_TRACE(row.zoom);
        EXPECT_NEAR(ZoomFieldOfView(row.zoom), row.fieldOfView, 5e-7f);
        // The tolerance is relative because magnification grows to about 28.6 at full zoom.
        EXPECT_NEAR(ZoomMagnification(row.zoom), row.magnification, 2e-6f * row.magnification);
        EXPECT_NEAR(ZoomInputScale(1.0f, row.zoom, false, false), row.inputFactor, 1e-6f);
        EXPECT_NEAR(ZoomInputScale(1.0f, row.zoom, true, false), row.withShift, 1e-6f);
        EXPECT_NEAR(ZoomInputScale(1.0f, row.zoom, false, true), row.withCtrl, 1e-6f);
        // Both modifiers cancel.
        EXPECT_NEAR(ZoomInputScale(1.0f, row.zoom, true, true), row.inputFactor, 1e-6f);
    }
    // At zoom 0 these values are exact, not just near.
    EXPECT_EQ(ZoomInputScale(1.0f, 0.0f, false, false), 1.0f);
    EXPECT_EQ(ZoomFieldOfView(0.0f), kWidestFieldOfView);
    EXPECT_EQ(ZoomMagnification(0.0f), 1.0f);
}

// Zoom outside 0..1 is clamped to the nearer end. At zoom 0 the half-angle tangent is 1.25, so a
// 640-wide view has focal length 320 / 1.25 = 256.
TEST(ZoomOptics, ZoomLevelIsClampedAndFocalLengthMatchesWidestView) {
    EXPECT_EQ(ZoomFieldOfView(-0.5f), ZoomFieldOfView(0.0f));
    EXPECT_EQ(ZoomFieldOfView(2.0f), ZoomFieldOfView(1.0f));
    // The chase camera's focal length at zoom 0 is 0.4 x the view width.
    EXPECT_NEAR(320.0 / std::tan(ZoomFieldOfView(0.0f) / 2.0), 0.4 * 640.0, 1e-4);
}

TEST(ZoomOptics, ModifierRateScale) {
    EXPECT_EQ(ModifierRateScale(1.0f, false, false), 1.0f);
    EXPECT_EQ(ModifierRateScale(1.0f, true, false), 3.0f);
    EXPECT_EQ(ModifierRateScale(1.0f, false, true), 1.0f / 3.0f);
    EXPECT_EQ(ModifierRateScale(1.0f, true, true), 1.0f);
    EXPECT_EQ(ModifierRateScale(-0.5f, true, false), -1.5f);
}

}  // namespace
}  // namespace quarrix::client
