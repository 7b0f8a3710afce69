// How the effects answer server messages: warp clouds over the grid, chat and
// tournament cues, touchdowns and landings, cargo and uplinks, hits and
// launches, removals and wrecks, the event list, server loops, replayed
// messages, and the alerts of the watched unit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "effects_fixture.h"
#include "session/map_grid.h"
#include "support/server_message_writer.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::EffectsFixture;
using testing::ElementsAre;

// Compared for exact equality with a voice's left gain, so it is written out to float precision;
// it is 1/√2, the gain the test expects for a sound played without a position.
constexpr float kUnplacedGain = 0.70710677f;  // an unpositioned sound, centred
// SetUp asserts that the test game server gave the session this player id, so chat and status
// cases can address the own player by it.
constexpr std::int32_t kOwnPlayer = 7;      // the test game server's
// OwnTank uses this id both for the session's own vehicle and for the table entry, so the two
// always agree.
constexpr std::int32_t kOwnTank = 3;

// The warp test depends on integers[0]: it checks that a cloud's height is the ground under it
// plus exactly 12.
protocol::SessionSettings ReactionSettings() {
    protocol::SessionSettings settings;
    settings.gravity = 160.0f;
    settings.integers[0] = 12;  // warp clouds hang 12 above the ground
    return settings;
}

// Each test starts connected to the test game server with ReactionSettings; ground_ and camera_
// are taken around map point (1280, 1280), where most units are put.
class EffectsReactions : public EffectsFixture {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before its body, so no test runs without a Ready
        // connection.
        ASSERT_TRUE(Connect(ReactionSettings()));
        ASSERT_EQ(session_.OwnPlayerId(), kOwnPlayer);
        ground_ = session_.Assets()->land.HeightAt(1280.0f, 1280.0f);
        // The camera is 80 units south of the tank spot and 60 above the ground, looking at a
        // point 30 above it; 640x480 matches the recording backend.
        camera_ = Camera::LookAt({1280.0f, 1200.0f, ground_ + 60.0f}, {1280.0f, 1280.0f, ground_ + 30.0f}, 640, 480);
    }

    // The own tank in the table, the effects on.
    Entity& OwnTank() {
        // The session learns the own vehicle first; the table entry follows because the spawn
        // alone does not create one.
        SetOwnVehicle(kOwnTank, 0, 1);
        Entity& tank = Put(kOwnTank, 0, 1, {1280.0f, 1280.0f, ground_ + 5.0f});
        // Without this the effects ignore world events, as the end of the events test shows; warp
        // cells and chat cues are heard even while inactive.
        effects_->SetActive(true);
        return tank;
    }
    void Frame(std::uint64_t at) { effects_->Draw(session_, camera_, at, false, false); }
    // What the game frame does with a message: the effects first, then the session.
    void Deliver(const net::Packet& packet) {
        // The order matters: the effects compare each message with the state the session holds
        // before it applies it, e.g. the old carrier of a cargo slot.
        effects_->OnPacket(packet, session_, now_);
        session_.HandleMessage(packet, now_);
    }
    // before must not exceed the number of sounds played so far, or the slice is out of range.
    std::vector<std::string> PlayedSince(std::size_t before) const {
        const std::vector<std::string> all = Played();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
    static net::Packet Events(std::vector<protocol::EntityListEntry> entries) {
        return {13, protocol::EntityList{std::move(entries)}};
    }
    // value and extra_value keep their defaults; tests set them afterwards where a case needs
    // them.
    static protocol::EntityListEntry Event(std::uint32_t type, std::optional<std::uint32_t> unit,
                                           std::optional<std::array<float, 3>> at = std::nullopt) {
        protocol::EntityListEntry event;
        event.kind = type;
        event.attached_id = unit;
        event.position = at;
        return event;
    }

    float ground_ = 0.0f;
    Camera camera_;
};

// --- Messages heard also outside the game view ---------------------------------------------------

