#include "physics/overlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/pair_contacts.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::FlatTerrain;
using testing::Posed;

// A box whose faces' diagonals keep clear of the +x ray from its position,
// so a point at its position counts one crossing.
CollisionShape OffCentreBox() {
    return BoxShape({-3, -2, -1.5f}, {3, 5, 2}, "hull");
}

CollisionShape SmallCube() {
    return BoxShape({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, "crate");
}

TEST(Overlap, ContainmentGivesASeparationContact) {
    const CollisionShape hull = OffCentreBox();
    const CollisionShape crate = SmallCube();
    const BodyState inside = Posed({1.5f, 0, 0});
    ContactPoint probe;
    ASSERT_FALSE(FindPairContact(inside, crate, Posed({}), hull, probe));
    EXPECT_TRUE(ShapesIntersect(inside, crate, Posed({}), hull));
    EXPECT_TRUE(ShapesIntersect(Posed({}), hull, inside, crate));

    ContactPoint contact;
    ASSERT_TRUE(FindPairOverlap(inside, crate, Posed({}), hull, contact));
    EXPECT_EQ(contact.point, (Vec3{0.75f, 0, 0}));
    EXPECT_EQ(contact.normal, (Vec3{1, 0, 0}));
    EXPECT_EQ(contact.normal_alt, (Vec3{1, 0, 0}));
    EXPECT_EQ(contact.normal_first, (Vec3{-1, 0, 0}));
    EXPECT_EQ(contact.feature_first, -1);
    EXPECT_EQ(contact.feature_second, -1);

    // At the same position the separation normal is straight up.
    ContactPoint same;
    ASSERT_TRUE(FindPairOverlap(Posed({}), crate, Posed({}), hull, same));
    EXPECT_EQ(same.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(same.point, (Vec3{0, 0, 0}));

    // Outside and apart: nothing.
    ContactPoint none;
    EXPECT_FALSE(FindPairOverlap(Posed({10, 0, 0}), crate, Posed({}), hull, none));
    EXPECT_EQ(none, ContactPoint{});
    // A shape without vertices overlaps nothing.
    EXPECT_FALSE(ShapesIntersect(Posed({}), CollisionShape{}, Posed({}), hull));
}

// B's test against A takes whether the meshes cross from A's test against B
// (the same either way round), but asks its own origin test: with equal
// bounding radii the second body's origin is the one tested, so a crate held
// inside a hull of the same radius overlaps it one way round only.
TEST(Overlap, TheCrossingFoundOneWayRoundServesTheOtherButNotTheOriginTest) {
    const CollisionShape hull = OffCentreBox();
    CollisionShape crate = SmallCube();
    crate.radius = hull.BoundingRadius();
    struct Case {
        Vec3 crate_at;
        bool hull_first, crate_first;
    };
    for (const Case c : {Case{{1.5f, 0, 0}, true, false}, Case{{3, 0, 0}, true, true}, Case{{9, 0, 0}, false, false}}) {
        SCOPED_TRACE(c.crate_at.x);
        const BodyState h = Posed({}), k = Posed(c.crate_at);
        PoseTriangleCache hull_cache, crate_cache;
        EXPECT_EQ(ShapesIntersect(h, hull, k, crate, &hull_cache, &crate_cache), c.hull_first);
        EXPECT_EQ(ShapesIntersect(k, crate, h, hull, &crate_cache, &hull_cache), c.crate_first);
        EXPECT_EQ(ShapesIntersect(k, crate, h, hull), c.crate_first);
    }
}

TEST(Overlap, OriginInsideShapeIgnoresTheRotation) {
    // A long box rotated a quarter turn about z: it covers x in [-1, 1] and
    // y in [-3, 3]. The point 2 along x lies outside it, but the test sees the
    // box as unrotated, where x reaches 3.
    const CollisionShape bar = BoxShape({-3, -1, -1}, {3, 1, 1}, "bar");
    BodyState turned = Posed({10, 20, 0});
    turned.orientation = Mat3{0, -1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(OriginInsideShape({12, 20, 0.25f}, turned, bar));
    EXPECT_FALSE(OriginInsideShape({10, 22, 0.25f}, turned, bar));
    EXPECT_FALSE(OriginInsideShape({14, 20, 0.25f}, turned, bar));
    // Without a triangle tree every triangle is counted, with the same answer.
    CollisionShape no_tree = bar;
    no_tree.bvh_nodes.clear();
    EXPECT_TRUE(OriginInsideShape({12, 20, 0.25f}, turned, no_tree));
    EXPECT_FALSE(OriginInsideShape({14, 20, 0.25f}, turned, no_tree));
}

// Distances of the push loops: 1, then ×1.2 per step, back to 200 once past
// 1000 (the body loop in float, the terrain loop in double).
float BodyPushDistance(int move) {
    float g = 1.0f;
    for (int k = 1; k < move; ++k) g = g > 1000.0f ? 200.0f : g * 1.2f;
    return g;
}

double TerrainPushDistance(int move) {
    double m = 1.0;
    for (int k = 1; k < move; ++k) {
        m *= 1.2;
        if (m > 1000.0) m = 200.0;
    }
    return m;
}

TEST(Overlap, PushOutOfBodyGrowsTheDistanceUntilFree) {
    const CollisionShape hull = OffCentreBox();
    const CollisionShape crate = SmallCube();
    const Terrain ground = FlatTerrain(3, 3, 100.0f, -50.0f);
    ContactPoint trigger;
    const TransientBody b{9, Posed({}), &hull};

    // Not touching, above the ground: unchanged.
    BodyState apart = Posed({10, 0, 0});
    PushOutOfBody(apart, crate, b, trigger, true, &ground);
    EXPECT_EQ(apart.position, (Vec3{10, 0, 0}));

    // Inside at x = 0.25, pushed along +x: after the 8th move (distance 1.2^7)
    // the crate has passed the hull's face x = 3.
    BodyState a = Posed({0.25f, 0, 0});
    PushOutOfBody(a, crate, b, trigger, true, &ground);
    EXPECT_EQ(a.position, (Vec3{0.25f + BodyPushDistance(8), 0, 0}));

    // Without the overlap test the containment is not seen: the crate stays.
    BodyState contained = Posed({0.25f, 0, 0});
    PushOutOfBody(contained, crate, b, trigger, false, &ground);
    EXPECT_EQ(contained.position, (Vec3{0.25f, 0, 0}));

    // No shape for B: nothing happens.
    BodyState shapeless = Posed({0.25f, 0, 0});
    PushOutOfBody(shapeless, crate, TransientBody{9, Posed({}), nullptr}, trigger, true, &ground);
    EXPECT_EQ(shapeless.position, (Vec3{0.25f, 0, 0}));
}

TEST(Overlap, PushOutOfBodyTurnsUpWhileTheGroundIsTouched) {
    const Terrain ground = FlatTerrain(3, 3, 100.0f, 0.0f);
    const CollisionShape hull = OffCentreBox();
    const CollisionShape crate = SmallCube();
    const TransientBody far{9, Posed({36, 100, 0.4f}), &hull};  // away along -x, not touching
    ContactPoint trigger;

    // Dipping 0.1 into the ground: one touching step blends the direction
    // 10% toward straight up, and that move clears the ground.
    BodyState dipping = Posed({100, 100, 0.4f});
    PushOutOfBody(dipping, crate, far, trigger, true, &ground);
    const float f = 1.0f - 0.1f;
    const Vec3 mix{f, 0.0f, 1.0f - f};
    const float length = std::sqrt(mix.x * mix.x + mix.z * mix.z);
    const Vec3 direction = mix * (1.0f / length);
    EXPECT_EQ(dipping.position, (Vec3{100, 100, 0.4f} + direction));

    // Buried 20 deep: from the 11th touching step on the direction is
    // straight up; the 18th move (distance 1.2^17) clears the ground.
    BodyState buried = Posed({100, 100, -20});
    PushOutOfBody(buried, crate, TransientBody{9, Posed({36, 100, -20}), &hull}, trigger, true, &ground);
    EXPECT_EQ(buried.position, (Vec3{100, 100, -20 + BodyPushDistance(18)}));
}

TEST(Overlap, PushOutOfTerrainTurnsTowardStraightUp) {
    const Terrain ground = FlatTerrain(3, 3, 1000.0f, 0.0f);
    ContactPoint trigger;
    trigger.point = {999, 1000, 0};  // the push starts along +x

    // Above the ground: unchanged.
    const CollisionShape crate = SmallCube();
    BodyState clear = Posed({1000, 1000, 3});
    PushOutOfTerrain(clear, crate, ground, trigger);
    EXPECT_EQ(clear.position, (Vec3{1000, 1000, 3}));

    struct Case {
        float half_height;
        int moves;  // the last one is straight up
    };
    // A pole of height 200 is clear once its centre rises above 100: the 27th
    // move (1.2^26). A pole that never gets clear stops after 128 moves.
    for (const Case c : {Case{100.0f, 27}, Case{1e5f, 128}}) {
        SCOPED_TRACE(c.moves);
        const CollisionShape pole = BoxShape({-0.5f, -0.5f, -c.half_height}, {0.5f, 0.5f, c.half_height}, "pole");
        BodyState a = Posed({1000, 1000, 0});
        PushOutOfTerrain(a, pole, ground, trigger);
        EXPECT_EQ(a.position, (Vec3{1000, 1000, static_cast<float>(TerrainPushDistance(c.moves))}));
    }
}

// A random closed-looking mesh of many triangles, slivers among them
// (vertices nearly on a line, nearly repeated); without a tree,
// ShapesIntersect tries every triangle against every triangle.
CollisionShape RandomMesh(testing::Inputs& in, int vertices, float size, bool tree) {
    std::vector<Vec3> points;
    for (int k = 0; k < vertices; ++k) {
        if (k >= 3 && k % 5 == 0) {  // on the line of two earlier ones, or next to one
            const Vec3 a = points[static_cast<std::size_t>(k - 1)], b = points[static_cast<std::size_t>(k - 3)];
            const float t = k % 10 == 0 ? in.NextFloat(0, 1) : 1e-6f;
            points.push_back(a + (b - a) * t);
        } else {
            points.push_back({in.NextFloat(-size, size), in.NextFloat(-size, size), in.NextFloat(-size, size)});
        }
    }
    std::vector<std::vector<std::uint32_t>> polygons;
    for (int k = 0; k < vertices * 2; ++k) {
        auto pick = [&] { return static_cast<std::uint32_t>(in.NextFloat(0, static_cast<float>(vertices) - 0.5f)); };
        polygons.push_back({pick(), pick(), pick()});
    }
    CollisionShape shape = BuildCollisionMesh(std::move(points), polygons, "random");
    if (!tree) shape.bvh_nodes.clear();
    return shape;
}

// The crossing part of ShapesIntersect against every pair of triangles tried
// both ways, with nothing passed over.
bool AnyPairCrosses(const BodyState& a, const CollisionShape& shape_a, const BodyState& b,
                    const CollisionShape& shape_b) {
    auto world = [](const BodyState& s, const CollisionShape& shape) {
        const std::vector<Vec3> v = ShapeWorldVertices(s, shape);
        std::vector<TrianglePlane> triangles;
        for (std::uint32_t i = 0; i < shape.triangles.size(); ++i) {
            const TriangleIndices& t = shape.triangles[i];
            triangles.push_back(MakeTrianglePlane(v[t[0]], v[t[1]], v[t[2]], i));
        }
        return triangles;
    };
    for (const TrianglePlane& ta : world(a, shape_a)) {
        for (const TrianglePlane& tb : world(b, shape_b)) {
            if (FirstEdgeCrossing(tb, ta) || FirstEdgeCrossing(ta, tb)) return true;
        }
    }
    return false;
}

// The triangle pairs that cannot cross are passed over without changing an
// answer: random meshes with slivers (half with their trees), posed near
// each other close to the origin and 30 km from it, against every pair
// tried. The world triangles and answers kept for a pose give the same
// answers: formed by the first test, kept through a test of another pose of
// A, used again, and not taken for another pose of B.
TEST(Overlap, CrossingTestPassesOverOnlyPairsThatCannotCross) {
    testing::Inputs in(0x5117);
    int crossing = 0, clear = 0;
    for (int k = 0; k < 300; ++k) {
        const CollisionShape a_shape = RandomMesh(in, 24, in.NextFloat(0.5f, 4), k % 2 == 1);
        const CollisionShape b_shape = RandomMesh(in, 24, in.NextFloat(0.5f, 4), k % 2 == 1);
        const float far = k % 3 == 0 ? 30000.0f : 0.0f;
        const BodyState a =
            Posed({far + in.NextFloat(-1, 1), far, 0}, {in.NextFloat(-3, 3), in.NextFloat(-3, 3), in.NextFloat(-3, 3)});
        const BodyState b = Posed({far + in.NextFloat(-6, 6), far + in.NextFloat(-6, 6), in.NextFloat(-6, 6)},
                                  {in.NextFloat(-3, 3), in.NextFloat(-3, 3), in.NextFloat(-3, 3)});
        const bool expected = ShapeBoundsOverlap(a, a_shape, b, b_shape) && AnyPairCrosses(a, a_shape, b, b_shape);
        (expected ? crossing : clear) += 1;
        if (expected) {
            EXPECT_TRUE(ShapesIntersect(a, a_shape, b, b_shape)) << "case " << k;
        } else {
            const bool contained = b_shape.BoundingRadius() > a_shape.BoundingRadius()
                                       ? OriginInsideShape(a.position, b, b_shape)
                                       : OriginInsideShape(b.position, a, a_shape);
            EXPECT_EQ(ShapesIntersect(a, a_shape, b, b_shape), contained && ShapeBoundsOverlap(a, a_shape, b, b_shape))
                << "case " << k;
        }
        const bool answer = ShapesIntersect(a, a_shape, b, b_shape);
        PoseTriangleCache cache_a, cache_b;
        EXPECT_EQ(ShapesIntersect(a, a_shape, b, b_shape, &cache_a, &cache_b), answer) << "case " << k;
        const BodyState a_moved = Posed(a.position + Vec3{in.NextFloat(-2, 2), 0, 0}, {0, 0, in.NextFloat(-3, 3)});
        EXPECT_EQ(ShapesIntersect(a_moved, a_shape, b, b_shape, &cache_a, &cache_b),
                  ShapesIntersect(a_moved, a_shape, b, b_shape))
            << "case " << k;
        EXPECT_EQ(ShapesIntersect(a, a_shape, b, b_shape, &cache_a, &cache_b), answer) << "case " << k;
        // B's test against A, after A's test against B, answers as it does alone.
        PoseTriangleCache mirror_a, mirror_b;
        EXPECT_EQ(ShapesIntersect(a, a_shape, b, b_shape, &mirror_a, &mirror_b), answer) << "case " << k;
        EXPECT_EQ(ShapesIntersect(b, b_shape, a, a_shape, &mirror_b, &mirror_a),
                  ShapesIntersect(b, b_shape, a, a_shape))
            << "case " << k;
        // The kept answers hold for both poses: a new pose of B is tested afresh.
        const BodyState b_moved = Posed(b.position + Vec3{0, in.NextFloat(-2, 2), 0}, {in.NextFloat(-3, 3), 0, 0});
        EXPECT_EQ(ShapesIntersect(a, a_shape, b_moved, b_shape, &cache_a, &cache_b),
                  ShapesIntersect(a, a_shape, b_moved, b_shape))
            << "case " << k;
        EXPECT_EQ(ShapesIntersect(b_moved, b_shape, a, a_shape, &mirror_b, &mirror_a),
                  ShapesIntersect(b_moved, b_shape, a, a_shape))
            << "case " << k;
    }
    EXPECT_GT(crossing, 50);
    EXPECT_GT(clear, 50);
}

}  // namespace
}  // namespace quarrix::physics
