// The effects object: spawning explosions, impacts and sprites, gun sounds,
// the sprite cap, switching off and resetting.
#include "scene/effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "effects_fixture.h"

namespace quarrix::client {
namespace {

using test::EffectsFixture;

constexpr double kPi = 3.14159265358979323846;

// Adds nothing to the fixture: it only names the suite, so each test gets a fresh `effects_`,
// `now_` and recorded audio from `EffectsFixture`.
class EffectsSpawning : public EffectsFixture {};

TEST_F(EffectsSpawning, ExplosionsMakeAFlashAndAFireballByKindAndCause) {
    struct Case {
        std::int32_t kind;
        std::int32_t cause;
        int fireballs;
        float size;
        const char* sound;
    };
    const Case cases[] = {
        {0, 5, 12, 3.0f, "TANK_EXPLOSION"},        // a tank always bursts into twelve
        {8, 0, 3, 3.0f, "MISSILE_EXPLOSION"},      // three per cause step
        {8, 7, 24, 3.0f, "MISSILE_EXPLOSION"},     // at most 24
        {8, -1, 0, 3.0f, "MISSILE_EXPLOSION"},     // none
        {21, 1, 6, 32.0f, "SPACESHIP_EXPLOSION"},  // a spaceship's are huge
        {12, 1, 6, 3.0f, "THUMPER_EXPLOSION"},     // the thumper's own sound for cause 1
        {12, 0, 3, 3.0f, "GENERIC_EXPLOSION"},    {27, 0, 3, 3.0f, "UNIT_EXPLOSION"},
    };
    // Each case starts from `Reset()`, so the flash is always at index 0 and the fireballs follow
    // it. The trace label is kind × 100 + cause, so kind 8 with cause 7 shows as 807.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.cause);
        effects_->Reset();
        const EffectVector at{10.0f, 20.0f, 30.0f};
        effects_->SpawnExplosion(at, c.kind, c.cause, now_, {}, false);

        const std::vector<Sprite>& sprites = effects_->Sprites();
        ASSERT_EQ(sprites.size(), 1u + static_cast<std::size_t>(c.fireballs));
        EXPECT_EQ(sprites[0].texture, "lightwhite006");
        EXPECT_EQ(sprites[0].color, 0xFFFFC18Au);
        EXPECT_EQ(sprites[0].lifetime, 1700u);
        for (int i = 0; i < c.fireballs; ++i) {
            const Sprite& fire = sprites[1 + static_cast<std::size_t>(i)];
            EXPECT_EQ(fire.texture, "fire/1");
            EXPECT_EQ(fire.size, c.size);
            // Fireball lifetimes step by 31 ms: with twelve fireballs, index 0 lives 700 ms and
            // index 11 lives 1041 ms.
            EXPECT_EQ(fire.lifetime, 700u + 31u * static_cast<unsigned>(i));
            EXPECT_TRUE(fire.grow);
            // Spread over a sphere of speed 14: height h = 1 - (i + 0.5) 2 / n, turned by the golden angle.
            const double h = 1.0 - (i + 0.5) * 2.0 / c.fireballs;
            const double a = i * 2.3999631;
            EXPECT_NEAR(fire.velocity.z, 14.0 * h, 1e-4);
            EXPECT_NEAR(fire.velocity.x, 14.0 * std::sqrt(1.0 - h * h) * std::cos(a), 1e-3);
            EXPECT_NEAR(fire.velocity.y, 14.0 * std::sqrt(1.0 - h * h) * std::sin(a), 1e-3);
        }
        ASSERT_EQ(effects_->Flashes().size(), 1u);
        EXPECT_EQ(effects_->Flashes()[0].lifetime, 970u);
        EXPECT_EQ(Played().back(), c.sound);
    }
    // `Reset()` does not clear the explosion counter, so it counts one explosion from each of the
    // eight cases.
    EXPECT_EQ(effects_->Statistics().explosions, std::size(cases));
}

TEST_F(EffectsSpawning, ShellBurstsThrowBallisticSparksFromTheGenerator) {
    // The generator is mt19937 seeded with 1: each spark takes one draw for
    // its texture, two for its direction and, but for flak, one for its speed.
    std::mt19937 reference(1);
    // Kind 5 with debris and cause 0 gives one flak burst plus three pieces, which matches the
    // four sprites asserted next.
    effects_->SpawnExplosion({0, 0, 50}, 5, 0, now_, {}, true);
    const std::vector<Sprite>& sprites = effects_->Sprites();
    ASSERT_EQ(sprites.size(), 4u);
    EXPECT_EQ(sprites[0].texture, "flak");
    EXPECT_EQ(sprites[0].frame_count, 15u);
    EXPECT_EQ(sprites[0].frame_duration, 50u);
    EXPECT_EQ(sprites[0].size, 17.6f);
    for (std::size_t i = 1; i < 4; ++i) {
        const bool spark = (reference() & 1u) != 0;
        // Here t lies in [−π/2, 0], so −sin(t) × 300 is never negative. A raw draw of 0 gives t =
        // −π/2, which sends the piece straight up at z = 300.
        const double t = (reference() & 0x7FFF) * (kPi / 2) / 32767 - kPi / 2;
        const double u = (reference() & 0x7FFF) * 2 * kPi / 32767;
        const Sprite& piece = sprites[i];
        EXPECT_EQ(piece.texture, spark ? "spk" : "cnk");
        EXPECT_EQ(piece.frame_count, spark ? 18u : 16u);
        EXPECT_EQ(piece.lifetime, piece.frame_count * 80u);
        EXPECT_TRUE(piece.ballistic);
        EXPECT_EQ(piece.size, 3.85f);
        EXPECT_NEAR(piece.velocity.x, std::cos(u) * std::cos(t) * 300, 1e-2);
        EXPECT_NEAR(piece.velocity.y, std::sin(u) * std::cos(t) * 300, 1e-2);
        EXPECT_NEAR(piece.velocity.z, -std::sin(t) * 300, 1e-2);
    }
    EXPECT_EQ(effects_->Flashes().back().lifetime, 750u);
    EXPECT_EQ(Played().back(), "FLAK_EXPLOSION");

    struct Case {
        std::int32_t kind;
        std::int32_t cause;
        bool debris;
        const char* burst;
        std::size_t sparks;
    };
    const Case cases[] = {
        {6, 2, true, "x", 5},   // cause + 3
        {5, 2, false, "x", 0},  // no debris: no sparks, and the slower burst
        {6, -3, true, "x", 0},  // cause -3: none
        {5, -1, true, "flak", 2},
    };
    for (const Case& c : cases) {
        effects_->Reset();
        effects_->SpawnExplosion({0, 0, 50}, c.kind, c.cause, now_, {2, 4, 6}, c.debris);
        const std::vector<Sprite>& burst = effects_->Sprites();
        // The piece counts follow cause + 3, so kind 6 with cause 2 gives five pieces and kind 5
        // with cause −1 gives two. A count that comes out at zero or below gives no pieces.
        ASSERT_EQ(burst.size(), 1 + c.sparks) << c.kind << " " << c.cause;
        EXPECT_EQ(burst[0].texture, c.burst);
        for (std::size_t i = 1; i < burst.size(); ++i) {
            // Speed 15 s with s in 14.406 .. 20.58 (flak 20), plus 0.3 of the given velocity.
            const EffectVector own = burst[i].velocity - EffectVector{0.6f, 1.2f, 1.8f};
            const float speed = physics::Length(own);
            // Kind 5 pieces leave at a fixed 300. Other kinds fall between 216.09 and 308.7, which
            // is 15 × 14.406 to 15 × 20.58.
            if (c.kind == 5) {
                EXPECT_NEAR(speed, 300.0f, 0.05f);
            } else {
                EXPECT_GE(speed, 15 * 14.406f - 0.05f);
                EXPECT_LE(speed, 15 * 20.58f + 0.05f);
            }
        }
    }
}

TEST_F(EffectsSpawning, TheSpriteCapDropsTheOldest256) {
    // Each sprite's size is its index, so the sprites can be told apart. 2048 sprites fill the
    // list. Adding one more drops the oldest 256, leaving 2048 − 256 + 1 = 1793, with size 256 at
    // the front and the new −1 at the back.
    for (int i = 0; i < 2048; ++i) {
        effects_->AddSprite({}, "fire/1", static_cast<float>(i), now_, 1000, 0xFFFFFFFFu, false, {});
    }
    effects_->AddSprite({}, "fire/1", -1.0f, now_, 1000, 0xFFFFFFFFu, false, {});
    ASSERT_EQ(effects_->Sprites().size(), 1793u);
    EXPECT_EQ(effects_->Sprites().front().size, 256.0f);
    EXPECT_EQ(effects_->Sprites().back().size, -1.0f);
}

TEST_F(EffectsSpawning, ImpactsShowAHitSparkleOrARaisedMissPuff) {
    effects_->SpawnImpact({1, 2, 3}, true, now_, session_);
    effects_->SpawnImpact({1, 2, 3}, false, now_, session_);
    const std::vector<Sprite>& sprites = effects_->Sprites();
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0].texture, "Ht");
    // Only the product of frame count and frame duration is checked, so any split of the
    // animation's total time passes.
    EXPECT_EQ(sprites[0].frame_count * sprites[0].frame_duration, 11u * 45u);
    EXPECT_EQ(sprites[0].size, 4.84f);
    EXPECT_EQ(sprites[0].position, (EffectVector{1, 2, 3}));
    EXPECT_EQ(sprites[1].texture, "Ms");
    EXPECT_EQ(sprites[1].frame_count * sprites[1].frame_duration, 17u * 45u);
    EXPECT_EQ(sprites[1].size, 3.3f);
    // The miss puff sits 3 units above the impact point (z 3 → 6), while the hit sparkle stays
    // exactly at the point.
    EXPECT_EQ(sprites[1].position, (EffectVector{1, 2, 6}));
    EXPECT_FALSE(sprites[1].ballistic);
}