TEST_F(EffectsReactions, GridCellsFormWarpCloudsThatEndInFlashes) {
    // The grid comes from the demo map that the test server sent on Connect.
    const MapGrid grid = MapGrid::FromSession(session_);
    ASSERT_EQ(grid.rows, 6);
    // Cell 8 is column 1, row 2.
    const float x = 1.5f * grid.width / 6 + grid.originX, y = 2.5f * grid.height / 6 + grid.originY;
    // Cells are counted column by column, so index 8 is column 1, row 2 (1 × 6 + 2), and the
    // expected position is that cell's centre.
    protocol::WarpFlags cells;
    // 36 entries, one per cell of the 6 × 6 grid, all without flags except the one set next.
    cells.cells.assign(36, 0);
    cells.cells[8] = 0x1;
    effects_->OnPacket({48, cells}, session_, now_);  // inactive: clouds still form
    ASSERT_EQ(effects_->WarpClouds().size(), 1u);
    const WarpCloud& cloud = effects_->WarpClouds().at(8);
    EXPECT_EQ(cloud.position.x, x);
    EXPECT_EQ(cloud.position.y, y);
    EXPECT_EQ(cloud.position.z, session_.Assets()->land.HeightAt(x, y) + 12.0f);
    // Example: a map 1200 units wide has 200-unit cells, so the radius is 200 / 4.2 × 1.1 ≈ 52.4.
    EXPECT_FLOAT_EQ(cloud.radius, grid.width / 6 / 4.2f * 1.1f);

    // The same status again changes nothing; the cloud's frames run and repeat.
    effects_->OnPacket({48, cells}, session_, now_ + 500);
    // start keeps the time of the first packet, so a repeated status neither restarts nor
    // duplicates the cloud.
    EXPECT_EQ(effects_->WarpClouds().at(8).start, now_);
    effects_->SetActive(true);
    // The camera is moved to face the cloud so that its sprite is drawn at all.
    camera_ = Camera::LookAt({x, y - 100.0f, cloud.position.z + 20.0f}, {x, y, cloud.position.z}, 640, 480);
    // Ages 0 and 109 show the same forming frame; 2640 and 2750 are one 110 ms step apart and show
    // consecutive repeat frames; 5610 is 27 such steps after 2640 and shows the first repeat frame
    // again. The last entry goes back in time, so a frame depends only on the age.
    for (const auto& [age, frame] : std::vector<std::pair<std::uint64_t, std::string>>{{0, "warp001"},
                                                                                       {109, "warp001"},
                                                                                       {2640, "warprepeat001"},
                                                                                       {5610, "warprepeat001"},
                                                                                       {2750, "warprepeat002"}}) {
        // Clearing makes DrawsOf count only the draws of the next frame.
        backend_.ClearCalls();
        Frame(now_ + age);
        EXPECT_EQ(DrawsOf(frame), 1u) << age;
    }

    // 0x5: a cloud that a ship pushes through at once; 0x10 ends the first one unpushed.
    cells.cells[8] = 0x10;
    // Cell 9 had no cloud before, so 0x5 forms one and pushes it through in the same message.
    cells.cells[9] = 0x5;
    const std::size_t before = Played().size();
    effects_->OnPacket({48, cells}, session_, now_ + 6000);
    // Both cells end up without a cloud: cell 8 ended, and cell 9's cloud never stayed.
    EXPECT_TRUE(effects_->WarpClouds().empty());
    // The flashes keep cell order: cell 8's unpushed one first, then cell 9's pushed one.
    ASSERT_EQ(effects_->WarpFlashes().size(), 2u);
    EXPECT_FALSE(effects_->WarpFlashes()[0].pushed);
    EXPECT_TRUE(effects_->WarpFlashes()[1].pushed);
    // Only the push is heard; ending a cloud unpushed is silent.
    EXPECT_THAT(PlayedSince(before), ElementsAre("SPACESHIP_WARPIN"));
    EXPECT_EQ(effects_->Statistics().warp_pushes, 1u);
    backend_.ClearCalls();
    // 220 ms is two 110 ms steps after the flashes began.
    Frame(now_ + 6000 + 220);
    EXPECT_EQ(DrawsOf("warp021"), 1u) << "the forming animation backwards";
    EXPECT_EQ(DrawsOf("warppush003"), 1u);
    // Two clouds in all: the one in cell 8 and the one formed and pushed at once in cell 9.
    EXPECT_EQ(effects_->Statistics().warp_clouds, 2);

    // Inactive, a push is counted but not heard; a new world clears the warps.
    effects_->SetActive(false);
    // Cell 9 still holds 0x5, so the same message counts a second push.
    effects_->OnPacket({48, cells}, session_, now_ + 7000);
    EXPECT_EQ(effects_->Statistics().warp_pushes, 2u);
    // The count is the same as after the first push: nothing new was heard.
    EXPECT_EQ(Played().size(), before + 1);
    EXPECT_FALSE(effects_->WarpFlashes().empty());
    // Opcode 22 is the same NewWorld message that LoadReplayWorld sends.
    effects_->OnPacket({22, protocol::NewWorld{"melee", 6, 6, 1.0f}}, session_, now_);
    EXPECT_TRUE(effects_->WarpFlashes().empty());
    EXPECT_TRUE(effects_->WarpClouds().empty());
}

