/*
 * Unit tests of World's bookkeeping outside stepping: building bodies from descriptions, shape
 * bounds and mesh-quality flags, waking along resting chains, removal, the input queue gate,
 * snapshots, saving and restoring runtime state, and a determinism check. Each WorldTest starts
 * from an empty world over flat terrain with default vehicle settings. RestOn writes sleep and
 * support straight into body state, so wake propagation can be seen through the event queue, which
 * WokenBodies drains. The determinism test drives two worlds through one scripted scenario and
 * folds their results into a hash that must match a fixed value.
 */
#include "physics/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "physics/narrow_phase.h"
#include "physics/scalar_math.h"

namespace quarrix::physics {
namespace {

// Nine heights, all zero; the name "flat" is what the snapshot test reads back as the terrain
// name.
Terrain FlatTerrain() {
    return Terrain(3, 3, 10.0f, 10.0f, std::vector<float>(9, 0.0f), "flat");
}

// Cube from -1 to 1: bit 0 of k picks x, bit 1 picks y, bit 2 picks z, so corner 5 is (1, -1, 1).
// The six quads index these corners. This extent is what later tests see as mesh_min (-1, -1, -1)
// and as a recomputed radius of √3.
CollisionShape MeshCube() {
    std::vector<Vec3> corners;
    for (int k = 0; k < 8; ++k)
        corners.push_back({(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f});
    return BuildCollisionMesh(std::move(corners),
                              {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}},
                              "cube");
}

// Only the id and the cube shape are set; every other field keeps BodyDescription's defaults.
BodyDescription Describe(std::uint64_t id) {
    BodyDescription d;
    d.id = id;
    d.shape = MeshCube();
    return d;
}

class WorldTest : public ::testing::Test {
protected:
    // Built anew for each test, so bodies and queued events never carry over between tests.
    World world{VehicleDefaults{}, FlatTerrain()};

