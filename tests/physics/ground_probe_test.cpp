#include "physics/ground_probe.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>

#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::BspBox;
using testing::FlatTerrain;
using testing::Posed;
using testing::UnitCube;

// A flat double pyramid over a square rim whose corners lie on the axes at
// distance `a`, its bounding radius: a jet over a rim corner is on the
// bounding circle and on the shape.
CollisionShape Diamond(float a) {
    return BuildCollisionMesh({{a, 0, 0}, {0, a, 0}, {-a, 0, 0}, {0, -a, 0}, {0, 0, 0.3f * a}, {0, 0, -0.3f * a}},
                              {{4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}, {5, 1, 0}, {5, 2, 1}, {5, 3, 2}, {5, 0, 3}},
                              "diamond");
}

// A body with the four jets of a tank at (±2, ±1.5, -0.5) in its frame.
Body Hovercraft(const Vec3& position) {
    Body body;
    body.state = Posed(position);
    const Vec3 jets[4] = {{2, -1.5f, -0.5f}, {2, 1.5f, -0.5f}, {-2, -1.5f, -0.5f}, {-2, 1.5f, -0.5f}};
    for (std::size_t k = 0; k < 4; ++k) {
        body.hover.jet_positions[k] = jets[k];
        body.hover.jet_directions[k] = {0, 0, -1};
    }
    return body;
}

TEST(GroundProbe, OverPlainTerrainEveryJetIsGrounded) {
    const Terrain ground = FlatTerrain(3, 3, 10.0f, 1.0f);
    Body body = Hovercraft({10, 10, 3});
    body.state.velocity = {3, 4, -7};
    std::vector<Event> events;
    ProbeSupportJets(body.hover, body, ground, {}, 5, 12, 40, events);
    const HoverState& h = body.hover;
    EXPECT_EQ(h.speed, 5.0f);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(h.grounded[k]);
        EXPECT_EQ(h.clearance[k], 1.5);  // jets at 2.5, ground at 1
        EXPECT_EQ(h.support_id[k], 0u);
        EXPECT_EQ(h.ground_point[k].z, 1.0f);
        EXPECT_EQ(h.ground_normal[k], (Vec3{0, 0, 1}));
        EXPECT_EQ(h.force_directions[k], (Vec3{0, 0, -1}));
    }
    EXPECT_EQ(h.jet_points[0], (Vec3{12, 8.5f, 2.5f}));
    EXPECT_EQ(h.mean_normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(h.slope, (std::array<float, 4>{0, 0, 0, 0}));
    ASSERT_EQ(events.size(), 4u);
    const Event& e = events[3];
    EXPECT_EQ(e.type, event_type::kJetGround);
    EXPECT_EQ(e.tick, 12u);
    EXPECT_EQ(e.body, 5u);
    EXPECT_EQ(e.value, 40);
    EXPECT_EQ(e.feature, 3);
    EXPECT_EQ(e.point, (Vec3{8, 11.5f, 2.5f}));
    EXPECT_EQ(e.value_vector, (Vec3{8, 11.5f, 1}));
    EXPECT_EQ(e.scalar0, 1.5);
    EXPECT_EQ(e.scalar1, static_cast<double>(ground.Sample(8, 11.5f).triangle));
    EXPECT_EQ(e.secondary, -1);

    // Without a valid terrain no jet has ground.
    ProbeSupportJets(body.hover, body, Terrain{}, {}, 5, 12, 40, events);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FALSE(h.grounded[k]);
        EXPECT_EQ(h.clearance[k], 5000.0);
    }
    EXPECT_EQ(h.mean_normal, (Vec3{0, 0, 1}));
}