TEST_F(EffectsSpawning, SwitchingOffClearsWhatIsInFlightAndResetStopsEverySound) {
    effects_->SetActive(true);
    effects_->SpawnExplosion({0, 0, 0}, 0, 0, now_, {}, false);
    audio_->SetLoop(Effects::kServerLoopBase + 5, "FLAK_FLIGHT", true, AudioPosition{}, 1.0f);
    audio_->Play("CLICK_MINOR", AudioPosition{}, 1.0f);
    // Three kinds of sound are playing here: the explosion's one-shot, a loop keyed from
    // `kServerLoopBase`, and an interface sound played straight through the audio object.
    ASSERT_THAT(Playing(), testing::UnorderedElementsAre("TANK_EXPLOSION", "FLAK_FLIGHT", "CLICK_MINOR"));

    effects_->SetActive(false);
    EXPECT_FALSE(effects_->Active());
    EXPECT_TRUE(effects_->Sprites().empty());
    EXPECT_TRUE(effects_->Flashes().empty());
    EXPECT_EQ(effects_->Statistics().sprite_count, 0u);
    // The world's sounds stop; the interface's click plays on.
    EXPECT_THAT(Playing(), testing::ElementsAre("CLICK_MINOR"));

    effects_->SetActive(true);
    effects_->SpawnExplosion({0, 0, 0}, 8, 0, now_, {}, false);
    // `Reset()` goes further than switching off: it also leaves the object inactive and silences
    // the interface sound.
    effects_->Reset();
    EXPECT_FALSE(effects_->Active());
    EXPECT_TRUE(effects_->Sprites().empty());
    EXPECT_TRUE(Playing().empty());
    EXPECT_EQ(effects_->Statistics().explosions, 2u);  // counters other than the counts survive
}

