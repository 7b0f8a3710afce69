// The HUD snapshot: the own view of a match on the test game server (the
// presented pose, the charges, the server's ranges and hit points, the shield
// reply, a connection gone quiet), a replay's followed view (who is viewed,
// what is shown, the session values raised to their floors, uplinks as cargo
// or as command), the deployment advice for carried items, grid cell names
// and map sampling.

#include "ui/hud_snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/protected_text.h"
#include "data/shape_library.h"
#include "net/protocol/decoder.h"
#include "net/protocol/settings_readings.h"
#include "session/game_session.h"
#include "session/prediction_seam.h"
#include "session/unit_kinds.h"
#include "support/scripted_transport.h"
#include "support/server_message_writer.h"
#include "support/test_match.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/ui_canvas_png/observer_scene.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

namespace protocol = server::protocol;
namespace qt = quarrix::test;
using tools::AddPlayer;
using tools::AddVehicle;

HudSnapshot Build(GameSession& session, std::int32_t followed, float thrust = 0.5f) {
    HudSnapshot snapshot;
    ControlState controls{};
    controls[5] = 0.75f;
    BuildHudSnapshot(snapshot, session, controls, thrust, 5000, false, true, nullptr, followed);
    return snapshot;
}

void SetUplink(GameSession& session, std::uint8_t team, std::uint32_t carrier, std::uint32_t state) {
    session.HandleMessage({42, protocol::TeamRecord{team, carrier, state}}, 0);
}

constexpr std::uint32_t kOwnTank = 1;
constexpr std::uint32_t kOwnPlayer = 7;  // the test server's own player
constexpr std::uint64_t kFrameMs = 20;

// What the client reads of an own-vehicle block the server sends with these settings.
protocol::OwnVehicleBlock OverTheWire(const protocol::SessionSettings& settings,
                                      const protocol::OwnVehicleBlock& block) {
    protocol::Decoder decoder;
    decoder.Decode(qt::WriteServerMessage(settings));
    protocol::OwnSpawn spawn;
    spawn.own_vehicle = block;
    const net::Packet packet =
        decoder.Decode(qt::WriteServerMessage(spawn, protocol::DefaultQuantizerTable(), &settings));
    return packet.Find<protocol::OwnSpawn>()->own_vehicle;
}

const protocol::ServerRanges kRanges{0.25f, 150.0f, 220.0f, 4000.0f, 40.0f, 300.0f, 250.0f, 100.0f, 600.0f};

// The session in a match on the test game server whose settings carry the
// ranges and the tank's hit points and let the tank's weapon set carry both
// charges.
class HudMatch {
public:
    HudMatch()
        : transport_(std::make_shared<qt::TransportScript>()),
          server_(qt::MakeScriptedLink(transport_), Script()),
          session_(test::DemoDataFolder(), qt::MakeScriptedTransportFactory(transport_)),
          match_(server_, Setup()) {
        session_.SetPredictionFactory(MakePrediction);
    }

    static qt::GameServerScript Script() {
        qt::GameServerScript script;
        protocol::WriteServerRanges(script.settings, kRanges);
        script.settings.unit_kinds[0].hit_points = 400;
        script.settings.weapon_slots[4].bytes[protocol::kSlotAvailable] = 1;  // the pulse cannon
        script.settings.weapon_slots[1].bytes[protocol::kSlotAvailable] = 1;  // the repair beam
        return script;
    }
    static qt::MatchSetup Setup() {
        qt::MatchSetup setup{test::DemoDataFolder()};
        setup.vehicle_id = kOwnTank;
        setup.weapon_values = {0.75f, 0.5f};
        return setup;
    }

