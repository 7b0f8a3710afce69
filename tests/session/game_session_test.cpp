// The session against the test game server on the scripted transport: the
// road to a loaded world, the map-download hold, the bounded lists, players,
// records and notices, kill reports, entity updates and removals, the own
// spawn and its loss, and a world change.

#include "session/game_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "base/protected_text.h"
#include "net/protocol/bit_reader.h"
#include "session/prediction_seam.h"
#include "session_harness.h"
#include "update_records.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using test::Bytes;
using test::Player;
using test::SessionHarness;
using test::UpdateOf;
using test::WriteServerMessage;

// Resolves a protected text id to its string, so expectations follow whatever the table holds.
std::string Text(std::uint32_t id) {
    return ProtectedTextString(id);
}

// Sets both the definition and position bits, so a single record is enough to create the entity;
// only x varies, with z fixed at 10.
protocol::EntityRecord Defined(std::uint32_t id, float x) {
    protocol::EntityRecord record;
    record.id = id;
    record.field_mask = protocol::kEntityDefinition | protocol::kEntityPosition;
    record.unit_kind = 29;
    record.definition_team = 1;
    record.team = 1;
    record.position = protocol::QuantizedVector{{x, 0.0f, 10.0f}, {}};
    return record;
}

TEST(GameSession, ReachesAWorldAndAppliesPlayersRecordsAndEntities) {
    test::GameServerScript script;
    script.own_player = {7, false};
    // Once the client reports it is ready to enter, the script sends two player infos: the own
    // player 7 on team 1 and player 8 on team 2.
    script.after_reply[test::ClientEvent::EnterReady] = {
        test::OverTcp(WriteServerMessage(Player(7, "Ace", 1))),
        test::OverTcp(WriteServerMessage(Player(8, "Bee", 2))),
    };
    SessionHarness h(script);
    std::vector<std::uint8_t> seen;
    h.session.SetPacketCallback([&](const net::Packet& packet) { seen.push_back(packet.opcode); });
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    // An extra step applies the messages the server queued after the entry reply.
    h.Step();
    ASSERT_NE(h.session.Assets(), nullptr);
    EXPECT_EQ(h.session.MapName(), "melee");
    EXPECT_EQ(h.session.Description().grid_width, 6u);
    EXPECT_EQ(h.session.Counters().worlds, 1u);
    EXPECT_EQ(h.events, (std::vector<std::uint32_t>{kLifecycleConnect, kLifecycleWorldLoaded}));
    EXPECT_EQ(h.session.Notices().back(), "Loaded melee");
    const net::ConnectionSettings& settings = h.session.ConnectionOf().Settings();
    // The first notice is text 412 followed by the host and port from the connection's own
    // settings.
    EXPECT_EQ(h.session.Notices().front(), Text(412) + settings.host + ":" + std::to_string(settings.port));
    EXPECT_EQ(h.session.OwnPlayerId(), 7);
    EXPECT_EQ(h.session.OwnTeam(), 1);
    EXPECT_EQ(h.session.PlayerOrder(), (std::vector<std::uint32_t>{7, 8}));
    EXPECT_FALSE(seen.empty()) << "every applied message is shown to the packet callback";

    // Markers: only the own team's; uplinks 0..2 only; ship and object text.
    protocol::MarkerInfo ours;
    ours.marker_id = 3;
    ours.team = 1;
    ours.title = "hold";
    protocol::MarkerInfo theirs = ours;
    theirs.marker_id = 4;
    theirs.team = 2;
    h.SendTcp(WriteServerMessage(ours));
    h.SendTcp(WriteServerMessage(theirs));
    // The team record for index 3 falls outside uplinks 0..2 and is dropped, so only index 2 is
    // filled.
    h.SendTcp(WriteServerMessage(protocol::TeamRecord{2, 55, 1}));
    h.SendTcp(WriteServerMessage(protocol::TeamRecord{3, 56, 1}));
    protocol::TimedObject ship;
    ship.object_id = 90;
    ship.jobs[0] = {1, 5000};
    ship.jobs[1] = {1, 700};
    h.SendTcp(WriteServerMessage(ship));
    h.SendTcp(WriteServerMessage(protocol::MatchState{1, false, 0, 3000}));
    h.Step();
    // The countdowns below are measured from h.now - 10, the time the step stamped on these
    // messages.
    const std::uint64_t arrival = h.now - 10;
    EXPECT_EQ(h.session.Markers().size(), 1u);
    EXPECT_TRUE(h.session.Markers().contains(3));
    EXPECT_EQ(h.session.Uplinks()[2], (UplinkRecord{2, 55, 1}));
    // Job 0 counts down from 5000, so 5000 - 1200 = 3800, and it floors at 0 once the time has
    // passed. Job 1 keeps its 700, and the out-of-range job 4 reads 0.
    EXPECT_EQ(h.session.ShipJobRemaining(90, 0, arrival + 1200), 3800u);
    EXPECT_EQ(h.session.ShipJobRemaining(90, 0, arrival + 9000), 0u);
    EXPECT_EQ(h.session.ShipJobRemaining(90, 1, arrival + 9000), 700u) << "only job 0 counts down";
    EXPECT_EQ(h.session.ShipJobRemaining(90, 4, arrival), 0u);
    // The match state's 3000 ms counts down the same way: 3000 - 1000 = 2000, and it is 0 after
    // 4000.
    EXPECT_EQ(h.session.StatusCountdown(arrival + 1000), 2000);
    EXPECT_EQ(h.session.StatusCountdown(arrival + 4000), 0);
    h.SendTcp(WriteServerMessage(protocol::ObjectText{90, 1, "wreck"}));
    h.Step();
    EXPECT_TRUE(h.session.Ships().empty()) << "an object text replaces the ship";
    EXPECT_EQ(h.session.ObjectTexts().at(90).text, "wreck");

    // The own player changes team: the old team's markers go.
    protocol::PlayerUpdate moved;
    // The player update for the own id carries team 2, so the session's own team follows it and
    // the team 1 marker is dropped.
    moved.player_id = 7;
    moved.team = 2;
    h.SendTcp(WriteServerMessage(moved));
    h.Step();
    EXPECT_TRUE(h.session.Markers().empty());
    EXPECT_EQ(h.session.OwnTeam(), 2);

    // Entities: definitions, a stale late update, a removal and a revival.
    h.server.SendUpdate(UpdateOf(1000, {Defined(301, 10.0f), Defined(302, 20.0f)}));
    h.Step();
    ASSERT_EQ(h.session.World().Entities().size(), 2u);
    // The removal carries sequence 1100, so any update for entity 301 with an older sequence is
    // refused afterwards.
    h.SendTcp(WriteServerMessage(protocol::EntitiesRemoved{1100, {{301, 0}}}));
    h.Step();
    EXPECT_EQ(h.session.World().Find(301), nullptr);
    h.server.SendUpdate(UpdateOf(1050, {Defined(301, 11.0f)}));
    h.Step();
    EXPECT_EQ(h.session.World().Find(301), nullptr) << "a late update does not bring it back";
    // The refused late update shows up in the world's stale field counter rather than vanishing
    // silently.
    EXPECT_EQ(h.session.World().Counters().stale_fields, 1u);
    h.server.SendUpdate(UpdateOf(1200, {Defined(301, 12.0f)}));
    h.Step();
    ASSERT_NE(h.session.World().Find(301), nullptr) << "a newer definition revives it";
    // Positions travel quantised, so only a tolerance of 0.25 is checked.
    EXPECT_NEAR(h.session.World().Find(301)->position[0], 12.0f, 0.25f) << "quantised";

    // Reported entities are asked for under the update's sequence.
    protocol::EntityRecord asked = Defined(303, 1.0f);
    asked.report = true;
    h.server.SendUpdate(UpdateOf(1300, {asked}));
    h.Step();
    // The second step gives the session a frame to send its request for the reported entity.
    h.Step();
    ASSERT_FALSE(h.server.ReceivedWith(16).empty());
    const Bytes batches = h.server.ReceivedWith(16).back().bytes;
    // The reader starts past the first byte; the payload then carries an 8-bit batch count and a
    // 32-bit sequence.
    protocol::BitReader batch(batches, 1);
    EXPECT_EQ(batch.Read(8), 1u) << "one batch";
    EXPECT_EQ(batch.Read(32), 1300u) << "tagged with the update's sequence";
}

