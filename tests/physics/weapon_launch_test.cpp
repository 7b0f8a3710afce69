#include "physics/weapon_launch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/support_jets.h"

namespace quarrix::physics {
namespace {

void ExpectNear(const Vec3& got, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(got.x, expected.x, tolerance);
    EXPECT_NEAR(got.y, expected.y, tolerance);
    EXPECT_NEAR(got.z, expected.z, tolerance);
}

TEST(SupportJets, BuiltInSets) {
    const SupportJetSet tank2 = SupportJetsTank2();
    EXPECT_EQ(tank2[0].position, (Vec3{3.334503173828125f, -2.5984954833984375f, -1.3065032958984375f}));
    EXPECT_EQ(tank2[3].position, (Vec3{-4.6044921875f, 2.5984954833984375f, -1.3065032958984375f}));
    EXPECT_EQ(SupportJetsTank1()[1].position, (Vec3{2.8860015869140625f, 2.47650146484375f, -1.149993896484375f}));
    EXPECT_EQ(SupportJetsScout2()[2].position, (Vec3{-2.07080078125f, -4.141632080078125f, -1.43365478515625f}));
    EXPECT_EQ(SupportJetsScout1()[0].position.x, 1.173797607421875f);
    for (const SupportJet& jet : SupportJetsScout1()) {
        EXPECT_EQ(jet.direction, (Vec3{0.0f, 0.0f, -1.0f}));
        EXPECT_FALSE(jet.flag);
    }
}

TEST(MuzzleOffset, ModelByKindAndTeam) {
    const Vec3 scout1{1.815948486328125f, -0.96295166015625f, 1.06536865234375f};
    const Vec3 scout2{1.4916839599609375f, -0.0533447265625f, 0.96966552734375f};
    const Vec3 tank1{3.622589111328125f, -1.142181396484375f, 1.49163818359375f};
    const Vec3 tank2{5.4704132080078125f, -0.1152801513671875f, 1.19354248046875f};
    EXPECT_EQ(MuzzleOffset(1, 2), scout1);
    EXPECT_EQ(MuzzleOffset(1, 1), scout2);
    EXPECT_EQ(MuzzleOffset(0, 2), tank1);
    EXPECT_EQ(MuzzleOffset(3, 2), tank1);
    EXPECT_EQ(MuzzleOffset(0, 1), tank2);
    EXPECT_EQ(MuzzleOffset(3, 1), tank2);
    EXPECT_EQ(MuzzleOffset(0, 0), tank2);
}

TEST(LookRotation, Directions) {
    EXPECT_EQ(LookRotation({1.0f, 0.0f, 0.0f}), (Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(LookRotation({0.0f, 0.0f, 0.0f}), (Vec3{0.0f, 0.0f, 0.0f}));
    ExpectNear(RotateByEuler({1.0f, 0.0f, 0.0f}, LookRotation({0.0f, 0.0f, 1.0f})), {0.0f, 0.0f, 1.0f}, 1e-6f);
    ExpectNear(RotateByEuler({0.0f, 1.0f, 0.0f}, LookRotation({0.0f, 0.0f, 1.0f})), {0.0f, 1.0f, 0.0f}, 1e-6f);
    const Vec3 d{-3.0f, 4.0f, 2.0f};
    ExpectNear(RotateByEuler({1.0f, 0.0f, 0.0f}, LookRotation(d)), NormalizeOr(d, {}), 1e-6f);
    const Vec3 yaw = LookRotation({0.0f, 2.0f, 0.0f});
    EXPECT_NEAR(yaw.z, 1.5707964f, 1e-6f);
    EXPECT_EQ(yaw.x, 0.0f);
}

class Launch : public ::testing::Test {
protected:
    BodyState shooter;
    LaunchParameters parameters{100.0, 50.0, 0.1, 0.5};
    LaunchAim no_aim;
};

TEST_F(Launch, WithoutTargetFollowsTheHull) {
    shooter.position = {10.0f, 0.0f, 0.0f};
    Vec3 muzzle{1.0f, 0.0f, 0.0f};
    const LaunchPoints low = ComputeLaunch(shooter, 0, muzzle, no_aim, parameters, {0x8000, 0, 9000});
    EXPECT_EQ(muzzle.z, 0.2f);
    EXPECT_EQ(low.start, (Vec3{11.0f, 0.0f, 0.2f}));
    // Lowest range, most negative offsets: spread 0.6 · width 10.
    ExpectNear(low.end, {111.0f, -6.0f, 0.2f - 6.0f}, 1e-4f);
    // A seed of 0x7fff gives 5767 of 9000.
    Vec3 fresh{1.0f, 0.0f, 0.0f};
    const LaunchPoints high = ComputeLaunch(shooter, 0, fresh, no_aim, parameters, {0x7fff, 0x7fff, 0x7fff});
    const float range = 100.0f + 50.0f * 5767.0f / 9000.0f;
    EXPECT_NEAR(high.end.x - high.start.x, range, 1e-4f);
    // Calling again with the same vector raises the muzzle again.
    ComputeLaunch(shooter, 0, fresh, no_aim, parameters, {0, 0, 0});
    EXPECT_NEAR(fresh.z, 0.4f, 1e-6f);
}

TEST_F(Launch, TargetInsideTheConeIsHitDirectly) {
    Vec3 muzzle{};
    LaunchAim aim{{200.0f, 0.0f, 0.2f}, 3, true};
    const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, aim, parameters, {0, 0, 0});
    // Straight ahead: no angle to the hull, no spread.
    ExpectNear(shot.end, {100.0f, 0.0f, 0.2f}, 1e-4f);
    // A target at the start point keeps the hull's angles and spread 0.6.
    Vec3 m2{};
    LaunchAim at_start{{0.0f, 0.0f, 0.2f}, 3, true};
    ExpectNear(ComputeLaunch(shooter, 0, m2, at_start, parameters, {0, 0, 0}).end, {100.0f, -6.0f, -5.8f}, 1e-4f);
}

TEST_F(Launch, TargetOutsideTheConeIsMovedToItsEdge) {
    Vec3 muzzle{};
    LaunchAim aim{{0.0f, 100.0f, 0.2f}, 3, true};  // 90 degrees off the hull; cone 60 degrees
    const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, aim, parameters, {0, 4500, 4500});
    const Vec3 direction = NormalizeOr(shot.end - shot.start, {});
    EXPECT_NEAR(direction.x, 0.5f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.8660254f, 1e-5f);
}

TEST_F(Launch, ZeroConeHasNoSpreadAndSmallTargetsNarrowIt) {
    parameters.aim_cone_cos = 2.0;  // clamped to 1: cone 0
    Vec3 muzzle{};
    LaunchAim aim{{50.0f, 50.0f, 0.2f}, 3, true};
    const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, aim, parameters, {0, 0, 0});
    ExpectNear(shot.end, {100.0f, 0.0f, 0.2f}, 1e-4f);

    // Width 0.4 times narrower against a missile (kind 8) from a vehicle.
    parameters.aim_cone_cos = 0.0;
    LaunchAim missile{{100.0f, 100.0f, 0.2f}, 8, true};  // 45 of 90 degrees: half the spread
    Vec3 m1{}, m2{};
    const LaunchPoints narrow = ComputeLaunch(shooter, 0, m1, missile, parameters, {0, 0, 0});
    const LaunchPoints wide = ComputeLaunch(shooter, 5, m2, missile, parameters, {0, 0, 0});
    const float narrow_offset =
        Length(narrow.end - (narrow.start + NormalizeOr(missile.target - narrow.start, {}) * 100.0f));
    const float wide_offset = Length(wide.end - (wide.start + NormalizeOr(missile.target - wide.start, {}) * 100.0f));
    EXPECT_NEAR(wide_offset, 5.0f * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(narrow_offset, 0.4f * wide_offset, 1e-3f);
}

}  // namespace
}  // namespace quarrix::physics
