#include "physics/jump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "physics/contact_fixtures.h"

namespace quarrix::physics {
namespace {

using testing::Posed;

// A diamond of jets around (0, 0, -1): each lever to the centre lies on one
// axis, so the inertia about it is one principal inertia.
constexpr Vec3 kJumpJets[4] = {{2, 0, -1}, {0, 1, -1}, {0, -1, -1}, {-2, 0, -1}};

struct Jumper {
    BodyState state = Posed({5, 6, 7});
    HoverState hover;
    VehicleParameters parameters;
    bool active = false;
    float fuel = 10000.0f;
    std::vector<Event> events;

    Jumper() {
        state.mass_properties.mass = 2.0f;
        state.mass_properties.inertia_x = 4.0f;
        state.mass_properties.inertia_y = 8.0f;
        state.mass_properties.inertia_z = 16.0f;
        hover.hover_height = 2.0;
        hover.mean_normal = {0, 0, 1};
        for (std::size_t i = 0; i < 4; ++i) {
            hover.jet_positions[i] = kJumpJets[i];
            hover.jet_directions[i] = {0, 0, -1};
            hover.grounded[i] = true;
            hover.clearance[i] = 0.5;  // share 0.75 each
        }
        parameters.tuning.jump_velocity = 200.0;
        parameters.tuning.jump_fuel_cost = 6000.0;
    }

    bool Press(bool pressed = true) {
        return ApplyJump(state, hover, parameters, pressed, 77, active, fuel, 9, 3, 40, events);
    }
};

TEST(Jump, FourJetsLiftStraightUpAndPay) {
    Jumper j;
    ASSERT_TRUE(j.Press());
    // K = 2 × 200 = 400 shared equally: four impulses of 100, each 50 in
    // velocity; the spins of opposite jets cancel exactly.
    EXPECT_EQ(j.state.velocity, (Vec3{0, 0, 200}));
    EXPECT_EQ(j.state.spin, (Vec3{0, 0, 0}));
    EXPECT_EQ(j.fuel, 4000.0f);
    EXPECT_TRUE(j.active);
    ASSERT_EQ(j.events.size(), 1u);
    const Event& e = j.events[0];
    EXPECT_EQ(e.type, event_type::kJump);
    EXPECT_EQ(e.tick, 3u);
    EXPECT_EQ(e.body, 9u);
    EXPECT_EQ(e.value, 40);
    EXPECT_EQ(e.feature, 4);
    EXPECT_EQ(e.point, (Vec3{5, 6, 7}));
    EXPECT_EQ(e.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(e.value_vector, (Vec3{0, 0, 200}));
    EXPECT_EQ(e.scalar0, 6000.0);
    EXPECT_EQ(e.scalar1, 77.0);

    // Still in the band: pressing again does nothing.
    EXPECT_FALSE(j.Press());
    EXPECT_EQ(j.fuel, 4000.0f);
    EXPECT_EQ(j.events.size(), 1u);
    // Releasing the key does not end the jump either; leaving the band does.
    EXPECT_FALSE(j.Press(false));
    EXPECT_TRUE(j.active);
    j.hover.clearance = {2.0, 2.0, 3.0, 5000.0};
    EXPECT_FALSE(j.Press(false));
    EXPECT_FALSE(j.active);
}

TEST(Jump, TwoJetsInTheBandTakeTheWholeKickAndTurnTheHull) {
    Jumper j;
    // Jet 0 (front) at share 0.75, jet 1 (left) at 0.25; jets 2 and 3 out.
    j.hover.clearance = {0.5, 1.5, 2.0, 1.0};
    j.hover.grounded[3] = false;
    ASSERT_TRUE(j.Press());
    // Impulses 300 at (2, 0, 0) and 100 at (0, 1, 0) from the centre.
    // Velocity: 150 + 50 up. Levers r × (0, 0, 1): (0, -2, 0) about y with
    // inertia 8 gives -2 × 300 / 8 = -75; (1, 0, 0) about x with inertia 4
    // gives 100 / 4 = 25.
    EXPECT_EQ(j.state.velocity, (Vec3{0, 0, 200}));
    EXPECT_EQ(j.state.spin, (Vec3{25, -75, 0}));
    EXPECT_EQ(j.events.at(0).feature, 2);
}

TEST(Jump, RefusedJumps) {
    struct Case {
        const char* name;
        float fuel;
        double jump_velocity;
        float mass;
        std::array<double, 4> clearance;
        bool active;
        bool expect_jump;
        bool expect_active;
        float expect_fuel;
    };
    const float just_below = std::nextafter(6000.0f, 0.0f);
    const std::array<double, 4> near{0.5, 0.5, 0.5, 0.5};
    const Case cases[] = {
        {"exactly the cost", 6000.0f, 200.0, 2.0f, near, false, true, true, 0.0f},
        {"just below the cost", just_below, 200.0, 2.0f, near, false, false, false, just_below},
        {"no jump velocity (the Scout set)", 10000.0f, 0.0, 2.0f, near, false, false, false, 10000.0f},
        {"no mass", 10000.0f, 200.0, 0.0f, near, false, false, false, 10000.0f},
        {"all jets at the hover height", 10000.0f, 200.0, 2.0f, {2.0, 2.0, 2.0, 2.0}, true, false, false, 10000.0f},
        {"already active", 10000.0f, 200.0, 2.0f, near, true, false, true, 10000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jumper j;
        j.fuel = c.fuel;
        j.parameters.tuning.jump_velocity = c.jump_velocity;
        j.state.mass_properties.mass = c.mass;
        j.hover.clearance = c.clearance;
        j.active = c.active;
        const BodyState before = j.state;
        EXPECT_EQ(j.Press(), c.expect_jump);
        EXPECT_EQ(j.active, c.expect_active);
        EXPECT_EQ(j.fuel, c.expect_fuel);
        EXPECT_EQ(j.events.size(), c.expect_jump ? 1u : 0u);
        if (!c.expect_jump) {
            EXPECT_EQ(j.state, before);
        }
    }
}

}  // namespace
}  // namespace quarrix::physics