TEST(GroundProbe, AJetOverACrateStandsOnTheCrate) {
    const Terrain ground = FlatTerrain(3, 3, 10.0f, 0.0f);
    // A crate 2 high under jet 0 only: its bounding circle (radius √3)
    // holds jet 0's x and y but not the others'.
    const CollisionShape crate = BoxShape({-1, -1, -1}, {1, 1, 1}, "crate");
    ShapeWorldCache cache;
    cache.mesh_min = crate.min;
    cache.mesh_max = crate.max;
    cache.mesh_usable = true;
    cache.smallest_altitude = 1.0;
    std::vector<ColliderSnapshot> colliders = {{9, Posed({12, 8.5f, 1}), &crate, &cache},
                                               {5, Posed({10, 10, 3}), &crate, nullptr}};  // the body itself
    Body body = Hovercraft({10, 10, 3});
    colliders[0].state.velocity = {1, 0, 0};
    std::vector<Event> events;
    ProbeSupportJets(body.hover, body, ground, colliders, 5, 1, 40, events);
    const HoverState& h = body.hover;
    EXPECT_EQ(h.support_id[0], 9u);
    EXPECT_EQ(h.ground_point[0], (Vec3{12, 8.5f, 2}));
    EXPECT_EQ(h.clearance[0], 0.5);
    EXPECT_EQ(h.support_velocity[0], (Vec3{1, 0, 0}));
    EXPECT_EQ(events[0].secondary, 9);
    EXPECT_EQ(events[0].scalar1, -1.0);
    for (std::size_t k = 1; k < 4; ++k) EXPECT_EQ(h.support_id[k], 0u) << k;
}

TEST(GroundProbe, SlopeBetweenJetPairs) {
    HoverState h;
    h.grounded = {true, false, true, false};
    h.ground_point[0] = {2, 0, 1};
    h.ground_point[2] = {0, 0, 0};
    // A drop of 1 over a distance of √5.
    EXPECT_EQ(JetPairSlope(h, 0, 2), static_cast<float>(Asin(static_cast<float>(1.0f / std::sqrt(5.0f)))));
    EXPECT_EQ(JetPairSlope(h, 2, 0), -JetPairSlope(h, 0, 2));
    EXPECT_EQ(JetPairSlope(h, 0, 1), 0.0f);  // jet 1 has no ground
    h.ground_point[2] = h.ground_point[0];
    EXPECT_EQ(JetPairSlope(h, 0, 2), 0.0f);  // no distance
}