TEST(FrameSpriteName, PadsTheFrameToThreeDigits) {
    EXPECT_EQ(FrameSpriteName("warp", 7), "warp007");
    // The frame number is padded with zeros to at least three digits. Longer numbers, like 1234,
    // are kept whole.
    EXPECT_EQ(FrameSpriteName("x", 18), "x018");
    EXPECT_EQ(FrameSpriteName("long", 1234), "long1234");
}

// --- Gun sounds need the server's weapon rows -------------------------------------------

server::protocol::SessionSettings GunSettings(std::int32_t refireMs) {
    // These are the minimal settings for gun sounds: gravity, and weapon slot 0 marked available
    // and counted in the raw mask.
    server::protocol::SessionSettings settings;
    settings.gravity = 160.0f;
    auto& gun = settings.weapon_slots[0];
    gun.bytes[server::protocol::kSlotAvailable] = 1;
    gun.bytes[server::protocol::kSlotInRawMask] = 1;
    // The slot's first integer is its repeat time in ms. The cases still expect a turret to repeat
    // every 80 ms and a tank never faster than 100 ms, whatever this row says.
    gun.integers[0] = refireMs;
    return settings;
}

TEST_F(EffectsSpawning, GunSoundsKeepTheirRepeatInterval) {
    // `PlayGunFire` reads the weapon rows from the session, so the connection must succeed first.
    ASSERT_TRUE(Connect(GunSettings(60)));
    struct Case {
        std::int32_t kind;
        std::vector<std::uint64_t> times;
        int sounds;
        const char* sound;
    };
    const Case cases[] = {
        // A gun turret every 80 ms.
        {30, {0, 50, 79, 80, 120, 159, 160}, 3, "GUN_FIRE"},
        // A tank whose row gives 60 ms: never faster than 100 ms.
        {0, {0, 60, 99, 100, 150, 199, 200}, 3, "GUN_FIRE"},
        {1, {0, 100, 150, 200}, 3, "SCOUT_GUN_FIRE"},
    };
    // Every case gets a new id from 41 upward, so no unit carries another case's repeat timing.
    std::int32_t id = 40;
    for (const Case& c : cases) {
        Entity& unit = Put(++id, c.kind, 1, {100, 100, 40});
        unit.status_value_1 = 0;
        const std::size_t before = Played().size();
        // For the turret, the sound plays at 0, 80 and 160. Times 50 and 79 are too soon after 0,
        // and 120 and 159 too soon after 80, which gives the three sounds expected.
        for (const std::uint64_t t : c.times) {
            effects_->PlayGunFire(session_, unit, {100, 100, 42}, now_ + t);
            output_->PlayOutAll();  // a finished sound, so that a play is a new voice
        }
        const std::vector<std::string> all = Played();
        // Only the sounds played since this case began are compared, because `Played()` keeps the
        // whole history of the test.
        const std::vector<std::string> played(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(played, std::vector<std::string>(static_cast<std::size_t>(c.sounds), c.sound)) << c.kind;
    }
}

}  // namespace
}  // namespace quarrix::client