    // Logged in, the own player on team 1, the tank spawned with its prediction.
    bool Start() {
        session_.Connect(net::ConnectionSettings{}, now);
        for (int i = 0; i < 500 && session_.ConnectionOf().GetState() != net::ConnectionState::Ready; ++i) Frame();
        protocol::PlayerInfo own;
        own.player_id = kOwnPlayer;
        own.team = 1;
        own.name = "Ace";
        server_.SendTcp(qt::WriteServerMessage(own));
        for (int i = 0; i < 20 && (session_.OwnVehicleId() == 0 || session_.OwnTeam() == 0); ++i) Frame();
        return session_.OwnVehicleId() == static_cast<std::int32_t>(kOwnTank) && session_.GetPrediction() != nullptr &&
               session_.OwnTeam() == 1;
    }
    void Frame(bool serverActs = true) {
        session_.Pump(now);
        ControlState controls{};
        controls[2] = 1.0f;
        controls[5] = 0.5f;
        session_.SubmitActions(controls, now);
        session_.Tick(now);
        if (serverActs) {
            server_.Pump(now);
            match_.Pump(now);
        }
        now += kFrameMs;
    }
    HudSnapshot Snapshot(std::uint64_t time) {
        HudSnapshot snapshot;
        BuildHudSnapshot(snapshot, session_, ControlState{}, 0.0f, time, true, false, nullptr, 0);
        return snapshot;
    }

    GameSession& Session() { return session_; }
    qt::TestGameServer& Server() { return server_; }
    std::uint64_t now = 100000;

private:
    std::shared_ptr<qt::TransportScript> transport_;
    qt::TestGameServer server_;
    GameSession session_;
    qt::TestMatch match_;
};

TEST(HudSnapshot, OwnViewOfAMatch) {
    HudMatch match;
    ASSERT_TRUE(match.Start());
    for (int i = 0; i < 25; ++i) match.Frame();

    const HudSnapshot view = match.Snapshot(match.now);
    EXPECT_EQ(view.viewedEntity, kOwnTank);
    EXPECT_EQ(view.team, 1u);
    EXPECT_EQ(view.playerName, "Ace");
    EXPECT_FALSE(view.following);
    // The own vehicle stands where the prediction presents it, on the radar and among the entities.
    const physics::BodyState pose = match.Session().GetPrediction()->OwnerPresentation(match.now);
    EXPECT_EQ(view.position, (HudVec3{pose.position.x, pose.position.y, pose.position.z}));
    EXPECT_EQ(view.orientation, (HudVec3{pose.euler.x, pose.euler.y, pose.euler.z}));
    const auto own = std::find_if(view.entities.begin(), view.entities.end(),
                                  [](const HudEntity& e) { return e.id == static_cast<std::int32_t>(kOwnTank); });
    ASSERT_NE(own, view.entities.end());
    EXPECT_EQ(own->position, view.position);
    // The charges of the own-vehicle block, as the wire carries them.
    const protocol::OwnVehicleBlock sent =
        OverTheWire(match.Server().Script().settings, {true, 0, 0, 1.0f, 1.0f, 0.75f, 0.5f});
    EXPECT_NEAR(sent.first_weapon_value, 0.75f, 0.01f);
    EXPECT_NEAR(sent.second_weapon_value, 0.5f, 0.01f);
    EXPECT_EQ(view.pulseCharge, sent.first_weapon_value);
    EXPECT_EQ(view.repairCharge, sent.second_weapon_value);
    // The server's ranges, threshold and hit points.
    EXPECT_EQ(view.pulseThreshold, 0.25f);
    EXPECT_EQ(view.energyRadius, 150.0f);
    EXPECT_EQ(view.energyAdviceRange, 220.0f);
    EXPECT_EQ(view.energyCostFactor, 4000.0f);
    EXPECT_EQ(view.flakRangeInner, 40.0f);
    EXPECT_EQ(view.flakRangeOuter, 300.0f);
    EXPECT_EQ(view.gunRange, 250.0f);
    EXPECT_EQ(view.launcherRangeInner, 100.0f);
    EXPECT_EQ(view.launcherRangeOuter, 600.0f);
    EXPECT_EQ(own->hitPoints, static_cast<std::int32_t>(400.0f * view.health));
    EXPECT_GT(own->hitPoints, 0);
    EXPECT_FALSE(view.badConnection);

    // Carrying a shield of the own team: the deployment reply shows for 600 ms.
    match.Server().SendTcp(qt::WriteServerMessage(protocol::EntityStatus{kOwnPlayer, true, 1, 3}));
    match.Frame();
    match.Frame();
    ActionResultLine& reply = match.Session().ActionResult();
    reply = {kOwnTank, true, "", match.now};
    struct Case {
        std::uint64_t age;
        bool accepted;
        std::int32_t status;
        std::string first;
    };
    const std::vector<Case> cases = {
        {0, true, 0, ProtectedTextString(310)},
        {599, true, 0, ProtectedTextString(310)},
        {599, false, 2, ProtectedTextString(311) + "blocked"},
        {600, true, 2, ProtectedTextString(312)},
    };
    for (const Case& c : cases) {
        reply.accepted = c.accepted;
        reply.text = c.accepted ? "" : "blocked";
        const HudSnapshot shield = match.Snapshot(reply.time + c.age);
        EXPECT_EQ(shield.cargoKind, 28);
        EXPECT_EQ(shield.cargoStatus, c.status) << c.age;
        EXPECT_EQ(shield.cargoLines, (std::vector<std::string>{c.first, ProtectedTextString(313)})) << c.age;
    }

    // Nothing from the server for more than 2000 ms makes a bad connection.
    for (int i = 0; i < 5; ++i) match.Frame(false);
    const std::uint64_t quiet = match.now - match.Session().ConnectionOf().MillisecondsSinceReceive(match.now);
    EXPECT_FALSE(match.Snapshot(quiet + 2000).badConnection);
    EXPECT_TRUE(match.Snapshot(quiet + 2001).badConnection);
}