TEST(GroundProbe, ProbeBodyBelowEdgeCases) {
    // A wedge: a sloped top triangle, a vertical one, and a flat one at 0.5.
    const CollisionShape shape = BuildCollisionMesh(
        {{0, 0, 0}, {4, 0, 2}, {0, 4, 0}, {0, 0, -1}, {4, 0, -1}, {6, 6, 0.5f}, {8, 6, 0.5f}, {6, 8, 0.5f}},
        {{0, 1, 2}, {0, 3, 4, 1}, {5, 6, 7}}, "wedge");
    const ColliderSnapshot entry{3, Posed({}), &shape, nullptr};
    struct Case {
        const char* name;
        Vec3 point;
        bool hit;
        float height;
    };
    const Case cases[] = {
        {"over the slope", {2, 1, 10}, true, 1.0f},
        {"over the slope's vertical edge", {0, 2, 10}, true, 0.0f},
        {"the plane 0.00005 above the point", {2, 1, 0.99995f}, true, 1.0f},
        {"the plane 0.001 above the point", {2, 1, 0.999f}, false, 0},
        {"beside every triangle", {-1, -1, 10}, false, 0},
        {"the flat top", {6.5f, 6.5f, 3}, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 ground, normal;
        EXPECT_EQ(ProbeBodyBelow(c.point, entry, ground, normal), c.hit);
        if (c.hit) {
            EXPECT_EQ(ground, (Vec3{c.point.x, c.point.y, c.height}));
            EXPECT_GT(normal.z, 0.0f);
        }
    }
}

// Every bit the probe writes: the hover state's per-jet and derived values
// and the events.
std::uint64_t ProbeBits(const HoverState& h, const std::vector<Event>& events) {
    testing::Hash hash;
    for (std::size_t k = 0; k < 4; ++k) {
        hash.Add(h.jet_points[k]), hash.Add(h.force_directions[k]), hash.Add(h.clearance[k]);
        hash.Add(h.ground_point[k]), hash.Add(h.ground_normal[k]), hash.Add(std::uint64_t{h.grounded[k]});
        hash.Add(h.support_id[k]), hash.Add(h.support_velocity[k]), hash.Add(h.slope[k]);
    }
    hash.Add(h.mean_normal), hash.Add(h.speed);
    for (const Event& e : events) {
        hash.Add(e.body), hash.Add(std::uint64_t(e.feature)), hash.Add(e.point), hash.Add(e.normal);
        hash.Add(e.value_vector), hash.Add(e.scalar0), hash.Add(e.scalar1), hash.Add(std::uint64_t(e.secondary));
    }
    return hash.value();
}

// A crowd of crates, boxes with partition trees, bodies without a shape and
// bodies off the finite range, many of them at the very edge of a jet's
// reach: the probe through the step's collider index finds the same ground,
// bit for bit, as the probe that walks the whole list.
TEST(GroundProbe, TheColliderIndexChangesNoResult) {
    const Terrain ground = FlatTerrain(12, 12, 10.0f, 0.0f);
    testing::Inputs in(0x9e0);
    std::deque<CollisionShape> shapes;
    std::deque<ShapeWorldCache> caches;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int on_bodies = 0;
    for (int round = 0; round < 60; ++round) {
        const Vec3 centre{in.NextFloat(30, 80), in.NextFloat(30, 80), in.NextFloat(1.5f, 3)};
        Body body = Hovercraft(centre);
        body.state = testing::Posed(centre, {in.NextFloat(-0.3f, 0.3f), in.NextFloat(-0.3f, 0.3f), in.NextFloat(0, 6)});
        std::vector<ColliderSnapshot> colliders;
        colliders.push_back({5, body.state, &UnitCube(), nullptr});  // the body itself
        for (std::uint64_t id = 10; id < 40; ++id) {
            const float h = in.NextFloat(0.3f, 2.0f);
            shapes.push_back(id % 3 == 0 ? BspBox({-h, -h, -h}, {h, h, 0.2f}) : Diamond(h));
            const CollisionShape& shape = shapes.back();
            ShapeWorldCache* cache = nullptr;
            if (id % 2 == 0) {
                cache = &caches.emplace_back();
                cache->mesh_min = shape.min;
                cache->mesh_max = shape.max;
                cache->mesh_usable = true;
                cache->smallest_altitude = 0.4;
            }
            // Most crates stand at a jet's reach: their circle's radius
            // (a few rounding steps in or out) beyond the jet that lies
            // furthest out along x or y, or in any direction from a jet.
            std::array<Vec3, 4> jets;
            for (std::size_t k = 0; k < 4; ++k) {
                jets[k] = body.state.orientation.Transform(body.hover.jet_positions[k]) + body.state.position;
            }
            const int side = static_cast<int>(in.Next(0, 5));  // +x, -x, +y, -y, any direction
            constexpr double kSideAngles[4] = {0.0, 3.141592653589793, 1.5707963267948966, 4.71238898038469};
            auto outward = [&](const Vec3& v) {
                const float c = side < 2 ? v.x : v.y;
                return side % 2 == 0 ? c : -c;
            };
            Vec3 at = jets[static_cast<std::size_t>(in.Next(0, 4))];
            if (side < 4) {
                for (const Vec3& jet : jets) {
                    if (outward(jet) > outward(at)) at = jet;
                }
            }
            const double angle = side < 4 ? kSideAngles[side] : in.Next(0, 6.283185307179586);
            const double r = shape.BoundingRadius() * (1.0 + 1e-4 * std::round(in.Next(-6, 6)));
            const double d = in.Next(0, 1) < 0.8 ? r : in.Next(0, 6);
            Vec3 p{static_cast<float>(at.x + d * std::cos(angle)), static_cast<float>(at.y + d * std::sin(angle)),
                   in.NextFloat(-1, 1)};
            if (side < 2) p.y = at.y;  // exactly beside the jet
            if (side == 2 || side == 3) p.x = at.x;
            if (id == 17) p.x = nan;
            if (id == 23) p.y = std::numeric_limits<float>::infinity();
            colliders.push_back({id, testing::Posed(p), id == 31 ? nullptr : &shape, cache});
        }
        const ColliderIndex index(colliders);
        Body walked = body, indexed = body;
        std::vector<Event> walked_events, indexed_events;
        ProbeSupportJets(walked.hover, walked, ground, colliders, 5, 3, 40, walked_events);
        ProbeSupportJets(indexed.hover, indexed, ground, colliders, 5, 3, 40, indexed_events, &index);
        ASSERT_EQ(ProbeBits(walked.hover, walked_events), ProbeBits(indexed.hover, indexed_events)) << round;
        for (const std::uint64_t support : walked.hover.support_id) on_bodies += support != 0;
    }
    EXPECT_GT(on_bodies, 40);
}

}  // namespace
}  // namespace quarrix::physics
