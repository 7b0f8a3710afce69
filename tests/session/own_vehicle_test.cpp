// The own vehicle through the session's message handling: its spawn, its
// updates reaching the prediction (or a session mod) and its loss.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/session_harness.h"

namespace quarrix::client {
namespace {

namespace protocol = server::protocol;
using ::testing::ThrowsMessage;

constexpr std::uint32_t kVehicle = 40;
constexpr std::uint64_t kNow = 5000;

protocol::OwnSpawn Spawn() {
    protocol::OwnSpawn spawn;
    spawn.sequence = 10;
    spawn.unit_kind = 0;
    spawn.vehicle_id = kVehicle;
    spawn.team = 1;
    spawn.position = {20, 20, 5};
    return spawn;
}

// An update of the own vehicle's position.
protocol::Update Moved(std::uint32_t sequence, std::array<float, 3> position, std::uint32_t extra_bits = 0) {
    protocol::EntityRecord record;
    record.id = kVehicle;
    record.field_mask = protocol::kEntityPosition | extra_bits;
    record.position = protocol::QuantizedVector{position, {}};
    protocol::Update update;
    update.sequence = sequence;
    update.entities.push_back(record);
    return update;
}

// A session in the demo world "melee" with its physics record.
struct LiveSession {
    explicit LiveSession(bool predicted) {
        if (predicted) h.session.SetPredictionFactory(MakePrediction);
        h.Connect();
        ready = h.RunToReady();
    }
    template <class Record>
    void Handle(std::uint8_t opcode, Record record) {
        h.session.HandleMessage(net::Packet{opcode, std::move(record)}, kNow);
    }

    test::SessionHarness h;
    bool ready = false;
};

TEST(OwnVehicle, ItsUpdatesReachThePredictionUnlessASessionModTakesThemOver) {
    LiveSession live(true);
    ASSERT_TRUE(live.ready) << live.h.session.ConnectionOf().LastError();
    GameSession& session = live.h.session;
    std::vector<std::pair<float, std::uint64_t>> samples;
    session.SetSampleSink([&](float error, std::uint64_t time) { samples.emplace_back(error, time); });

    live.Handle(24, Spawn());
    const Prediction* prediction = session.GetPrediction();
    ASSERT_NE(prediction, nullptr);
    EXPECT_EQ(prediction->OwnerId(), static_cast<std::int32_t>(kVehicle));

    // 3 and 4 units off the spawn: reconciled, and the error is sampled.
    live.Handle(14, Moved(11, {23, 24, 5}));
    EXPECT_EQ(prediction->Stats().corrections, 1u);
    EXPECT_EQ(samples, (std::vector<std::pair<float, std::uint64_t>>{{5.0f, kNow}}));

    // Landed; a newer update without the hard bit lifts it off, silently.
    live.Handle(56, protocol::DockStatus{12, 0xFFFFFFFFu, true});
    ASSERT_EQ(session.Notices().back(), "Landed");
    live.Handle(14, Moved(13, {23, 24, 5}));
    EXPECT_FALSE(session.Dock().docked);
    EXPECT_FALSE(session.World().Find(kVehicle)->docked);
    EXPECT_EQ(session.Notices().back(), "Landed");
    EXPECT_EQ(prediction->Stats().corrections, 2u);

    // A session mod takes the next one over: it sees the groups written and
    // the status block of this update; health 0 makes the owner passive.
    std::vector<std::pair<std::uint32_t, bool>> taken;
    session.Hooks().owner_update_filter = [&](const Entity&, const protocol::Update&, std::uint32_t changed,
                                              bool block) {
        taken.emplace_back(changed, block);
        return true;
    };
    protocol::Update dead = Moved(14, {23, 24, 5}, protocol::kEntityHealth | protocol::kEntityHardSync);
    dead.entities[0].health = 0.0f;
    dead.own_vehicle.present = true;
    live.Handle(14, dead);
    EXPECT_EQ(taken, (std::vector<std::pair<std::uint32_t, bool>>{{0x222u, true}}));
    EXPECT_EQ(prediction->Stats().corrections, 2u);
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_TRUE(prediction->OwnerPassive());
    EXPECT_EQ(session.Counters().owner_updates, 3u);

    // The loss drops the owner body.
    live.Handle(21, protocol::EntitiesRemoved{15, {{kVehicle, 0}}});
    EXPECT_EQ(session.OwnVehicleId(), 0);
    EXPECT_EQ(prediction->OwnerId(), 0);
    EXPECT_FALSE(prediction->OwnerBody());
}

TEST(OwnVehicle, ASpawnWithoutAPredictionFails) {
    LiveSession live(false);
    ASSERT_TRUE(live.ready) << live.h.session.ConnectionOf().LastError();
    EXPECT_THAT([&] { live.Handle(24, Spawn()); },
                ThrowsMessage<std::runtime_error>(ProtectedTextString(415)));
    EXPECT_EQ(live.h.session.OwnVehicleId(), static_cast<std::int32_t>(kVehicle));
}

}  // namespace
}  // namespace quarrix::client
