// The golden drives: the demo tank on the demo map's terrain, driven by a
// fixed list of control inputs through World::Step for 600 ticks (hover,
// forward into a static wall, turns, a jump and a climb), and a crowd of 64
// tanks and scouts driving into each other. A hash of every state and event
// bit must equal the stored value on every build (the Windows build runs
// this under Wine).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/land_grid.h"
#include "data/terrain_heightfield.h"
#include "data/zip_archive.h"
#include "physics/bit_hash.h"
#include "physics/contact_fixtures.h"
#include "physics/demo_terrain.h"
#include "physics/shape_file.h"
#include "physics/support_jets.h"
#include "physics/world.h"
#include "tools/demo_data/demo_map.h"
#include "tools/demo_data/demo_shapes.h"

namespace quarrix::physics {
namespace {

using testing::DemoTerrain;
using testing::Hash;

constexpr std::uint64_t kTank = 11;
constexpr std::uint64_t kWall = 0x7fff000000000001ULL;

CollisionShape DemoShape(const char* name) {
    demo_data::FileSet files;
    demo_data::AddShapes(files);
    const client::assets::ZipArchive shapes(files.at("shapes.zip"));
    const auto bytes = shapes.Read(name);
    CollisionShape shape;
    EXPECT_TRUE(ReadShapeCollision(bytes.data(), bytes.size(), shape, name));
    return shape;
}

CollisionShape DemoTank() {
    return DemoShape("tank_1");
}

void Add(Hash& hash, const BodyState& s) {
    hash.Add(s.position), hash.Add(s.velocity), hash.Add(s.euler), hash.Add(s.spin), hash.Add(s.orientation);
    hash.Add(s.sleep_tolerance), hash.Add(std::uint64_t{s.asleep}), hash.Add(std::uint64_t{s.supported});
}

void Add(Hash& hash, const std::vector<Event>& events) {
    hash.Add(std::uint64_t{events.size()});
    for (const Event& e : events) {
        hash.Add(std::uint64_t{e.type}), hash.Add(e.tick), hash.Add(e.body), hash.Add(e.other);
        for (std::int32_t v : {e.value, e.feature, e.secondary, e.bucket}) {
            hash.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        }
        hash.Add(e.point), hash.Add(e.normal), hash.Add(e.value_vector), hash.Add(e.scalar0), hash.Add(e.scalar1);
    }
}

// The controls from tick `from` on.
struct Leg {
    std::uint64_t from;
    float move, turn, jet, tilt, jump;
};

TEST(DriveDeterminism, GoldenHashOfADemoTankDrive) {
    World world(BuiltInVehicleDefaults(), DemoTerrain());
    BodyDescription tank;
    tank.id = kTank;
    tank.state = testing::Posed({1280, 1100, 0}, {0, 0, 1.5707964f});
    tank.state.position.z = world.GetTerrain().Sample(1280, 1100).height + 4.0f;
    tank.shape = DemoTank();
    tank.support_jets = SupportJetsTank1();
    ASSERT_TRUE(world.AddBody(std::move(tank)));
    ASSERT_TRUE(world.LiftAboveGround(kTank).has_value());

    const Leg legs[] = {
        {1, 0, 0, 1, 0, 0},   {40, 1, 0, 1, 0, 0},  {160, 1, 0.6f, 1, 0, 0},  {200, 1, 0, 1, 0.3f, 0},
        {260, 1, 0, 1, 0, 1}, {262, 1, 0, 1, 0, 0}, {300, 1, -0.8f, 1, 0, 0}, {340, 1, 0, 1, 0, 0},
        {520, 0, 0, 1, 0, 0}, {560, 0, 0, 0, 0, 0},
    };
    std::uint64_t sequence = 0;
    for (const Leg& leg : legs) {
        ControlInput in;
        in.sequence = ++sequence;
        in.tick = leg.from;
        in.time = (leg.from - 1) * 40;
        in.move = leg.move;
        in.turn = leg.turn;
        in.jet = leg.jet;
        in.tilt = leg.tilt;
        in.jump = leg.jump;
        ASSERT_TRUE(world.QueueInput(kTank, in));
    }

    Hash hash;
    bool jumped = false;
    bool hit_the_wall = false;
    for (std::uint64_t tick = 1; tick <= 600; ++tick) {
        if (tick == 100) {
            // A wall across the tank's way from here on.
            const BodyState& s = world.FindBody(kTank)->state;
            const Vec3 ahead = s.position + s.orientation.Transform({60.0f, 0.0f, 0.0f});
            BodyDescription wall;
            wall.id = kWall;
            wall.state = testing::Posed({ahead.x, ahead.y, world.GetTerrain().Sample(ahead.x, ahead.y).height},
                                        {0, 0, s.euler.z});
            wall.shape = testing::BoxShape({-2, -30, -10}, {2, 30, 20}, "wall");
            wall.is_static = true;
            wall.vehicle_kind = kPassiveBody;
            ASSERT_TRUE(world.AddBody(std::move(wall)));
        }
        ASSERT_TRUE(world.Step(tick, 40));
        const std::vector<Event> events = world.TakeEvents();
        for (const Event& e : events) {
            jumped |= e.type == event_type::kJump;
            hit_the_wall |= e.type == event_type::kContact && e.body == kTank && e.other == kWall;
        }
        Add(hash, events);
        Add(hash, world.FindBody(kTank)->state);
        hash.Add(world.FindBody(kTank)->fuel);
    }
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(hit_the_wall);
    EXPECT_EQ(hash.value(), 0x7fe4b8ed9631efd8ULL) << std::hex << hash.value();
}

// 64 tanks and scouts on a small stretch of the demo map, some parked nose to
// tail and on top of each other, the others driving in circles through them:
// the pair sweeps, overlaps, push-apart and stacking of many bodies at once.
TEST(DriveDeterminism, GoldenHashOfACrowdOfVehicles) {
    World world(BuiltInVehicleDefaults(), DemoTerrain());
    const CollisionShape tank_shape = DemoShape("tank_1");
    const CollisionShape scout_shape = DemoShape("scout_1");
    testing::Inputs in(0xc40d);
    auto add = [&](std::uint64_t id, bool scout, float x, float y, float z_above, float heading, float turn) {
        BodyDescription d;
        d.id = id;
        d.state = testing::Posed({x, y, world.GetTerrain().Sample(x, y).height + z_above}, {0, 0, heading});
        d.shape = scout ? scout_shape : tank_shape;
        d.support_jets = scout ? SupportJetsScout1() : SupportJetsTank1();
        d.vehicle_kind = scout ? kScoutBody : kTankBody;
        ASSERT_TRUE(world.AddBody(std::move(d)));
        ControlInput c;
        c.sequence = 1;
        c.tick = 1;
        c.jet = 1.0f;
        c.move = turn == 0.0f ? 0.0f : 1.0f;
        c.turn = turn;
        ASSERT_TRUE(world.QueueInput(id, c));
    };
    for (std::uint64_t id = 1; id <= 48; ++id) {
        add(id, id % 3 == 0, in.NextFloat(900, 1300), in.NextFloat(900, 1300), 4.0f, in.NextFloat(0, 6.3f),
            in.NextFloat(-0.9f, 0.9f));
    }
    for (std::uint64_t id = 49; id <= 60; ++id) {  // parked nose to tail
        add(id, false, 1040.0f + 12.5f * static_cast<float>(id - 49), 1080.0f, 4.0f, 0.0f, 0.0f);
    }
    for (std::uint64_t id = 61; id <= 64; ++id) {  // dropped onto the parked ones
        add(id, false, 1040.0f + 37.5f * static_cast<float>(id - 61), 1080.0f, 12.0f, 0.1f, 0.0f);
    }

    Hash hash;
    int body_contacts = 0;
    for (std::uint64_t tick = 1; tick <= 20; ++tick) {
        ASSERT_TRUE(world.Step(tick, 40));
        const std::vector<Event> events = world.TakeEvents();
        for (const Event& e : events) body_contacts += e.type == event_type::kContact && e.other != 0 ? 1 : 0;
        Add(hash, events);
        for (std::uint64_t id = 1; id <= 64; ++id) Add(hash, world.FindBody(id)->state);
    }
    EXPECT_GT(body_contacts, 50);
    EXPECT_EQ(hash.value(), 0x03997880b884c4f5ULL) << std::hex << hash.value();
}

}  // namespace
}  // namespace quarrix::physics
