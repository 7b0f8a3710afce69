// Bodies built from fuzzed shapes (polygon lists or shape files) and poses
// run through the sweeps, segment casts, the contact solver, the impact pass
// and body state updates. A crash, a hang or a refused update that changes
// the body traps.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "physics/contact_solver.h"
#include "physics/impact_pass.h"
#include "physics/pair_contacts.h"
#include "physics/shape_file.h"
#include "physics/sweeps.h"
#include "physics/world.h"

namespace {

using namespace quarrix::physics;

float Coordinate(FuzzedDataProvider& in, float range) {
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
        const float specials[] = {0.0f, -0.0f, 1e30f, -1e30f, INFINITY, NAN};
        return specials[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
    }
    return in.ConsumeFloatingPointInRange<float>(-range, range);
}

Vec3 Point(FuzzedDataProvider& in, float range) {
    return {Coordinate(in, range), Coordinate(in, range), Coordinate(in, range)};
}

CollisionShape Shape(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) {
        const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 600));
        CollisionShape shape;
        if (ReadShapeCollision(bytes.data(), bytes.size(), shape, "fuzz")) return shape;
    }
    std::vector<Vec3> vertices(in.ConsumeIntegralInRange<std::size_t>(0, 10));
    for (Vec3& v : vertices) v = Point(in, 5.0f);
    std::vector<std::vector<std::uint32_t>> polygons(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (auto& polygon : polygons) {
        polygon.resize(in.ConsumeIntegralInRange<std::size_t>(0, 5));
        for (std::uint32_t& index : polygon) index = in.ConsumeIntegralInRange<std::uint32_t>(0, 11);
    }
    return BuildCollisionMesh(std::move(vertices), polygons, in.ConsumeBool() ? "tank_1" : "rock");
}

BodyState State(FuzzedDataProvider& in) {
    BodyState s;
    s.position = Point(in, 40.0f);
    s.euler = Point(in, 7.0f);
    s.orientation = EulerToMatrix(s.euler);
    s.velocity = Point(in, 100.0f);
    s.spin = Point(in, 10.0f);
    s.acceleration = Point(in, 200.0f);
    s.unit_kind = in.ConsumeIntegralInRange<std::int32_t>(-1, 6);
    s.moving = in.ConsumeBool();
    s.mass_properties.mass = in.ConsumeFloatingPointInRange<float>(0.0f, 100.0f);
    return s;
}

bool SameBits(const BodyState& a, const BodyState& b) {
    return std::memcmp(&a.position, &b.position, sizeof(Vec3) * 6) == 0 &&
           std::memcmp(&a.orientation, &b.orientation, sizeof(Mat3)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<float> heights(16);
    for (float& h : heights) h = in.ConsumeFloatingPointInRange<float>(-10.0f, 10.0f);
    Terrain terrain(4, 4, 8.0f, 8.0f, heights, "fuzz");
    if (in.ConsumeBool()) terrain.GenerateBorderTiles();

    std::deque<CollisionShape> shapes;
    std::deque<BodyState> states;
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 3);
    for (std::size_t k = 0; k < count; ++k) {
        shapes.push_back(Shape(in));
        states.push_back(State(in));
    }
    const double dt = in.ConsumeFloatingPointInRange<double>(0.0, 0.2);

    // Sweeps and pair contacts with the solver.
    const BodyState& a = states[0];
    const CollisionShape& shape_a = shapes[0];
    double toi = 0.0;
    BodyState free_state, hit_state;
    ContactPoint contact;
    bool far = false;
    SweepAgainstTerrain(a, shape_a, terrain, dt, toi, free_state, contact, &hit_state, &far);
    if (count > 1) {
        SweepAgainstBody(a, shape_a, TransientBody{2, states[1], &shapes[1]}, dt, toi, free_state, contact, &hit_state,
                         &far);
        BodyState sa = a, sb = states[1];
        ImpactResolution impact;
        CollectPairContacts(sa, shape_a, sb, shapes[1], false, impact.contacts);
        Event event;
        impact.a = &sa;
        impact.b = &sb;
        impact.stacking = true;
        impact.event = &event;
        std::uint64_t counter = in.ConsumeIntegral<std::uint64_t>();
        if (!ResolveContacts(0, impact, counter)) ResolveContacts(1, impact, counter);
    }

    // One pass of the impact scheduler over all of them.
    std::vector<StepMotion> motions;
    std::deque<BodyState> moved = states;
    for (std::size_t k = 0; k < count; ++k) {
        StepMotion m;
        m.id = k + 1;
        m.state = &moved[k];
        m.shape = &shapes[k];
        m.moving = in.ConsumeBool();
        m.radius = shapes[k].BoundingRadius();
        motions.push_back(m);
    }
    std::vector<Event> events;
    std::uint64_t counter = 0;
    if (dt > 0.0) RunImpactPass(motions, terrain, dt, 1, 40, events, true, counter, {});
    BodyState single = states[0];
    IntegrateWithCollisions(single, shape_a, terrain, {}, dt, 1, 1, 40, events, true, counter);

    // The world: casts and updates.
    World world(VehicleDefaults{}, terrain);
    for (std::size_t k = 0; k < count; ++k) {
        BodyDescription d;
        d.id = k + 1;
        d.state = states[k];
        d.shape = shapes[k];
        d.vehicle_kind = static_cast<std::uint8_t>(k % 3);
        world.AddBody(std::move(d));
    }
    world.CastSegment(Point(in, 60.0f), Point(in, 60.0f), in.ConsumeIntegralInRange<std::uint64_t>(0, 3), 0);
    while (in.remaining_bytes() > 0) {
        const std::uint64_t id = in.ConsumeIntegralInRange<std::uint64_t>(1, count);
        BodyStateUpdate u;
        u.has_position = in.ConsumeBool();
        u.position = Point(in, 60.0f);
        u.has_orientation = in.ConsumeBool();
        u.orientation = EulerToMatrix(Point(in, 7.0f));
        u.has_velocity = in.ConsumeBool();
        u.velocity = Point(in, 100.0f);
        u.has_spin = in.ConsumeBool();
        u.spin = Point(in, 10.0f);
        u.reset = in.ConsumeBool();
        u.sweep = in.ConsumeBool();
        const BodyState before = world.FindBody(id)->state;
        if (!world.ApplyBodyState(id, u) && !SameBits(before, world.FindBody(id)->state)) __builtin_trap();
        if (in.ConsumeBool()) world.LiftAboveGround(id);
    }
    return 0;
}
