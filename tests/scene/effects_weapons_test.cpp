// Weapon effects: tracers along a shot, the local gun simulation and the
// scout beams, against a session whose server sent weapon rows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "effects_fixture.h"

namespace quarrix::client {
namespace {

using test::EffectsFixture;

// Weapon set 0: the gun (slot 0, 120 ms), the scout beam (slot 1) and the
// laser (slot 11), each available and counted in the slot masks: mask bit 0
// selects the gun, bit 1 the beam, bit 2 the laser.
server::protocol::SessionSettings WeaponSettings() {
    server::protocol::SessionSettings settings;
    settings.gravity = 160.0f;
    settings.first_reals[2] = 150.0f;  // the scout beam's length
    for (const std::uint32_t slot : {0u, 1u, 11u}) {
        auto& row = settings.weapon_slots[slot];
        row.bytes[server::protocol::kSlotAvailable] = 1;
        row.bytes[server::protocol::kSlotInRawMask] = 1;
    }
    auto& gun = settings.weapon_slots[0];
    gun.integers[0] = 120;
    gun.real = 0.5f;                         // the aiming cone's cosine
    gun.launch_values = {0, 300, 0, 0.01f};  // range 300, a little spread
    return settings;
}

class EffectsWeapons : public EffectsFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(Connect(WeaponSettings()));
        ground_ = session_.Assets()->land.HeightAt(1280.0f, 1280.0f);
        camera_ = Camera::LookAt({1280.0f, 1200.0f, ground_ + 60.0f}, {1280.0f, 1280.0f, ground_ + 30.0f}, 640, 480);
        effects_->SetActive(true);
    }
    void Frame(std::uint64_t advanceMs) {
        now_ += advanceMs;
        effects_->Draw(session_, camera_, now_, false, false);
    }
    Entity& Armed(std::int32_t id, std::int32_t kind, std::int32_t team, std::uint32_t mask, float dx = 0.0f) {
        Entity& unit = Put(id, kind, team, {1280.0f + dx, 1280.0f, ground_ + 30.0f});
        unit.status_value_1 = 0;
        unit.status_value_3 = static_cast<std::int32_t>(mask);
        return unit;
    }

    float ground_ = 0.0f;
    Camera camera_;
};

TEST_F(EffectsWeapons, TracersStartAheadOfTheCockpitAndBehindTheMuzzleOtherwise) {
    struct Case {
        bool firstPerson;
        float length;
    };
    for (const Case c : {Case{true, 1000.0f}, Case{false, 1000.0f}, Case{false, 30.0f}}) {
        SCOPED_TRACE(c.length);
        std::mt19937 reference = effects_->Random();
        const EffectVector start{5, 5, 5};
        const std::vector<TracerStreak> streaks =
            effects_->RandomTracers(start, start + EffectVector{c.length, 0, 0}, c.firstPerson);
        // Head l in [h, 570] with h = 0.5 in the cockpit and -40 outside; 40 long, clipped to the shot.
        const float h = c.firstPerson ? 0.5f : -40.0f;
        std::size_t next = 0;
        for (int i = 0; i < 5; ++i) {
            const float l = static_cast<float>(reference() & 0x7FFF) * (570.0f - h) / 32767.0f + h;
            if (l > c.length) continue;
            ASSERT_LT(next, streaks.size());
            const TracerStreak& streak = streaks[next++];
            EXPECT_NEAR(streak.from.x - start.x, std::max(l, 0.0f), 1e-3);
            EXPECT_NEAR(streak.to.x - start.x, std::min(l + 40.0f, c.length), 1e-3);
            EXPECT_NEAR(streak.u_from, l < 0 ? -l / 40.0f : 0.0f, 1e-5);
            EXPECT_NEAR(streak.u_to, l + 40.0f > c.length ? 1.0f - (l + 40.0f - c.length) / 40.0f : 1.0f, 1e-5);
            if (c.firstPerson) {
                EXPECT_GE(streak.from.x - start.x, 0.5f);
            }
        }
        EXPECT_EQ(next, streaks.size());
        EXPECT_EQ(effects_->Random(), reference);
    }
    EXPECT_TRUE(effects_->RandomTracers({1, 1, 1}, {1, 1, 1}, false).empty());
}

TEST_F(EffectsWeapons, ASelectedGunFiresAtItsRefireIntervalWithSoundFlashAndTracers) {
    Armed(3, 0, 1, 0b1);
    Frame(10);
    EXPECT_EQ(effects_->Statistics().weapon_fires, 1u);
    EXPECT_EQ(effects_->NextShots().at(3), now_ + 120);
    EXPECT_EQ(Played().back(), "GUN_FIRE");
    EXPECT_GT(DrawsOf("gunblast_side1") + DrawsOf("gunblast_side2") + DrawsOf("gunblast_side3"), 0u);
    EXPECT_GT(DrawsOf("shotred"), 0u);  // without a prediction the shot is not traced: tracers only

    Frame(100);
    EXPECT_EQ(effects_->Statistics().weapon_fires, 1u);
    Frame(20);
    EXPECT_EQ(effects_->Statistics().weapon_fires, 2u);

    // Deselected, the unit forgets its next shot; gone, its times go too.
    session_.World().Find(3)->status_value_3 = 0b10;
    Frame(200);
    EXPECT_FALSE(effects_->NextShots().contains(3));
    EXPECT_EQ(effects_->Statistics().weapon_fires, 2u);
}

