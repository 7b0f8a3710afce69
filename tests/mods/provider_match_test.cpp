// A session provider in a match on the test game server: it supplies the
// movement physics and the readiness, then reads and corrects the own tank.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mods/mod_harness.h"
#include "session/prediction_seam.h"
#include "support/test_match.h"

namespace quarrix::test {
namespace {

// The vehicle id the test server gives the client's own tank. InGame and the owner tests check
// against it.
constexpr std::uint32_t kOwnTank = 1;

// With send_physics off, the server sends no movement physics, so the prediction depends on the
// movement the provider configures in its tick callback.
GameServerScript ModServerScript() {
    GameServerScript script;
    script.send_physics = false;
    return script;
}

class ProviderMatchTest : public ::testing::Test {
protected:
    // harness must be built before match, because match uses harness.server. The member order
    // below guarantees it.
    ProviderMatchTest() : harness(ModServerScript()), match(harness.server, MatchSetup{DemoDataFolder()}) {
        // Without a prediction factory, GetPrediction stays null and InGame never becomes true.
        harness.session.SetPredictionFactory(client::MakePrediction);
        provider.on_session_tick = [this](const ModSessionInfo& session) {
            // Ready once the world has loaded: a new world takes back an earlier release.
            if (configured || session.connectionState != 7 || session.worldEvents == 0) return;
            // Reads the host's movement defaults and hands them back unchanged, with the session
            // token, then releases readiness as ready = 1 with value 0. The configured flag keeps
            // this to one run per fixture.
            ModMovementTuning tuning{};
            // Every struct passed across the table carries its size. The trace checks below show
            // the host refuses a wrong one.
            tuning.size = sizeof tuning;
            EXPECT_EQ(Api().ReadMovementDefaults(Context(), &tuning), QUARRIX_MOD_OK);
            EXPECT_EQ(Api().ConfigureMovement(Context(), session.sessionToken, &tuning), QUARRIX_MOD_OK);
            EXPECT_EQ(Api().ReleaseReadiness(Context(), session.sessionToken, 1, 0), QUARRIX_MOD_OK);
            configured = true;
        };
        // Records every update and answers with owner_answer. That is 0 unless a test sets 1 (the
        // update is taken over) or 3 (the update is rejected).
        provider.on_owner_update = [this](const ModOwnerUpdate& update) {
            owner_updates.push_back(update);
            return owner_answer;
        };
    }

    // The order matters: the fake must be added and the INI written before the host initializes,
    // and the host must exist before the connect.
    void SetUp() override {
        harness.AddFake(provider);
        harness.WriteHostIni("[session]\nprovider = p\n[extensions]\np = true\n");
        harness.MakeHost().Initialize(harness.Options());
        harness.Connect();
        // 400 frames of 20 ms give the match at most 8000 ms of harness time to reach the game.
        for (int frame = 0; frame < 400 && !InGame(); ++frame) Frame();
        ASSERT_TRUE(InGame()) << harness.session.ConnectionOf().LastError() << " state "
                              << static_cast<int>(harness.session.ConnectionOf().GetState()) << " configured "
                              << configured << " vehicle " << harness.session.OwnVehicleId() << " prediction "
                              << (harness.session.GetPrediction() != nullptr) << " spawned " << match.Spawned();
        // Five more frames let the first updates after the spawn arrive before any test reads the
        // vehicle.
        for (int frame = 0; frame < 5; ++frame) Frame();
    }

