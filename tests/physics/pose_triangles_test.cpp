#include "physics/pose_triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/narrow_phase.h"

namespace quarrix::physics {
namespace {

using testing::Posed;

// Triangles of every kind the overlap test meets: ordinary ones, slivers
// whose third corner lies on the line of the other two (as float rounding
// puts it), corners a millionth apart, and long thin ones.
CollisionShape MixedTriangles(testing::Inputs& in, float size) {
    std::vector<Vec3> points;
    std::vector<std::vector<std::uint32_t>> polygons;
    auto corner = [&] { return Vec3{in.NextFloat(-size, size), in.NextFloat(-size, size), in.NextFloat(-size, size)}; };
    for (std::uint32_t k = 0; k < 40; ++k) {
        const Vec3 a = corner(), b = corner();
        Vec3 c = corner();
        switch (k % 4) {
            case 1:
                c = a + (b - a) * in.NextFloat(0, 1);
                break;
            case 2:
                c = a + Vec3{1e-6f, -1e-6f, 1e-6f};
                break;
            case 3:
                c = a + (b - a) * 0.5f + Vec3{0, 0, size * 1e-4f};
                break;
            default:
                break;
        }
        points.insert(points.end(), {a, b, c});
        polygons.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    return BuildCollisionMesh(std::move(points), polygons, "mixed");
}

// A triangle may be passed over unformed only when its crossing box (as the
// overlap test widens it) is apart from the region: a region touching that
// box on any side, or overlapping it a little, is never shown apart, near the
// origin and far from it. Regions well clear of the box are, for most
// triangles. An outer box, where one is given, holds the crossing box; every
// fifth pose has a matrix that is no rotation (the shape's limits do not
// apply to it).
TEST(PoseTriangles, ARegionTheCrossingBoxMeetsIsNeverShownApart) {
    testing::Inputs in(0x0b0c5);
    constexpr float kAll = std::numeric_limits<float>::infinity();
    int clear_shown = 0, bounded = 0, outer_given = 0;
    for (int k = 0; k < 60; ++k) {
        const float far = k % 3 == 0 ? 0.0f : (k % 3 == 1 ? 30000.0f : 1.5e6f);
        const CollisionShape shape = MixedTriangles(in, in.NextFloat(0.01f, 8));
        BodyState state = Posed({far + in.NextFloat(-5, 5), -far, far * 0.25f},
                                {in.NextFloat(-3, 3), in.NextFloat(-3, 3), in.NextFloat(-3, 3)});
        if (k % 5 == 4) state.orientation.m01 += 0.5;
        PoseTriangles pose;
        pose.Reset(state, shape);
        PoseTriangles formed;
        formed.Reset(state, shape);
        const double widen = k % 2 == 0 ? 0.0 : in.Next(0, 0.1);
        for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) {
            const Bounds box = PoseTriangles::Widened(formed.At(i).box, widen);
            const bool unbounded = std::isinf(box.max.x);
            bounded += unbounded ? 0 : 1;
            if (Bounds outer; pose.OuterBox(i, widen, outer)) {
                ++outer_given;
                EXPECT_FALSE(unbounded) << "case " << k << " triangle " << i;
                EXPECT_TRUE(outer.min.x <= box.min.x && outer.min.y <= box.min.y && outer.min.z <= box.min.z &&
                            outer.max.x >= box.max.x && outer.max.y >= box.max.y && outer.max.z >= box.max.z)
                    << "case " << k << " triangle " << i;
            }
            for (int axis = 0; axis < 3; ++axis) {
                for (const bool above : {false, true}) {
                    auto side = [&](Vec3& v) -> float& { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
                    auto edge = [&](Vec3 v) { return side(v); };
                    for (const float gap : {0.0f, -1e-3f, 1.0f}) {
                        Bounds region = box;
                        if (above) {
                            side(region.min) = edge(box.max) + gap;
                            side(region.max) = side(region.min) + 1.0f;
                        } else {
                            side(region.max) = edge(box.min) - gap;
                            side(region.min) = side(region.max) - 1.0f;
                        }
                        const bool shown = pose.ShownApart(i, region, widen);
                        if (gap <= 0.0f || unbounded) {
                            EXPECT_FALSE(shown) << "case " << k << " triangle " << i << " gap " << gap;
                        } else if (far < 1e6f) {
                            clear_shown += shown ? 1 : 0;
                        }
                    }
                }
            }
            EXPECT_FALSE(pose.Formed(i));
        }
        EXPECT_FALSE(pose.ShownApart(0, {{-kAll, -kAll, -kAll}, {kAll, kAll, kAll}}, widen));
    }
    EXPECT_GT(bounded, 2000);
    EXPECT_GT(clear_shown, 6000);
    EXPECT_GT(outer_given, 1500);
}

// The limits worked out by hand: min(l/256, 0.1·A/(n1 + n2)) with l the
// shortest edge, n1 and n2 the edges from the first corner, A twice the
// area, taken a little lower; none for a longest edge above 2^16.5 times the
// shortest, an angle at the first corner with sine below 2^-18, or a point.
TEST(PoseTriangles, TheShapesLimitsForBoundedCrossingBoxes) {
    struct Case {
        Vec3 p1, p2;  // the first corner is the origin
        double limit;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 1.0 / 256},                      // A = 1, n1 + n2 = 2: 0.05 is larger
        {{1, 0, 0}, {0, 0.001f, 0}, 0.001f / 256.0},            // short edge: l/256
        {{1, 0, 0}, {0.5f, 0x1p-16f, 0}, 0.1 * 0x1p-16 / 1.5},  // flat: 0.1·A/(n1 + n2)
        {{1, 0, 0}, {0.5f, 0x1p-21f, 0}, -1},                   // sine 2^-20
        {{0x1p-17f, 0, 0}, {0, 1, 0}, -1},                      // longest 2^17 times the shortest
        {{0x1p-16f, 0, 0}, {0, 1, 0}, 0x1p-16 / 256},           // 2^16
        {{1, 1, 1}, {2, 2, 2}, -1},                             // a line
        {{0, 0, 0}, {0, 0, 0}, -1},                             // a point
    };
    for (const Case& c : cases) {
        CollisionShape shape;
        shape.vertices = {{0, 0, 0}, c.p1, c.p2, {3, 4, 0}};
        shape.triangles = {{0, 1, 2}};
        const BoundedCrossingLimits limits = BoundedCrossingLimitsOf(shape);
        ASSERT_EQ(limits.rounding.size(), 1u);
        if (c.limit < 0) {
            EXPECT_EQ(limits.rounding[0], -1.0f) << c.p1.x << " " << c.p2.y;
        } else {
            EXPECT_LE(limits.rounding[0], c.limit);
            EXPECT_GE(limits.rounding[0], c.limit * (1 - 0x1p-18));
        }
        EXPECT_GE(limits.vertex_reach, 5.0f);
        EXPECT_LE(limits.vertex_reach, 5.0f * (1 + 0x1p-18f));
        EXPECT_EQ(limits.vertex_count, 4u);
    }
}

// When the corners of b lie further from a's plane than both triangles reach
// off their own planes, plus the margin, all on one side, the edge test of
// b through a says so, and no edge of a then crosses b; the pair test that
// passes over such pairs, either way round, finds what the two edge tests
// find. b is placed over a
// at heights around that clearance (some crossing, some straddling, some
// clear) or within rounding of a's plane, tilted and turned, near the origin
// and far from it.
TEST(PoseTriangles, ATriangleClearOfAPlaneIsNotCrossedByItsEdges) {
    testing::Inputs in(0xc1ea5);
    int clear = 0, crossed = 0;
    for (int k = 0; k < 8000; ++k) {
        const float far = k % 2 == 0 ? 0.0f : 30000.0f;
        const float size = in.NextFloat(0.05f, 6);
        auto corner = [&] {
            return Vec3{far + in.NextFloat(-size, size), in.NextFloat(-size, size), in.NextFloat(-size, size)};
        };
        const Vec3 a0 = corner(), a1 = corner(), a2 = corner();
        CollisionShape shape_a = BuildCollisionMesh({a0, a1, a2}, {{0, 1, 2}}, "a");
        PoseTriangles pose_a;
        pose_a.Reset(Posed({}), shape_a);
        const PoseTriangles::Triangle& a = pose_a.At(0);
        if (a.plane.normal == Vec3{}) continue;
        // b's corners over points of a, at heights around the clearance.
        // Every fourth b lies within rounding of a's plane: its edges and a's
        // may cross by rounding alone.
        const float scale = k % 4 == 3 ? size * 1e-6f : static_cast<float>(pose_a.Margin()) * 2.0f;
        std::vector<Vec3> b_corners;
        for (int c = 0; c < 3; ++c) {
            const float u = in.NextFloat(-0.3f, 1.0f), v = in.NextFloat(-0.3f, 1.0f - u);
            const Vec3 over = a0 + (a1 - a0) * u + (a2 - a0) * v;
            const float height = (k % 3 == 1 ? -1.0f : 1.0f) * in.NextFloat(-0.5f, 3.0f) * scale;
            b_corners.push_back(over + a.plane.normal * height);
        }
        CollisionShape shape_b = BuildCollisionMesh(std::move(b_corners), {{0, 1, 2}}, "b");
        PoseTriangles pose_b;
        pose_b.Reset(Posed({}), shape_b);
        const PoseTriangles::Triangle& b = pose_b.At(0);
        const double margin = std::max(pose_a.Margin(), pose_b.Margin());
        const Bounds box_a = PoseTriangles::Widened(a.box, margin - pose_a.Margin());
        bool is_clear = true;
        const double clearance = 1.01 * (a.beyond + b.beyond) + margin;
        const bool first = AnyEdgeCrossing(b.plane, a.plane, box_a, clearance, is_clear);
        EXPECT_EQ(first, AnyEdgeCrossing(b.plane, a.plane, box_a)) << "case " << k;
        // Both ways at once, and with the roles swapped (then a's corners are
        // the ones near or clear of b's plane): as each way alone finds.
        const Bounds box_b = PoseTriangles::Widened(b.box, margin - pose_b.Margin());
        const bool either = first || AnyEdgeCrossing(a.plane, b.plane, box_b);
        EXPECT_EQ(AnyPairCrossing(a.plane, box_a, b.plane, box_b, clearance), either) << "case " << k;
        EXPECT_EQ(AnyPairCrossing(b.plane, box_b, a.plane, box_a, clearance), either) << "case " << k;
        if (is_clear) {
            ++clear;
            EXPECT_FALSE(first) << "case " << k;
            EXPECT_FALSE(FirstEdgeCrossing(a.plane, b.plane)) << "case " << k;
        } else if (FirstEdgeCrossing(a.plane, b.plane)) {
            ++crossed;
        }
    }
    EXPECT_GT(clear, 1500);
    EXPECT_GT(crossed, 500);
}

}  // namespace
}  // namespace quarrix::physics
