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
#include "session/game_session.h"
#include "session/session_harness.h"
#include "session/prediction_crowd.h"
#include "session/prediction_world.h"

namespace quarrix::client {
namespace {

using ::testing::ThrowsMessage;

constexpr std::int32_t kOwner = 7;

// Flat land at height 0 over [0, 400]², and one static block of the map,
// 20 × 20 × 10 with its top at 10, whose instance id equals the owner's
// entity id (its body id is kMapBodyIdBase + 7).
assets::WorldAssets FlatWorld() {
    assets::WorldAssets world = test::FlatLand();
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
    Prediction prediction{world, test::SessionDemoDataFolder(), test::PredictionRecord(), false, BomberTuning{80, 75, 50, 1000, 85, 69.7f, 100, 100},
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


TEST(PredictionTest, TheOwnerPolicyPlacesTheBodyAndCountsWhatChanged) {
    Rig rig;
    OwnerPolicy nothing;
    EXPECT_THAT([&] { rig.prediction.ApplyOwnerPolicy(nothing); },
                ThrowsMessage<std::logic_error>(ProtectedTextString(403)));

    rig.AddOwner();  // at (100, 100, 5)
    ASSERT_TRUE(rig.prediction.StopBody(kOwner));
    const double full = rig.prediction.Record().defaults.tank.tuning.maximum_fuel;

    // A forced pose on a sleeping body leaves it asleep at the new place.
    OwnerPolicy forced;
    forced.forced_pose = true;
    forced.pose.position = {120, 100, 5};
    forced.pose.has_position = true;
    forced.energy = 0.25f;
    rig.prediction.ApplyOwnerPolicy(forced);
    physics::BodyState state = *rig.prediction.OwnerBody();
    EXPECT_TRUE(state.asleep);
    EXPECT_EQ(state.position, (physics::Vec3{120, 100, 5}));
    EXPECT_EQ(rig.prediction.GetFuel(kOwner), static_cast<float>(0.25 * full));
    EXPECT_EQ(rig.prediction.Stats().mutation_forced_pose, 1u);
    EXPECT_EQ(rig.prediction.Stats().mutation_motion, 1u);
    EXPECT_EQ(rig.prediction.Stats().mutation_sleep, 0u);
    EXPECT_EQ(rig.prediction.Stats().max_mutation_distance, 20.0);
    ASSERT_EQ(rig.prediction.StateHistory().size(), 1u);
    EXPECT_EQ(rig.prediction.StateHistory().begin()->first, 0u);

    // Waking counts as a sleep change once; the same value again does not.
    OwnerPolicy wake;
    wake.sleep = false;
    rig.prediction.ApplyOwnerPolicy(wake);
    rig.prediction.ApplyOwnerPolicy(wake);
    EXPECT_FALSE(rig.prediction.OwnerBody()->asleep);
    EXPECT_EQ(rig.prediction.Stats().mutation_sleep, 1u);

    // A health of 0 makes the owner passive.
    OwnerPolicy dead;
    dead.health = 0.0f;
    rig.prediction.ApplyOwnerPolicy(dead);
    EXPECT_TRUE(rig.prediction.OwnerPassive());
    EXPECT_EQ(rig.prediction.FindBody(kOwner)->vehicle_kind, physics::kPassiveBody);
}

// Between steps the owner is drawn where it was before the last step, moved
// towards where it is now by the share of the step that has passed.
TEST(PredictionTest, TheOwnerIsDrawnBetweenItsLastTwoStates) {
    Rig rig;
    rig.AddOwner(0, {100, 100, 5}, 1000);
    const physics::BodyState start = *rig.prediction.OwnerBody();
    EXPECT_EQ(rig.prediction.OwnerPresentation(1000).position, start.position);  // right after the reset

    rig.prediction.FindBody(kOwner)->state.velocity = {100, 0, 0};
    rig.prediction.Advance(1040, false);  // one step: the step clock is at 1040
    const physics::BodyState now = *rig.prediction.OwnerBody();
    ASSERT_NE(now.position.x, start.position.x);
    EXPECT_EQ(rig.prediction.LocalOwnerState(1040).position, start.position);
    EXPECT_EQ(rig.prediction.LocalOwnerState(1030).position, start.position);  // before the clock: 0
    EXPECT_EQ(rig.prediction.LocalOwnerState(1080).position, now.position);
    EXPECT_EQ(rig.prediction.LocalOwnerState(1200).position, now.position);
    const physics::Vec3 half = rig.prediction.LocalOwnerState(1060).position;
    EXPECT_EQ(half.x, static_cast<float>(start.position.x + (double{now.position.x} - start.position.x) * 0.5));
    EXPECT_EQ(rig.prediction.OwnerPresentation(1060).position, half);  // no correction

    // A velocity alone keeps the drawn interpolation; a new position resets it.
    OwnerPolicy push;
    push.pose.velocity = {0, 50, 0};
    push.pose.has_velocity = true;
    rig.prediction.ApplyOwnerPolicy(push);
    EXPECT_EQ(rig.prediction.LocalOwnerState(1040).position, start.position);
    OwnerPolicy place;
    place.pose.position = {150, 150, 6};
    place.pose.has_position = true;
    rig.prediction.ApplyOwnerPolicy(place);
    EXPECT_EQ(rig.prediction.LocalOwnerState(1040).position, (physics::Vec3{150, 150, 6}));
}

TEST(PredictionTest, BodiesOfEntitiesTakeTheirClassesAndMaterials) {
    Rig rig;
    const net::PhysicsSessionRecord& record = rig.prediction.Record();
    Entity scout = MakeEntity(21, 1, {50, 50, 5});
    scout.definition_team = 2;
    scout.energy = 0.5f;
    physics::BodyDescription d = rig.prediction.DescribeEntityBody(scout, false);
    EXPECT_FALSE(d.is_static);
    EXPECT_EQ(d.vehicle_kind, physics::kTankBody);  // remote vehicles keep the default kind
    EXPECT_EQ(d.fuel, static_cast<float>(record.defaults.scout.tuning.maximum_fuel * 0.5));
    EXPECT_EQ(d.jet_level, record.initial_jet[1]);
    EXPECT_EQ(d.controls.jet, record.initial_jet[1]);
    EXPECT_EQ(d.support_jets, physics::SupportJetsScout1());  // the rows of team 2
    EXPECT_EQ(rig.prediction.DescribeEntityBody(scout, true).vehicle_kind, physics::kScoutBody);

    struct Case {
        std::int32_t kind;
        float friction;
        bool is_static;
        bool frozen;
    };
    for (const Case c : {Case{19, 0.4f, false, false}, Case{26, 0.8f, true, false}, Case{29, 0.4f, false, true},
                         Case{31, 0.4f, true, false}}) {
        SCOPED_TRACE(c.kind);
        const physics::BodyDescription object = rig.prediction.DescribeEntityBody(MakeEntity(30, c.kind, {}), false);
        EXPECT_EQ(object.is_static, c.is_static);
        EXPECT_EQ(object.state.frozen, c.frozen);
        EXPECT_EQ(object.state.unit_kind, c.kind);
        EXPECT_EQ(object.base_mass_properties.friction, c.friction);
    }
}

// A landing pad (a static body) is posed each step where its track draws it,
// moving as the track moves; without a track, as the server last said.
TEST(PredictionTest, RemoteBodiesTakeTheirTracksPoseAndMotion) {
    Rig rig;
    rig.AddOwner();
    Entity drawn = MakeEntity(12, 26, {50, 50, 0});
    drawn.orientation = {0, 0, 2};
    ReplicaSample sample;
    sample.time = 1000;
    sample.position = {60, 70, 1};
    sample.velocity = {1, 2, 0};
    sample.orientation = {0, 0, 0.5f};
    sample.spin = {0, 0, 0.25f};
    sample.has_position = sample.has_velocity = sample.has_orientation = sample.has_spin = true;
    drawn.track.InsertSample(sample);
    drawn.track.Advance(1000, 16, -1, -1);
    ASSERT_TRUE(drawn.HasTrack());
    rig.Add(drawn);
    Entity stored = MakeEntity(13, 26, {80, 90, 0});
    stored.orientation = {0, 0, 1};
    stored.velocity = {3, 0, 0};
    rig.Add(stored);
    rig.prediction.Step(false);

    const physics::BodyState& pad = rig.prediction.FindBody(12)->state;
    EXPECT_EQ(pad.position, (physics::Vec3{60, 70, 1}));
    EXPECT_EQ(pad.euler, (physics::Vec3{0, 0, 0.5f}));
    EXPECT_EQ(pad.orientation, physics::EulerToMatrix({0, 0, 0.5f}));
    EXPECT_EQ(pad.velocity, (physics::Vec3{1, 2, 0}));
    EXPECT_EQ(pad.spin, (physics::Vec3{0, 0, 0.25f}));
    const physics::BodyState& other = rig.prediction.FindBody(13)->state;
    EXPECT_EQ(other.position, (physics::Vec3{80, 90, 0}));
    EXPECT_EQ(other.euler, (physics::Vec3{0, 0, 1}));
    EXPECT_EQ(other.velocity, (physics::Vec3{3, 0, 0}));
}

// The steps between two tables place the remotes as the last table given
// has them, whatever the session's own table does meanwhile.
TEST(PredictionTest, RemoteBodiesFollowTheLastTableGiven) {
    Rig rig;
    rig.AddOwner();
    rig.Add(MakeEntity(12, 26, {50, 50, 0}));
    rig.prediction.Step(false);
    rig.entities[12].position = {55, 50, 0};
    rig.entities[12].orientation = {0, 0, 1};
    rig.prediction.Step(false);
    EXPECT_EQ(rig.prediction.FindBody(12)->state.position, (physics::Vec3{50, 50, 0}));

    rig.prediction.SetEntities(rig.entities);
    rig.prediction.Step(false);
    EXPECT_EQ(rig.prediction.FindBody(12)->state.position, (physics::Vec3{55, 50, 0}));
    EXPECT_EQ(rig.prediction.FindBody(12)->state.orientation, physics::EulerToMatrix({0, 0, 1}));

    ReplicaSample sample;
    sample.time = 1000;
    sample.position = {60, 40, 2};
    sample.orientation = {0, 0, 0.5f};
    sample.has_position = sample.has_orientation = true;
    rig.entities[12].track.InsertSample(sample);
    rig.entities[12].track.Advance(1000, 16, -1, -1);
    rig.prediction.SetEntities(rig.entities);
    rig.prediction.Step(false);
    EXPECT_EQ(rig.prediction.FindBody(12)->state.position, (physics::Vec3{60, 40, 2}));
    EXPECT_EQ(rig.prediction.FindBody(12)->state.orientation, physics::EulerToMatrix({0, 0, 0.5f}));
}

TEST(PredictionTest, TheOwnersParametersCarryTheSessionTuning) {
    struct Case {
        const char* name;
        std::int32_t kind;
        BomberTuning bomber;
        float zoom_gain;
        bool always_zoomed;
        float acceleration_limit;  // bombers only; the others keep their set's
    };
    const Case cases[] = {
        {"tank", 0, {80, 75, 50, 1000, 85, 69.7f, 100, 100}, 2.5f, true, 0.0f},
        {"scout", 1, {80, 75, 50, 1000, 85, 69.7f, 100, 100}, 4.0f, true, 0.0f},
        // move 40 × 50 / 100 = 20, strafe 60 × 50 / 100 = 30: limit 1.5.
        {"bomber", 3, {90, 60, 50, 1000, 40, 60, 50, 80}, 2.5f, false, 1.5f},
        {"bomber without acceleration", 3, {90, 60, 50, 1000, 0, 60, 50, 80}, 2.5f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.AddOwner(c.kind);
        rig.prediction.SetTuning(c.bomber, CoastTuning{2.5f, 4.0f}, &rig.entities[kOwner]);
        const physics::Body& body = *rig.prediction.FindBody(kOwner);
        ASSERT_TRUE(body.own_parameters);
        const physics::VehicleParameters& p = *body.own_parameters;
        EXPECT_EQ(p.zoom_gain, c.zoom_gain);
        EXPECT_EQ(p.always_zoomed, c.always_zoomed);
        if (c.kind == 3) {
            EXPECT_EQ(p.tuning.acceleration_limit, c.acceleration_limit);
            EXPECT_EQ(p.tuning.maximum_velocity, 90.0);
            EXPECT_EQ(p.tuning.maximum_altitude, 60.0);
            EXPECT_EQ(p.damping_scale, 0.8f);
        }
        Entity stranger = MakeEntity(40, 0, {});
        EXPECT_THAT([&] { rig.prediction.PushVehicleParameters(rig.prediction.Record(), &stranger); },
                    ThrowsMessage<std::logic_error>(ProtectedTextString(399)));
    }
}

// The remote bodies are re-posed from the entity table before every step
// and a replay runs with the table unchanged, so the world remembers their
// sweeps; answering from memory must change no bit, also across a remote
// rebuilt with another shape and a terrain edit.
TEST(PredictionTest, RememberedSweepsChangeNoBit) {
    const assets::WorldAssets map = test::PredictionCrowd::Map(test::SessionDemoDataFolder());
    test::PredictionCrowd remembering(map, test::SessionDemoDataFolder(), 8);
    test::PredictionCrowd computing(map, test::SessionDemoDataFolder(), 8);
    computing.Prediction().SetSweepMemo(false);
    const std::vector<std::uint64_t> expected = test::CrowdScriptDigests(computing, 18);
    const std::vector<std::uint64_t> digests = test::CrowdScriptDigests(remembering, 18);
    ASSERT_EQ(digests.size(), expected.size());
    for (std::size_t frame = 0; frame < digests.size(); ++frame) EXPECT_EQ(digests[frame], expected[frame]) << frame;
    // The script did reach the owner's contacts and its replays.
    EXPECT_GT(remembering.Prediction().SaveRuntimeState().contact_rotation_counter, 0u);
    EXPECT_GT(remembering.Prediction().Stats().replayed, 0u);
}

TEST(PredictionTest, ASessionModsParametersWaitForTheWorld) {
    test::GameServerScript script;
    script.send_physics = false;  // the session mod brings the vehicle physics
    test::SessionHarness harness(script);
    GameSession& session = harness.session;
    EXPECT_THAT([&] { session.ApplyVehicleParameters(test::PredictionRecord()); },
                ThrowsMessage<std::logic_error>(ProtectedTextString(410)));
    EXPECT_THAT([&] { session.ApplyOwnerPolicy(OwnerPolicy{}); },
                ThrowsMessage<std::logic_error>(ProtectedTextString(411)));

    session.ConnectionOf().SetModHooks(true, {}, {});
    harness.Connect();
    ASSERT_TRUE(session.ConnectionOf().AwaitingModReadiness());
    net::PhysicsSessionRecord record = test::PredictionRecord();
    record.tick_ms = 50;
    session.ApplyVehicleParameters(record);
    ASSERT_TRUE(session.PhysicsRecord());
    EXPECT_EQ(session.PhysicsRecord()->tick_ms, 50u);
    EXPECT_EQ(session.GetPrediction(), nullptr);  // no world yet

    // The same tuning again changes nothing; new values are kept.
    session.SetCoastTuning(session.Coast());
    session.SetCoastTuning({3.0f, 4.0f});
    EXPECT_EQ(session.Coast(), (CoastTuning{3.0f, 4.0f}));
    session.OnTerrainEdited(true);  // no world: nothing to rebuild
    EXPECT_EQ(session.TerrainRevision(), 0u);
}

}  // namespace
}  // namespace quarrix::client