    bool InGame() {
        return harness.session.OwnVehicleId() == static_cast<std::int32_t>(kOwnTank) &&
               harness.session.GetPrediction() != nullptr && harness.session.GetPrediction()->OwnerBody();
    }
    // One frame runs the client's incoming traffic, then its tick, then the server and the match,
    // then moves the clock on by 20 ms.
    void Frame() {
        harness.session.Pump(harness.now);
        harness.session.Tick(harness.now);
        harness.server.Pump(harness.now);
        match.Pump(harness.now);
        harness.now += 20;
    }
    // The table and context are the ones the host handed the fake at initialize, so both are only
    // usable after SetUp.
    const ModHostApi& Api() const { return *provider.api; }
    ModHostContext* Context() const { return provider.api->context; }
    ModVehicleState Vehicle() const {
        ModVehicleState vehicle{};
        vehicle.size = sizeof vehicle;
        EXPECT_EQ(Api().ReadVehicle(Context(), &vehicle), QUARRIX_MOD_OK);
        return vehicle;
    }
    // Copies the vehicle's identity counters and id so that the policy matches the current
    // vehicle. flags picks which of the copied fields the host applies; energy and health start at
    // the valid value 1.
    ModOwnerPolicy PolicyFor(const ModVehicleState& vehicle, std::uint32_t flags) const {
        ModOwnerPolicy policy{};
        policy.size = sizeof policy;
        policy.policyFlags = flags;
        policy.sessionToken = vehicle.sessionToken;
        policy.worldEvents = vehicle.worldEvents;
        policy.vehicleEvents = vehicle.vehicleEvents;
        policy.vehicleId = vehicle.vehicleId;
        std::copy(vehicle.position, vehicle.position + 3, policy.position);
        std::copy(vehicle.orientation, vehicle.orientation + 3, policy.orientation);
        policy.energy = 1.0f;
        policy.health = 1.0f;
        return policy;
    }