TEST_F(EffectsWeapons, AScoutSwitchingTargetsReleasesItsBeamWhileTheNewOneGrows) {
    Entity& scout = Armed(4, 1, 2, 0b10);
    Put(5, 0, 2, {1300.0f, 1300.0f, ground_ + 30.0f});
    Put(6, 0, 2, {1260.0f, 1300.0f, ground_ + 30.0f});
    scout.status_optional_value = 5;
    Frame(10);
    ASSERT_TRUE(effects_->Beams().contains(4));
    EXPECT_EQ(effects_->Beams().at(4).current.grown_to, 0.0);  // the first update grows nothing
    EXPECT_THAT(Playing(), testing::Contains("SCOUT_REPAIRBEAM"));
    Frame(650);
    const BeamState& grown = effects_->Beams().at(4);
    EXPECT_EQ(grown.current.grown_to, 1.0);
    EXPECT_EQ(grown.current.end, (EffectVector{1300.0f, 1300.0f, ground_ + 30.0f}));
    EXPECT_GT(DrawsOf("shockblue002") + DrawsOf("shockblue003"), 0u);

    scout.status_optional_value = 6;
    Frame(325);
    const BeamState& both = effects_->Beams().at(4);
    ASSERT_EQ(both.released_beams.size(), 1u);
    EXPECT_EQ(both.released_beams[0].grown_from, 0.5);  // retracting from the scout's end
    EXPECT_EQ(both.released_beams[0].grown_to, 1.0);
    EXPECT_EQ(both.released_beams[0].target, 5);
    EXPECT_EQ(both.current.target, 6);
    EXPECT_EQ(both.current.grown_to, 0.5);
    EXPECT_EQ(both.current.grown_from, 0.0);
    Frame(325);
    EXPECT_TRUE(effects_->Beams().at(4).released_beams.empty());
    EXPECT_EQ(effects_->Beams().at(4).current.grown_to, 1.0);

    // Without a target the beam reaches its free length along the scout's nose.
    scout.status_optional_value = -1;
    Frame(650);
    const BeamSegment& free = effects_->Beams().at(4).current;
    EXPECT_NEAR(physics::Length(free.end - free.start), 150.0f, 1e-3);

    // Once the scout stops beaming, its hum stops and its beam shrinks away.
    scout.status_value_3 = 0;
    Frame(10);
    EXPECT_THAT(Playing(), testing::Not(testing::Contains("SCOUT_REPAIRBEAM")));
    Frame(650);
    EXPECT_FALSE(effects_->Beams().contains(4));
}

TEST_F(EffectsWeapons, TheBeamFrameAdvancesOnEveryFourthFrame16MsApart) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> seen;
    for (int frame = 0; frame < 9; ++frame) {
        Frame(16);
        seen.emplace_back(effects_->BeamFrame(), effects_->BeamFrameCountdown());
    }
    const std::vector<std::pair<std::int32_t, std::uint32_t>> expected{{1, 50}, {1, 34}, {1, 18}, {1, 2}, {2, 50},
                                                                       {2, 34}, {2, 18}, {2, 2},  {3, 50}};
    EXPECT_EQ(seen, expected);
}

TEST_F(EffectsWeapons, ALaserOfSlot11IsThirtyStripsAlongTheGun) {
    Armed(8, 0, 2, 0b100);
    Frame(10);
    EXPECT_EQ(DrawsOf("shotblue"), 30u);
    EXPECT_EQ(effects_->Statistics().weapon_fires, 0u);  // the gun is not selected
}

TEST_F(EffectsWeapons, AGunTurretReportedFiringShootsEveryFrameWhateverItsNextShot) {
    Armed(9, 30, 2, 0);  // nothing selected: it fires only while the server says so
    server::protocol::EntityListEntry fire;
    fire.kind = 5;  // weapon 0, the gun
    fire.attached_id = 9;
    for (int frame = 0; frame < 3; ++frame) {
        effects_->OnPacket({13, server::protocol::EntityList{{fire}}}, session_, now_);
        const std::uint64_t fires = effects_->Statistics().weapon_fires;
        Frame(20);
        EXPECT_EQ(effects_->Statistics().weapon_fires, fires + 1) << frame;
        EXPECT_EQ(effects_->NextShots().at(9), now_ + 100);
    }
    // No longer reported: it stops and forgets its next shot.
    Frame(20);
    EXPECT_FALSE(effects_->NextShots().contains(9));
}

}  // namespace
}  // namespace quarrix::client
