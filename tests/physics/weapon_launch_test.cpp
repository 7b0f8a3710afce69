#include "physics/weapon_launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics/support_jets.h"
#include "reference_math.h"

namespace quarrix::physics {
namespace {

namespace ref = reference;

// LookRotation and ComputeLaunch written out from their rules, on the
// reference rotations: forward, left and up columns from v·(1/|v|); the range
// sum in double; the spread offsets rounded to float; a target outside the
// cone replaced by cos(cone)·hull + sin(cone)·(unit across part), each
// component in double rounded to float.
Vec3 Unit(const Vec3& v, const Vec3& fallback) {
    const float length = std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
    if (!(length > 1e-8f)) return fallback;
    const float k = 1.0f / length;
    return {v.x * k, v.y * k, v.z * k};
}

Vec3 ReferenceLookRotation(const Vec3& direction) {
    const Vec3 f = Unit(direction, {1, 0, 0});
    const Vec3 l = Unit({-f.y, f.x, 0}, {0, 1, 0});
    const Vec3 u = Unit({f.y * l.z - f.z * l.y, f.z * l.x - f.x * l.z, f.x * l.y - f.y * l.x}, {0, 0, 1});
    return ref::MatrixToEuler(ref::FromRows({{{f.x, l.x, u.x}, {f.y, l.y, u.y}, {f.z, l.z, u.z}}}));
}

LaunchPoints ReferenceLaunch(const BodyState& shooter, std::uint32_t shooter_kind, Vec3 muzzle, const LaunchAim& aim,
                             const LaunchParameters& p, const std::array<std::uint16_t, 3>& seeds) {
    const int k0 = (seeds[0] & 0x7fff) % 9000, k1 = (seeds[1] & 0x7fff) % 9000, k2 = (seeds[2] & 0x7fff) % 9000;
    muzzle.z = static_cast<float>(muzzle.z + 0.2);
    const Vec3 start = shooter.position + ref::Transform(shooter.orientation, muzzle);
    Vec3 angles = shooter.euler;
    double spread_scale = 0.6;
    const double range =
        p.range_min + static_cast<float>(static_cast<float>(p.range_extra) * static_cast<double>(k0) / 9000.0);
    double width = range * p.spread;
    const Vec3 d = aim.target - start;
    if (aim.has_target && (d.x * d.x + d.y * d.y) + d.z * d.z > 1e-12f) {
        angles = ReferenceLookRotation(d);
        spread_scale = 0;
        const Vec3 hull = ref::Transform(shooter.orientation, {1, 0, 0});
        const Vec3 aimed = ref::RotateByEuler({1, 0, 0}, angles);
        const double c = std::clamp(p.aim_cone_cos, -1.0, 1.0);
        const double cone = Acos(c);
        double cosine = (hull.x * aimed.x + hull.y * aimed.y) + hull.z * aimed.z;
        if (cosine < c) {
            const float along = (hull.x * d.x + hull.y * d.y) + hull.z * d.z;
            const Vec3 q{d.x - hull.x * along, d.y - hull.y * along, d.z - hull.z * along};
            const float q_length = std::sqrt((q.x * q.x + q.y * q.y) + q.z * q.z);
            Vec3 edge = hull;
            if (q_length > 1e-6f) {
                const double sine = Sin(cone);
                edge = {static_cast<float>(c * hull.x + sine * (q.x / q_length)),
                        static_cast<float>(c * hull.y + sine * (q.y / q_length)),
                        static_cast<float>(c * hull.z + sine * (q.z / q_length))};
            }
            angles = ReferenceLookRotation(edge);
            cosine = c;
        }
        if (cone > 1e-12) spread_scale = Acos(std::clamp(std::fabs(cosine), 0.0, 1.0)) / cone;
        const bool small_target = aim.target_kind == 5 || aim.target_kind == 6 || aim.target_kind == 8 ||
                                  (aim.target_kind >= 10 && aim.target_kind <= 14);
        if (shooter_kind <= 4 && small_target) width *= 0.4;
    }
    const double s = static_cast<float>(width) * spread_scale;
    const auto lateral = static_cast<float>(-s + k1 * (2 * s) / 9000);
    const auto vertical = static_cast<float>(-s + k2 * (2 * s) / 9000);
    return {start, start + ref::RotateByEuler({static_cast<float>(range), lateral, vertical}, angles)};
}

void ExpectSameLaunch(const BodyState& shooter, std::uint32_t kind, const LaunchAim& aim, const LaunchParameters& p,
                      const std::array<std::uint16_t, 3>& seeds) {
    Vec3 muzzle = MuzzleOffset(static_cast<int>(kind), 1);
    const LaunchPoints got = ComputeLaunch(shooter, kind, muzzle, aim, p, seeds);
    const LaunchPoints expected =
        ReferenceLaunch(shooter, kind, MuzzleOffset(static_cast<int>(kind), 1), aim, p, seeds);
    EXPECT_EQ(got.start, expected.start);
    EXPECT_EQ(got.end, expected.end);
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
    // Straight up: forward (0, 0, 1), left the fallback (0, 1, 0), up (-1, 0, 0);
    // looking straight up the yaw is 0 and the pitch -pi/2, wrapped.
    EXPECT_EQ(LookRotation({0.0f, 0.0f, 1.0f}), (Vec3{0.0f, -1.5707964f + 6.2831855f, 0.0f}));
    // Along y: a yaw of pi/2 as a float.
    EXPECT_EQ(LookRotation({0.0f, 2.0f, 0.0f}), (Vec3{0.0f, 0.0f, 1.5707964f}));
    for (const Vec3& d : {Vec3{-3.0f, 4.0f, 2.0f}, Vec3{0.5f, -0.25f, -7.0f}, Vec3{1e-3f, 0.0f, 1.0f}}) {
        EXPECT_EQ(LookRotation(d), ReferenceLookRotation(d)) << d.x << " " << d.y << " " << d.z;
    }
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
    EXPECT_EQ(low.end, (Vec3{111.0f, -6.0f, 0.2f - 6.0f}));
    // A seed of 0x7fff gives 5767 of 9000.
    Vec3 fresh{1.0f, 0.0f, 0.0f};
    const LaunchPoints high = ComputeLaunch(shooter, 0, fresh, no_aim, parameters, {0x7fff, 0x7fff, 0x7fff});
    const auto range = static_cast<float>(100.0 + static_cast<float>(50.0 * 5767 / 9000));
    EXPECT_EQ(high.end.x, 11.0f + range);
    // Calling again with the same vector raises the muzzle again.
    ComputeLaunch(shooter, 0, fresh, no_aim, parameters, {0, 0, 0});
    EXPECT_EQ(fresh.z, static_cast<float>(0.2f + 0.2));
}

TEST_F(Launch, TargetInsideTheConeIsHitDirectly) {
    Vec3 muzzle{};
    LaunchAim aim{{200.0f, 0.0f, 0.2f}, 3, true};
    const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, aim, parameters, {0, 0, 0});
    // Straight ahead: no angle to the hull, no spread.
    EXPECT_EQ(shot.end, (Vec3{100.0f, 0.0f, 0.2f}));
    // A target at the start point keeps the hull's angles and spread 0.6.
    Vec3 m2{};
    LaunchAim at_start{{0.0f, 0.0f, 0.2f}, 3, true};
    EXPECT_EQ(ComputeLaunch(shooter, 0, m2, at_start, parameters, {0, 0, 0}).end, (Vec3{100.0f, -6.0f, 0.2f - 6.0f}));
}

TEST_F(Launch, TargetOutsideTheConeIsMovedToItsEdge) {
    // Cones on both sides of 90 degrees; targets in the ground plane at a
    // bearing from the hull's forward axis. The seeds 4500 put the spread
    // offsets at 0, so the shot runs along the aimed direction.
    struct Case {
        double cone_cos;
        double target_degrees;
        double shot_degrees;
    };
    const Case cases[] = {
        {0.5, 90.0, 60.0},       // 60-degree cone
        {0.5, -150.0, -60.0},    //
        {0.0, 179.0, 90.0},      // 90 degrees
        {-0.5, 150.0, 120.0},    // 120-degree cone: not mirrored to -60
        {-0.5, -170.0, -120.0},  //
        {-0.5, 100.0, 100.0},    // inside the wide cone: aimed directly
    };
    for (const Case& c : cases) {
        parameters.aim_cone_cos = c.cone_cos;
        const double bearing = c.target_degrees * 3.141592653589793 / 180.0;
        const LaunchAim aim{
            {static_cast<float>(100.0 * std::cos(bearing)), static_cast<float>(100.0 * std::sin(bearing)), 0.2f},
            3,
            true};
        Vec3 muzzle{};
        const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, aim, parameters, {0, 4500, 4500});
        const Vec3 along = shot.end - shot.start;
        const double shot_degrees = std::atan2(along.y, along.x) * 180.0 / 3.141592653589793;
        EXPECT_NEAR(shot_degrees, c.shot_degrees, 1e-4) << c.cone_cos << " " << c.target_degrees;
        EXPECT_EQ(along.z, 0.0f);
        ExpectSameLaunch(shooter, 0, aim, parameters, {0, 4500, 4500});
        ExpectSameLaunch(shooter, 0, aim, parameters, {17, 0x7fff, 123});
    }
}

