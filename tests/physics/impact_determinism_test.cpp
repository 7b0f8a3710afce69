// The golden test of the motion with collisions: bodies of every kind of
// shape thrown across a map with border tiles and into each other run through
// the impact pass, the single-body path, the solver, ground probes, segment
// casts and body updates for a number of ticks, and a hash of every state
// and event bit must equal the stored value on every build (the Windows build
// runs this under Wine).

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/ground_probe.h"
#include "physics/impact_pass.h"
#include "physics/world.h"

namespace quarrix::physics {
namespace {

using testing::Hash;
using testing::Inputs;

// Feeds each state field into the hash in a fixed order, the two flags widened to 64 bits, so a
// change in any field's bits or in this order changes the golden value.
void Add(Hash& hash, const BodyState& s) {
    hash.Add(s.position), hash.Add(s.velocity), hash.Add(s.acceleration), hash.Add(s.euler), hash.Add(s.spin);
    hash.Add(s.angular_acceleration), hash.Add(s.orientation), hash.Add(s.sleep_tolerance);
    hash.Add(std::uint64_t{s.asleep}), hash.Add(s.rest_time), hash.Add(std::uint64_t{s.supported});
}

void Add(Hash& hash, const std::vector<Event>& events) {
    // The count goes in first, so two lists that differ only in length still hash differently.
    hash.Add(std::uint64_t{events.size()});
    for (const Event& e : events) {
        hash.Add(std::uint64_t{e.type}), hash.Add(e.tick), hash.Add(e.body), hash.Add(e.other);
        for (std::int32_t v : {e.value, e.feature, e.secondary, e.bucket}) {
            // Widening through int64 first sign-extends: a value of -1 hashes as all 64 bits set,
            // not as a 32-bit pattern.
            hash.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        }
        hash.Add(e.point), hash.Add(e.normal), hash.Add(e.value_vector), hash.Add(e.scalar0), hash.Add(e.scalar1);
    }
}

TEST(ImpactDeterminism, GoldenHashOfBodiesThrownAcrossAMap) {
    // A fixed seed makes every draw below the same on each run; drawing one value more or fewer
    // anywhere shifts all later draws and so the hash.
    Inputs in(0xb0a7);
    std::vector<float> heights;
    // One height for each of the 17 × 13 grid points of the map built next.
    for (int k = 0; k < 17 * 13; ++k) heights.push_back(in.NextFloat(-3, 5));
    Terrain map(17, 13, 8.0f, 6.5f, std::move(heights), "golden");
    map.GenerateBorderTiles();

    std::deque<CollisionShape> shapes = {
        testing::BspBox({-3, -2, -1}, {3.5f, 2, 1.5f}, "tank_1"),
        testing::BoxShape({-1, -1.5f, -0.75f}, {1.25f, 1.5f, 0.75f}, "crate"),
        testing::BspQuadY(2.0f, "panel"),
        testing::BspBox({-0.5f, -4, -2}, {0.5f, 4, 2}, "wall"),
    };
    // A deque keeps each element's address when more are pushed, so the state pointers stored in
    // the motions stay valid.
    std::deque<BodyState> states;
    std::vector<StepMotion> motions;
    for (int k = 0; k < 8; ++k) {
        BodyState s = testing::Posed({in.NextFloat(0, 128), in.NextFloat(0, 78), in.NextFloat(4, 12)},
                                     {in.NextFloat(-0.4f, 0.4f), in.NextFloat(-0.4f, 0.4f), in.NextFloat(0, 6.3f)});
        s.velocity = {in.NextFloat(-60, 60), in.NextFloat(-60, 60), in.NextFloat(-30, 10)};
        s.spin = {in.NextFloat(-2, 2), in.NextFloat(-2, 2), in.NextFloat(-2, 2)};
        // Kind 0 goes to bodies 0, 3 and 6 and kind 5 to the rest; the state's own moving flag is
        // set only for bodies 1 and 5.
        s.unit_kind = k % 3 == 0 ? 0 : 5;
        s.moving = k % 4 == 1;
        states.push_back(s);
        StepMotion m;
        m.id = static_cast<std::uint64_t>(k + 1);
        m.state = &states.back();
        // The four shapes repeat, so bodies k and k + 4 share one.
        m.shape = &shapes[static_cast<std::size_t>(k) % shapes.size()];
        m.moving = k != 7;  // the last one stands still
        m.radius = m.shape->BoundingRadius();
        motions.push_back(m);
    }

    Hash hash;
    std::uint64_t counter = 0;
    // Pairs whose ids sum to a multiple of 5, such as 1 and 4 or 2 and 3, pass through each other;
    // all others collide normally.
    PairFilter filter = [](std::uint64_t a, std::uint64_t b) {
        return (a + b) % 5 == 0 ? PairContactResponse::kPass : PairContactResponse::kNormalContact;
    };
    for (std::uint64_t tick = 1; tick <= 25; ++tick) {
        // The pass changes these fields, so they are reset before every tick: gravity of -160 and
        // a clean step record, with body 7 again standing still.
        for (std::size_t k = 0; k < states.size(); ++k) {
            states[k].acceleration = {0, 0, -160};
            motions[k].time = 0.0;
            motions[k].impacts = motions[k].repeats = 0;
            motions[k].filter_stopped = false;
            motions[k].moving = k != 7;
        }
        std::vector<Event> events;
        // The flag is on every third tick and the filter is used on even ticks, so both settings
        // of each are hashed; the counter carries over into the later calls.
        RunImpactPass(motions, map, 0.04, tick, 40, events, tick % 3 == 0, counter, tick % 2 == 0 ? filter : nullptr);
        Add(hash, events);
        for (const BodyState& s : states) Add(hash, s);
    }

    // One body alone against the terrain and static obstacles.
    std::vector<ObstacleSnapshot> obstacles;
    // Bodies 5 to 8, as the pass left them, become fixed obstacles.
    for (std::size_t k = 4; k < 8; ++k) obstacles.push_back({k + 1, states[k], motions[k].shape, 0.5f, -1});
    BodyState single = states[0];
    for (std::uint64_t tick = 30; tick < 40; ++tick) {
        single.acceleration = {0, 0, -160};
        std::vector<Event> events;
        // Body 0's last state is moved here with the crate shape, not the shape it had in the
        // pass.
        IntegrateWithCollisions(single, shapes[1], map, obstacles, 0.04, 1, tick, 40, events, true, counter);
        Add(hash, events);
        Add(hash, single);
    }

    // The world's operations on the same bodies.
    World world(VehicleDefaults{}, map);
    for (std::size_t k = 0; k < states.size(); ++k) {
        BodyDescription d;
        d.id = k + 1;
        d.state = states[k];
        d.shape = *motions[k].shape;
        // Even indices become tank bodies; only the last two bodies are static.
        d.vehicle_kind = k % 2 == 0 ? kTankBody : kPassiveBody;
        d.is_static = k >= 6;
        world.AddBody(std::move(d));
    }
    for (int k = 0; k < 200; ++k) {
        const Vec3 from{in.NextFloat(-40, 170), in.NextFloat(-40, 120), in.NextFloat(-10, 40)};
        const Vec3 to{in.NextFloat(-40, 170), in.NextFloat(-40, 120), in.NextFloat(-10, 40)};
        // The third argument cycles through 0 to 8, so each id and 0 are tried.
        const SegmentHit hit = world.CastSegment(from, to, static_cast<std::uint64_t>(k % 9), 0);
        hash.Add(std::uint64_t{hit.hit}), hash.Add(hit.body), hash.Add(hit.point), hash.Add(hit.normal);
        hash.Add(hit.fraction);
    }
    for (std::uint64_t id = 1; id <= states.size(); ++id) {
        BodyStateUpdate u;
        u.position = world.FindBody(id)->state.position + Vec3{in.NextFloat(-3, 3), in.NextFloat(-3, 3), 1};
        u.has_position = true;
        // Only even ids are swept to their new position.
        u.sweep = id % 2 == 0;
        hash.Add(std::uint64_t{world.ApplyBodyState(id, u)});
        const std::optional<float> lift = world.LiftAboveGround(id);
        // A missing lift is hashed as -1.
        hash.Add(lift.value_or(-1.0f));
        Add(hash, world.FindBody(id)->state);
    }
    std::vector<ColliderSnapshot> colliders;
    for (const auto& [id, body] : world.Bodies())
        colliders.push_back({id, body->state, &body->shape, &body->shape_cache});
    // Ids 1, 3 and 5 were added as tank bodies.
    for (std::uint64_t id : {1u, 3u, 5u}) {
        Body& body = *world.FindBody(id);
        std::vector<Event> events;
        ProbeSupportJets(body.hover, body, map, colliders, id, 50, 40, events);
        Add(hash, events);
        hash.Add(body.hover.mean_normal);
        for (float slope : body.hover.slope) hash.Add(slope);
    }
    Add(hash, world.TakeEvents());
    // On a mismatch the new value is printed in hex.
    EXPECT_EQ(hash.value(), 0x5338ce96b64ab439ULL) << std::hex << hash.value();
}

}  // namespace
}  // namespace quarrix::physics