// Wraps a server text in a packet with opcode 17 for direct handling.
net::Packet TextPacket(const std::string& text) {
    return net::Packet{17, protocol::ServerText{text}};
}

TEST(GameSession, TheMapDownloadHoldsTheWorldAndAppliesItBeforeWhatCameMeanwhile) {
    SessionHarness h;
    std::promise<std::wstring> download;
    std::vector<std::string> asked;
    // Records each requested map name and hands back the future that the test completes itself.
    h.session.SetMapDownloadStarter([&](const std::string& map) {
        asked.push_back(map);
        return download.get_future();
    });
    std::vector<std::string> applied;
    // Logs the order of application: a new world as "world" and each server text by its text.
    h.session.SetPacketCallback([&](const net::Packet& packet) {
        if (packet.Holds<protocol::NewWorld>()) applied.push_back("world");
        if (const auto* text = packet.Find<protocol::ServerText>()) applied.push_back(text->text);
    });
    h.Connect();
    ASSERT_TRUE(h.RunUntil([&] { return h.session.MapDownloadPending(); }));
    EXPECT_EQ(asked, std::vector<std::string>{"melee"});
    EXPECT_EQ(h.session.Notices().back(), "Downloading map melee...");
    // These texts arrive during the download and must be held, not applied.
    h.SendTcp(WriteServerMessage(protocol::ServerText{"first"}));
    h.SendTcp(WriteServerMessage(protocol::ServerText{"second"}));
    for (int i = 0; i < 5; ++i) h.Step();
    EXPECT_EQ(h.session.Assets(), nullptr);
    EXPECT_TRUE(applied.empty()) << "nothing is applied while the map downloads";
    EXPECT_NE(h.session.ConnectionOf().GetState(), net::ConnectionState::Ready);

    // Completing the future with an empty path releases the hold.
    download.set_value(L"");  // no folder of its own: the data folder's map
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    ASSERT_NE(h.session.Assets(), nullptr);
    ASSERT_GE(applied.size(), 3u);
    // The held world is applied first, then the buffered texts in their arrival order.
    EXPECT_EQ(std::vector<std::string>(applied.begin(), applied.begin() + 3),
              (std::vector<std::string>{"world", "first", "second"}));
    EXPECT_EQ(h.session.BufferedMessageCount(), 0u);
}