    // Puts `id` to sleep resting on `support`.
    void RestOn(std::uint64_t id, std::uint64_t support) {
        BodyState& s = world.FindBody(id)->state;
        s.asleep = true;
        s.supported = true;
        s.support_body = support;
    }
    // Drains the whole event queue in emission order. Any event that is not a wake fails the test,
    // so a call also checks that nothing else was emitted.
    std::vector<std::uint64_t> WokenBodies() {
        std::vector<std::uint64_t> ids;
        for (const Event& e : world.TakeEvents()) {
            EXPECT_EQ(e.type, event_type::kWake);
            ids.push_back(e.body);
        }
        return ids;
    }
};

// Id 0 is refused outright. A refused duplicate leaves the first body untouched (fuel stays 10)
// and queues no event.
TEST_F(WorldTest, AddBodyRefusesZeroAndTakenIds) {
    EXPECT_FALSE(world.AddBody(Describe(0)));
    BodyDescription first = Describe(7);
    first.fuel = 10.0f;
    ASSERT_TRUE(world.AddBody(first));
    BodyDescription second = Describe(7);
    second.fuel = 20.0f;
    EXPECT_FALSE(world.AddBody(second));
    EXPECT_EQ(world.FindBody(7)->fuel, 10.0f);
    EXPECT_EQ(world.FindBody(8), nullptr);
    EXPECT_TRUE(world.TakeEvents().empty());
}

TEST_F(WorldTest, AddBodyBuildsTheBodyFromItsDescription) {
    BodyDescription d = Describe(3);
    d.state.position = {1, 2, 3};
    d.state.euler = {0.1f, 0, 0};
    d.base_mass_properties.mass = 50.0f;
    d.mass_properties_override = MassProperties{9.0f, 1, 1, 1, 0.1f, 0.1f, 0.1f};
    d.support_jets = SupportJetsScout1();
    d.controls.jet = 0.8f;
    d.vehicle_kind = kScoutBody;
    d.last_applied_input_sequence = 12;
    ASSERT_TRUE(world.AddBody(d));
    const Body& body = *world.FindBody(3);
    // The saved pose starts equal to the described pose.
    EXPECT_EQ(body.state.saved_position, (Vec3{1, 2, 3}));
    EXPECT_EQ(body.state.saved_euler, (Vec3{0.1f, 0, 0}));
    // The override wins for the state's mass (9), while the base mass keeps 50.
    EXPECT_EQ(body.state.mass_properties.mass, 9.0f);
    EXPECT_EQ(body.base_mass_properties.mass, 50.0f);
    EXPECT_EQ(body.hover.jet_positions[2], SupportJetsScout1()[2].position);
    EXPECT_EQ(body.hover.jet_directions[0], (Vec3{0, 0, -1}));
    EXPECT_EQ(body.hover.mean_normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(body.hover.lift_factors[3], 1.0);
    EXPECT_EQ(body.controls.jet, 0.8f);
    EXPECT_EQ(body.vehicle_kind, kScoutBody);
    EXPECT_EQ(body.last_applied_input_sequence, 12u);
    // With no group given, the body gets group -1.
    EXPECT_EQ(body.collision_group, -1);
    EXPECT_TRUE(body.shape_cache.mesh_usable);
    EXPECT_EQ(body.shape_cache.mesh_min, (Vec3{-1, -1, -1}));
    // Checks that state lies at the very start of Body, so both addresses coincide.
    EXPECT_EQ(static_cast<const void*>(&body), static_cast<const void*>(&body.state));
}

// A zero radius makes AddBody recompute bounds from the mesh. The cube's farthest corner is
// √(1+1+1) = √3 away and max becomes (1, 1, 1). An empty shape keeps radius 0 and is flagged not
// usable.
TEST_F(WorldTest, ShapeBoundsAreFilledWhenTheRadiusIsZero) {
    BodyDescription d = Describe(1);
    d.shape.radius = 0.0f;
    d.shape.min = d.shape.max = Vec3{};
    ASSERT_TRUE(world.AddBody(d));
    EXPECT_EQ(world.FindBody(1)->shape.radius, static_cast<float>(std::sqrt(3.0)));
    EXPECT_EQ(world.FindBody(1)->shape.max, (Vec3{1, 1, 1}));

    BodyDescription empty = Describe(2);
    empty.shape = CollisionShape{};
    ASSERT_TRUE(world.AddBody(empty));
    EXPECT_EQ(world.FindBody(2)->shape.radius, 0.0f);
    EXPECT_FALSE(world.FindBody(2)->shape_cache.mesh_usable);
}

TEST_F(WorldTest, MeshQualityFlagsBrokenMeshes) {
    // The lambda expects AddBody to accept every mesh; a broken mesh only clears mesh_usable.
    auto usable = [&](std::uint64_t id, std::vector<Vec3> vertices, std::vector<TriangleIndices> triangles) {
        BodyDescription d = Describe(id);
        d.shape = CollisionShape{};
        d.shape.vertices = std::move(vertices);
        d.shape.triangles = std::move(triangles);
        EXPECT_TRUE(world.AddBody(d));  // accepted either way
        return world.FindBody(id)->shape_cache.mesh_usable;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(usable(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    // Index 3 is out of range for three vertices.
    EXPECT_FALSE(usable(2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 3}}));
    // Collinear points give a zero-area triangle.
    EXPECT_FALSE(usable(3, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}));
    // A NaN coordinate.
    EXPECT_FALSE(usable(4, {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}, {{0, 1, 2}}));
    // Longest edge squared over twice the area: exactly 1024 keeps the flag.
    EXPECT_TRUE(usable(5, {{0, 0, 0}, {1024, 0, 0}, {512, 1, 0}}, {{0, 1, 2}}));
    // Here the long edge is still 1024 (1024² = 1048576), but twice the area is 1024·0.99 =
    // 1013.76. The ratio is about 1034, above the 1024 limit.
    EXPECT_FALSE(usable(6, {{0, 0, 0}, {1024, 0, 0}, {512, 0.99f, 0}}, {{0, 1, 2}}));
    // Body 5 keeps ratio 1024 and smallest altitude 1, its height over the long edge.
    const ShapeWorldCache& thin = world.FindBody(5)->shape_cache;
    EXPECT_EQ(thin.worst_aspect, 1024.0);
    EXPECT_EQ(thin.smallest_altitude, 1.0);
}

// Waking 1 reaches 3, which rests on it, and then 2, which rests on 3. Body 4 rests on support 0,
// the terrain, so it stays asleep.
TEST_F(WorldTest, WakeBodyPassesTheWakeAlongRestingChains) {
    for (std::uint64_t id : {1, 2, 3, 4}) ASSERT_TRUE(world.AddBody(Describe(id)));
    RestOn(3, 1);
    RestOn(2, 3);       // 2 rests on 3, which rests on 1
    RestOn(4, 0);       // on the terrain
    world.WakeBody(1);  // awake: no event of its own
    EXPECT_EQ(WokenBodies(), (std::vector<std::uint64_t>{3, 2}));
    EXPECT_TRUE(world.FindBody(4)->state.supported);
    EXPECT_TRUE(world.FindBody(4)->state.asleep);

    RestOn(3, 1);
    world.FindBody(1)->state.asleep = true;
    world.FindBody(1)->state.rest_time = 2.0;
    world.WakeBody(1);
    // Now 1 itself sleeps, so it is woken first and its rest time cleared, then 3.
    EXPECT_EQ(WokenBodies(), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(world.FindBody(1)->state.rest_time, 0.0);
    world.WakeBody(99);  // unknown: nothing
    EXPECT_TRUE(world.TakeEvents().empty());
}

// A static body marked asleep stays asleep and emits nothing when woken.
TEST_F(WorldTest, StaticBodiesAreNotWoken) {
    BodyDescription d = Describe(5);
    d.is_static = true;
    ASSERT_TRUE(world.AddBody(d));
    world.FindBody(5)->state.asleep = true;
    world.WakeBody(5);
    EXPECT_TRUE(world.FindBody(5)->state.asleep);
    EXPECT_TRUE(world.TakeEvents().empty());
}

// Removal wakes both dependants. Here 5 comes before 9 although 9 was put to rest first. A second
// removal of the same id fails and emits nothing.
TEST_F(WorldTest, RemoveBodyWakesWhatRestsOnIt) {
    for (std::uint64_t id : {1, 5, 9}) ASSERT_TRUE(world.AddBody(Describe(id)));
    RestOn(9, 1);
    RestOn(5, 1);
    EXPECT_TRUE(world.RemoveBody(1));
    EXPECT_EQ(WokenBodies(), (std::vector<std::uint64_t>{5, 9}));
    EXPECT_EQ(world.FindBody(1), nullptr);
    EXPECT_FALSE(world.RemoveBody(1));
    EXPECT_TRUE(world.TakeEvents().empty());
}

// With 7 as the last applied sequence, 7 is refused while 8 and 9 pass. A second 8 is refused even
// with a later time. Passive bodies, static bodies and unknown ids take no input.
TEST_F(WorldTest, QueueInputGate) {
    ASSERT_TRUE(world.AddBody(Describe(1)));
    BodyDescription passive = Describe(2);
    passive.vehicle_kind = kPassiveBody;
    ASSERT_TRUE(world.AddBody(passive));
    BodyDescription fixed = Describe(3);
    fixed.is_static = true;
    ASSERT_TRUE(world.AddBody(fixed));
    world.FindBody(1)->last_applied_input_sequence = 7;
    auto input = [](std::uint64_t sequence, std::uint64_t time) {
        ControlInput i;
        i.sequence = sequence;
        i.time = time;
        return i;
    };
    EXPECT_FALSE(world.QueueInput(1, input(7, 0)));
    EXPECT_TRUE(world.QueueInput(1, input(8, 500)));
    EXPECT_FALSE(world.QueueInput(1, input(8, 600)));
    EXPECT_TRUE(world.QueueInput(1, input(9, 100)));  // out of time order: kept as given
    EXPECT_FALSE(world.QueueInput(2, input(10, 0)));
    EXPECT_FALSE(world.QueueInput(3, input(10, 0)));
    EXPECT_FALSE(world.QueueInput(4, input(10, 0)));
    const auto& queue = world.FindBody(1)->queued_inputs;
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].sequence, 8u);
    EXPECT_EQ(queue[1].sequence, 9u);
}

TEST_F(WorldTest, SnapshotCopiesTheWorld) {
    // An empty world still reports tick 0 and its terrain name.
    const WorldSnapshot empty = world.Snapshot();
    EXPECT_EQ(empty.tick, 0u);
    EXPECT_EQ(empty.physics_version, "0.7.0-dev");
    EXPECT_EQ(empty.parameter_set_id, "quarrix-recovered-vehicle-defaults-v1");
    EXPECT_EQ(empty.terrain_name, "flat");
    EXPECT_TRUE(empty.bodies.empty());
    for (std::uint64_t id : {9, 4}) ASSERT_TRUE(world.AddBody(Describe(id)));
    world.FindBody(9)->fuel = 12.5f;
    const WorldSnapshot two = world.Snapshot();
    ASSERT_EQ(two.bodies.size(), 2u);
    // Snapshot bodies are ordered by id: 4 comes before 9 although 9 was added first, so bodies[1]
    // is body 9 with fuel 12.5.
    EXPECT_EQ(two.bodies[0].id, 4u);
    EXPECT_EQ(two.bodies[1].fuel, 12.5f);
    EXPECT_EQ(world.Snapshot(), two);
}

// Drives a world through a fixed scenario with the parts the world has: bodies,
// queued inputs sampled per tick, the integrators and the narrow-phase tests.
std::uint64_t RunScenario(World& world) {
    // 64-bit FNV-1a: start from the offset basis, then for each byte xor it in and multiply by the
    // prime. The hash covers raw bytes, so it depends on every bit of each mixed float.
    std::uint64_t hash = 14695981039346656037ULL;
    auto mix = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k) hash = (hash ^ bytes[k]) * 1099511628211ULL;
    };
    auto mix_vec = [&](const Vec3& v) { mix(&v.x, 4), mix(&v.y, 4), mix(&v.z, 4); };
    // Four cubes with ids 10 to 40, at x = 2.5·i and y = 0.5·i for i = 1 to 4, each tilted
    // differently. AddBody's results are not checked.
    for (std::uint64_t id = 1; id <= 4; ++id) {
        BodyDescription d = Describe(id * 10);
        d.state.position = {static_cast<float>(id) * 2.5f, 0.5f * static_cast<float>(id), 3.0f};
        d.state.euler = {0.1f * static_cast<float>(id), 0.0f, 0.3f};
        d.state.orientation = EulerToMatrix(d.state.euler);
        world.AddBody(d);
    }
    // Inputs go round-robin: sequence s goes to body 10 + 10·(s mod 4), so 1 goes to 20 and 4 to
    // 10. Each input is stamped 17·s ms, and every ninth one jumps.
    for (std::uint64_t seq = 1; seq <= 40; ++seq) {
        ControlInput input;
        input.sequence = seq;
        input.time = seq * 17;
        input.turn = static_cast<float>(Sin(static_cast<double>(seq))) * 1.3f;
        input.move = static_cast<float>(Cos(static_cast<double>(seq) * 0.7));
        input.jump = (seq % 9 == 0) ? 1.0f : 0.0f;
        world.QueueInput(10 + 10 * (seq % 4), input);
    }
    std::uint64_t time = 0;
    // Each tick samples every body's queue at a 40 ms step and turns the sample into accelerations
    // (gravity -9.8 on z, a jump adds 50). It then integrates rotation before position.
    for (std::uint64_t tick = 1; tick <= 25; ++tick) {
        for (const auto& [id, body] : world.Bodies()) {
            Body& b = *world.FindBody(id);
            const ControlSample s =
                SampleControlInputs(b.queued_inputs, b.controls, b.last_applied_input_sequence, tick, time, 40);
            b.state.acceleration = {s.move * 30.0f, s.strafe * 30.0f, -9.8f + s.jump * 50.0f};
            b.state.angular_acceleration = {0.0f, s.tilt, s.turn * 4.0f};
            b.state.IntegrateRotation(0.04);
            b.state.IntegratePosition(0.04);
            mix(&s, sizeof s.turn * 7);
        }
        time += 40;
        // After each tick, the overlap test of bodies 10 and 20, a triangle crossing test and one
        // terrain cell's triangles relative to body 10 are folded into the hash.
        const Body& a = *world.FindBody(10);
        const Body& c = *world.FindBody(20);
        const bool overlap = ShapeBoundsOverlap(a.state, a.shape, c.state, c.shape);
        mix(&overlap, 1);
        if (auto hit = TrianglesCross(ShapeTriangle(a.shape, 0), ShapeTriangle(c.shape, 3))) mix_vec(*hit);
        const auto [t0, t1] = TerrainCellTrianglesLocal(a.state, world.GetTerrain(), 0, 0, 1, 1);
        mix_vec(t0.p2), mix_vec(t1.normal);
        // Body 30 leaves at tick 12, so later ticks and the final snapshot see three bodies.
        if (tick == 12) world.RemoveBody(30);
    }
    // Each snapshot body's id, pose, speeds and last applied sequence are mixed in, in snapshot
    // order.
    for (const BodySnapshot& body : world.Snapshot().bodies) {
        mix(&body.id, 8);
        mix_vec(body.state.position), mix_vec(body.state.velocity), mix_vec(body.state.euler), mix_vec(body.state.spin);
        mix(&body.last_applied_input_sequence, 8);
    }
    return hash;
}

