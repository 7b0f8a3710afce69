// The relay provider between the connection and the session: every game
// packet taken over and delivered normalised, over a host table of the
// test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mods/relay/fake_relay_host.h"
#include "mods/relay/relay_build_settings.h"
#include "mods/relay/relay_packets.h"
#include "net/protocol/bit_reader.h"
#include "net/protocol/decoder.h"
#include "support/relay_datagrams.h"
#include "support/relay_session_script.h"
#include "support/server_message_writer.h"

namespace quarrix::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
namespace protocol = server::protocol;

// Routes as the tests show: 1 for frames from the stream, 2 for datagram records, and 4 for
// records the provider unwraps or rewrites from a datagram.
constexpr std::uint32_t kTcp = 1;
constexpr std::uint32_t kDatagram = 2;
constexpr std::uint32_t kUnwrapped = 4;

class RelayPacketsTest : public ::testing::Test {
protected:
    // Every packet test relies on initialize having succeeded. stepMs 40 is the step that the
    // settings test expects to come back in the tuning.
    void SetUp() override {
        ASSERT_EQ(driver.Initialized(), 0);
        driver.host.movement_defaults.size = sizeof(ModMovementTuning);
        driver.host.movement_defaults.stepMs = 40;
        driver.Event(QUARRIX_MOD_EVENT_SESSION_START);
        driver.session.hostTime = 1000;
    }
    // The provider's answer as the tests show: 1 when the packet was taken over and delivered, 2
    // when it failed the session.
    std::int32_t Incoming(std::uint32_t route, const RelayBytes& bytes) {
        return driver.Info().onIncomingPacket(driver.Info().userData, route, bytes.data(),
                                              static_cast<std::uint32_t>(bytes.size()));
    }
    // What the provider failed the session with (empty: nothing).
    std::string Failure() const { return driver.host.failures.empty() ? "" : driver.host.failures.back(); }

    // The "diagnostics" setting enables the Diagnostic log lines, such as the docking line checked
    // below.
    RelayDriver driver{{{"diagnostics", "1"}}};
};