// The target's radius is its shape's, from the loaded world; its line of
// sight is cast through the prediction's world: clear to a unit in the air
// beside the tank, blocked to one under the ground.
TEST(HudSnapshot, TargetOfAMatchHasItsShapesRadiusAndALineOfSight) {
    HudMatch match;
    ASSERT_TRUE(match.Start());
    for (int i = 0; i < 10; ++i) match.Frame();
    const HudSnapshot view = match.Snapshot(match.now);
    const auto place = [&](std::int32_t id, float dx, float dz) {
        Entity& entity = match.Session().World().Entities()[id];
        entity.id = id;
        entity.unit_kind = 1;
        entity.team = 2;
        entity.definition_team = 2;
        entity.health = 1.0f;
        entity.position = {view.position[0] + dx, view.position[1], view.position[2] + dz};
        entity.written_mask |= kPositionGroupBit;
    };
    place(900, 40.0f, 15.0f);
    place(901, 40.0f, -200.0f);

    assets::ShapeLibrary library(test::DemoDataFolder());
    assets::BitmapLibrary bitmaps;
    const assets::Shape& scout = library.Get(UnitShapeName(1, 2), demo_data::DemoPalette(), bitmaps);
    float largest = 0.0f;
    for (const Vec3f& v : scout.primary_mesh.vertices) largest = std::max(largest, v.x * v.x + v.y * v.y + v.z * v.z);

    HudSnapshot snapshot = view;
    TargetInfo::Update(snapshot, match.Session(), 900, match.now);
    ASSERT_TRUE(snapshot.target);
    EXPECT_EQ(snapshot.target->radius, std::sqrt(largest));
    EXPECT_GT(snapshot.target->radius, 1.0f);
    EXPECT_TRUE(snapshot.target->lineOfSight);
    TargetInfo::Update(snapshot, match.Session(), 901, match.now);
    ASSERT_TRUE(snapshot.target);
    EXPECT_FALSE(snapshot.target->lineOfSight);
}