TEST(GameSession, AFullDownloadBufferEndsTheSessionWithItsText) {
    SessionHarness h;
    // The promise is never set, so the download stays pending and messages keep buffering.
    std::promise<std::wstring> download;  // never finishes
    h.session.SetMapDownloadStarter([&](const std::string&) { return download.get_future(); });
    std::vector<std::string> logged;
    h.session.SetNoticeListener([&](const std::string& text) { logged.push_back(text); });
    h.Connect();
    ASSERT_TRUE(h.RunUntil([&] { return h.session.MapDownloadPending(); }));
    h.Step();
    const std::size_t already = h.session.BufferedMessageCount();
    // Sends one message per count from the messages already buffered up to kMaxBufferedMessages
    // inclusive, which takes the buffer one past its limit.
    for (std::size_t i = already; i <= GameSession::kMaxBufferedMessages; ++i) {
        h.SendTcp(WriteServerMessage(protocol::ServerText{std::to_string(i)}));
    }
    h.RunUntil([&] { return !h.session.Connected(); }, 100);  // 64 frames a poll
    const std::string text = "Map download exceeded synchronization buffer. Reconnect to retry.";
    EXPECT_FALSE(h.session.Connected());
    EXPECT_EQ(h.session.ConnectionOf().LastError(), text);
    EXPECT_EQ(h.session.Notices().back(), text);
    // The text reaches the notice listener exactly once and the session end event fires exactly
    // once.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), text), 1);
    EXPECT_EQ(std::count(h.events.begin(), h.events.end(), kLifecycleSessionEnd), 1);
    EXPECT_FALSE(h.session.MapDownloadPending());
    EXPECT_EQ(h.session.BufferedMessageCount(), 0u);
    h.Step();
    h.Step();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), text), 1) << "later frames post nothing more";
}