TEST_F(EffectsReactions, PrivateMessagesHailAndTournamentChangesAreAnnounced) {
    struct Case {
        net::Packet packet;
        std::vector<std::string> sounds;
    };
    // kind fills two fields of the chat message.
    const auto chat = [](std::int16_t kind, std::uint32_t sender, std::uint32_t to, std::string text) {
        return net::Packet{31, protocol::ChatMessage{kind, sender, kind, to, std::move(text)}};
    };
    // Only kind 5 with text, from someone else, to the own player hails. For MatchState the flag
    // in the packet is compared with the session's: equal is silent, and true while the session
    // holds false plays TOURNAMENT_MODE_OFF.
    const Case cases[] = {
        {chat(5, 9, kOwnPlayer, "hi"), {"MESSAGE_HAIL"}},
        {chat(5, 9, kOwnPlayer, ""), {}},                  // nothing said
        {chat(5, kOwnPlayer, kOwnPlayer, "me"), {}},       // from oneself
        {chat(5, 9, 8, "hi"), {}},                         // to someone else
        {chat(1, 9, kOwnPlayer, "hi"), {}},                // to a channel
        {{47, protocol::MatchState{0, false, 0, 0}}, {}},  // the flag as the session holds it
        {{47, protocol::MatchState{0, true, 0, 0}}, {"TOURNAMENT_MODE_OFF"}},
    };
    for (const Case& c : cases) {
        const std::size_t before = Played().size();
        // The effects stay inactive here; these cues are heard anyway.
        effects_->OnPacket(c.packet, session_, now_);  // inactive
        EXPECT_EQ(PlayedSince(before), c.sounds) << c.packet.opcode;
    }
    // The session now holds true, so a packet with false differs from it.
    session_.HandleMessage({47, protocol::MatchState{0, true, 0, 0}}, now_);
    effects_->OnPacket({47, protocol::MatchState{0, false, 0, 0}}, session_, now_);
    EXPECT_EQ(Played().back(), "TOURNAMENT_MODE_ON");
    // The tournament cue has no position, so it plays centred.
    EXPECT_EQ(LastVoice()->left, kUnplacedGain);
}

// --- The own vehicle ----------------------------------------------------------------------------

TEST_F(EffectsReactions, ATouchdownQueuesThePowerdownAndLandingsStayQuietAroundIt) {
    Entity& tank = OwnTank();
    Frame(now_);  // takes the tank as the watched unit
    const std::uint64_t t = now_;
    // Each call of land takes a new, higher sequence, so no dock status is rejected as old unless
    // the test means it to be.
    std::uint32_t sequence = 100000;
    const auto land = [&](std::uint64_t at) {
        const std::size_t before = Played().size();
        // Opcode 56 with true reports the own vehicle as landed; land returns only what this one
        // message played.
        effects_->OnPacket({56, protocol::DockStatus{++sequence, 0, true}}, session_, at);
        return PlayedSince(before);
    };

    std::size_t before = Played().size();
    // Event 13 attached to the own tank is the touchdown.
    effects_->OnPacket(Events({Event(13, kOwnTank)}), session_, t);
    EXPECT_THAT(PlayedSince(before), ElementsAre("TANK_TOUCHDOWN"));
    EXPECT_EQ(LastVoice()->left, kUnplacedGain);
    ASSERT_EQ(effects_->DelayedSounds().size(), 1u);
    // The powerdown is not played at once but queued for 550 ms later.
    EXPECT_EQ(effects_->DelayedSounds()[0].due, t + 550);
    // A landing 100 ms after the touchdown stays quiet while the powerdown waits in the queue.
    EXPECT_TRUE(land(t + 100).empty());

    // The queued powerdown plays in the first frame at or after it is due.
    Frame(t + 549);
    // At t + 549 the queued sound is 1 ms short of due.
    EXPECT_EQ(effects_->Statistics().queued_powerdowns_played, 0u);
    before = Played().size();
    // Any frame at or after t + 550 plays it; t + 560 is the first one here.
    Frame(t + 560);
    EXPECT_THAT(PlayedSince(before), ElementsAre("TANK_POWERDOWN"));
    EXPECT_EQ(effects_->Statistics().queued_powerdowns_played, 1u);
    EXPECT_EQ(effects_->Statistics().queued_powerdowns_audible, 1u);

    // A second touchdown within 1.5 s queues nothing; a landing long after is heard.
    before = Played().size();
    // t + 1000 is 1 s after the first touchdown, inside 1.5 s, so the touchdown sounds but nothing
    // is queued.
    effects_->OnPacket(Events({Event(13, kOwnTank)}), session_, t + 1000);
    EXPECT_THAT(PlayedSince(before), ElementsAre("TANK_TOUCHDOWN"));
    EXPECT_TRUE(effects_->DelayedSounds().empty());
    EXPECT_TRUE(land(t + 7000).empty()) << "within 8 s of the touchdown";
    // t + 9000 is at least 8 s after both touchdowns, so this landing is heard.
    EXPECT_THAT(land(t + 9000), ElementsAre("TANK_POWERDOWN"));
    // Only 500 ms after the powerdown at t + 9000.
    EXPECT_TRUE(land(t + 9500).empty()) << "1.5 s between powerdowns";

    // A scout has its own, also just after a touchdown.
    tank.unit_kind = 1;
    effects_->OnPacket(Events({Event(13, kOwnTank)}), session_, t + 20000);
    // 2 s after the touchdown, well inside the 8 s a tank stays quiet, the scout's powerdown still
    // plays.
    EXPECT_THAT(land(t + 22000), ElementsAre("SCOUT_POWERDOWN"));

    // Already landed, or an old sequence: nothing.
    session_.HandleMessage({56, protocol::DockStatus{++sequence, 0, true}}, now_);
    EXPECT_TRUE(land(t + 40000).empty());
}

