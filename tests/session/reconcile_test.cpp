// Owner updates reconciled with the prediction of the own vehicle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>

#include "session/prediction.h"
#include "session/prediction_world.h"
#include "session/session_harness.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;

constexpr std::int32_t kOwnerId = 7;
constexpr std::uint32_t kPositionBit = protocol::kEntityPosition;
constexpr std::uint32_t kHardSyncBit = protocol::kEntityHardSync;

// A tank owner made at session time 1000 (prediction tick 0).
struct OwnerRig {
    explicit OwnerRig(std::array<float, 3> position = {100, 100, 5}, bool mod_physics = false)
        : prediction(world, test::SessionDemoDataFolder(), test::PredictionRecord(), mod_physics,
                     BomberTuning{80, 75, 50, 1000, 85, 69.7f, 100, 100}, CoastTuning{2.5f, 4.0f}) {
        owner.id = kOwnerId;
        owner.unit_kind = 0;
        owner.definition_team = 1;
        owner.position = position;
        owner.written_mask = 0x1F;
        prediction.SetEntities({{kOwnerId, owner}});
        prediction.CreateOwnerBody(owner, 1.0f, 1000);
    }

    // An update whose only sub-record is the owner's, with the given mask.
    void Reconcile(std::uint32_t sequence, std::uint32_t mask, std::uint64_t now,
                   std::optional<std::uint32_t> server_tick = std::nullopt) {
        protocol::Update update;
        update.sequence = sequence;
        protocol::EntityRecord record;
        record.id = kOwnerId;
        record.field_mask = mask;
        update.entities.push_back(record);
        update.server_tick = server_tick;
        Reconcile(update, now);
    }
    void Reconcile(const protocol::Update& update, std::uint64_t now) {
        prediction.ReconcileOwner(owner, update, 1.0f, now, false);
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) prediction.Step(false);
    }
    physics::BodyState Body() const { return *prediction.OwnerBody(); }

    assets::WorldAssets world = test::FlatLand();
    Prediction prediction;
    Entity owner;
};