TEST(GameSession, HandledMessagesNoticesAndTheLogAreBounded) {
    SessionHarness h;
    // Handles 2049 texts at time 0. The processed list keeps only the newest 1025, messages 1025
    // to 2049, and taking it empties it.
    for (int i = 1; i <= 2049; ++i) h.session.HandleMessage(TextPacket(std::to_string(i)), 0);
    std::vector<net::Packet> handled = h.session.TakeProcessedMessages();
    ASSERT_EQ(handled.size(), 1025u);
    EXPECT_EQ(handled.front().Get<protocol::ServerText>().text, "1025");
    EXPECT_EQ(handled.back().Get<protocol::ServerText>().text, "2049");
    EXPECT_TRUE(h.session.TakeProcessedMessages().empty());
    // The server text log keeps 100 entries, so the oldest is 2049 - 100 + 1 = 1950.
    EXPECT_EQ(h.session.ServerTextLog().size(), 100u);
    EXPECT_EQ(h.session.ServerTextLog().front().number, 1950u);

    // 129 notices overflow the limit of 128, dropping "notice 1". The message log keeps 100
    // entries, numbered 30 to 129.
    for (int i = 1; i <= 129; ++i) h.session.AddNotice("notice " + std::to_string(i));
    EXPECT_EQ(h.session.Notices().size(), 128u);
    EXPECT_EQ(h.session.Notices().front(), "notice 2");
    EXPECT_EQ(h.session.MessageLog().size(), 100u);
    EXPECT_EQ(h.session.MessageLog().front().number, 30u);
    EXPECT_EQ(h.session.MessageLog().back().number, 129u);
    EXPECT_EQ(h.session.MessageLog().back().channel, 1);
    // A local notice is logged on channel 8 with recipient kind 8, unlike the channel 1 of
    // ordinary notices.
    h.session.AddLocalNotice("mine");
    EXPECT_EQ(h.session.MessageLog().back().channel, 8);
    EXPECT_EQ(h.session.MessageLog().back().recipient_kind, 8);
}

TEST(GameSession, ChatLinesRepliesAndAnnouncements) {
    SessionHarness h;
    // Registers player 5 as "Ace" so that chat from that id can be named.
    h.session.HandleMessage(net::Packet{26, Player(5, "Ace", 2)}, 0);
    struct Case {
        protocol::ChatMessage chat;
        std::string line;
        std::string sender;
    };
    // A sender id that is not a known player leaves the line bare, and sender 5 is prefixed "Ace:
    // ". The third case, with its other fields set, is labelled with text 426 instead of a player
    // name.
    const Case cases[] = {
        {{3, 9, 0, 0, "hello"}, "hello", ""},
        {{3, 5, 0, 0, "hi all"}, "Ace: hi all", "Ace"},
        {{5, 9, 5, 5, "psst"}, Text(426) + ": psst", Text(426)},
    };
    for (const Case& c : cases) {
        h.session.HandleMessage(net::Packet{31, c.chat}, 0);
        EXPECT_EQ(h.session.Notices().back(), c.line);
        EXPECT_EQ(h.session.MessageLog().back().sender_name, c.sender);
        EXPECT_EQ(h.session.MessageLog().back().text, c.chat.text);
    }
    EXPECT_EQ(h.session.MessageLog().back().sender_team, 0);

    // Sends a chat with every id zero and a protected text as its body, then reads both mode
    // flags. The calls run in sequence, so each pair is the state after that text.
    auto system = [&](std::uint32_t id) {
        h.session.HandleMessage(net::Packet{31, protocol::ChatMessage{0, 0, 0, 0, Text(id)}}, 0);
        return std::pair{h.session.FirstModeFlag(), h.session.ObserverMode()};
    };
    EXPECT_EQ(system(421), std::pair(true, true));
    EXPECT_EQ(system(425), std::pair(true, false));
    EXPECT_EQ(system(422), std::pair(false, true));
    EXPECT_EQ(system(423), std::pair(false, false));
    EXPECT_EQ(system(424), std::pair(false, true));

    struct ReplyCase {
        protocol::EntryReply reply;
        std::string notice;
    };
    // Codes 0, 4 and 18 each map to their own text; codes 3 and 19 fall back to text 447 followed
    // by the code. A reply that carries its own text is shown verbatim.
    const ReplyCase replies[] = {
        {{0, ""}, Text(429)},       {{4, ""}, Text(432)},         {{18, ""}, Text(446)},
        {{3, ""}, Text(447) + "3"}, {{19, ""}, Text(447) + "19"}, {{7, "Server says no"}, "Server says no"},
    };
    for (const ReplyCase& c : replies) {
        h.session.HandleMessage(net::Packet{37, c.reply}, 0);
        EXPECT_EQ(h.session.Notices().back(), c.notice) << int(c.reply.reply_code);
    }

    // An accepted option reply sets the tier and posts text 427 with the tier. Tier 7 is ignored,
    // and a refused reply posts text 428 but keeps the current tier.
    h.session.HandleMessage(net::Packet{78, protocol::ClientOptionReply{3, true}}, 0);
    EXPECT_EQ(h.session.BandwidthTier(), 3u);
    EXPECT_EQ(h.session.Notices().back(), Text(427) + "3");
    h.session.HandleMessage(net::Packet{78, protocol::ClientOptionReply{7, true}}, 0);
    EXPECT_EQ(h.session.BandwidthTier(), 3u) << "a tier above 4 is not taken";
    h.session.HandleMessage(net::Packet{78, protocol::ClientOptionReply{2, false}}, 0);
    EXPECT_EQ(h.session.Notices().back(), Text(428) + "2");
    EXPECT_EQ(h.session.BandwidthTier(), 3u);
}