TEST_F(Launch, RangeIsTheFloatExtraTimesTheSeedInDouble) {
    // float(float(0.1)·7/9000) with the product and quotient in double is
    // 7.77777823e-05; in float it would be 7.7777775e-05.
    parameters = {0.0, 0.1, 0.0, 1.0};
    Vec3 muzzle{};
    const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, no_aim, parameters, {7, 0, 0});
    EXPECT_EQ(shot.end.x, static_cast<float>(static_cast<double>(0.1f) * 7 / 9000));
    EXPECT_EQ(shot.end.x, 7.77777823e-05f);
}

TEST_F(Launch, ZeroConeHasNoSpreadAndSmallTargetsNarrowIt) {
    parameters.aim_cone_cos = 2.0;  // clamped to 1: cone 0
    Vec3 muzzle{};
    LaunchAim aim{{50.0f, 50.0f, 0.2f}, 3, true};
    const LaunchPoints shot = ComputeLaunch(shooter, 0, muzzle, aim, parameters, {0, 0, 0});
    EXPECT_EQ(shot.end, (Vec3{100.0f, 0.0f, 0.2f}));

    // Width 0.4 times narrower against a missile (kind 8) from a vehicle.
    parameters.aim_cone_cos = 0.0;
    LaunchAim missile{{100.0f, 100.0f, 0.2f}, 8, true};  // 45 of 90 degrees: half the spread
    Vec3 m1{}, m2{};
    const LaunchPoints narrow = ComputeLaunch(shooter, 0, m1, missile, parameters, {0, 0, 0});
    const LaunchPoints wide = ComputeLaunch(shooter, 5, m2, missile, parameters, {0, 0, 0});
    const float narrow_offset =
        Length(narrow.end - (narrow.start + NormalizeOr(missile.target - narrow.start, {}) * 100.0f));
    const float wide_offset = Length(wide.end - (wide.start + NormalizeOr(missile.target - wide.start, {}) * 100.0f));
    EXPECT_GT(wide_offset, 7.0f);  // about 5·sqrt(2)
    EXPECT_LT(narrow_offset, 0.41f * wide_offset);
    EXPECT_GT(narrow_offset, 0.39f * wide_offset);
    ExpectSameLaunch(shooter, 0, missile, parameters, {0, 0, 0});
    ExpectSameLaunch(shooter, 5, missile, parameters, {0, 0, 0});
}

}  // namespace
}  // namespace quarrix::physics
