// The relay provider and the own vehicle: the jump and its lift, the map
// bounds, body locks and waking, samples, server updates, the entity
// filters and the outgoing requests, over a host table of the test's own and
// the test's clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mods/relay/fake_relay_host.h"
#include "mods/relay/relay_sync.h"
#include "support/relay_datagrams.h"

namespace quarrix::test {
namespace {

using client::relay::ClampToMapBounds;
using client::relay::JumpDirection;
using client::relay::RelayInputState;
using client::relay::UpdateInputState;

constexpr const char* kHelloKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr std::uint64_t kSyncRelaySession = 0x2222333344445555ull;
constexpr std::uint32_t kOwnVehicle = 9;

ModVehicleState Tank(float energy = 1.0f) {
    ModVehicleState vehicle{};
    vehicle.size = sizeof vehicle;
    vehicle.vehicleId = kOwnVehicle;
    vehicle.team = 1;
    vehicle.sessionToken = 1;
    vehicle.vehicleEvents = 1;
    vehicle.health = 1.0f;
    vehicle.energy = energy;
    vehicle.position[0] = 500.0f;
    vehicle.position[1] = 500.0f;
    vehicle.position[2] = 20.0f;
    vehicle.forward[0] = 1.0f;
    vehicle.mapExtentX = 1000.0f;
    vehicle.mapExtentZ = 2000.0f;
    return vehicle;
}

ModEntityRecord Entity(std::uint32_t id, std::uint32_t kind, std::uint32_t team, float x, float y = 500.0f) {
    ModEntityRecord entity{};
    entity.size = sizeof entity;
    entity.entityId = id;
    entity.unitKind = kind;
    entity.team = team;
    entity.entityFlags = 2;
    entity.health = 1.0f;
    entity.position[0] = x;
    entity.position[1] = y;
    entity.position[2] = 20.0f;
    return entity;
}

TEST(RelayVehicleTest, TheMapBoundsTurnAVehicleBack) {
    struct Case {
        float x, vx, y, vy;
        float x_after, vx_after, vy_after;
        bool changed;
    };
    const Case cases[] = {
        {-3, -50, 10, 0, 0, 75, 0, true},         // out and leaving: back at 65%, at least 75
        {1001, 200, 10, 0, 1000, -120, 0, true},  // at most 120 back
        {0, 10, 10, 0, 0, 75, 0, true},           // at the edge moving in: at least 75 in
        {0, 100, 10, 0, 0, 100, 0, false},        // already fast enough inward
        {500, -50, 2000, 300, 500, -50, -120, true},
        {500, -50, 10, 3, 500, -50, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.vx);
        float position[3] = {c.x, c.y, 5.0f};
        float velocity[3] = {c.vx, c.vy, 1.0f};
        // The return value says whether anything changed, and velocity[2] must come out at 1.0 in
        // every row because only the first two axes are corrected.
        EXPECT_EQ(ClampToMapBounds(position, velocity, 1000.0f, 2000.0f), c.changed);
        EXPECT_EQ(position[0], c.x_after);
        EXPECT_EQ(velocity[0], c.vx_after);
        EXPECT_EQ(velocity[1], c.vy_after);
        EXPECT_EQ(velocity[2], 1.0f);
    }
    // An extent of zero or infinity turns the correction off: the same point outside, moving
    // outward on both axes, reports no change.
    float position[3] = {-3, -3, 0}, velocity[3] = {-50, -50, 0};
    EXPECT_FALSE(ClampToMapBounds(position, velocity, 0.0f, 100.0f));
    EXPECT_FALSE(ClampToMapBounds(position, velocity, INFINITY, 100.0f));
}

// JumpDirection takes angles, a forward vector and a length. A level vehicle jumps straight up at
// the full length of 100.
TEST(RelayVehicleTest, JumpsGoUpAndPartlyForwardWhenTheNosePointsDown) {
    const float level[3] = {0, 0, 0}, ahead[3] = {1, 0, 0};
    const std::array<float, 3> up = JumpDirection(level, ahead, 100.0f);
    EXPECT_EQ(up, (std::array<float, 3>{0, 0, 100}));
    // Nose down by 30 degrees (pitch about y): up axis tilted, 0.75 × 0.5 forward.
    const float pitch = 0.5235988f;
    // A pitch of about 0.5236 rad is 30 degrees about y, and the forward vector points that far
    // below the horizon.
    const float tilted[3] = {0, pitch, 0}, down[3] = {std::cos(pitch), 0, -std::sin(pitch)};
    const std::array<float, 3> jump = JumpDirection(tilted, down, 10.0f);
    // Worked: ux = 0.5 + 0.375 = 0.875 and uz ≈ 0.866, so the length is about 1.231 and the jump
    // is about (7.11, 0, 7.03).
    const double ux = std::sin(double{pitch}) + 0.75 * 0.5, uz = std::cos(double{pitch});
    const double length = std::hypot(ux, uz);
    EXPECT_NEAR(jump[0], 10.0 * ux / length, 1e-5);
    EXPECT_NEAR(jump[1], 0.0, 1e-6);
    EXPECT_NEAR(jump[2], 10.0 * uz / length, 1e-5);
}

// Slot 4 is the jump button, the fifth argument allows jumping, and the sixth is the energy. A
// jump needs a rising edge, so each refused or accepted press is followed by a release.
TEST(RelayVehicleTest, AJumpNeedsEnergyARisingButtonAndFourSeconds) {
    RelayInputState state;
    float values[22] = {};
    values[4] = 1.0f;
    EXPECT_FALSE(UpdateInputState(state, values, 1000, false, true, 0.030f, 3.0f));  // 0.031 needed
    values[4] = 0.0f;
    // This release is what makes the press at 1020 a rising edge.
    UpdateInputState(state, values, 1010, false, true, 0.032f, 3.0f);
    values[4] = 1.0f;
    // An accepted jump also wakes the vehicle, and it lifts until 1020 + 500.
    EXPECT_TRUE(UpdateInputState(state, values, 1020, false, true, 0.032f, 3.0f));
    EXPECT_TRUE(state.wake);
    EXPECT_EQ(state.jumpUntil, 1520u);
    EXPECT_FALSE(UpdateInputState(state, values, 6000, false, true, 1.0f, 3.0f));  // held: no repeat
    values[4] = 0.0f;
    // The clock may go back to 5000 after 6000. The four-second wait still counts from the jump at
    // 1020.
    UpdateInputState(state, values, 5000, false, true, 1.0f, 3.0f);
    values[4] = 1.0f;
    EXPECT_FALSE(UpdateInputState(state, values, 5019, false, true, 1.0f, 3.0f));  // 3999 after
    values[4] = 0.0f;
    // The refused press at 5019 counts as held, so the button is released again to make 5020 a new
    // rise.
    UpdateInputState(state, values, 5019, false, true, 1.0f, 3.0f);
    values[4] = 1.0f;
    EXPECT_TRUE(UpdateInputState(state, values, 5020, false, true, 1.0f, 3.0f));  // 4000 after
    values[4] = 0.0f;
    UpdateInputState(state, values, 9100, false, true, 1.0f, 3.0f);
    values[4] = 1.0f;
    // By 9110 the wait and the energy are both met, so only the fifth argument refuses the jump.
    EXPECT_FALSE(UpdateInputState(state, values, 9110, false, false, 1.0f, 3.0f));  // not allowed (a scout)
}

// Slot 5 is the jet. A locked call records the jet value at the lock in lockJet, and the state is
// then settled.
TEST(RelayVehicleTest, ALockedVehicleWakesBySteeringOrAfterTheControlsRested) {
    RelayInputState state;
    float values[22] = {};
    values[5] = 0.4f;
    UpdateInputState(state, values, 1000, true, true, 1, 3);
    EXPECT_EQ(state.lockJet, 0.4f);
    EXPECT_TRUE(state.settled);
    // The jet moved by 0.06 from its value at the lock: awake after 250 ms of it.
    values[5] = 0.46f;
    // The 250 ms count from 1100, where the moved jet was first seen: 1349 is 249 ms later, and
    // 1350 is 250 ms.
    UpdateInputState(state, values, 1100, true, true, 1, 3);
    UpdateInputState(state, values, 1349, true, true, 1, 3);
    EXPECT_FALSE(state.wake);
    UpdateInputState(state, values, 1350, true, true, 1, 3);
    EXPECT_TRUE(state.wake);
    // Unlocked and at rest: the wake ends.
    values[5] = 0.0f;
    UpdateInputState(state, values, 1400, false, true, 1, 3);
    EXPECT_FALSE(state.wake);
    // A strafe or move value wakes at once, even before the controls rested.
    RelayInputState fresh;
    values[3] = -1.0f;
    // Slot 3 alone wakes a freshly locked state in its first call.
    UpdateInputState(fresh, values, 2000, true, true, 1, 3);
    EXPECT_TRUE(fresh.wake);
    // Turning alone wakes only after a rest and 250 ms.
    RelayInputState turning;
    values[3] = 0.0f;
    values[1] = 0.5f;
    UpdateInputState(turning, values, 3000, true, true, 1, 3);
    // The turn is held from the lock onward, so even 500 ms later the state stays asleep.
    UpdateInputState(turning, values, 3500, true, true, 1, 3);
    EXPECT_FALSE(turning.wake);
}

// The provider bound to a relay, in a Ready session with a Tank.
class RelaySyncTest : public ::testing::Test {
protected:
    // SetUp starts the session and ticks so a HELLO goes out. It then queues a bind reply and the
    // jump tuning, both for kSyncRelaySession and built with key, and the next tick reads them.
    // Policies from this start are cleared, so each test counts only its own.
    void SetUp() override {
        ASSERT_EQ(driver.Initialized(), 0);
        driver.host.hello_key = kHelloKey;
        driver.host.vehicle = Tank();
        driver.session.connectionState = 8;
        driver.session.vehicleId = kOwnVehicle;
        driver.Event(QUARRIX_MOD_EVENT_SESSION_START);
        driver.Tick(now);
        // The 20 is the tick rate from which the lift test gets 10000 / 20 = 500 ms.
        driver.host.inbox.push_back(relay::BindReply(kSyncRelaySession, key, 20));
        // The 40 is the lift acceleration per second that the lift test multiplies by frame time.
        driver.host.inbox.push_back(relay::DefaultJumpTuning(kSyncRelaySession, key, 40.0f));
        driver.Tick(now += 10);
        driver.host.policies.clear();
    }
    // Actions stamps the host time and then runs the provider's action filter, which may rewrite
    // values in place, as it does when it consumes the jump slot.
    void Actions(float* values) {
        driver.session.hostTime = now;
        driver.Info().onActionFilter(driver.Info().userData, &driver.session, values);
    }
    // The provider applies lifts, map bounds, body locks and samples on frame ticks.
    void Frame() { driver.FrameTick(now); }
    // Every datagram the fake host sent is decoded, and any that is not a sample is skipped.
    std::vector<relay::Sample> Samples() const {
        std::vector<relay::Sample> samples;
        for (const RelayBytes& d : driver.host.sent) {
            if (const auto sample = relay::ReadSample(d)) samples.push_back(*sample);
        }
        return samples;
    }
    // One frame with the button down, one with it up again.
    void Press(float* values, std::size_t slot) {
        values[slot] = 1.0f;
        Actions(values);
        values[slot] = 0.0f;
        Actions(values);
    }