// Restore brings back runtime state: pose, fuel, controls, hover and flight state, the applied
// sequence and queued inputs. A setting such as solid keeps its current value.
TEST_F(WorldTest, RestoringARuntimeStatePutsTheBodiesBackAndKeepsTheirSettings) {
    ASSERT_TRUE(world.AddBody(Describe(1)));
    ASSERT_TRUE(world.AddBody(Describe(2)));
    ControlInput first;
    first.sequence = 1;
    ASSERT_TRUE(world.QueueInput(1, first));
    const WorldRuntimeState saved = world.SaveRuntimeState();
    const WorldSnapshot before = world.Snapshot();
    const HoverState hoverBefore = world.FindBody(1)->hover;

    Body& body = *world.FindBody(1);
    body.state.position = {5.0f, 6.0f, 7.0f};
    body.fuel = 1.0f;
    body.controls.move = 1.0f;
    body.hover.speed = 12.0f;
    body.flight.airborne = true;
    body.last_applied_input_sequence = 1;
    ControlInput second;
    second.sequence = 2;
    ASSERT_TRUE(world.QueueInput(1, second));
    world.FindBody(2)->solid = false;  // a setting, not runtime state

    ASSERT_TRUE(world.RestoreRuntimeState(saved));
    EXPECT_EQ(world.Snapshot().bodies[0], before.bodies[0]);
    EXPECT_EQ(world.FindBody(1)->hover, hoverBefore);
    EXPECT_FALSE(world.FindBody(1)->flight.airborne);
    ASSERT_EQ(world.FindBody(1)->queued_inputs.size(), 1u);
    EXPECT_EQ(world.FindBody(1)->queued_inputs[0].sequence, 1u);
    EXPECT_FALSE(world.FindBody(2)->solid);

    // A world whose bodies changed cannot take the old state.
    ASSERT_TRUE(world.RemoveBody(2));
    world.FindBody(1)->fuel = 3.0f;
    // Restoring after a body was removed is refused and changes nothing: fuel stays 3.
    EXPECT_FALSE(world.RestoreRuntimeState(saved));
    EXPECT_EQ(world.FindBody(1)->fuel, 3.0f);
}

// Two separately built worlds must agree with each other and with a fixed hash. Any change to
// sampling, integration or narrow-phase arithmetic that alters a single bit changes the hash.
TEST(WorldDeterminism, SameInputsGiveTheSameSnapshotOnEveryBuild) {
    World first{BuiltInVehicleDefaults(), FlatTerrain()};
    World second{BuiltInVehicleDefaults(), FlatTerrain()};
    const std::uint64_t a = RunScenario(first);
    const std::uint64_t b = RunScenario(second);
    EXPECT_EQ(first.Snapshot(), second.Snapshot());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, 0x42c962bf3910ee05ULL) << std::hex << a;
}

}  // namespace
}  // namespace quarrix::physics