TEST(GameSession, WarpCellsPlayersAndTheirOrder) {
    SessionHarness h;
    h.session.HandleMessage(net::Packet{48, protocol::WarpFlags{{}, {1, 2, 3, 0}}}, 0);
    h.session.HandleMessage(net::Packet{48, protocol::WarpFlags{{}, {0x04, 0x05, 0, 0x02, 0x41}}}, 0);
    EXPECT_EQ(h.session.WarpCells(), (std::vector<std::uint32_t>{0, 0, 3, 2, 1}));
    // The opcode 63 message clears the warp cells and posts text 414.
    h.session.HandleMessage(net::Packet{63, protocol::RawMessage{}}, 0);
    EXPECT_TRUE(h.session.WarpCells().empty());
    EXPECT_EQ(h.session.Notices().back(), Text(414));

    auto player = [](std::uint32_t id, std::uint32_t group, float first, float second) {
        protocol::PlayerInfo info = Player(id, "p" + std::to_string(id), 1);
        info.group_id = group;
        info.first_ordering_value = first;
        info.second_ordering_value = second;
        return net::Packet{26, info};
    };
    // Without groups every rating is -1: first value, then second, descending;
    // equal players keep their arrival order.
    h.session.HandleMessage(player(1, 0, 1.0f, 0.0f), 0);
    h.session.HandleMessage(player(2, 0, 3.0f, 0.0f), 0);
    h.session.HandleMessage(player(3, 0, 1.0f, 5.0f), 0);
    h.session.HandleMessage(player(4, 0, 1.0f, 0.0f), 0);
    // Player 2 leads on its first value of 3 and player 3 wins the tie at 1 on its second value of
    // 5. Players 1 and 4 tie on both values and stay in arrival order.
    EXPECT_EQ(h.session.PlayerOrder(), (std::vector<std::uint32_t>{2, 3, 1, 4}));
    h.session.HandleMessage(player(1, 0, 1.0f, 0.0f), 0);
    EXPECT_EQ(h.session.PlayerOrder().size(), 4u) << "a known player is not listed twice";
    // Group 9 rated 2 comes first; group 8 rated -2 after the unrated.
    h.session.HandleMessage(player(4, 9, 0.0f, 0.0f), 0);
    h.session.HandleMessage(player(2, 8, 9.0f, 0.0f), 0);
    h.session.HandleMessage(net::Packet{80, protocol::NamedValueList{{{9, 2.0f, "a", ""}, {8, -2.0f, "b", ""}}}}, 0);
    EXPECT_EQ(h.session.PlayerOrder(), (std::vector<std::uint32_t>{4, 3, 1, 2}));
    h.session.HandleMessage(net::Packet{27, protocol::PlayerRemoved{3}}, 0);
    // Removing an unknown id leaves the order untouched.
    h.session.HandleMessage(net::Packet{27, protocol::PlayerRemoved{77}}, 0);
    EXPECT_EQ(h.session.PlayerOrder(), (std::vector<std::uint32_t>{4, 1, 2}));
}