TEST_F(EffectsReactions, CargoAndUplinkChangesOfTheOwnVehicleAreCued) {
    OwnTank();
    struct Case {
        protocol::TeamRecord slot;
        std::vector<std::string> sounds;
    };
    // The cases build on each other, since Deliver lets the session keep each record: the first
    // switches the uplink on with the own tank as carrier, the next switches it off, the third
    // hands the cargo to unit 44. A first field of 0 or 3 names no slot, so those records are
    // silent.
    const Case cases[] = {
        {{1, kOwnTank, 3}, {"UPLINK_ACTIVATE", "CARGO_PICKUP"}},  // taken and switched on
        {{1, kOwnTank, 1}, {"UPLINK_DEACTIVATE"}},
        {{1, 44, 1}, {"CARGO_DROP"}},
        {{1, 44, 3}, {}},  // someone else's uplink
        {{0, kOwnTank, 3}, {}},
        {{3, kOwnTank, 3}, {}},  // no such slot
    };
    for (const Case& c : cases) {
        const std::size_t before = Played().size();
        // Deliver, not OnPacket alone, so the session holds this record when the next case is
        // compared with it.
        Deliver({42, c.slot});
        EXPECT_EQ(PlayedSince(before), c.sounds) << c.slot.carrier << " " << c.slot.state;
    }

    std::size_t before = Played().size();
    Deliver({41, protocol::EntityStatus{kOwnPlayer, true, 0, 0}});
    // The second true repeats the state the session already holds and is silent; another player's
    // status is ignored; only the own player's change to false drops the cargo.
    Deliver({41, protocol::EntityStatus{kOwnPlayer, true, 0, 0}});
    Deliver({41, protocol::EntityStatus{9, false, 0, 0}});
    Deliver({41, protocol::EntityStatus{kOwnPlayer, false, 0, 0}});
    EXPECT_THAT(PlayedSince(before), ElementsAre("CARGO_PICKUP", "CARGO_DROP"));
}

// --- The world ---------------------------------------------------------------------------------

TEST_F(EffectsReactions, EventsSoundWhereTheyHappenAndFiringUnitsJoinTheGunSimulation) {
    OwnTank();
    // Unit 20 is an enemy scout; the shots and launches below are attached to it.
    Put(20, 1, 2, {1300.0f, 1280.0f, ground_ + 5.0f});  // a scout
    const std::array<float, 3> at{1290.0f, 1280.0f, ground_ + 1.0f};
    struct Case {
        protocol::EntityListEntry event;
        std::vector<std::string> sounds;
        // How much the effect_events statistic grows for this one event.
        std::uint64_t reactions;  // counted
    };
    protocol::EntityListEntry gun = Event(5, 20);
    protocol::EntityListEntry hunter = Event(5, 20);
    // value 8, the unit kind the tests use for a hunter missile, turns the shot into a launch.
    hunter.value = 8;
    protocol::EntityListEntry blast = Event(39, std::nullopt, at);
    // Type 39 with extra value 5 is heard as a flak blast.
    blast.extra_value = 5;
    // The cases share one effects state and run in order. Jumps count no reaction, even the own
    // one; an event with an unknown unit and no position also counts none, because there is
    // nowhere to show it; an unknown type still counts one.
    const Case cases[] = {
        {Event(16, 20), {}, 0},  // others' jumps are silent
        {Event(16, kOwnTank), {"TANK_JUMP"}, 0},
        {Event(0, std::nullopt, at), {"BULLET_MISS"}, 1},
        {Event(14, 20), {"TANK_TAKEOFF", "SCOUT_TAKEOFF"}, 1},
        {Event(15, 20), {"SCOUT_POWERDOWN"}, 1},
        {Event(17, std::nullopt, at), {"TANK_BANG_1"}, 1},
        {Event(36, std::nullopt, at), {"TANK_SCRAPE_14"}, 1},
        {Event(7, std::nullopt, at), {"CARGO_PICKUP"}, 1},
        {Event(12, std::nullopt, at), {"UPLINK_DEACTIVATE"}, 1},
        {Event(5, std::nullopt, at), {}, 1},    // a shot of nobody known
        {Event(1, 999), {}, 0},                 // no place to show it
        {Event(200, std::nullopt, at), {}, 1},  // no such type
        {gun, {"SCOUT_GUN_FIRE"}, 1},
        {hunter, {"MISSILE_RELEASE"}, 1},
        {blast, {"FLAK_EXPLOSION"}, 1},
    };
    for (const Case& c : cases) {
        const std::size_t before = Played().size();
        const std::uint64_t reactions = effects_->Statistics().effect_events;
        effects_->OnPacket(Events({c.event}), session_, now_);
        EXPECT_EQ(PlayedSince(before), c.sounds) << c.event.kind;
        EXPECT_EQ(effects_->Statistics().effect_events - reactions, c.reactions) << c.event.kind;
    }
    // Only unit 20 joins; the shot with no unit adds nobody.
    EXPECT_THAT(effects_->FiringUnits(), ElementsAre(20));
    // The gun shot and the hunter launch; the unattached shot is not counted.
    EXPECT_EQ(effects_->Statistics().weapon_fires, 2u);
    // The hunter's schwoop follows 250 ms later from the muzzle.
    ASSERT_EQ(effects_->DelayedSounds().size(), 1u);
    const DelayedSound& schwoop = effects_->DelayedSounds()[0];
    EXPECT_EQ(Audio::SoundName(schwoop.sound), "MISSILE_SCHWOOP");
    EXPECT_EQ(schwoop.due, now_ + 250);
    // The delayed sound starts from the muzzle computed for unit 20, not from the unit's centre.
    const EffectVector muzzle = effects_->MuzzlePosition(session_, *session_.World().Find(20));
    EXPECT_EQ(schwoop.position.x, muzzle.x);
    EXPECT_TRUE(schwoop.position.positional);
    // The miss left its puff, the flak blast its burst.
    EXPECT_EQ(effects_->Sprites().front().texture, "Ms");
    EXPECT_EQ(effects_->Sprites().back().texture, "x");

    // Switched off, the events are ignored.
    effects_->SetActive(false);
    const std::size_t before = Played().size();
    // A miss at the same place played BULLET_MISS while active.
    effects_->OnPacket(Events({Event(0, std::nullopt, at)}), session_, now_);
    EXPECT_EQ(Played().size(), before);
}

