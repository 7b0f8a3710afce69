// The host entries as a session provider and another mod call them, code by
// code, over a session connected to the test game server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "mods/mod_harness.h"
#include "net/protocol/server_messages.h"
#include "ui/canvas.h"
#include "ui/ui_resources.h"

namespace quarrix::test {
namespace {

using ::testing::Contains;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Makes p the session provider and enables both p and m as extensions.
constexpr const char* kProviderAndOtherIni = "[session]\nprovider = p\n[extensions]\nm = true\np = true\n";

// Turns off the scripted server's physics sending for the fixture's sessions.
GameServerScript ProviderScript() {
    GameServerScript script;
    script.send_physics = false;
    return script;
}

// A provider "p" and a plain mod "m" in a session that has begun (token 1).
class EntriesTest : public ::testing::Test {
protected:
    EntriesTest() : harness(ProviderScript()), provider("p", 1), other("m") {}

    // The fakes must be added and the ini written before MakeHost; Initialize sets each fake's
    // api, which P() and M() dereference, and Connect begins the session whose token the entries
    // check.
    void SetUp() override {
        harness.AddFake(provider);
        harness.AddFake(other);
        harness.WriteHostIni(kProviderAndOtherIni);
        harness.MakeHost().Initialize(harness.Options());
        harness.Connect();
    }