TEST(HudSnapshot, FollowedViewOfAReplay) {
    const auto session = tools::MakeQuietSession();
    session->BeginReplayPlayback();
    AddPlayer(*session, 1, "crimson1", 1);
    AddPlayer(*session, 2, "crimson2", 1);
    AddPlayer(*session, 21, "azure1", 2);
    AddPlayer(*session, 30, "watcher", 0);
    AddVehicle(*session, 1, 101, 0, 1, 0.5f).energy = 0.25f;
    AddVehicle(*session, 21, 201, 1, 2, 1.0f);
    AddVehicle(*session, 0, 300, 25, 1, 1.0f).written_mask = 0;  // not present: never shown
    session->AddLocalNotice("first");
    session->AddLocalNotice("second");

    const HudSnapshot view = Build(*session, 101);
    EXPECT_EQ(view.viewedEntity, 101u);
    EXPECT_EQ(view.team, 1u);
    EXPECT_TRUE(view.following);
    EXPECT_EQ(view.playerName, "crimson1");
    EXPECT_EQ(view.unitKind, 0u);
    EXPECT_EQ(view.position, (HudVec3{201.0f, 200.0f, 20.0f}));
    EXPECT_FLOAT_EQ(view.health, 0.5f);
    EXPECT_FLOAT_EQ(view.energy, 0.25f);
    // A followed vehicle without remote status: its controls are not the frame's.
    EXPECT_EQ(view.jetControl, 0.0f);
    EXPECT_EQ(view.thrustLevel, 0.0f);
    EXPECT_EQ(view.teamPlayers, (std::array<std::uint32_t, 3>{1, 2, 1}));
    EXPECT_FALSE(view.showReticle);
    EXPECT_TRUE(view.shortRadar);
    EXPECT_FALSE(view.badConnection);  // never during a replay
    // No world: a grid of 0 x 0 counts as 1 x 1, the scale as 1, the land 1 x 1.
    EXPECT_EQ(view.gridColumns, 1u);
    EXPECT_EQ(view.gridRows, 1u);
    EXPECT_EQ(view.mapScale, 1.0f);
    EXPECT_EQ(view.gridCell, "A1");
    ASSERT_EQ(view.entities.size(), 2u);
    EXPECT_EQ(view.entities[0].id, 101);
    EXPECT_EQ(view.entities[0].hitPoints, -1);  // no server settings
    EXPECT_EQ(view.entities[1].id, 201);
    EXPECT_EQ(view.notices, (std::vector<HudNotice>{{1, "first"}, {2, "second"}}));
    EXPECT_EQ(view.cargoKind, -1);

    // The own view has no vehicle here: no uplink can be matched.
    SetUplink(*session, 2, 101, 1);
    const HudSnapshot own = Build(*session, 0);
    EXPECT_EQ(own.viewedEntity, 0u);
    EXPECT_FALSE(own.following);
    EXPECT_EQ(own.cargoKind, -1);
    EXPECT_EQ(own.jetControl, 0.75f);
    EXPECT_EQ(own.thrustLevel, 0.5f);

    // Holding the enemy uplink makes it the cargo; holding it in state 3 commands it.
    const HudSnapshot carrying = Build(*session, 101);
    EXPECT_EQ(carrying.cargoKind, 20);
    EXPECT_EQ(carrying.cargoTeam, 2);
    EXPECT_EQ(carrying.cargoName, ProtectedTextString(292));
    EXPECT_EQ(carrying.commandedUplink, 0);
    SetUplink(*session, 2, 101, 3);
    const HudSnapshot commanding = Build(*session, 101);
    EXPECT_EQ(commanding.commandedUplink, 2);
    EXPECT_EQ(commanding.cargoKind, -1);
    SetUplink(*session, 2, 0, 2);
    SetUplink(*session, 1, 101, 2);
    EXPECT_EQ(Build(*session, 101).cargoName, "Uplink");

    // An own charged energy unit within the supply radius (here 0: at the very spot).
    client::Entity& unit = AddVehicle(*session, 0, 400, 25, 1, 1.0f);
    unit.position = {201.0f, 200.0f, 20.0f};
    EXPECT_EQ(Build(*session, 101).energyNearby, 1);
    unit.energy = 0.0f;
    EXPECT_EQ(Build(*session, 101).energyNearby, 0);
}