TEST_F(EffectsReactions, HitsAndLaunchesAreHeardOncePerUnit) {
    OwnTank();
    Entity& enemy = Put(30, 0, 2, {1300.0f, 1280.0f, ground_ + 5.0f});
    // Kind 5 is a flak shell, like unit 31 in the removal tests.
    Put(31, 5, 2, {1310.0f, 1280.0f, ground_ + 5.0f});  // a flak shell: its damage is silent
    protocol::Update update;
    // Newer than the last_sequence of 0 that Put leaves in each entry.
    update.sequence = 200000;
    const auto record = [](std::uint32_t id, std::int32_t kind, std::optional<float> health,
                           std::optional<std::array<float, 3>> at) {
        // Units already in the table get kind -1; the new ones give their kind so a launch can be
        // told apart.
        protocol::EntityRecord r;
        r.id = id;
        r.unit_kind = kind;
        r.health = health;
        if (at) r.position = protocol::QuantizedVector{*at, {}};
        return r;
    };
    // Unit 30 drops from 1.0 to 0.5 and is hit; 31 drops silently; 60 is a new hunter, listed
    // twice but launched once; 61 is a new tank and launches nothing.
    update.entities = {
        record(30, -1, 0.5f, std::array<float, 3>{1301.0f, 1280.0f, 0.0f}),         record(31, -1, 0.5f, std::nullopt),
        record(60, 8, std::nullopt, std::array<float, 3>{1000.0f, 1000.0f, 50.0f}),  // a new hunter
        record(60, 8, std::nullopt, std::array<float, 3>{1001.0f, 1000.0f, 50.0f}),  // again in the same message
        record(61, 0, std::nullopt, std::array<float, 3>{900.0f, 900.0f, 50.0f}),    // a new tank: no launch
    };
    update.own_vehicle.present = true;
    // The own tank drops from 1.0 to 0.7.
    update.own_vehicle.health = 0.7f;  // the own tank hit too
    effects_->OnPacket({14, update}, session_, now_);
    // The own vehicle's hit sounds after those of the entity records.
    EXPECT_THAT(Played(), ElementsAre("BULLET_HIT", "MISSILE_RELEASE", "BULLET_HIT"));
    EXPECT_EQ(effects_->Statistics().weapon_fires, 1u);
    // The single launch queues a single schwoop.
    EXPECT_EQ(effects_->DelayedSounds().size(), 1u);

    // Older than what the entity already has, or healing: silent.
    enemy.last_sequence = 300000;
    // The record's sequence 200000 is older than the entity's 300000, so its damage is not heard.
    update.entities = {record(30, -1, 0.4f, std::nullopt)};
    update.own_vehicle.present = false;
    const std::size_t before = Played().size();
    effects_->OnPacket({14, update}, session_, now_);
    // The sequence is reset so that only the rise to 1.5 keeps the second record quiet.
    enemy.last_sequence = 0;
    update.entities = {record(30, -1, 1.5f, std::nullopt)};
    effects_->OnPacket({14, update}, session_, now_);
    EXPECT_EQ(Played().size(), before);
}