    const ModHostApi& P() const { return *provider.api; }
    ModHostContext* PC() const { return provider.api->context; }
    const ModHostApi& M() const { return *other.api; }
    ModHostContext* MC() const { return other.api->context; }
    // Reads the live token through the provider's own ReadSession, failing the test if that read
    // is not accepted.
    std::uint64_t Token() const {
        ModSessionInfo info{};
        info.size = sizeof info;
        EXPECT_EQ(P().ReadSession(PC(), &info), QUARRIX_MOD_OK);
        return info.sessionToken;
    }
    // Matches whole log lines, so a message must be given with its [mod][level] prefix.
    bool LogHas(const std::string& line) const {
        const std::vector<std::string> lines = harness.LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    ModHarness harness;
    FakeMod provider;
    FakeMod other;
};

TEST_F(EntriesTest, SessionEntriesRefuseAStaleTokenAndOtherMods) {
    // (entry, what a failed session-caller test answers)
    using Call = std::function<std::int32_t(const ModHostApi&, ModHostContext*, std::uint64_t)>;
    // Every argument here is within its range, so only the token and caller checks can make a call
    // fail; {1, 1, 1, 0}, for one, passes the ConfigureServerInput ranges tested below.
    const float input[4] = {1, 1, 1, 0};
    const float bomber[8] = {80, 75, 50, 1000, 85, 69.7f, 100, 100};
    const std::uint8_t packet[1] = {57};
    char text[128];
    std::uint8_t buffer[1400];
    std::uint32_t received = 0;
    ModMovementTuning tuning{};
    tuning.size = sizeof tuning;
    const struct {
        const char* name;
        Call call;
        std::int32_t refused;
    } entries[] = {
        {"ConfigureServerInput", [&](auto& a, auto c, auto t) { return a.ConfigureServerInput(c, t, input); }, 2},
        {"ConfigureBomberTuning", [&](auto& a, auto c, auto t) { return a.ConfigureBomberTuning(c, t, bomber); }, 2},
        {"ConfigureHorizontalCoast", [](auto& a, auto c, auto t) { return a.ConfigureHorizontalCoast(c, t, 2, 4); }, 2},
        {"ConfigureHorizontalSmoothing",
         [](auto& a, auto c, auto t) { return a.ConfigureHorizontalSmoothing(c, t, 0); }, 2},
        {"ConfigureBomberAvailability", [](auto& a, auto c, auto t) { return a.ConfigureBomberAvailability(c, t, 1); },
         3},
        {"ConfigureMissileFuelCosts",
         [](auto& a, auto c, auto t) { return a.ConfigureMissileFuelCosts(c, t, 1, 1, 1); }, 3},
        {"ReadHelloKey", [&](auto& a, auto c, auto t) { return a.ReadHelloKey(c, t, text, sizeof text); }, 3},
        {"SendGamePacket", [&](auto& a, auto c, auto t) { return a.SendGamePacket(c, t, 1, packet, 1); }, 3},
        {"DeliverGamePacket", [&](auto& a, auto c, auto t) { return a.DeliverGamePacket(c, t, 4, packet, 1); }, 3},
        {"ConfigureMovement", [&](auto& a, auto c, auto t) { return a.ConfigureMovement(c, t, &tuning); }, 3},
        {"ReleaseReadiness", [](auto& a, auto c, auto t) { return a.ReleaseReadiness(c, t, 1, 0); }, 3},
        {"OpenRelay", [](auto& a, auto c, auto t) { return a.OpenRelay(c, t, 0); }, 3},
        {"SendRelayDatagram", [&](auto& a, auto c, auto t) { return a.SendRelayDatagram(c, t, packet, 1); }, 3},
        {"ReceiveRelay", [&](auto& a, auto c, auto t) { return a.ReceiveRelay(c, t, buffer, 1400, &received); }, 3},
        {"FailSession", [](auto& a, auto c, auto t) { return a.FailSession(c, t, "x"); }, 3},
    };
    const std::uint64_t token = Token();
    EXPECT_EQ(token, 1u);
    // Each entry is refused for a token one past the live one, for token 0 and for the other mod
    // even with the live token; the refusal code is 2 for the first four entries and 3 for the
    // rest. A null context is invalid rather than refused.
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.call(P(), PC(), token + 1), entry.refused);
        EXPECT_EQ(entry.call(P(), PC(), 0), entry.refused);
        EXPECT_EQ(entry.call(M(), MC(), token), entry.refused);
        EXPECT_EQ(entry.call(P(), nullptr, token), QUARRIX_MOD_INVALID);
    }
    // Reading the movement defaults is limited to the provider as well.
    EXPECT_EQ(M().ReadMovementDefaults(MC(), &tuning), QUARRIX_MOD_REFUSED);
    // Nothing changed on the way.
    EXPECT_EQ(harness.session.ConnectionOf().GetState(), client::net::ConnectionState::Connecting);
}

TEST_F(EntriesTest, InputAndGameplayTuningWithinTheirRanges) {
    const std::uint64_t t = Token();
    // Boundary values: 0.1 is the lowest first value and 5 the highest second (0.09 and 5.01 fail
    // below), and 95 the highest fourth (95.01 and -1 fail).
    const float lowest[4] = {0.1f, 5.0f, 1.0f, 95.0f};
    EXPECT_EQ(P().ConfigureHorizontalSmoothing(PC(), t, 95.0f), QUARRIX_MOD_OK);
    EXPECT_EQ(P().ConfigureServerInput(PC(), t, lowest), QUARRIX_MOD_OK);
    client::ServerInputTuning tuning;
    harness.host->GetServerInputTuning(tuning);
    // The fifth field holds the smoothing set just before, so both entries fill one
    // ServerInputTuning.
    EXPECT_EQ(tuning, (client::ServerInputTuning{0.1f, 5.0f, 1.0f, 95.0f, 95.0f}));
    const float refused[][4] = {{0.09f, 1, 1, 0}, {1, 5.01f, 1, 0}, {1, 1, kNaN, 0}, {1, 1, 1, 95.01f}, {1, 1, 1, -1}};
    for (const auto& values : refused) EXPECT_EQ(P().ConfigureServerInput(PC(), t, values), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ConfigureServerInput(PC(), t, nullptr), QUARRIX_MOD_INVALID);
    for (const float value : {95.01f, -0.01f, kNaN, kInfinity}) {
        EXPECT_EQ(P().ConfigureHorizontalSmoothing(PC(), t, value), QUARRIX_MOD_INVALID);
    }
    // None of the refused calls changed the stored tuning.
    harness.host->GetServerInputTuning(tuning);
    EXPECT_EQ(tuning, (client::ServerInputTuning{0.1f, 5.0f, 1.0f, 95.0f, 95.0f}));

    const float bomber[8] = {1, 500, 1, 5000, 0, 2000, 500, 0};
    // The accepted row; each refused row below moves one value past a limit, as 5000 passes in the
    // fourth place but 5001 does not.
    EXPECT_EQ(P().ConfigureBomberTuning(PC(), t, bomber), QUARRIX_MOD_OK);
    EXPECT_EQ(harness.session.Bomber(), (client::BomberTuning{1, 500, 1, 5000, 0, 2000, 500, 0}));
    const float badBomber[][8] = {
        {0.5f, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 1, 5001, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 500.5f}};
    for (const auto& values : badBomber) EXPECT_EQ(P().ConfigureBomberTuning(PC(), t, values), QUARRIX_MOD_INVALID);

    // 0.5 and 20 are accepted; 0.49 for the first value and 20.01 for the second are invalid.
    EXPECT_EQ(P().ConfigureHorizontalCoast(PC(), t, 0.5f, 20.0f), QUARRIX_MOD_OK);
    EXPECT_EQ(harness.session.Coast(), (client::CoastTuning{0.5f, 20.0f}));
    EXPECT_EQ(P().ConfigureHorizontalCoast(PC(), t, 0.49f, 4.0f), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ConfigureHorizontalCoast(PC(), t, 2.5f, 20.01f), QUARRIX_MOD_INVALID);

    // 2 is invalid, while 1 makes the bomber available.
    EXPECT_EQ(P().ConfigureBomberAvailability(PC(), t, 2), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ConfigureBomberAvailability(PC(), t, 1), QUARRIX_MOD_OK);
    EXPECT_TRUE(harness.session.BomberAvailable());
    // Costs up to 100 pass; 100.5 and NaN fail and leave the stored {0, 50, 100} as it was.
    EXPECT_EQ(P().ConfigureMissileFuelCosts(PC(), t, 0, 50, 100), QUARRIX_MOD_OK);
    EXPECT_EQ(P().ConfigureMissileFuelCosts(PC(), t, 0, 0, 100.5f), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ConfigureMissileFuelCosts(PC(), t, kNaN, 0, 0), QUARRIX_MOD_INVALID);
    EXPECT_EQ(harness.session.MissileFuelCosts(), (std::array<float, 3>{0, 50, 100}));

    // A new session starts from the defaults again.
    harness.Connect();
    harness.host->GetServerInputTuning(tuning);
    EXPECT_EQ(tuning, client::ServerInputTuning{});
}

TEST_F(EntriesTest, SessionRecordsAndTheirBuffers) {
    ModSessionInfo info;
    // A size field that does not match the record is invalid, and the untouched 0xAB fill shows
    // nothing was written.
    for (const std::uint32_t size : {503u, 505u}) {
        std::memset(&info, 0xAB, sizeof info);
        info.size = size;
        EXPECT_EQ(P().ReadSession(PC(), &info), QUARRIX_MOD_INVALID);
        EXPECT_EQ(info.connectionState, 0xABABABABu);
    }
    const std::string longName(200, 'n');
    try {
        // Sets a 200-character map name; the handler throws because no such map exists, but the
        // name stays set.
        harness.session.HandleMessage({22, server::protocol::NewWorld{longName, 6, 6, 1.0f}}, 0);
    } catch (const std::exception&) {
        // No such map: the name stays the session's until the next world.
    }
    ASSERT_EQ(harness.session.MapName(), longName);
    info.size = sizeof info;
    // The plain mod may read the session too; mapName receives only the first 127 characters of
    // the longer name.
    EXPECT_EQ(M().ReadSession(MC(), &info), QUARRIX_MOD_OK);
    EXPECT_EQ(std::string(info.mapName), longName.substr(0, 127));
    EXPECT_EQ(std::string(info.serverHost), "127.0.0.1");
    EXPECT_EQ(info.sessionToken, 1u);

    ModVehicleState vehicle{};
    // A wrong size is refused first; with the right size there is still no vehicle to read yet.
    vehicle.size = 279;
    EXPECT_EQ(P().ReadVehicle(PC(), &vehicle), QUARRIX_MOD_INVALID);
    vehicle.size = sizeof vehicle;
    EXPECT_EQ(P().ReadVehicle(PC(), &vehicle), QUARRIX_MOD_NOT_NOW);

    char key[64];
    // No key exists before the connection gets one; five harness steps bring it.
    EXPECT_EQ(P().ReadHelloKey(PC(), 1, key, sizeof key), QUARRIX_MOD_NOT_NOW);
    for (int step = 0; step < 5; ++step) harness.Step();
    const std::string& sessionKey = harness.session.ConnectionOf().SessionKey();
    ASSERT_FALSE(sessionKey.empty());
    // A buffer exactly as long as the key leaves no room for the terminator: too small, and the
    // buffer is left as an empty string.
    EXPECT_EQ(P().ReadHelloKey(PC(), 1, key, static_cast<std::uint32_t>(sessionKey.size())),
              QUARRIX_MOD_BUFFER_TOO_SMALL);
    EXPECT_EQ(key[0], '\0');
    EXPECT_EQ(P().ReadHelloKey(PC(), 1, key, static_cast<std::uint32_t>(sessionKey.size() + 1)), QUARRIX_MOD_OK);
    EXPECT_EQ(std::string(key), sessionKey);
    // A null buffer or a size of 0 is invalid rather than too small.
    EXPECT_EQ(P().ReadHelloKey(PC(), 1, nullptr, 64), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ReadHelloKey(PC(), 1, key, 0), QUARRIX_MOD_INVALID);
}

TEST_F(EntriesTest, EntitiesAreCopiedInIdOrderWhenTheArrayHoldsThemAll) {
    std::uint32_t count = 99;
    // With a null array and capacity 0 only the count is written; an empty world gives 0.
    EXPECT_EQ(P().CopyEntities(PC(), nullptr, 0, &count), QUARRIX_MOD_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(P().CopyEntities(PC(), nullptr, 1, &count), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().CopyEntities(PC(), nullptr, 0, nullptr), QUARRIX_MOD_INVALID);
    // Ids 9 and 4 are added out of order to show the copy sorts by id.
    for (const std::int32_t id : {9, 4}) {
        client::Entity& entity = harness.session.World().Entities()[id];
        entity.id = id;
        entity.unit_kind = 25;
        entity.team = 2;
        entity.stack_value = 70 + id;
        entity.position = {1.0f * id, 2, 3};
        entity.written_mask = client::kPositionGroupBit;
    }
    // The full count of 2 is reported even when nothing fits.
    EXPECT_EQ(M().CopyEntities(MC(), nullptr, 0, &count), QUARRIX_MOD_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    ModEntityRecord records[2]{};
    // Capacity 1 for 2 entities fails as too small instead of copying part of the list.
    EXPECT_EQ(M().CopyEntities(MC(), records, 1, &count), QUARRIX_MOD_BUFFER_TOO_SMALL);
    EXPECT_EQ(M().CopyEntities(MC(), records, 2, &count), QUARRIX_MOD_OK);
    EXPECT_EQ(records[0].size, sizeof(ModEntityRecord));
    EXPECT_EQ(records[0].entityId, 4u);
    EXPECT_EQ(records[1].entityId, 9u);
    EXPECT_EQ(records[1].unitKind, 25u);
    // entityWord carries stack_value, 70 + 9 = 79, and the first position coordinate is 1.0 * 9.
    EXPECT_EQ(records[1].entityFlags & 2u, 2u);
    EXPECT_EQ(records[1].position[0], 9.0f);
    EXPECT_EQ(records[1].entityWord, 79u);
}

TEST_F(EntriesTest, PacketsRelayAndFailureArgumentsAreCheckedFirst) {
    const std::uint64_t t = Token();
    const std::uint8_t packet[2] = {57, 0};
    // Routes 0 and 4 are invalid, as are an empty or a null packet; these argument checks answer
    // before the connection is asked.
    for (const std::uint32_t route : {0u, 4u})
        EXPECT_EQ(P().SendGamePacket(PC(), t, route, packet, 2), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().SendGamePacket(PC(), t, 1, packet, 0), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().SendGamePacket(PC(), t, 1, nullptr, 2), QUARRIX_MOD_INVALID);
    // Ordered records only once the connection is Ready: the connection's refusal.
    EXPECT_EQ(P().SendGamePacket(PC(), t, 3, packet, 2), QUARRIX_MOD_HOST_FAILURE);
    EXPECT_EQ(P().DeliverGamePacket(PC(), t, 3, packet, 2), QUARRIX_MOD_HOST_FAILURE);
    // OpenRelay refuses 65536, and ReleaseReadiness refuses 2 as its first value and -1 as its
    // second but accepts 1 with 5.
    EXPECT_EQ(P().OpenRelay(PC(), t, 65536), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ReleaseReadiness(PC(), t, 2, 0), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ReleaseReadiness(PC(), t, 1, -1), QUARRIX_MOD_INVALID);
    EXPECT_EQ(P().ReleaseReadiness(PC(), t, 1, 5), QUARRIX_MOD_OK);
    // 513 characters exceed the SDK string limit: a host failure, logged under the provider's
    // name.
    EXPECT_EQ(P().FailSession(PC(), t, std::string(513, 'x').c_str()), QUARRIX_MOD_HOST_FAILURE);
    EXPECT_TRUE(LogHas("[p][error] String exceeds SDK limit"));
    // 512 characters pass: the text becomes the connection's last error and is logged under
    // [p][error].
    EXPECT_EQ(P().FailSession(PC(), t, std::string(512, 'y').c_str()), QUARRIX_MOD_OK);
    EXPECT_EQ(harness.session.ConnectionOf().LastError(), std::string(512, 'y'));
    EXPECT_TRUE(LogHas("[p][error] " + std::string(512, 'y')));
    // The connection has failed: the provider's session entries stop.
    EXPECT_EQ(P().ReleaseReadiness(PC(), t, 1, 5), QUARRIX_MOD_REFUSED);
}

TEST_F(EntriesTest, MovementTuningStartsFromTheBaselineEveryTime) {
    ModMovementTuning defaults{};
    // As with the other records, a wrong size is invalid before any copy.
    defaults.size = 783;
    EXPECT_EQ(P().ReadMovementDefaults(PC(), &defaults), QUARRIX_MOD_INVALID);
    defaults.size = sizeof defaults;
    ASSERT_EQ(P().ReadMovementDefaults(PC(), &defaults), QUARRIX_MOD_OK);
    // Baseline values: a 40 ms step and factorA 0.8.
    EXPECT_EQ(defaults.stepMs, 40u);
    EXPECT_EQ(defaults.factorA, 0.8f);
    EXPECT_GT(defaults.tank.maximum_fuel, 0.0);

    struct Case {
        const char* name;
        std::function<void(ModMovementTuning&)> change;
        std::int32_t result;
        std::string log;
    };
    // Each case edits one field of a copy of the baseline. Code 1 marks checks without a log line:
    // the step outside 1..100, a jet enabled flag of 2, a NaN jet position and a factor above 1.
    // Code 4 comes with a log naming the field, as for NaN, negative or too-large gravity and
    // infinite linear_drag, or the positivity line for density 0. Negative zero gravity passes
    // since it equals zero, and a 1e30 jet direction passes unbounded.
    const Case cases[] = {
        {"step 0", [](auto& m) { m.stepMs = 0; }, 1, ""},
        {"step 101", [](auto& m) { m.stepMs = 101; }, 1, ""},
        {"step 1", [](auto& m) { m.stepMs = 1; }, 0, ""},
        {"step 100", [](auto& m) { m.stepMs = 100; }, 0, ""},
        {"gravity -0", [](auto& m) { m.tank.gravity = -0.0; }, 0, ""},
        {"gravity NaN", [](auto& m) { m.tank.gravity = std::nan(""); }, 4, "Invalid movement tuning: gravity"},
        {"gravity -1", [](auto& m) { m.tank.gravity = -1; }, 4, "Invalid movement tuning: gravity"},
        {"gravity too large", [](auto& m) { m.scout.gravity = 100000001; }, 4, "Invalid movement tuning: gravity"},
        {"a float value", [](auto& m) { m.scout.linear_drag = kInfinity; }, 4, "Invalid movement tuning: linear_drag"},
        {"scout density 0", [](auto& m) { m.scout.density = 0; }, 4, "Fuel, density and speed must be positive"},
        {"jet flag 2", [](auto& m) { m.jets[5].enabled = 2; }, 1, ""},
        {"jet direction 1e30", [](auto& m) { m.jets[5].direction[0] = 1e30f; }, 0, ""},
        {"jet position NaN", [](auto& m) { m.jets[15].position[2] = kNaN; }, 1, ""},
        {"factor above 1", [](auto& m) { m.factorB = 1.01f; }, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModMovementTuning tuning = defaults;
        c.change(tuning);
        EXPECT_EQ(P().ConfigureMovement(PC(), Token(), &tuning), c.result);
        if (!c.log.empty()) {
            EXPECT_TRUE(LogHas("[p][error] " + c.log));
        }
        // A successful configuration reaches the session's physics record, whose tick_ms takes the
        // chosen step.
        if (c.result == 0) {
            EXPECT_EQ(harness.session.PhysicsRecord()->tick_ms, tuning.stepMs);
        }
        ModMovementTuning again{};
        again.size = sizeof again;
        ASSERT_EQ(P().ReadMovementDefaults(PC(), &again), QUARRIX_MOD_OK);
        // The baseline reads back byte for byte unchanged after each case, so ConfigureMovement
        // always starts from the same defaults.
        EXPECT_EQ(std::memcmp(&again, &defaults, sizeof again), 0);
    }
}

TEST(OverlayEntriesTest, DrawingOnlyInsideTheCallersOwnOverlay) {
    ModHarness harness;
    FakeMod a("a"), b("b");
    std::vector<std::int32_t> ticks, first, second;
    auto A = [&] { return a.api; };
    // Drawing from a tick, outside any overlay, is refused.
    a.on_tick = [&](const ModSessionInfo&) { ticks.push_back(A()->DrawText(A()->context, 0, 0, 1, 1, "x")); };
    a.on_overlay = [&](const ModOverlayFrame&) {
        ModHostContext* c = A()->context;
        // Expected in order: DrawText refuses 4 as its fourth argument, colour 256 and x 32769,
        // gives 4 for null text and draws valid text. FillRect accepts x -32768 with width 32768
        // and a zero width but not x -32769, width -1 or width 32769. An image name with a folder
        // is invalid, an unknown picture gives 4, and a known one draws.
        first = {A()->DrawText(c, 10, 10, 4, 1, "x"),        A()->DrawText(c, 10, 10, 1, 256, "x"),
                 A()->DrawText(c, 32769, 0, 1, 1, "x"),      A()->DrawText(c, 0, 0, 1, 1, nullptr),
                 A()->DrawText(c, 100, 100, 1, 200, "Mods"), A()->FillRect(c, -32768, 0, 32768, 1, 5),
                 A()->FillRect(c, -32769, 0, 1, 1, 5),       A()->FillRect(c, 0, 0, -1, 1, 5),
                 A()->FillRect(c, 0, 0, 32769, 1, 5),        A()->FillRect(c, 50, 50, 0, 9, 5),
                 A()->FillRect(c, 20, 30, 2, 3, 9),          A()->DrawImage(c, "bitmaps/mousepointer", 0, 0),
                 A()->DrawImage(c, "no_such_picture", 0, 0), A()->DrawImage(c, "mousepointer", 300, 200)};
    };
    b.on_overlay = [&](const ModOverlayFrame&) {
        // During b's overlay, a's context is refused and only b's own context draws.
        second = {A()->FillRect(A()->context, 0, 0, 1, 1, 1), b.api->FillRect(b.api->context, 0, 0, 1, 1, 1)};
    };
    harness.AddFake(a);
    harness.AddFake(b);
    // An empty provider value: neither mod provides the session.
    harness.WriteHostIni("[session]\nprovider =\n[extensions]\na = true\nb = true\n");
    client::ModHost& host = harness.MakeHost();
    host.Initialize(harness.Options());
    // Runs each mod's tick once, so a's on_tick tries to draw outside an overlay.
    harness.session.Hooks().per_mod_tick(5);
    EXPECT_EQ(ticks, std::vector<std::int32_t>{QUARRIX_MOD_REFUSED});

    client::ui::UiResources resources(DemoDataFolder());
    client::ui::Canvas canvas(resources.Palette(), 640, 480, false);
    // Runs both mods' overlays on the canvas, which fills first and second.
    host.DrawOverlay(canvas, resources, true, 0, 1000);
    EXPECT_EQ(first, (std::vector<std::int32_t>{1, 1, 1, 4, 0, 0, 1, 1, 1, 0, 0, 1, 4, 0}));
    EXPECT_EQ(second, (std::vector<std::int32_t>{QUARRIX_MOD_REFUSED, QUARRIX_MOD_OK}));
    // The rectangle 20..21 x 30..32, the text somewhere right of x = 100.
    EXPECT_EQ(canvas.PixelAt(20, 30), 9);
    EXPECT_EQ(canvas.PixelAt(21, 32), 9);
    EXPECT_EQ(canvas.PixelAt(22, 30), 0);
    EXPECT_EQ(canvas.PixelAt(20, 33), 0);
    // The zero-width rectangle at 50,50 drew nothing.
    EXPECT_EQ(canvas.PixelAt(50, 50), 0);
    // Counts colour-200 pixels in a 40 by 20 box from 100,100, where the "Mods" text was drawn.
    int textPixels = 0;
    for (std::int32_t y = 100; y < 120; ++y) {
        for (std::int32_t x = 100; x < 140; ++x) textPixels += canvas.PixelAt(x, y) == 200 ? 1 : 0;
    }
    EXPECT_GT(textPixels, 10);
    // Drawing is over with the overlay.
    EXPECT_EQ(A()->FillRect(A()->context, 0, 0, 1, 1, 1), QUARRIX_MOD_REFUSED);
}

}  // namespace
}  // namespace quarrix::test