TEST(GameSession, TheOwnVehicleIsSpawnedLostAndAKillReportDelaysTheRespawn) {
    test::GameServerScript script;
    // A delay of 10 seconds, which the expected 10000 ms below reflects.
    script.settings.first_reals[0] = 10.0f;  // respawn delay, seconds
    script.own_player = {7, false};
    SessionHarness h(script);
    h.session.SetPredictionFactory(MakePrediction);
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    // Drops the connection's events so that only the spawn and loss events are compared.
    h.events.clear();

    // Spawns the vehicle, optionally posts a kill report naming it, then removes it at sequence +
    // 10. It returns how long after the loss the earliest respawn falls.
    auto spawnAndLose = [&](std::uint32_t vehicle, std::uint32_t sequence, bool reportKill) {
        h.server.SendOwnSpawn(protocol::OwnSpawn{sequence, {}, 0, vehicle, 1, {5, 5, 5}, {}});
        h.Step();
        EXPECT_EQ(h.session.OwnVehicleId(), static_cast<std::int32_t>(vehicle));
        EXPECT_EQ(h.session.Notices().back(), Text(417) + "Tank");
        if (reportKill) {
            h.SendTcp(WriteServerMessage(
                protocol::ChatMessage{0, 0, 0, 0, Text(419) + std::to_string(vehicle) + " " + Text(420)}));
        }
        h.SendTcp(WriteServerMessage(protocol::EntitiesRemoved{sequence + 10, {{vehicle, 0}}}));
        h.Step();
        const std::uint64_t loss = h.now - 10;
        EXPECT_EQ(h.session.OwnVehicleId(), 0);
        EXPECT_EQ(h.session.Respawn().lost_vehicle_id, static_cast<std::int32_t>(vehicle));
        return h.session.Respawn().earliest_respawn_ms - loss;
    };
    EXPECT_EQ(spawnAndLose(40, 100, false), 10000u);
    EXPECT_EQ(h.session.Notices().back(), Text(418));
    EXPECT_EQ(spawnAndLose(41, 200, true), 50000u) << "a reported kill waits at least 50 s";
    EXPECT_EQ(h.session.Counters().spawns, 2u);
    EXPECT_EQ(h.events, (std::vector<std::uint32_t>{kLifecycleOwnVehicleSpawned, kLifecycleOwnVehicleLost,
                                                    kLifecycleOwnVehicleSpawned, kLifecycleOwnVehicleLost}));

    // A kill report that does not read changes nothing but is still logged.
    const std::string broken = Text(419) + "x41 " + Text(420);
    h.SendTcp(WriteServerMessage(protocol::ChatMessage{0, 0, 0, 0, broken}));
    h.Step();
    EXPECT_EQ(h.session.Notices().back(), broken);
}

TEST(GameSession, AWorldChangeTearsTheOldWorldDownAndRefusesItsUpdates) {
    SessionHarness h;
    h.Connect();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    h.server.SendUpdate(UpdateOf(5000, {Defined(301, 1.0f)}));
    h.Step();
    ASSERT_NE(h.session.World().Find(301), nullptr);
    h.events.clear();

    // The new world "melee" has a grid width of 8, so the description check below shows that the
    // world was reloaded.
    h.SendTcp(WriteServerMessage(protocol::NewWorld{"melee", 8, 4, 2.0f}));
    h.Step();
    ASSERT_TRUE(h.RunToReady()) << h.session.ConnectionOf().LastError();
    EXPECT_EQ(h.events, (std::vector<std::uint32_t>{kLifecycleWorldUnloaded, kLifecycleWorldLoaded}));
    EXPECT_EQ(h.session.Counters().worlds, 2u);
    EXPECT_EQ(h.session.Description().grid_width, 8u);
    EXPECT_EQ(h.session.ConnectionOf().WorldGeneration(), 2) << "the new world was marked loaded";
    EXPECT_TRUE(h.session.World().Entities().empty());
    // Sequence 5000 was already used in the old world and is refused; 5001 is newer and gets
    // through.
    h.server.SendUpdate(UpdateOf(5000, {Defined(302, 1.0f)}));
    h.server.SendUpdate(UpdateOf(5001, {Defined(303, 1.0f)}));
    h.Step();
    EXPECT_EQ(h.session.World().Find(302), nullptr) << "the old world's time line is stale";
    EXPECT_NE(h.session.World().Find(303), nullptr);
}