TEST_F(EffectsReactions, RemovalsStopSoundsAndLeaveWrecksOrBursts) {
    OwnTank();
    Entity& tank = Put(30, 0, 2, {1300.0f, 1280.0f, ground_ + 5.0f});
    tank.velocity = {3.0f, 0.0f, -1.0f};
    Put(31, 5, 2, {1310.0f, 1280.0f, ground_ + 5.0f});
    Put(32, 0, 2, {1320.0f, 1280.0f, ground_ + 5.0f});
    // The INCOMING voice is attached to unit 32, so removing 32 can find and stop it.
    audio_->PlayAttached("INCOMING", 32, {}, {1320.0f, 1280.0f, ground_ + 6.0f}, 1.0f);
    ASSERT_THAT(Playing(), ElementsAre("INCOMING"));

    const std::uint64_t explosions = effects_->Statistics().explosions;
    // Pairs of unit id and reason: 32 with reason 0, 30 with reason 1 twice, the flak shell 31
    // with reason 4, and 77, which is not in the table.
    effects_->OnPacket({21, protocol::EntitiesRemoved{400000, {{32, 0}, {30, 1}, {30, 1}, {31, 4}, {77, 1}}}}, session_,
                       now_);
    EXPECT_THAT(Playing(), ElementsAre("FLAK_EXPLOSION")) << "the sound of the unit removed without a reason stops";
    ASSERT_EQ(effects_->Debris().size(), 1u) << "listed twice, one wreck";
    const DebrisPiece& wreck = effects_->Debris()[0];
    EXPECT_EQ(wreck.unit_id, 30);
    // Wrecks are set in motion with upward speed.
    EXPECT_EQ(wreck.velocity.z, 21.0f);
    EXPECT_EQ(wreck.spin.y, -1.8f) << "an even id";
    // The wreck keeps the sequence of the removal message.
    EXPECT_EQ(wreck.sequence, 400000u);
    // Only the flak shell burst at once, into 4 + 3 sparks.
    EXPECT_EQ(effects_->Statistics().explosions, explosions + 1);
    // Only sprites marked ballistic count, so the miss puffs and other sprites are not included.
    EXPECT_EQ(std::count_if(effects_->Sprites().begin(), effects_->Sprites().end(),
                            [](const Sprite& s) { return s.ballistic; }),
              7);

    // The same removal again makes no second wreck.
    effects_->OnPacket({21, protocol::EntitiesRemoved{400000, {{30, 1}}}}, session_, now_);
    // A second reason-1 removal of unit 30 adds no wreck.
    EXPECT_EQ(effects_->Debris().size(), 1u);
}

TEST_F(EffectsReactions, ServerLoopsPlayByCatalogueIdAndIgnoreOthers) {
    OwnTank();
    effects_->OnPacket({49, protocol::FlagMessage{5, true}}, session_, now_);
    ASSERT_EQ(Playing().size(), 1u);
    // Names are compared because a voice tells its sound only by its sample length.
    EXPECT_EQ(Playing()[0], std::string(SoundCatalogueName(5)));
    EXPECT_TRUE(LastVoice()->loop);
    // None of these ids starts a voice.
    for (const std::uint32_t id : {111u, 5000u, 0xFFFFFFFFu}) {
        effects_->OnPacket({49, protocol::FlagMessage{id, true}}, session_, now_);
    }
    EXPECT_EQ(Playing().size(), 1u);
    // false with the same id stops the loop.
    effects_->OnPacket({49, protocol::FlagMessage{5, false}}, session_, now_);
    EXPECT_TRUE(Playing().empty());
}

// --- A scripted match ---------------------------------------------------------------------------