TEST(HudSnapshot, DeploymentAdvice) {
    const auto session = tools::MakeQuietSession();
    struct Case {
        std::int32_t item;
        std::int32_t cargoKind;
        std::int32_t cargoTeam;
        float energyDistance;  // of the own energy unit; below 0: none
        float energyLevel;
        std::int32_t status;
        std::vector<std::uint32_t> texts;
    };
    const std::vector<Case> cases = {
        {13, 19, 1, 50, 1, 2, {293, 294}},  // captured cargo
        {1, 26, 2, 50, 1, 2, {293, 294}},   // another team's item
        {0, 25, 1, -1, 1, 0, {301}},        // an energy unit, none of ours anywhere
        {0, 25, 1, 50, 1, 1, {295, 296, 297}}, {0, 25, 1, 150, 1, 2, {298, 299, 300}},  // 150 < 2 x 80 + 10
        {0, 25, 1, 170, 1, 0, {301}},          {8, 33, 1, -1, 1, 0, {305}},             // costs nothing: fine anywhere
        {1, 26, 1, -1, 1, 2, {302}},           {1, 26, 1, 70, 1, 2, {302}},  // radius 80 - 10: not near enough
        {1, 26, 1, 50, 0.5f, 2, {303}},                                      // 2000 > 3000 x 0.5
        {1, 26, 1, 50, 1, 0, {304}},
    };
    for (const Case& c : cases) {
        HudSnapshot snapshot;
        snapshot.team = 1;
        snapshot.position = {0.0f, 0.0f, 0.0f};
        snapshot.energyRadius = 80.0f;
        snapshot.energyAdviceRange = 100.0f;
        snapshot.energyCostFactor = 3000.0f;
        snapshot.cargoKind = c.cargoKind;
        snapshot.cargoTeam = c.cargoTeam;
        // Never the nearest: another team's, a dead one, an empty one.
        snapshot.entities.push_back({1, 25, 2, {1, 0, 0}});
        snapshot.entities.push_back({2, 25, 1, {2, 0, 0}, {}, {}, 0.0f, 1.0f});
        snapshot.entities.push_back({3, 25, 1, {3, 0, 0}, {}, {}, 1.0f, 0.0f});
        if (c.energyDistance >= 0) {
            snapshot.entities.push_back({4, 25, 1, {0, c.energyDistance, 0}, {}, {}, 1.0f, c.energyLevel});
            snapshot.entities.push_back({5, 25, 1, {0, c.energyDistance + 5, 0}});
        }
        snapshot.BuildCargoStatus(*session, c.item);
        std::vector<std::string> expected;
        for (const std::uint32_t id : c.texts) expected.push_back(ProtectedTextString(id));
        EXPECT_EQ(snapshot.cargoStatus, c.status) << c.cargoKind << " at " << c.energyDistance;
        EXPECT_EQ(snapshot.cargoLines, expected) << c.cargoKind << " at " << c.energyDistance;
    }
}

TEST(HudSnapshot, GridCellsAndMapSamples) {
    HudSnapshot snapshot;
    snapshot.worldWidth = 1000.0f;
    snapshot.worldHeight = 1000.0f;
    snapshot.mapScale = 0.8f;  // the grid covers 100..900
    snapshot.gridColumns = 4;
    snapshot.gridRows = 5;
    struct Case {
        float x, y;
        const char* name;
    };
    for (const Case c : {Case{-50.0f, 0.0f, "A1"}, Case{500.0f, 500.0f, "C3"}, Case{899.0f, 2000.0f, "D5"},
                         Case{299.0f, 261.0f, "A2"}}) {
        const float point[2] = {c.x, c.y};
        EXPECT_EQ(GridCellName(snapshot, point), c.name) << c.x << ", " << c.y;
    }

    // Level 0 of 4 x 4 (value 10 + index), level 1 of 2 x 2 (value 50 + index).
    assets::Bitmap picture = test::MakeBitmap(4, 4, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25});
    picture.levels.push_back({2, 2, std::vector<std::uint32_t>(4)});
    picture.index_levels.push_back({50, 51, 52, 53});
    EXPECT_EQ(SampleMapImage(picture, 0.0f, 0.0f, 0.5f), 50);  // 2 x 0.5 >= 1: the smaller level
    EXPECT_EQ(SampleMapImage(picture, 1.0f, 1.0f, 0.5f), 53);  // the far edge stays on the picture
    EXPECT_EQ(SampleMapImage(picture, 0.3f, 0.6f, 0.4f), 19);  // column 1, row 2 of level 0
    EXPECT_EQ(SampleMapImage(picture, -2.0f, 0.9f, 0.4f), 22);
}

}  // namespace
}  // namespace quarrix::client::ui