// The frame's tick steps the own vehicle's prediction only in game, before
// the mods' tick, and queues the impact sounds of its landings.
TEST(GameSession, TheTickPredictsOnlyInGame) {
    SessionHarness harness;
    GameSession& session = harness.session;
    session.SetPredictionFactory(MakePrediction);
    std::vector<std::uint64_t> modTicks;
    std::uint64_t stepsAtModTick = 0;
    // Records each mod tick time and the prediction's step count at that moment, which shows what
    // ran first.
    session.Hooks().per_mod_tick = [&](std::uint64_t now) {
        modTicks.push_back(now);
        stepsAtModTick = session.GetPrediction() ? session.GetPrediction()->Stats().steps : 0;
    };
    // Before connecting, the tick only advances the session time.
    session.Tick(50);
    EXPECT_TRUE(modTicks.empty()) << "not connected";
    EXPECT_EQ(session.SessionTime(), 50u);

    harness.Connect();
    ASSERT_TRUE(harness.RunUntil([&] { return session.GetPrediction() != nullptr; }));
    ASSERT_NE(session.ConnectionOf().GetState(), net::ConnectionState::Ready);
    protocol::OwnSpawn spawn;
    spawn.sequence = 1;
    spawn.vehicle_id = 1;
    spawn.team = 1;
    spawn.position = {50, 50, 0};
    // The own spawn is handled directly with opcode 24 at the harness time, while the world is
    // still loading.
    session.HandleMessage({24, spawn}, harness.now);
    // Creates the owner body from entity 1 the first time the prediction has no owner yet.
    auto owner = [&]() -> Prediction& {
        Prediction& prediction = *session.GetPrediction();
        if (prediction.OwnerId() == 0) prediction.CreateOwnerBody(*session.World().Find(1), 1.0f, harness.now);
        return prediction;
    };
    owner();
    // While the world loads, the mod tick runs but the prediction takes no step.
    session.Tick(harness.now + 200);
    EXPECT_EQ(session.GetPrediction()->Stats().steps, 0u) << "still loading the world";
    EXPECT_EQ(modTicks.size(), 1u);

    ASSERT_TRUE(harness.RunToReady());
    const std::uint64_t start = harness.now;
    // This first tick sets the baseline; the next one, 200 ms later, yields five steps, one per 40
    // ms.
    session.Tick(start);
    const std::uint64_t before = owner().Stats().steps;
    session.Tick(start + 200);
    EXPECT_EQ(owner().Stats().steps, before + 5);
    EXPECT_EQ(stepsAtModTick, before + 5) << "the mods tick after the prediction";
    EXPECT_EQ(modTicks.back(), start + 200);

    // Dropped onto the land from 30 units at 150 units/s, the tank lands
    // within a few steps and its impact sound is queued once.
    physics::BodyState& body = owner().FindBody(1)->state;
    // Places the tank 30 above the sampled ground height and drives it downward at 150 units per
    // second.
    body.position.z = owner().WorldTerrain()->Sample(body.position.x, body.position.y).height + 30.0f;
    body.velocity = {0.0f, 0.0f, -150.0f};
    // Discards any sounds queued before the drop so that only landing impacts are counted.
    session.TakeImpactSounds();
    std::vector<ImpactSoundEvent> sounds;
    // Ticks every 40 ms for up to 600 ms after start, stopping at the first queued sound.
    for (std::uint64_t t = start + 240; t <= start + 600 && sounds.empty(); t += 40) {
        session.Tick(t);
        sounds = session.TakeImpactSounds();
    }
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(sounds[0].kind == 17 || sounds[0].kind == 18) << sounds[0].kind;  // a hard impact on the land
    // Taking the sounds empties the queue, so the same impact is not reported twice.
    EXPECT_TRUE(session.TakeImpactSounds().empty());
}

}  // namespace
}  // namespace quarrix::client
