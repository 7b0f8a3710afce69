#include "physics/weapon_launch.h"

#include <algorithm>
#include <cmath>

#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// Shots at these target kinds (shells, missiles, mines, rockets, caltrops;
// not the guided "s_missile" 7 or "heavy_missile" 9) get a narrower spread
// when a vehicle fires them.
bool IsSmallTargetKind(std::int32_t kind) {
    switch (kind) {
        case 5:
        case 6:
        case 8:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            return true;
        default:
            return false;
    }
}

constexpr std::uint32_t kLastVehicleKind = 4;  // tank, scout, refuel and the two bomber kinds

}  // namespace

Vec3 MuzzleOffset(int unit_kind, int team) {
    const bool team_two = team == 2;
    if (unit_kind == 1) {
        return team_two ? Vec3{FixedToFloat(119010), FixedToFloat(-63108), FixedToFloat(69820)}  // "scout_1"
                        : Vec3{FixedToFloat(97759), FixedToFloat(-3496), FixedToFloat(63548)};   // "scout_2"
    }
    return team_two ? Vec3{FixedToFloat(237410), FixedToFloat(-74854), FixedToFloat(97756)}  // "tank_1"
                    : Vec3{FixedToFloat(358509), FixedToFloat(-7555), FixedToFloat(78220)};  // "tank_2"
}

Vec3 LookRotation(const Vec3& direction) {
    const Vec3 forward = NormalizeOr(direction, {1.0f, 0.0f, 0.0f});
    const Vec3 left = NormalizeOr({-forward.y, forward.x, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Vec3 up = NormalizeOr(Cross(forward, left), {0.0f, 0.0f, 1.0f});
    Mat3 m;
    m.m00 = forward.x, m.m01 = left.x, m.m02 = up.x;
    m.m10 = forward.y, m.m11 = left.y, m.m12 = up.y;
    m.m20 = forward.z, m.m21 = left.z, m.m22 = up.z;
    return MatrixToEuler(m);
}

LaunchPoints ComputeLaunch(const BodyState& shooter, std::uint32_t shooter_kind, Vec3& muzzle, const LaunchAim& aim,
                           const LaunchParameters& parameters, const std::array<std::uint16_t, 3>& seeds) {
    int k[3];
    for (int i = 0; i < 3; ++i) k[i] = (seeds[i] & 0x7fff) % 9000;
    muzzle.z = static_cast<float>(muzzle.z + 0.2);
    LaunchPoints result;
    result.start = shooter.position + shooter.orientation.Transform(muzzle);
    Vec3 angles = shooter.euler;
    double spread_scale = 0.6;
    // The float extra range times k0 / 9000 in double, rounded to float once.
    const auto range_part =
        static_cast<float>(static_cast<double>(static_cast<float>(parameters.range_extra)) * k[0] / 9000.0);
    const double range = parameters.range_min + range_part;
    double width = range * parameters.spread;
    const Vec3 d = aim.target - result.start;
    if (aim.has_target && LengthSquared(d) > 1e-12f) {
        angles = LookRotation(d);
        spread_scale = 0.0;
        const Vec3 hull = shooter.orientation.Transform({1.0f, 0.0f, 0.0f});
        const Vec3 aimed = RotateByEuler({1.0f, 0.0f, 0.0f}, angles);
        const double c = std::clamp(parameters.aim_cone_cos, -1.0, 1.0);
        const double cone = Acos(c);
        double cosine = Dot(hull, aimed);
        if (cosine < c) {
            // Outside the cone: aim at the nearest direction on its edge, the
            // hull axis turned toward the target by the cone angle,
            // cos(cone)·hull + sin(cone)·q/|q| with q the part of d across the
            // axis. This holds for cones wider than 90 degrees too. A target
            // straight behind has no across part: the hull axis.
            const Vec3 q = d - hull * Dot(hull, d);
            const float q_length = Length(q);
            Vec3 edge = hull;
            if (q_length > 1e-6f) {
                const double s = Sin(cone);
                edge = {static_cast<float>(c * hull.x + s * (q.x / q_length)),
                        static_cast<float>(c * hull.y + s * (q.y / q_length)),
                        static_cast<float>(c * hull.z + s * (q.z / q_length))};
            }
            angles = LookRotation(edge);
            cosine = c;
        }
        if (cone > 1e-12) spread_scale = Acos(std::clamp(std::fabs(cosine), 0.0, 1.0)) / cone;
        if (shooter_kind <= kLastVehicleKind && IsSmallTargetKind(aim.target_kind)) width *= 0.4;
    }
    const double s = static_cast<float>(width) * spread_scale;
    const auto lateral = static_cast<float>(-s + k[1] * (2.0 * s) / 9000.0);
    const auto vertical = static_cast<float>(-s + k[2] * (2.0 * s) / 9000.0);
    result.end = result.start + RotateByEuler({static_cast<float>(range), lateral, vertical}, angles);
    return result;
}

}  // namespace quarrix::physics