    RelayDriver driver;
    // Inbound datagrams are built with this key, and outgoing samples are checked against it. The
    // provider must therefore end the bind holding the same key.
    relay::Key key = [] {
        relay::Key k{};
        k.fill(0x5A);
        return k;
    }();
    std::uint64_t now = 1000;
};

// Setup leaves now at 1010, so the jump lifts until 1510.
TEST_F(RelaySyncTest, ATankJumpsAndLiftsForHalfASecond) {
    float values[22] = {};
    Press(values, 4);
    EXPECT_EQ(values[4], 0.0f);  // the provider takes the jump value
    ASSERT_EQ(driver.host.policies.size(), 1u);
    EXPECT_EQ(driver.host.policies[0].policyFlags, 0x140u);
    EXPECT_EQ(driver.host.policies[0].velocity[2], 100.0f);
    // The lift adds the acceleration (40 per second) over the 500 ms that
    // 10000 / 20 ticks per second give, frame by frame.
    for (const std::uint64_t step : {100, 150, 250, 100}) {
        now += step;
        Frame();
    }
    std::vector<float> lifts;
    for (const ModOwnerPolicy& policy : driver.host.policies) {
        if (policy.policyFlags == QUARRIX_POLICY_ADD_VELOCITY) lifts.push_back(policy.velocity[2]);
    }
    EXPECT_THAT(lifts, testing::ElementsAre(testing::FloatEq(4.0f), testing::FloatEq(6.0f), testing::FloatEq(10.0f)));
}

// The lift runs from the jump at 1010 until 1510, and the frame at 1110 lifts once.
TEST_F(RelaySyncTest, AServerVelocityEndsTheLiftEarly) {
    float values[22] = {};
    Press(values, 4);
    now += 100;
    Frame();
    ModOwnerUpdate update{};
    update.size = sizeof update;
    update.fieldMask = 4;
    update.vehicle = Tank();
    update.vehicle.velocity[2] = 3.0f;
    // A server velocity answers 1 and becomes a velocity policy.
    EXPECT_EQ(driver.Info().onOwnerUpdate(driver.Info().userData, &update), 1);
    EXPECT_EQ(driver.host.policies.back().policyFlags, QUARRIX_POLICY_VELOCITY);
    auto lifts = [&] {
        return std::count_if(driver.host.policies.begin(), driver.host.policies.end(),
                             [](const ModOwnerPolicy& p) { return p.policyFlags == QUARRIX_POLICY_ADD_VELOCITY; });
    };
    const auto before = lifts();
    EXPECT_EQ(before, 1);
    // The frame at 1310 is still inside the 500 ms, yet after the server velocity it adds no lift.
    now += 200;
    Frame();
    EXPECT_EQ(lifts(), before);
}

TEST_F(RelaySyncTest, NoJumpWithoutEnergyOrForAScout) {
    // An energy of 0.030 is below the 0.031 a jump needs, while 0.032 is enough.
    driver.host.vehicle = Tank(0.030f);
    float values[22] = {};
    Press(values, 4);
    EXPECT_TRUE(driver.host.policies.empty());
    driver.host.vehicle = Tank(0.032f);
    now += 10;
    Press(values, 4);
    EXPECT_EQ(driver.host.policies.size(), 1u);
    ModVehicleState scout = Tank();
    scout.unitKind = 1;
    driver.host.vehicle = scout;
    // After 5000 ms the wait is over, so only unitKind 1 refuses the jump.
    now += 5000;
    Press(values, 4);
    EXPECT_EQ(driver.host.policies.size(), 1u);
    values[4] = 1.0f;
    Actions(values);
    // Even when refused, the jump value is taken out of the actions.
    EXPECT_EQ(values[4], 0.0f);
}

// This is the first ClampToMapBounds row run through the provider. The position is put back at 0,
// and 50 outward becomes 75 inward.
TEST_F(RelaySyncTest, TheMapBoundsCorrectTheVehicle) {
    ModVehicleState outside = Tank();
    outside.position[0] = -3.0f;
    outside.velocity[0] = -50.0f;
    driver.host.vehicle = outside;
    Frame();
    ASSERT_FALSE(driver.host.policies.empty());
    const ModOwnerPolicy& policy = driver.host.policies.back();
    EXPECT_EQ(policy.policyFlags, 0x203u);
    EXPECT_EQ(policy.position[0], 0.0f);
    EXPECT_EQ(policy.velocity[0], 75.0f);
}

// Slot 0 moves forward and slot 8 is a held button, both reflected in the status. Samples go out
// at most every 1000 / 60 ≈ 16.7 ms.
TEST_F(RelaySyncTest, SamplesCarryTheVehicleWithRisingSequencesAndStopWhileDead) {
    float values[22] = {};
    values[0] = 1.0f;
    values[8] = 1.0f;
    Actions(values);
    ModVehicleState tank = Tank();
    tank.targetId = 77;
    driver.host.vehicle = tank;
    Frame();
    now += 5;
    // At 1015 only 5 ms have passed, so no sample; 1027 is 17 ms after 1010 and sends the second.
    Frame();  // before the next sample time (1000 / 60 ms)
    now += 12;
    Frame();
    tank.health = 0.0f;
    driver.host.vehicle = tank;
    now += 100;
    // With health 0 the frame at 1127 sends nothing. The sequence is not advanced, so the next
    // live sample is 3.
    Frame();
    tank.health = 1.0f;
    driver.host.vehicle = tank;
    now += 100;
    Frame();
    const std::vector<relay::Sample> samples = Samples();
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].sequence, 1u);
    EXPECT_EQ(samples[1].sequence, 2u);
    EXPECT_EQ(samples[2].sequence, 3u);
    EXPECT_EQ(samples[0].session_id, kSyncRelaySession);
    // The first sample is at 1010, the same tick as the bind, so 0 ms have passed since binding.
    EXPECT_EQ(samples[0].ms_since_bound, 0u);
    EXPECT_EQ(samples[0].position, (std::array<float, 3>{500, 500, 20}));
    // Always bit 31; button 8 held (bit 30), moving forward (26), target 77.
    EXPECT_EQ(samples[0].status, 0x80000000u | 1u << 30 | 1u << 26 | 77u);
    // Every sample must carry a tag that is valid under key.
    for (const RelayBytes& d : driver.host.sent) {
        if (relay::ReadSample(d)) {
            EXPECT_TRUE(relay::HasValidTag(d, key));
        }
    }
}

