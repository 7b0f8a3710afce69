/*
 * Builds the arithmetic golden hash by driving scalar maths, rotations, body integration, terrain
 * sampling, collision meshes, mass properties, vehicle curves and weapon launches with inputs from
 * one shared Inputs stream, adding every result to one Hash. The helpers draw from that stream in
 * a fixed sequence, so adding, removing or reordering any draw shifts every later input and
 * changes the final hash. GoldenScenarioHashes pairs this value with the contact scenario's hash
 * under fixed names.
 */
#include "golden_scenarios.h"

#include <cstdint>
#include <vector>

#include "physics/bit_hash.h"
#include "physics/body_state.h"
#include "physics/collision_shape.h"
#include "physics/scalar_math.h"
#include "physics/terrain.h"
#include "physics/vehicle_parameters.h"
#include "physics/weapon_launch.h"

namespace quarrix::physics {
namespace {

using testing::Hash;
using testing::Inputs;

// Each round draws fresh inputs kept inside each function's domain: Log gets only positive values,
// Sqrt only non-negative ones, and Asin and Acos share one value in [-1, 1].
void HashScalarFunctions(Hash& hash, Inputs& in) {
    for (int k = 0; k < 2000; ++k) {
        const double x = in.Next(-50.0, 50.0);
        // Exp gets x scaled by 0.25, so its argument stays within [-12.5, 12.5].
        hash.Add(Sin(x)), hash.Add(Cos(x)), hash.Add(Tan(x)), hash.Add(Exp(x * 0.25));
        hash.Add(Log(in.Next(1e-6, 1e6))), hash.Add(Atan2(in.Next(-5, 5), in.Next(-5, 5)));
        const double c = in.Next(-1, 1);
        hash.Add(Asin(c)), hash.Add(Acos(c)), hash.Add(Sqrt(in.Next(0, 1e4)));
        hash.Add(FusedMultiplyAdd(in.Next(-1e3, 1e3), in.Next(-1e3, 1e3), in.Next(-1e6, 1e6)));
    }
}

void HashRotationsAndIntegrators(Hash& hash, Inputs& in) {
    for (int k = 0; k < 200; ++k) {
        // Pitch is drawn from -1.5 to 1.5, inside ±π/2, while roll and yaw span more than a full
        // turn in both directions.
        const Vec3 euler{in.NextFloat(-7, 7), in.NextFloat(-1.5f, 1.5f), in.NextFloat(-7, 7)};
        const Mat3 m = EulerToMatrix(euler);
        hash.Add(m), hash.Add(MatrixToEuler(m));
        const Vec3 r{in.NextFloat(-1, 1), in.NextFloat(-1, 1), in.NextFloat(-1, 1)};
        hash.Add(AxisAngleMatrix(r)), hash.Add(RotateByEuler(r, euler)), hash.Add(InverseRotateByEuler(r, euler));
    }
    // One body is then stepped 500 times with new random accelerations each step, so every step's
    // result depends on all the steps before it.
    BodyState body;
    body.euler = {0.3f, -0.2f, 1.0f};
    body.orientation = EulerToMatrix(body.euler);
    body.spin = {0.5f, -1.25f, 2.0f};
    body.velocity = {3.0f, -1.0f, 12.0f};
    for (int step = 0; step < 500; ++step) {
        body.acceleration = {in.NextFloat(-30, 30), in.NextFloat(-30, 30), in.NextFloat(-200, 50)};
        body.angular_acceleration = {in.NextFloat(-5, 5), in.NextFloat(-5, 5), in.NextFloat(-5, 5)};
        // Every seventh step, starting at step 0, takes the long interval: steps 0 and 7 use 0.11
        // and steps 1 to 6 use 0.04.
        const double dt = step % 7 == 0 ? 0.11 : 0.04;
        // Rotation is integrated before position; swapping the two calls changes the hashed
        // values.
        body.IntegrateRotation(dt);
        body.IntegratePosition(dt);
        hash.Add(body.position), hash.Add(body.velocity), hash.Add(body.euler), hash.Add(body.spin);
        hash.Add(body.orientation);
        hash.Add(VelocityAtPoint(body, body.position + Vec3{1.0f, 2.0f, -0.5f}));
    }
}

void HashTerrain(Hash& hash, Inputs& in) {
    std::vector<float> heights;
    // 17 × 13 = 221 heights, one for each grid point the Terrain constructor is given.
    for (int k = 0; k < 17 * 13; ++k) heights.push_back(in.NextFloat(-20, 80));
    Terrain map(17, 13, 8.0f, 6.5f, std::move(heights), "golden");
    map.GenerateBorderTiles();
    hash.Add(map.minimum_height);
    // Tile 0 is filled by GenerateBorderTiles, so its heights test that generation as well.
    for (float h : map.tiles[0].heights) hash.Add(h);
    for (int k = 0; k < 3000; ++k) {
        const TerrainSample s = map.Sample(in.NextFloat(-150, 280), in.NextFloat(-100, 180));
        hash.Add(s.height), hash.Add(s.normal);
        hash.Add(static_cast<std::uint64_t>(s.triangle));
    }
}

void HashShapesAndVehicleTables(Hash& hash, Inputs& in) {
    std::vector<Vec3> vertices;
    std::vector<std::vector<std::uint32_t>> polygons;
    // Polygon k joins vertices k-3 to k, so 300 vertices give 297 overlapping quads.
    for (std::uint32_t k = 0; k < 300; ++k) {
        vertices.push_back({in.NextFloat(-10, 10), in.NextFloat(-5, 5), in.NextFloat(-2, 6)});
        if (k >= 3) polygons.push_back({k - 3, k - 2, k - 1, k});
    }
    const CollisionShape shape = BuildCollisionMesh(std::move(vertices), polygons, "golden");
    hash.Add(shape.radius), hash.Add(shape.min), hash.Add(shape.max);
    for (const BvhNode& node : shape.bvh_nodes) {
        hash.Add(node.min), hash.Add(node.max);
        hash.Add(static_cast<std::uint64_t>(node.left)), hash.Add(std::uint64_t{node.count});
    }
    const MassProperties mass = BoxMassProperties(shape, 6700.0f, 0.4f, 0.2f, 2.0f);
    hash.Add(mass.mass), hash.Add(mass.inertia_x), hash.Add(mass.inertia_y), hash.Add(mass.inertia_z);

    const VehicleDefaults defaults = BuiltInVehicleDefaults();
    for (int k = 0; k < 500; ++k) {
        // x runs 0.2 past each end of [0, 1], so the curve is also evaluated outside that
        // interval.
        const float x = in.NextFloat(-0.2f, 1.2f);
        hash.Add(EvaluateCurve(defaults.tank.curves.jet_abate, x));
        hash.Add(EvaluateCurve(defaults.scout.curves.speed_roll, x));
        hash.Add(defaults.tank.curves.fast.Evaluate(in.NextFloat(-8, 8), in.NextFloat(-60, 60)));
        hash.Add(defaults.tank.curves.slow.Evaluate(in.NextFloat(-30, 30), in.NextFloat(-300, 300)));
    }

    BodyState shooter;
    shooter.position = {100.0f, 50.0f, 20.0f};
    shooter.euler = {0.1f, -0.05f, 0.7f};
    shooter.orientation = EulerToMatrix(shooter.euler);
    for (int k = 0; k < 300; ++k) {
        // Muzzle arguments cycle through k % 3 and 1 + k % 2, and every fourth aim has its flag
        // cleared.
        Vec3 muzzle = MuzzleOffset(k % 3, 1 + k % 2);
        const LaunchAim aim{{in.NextFloat(0, 300), in.NextFloat(-100, 200), in.NextFloat(0, 60)}, k % 16, k % 4 != 0};
        const LaunchParameters parameters{in.Next(50, 400), in.Next(0, 100), in.Next(0, 0.2), in.Next(-0.2, 1.0)};
        const std::array<std::uint16_t, 3> seeds{static_cast<std::uint16_t>(in.Next(0, 65536)),
                                                 static_cast<std::uint16_t>(in.Next(0, 65536)),
                                                 static_cast<std::uint16_t>(in.Next(0, 65536))};
        const LaunchPoints shot =
            ComputeLaunch(shooter, static_cast<std::uint32_t>(k % 7), muzzle, aim, parameters, seeds);
        hash.Add(shot.start), hash.Add(shot.end);
    }
}

}  // namespace

std::uint64_t ArithmeticScenarioHash() {
    Hash hash;
    Inputs in;
    // The four helpers must run in this order, because each one consumes the inputs left by the
    // one before.
    HashScalarFunctions(hash, in);
    HashRotationsAndIntegrators(hash, in);
    HashTerrain(hash, in);
    HashShapesAndVehicleTables(hash, in);
    return hash.value();
}

std::vector<GoldenScenario> GoldenScenarioHashes() {
    return {{"arithmetic", ArithmeticScenarioHash()}, {"contacts", ContactScenarioHash()}};
}

}  // namespace quarrix::physics