TEST_F(EffectsReactions, AScriptedMatchIsAnsweredBeforeTheSessionAppliesEachMessage) {
    // The game frame's packet callback: the effects see each message first.
    std::vector<bool> enemyKnownBefore;
    // The callback runs for every message the session receives over the scripted transport, before
    // the session applies it.
    session_.SetPacketCallback([&](const net::Packet& packet) {
        // As in the game frame, the effects are switched on only while the session has an own
        // vehicle.
        effects_->SetActive(session_.OwnVehicleId() != 0);
        // Records, for each removal, whether the session still knew unit 40 when the effects saw
        // it.
        if (packet.Holds<protocol::EntitiesRemoved>()) enemyKnownBefore.push_back(session_.World().Find(40) != nullptr);
        effects_->OnPacket(packet, session_, now_);
    });
    const auto pump = [&] {
        // Five pumps of 10 ms each give the scripted server and session time to exchange what is
        // queued.
        for (int i = 0; i < 5; ++i) Pump();
    };
    OwnTank();
    ASSERT_EQ(session_.OwnVehicleId(), kOwnTank);

    const std::array<float, 3> enemyAt{1320.0f, 1280.0f, ground_ + 5.0f};
    const auto defined = [&](std::uint32_t id, std::int32_t kind, std::array<float, 3> at, float health) {
        protocol::EntityRecord record;
        record.id = id;
        // The mask tells the session which fields of the record to apply.
        record.field_mask = protocol::kEntityDefinition | protocol::kEntityPosition | protocol::kEntityHealth;
        record.unit_kind = kind;
        record.definition_team = 2;
        record.team = 2;
        record.position = protocol::QuantizedVector{at, {}};
        record.health = health;
        return record;
    };
    protocol::Update update;
    update.sequence = 1100;
    update.entities = {defined(40, 0, enemyAt, 1.0f)};
    server_->SendUpdate(update);
    pump();
    // The enemy must be known before the next update can count as a hit on it.
    ASSERT_NE(session_.World().Find(40), nullptr);
    const std::size_t before = Played().size();

    update.sequence = 1200;  // the enemy hit, a hunter launched
    // Unit 40 drops from 1.0 to 0.6; unit 41 is a new hunter.
    update.entities = {defined(40, 0, enemyAt, 0.6f), defined(41, 8, {1330.0f, 1280.0f, ground_ + 8.0f}, 1.0f)};
    server_->SendUpdate(update);
    pump();
    protocol::EntityListEntry blast;
    blast.kind = 39;
    blast.position = enemyAt;
    blast.extra_value = 12;
    server_->SendTcp(quarrix::test::WriteServerMessage(protocol::EntityList{{blast}}));
    server_->SendTcp(quarrix::test::WriteServerMessage(protocol::EntitiesRemoved{1300, {{40, 1}}}));
    protocol::WarpFlags cells;
    cells.cells.assign(36, 0);
    cells.cells[14] = 0x5;
    // The grid size is given when the message is written, since the warp flags carry one entry per
    // cell.
    server_->SendTcp(quarrix::test::WriteServerMessage(cells, 6, 6));
    pump();

    EXPECT_THAT(PlayedSince(before),
                testing::IsSupersetOf({"BULLET_HIT", "MISSILE_RELEASE", "GENERIC_EXPLOSION", "SPACESHIP_WARPIN"}));
    // Exactly one removal arrived, and unit 40 was still in the session when the effects saw it.
    EXPECT_EQ(enemyKnownBefore, std::vector<bool>{true}) << "the removal reached the effects before the session";
    EXPECT_EQ(session_.World().Find(40), nullptr);
    ASSERT_EQ(effects_->Debris().size(), 1u);
    EXPECT_EQ(effects_->Debris()[0].unit_id, 40);
    EXPECT_EQ(effects_->Statistics().weapon_fires, 1u);
    EXPECT_EQ(effects_->Statistics().warp_pushes, 1u);
    // Cell 14 never had a cloud, so 0x5 forms it and pushes it through at once, leaving one flash.
    EXPECT_EQ(effects_->WarpFlashes().size(), 1u);
    EXPECT_GE(effects_->Statistics().explosions, 1u);
}

// --- Replayed messages -------------------------------------------------------------------------

TEST_F(EffectsReactions, ReplayedMessagesGiveTheSameSparksAndAreMutedUnlessAudible) {
    // Each call puts flak shell 31 back, replays its removal with reason 2 and returns the
    // velocities of all sprites.
    const auto burst = [&](bool audible) {
        Put(31, 5, 2, {1310.0f, 1280.0f, ground_ + 5.0f});
        effects_->ReplayPacket({21, protocol::EntitiesRemoved{400000, {{31, 2}}}}, session_, now_, audible);
        std::vector<EffectVector> sparks;
        for (const Sprite& sprite : effects_->Sprites()) sparks.push_back(sprite.velocity);
        return sparks;
    };
    const std::vector<EffectVector> first = burst(true);
    EXPECT_EQ(first.size(), 6u);
    // The replay leaves the effects active, although this test never called SetActive.
    EXPECT_TRUE(effects_->Active());
    effects_->Reset();
    // After Reset, values are drawn from the shared generator; the replay still yields the same
    // sparks, so its spark velocities do not depend on the generator's position.
    effects_->Random().discard(17);
    const std::vector<EffectVector> second = burst(true);
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].x, first[i].x);
        EXPECT_EQ(second[i].z, first[i].z);
    }

    // Not audible: nothing left playing or queued, the volume as it was.
    effects_->Reset();
    // A volume other than the default, so the test can see that the muted replay puts it back.
    audio_->SetMasterVolume(0.8f);
    SetOwnVehicle(kOwnTank, 0, 1);
    Put(20, 1, 2, {1300.0f, 1280.0f, ground_ + 5.0f});
    protocol::EntityListEntry hunter = Event(5, 20);
    hunter.value = 8;
    // An inaudible replay of a hunter launch, which live would play MISSILE_RELEASE and queue a
    // schwoop.
    effects_->ReplayPacket(Events({hunter}), session_, now_, false);
    EXPECT_TRUE(Playing().empty());
    EXPECT_TRUE(effects_->DelayedSounds().empty());
    // FLOAT_EQ allows a round trip of the volume through float arithmetic.
    EXPECT_FLOAT_EQ(audio_->MasterVolume(), 0.8f);
}