// Joins several records into a single datagram body.
RelayBytes Concatenated(std::initializer_list<RelayBytes> parts) {
    RelayBytes all;
    for (const RelayBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(RelayPacketsTest, DatagramsAreCutIntoTheirRecordsInOrder) {
    const RelayBytes marker = {1, 40, 0, 7};
    const RelayBytes acknowledgement = {2, 1, 40, 0, 5};
    const RelayBytes text = WriteServerMessage(protocol::ServerText{"hello"});
    // One datagram holding a 4-byte marker, a 5-byte acknowledgement and a text message arrives as
    // three deliveries on route 2, in the order they were sent.
    EXPECT_EQ(Incoming(kDatagram, Concatenated({marker, acknowledgement, text})), 1);
    EXPECT_THAT(driver.host.delivered,
                ElementsAre(Pair(kDatagram, marker), Pair(kDatagram, acknowledgement), Pair(kDatagram, text)));
    driver.host.delivered.clear();
    // The wrapper 2,0,7,0,9 loses bytes 1 to 4 and its tail is joined to the leading 2. The result
    // goes on as the record 2,1,40,0,5 on route 4.
    EXPECT_EQ(Incoming(kDatagram, {2, 0, 7, 0, 9, 1, 40, 0, 5}), 1);
    EXPECT_THAT(driver.host.delivered, ElementsAre(Pair(kUnwrapped, RelayBytes{2, 1, 40, 0, 5})));
    driver.host.delivered.clear();
    // Opcode 77 is a one-byte record, and opcodes 12 and 11 each take four bytes after them. That
    // is how these 11 bytes split into 1 + 5 + 5.
    EXPECT_EQ(Incoming(kDatagram, {77, 12, 1, 2, 3, 4, 11, 5, 6, 7, 8}), 1);
    EXPECT_THAT(driver.host.delivered,
                ElementsAre(Pair(kDatagram, RelayBytes{77}), Pair(kDatagram, RelayBytes{12, 1, 2, 3, 4}),
                            Pair(kDatagram, RelayBytes{11, 5, 6, 7, 8})));
    EXPECT_TRUE(driver.host.failures.empty());
}

TEST_F(RelayPacketsTest, MalformedPacketsEndTheSession) {
    const struct {
        std::uint32_t route;
        RelayBytes bytes;
        std::string failure;
    } cases[] = {
        {kDatagram, {2, 3, 0, 0, 0, 0}, "Unsupported ACK wrapper"},
        {kDatagram, {1, 0, 0}, "Truncated UDP control"},
        {kDatagram, {77, 2}, "Stream control is truncated"},
        {kDatagram, {2, 0, 7, 0, 9}, "Truncated UDP control"},
        {kTcp, {}, "Empty game packet"},
        {3, {57}, "Unexpected game route"},
        {kTcp, {63, 0}, "Invalid reset notification"},
        {kTcp, {86, 0, 0}, "Network provider does not support this server"},
    };
    // Each case gets a fresh driver, so an earlier failure cannot hide a later one; each must fail
    // the session exactly once. In the {1, 0, 0} case the marker is one byte short of its four,
    // and the {2, 0, 7, 0, 9} wrapper has nothing after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        RelayDriver fresh;
        fresh.Event(QUARRIX_MOD_EVENT_SESSION_START);
        const std::int32_t result = fresh.Info().onIncomingPacket(fresh.Info().userData, c.route, c.bytes.data(),
                                                                  static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(result, 2);
        EXPECT_EQ(fresh.host.failures, std::vector<std::string>{c.failure});
    }
}

TEST_F(RelayPacketsTest, RewrittenMessages) {
    // An accepted entry (result 0) reaches the session as result 11, on route
    // 1 from a frame and route 4 from a datagram; other results as they are.
    const RelayBytes accepted = WriteServerMessage(protocol::EntryReply{0, "welcome"});
    const RelayBytes refused = WriteServerMessage(protocol::EntryReply{3, "full"});
    Incoming(kTcp, accepted);
    Incoming(kDatagram, accepted);
    Incoming(kTcp, refused);
    RelayBytes rewritten = accepted;
    // Byte 1 holds the entry result, so only that byte changes. A refusal (3) goes on untouched.
    rewritten[1] = 11;
    EXPECT_THAT(driver.host.delivered,
                ElementsAre(Pair(kTcp, rewritten), Pair(kUnwrapped, rewritten), Pair(kTcp, refused)));
    driver.host.delivered.clear();

    // Docking on support 0 arrives as support 4294967295 (none).
    Incoming(kTcp, WriteServerMessage(protocol::DockStatus{9, 0, true}));
    ASSERT_EQ(driver.host.delivered.size(), 1u);
    protocol::Decoder decoder;
    const protocol::DockStatus dock = decoder.Decode(driver.host.delivered[0].second).Get<protocol::DockStatus>();
    // Support 0 turns into 0xFFFFFFFF, and the diagnostic line prints that as the signed value -1.
    EXPECT_EQ(dock, (protocol::DockStatus{9, 4294967295u, true}));
    EXPECT_TRUE(driver.host.Logged("Diagnostic docking sequence=9 docked=1 support=-1 relay_sleep=0 wake=0"));
    driver.host.delivered.clear();

    // Streams: opcodes up to 3 may come on any mode, and all go on as mode 0.
    protocol::StreamTable table;
    table.first_value = 5;
    table.groups = {{2, 31}};
    table.modes = {{2, 3}, {31, 0}};
    Incoming(kDatagram, WriteServerMessage(table));
    ASSERT_EQ(driver.host.delivered.size(), 1u);
    EXPECT_EQ(driver.host.delivered[0].first, kUnwrapped);
    const protocol::StreamTable normalised =
        decoder.Decode(driver.host.delivered[0].second).Get<protocol::StreamTable>();
    // Opcode 2's mode 3 becomes 0 and opcode 31 keeps 0. The groups and first_value pass through
    // as they are.
    EXPECT_EQ(normalised.modes, (std::vector<protocol::StreamOpcodeMode>{{2, 0}, {31, 0}}));
    EXPECT_EQ(normalised.groups, table.groups);
    EXPECT_EQ(normalised.first_value, 5u);
    // Opcode 4 is above 3, so mode 3 is refused for it and the session fails.
    table.modes = {{4, 3}};
    EXPECT_EQ(Incoming(kDatagram, WriteServerMessage(table)), 2);
    EXPECT_EQ(Failure(), "Unsupported stream mode");
}

TEST_F(RelayPacketsTest, TheGroupNameOfANormalisedStreamTable) {
    protocol::StreamTable table;
    table.groups = {{31}};
    const RelayBytes packet = client::relay::NormalizeStreamTable(table);
    // After two 32-bit values comes the group count, 1, followed by the only group's name,
    // "relay".
    protocol::BitReader reader(packet, 1);
    reader.ReadU32();
    reader.ReadU32();
    EXPECT_EQ(reader.ReadU32(), 1u);
    EXPECT_EQ(reader.ReadString(), "relay");
}

TEST_F(RelayPacketsTest, TheSettingsRecordBecomesTheMovementTuning) {
    const protocol::SessionSettings settings = RelaySessionScript().settings;
    const RelayBytes record = WriteServerMessage(settings);
    // The values as the wire carries them (16.16).
    const protocol::SessionSettings sent = protocol::Decoder().Decode(record).Get<protocol::SessionSettings>();
    // The settings record is both turned into the movement tuning and delivered unchanged on route
    // 1.
    EXPECT_EQ(Incoming(kTcp, record), 1);
    ASSERT_EQ(driver.host.movement.size(), 1u);
    const ModMovementTuning& tuning = driver.host.movement[0];
    EXPECT_EQ(tuning.stepMs, 40u);
    EXPECT_EQ(tuning.tank.turn_adjust, static_cast<double>(sent.tank_movement.turn_adjust));
    EXPECT_EQ(tuning.tank.backward_adjust, static_cast<double>(sent.tank_movement.move_adjust));
    EXPECT_EQ(tuning.scout.speed_height_pickup, static_cast<double>(sent.scout_movement.speed_height_pickup));
    EXPECT_EQ(tuning.tank.gravity, static_cast<double>(sent.gravity));
    EXPECT_EQ(tuning.scout.maximum_fuel, sent.impact_sounds[1].maximum_fuel);
    EXPECT_EQ(tuning.tank.minimum_jet, static_cast<double>(sent.impact_sounds[0].minimum_jet));
    EXPECT_EQ(tuning.tank.jump_velocity, 0.0);
    EXPECT_EQ(tuning.factorA, sent.impact_sounds[0].jet_factor);
    // The four lists of four jets are flattened as list × 4 + jet, so list 1 jet 0 is index 4 and
    // list 3 jet 3 is index 15.
    EXPECT_EQ(tuning.jets[4].position[0], sent.support_jet_lists[1].jets[0].position[0]);
    EXPECT_EQ(tuning.jets[15].enabled, sent.support_jet_lists[3].jets[3].flag);
    EXPECT_TRUE(driver.host.Logged("Applied server Tank/Scout BEHAVIOR and support geometry"));
    EXPECT_THAT(driver.host.delivered, ElementsAre(Pair(kTcp, record)));

    protocol::SessionSettings noFuel = settings;
    noFuel.impact_sounds[1].maximum_fuel = 0;
    // A scout maximum fuel of 0 makes the builder throw. Through the provider, the same record
    // fails the session instead of throwing.
    EXPECT_THROW(client::relay::BuildMovementTuning(noFuel, driver.host.movement_defaults, 40), std::runtime_error);
    EXPECT_EQ(Incoming(kTcp, WriteServerMessage(noFuel)), 2);
    EXPECT_EQ(Failure(), "Unsupported vehicle BEHAVIOR");
    protocol::SessionSettings threeJets = settings;
    threeJets.support_jet_lists[0].jets.pop_back();
    try {
        client::relay::BuildMovementTuning(threeJets, driver.host.movement_defaults, 40);
        ADD_FAILURE() << "three jets taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "compatibility requires four support jets");
    }
}

TEST_F(RelayPacketsTest, AResetNoticeWithoutANewWorldEndsTheSession) {
    // "Now" is the session time of the latest snapshot: each tick moves it.
    driver.host.hello_key.reset();  // the ticks run without a relay
    const RelayBytes world = WriteServerMessage(protocol::NewWorld{"melee", 6, 6, 1.0f});
    driver.Tick(1000);
    Incoming(kTcp, world);
    driver.Tick(3000);
    // The notice comes at session time 3000, exactly 2000 ms after the new world at 1000, and is
    // still within the window that ignores it.
    Incoming(kDatagram, {63});  // within 2000 ms of the new world: ignored
    driver.Tick(9000);
    EXPECT_EQ(Failure(), "");
    EXPECT_THAT(driver.host.delivered, ElementsAre(Pair(kTcp, world)));  // a notice is never delivered
    // This notice comes at 9000, so the session only fails when a tick goes past 11000: at 11000
    // it holds, and at 11001 it fails.
    Incoming(kDatagram, {63});
    driver.Tick(11000);
    EXPECT_EQ(Failure(), "");
    driver.Tick(11001);
    EXPECT_EQ(Failure(), "server reset this session without a replacement world (possible kick or ban)");
    // A new world in time clears it.
    RelayDriver other;
    other.Event(QUARRIX_MOD_EVENT_SESSION_START);
    other.Tick(10000);
    // A notice at 10000 followed by a new world at 11900, inside the 2000 ms, clears it. The tick
    // at 20000 then finds nothing to fail.
    other.Info().onIncomingPacket(other.Info().userData, kDatagram, RelayBytes{63}.data(), 1);
    other.Tick(11900);
    other.Info().onIncomingPacket(other.Info().userData, kTcp, world.data(), static_cast<std::uint32_t>(world.size()));
    other.Tick(20000);
    EXPECT_TRUE(other.host.failures.empty());
}

TEST_F(RelayPacketsTest, ReadinessIsReleasedOnceWhileLoadingTheWorld) {
    driver.host.hello_key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    Incoming(kTcp, WriteServerMessage(RelaySessionScript().settings));
    driver.Event(QUARRIX_MOD_EVENT_WORLD_LOADED);
    // The settings are applied and the world is loaded, so with both relay datagrams queued below,
    // only this state holds readiness back.
    driver.session.connectionState = 8;  // Ready already: never released
    driver.Tick(1000);
    relay::Key key{};
    key.fill(0x21);
    driver.host.inbox.push_back(relay::BindReply(77, key, 20));
    driver.host.inbox.push_back(relay::DefaultJumpTuning(77, key));
    driver.Tick(1010);
    driver.Tick(1020);
    EXPECT_TRUE(driver.host.readiness.empty());
    driver.session.connectionState = 7;
    driver.Tick(1030);
    driver.Tick(1040);
    // After two ticks in state 7 there is one release, not one per tick, and it carries the relay
    // readiness code.
    EXPECT_EQ(driver.host.readiness, (std::vector<std::pair<std::uint32_t, std::int32_t>>{
                                         {1, static_cast<std::int32_t>(client::relay::kRelayReadinessCode)}}));
    EXPECT_TRUE(driver.host.Logged("session bootstrap ready"));
}

TEST_F(RelayPacketsTest, AReplacementWorldDelaysReadinessUnlessAnotherComesNearItsEnd) {
    // A new world while one is loaded (at 1000) holds readiness until 9000; a
    // further new world within 1000 ms of that end lifts the hold.
    const struct {
        std::uint64_t second_world_at;  // 0: none
        std::uint64_t released_at;
    } cases[] = {{0, 9000}, {7500, 9000}, {8000, 8010}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second_world_at);
        RelayDriver fresh;
        fresh.host.movement_defaults.size = sizeof(ModMovementTuning);
        fresh.host.hello_key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
        fresh.session.hostTime = 1000;
        fresh.session.connectionState = 7;
        fresh.Event(QUARRIX_MOD_EVENT_SESSION_START);
        auto incoming = [&](const RelayBytes& bytes) {
            fresh.Info().onIncomingPacket(fresh.Info().userData, kTcp, bytes.data(),
                                          static_cast<std::uint32_t>(bytes.size()));
        };
        incoming(WriteServerMessage(RelaySessionScript().settings));
        fresh.Event(QUARRIX_MOD_EVENT_WORLD_LOADED);
        const RelayBytes newWorld = WriteServerMessage(protocol::NewWorld{"melee", 6, 6, 1.0f});
        incoming(newWorld);
        relay::Key key{};
        key.fill(0x21);
        fresh.Tick(1000);
        fresh.host.inbox.push_back(relay::BindReply(77, key, 20));
        fresh.host.inbox.push_back(relay::DefaultJumpTuning(77, key));
        std::uint64_t released = 0;
        // Steps 10 ms at a time and stops at the first release, so released is the session time of
        // the tick that released readiness.
        for (std::uint64_t now = 1010; now <= 9500 && released == 0; now += 10) {
            fresh.Tick(now);
            if (!fresh.host.readiness.empty()) released = now;
            // The packet goes in after this tick has run, so the provider only acts on it at the
            // next tick.
            if (now == c.second_world_at) incoming(newWorld);  // at the session time of this tick
        }
        EXPECT_EQ(released, c.released_at);
        EXPECT_TRUE(fresh.host.failures.empty()) << fresh.host.failures.front();
    }
}

}  // namespace
}  // namespace quarrix::test