TEST_F(RelaySyncTest, TheRelaysSleepLocksTheBodyUntilThePlayerWakesIt) {
    Frame();  // sample 1
    // A sleep state for the own vehicle with sequence 1 makes the next frame lock the body, with
    // velocity set to zero and asleep set to 1.
    driver.host.inbox.push_back(relay::SleepState(kSyncRelaySession, 1, kOwnVehicle, 1, true));
    driver.Tick(now += 10);
    Frame();
    ASSERT_FALSE(driver.host.policies.empty());
    EXPECT_EQ(driver.host.policies.back().policyFlags, 0x4Au);
    EXPECT_EQ(driver.host.policies.back().asleep, 1u);
    EXPECT_EQ(driver.host.policies.back().velocity[0], 0.0f);
    // A stale sleep state (same sequence) changes nothing; a strafe wakes at once.
    driver.host.inbox.push_back(relay::SleepState(kSyncRelaySession, 1, kOwnVehicle, 1, false));
    driver.Tick(now += 10);
    Frame();
    EXPECT_EQ(driver.host.policies.back().policyFlags, 0x4Au);
    float values[22] = {};
    values[3] = 1.0f;
    // A strafe wakes at once, and the next frame releases the lock with a policy that carries only
    // the asleep flag, set to 0.
    Actions(values);
    Frame();
    EXPECT_EQ(driver.host.policies.back().policyFlags, QUARRIX_POLICY_ASLEEP);
    EXPECT_EQ(driver.host.policies.back().asleep, 0u);
}

