/*
 * Tests the range checks run before a draw: primitive counts per kind, drawable vertices, every
 * ranged field of DrawState, the sunlight multipliers, and the world camera with a message naming
 * its first bad part. Each case starts from a default or known-good value and changes one thing,
 * so a failure points at that change.
 */
#include "renderer/draw_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "support/float_values.h"

namespace ge::renderer {
namespace {

using quarrix::test::kInfinity;
using quarrix::test::kNaN;

TEST(PrimitiveCountValid, TakesWholePrimitivesOfTheThreeKindsUpToTheImmediateLimit) {
    struct Case {
        std::uint32_t count;
        std::uint32_t kind;
        bool from_mesh;
        bool valid;
    };
    // Points take any count from 1 to 65535, lines take 2 but not 3 and triangles 3 but not 4;
    // counts above 65535 pass only when from_mesh is set, yet a mesh count of zero still fails.
    const Case cases[] = {
        {1, kPrimitivePoints, false, true},        {65535, kPrimitivePoints, false, true},
        {65536, kPrimitivePoints, false, false},   {0, kPrimitivePoints, false, false},
        {2, kPrimitiveLines, false, true},         {3, kPrimitiveLines, false, false},
        {3, kPrimitiveTriangles, false, true},     {4, kPrimitiveTriangles, false, false},
        {65535, kPrimitiveTriangles, false, true}, {65538, kPrimitiveTriangles, false, false},
        {65538, kPrimitiveTriangles, true, true},  {0, kPrimitiveTriangles, true, false},
        {3, 3, false, false},                      {3, 0, false, false},
        {6, 5, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrimitiveCountValid(c.count, c.kind, c.from_mesh), c.valid)
            << "count " << c.count << " kind " << c.kind << " mesh " << c.from_mesh;
    }
}

TEST(IsDrawableVertex, NeedsFiniteCoordinatesAndAPositiveRhw) {
    const Vertex good{10.0f, 20.0f, 0.5f, 1.0f, 0, 0, 0.5f, 0.5f};
    EXPECT_TRUE(IsDrawableVertex(good));
    // Each break is applied to a fresh copy of the good vertex, so each case fails on one field
    // alone: rhw must be finite and above zero, and x, y, z, u and v finite.
    const std::function<void(Vertex&)> breaks[] = {
        [](Vertex& v) { v.rhw = 0.0f; },     [](Vertex& v) { v.rhw = -1.0f; },   [](Vertex& v) { v.rhw = kInfinity; },
        [](Vertex& v) { v.x = kNaN; },       [](Vertex& v) { v.y = kInfinity; }, [](Vertex& v) { v.z = kNaN; },
        [](Vertex& v) { v.u = -kInfinity; }, [](Vertex& v) { v.v = kNaN; },
    };
    for (std::size_t i = 0; i < std::size(breaks); ++i) {
        Vertex vertex = good;
        breaks[i](vertex);
        EXPECT_FALSE(IsDrawableVertex(vertex)) << "case " << i;
    }
}

TEST(DrawStateInRange, AcceptsTheDefaultAndTheEdgesOfEachRange) {
    EXPECT_TRUE(DrawStateInRange(DrawState{}));
    struct Case {
        const char* name;
        std::function<void(DrawState&)> change;
        bool valid;
    };
    // The edges show the bounds: cull mode 3 passes but 0 and 4 fail, alpha_ref goes up to 255,
    // src_blend up to 10, anisotropy from 1 to 16, and lod_bias from -16 up to but not including
    // 16, with NaN refused.
    const Case cases[] = {
        {"cull 3", [](DrawState& s) { s.cull_mode = 3; }, true},
        {"cull 0", [](DrawState& s) { s.cull_mode = 0; }, false},
        {"cull 4", [](DrawState& s) { s.cull_mode = 4; }, false},
        {"depth_func 1", [](DrawState& s) { s.depth_func = 1; }, true},
        {"depth_func 9", [](DrawState& s) { s.depth_func = 9; }, false},
        {"alpha_func 0", [](DrawState& s) { s.alpha_func = 0; }, false},
        {"alpha_ref 255", [](DrawState& s) { s.alpha_ref = 255; }, true},
        {"alpha_ref 256", [](DrawState& s) { s.alpha_ref = 256; }, false},
        {"src_blend 10", [](DrawState& s) { s.src_blend = 10; }, true},
        {"src_blend 11", [](DrawState& s) { s.src_blend = 11; }, false},
        {"dest_blend 0", [](DrawState& s) { s.dest_blend = 0; }, false},
        {"color_op 2", [](DrawState& s) { s.color_op = 2; }, true},
        {"color_op 1", [](DrawState& s) { s.color_op = 1; }, false},
        {"alpha_op 8", [](DrawState& s) { s.alpha_op = 8; }, false},
        {"color_arg1 3", [](DrawState& s) { s.color_arg1 = 3; }, true},
        {"color_arg2 4", [](DrawState& s) { s.color_arg2 = 4; }, false},
        {"alpha_arg1 4", [](DrawState& s) { s.alpha_arg1 = 4; }, false},
        {"alpha_arg2 4", [](DrawState& s) { s.alpha_arg2 = 4; }, false},
        {"address_u 3", [](DrawState& s) { s.address_u = 3; }, true},
        {"address_u 0", [](DrawState& s) { s.address_u = 0; }, false},
        {"address_v 4", [](DrawState& s) { s.address_v = 4; }, false},
        {"fog_mode 3", [](DrawState& s) { s.fog_mode = 3; }, true},
        {"fog_mode 4", [](DrawState& s) { s.fog_mode = 4; }, false},
        {"linear fog start = end", [](DrawState& s) { s.fog_mode = 2; s.fog_start = s.fog_end = 5.0f; }, false},
        {"linear fog NaN end", [](DrawState& s) { s.fog_mode = 3; s.fog_end = kNaN; }, false},
        {"vertex fog ignores range", [](DrawState& s) { s.fog_mode = 1; s.fog_start = s.fog_end = kNaN; }, true},
        {"lod_bias -16", [](DrawState& s) { s.lod_bias = -16.0f; }, true},
        {"lod_bias 15.99", [](DrawState& s) { s.lod_bias = 15.99f; }, true},
        {"lod_bias 16", [](DrawState& s) { s.lod_bias = 16.0f; }, false},
        {"lod_bias NaN", [](DrawState& s) { s.lod_bias = kNaN; }, false},
        {"anisotropy 16", [](DrawState& s) { s.anisotropy = 16; }, true},
        {"anisotropy 0", [](DrawState& s) { s.anisotropy = 0; }, false},
        {"anisotropy 17", [](DrawState& s) { s.anisotropy = 17; }, false},
        {"sunlight is checked apart", [](DrawState& s) { s.sunlight[0] = kNaN; }, true},
    };
    // Fog start and end are checked only in the linear modes 2 and 3, where equal ends or a NaN
    // end fail; per-vertex mode 1 accepts NaN in both. Sunlight is left to SunlightInRange.
    for (const Case& c : cases) {
        DrawState state;
        c.change(state);
        EXPECT_EQ(DrawStateInRange(state), c.valid) << c.name;
    }
}

TEST(SunlightInRange, NeedsEachMultiplierFiniteWithinZeroToFour) {
    DrawState state;
    EXPECT_TRUE(SunlightInRange(state));
    state.sunlight = {0.0f, 4.0f, 2.0f};
    EXPECT_TRUE(SunlightInRange(state));
    // Each bad value sits in the middle multiplier while the others stay at 1, so finiteness and
    // the range 0..4, both ends included, are tested on their own.
    for (float bad : {-0.01f, 4.01f, kNaN, kInfinity}) {
        state.sunlight = {1.0f, bad, 1.0f};
        EXPECT_FALSE(SunlightInRange(state)) << bad;
    }
}

TEST(WorldCameraFailure, NamesTheFirstBadPart) {
    EXPECT_EQ(WorldCameraFailure(WorldCamera{}), nullptr);
    struct Case {
        std::function<void(WorldCamera&)> change;
        const char* failure;
    };
    // The default camera passes. Checks run camera, then placement, then projection, so the last
    // case, with a NaN camera and a negative focal, reports the camera; in the projection a focal
    // of 0, a NaN centre, near 0, near equal to far and an infinite far each fail.
    const Case cases[] = {
        {[](WorldCamera& c) { c.camera[1][3] = kNaN; }, "invalid world camera"},
        {[](WorldCamera& c) { c.placement[2][0] = kInfinity; }, "invalid world placement"},
        {[](WorldCamera& c) { c.focal = 0.0f; }, "invalid world projection"},
        {[](WorldCamera& c) { c.center_y = kNaN; }, "invalid world projection"},
        {[](WorldCamera& c) { c.near_plane = 0.0f; }, "invalid world projection"},
        {[](WorldCamera& c) { c.near_plane = c.far_plane; }, "invalid world projection"},
        {[](WorldCamera& c) { c.far_plane = kInfinity; }, "invalid world projection"},
        {[](WorldCamera& c) {
             c.camera[0][0] = kNaN;
             c.focal = -1.0f;
         },
         "invalid world camera"},
    };
    for (const Case& c : cases) {
        WorldCamera camera;
        c.change(camera);
        const char* failure = WorldCameraFailure(camera);
        ASSERT_NE(failure, nullptr) << c.failure;
        EXPECT_STREQ(failure, c.failure);
    }
}

}  // namespace
}  // namespace ge::renderer