// --- Alerts of the watched unit ------------------------------------------------------------------

TEST_F(EffectsReactions, HomingMissilesBeepFasterAndHigherAsTheyClose) {
    Entity& tank = OwnTank();
    // The first call plays ENTER_GAME; beeps are tested only after it.
    effects_->PlayAlerts(session_, now_);
    EXPECT_EQ(Played().back(), "ENTER_GAME");
    struct Case {
        float distance;
        std::uint64_t interval;
        float pitch;
    };
    std::int32_t id = 70;
    // Pitch is 1.0 + 0.6 × (833.33 − d) / 1666.67: 1.3 at d = 0, about 1.072 at 633 and 0.4 at
    // 2500, and it stays at 0.4 beyond. The interval is 400 ms at 0 and 633, 1578 ms at 2500 and
    // beyond.
    for (const Case c : {Case{0.0f, 400, 1.3f}, Case{633.0f, 400, 1.0f + 0.6f * (833.3333f - 633.0f) / 1666.6666f},
                         Case{2500.0f, 1578, 0.4f}, Case{4000.0f, 1578, 0.4f}}) {
        SCOPED_TRACE(c.distance);
        // Removes the previous case's missile so only one is ever in flight; id 70 does not exist,
        // so the first erase changes nothing.
        session_.World().Entities().erase(id);
        Entity& missile = Put(++id, 8, 2, {tank.position[0] + c.distance, tank.position[1], tank.position[2]});
        // stack_value naming the own tank is what makes this missile a homing one.
        missile.stack_value = kOwnTank;
        // A jump of 10 s keeps the previous missile's beep timing from reaching this case.
        std::uint64_t t = now_ += 10000;
        const auto beeps = [&](std::uint64_t at) {
            const std::size_t before = Played().size();
            effects_->PlayAlerts(session_, at);
            const std::vector<std::string> played = PlayedSince(before);
            // True only if exactly one INCOMING played.
            return played == std::vector<std::string>{"INCOMING"};
        };
        ASSERT_TRUE(beeps(t));
        EXPECT_NEAR(LastVoice()->frequency_ratio, c.pitch, 1e-4);
        // One millisecond before the interval no beep, at the interval the next one.
        EXPECT_FALSE(beeps(t + c.interval - 1));
        EXPECT_TRUE(beeps(t + c.interval));
        // Slot 0 now follows this case's missile.
        EXPECT_EQ(effects_->Incoming()[0].unit_id, id);
    }
    // A missile aimed elsewhere frees its slot.
    session_.World().Find(id)->stack_value = 99;
    effects_->PlayAlerts(session_, now_ + 50000);
    EXPECT_EQ(effects_->Incoming()[0].unit_id, -1);
}

TEST_F(EffectsReactions, HealthWarningsNeedADropBelowOneFifthAndTwentySeconds) {
    Entity& tank = OwnTank();
    // The first call plays ENTER_GAME and takes health 1.0 as the starting point.
    effects_->PlayAlerts(session_, now_);
    struct Step {
        std::uint64_t at;
        float health;
        bool warns;
    };
    // Each step is measured from the start: a warning needs the health to fall from the last value
    // to below 0.2, and at least 20 s since the last warning; 0.15 at 2 s warns, 0.05 at 23 s is
    // 21 s after it and warns again.
    const Step steps[] = {
        {1000, 0.5f, false},    // a drop, but not low
        {2000, 0.15f, true},    // below 0.2
        {3000, 0.1f, false},    // within 20 s
        {4000, 0.18f, false},   // rising
        {22000, 0.19f, false},  // still rising
        {23000, 0.05f, true},
    };
    for (const Step& s : steps) {
        tank.health = s.health;
        const std::size_t before = Played().size();
        effects_->PlayAlerts(session_, now_ + s.at);
        // Streams the step's time, so a failure names the step.
        EXPECT_EQ(PlayedSince(before) == std::vector<std::string>{"HEALTH_WARNING"}, s.warns) << s.at;
    }
}

}  // namespace
}  // namespace quarrix::client
