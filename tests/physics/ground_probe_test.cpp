#include "physics/ground_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/contact_fixtures.h"
#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

using testing::BoxShape;
using testing::FlatTerrain;
using testing::Posed;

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

}  // namespace
}  // namespace quarrix::physics