// The server's value stands unless the prediction lies within the tolerance
// below it (or at most 0.00001 above it).
TEST(ReconcileTest, APredictedComponentWithinTheToleranceBelowTheServersValueIsKept) {
    enum Field { kPlace, kMotion, kAngles };
    struct Case {
        const char* name;
        Field field;
        float predicted;
        float tolerance;
        float server;
        float expected;
    };
    const Case cases[] = {
        {"below, within", kPlace, 9.7f, 0.5f, 10.0f, 9.7f},
        {"above", kPlace, 10.2f, 0.5f, 10.0f, 10.0f},
        {"no tolerance", kPlace, 9.7f, 0.0f, 10.0f, 10.0f},
        {"velocity below, beyond", kMotion, 9.4f, 0.5f, 10.0f, 10.0f},
        {"velocity within", kMotion, 9.6f, 0.5f, 10.0f, 9.6f},
        {"angle within", kAngles, 0.25f, 0.5f, 0.5f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = [&](Entity& e) -> std::array<float, 3>& {
            return c.field == kPlace ? e.position : c.field == kMotion ? e.velocity : e.orientation;
        };
        OwnerRig rig;
        field(rig.owner)[1] = c.predicted;
        rig.prediction.CreateOwnerBody(rig.owner, 1.0f, 1000);  // history[0] holds the predicted value

        field(rig.owner)[1] = c.server;
        rig.owner.tolerances[c.field == kPlace ? 0 : c.field == kMotion ? 1 : 2] = {0.5f, c.tolerance, 0.5f};
        rig.Reconcile(1, kPositionBit, 1000);

        const physics::BodyState body = rig.Body();
        const physics::Vec3 value = c.field == kPlace ? body.position : c.field == kMotion ? body.velocity : body.euler;
        EXPECT_EQ(value.y, c.expected);
        EXPECT_EQ(rig.prediction.StateHistory().at(0).position, body.position);
        if (c.field == kAngles) {
            EXPECT_EQ(body.orientation, physics::EulerToMatrix({0, c.expected, 0}));
        }
        EXPECT_EQ(rig.prediction.Stats().corrections, 1u);
        EXPECT_EQ(rig.prediction.Stats().replayed, 0u);
    }
}

TEST(ReconcileTest, AHardSyncTakesTheServersStateAndJumps) {
    OwnerRig rig;
    rig.Steps(5);
    ASSERT_EQ(rig.prediction.PredictionTick(), 5u);
    const physics::BodyState at3 = rig.prediction.StateHistory().at(3);
    // 0.25 below the prediction at tick 3 on every axis: kept, were it not hard.
    rig.owner.position = {at3.position.x - 0.25f, at3.position.y, at3.position.z};
    rig.owner.tolerances[0] = {0.5f, 0.5f, 0.5f};
    rig.Reconcile(1, kPositionBit | kHardSyncBit, 1300, 3);

    const physics::Vec3 server{rig.owner.position[0], rig.owner.position[1], rig.owner.position[2]};
    EXPECT_EQ(rig.Body().position, server);
    EXPECT_EQ(rig.prediction.PredictionTick(), 3u);
    EXPECT_EQ(rig.prediction.StepClock(), 1300u);
    EXPECT_EQ(rig.prediction.OwnerPresentation(1300).position, server);
    EXPECT_EQ(rig.prediction.CorrectionOffset(), physics::Vec3{});
    const PredictionStats& stats = rig.prediction.Stats();
    EXPECT_EQ(stats.replayed, 0u);
    EXPECT_EQ(stats.corrections, 1u);
    EXPECT_EQ(stats.hard_syncs, 1u);
    EXPECT_EQ(stats.history_misses, 0u);
    EXPECT_EQ(rig.prediction.StateHistory().rbegin()->first, 3u);
    EXPECT_TRUE(rig.prediction.TickKnown());
}

// The picture does not jump at a small correction; it fades with
// exp(-t / 100 ms). A correction of more than 50 units is shown at once.
TEST(ReconcileTest, ASmallCorrectionFadesAndALargeOneJumps) {
    for (const float shift : {5.0f, 60.0f}) {
        SCOPED_TRACE(shift);
        OwnerRig rig;  // at (100, 100, 5), nothing simulated yet
        rig.owner.position[0] += shift;
        rig.Reconcile(1, kPositionBit, 1000);
        ASSERT_EQ(rig.Body().position, (physics::Vec3{100 + shift, 100, 5}));
        const float shown_now = rig.prediction.OwnerPresentation(1000).position.x;
        const float shown_later = rig.prediction.OwnerPresentation(1100).position.x;
        if (shift < 50.0f) {
            EXPECT_EQ(shown_now, 100.0f);
            EXPECT_EQ(shown_later, static_cast<float>(105.0 - 5.0 * std::exp(-1.0)));
        } else {
            EXPECT_EQ(shown_now, 160.0f);
            EXPECT_EQ(shown_later, 160.0f);
        }
    }
}

// Once the server's tick is known, an update at most 12 ticks ahead is caught
// up by replayed steps; further ahead it finds no history.
TEST(ReconcileTest, AnUpdateUpToTwelveTicksAheadIsCaughtUp) {
    struct Case {
        std::uint32_t server_tick;
        std::uint64_t replayed;
        std::uint64_t misses;
    };
    for (const Case c : {Case{12, 12, 0}, Case{13, 0, 1}}) {
        SCOPED_TRACE(c.server_tick);
        OwnerRig rig;
        rig.Reconcile(1, kPositionBit, 1000, 0);
        ASSERT_TRUE(rig.prediction.TickKnown());
        rig.owner.position = {100, 101, 5};
        rig.owner.tolerances[0] = {1000, 1000, 1000};
        rig.Reconcile(2, kPositionBit, 1000, c.server_tick);
        EXPECT_EQ(rig.prediction.Stats().replayed, c.replayed);
        EXPECT_EQ(rig.prediction.Stats().history_misses, c.misses);
        EXPECT_EQ(rig.prediction.Stats().corrections, 2u);
        EXPECT_EQ(rig.prediction.PredictionTick(), c.server_tick);
        // Without history nothing predicted is kept.
        if (c.misses != 0) {
            EXPECT_EQ(rig.Body().position, (physics::Vec3{100, 101, 5}));
        }
    }
}

// Inputs 1..5 recorded for ticks 1..5; the update at server tick 5
// acknowledges input 3. Before the server's tick is known, the acknowledged
// input's tick gives the offset between the two clocks.
TEST(ReconcileTest, AcknowledgedInputsGoAndTheRestIsReplayedAtMostTwelveTicksOn) {
    struct Case {
        const char* name;
        int predicted_ticks;
        std::optional<std::uint32_t> acknowledged_tick;
        std::array<std::uint64_t, 2> retimed;
        std::uint64_t end;
    };
    const Case cases[] = {
        // Offset 5 - 3 = 2: inputs at 6 and 7; the prediction at 20 + 2, capped at 5 + 12.
        {"far ahead", 20, 5, {6, 7}, 17},
        {"offset", 8, 5, {6, 7}, 10},
        {"no offset", 8, std::nullopt, {6, 6}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnerRig rig;
        for (std::int32_t n = 1; n <= 5; ++n) {
            Prediction::InputRecord input;
            input.control_sequence = n;
            input.tick = static_cast<std::uint64_t>(n);
            input.axes.move = static_cast<float>(n) / 10.0f;
            rig.prediction.RecordInput(input);
        }
        rig.Steps(c.predicted_ticks);
        protocol::Update update;
        update.sequence = 1;
        protocol::EntityRecord record;
        record.id = kOwnerId;
        record.field_mask = kPositionBit;
        update.entities.push_back(record);
        update.server_tick = 5;
        update.acknowledged_control_sequence = 3;
        update.acknowledged_control_tick = c.acknowledged_tick;
        rig.Reconcile(update, 1000);

        const auto& inputs = rig.prediction.InputHistory();
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[0].control_sequence, 4);
        EXPECT_EQ(inputs[0].tick, c.retimed[0]);
        EXPECT_EQ(inputs[1].tick, c.retimed[1]);
        EXPECT_EQ(rig.prediction.AcknowledgedControlSequence(), 3);
        EXPECT_EQ(rig.prediction.AcknowledgedControls().move, 0.3f);
        EXPECT_EQ(rig.prediction.PredictionTick(), c.end);
        EXPECT_EQ(rig.prediction.Stats().replayed, c.end - 5);
    }
}

// Sequences compare with wrap-around; equal and older ones, and updates that
// do not move the owner, are ignored without counting.
TEST(ReconcileTest, OnlyNewerUpdatesThatMoveTheOwnerAreReconciled) {
    struct Case {
        std::uint32_t sequence;
        std::uint32_t mask;
        bool reconciled;
    };
    const Case cases[] = {
        {5, kPositionBit, true},  // 0xFFFFFFF0 + 21
        {0x7FFFFFF0, kPositionBit, false}, {0xFFFFFFF0, kPositionBit, false},
        {0xFFFFFFEF, kPositionBit, false}, {5, 0x20, false},  // health alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        OwnerRig rig;
        rig.Reconcile(0xFFFFFFF0, kPositionBit, 1000);
        rig.Reconcile(c.sequence, c.mask, 1000);
        EXPECT_EQ(rig.prediction.Stats().corrections, c.reconciled ? 2u : 1u);
        EXPECT_EQ(rig.prediction.LastReconciledSequence(), c.reconciled ? c.sequence : 0xFFFFFFF0);
    }
    // A new owner starts a new line.
    OwnerRig rig;
    rig.Reconcile(9, kPositionBit, 1000, 4);
    rig.prediction.DropOwner();
    EXPECT_FALSE(rig.prediction.LastReconciledSequence());
    EXPECT_FALSE(rig.prediction.TickKnown());
}

// A session mod drives the physics: the owner fields this update wrote are
// imposed as they stand.
TEST(ReconcileTest, WithModPhysicsTheFreshOwnerFieldsAreImposed) {
    OwnerRig rig({100, 100, 5}, true);
    rig.owner.position = {120, 110, 5};
    rig.owner.velocity = {3, 0, 0};
    rig.owner.group_sequences[1] = 8;  // position written by update 8
    rig.owner.group_sequences[2] = 6;  // velocity by an older one
    protocol::Update update;
    update.sequence = 8;
    protocol::EntityRecord record;
    record.id = kOwnerId;
    record.field_mask = kPositionBit | 0x4;
    update.entities.push_back(record);
    update.own_vehicle.present = true;
    rig.prediction.ReconcileOwner(rig.owner, update, 0.25f, 1000, true);

    const physics::BodyState body = rig.Body();
    EXPECT_EQ(body.position, (physics::Vec3{120, 110, 5}));
    EXPECT_EQ(body.velocity, physics::Vec3{});
    EXPECT_EQ(rig.prediction.GetFuel(kOwnerId),
              static_cast<float>(0.25 * rig.prediction.Record().defaults.tank.tuning.maximum_fuel));
    EXPECT_EQ(rig.prediction.Stats().mutation_motion, 1u);
    EXPECT_EQ(rig.prediction.Stats().corrections, 0u);
}

}  // namespace
}  // namespace quarrix::client
