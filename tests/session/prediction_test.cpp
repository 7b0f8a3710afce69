#include "session/prediction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "base/protected_text.h"
#include "data/map_collision_shapes.h"
#include "physics/support_jets.h"
#include "session/session_harness.h"

namespace quarrix::client {
namespace {

using ::testing::ThrowsMessage;

constexpr std::int32_t kOwner = 7;

// Flat land at height 0 over [0, 400]², and one static block of the map,
// 20 × 20 × 10 with its top at 10, whose instance id equals the owner's
// entity id (its body id is kMapBodyIdBase + 7).
assets::WorldAssets FlatWorld() {
    assets::WorldAssets world;
    world.land.width = 5;
    world.land.height = 5;
    world.land.extent_x = 400;
    world.land.extent_z = 400;
    world.land.heights.assign(25, 0.0f);
    world.land.cell_tags.assign(16, 0);
    GeometryMesh block{"block", {}, {}, {}};
    for (int k = 0; k < 8; ++k) block.vertices.push_back({k & 1 ? 10.0 : -10.0, k & 2 ? 10.0 : -10.0, k & 4 ? 10.0 : 0.0});
    block.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                   {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    world.static_geometry.meshes.push_back(block);
    GeometryInstance instance;
    instance.id = kOwner;
    instance.mesh = "block";
    instance.position_x = 300;
    instance.position_y = 300;
    world.static_geometry.instances.push_back(instance);
    return world;
}

net::PhysicsSessionRecord Record() {
    net::PhysicsSessionRecord record;
    record.defaults = physics::BuiltInVehicleDefaults();
    const physics::SupportJetSet rows[4] = {physics::SupportJetsTank2(), physics::SupportJetsTank1(),
                                            physics::SupportJetsScout2(), physics::SupportJetsScout1()};
    for (std::size_t i = 0; i < 16; ++i) record.support_jets[i] = rows[i / 4][i % 4];
    return record;
}

Entity MakeEntity(std::int32_t id, std::int32_t kind, std::array<float, 3> position) {
    Entity e;
    e.id = id;
    e.unit_kind = kind;
    e.definition_team = 1;
    e.position = position;
    e.written_mask = kPositionGroupBit;
    return e;
}

struct Rig {
    assets::WorldAssets world = FlatWorld();
    Prediction prediction{world, test::SessionDemoDataFolder(), Record(), false, BomberTuning{80, 75, 50, 1000, 85, 69.7f, 100, 100},
                          CoastTuning{2.5f, 4.0f}};
    std::map<std::int32_t, Entity> entities;

    // The own vehicle hovering over open land.
    void AddOwner(std::int32_t kind = 0, std::array<float, 3> position = {100, 100, 5}, std::uint64_t now = 1000) {
        entities[kOwner] = MakeEntity(kOwner, kind, position);
        prediction.SetEntities(entities);
        prediction.CreateOwnerBody(entities[kOwner], 1.0f, now);
    }
    void Add(const Entity& e) {
        entities[e.id] = e;
        prediction.SetEntities(entities);
    }
};

TEST(PredictionTest, AdvanceCatchesUpInWholeStepsAndAtMostHalfASecond) {
    Rig rig;
    rig.AddOwner();
    // A 2 s gap: 1500 ms are given up, 12 steps of 40 ms run and 20 ms wait.
    rig.prediction.Advance(3000, false);
    EXPECT_EQ(rig.prediction.Stats().dropped_time_ms, 1500u);
    EXPECT_EQ(rig.prediction.Stats().steps, 12u);
    EXPECT_EQ(rig.prediction.PredictionTick(), 12u);
    EXPECT_EQ(rig.prediction.StepClock(), 2980u);
    EXPECT_EQ(rig.prediction.StateHistory().size(), 13u);  // the seed and one per step

    // Time that goes back moves the clock without a step.
    rig.prediction.Advance(2900, false);
    EXPECT_EQ(rig.prediction.StepClock(), 2900u);
    EXPECT_EQ(rig.prediction.Stats().steps, 12u);

    // Docked, the owner stays; once passive it steps even docked.
    rig.prediction.Advance(3100, true);
    EXPECT_EQ(rig.prediction.StepClock(), 3100u);
    EXPECT_EQ(rig.prediction.Stats().steps, 12u);
    rig.prediction.MakeOwnerPassive();
    rig.prediction.Advance(3180, true);
    EXPECT_EQ(rig.prediction.Stats().steps, 14u);
}

TEST(PredictionTest, AStepDrivesWithTheNewestInputDueAndElseTheAcknowledgedControls) {
    Rig rig;
    rig.AddOwner();
    const physics::ControlValues acknowledged = rig.prediction.AcknowledgedControls();
    EXPECT_EQ(acknowledged.jet, rig.prediction.Record().initial_jet[0]);
    rig.prediction.Step(false);
    EXPECT_EQ(rig.prediction.FindBody(kOwner)->controls, acknowledged);

    Prediction::InputRecord later;
    later.control_sequence = 5;
    later.tick = 3;  // due at tick 3, not tick 2
    later.axes.move = 1.0f;
    rig.prediction.RecordInput(later);
    rig.prediction.Step(false);
    EXPECT_EQ(rig.prediction.FindBody(kOwner)->controls, acknowledged);
    rig.prediction.Step(false);
    EXPECT_EQ(rig.prediction.FindBody(kOwner)->controls.move, 1.0f);
    EXPECT_EQ(rig.prediction.LatestControls().move, 1.0f);
}

TEST(PredictionTest, ATankWithoutCargoPassesCargoAndOtherwiseCollides) {
    struct Case {
        const char* name;
        std::int32_t owner_kind;
        bool carries;
        bool passes;
    };
    const Case cases[] = {
        {"tank", 0, false, true},
        {"tank that carries", 0, true, false},
        {"scout", 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.AddOwner(c.owner_kind);
        rig.prediction.SetOwnerCarries(c.carries);
        rig.Add(MakeEntity(9, 19, {150, 100, 4}));
        rig.Add(MakeEntity(11, 13, {150, 150, 4}));
        rig.prediction.Step(false);
        ASSERT_TRUE(rig.prediction.Remotes().contains(9));
        EXPECT_EQ(rig.prediction.PairFilterInstalled(), c.passes);
        if (!c.passes) {
            EXPECT_FALSE(rig.prediction.pair_filter);
            continue;
        }
        const auto& filter = rig.prediction.pair_filter;
        const std::uint64_t map_body = kMapBodyIdBase + kOwner;
        EXPECT_EQ(filter(kOwner, 9), physics::PairContactResponse::kPass);
        EXPECT_EQ(filter(9, kOwner), physics::PairContactResponse::kPass);
        EXPECT_EQ(filter(kOwner, 11), physics::PairContactResponse::kNormalContact);
        EXPECT_EQ(filter(map_body, 9), physics::PairContactResponse::kNormalContact);
        EXPECT_EQ(filter(kOwner, map_body), physics::PairContactResponse::kNormalContact);
        // The crate leaves: the filter goes with it.
        rig.entities.erase(9);
        rig.prediction.SetEntities(rig.entities);
        rig.prediction.Step(false);
        EXPECT_FALSE(rig.prediction.PairFilterInstalled());
        EXPECT_FALSE(rig.prediction.pair_filter);
    }
}

// A tank dropped hard onto the land touches the terrain in its first step.
TEST(PredictionTest, ImpactSoundsFollowTheOwnersContacts) {
    Rig rig;
    rig.AddOwner(0, {100, 100, 4});
    rig.prediction.FindBody(kOwner)->state.velocity = {0, 0, -150};
    ImpactSoundParams light;
    light.minimum_change = 0.0f;
    light.hard_threshold = 1e9f;
    EXPECT_FALSE(rig.prediction.NextImpactSound(light, 5000));  // no contact yet
    rig.prediction.Step(false);
    ASSERT_TRUE(rig.prediction.ContactFlag());
    EXPECT_FALSE(rig.prediction.RemoteContactFlag());

    // Random state 1: r = (2745024 >> 16) & 0x7fff = 41, code 30 + 41 mod 7.
    const std::optional<ImpactSoundEvent> sound = rig.prediction.NextImpactSound(light, 5000);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->kind, 36u);
    const physics::Vec3 at = rig.prediction.OwnerBody()->position;
    EXPECT_EQ(sound->position, (std::array<float, 3>{at.x, at.y, at.z}));
    EXPECT_FALSE(sound->attached_id);
    EXPECT_EQ(rig.prediction.RandomState(), 2745024u);
    EXPECT_FALSE(rig.prediction.ContactFlag());
}

TEST(PredictionTest, ImpactSoundCooldownsAndCodes) {
    Rig rig;
    rig.AddOwner(0, {100, 100, 4});
    ImpactSoundParams params;
    params.minimum_change = 0.0f;
    params.hard_threshold = 1e9f;  // light
    auto contact = [&](float dz) {
        rig.prediction.FindBody(kOwner)->state.velocity = {0, 0, dz};
        rig.prediction.FindBody(kOwner)->state.position.z = 3.5f;
        rig.prediction.Step(false);
        EXPECT_TRUE(rig.prediction.ContactFlag());
    };
    contact(-150);
    ASSERT_TRUE(rig.prediction.NextImpactSound(params, 5000));
    // 300 ms later, within the light cooldown of 550 ms: nothing, and the flag stays.
    contact(-150);
    EXPECT_FALSE(rig.prediction.NextImpactSound(params, 5300));
    EXPECT_TRUE(rig.prediction.ContactFlag());
    // The generator's second value, 3357800067: r = 18467, code 31.
    const std::optional<ImpactSoundEvent> second = rig.prediction.NextImpactSound(params, 5550);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, 31u);

    // A hard impact on the terrain: the third value, 415139642, has bit 16
    // clear, so 18 (17 when set, 37 after a remote contact).
    params.hard_threshold = 0.0f;
    contact(-150);
    const std::optional<ImpactSoundEvent> hard = rig.prediction.NextImpactSound(params, 9000);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->kind, 18u);
    EXPECT_EQ(rig.prediction.RandomState(), 415139642u);
}

TEST(PredictionTest, ARemoteTankAndTheOwnShareOneCachedShape) {
    Rig rig;
    rig.AddOwner();
    Entity other = MakeEntity(12, 0, {200, 100, 5});
    rig.Add(other);
    rig.prediction.Step(false);
    ASSERT_TRUE(rig.prediction.Remotes().contains(12));
    EXPECT_EQ(rig.prediction.ShapeLoads(), 1u);
    EXPECT_EQ(rig.prediction.ShapeCache().size(), 1u);
    EXPECT_EQ(rig.prediction.FindBody(12)->shape.name, rig.prediction.FindBody(kOwner)->shape.name);
}

TEST(PredictionTest, AnOwnerTheWorldRefusesLeavesNoOwnerBehind) {
    Rig rig;
    const Entity bad = MakeEntity(0, 0, {100, 100, 5});  // id 0: the world takes no such body
    EXPECT_THAT([&] { rig.prediction.CreateOwnerBody(bad, 1.0f, 1000); },
                ThrowsMessage<std::runtime_error>(ProtectedTextString(401)));
    EXPECT_EQ(rig.prediction.OwnerId(), 0);
    EXPECT_FALSE(rig.prediction.OwnerBody());
    EXPECT_NO_THROW(rig.prediction.Advance(3000, false));
    EXPECT_EQ(rig.prediction.Stats().steps, 0u);
}

// The map block's body id is kMapBodyIdBase + 7, the owner's entity id: its
// low 32 bits name the owner, but a crate landing on it is no owner contact.
TEST(PredictionTest, AMapBodyIsNeverTakenForTheOwner) {
    Rig rig;
    rig.AddOwner();
    Entity crate = MakeEntity(9, 13, {300, 300, 14.5f});
    crate.velocity = {0, 0, -100};
    rig.Add(crate);
    rig.prediction.Step(false);
    const physics::Body* landed = rig.prediction.FindBody(9);
    ASSERT_NE(landed, nullptr);
    EXPECT_GE(landed->state.position.z, 13.0f);  // stopped on the block's top at 10
    EXPECT_GT(landed->last_contact_tick, 0u);
    EXPECT_FALSE(rig.prediction.ContactFlag());
    EXPECT_FALSE(rig.prediction.RemoteContactFlag());
}

}  // namespace
}  // namespace quarrix::client
