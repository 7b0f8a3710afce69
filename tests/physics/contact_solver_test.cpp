#include "physics/contact_solver.h"

#include <gtest/gtest.h>

#include "physics/contact_fixtures.h"
#include "physics/pair_contacts.h"

namespace quarrix::physics {
namespace {

using testing::Posed;

// A crate (unit kind 5) of mass m with the given velocity.
BodyState Crate(const Vec3& position, const Vec3& velocity, float mass = 1.0f, bool frozen = false) {
    BodyState s = Posed(position);
    s.velocity = velocity;
    s.mass_properties.mass = mass;
    s.frozen = frozen;
    s.acceleration = {0, 0, -160};
    s.angular_acceleration = {1, 2, 3};
    return s;
}

ContactPoint Contact(const Vec3& point, const Vec3& normal, const Vec3& normal_alt) {
    ContactPoint c;
    c.point = point;
    c.normal = normal;
    c.normal_alt = normal_alt;
    return c;
}

TEST(ContactSolver, OneIterationOnAFrozenBody) {
    // Against the terrain 1 below the crate's centre the target is 0.03·1.
    // Approaching at 0.029, the minimum step of 0.005 (impulse 0.005 at mass
    // 1) reaches it in one iteration; the bounce adds 0.1 of the impulse. A
    // frozen state takes only linear changes.
    BodyState a = Crate({0, 0, 1}, {0, 0, 0.029f}, 1.0f, true);
    a.spin = {0.5f, 0, 0};
    Event event;
    double speed = -1.0;
    ASSERT_TRUE(SolveContact(a, {0, 0, 0}, {0, 0, 1}, 1.0f, event, 0, 0.0, speed, nullptr, false));
    const float after_push = 0.029f + static_cast<float>(0.005);
    const float after_bounce = after_push + static_cast<float>(0.005 * 0.1);
    EXPECT_EQ(a.velocity, (Vec3{0, 0, after_bounce}));
    EXPECT_EQ(a.spin, (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(a.acceleration, Vec3{});
    EXPECT_EQ(a.angular_acceleration, Vec3{});
    EXPECT_EQ(a.sleep_tolerance, 3.0 * 0.03);
    EXPECT_EQ(speed, static_cast<double>(after_bounce));
    EXPECT_EQ(event.value_vector, (Vec3{0.029f, 0, after_bounce}));
    EXPECT_EQ(event.scalar1, 0.005);
}

TEST(ContactSolver, NothingToPushAgainst) {
    Event event;
    double speed = 0.0;
    // No mass, or no inertia about the lever: no impulse.
    BodyState massless = Crate({0, 0, 1}, {0, 0, -3}, 0.0f);
    EXPECT_FALSE(SolveContact(massless, {0, 0, 0}, {0, 0, 1}, 1.0f, event, 0, 0.0, speed, nullptr, false));
    EXPECT_EQ(massless.velocity, (Vec3{0, 0, -3}));
    BodyState rigid = Crate({0, 0, 1}, {0, 0, -3});
    rigid.mass_properties.inertia_x = rigid.mass_properties.inertia_y = rigid.mass_properties.inertia_z = 0.0f;
    EXPECT_FALSE(SolveContact(rigid, {0.5f, 0, 0}, {0, 0, 1}, 1.0f, event, 0, 0.0, speed, nullptr, false));
    EXPECT_EQ(rigid.velocity, (Vec3{0, 0, -3}));
}

TEST(ContactSolver, TheLoopStopsAfter101Iterations) {
    // Each iteration makes up i/500 of the missing speed (at least 0.005):
    // after 101 a speed of 1e6 is still some 16 short. The total normal
    // impulse shows it; the bounce (0.1 of that total) then turns it round.
    BodyState a = Crate({0, 0, 1}, {0, 0, -1e6f}, 1.0f, true);
    Event event;
    double speed = 0.0;
    ASSERT_TRUE(SolveContact(a, {0, 0, 0}, {0, 0, 1}, 1.0f, event, 0, 0.0, speed, nullptr, false));
    EXPECT_LT(event.scalar1, 1e6 - 10.0);
    EXPECT_GT(event.scalar1, 1e6 - 20.0);
    EXPECT_EQ(speed, static_cast<double>(event.value_vector.z));
}

TEST(ContactSolver, DrivenBodiesSlideWithoutFriction) {
    for (const bool driven : {false, true}) {
        SCOPED_TRACE(driven);
        BodyState a = Crate({0, 0, 1}, {4, 0, -2});
        a.moving = driven;
        Event event;
        double speed = 0.0;
        ASSERT_TRUE(SolveContact(a, {0, 0, 0}, {0, 0, 1}, 1.0f, event, 0, 0.0, speed, nullptr, false));
        if (driven) {
            EXPECT_EQ(a.velocity.x, 4.0f);
            EXPECT_EQ(event.value_vector.y, 0.0f);  // no friction impulse
        } else {
            EXPECT_LT(a.velocity.x, 4.0f);
            EXPECT_GT(event.value_vector.y, 0.0f);
        }
    }
}

TEST(ContactSolver, SeparatingContactsApplyNothingUntilPassOne) {
    ImpactResolution impact;
    BodyState a = Crate({0, 0, 1}, {0, 0, 2});
    impact.contacts = {Contact({0, 0, 0}, {0, 0, 1}, {0, 0, 1})};
    impact.a = &a;
    Event event;
    impact.event = &event;
    std::uint64_t counter = 6;
    EXPECT_FALSE(ResolveContacts(0, impact, counter));
    EXPECT_EQ(a.velocity, (Vec3{0, 0, 2}));
    EXPECT_EQ(impact.slot_speeds, (std::vector<double>{2.0, 2.0}));
    EXPECT_EQ(counter, 7u);
    ASSERT_TRUE(ResolveContacts(1, impact, counter));
    EXPECT_GE(a.velocity.z, 2.1f);
    EXPECT_EQ(counter, 8u);
}

TEST(ContactSolver, TheStartSlotRotatesWithEveryResolution) {
    // One contact: slot 0 along +z, slot 1 along +x; the body approaches both
    // and is driven (no friction). The counter's parity picks the slot that
    // is solved.
    for (const std::uint64_t start : {4u, 5u}) {
        SCOPED_TRACE(start);
        BodyState a = Crate({0, 0, 1}, {-1, 0, -1}, 1.0f, true);
        a.moving = true;
        ImpactResolution impact;
        impact.contacts = {Contact({0, 0, 0}, {0, 0, 1}, {1, 0, 0})};
        impact.a = &a;
        Event event;
        impact.event = &event;
        std::uint64_t counter = start;
        ASSERT_TRUE(ResolveContacts(0, impact, counter));
        if (start % 2 == 0) {
            EXPECT_EQ(a.velocity.x, -1.0f);
            EXPECT_GT(a.velocity.z, 0.0f);
        } else {
            EXPECT_GT(a.velocity.x, 0.0f);
            EXPECT_EQ(a.velocity.z, -1.0f);
        }
    }
}

TEST(ContactSolver, StackedTanksSolveTheUpperTankAlone) {
    // The stacking contact as the lower tank (the impacting body) sees it:
    // normal -z. The upper tank is pushed up; the lower one keeps its motion.
    for (const bool lower_impacts : {true, false}) {
        SCOPED_TRACE(lower_impacts);
        BodyState lower = Crate({0, 0, 0}, {0, 0, 1});
        BodyState upper = Crate({0, 0, 3}, {0, 0, -1});
        lower.unit_kind = upper.unit_kind = 0;
        ContactPoint stack = Contact({0, 0, 1.5f}, {0, 0, 1}, {0, 0, 1});
        stack.feature_first = kStackingFeature;
        if (lower_impacts) stack.normal = stack.normal_alt = {0, 0, -1};
        ImpactResolution impact;
        impact.contacts = {stack};
        impact.a = lower_impacts ? &lower : &upper;
        impact.b = lower_impacts ? &upper : &lower;
        impact.stacking = true;
        Event event;
        impact.event = &event;
        std::uint64_t counter = 1;  // odd: the stacking contact's odd slot is skipped
        ASSERT_TRUE(ResolveContacts(0, impact, counter));
        EXPECT_EQ(lower.velocity, (Vec3{0, 0, 1}));
        EXPECT_GT(upper.velocity.z, 1.0f);
    }
}

}  // namespace
}  // namespace quarrix::physics