TEST_F(RelaySyncTest, ConcealedEnemiesAreHiddenFromSightAndFarTargeting) {
    // The own tank stands at (500, 500); an enemy darklight at (650, 500).
    driver.host.entities = {Entity(20, 0, 2, 599.0f),            // 99 away, 51 from the darklight
                            Entity(21, 35, 2, 650.0f),           // the darklight
                            Entity(22, 0, 2, 900.0f),            // 250 from the darklight
                            Entity(23, 25, 2, 500.0f, 699.0f),   // kind 25, 199 away
                            Entity(24, 25, 2, 500.0f, 1099.0f),  // 599 away
                            Entity(25, 25, 2, 500.0f, 1101.0f),  // 601 away
                            Entity(26, 0, 1, 650.0f)};           // own team
    // A trace hit stands for terrain between the own tank and an entity. Each trace the provider
    // asks for is recorded in traces.
    driver.host.trace.hit = 1;                                   // terrain between
    Frame();
    auto target = [&](std::size_t i) {
        return driver.Info().targetFilter(driver.Info().userData, &driver.host.entities[i]);
    };
    auto visible = [&](std::size_t i) {
        return driver.Info().visibilityFilter(driver.Info().userData, &driver.host.entities[i]);
    };
    EXPECT_EQ(target(0), 1);   // 99 units: targetable even concealed
    EXPECT_EQ(visible(0), 0);  // but not seen
    EXPECT_EQ(visible(2), 1);
    EXPECT_EQ(target(2), 1);
    EXPECT_EQ(visible(6), 1);
    // Kind 25: 199 units seen without a trace, 599 behind terrain not, beyond 600 never.
    EXPECT_EQ(visible(3), 1);
    // At 199 units kind 25 needs no trace, so none was asked for.
    EXPECT_TRUE(driver.host.traces.empty());
    EXPECT_EQ(visible(4), 0);
    EXPECT_EQ(driver.host.traces.size(), 1u);
    // The trace answer is read per query, so clearing the hit changes the next answer without a
    // frame.
    driver.host.trace.hit = 0;
    EXPECT_EQ(visible(4), 1);
    EXPECT_EQ(visible(5), 0);
    // A concealed enemy beyond 100 units cannot be targeted, while its darklight lives.
    driver.host.entities[1].position[0] = 550.0f;
    driver.host.entities[1].position[1] = 699.0f;
    Frame();
    EXPECT_EQ(target(3), 0);
    EXPECT_EQ(visible(3), 0);
    driver.host.entities[1].health = 0.0f;
    Frame();
    EXPECT_EQ(target(3), 1);
    // Without an own vehicle every entity passes.
    driver.host.vehicle.reset();
    EXPECT_EQ(visible(0), 1);
}