    ModHarness harness;
    TestMatch match;
    FakeMod provider{"p", 1};
    bool configured = false;
    std::vector<ModOwnerUpdate> owner_updates;
    std::int32_t owner_answer = 0;
};

TEST_F(ProviderMatchTest, TheOwnTankAsTheProviderReadsIt) {
    const ModVehicleState vehicle = Vehicle();
    EXPECT_EQ(vehicle.vehicleId, kOwnTank);
    EXPECT_EQ(vehicle.unitKind, 0u);
    EXPECT_EQ(vehicle.team, 1u);
    EXPECT_EQ(vehicle.sessionToken, 1u);
    EXPECT_EQ(vehicle.vehicleEvents, 1u);
    EXPECT_GT(vehicle.predictionTick, 0u);
    EXPECT_GT(vehicle.radius, 0.0f);
    EXPECT_NEAR(std::hypot(vehicle.forward[0], vehicle.forward[1], vehicle.forward[2]), 1.0, 1e-5);
    EXPECT_EQ(vehicle.health, 1.0f);
    EXPECT_GT(vehicle.mapExtentX, 0.0f);
    // Straight down from the tank hits the land; straight up, nothing.
    const float above[3] = {vehicle.position[0], vehicle.position[1], vehicle.position[2] + 1000.0f};
    const float below[3] = {vehicle.position[0], vehicle.position[1], vehicle.position[2] - 1000.0f};
    ModTraceResult trace{};
    // 39 is smaller than the struct, so the host answers INVALID before tracing anything.
    trace.size = 39;
    EXPECT_EQ(Api().JumpSupportTrace(Context(), vehicle.position, below, kOwnTank, &trace), QUARRIX_MOD_INVALID);
    trace.size = sizeof trace;
    // A vehicle id of -1 is refused the same way.
    EXPECT_EQ(Api().JumpSupportTrace(Context(), vehicle.position, below, -1, &trace), QUARRIX_MOD_INVALID);
    ASSERT_EQ(Api().JumpSupportTrace(Context(), vehicle.position, below, kOwnTank, &trace), QUARRIX_MOD_OK);
    EXPECT_EQ(trace.hit, 1u);
    // The land is reported as body 0.
    EXPECT_EQ(trace.bodyId, 0u);
    EXPECT_GT(trace.fraction, 0.0f);
    EXPECT_LT(trace.fraction, 1.0f);
    ASSERT_EQ(Api().JumpSupportTrace(Context(), vehicle.position, above, kOwnTank, &trace), QUARRIX_MOD_OK);
    EXPECT_EQ(trace.hit, 0u);
    // A miss reports the full fraction 1, and the normal's z component is still set to 1.
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(trace.normal[2], 1.0f);
    // After the session ends there is no vehicle to read until the next spawn.
    harness.session.Reset();
    ModVehicleState none{};
    none.size = sizeof none;
    EXPECT_EQ(Api().ReadVehicle(Context(), &none), QUARRIX_MOD_NOT_NOW);
}

TEST_F(ProviderMatchTest, OwnerPoliciesAreCheckedWholeBeforeAnythingChanges) {
    const ModVehicleState vehicle = Vehicle();
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::function<void(ModOwnerPolicy&)> change;
        std::int32_t result;
    };
    // Results as these cases show: 1 for malformed policies (a bad flag mix, an out-of-range
    // value, a wrong size) and 3 when the vehicle identity or session token no longer matches.
    // Flag 0x200 needs 0x001 or 0x004 beside it, and 0x400 is unknown. Only the last three cases
    // succeed.
    const Case cases[] = {
        {"velocity both ways", 0x102, nullptr, 1},
        {"reset without a pose", 0x200, nullptr, 1},
        {"unknown flag", 0x400, nullptr, 1},
        {"energy above 1", 0x010, [](auto& p) { p.energy = 1.5f; }, 1},
        {"health not a number", 0x020, [](auto& p) { p.health = std::nanf(""); }, 1},
        {"asleep 2", 0x040, [](auto& p) { p.asleep = 2; }, 1},
        {"older vehicle events", 0x001, [](auto& p) { --p.vehicleEvents; }, 3},
        {"another world", 0x001, [](auto& p) { ++p.worldEvents; }, 3},
        {"another vehicle", 0x001, [](auto& p) { ++p.vehicleId; }, 3},
        {"stale token", 0x001, [](auto& p) { ++p.sessionToken; }, 3},
        {"wrong size", 0x001, [](auto& p) { p.size = 95; }, 1},
        {"reset to a position", 0x201, [](auto& p) { p.position[2] += 5.0f; }, 0},
        {"reset to an orientation", 0x204, nullptr, 0},
        {"energy and health", 0x030, [](auto& p) { p.energy = 0.5f, p.health = 0.25f; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModOwnerPolicy policy = PolicyFor(vehicle, c.flags);
        if (c.change) c.change(policy);
        EXPECT_EQ(Api().ApplyOwnerPolicy(Context(), &policy), c.result);
    }
    // The final state comes only from the three accepted cases: z is up by 5 from 0x201, and
    // health and energy come from 0x030. None of the rejected ones, such as energy 1.5, left a
    // trace.
    const ModVehicleState after = Vehicle();
    EXPECT_EQ(after.position[2], vehicle.position[2] + 5.0f);
    EXPECT_EQ(after.health, 0.25f);
    EXPECT_NEAR(after.energy, 0.5f, 1e-6);
    EXPECT_EQ(Api().ApplyOwnerPolicy(Context(), nullptr), QUARRIX_MOD_INVALID);
}

TEST_F(ProviderMatchTest, OwnerUpdatesTakenOverSkipTheReconciliation) {
    owner_answer = 1;
    const std::uint64_t corrections = harness.session.GetPrediction()->Stats().corrections;
    // Moves the server's tank 30 units along y, so that the owner updates that follow disagree
    // with the client's prediction.
    match.Displace({0.0f, 30.0f, 0.0f});
    for (int frame = 0; frame < 20; ++frame) Frame();
    ASSERT_FALSE(owner_updates.empty());
    const ModOwnerUpdate& update = owner_updates.back();
    EXPECT_EQ(update.size, sizeof(ModOwnerUpdate));
    EXPECT_EQ(update.vehicle.size, sizeof(ModVehicleState));
    EXPECT_EQ(update.vehicle.vehicleId, kOwnTank);
    EXPECT_NE(update.fieldMask & 2u, 0u);
    EXPECT_EQ(update.policyHealth, 1.0f);
    // An unchanged correction count shows that the updates the provider took over never went
    // through reconciliation.
    EXPECT_EQ(harness.session.GetPrediction()->Stats().corrections, corrections);

    // Answer 3 turns the next owner update into a failed session, plus an error line logged under
    // the mod's id.
    owner_answer = 3;
    for (int frame = 0; frame < 20; ++frame) Frame();
    EXPECT_EQ(harness.session.ConnectionOf().LastError(), "Session mod rejected owner update");
    EXPECT_TRUE(std::ranges::count(harness.LogLines(), "[p][error] Owner callback rejected update") > 0);
}

}  // namespace
}  // namespace quarrix::test