TEST_F(RelaySyncTest, TargetRequestsAreTakenOverOrRejected) {
    // A first byte of 38 with exactly six bytes answers 1, the same with a seventh byte answers 2,
    // and another first byte answers 0.
    const std::uint8_t six[6] = {38, 0, 0, 0, 1, 0}, seven[7] = {38, 0, 0, 0, 1, 0, 0}, chat[3] = {31, 1, 2};
    EXPECT_EQ(driver.Info().onOutgoingRequest(driver.Info().userData, six, 6), 1);
    EXPECT_EQ(driver.Info().onOutgoingRequest(driver.Info().userData, seven, 7), 2);
    EXPECT_EQ(driver.Info().onOutgoingRequest(driver.Info().userData, chat, 3), 0);
}

TEST_F(RelaySyncTest, ServerUpdatesBecomeOwnerPolicies) {
    ModOwnerUpdate update{};
    update.size = sizeof update;
    update.sequence = 44;
    // policyHealth 0.5 is set, but the policy takes the vehicle's 0.75. Energy comes from
    // policyEnergy, 0.25, not from the vehicle's 1.0.
    update.fieldMask = 2 | 32;
    update.flag = 1;
    update.policyEnergy = 0.25f;
    update.policyHealth = 0.5f;
    update.vehicle = Tank();
    update.vehicle.position[2] = 33.0f;
    update.vehicle.health = 0.75f;
    EXPECT_EQ(driver.Info().onOwnerUpdate(driver.Info().userData, &update), 1);
    const ModOwnerPolicy& policy = driver.host.policies.back();
    EXPECT_EQ(policy.policyFlags, 0x231u);  // position, reset, health, energy
    EXPECT_EQ(policy.position[2], 33.0f);
    EXPECT_EQ(policy.health, 0.75f);  // from the update
    EXPECT_EQ(policy.energy, 0.25f);  // the owner block's
    EXPECT_EQ(policy.vehicleId, kOwnVehicle);
}

}  // namespace
}  // namespace quarrix::test
