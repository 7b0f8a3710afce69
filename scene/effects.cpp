/*
 * Spawns the short-lived effects of game events and holds the object's lifecycle state. Explosions
 * and impacts pick a sound, add a light flash and push sprites through AddSprite or
 * AddAnimatedSprite into sprites_, which DrawSprites later ages, moves and draws. Gun fire is
 * rate-limited per unit through last_gun_sound_. ClearTransient empties everything tied to the
 * moment: SetActive calls it when effects turn off, and Reset also drops the trace world and warps
 * and stops all audio. Settings and UnitPose are the shared helpers through which the other effect
 * code reads the session.
 */
#include "scene/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/asset_file.h"
#include "physics/weapon_launch.h"
#include "physics/world.h"
#include "scene/effects_support.h"
#include "session/prediction.h"

namespace quarrix::client {

namespace {

// Each fireball sprite turns about the vertical by this angle from the previous one; together with
// the evenly stepped height h in SpawnExplosion, this spreads the directions over a sphere without
// lining them up.
constexpr float kGoldenAngle = 2.3999631f;
// These map 15-bit draws onto angles for the debris sparks: a draw of 0 gives elevation -pi/2 and
// heading 0, and a draw of 32767 gives elevation 0 and heading 2 pi.
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTwoPi = 6.283185307179586;

// Picks the explosion sound by unit kind. Thumper blasts use their own sound only when cause is 1,
// and any kind not listed falls back to the generic sound.
std::string_view ExplosionSound(std::int32_t kind, std::int32_t cause) {
    switch (kind) {
        case fx::kKindTank:
            return "TANK_EXPLOSION";
        case fx::kKindFlak:
            return "FLAK_EXPLOSION";
        case fx::kKindPulse:
            return "PULSE_EXPLOSION";
        case fx::kKindHunter:
            return "MISSILE_EXPLOSION";
        case fx::kKindPiercer:
            return "PIERCER_EXPLOSION";
        case fx::kKindThumper:
            return cause == 1 ? "THUMPER_EXPLOSION" : "GENERIC_EXPLOSION";
        case 14:
            return "ORBITAL_BOMB_EXPLOSION";
        case fx::kKindSpaceship:
            return "SPACESHIP_EXPLOSION";
        case 25:
        case 26:
        case 27:
        case 29:
            return "UNIT_EXPLOSION";
        default:
            return "GENERIC_EXPLOSION";
    }
}

}  // namespace

// %03u pads with zeros to three digits and writes more digits when needed, so 1234 gives "1234".
// Sixteen bytes hold any 32-bit value plus the terminator.
std::string FrameSpriteName(std::string_view name, std::uint32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u", n);
    return std::string(name) + digits;
}

// Members initialise in declaration order, so bitmap_archive_ is built before data_folder_ takes
// the moved path and must use the parameter. palette_ comes after data_folder_, so it can read
// through the member.
Effects::Effects(ge::renderer::Backend* backend, Audio* audio, std::filesystem::path dataFolder)
    : backend_(backend),
      audio_(audio),
      bitmap_archive_(dataFolder / "bitmaps" / "base.zip"),
      data_folder_(std::move(dataFolder)),
      palette_(assets::ParsePalette(assets::ReadAssetFile(data_folder_ / "palette0"))) {}

// Every handle in textures_ came from Texture, so this returns every backend texture the object
// created; the borrowed backend is still in use here.
Effects::~Effects() {
    for (const auto& [name, handle] : textures_) backend_->ReleaseTexture(handle);
}

// Prefers the live connection's decoded settings. Only when those are empty and a replay is
// playing does it fall back to replay_settings_; otherwise callers get null and must skip
// settings-dependent effects.
const server::protocol::SessionSettings* Effects::Settings(const GameSession& session) const {
    const auto& settings = session.ConnectionOf().GetDecoder().Settings();
    if (settings) return &*settings;
    return session.ReplayPlayback() && replay_settings_ ? &*replay_settings_ : nullptr;
}

// Puts the beam animation back to frame 1 with countdown 50, the member defaults, so a later
// activation starts like a fresh object. Textures, caches, warps and the trace world stay.
void Effects::ClearTransient() {
    debris_.clear();
    sprites_.clear();
    flashes_.clear();
    delayed_sounds_.clear();
    next_shot_.clear();
    last_gun_sound_.clear();
    firing_units_.clear();
    contrail_points_.clear();
    active_loops_.clear();
    beams_.clear();
    beam_clock_ = 0;
    beam_clock_set_ = false;
    beam_frame_ = 1;
    beam_frame_countdown_ = 50;
    screen_tint_.PutAtRest();
    last_powerdown_.reset();
    last_touchdown_.reset();
    watched_unit_ = 0;
    watched_health_ = 0.0f;
    last_health_warning_ = 0;
    FreeIncomingSlots();
    // Only the sprite count is zeroed; the other counters keep accumulating across clears.
    statistics_.sprite_count = 0;
}

// A default IncomingSlot has unit_id -1, which marks the slot free.
void Effects::FreeIncomingSlots() {
    incoming_.fill(IncomingSlot{});
}

// Turning on only sets the flag. Turning off from on clears transient effects and silences world
// sounds. A repeated call with the current value does nothing.
void Effects::SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active) return;
    ClearTransient();
    audio_->StopWorldSounds();
}

// Unlike SetActive(false), this also drops the trace world and its key, so the next trace must
// build a new one. It calls StopAll rather than StopWorldSounds.
void Effects::Reset() {
    ClearTransient();
    trace_world_.reset();
    trace_world_key_.reset();
    warp_clouds_.clear();
    warp_flashes_.clear();
    active_ = false;
    statistics_.warp_clouds = 0;
    audio_->StopAll();
}

// --- Spawning ------------------------------------------------------------------

void Effects::SpawnExplosion(const EffectVector& position, std::int32_t kind, std::int32_t cause, std::uint64_t now,
                             const EffectVector& velocity, bool withDebris) {
    ++statistics_.explosions;
    PlayWorldSound(ExplosionSound(kind, cause), fx::At(position));
    const bool flakWithDebris = kind == fx::kKindFlak && withDebris;
    // Flak with debris gets a shorter light flash: 750 ms against 970 ms for every other
    // explosion.
    flashes_.push_back({position, now, flakWithDebris ? 750u : 970u});

    // Every kind except flak and pulse takes this branch. It adds a growing white flash and a
    // spread of fire sprites, then returns before the animated blast and sparks below.
    if (kind != fx::kKindFlak && kind != fx::kKindPulse) {
        AddSprite(position, "lightwhite006", 17.6f, now, 1700, 0xFFFFC18Au, true, {});
        // The cause counts the fireball's size; as an unsigned count a cause
        // of -1 gives none.
        const std::uint32_t count =
            kind == fx::kKindTank ? 12u : std::min(3u * (static_cast<std::uint32_t>(cause) + 1u), 24u);
        // Tanks always get 12 fire sprites. Other kinds get 3 per cause step, capped at 24, so
        // cause 2 gives 9 and cause 7 or more gives 24.
        for (std::uint32_t i = 0; i < count; ++i) {
            // h steps evenly from just below 1 to just above -1 (count 4 gives 0.75, 0.25, -0.25,
            // -0.75), and r is the matching ring radius. Each sprite therefore flies at speed 14
            // toward a point on the unit sphere.
            const float h = 1.0f - (static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(count);
            const float r = std::sqrt(std::max(0.0f, 1.0f - h * h));
            const float a = static_cast<float>(i) * kGoldenAngle;
            const EffectVector fly{14.0f * r * std::cos(a), 14.0f * r * std::sin(a), 14.0f * h};
            // Spaceships get far larger fire sprites. Each sprite lives 31 ms longer than the one
            // before, so 12 sprites have lifetimes from 700 to 1041 ms.
            AddSprite(position, "fire/1", kind == fx::kKindSpaceship ? 32.0f : 3.0f, now, 700 + 31ull * i, 0xFFFFC297u,
                      true, fly);
        }
        return;
    }

    // Flak and pulse instead get a frame animation: flak with debris plays 15 frames of 50 ms, and
    // anything else plays 18 frames of 80 ms.
    if (flakWithDebris) {
        AddAnimatedSprite(position, "flak", 15, 50, 17.6f, now, {}, false);
    } else {
        AddAnimatedSprite(position, "x", 18, 80, 17.6f, now, {}, false);
    }
    // Sparks need withDebris. Their count is cause + 3, so cause 0 gives 3 sparks and a cause of
    // -3 or lower gives none.
    if (!withDebris || cause == -3) return;
    const std::int64_t sparks = static_cast<std::int64_t>(cause) + 3;
    for (std::int64_t i = 0; i < sparks; ++i) {
        // Each spark draws, in this order, a coin flip for its sprite set, then elevation, heading
        // and (unless fixed) speed factor. Reordering the draws changes every effect produced from
        // a given seed.
        const bool spark = (random_() & 1u) != 0;
        const double t = fx::Draw15(random_) * kHalfPi / 32767.0 - kHalfPi;
        const double u = fx::Draw15(random_) * kTwoPi / 32767.0;
        // Flak with debris uses a fixed factor of 20. Otherwise the factor is drawn between 14.406
        // and 20.58, and the speed is 15 times the factor.
        const double s = flakWithDebris ? 20.0 : fx::Draw15(random_) * 6.174 / 32767.0 + 14.406;
        const double speed = 15.0 * s;
        // The direction points along heading u, tilted by elevation t. Because t never exceeds 0,
        // the -sin(t) term keeps the z part non-negative, so sparks start level or upward. Each
        // spark also carries 30 percent of the exploding unit's velocity.
        const EffectVector fly{static_cast<float>(std::cos(u) * std::cos(t) * speed + 0.3 * velocity.x),
                               static_cast<float>(std::sin(u) * std::cos(t) * speed + 0.3 * velocity.y),
                               static_cast<float>(-std::sin(t) * speed + 0.3 * velocity.z)};
        AddAnimatedSprite(position, spark ? "spk" : "cnk", spark ? 18 : 16, 80, 3.85f, now, fly, true);
    }
}

// Misses are lifted 3 units above the point. Hits are drawn where they land, except that in the
// cockpit view a hit within 1.2 owner sizes of the predicted own vehicle is dropped.
void Effects::SpawnImpact(const EffectVector& position, bool hit, std::uint64_t now, GameSession& session) {
    if (hit && first_person_) {
        // A hit on the own vehicle would cover the cockpit view.
        const Prediction* prediction = session.GetPrediction();
        if (prediction != nullptr && prediction->OwnerBody()) {
            const physics::BodyState own = prediction->OwnerPresentation(now);
            if (fx::Distance(position, own.position) < 1.2f * prediction->OwnerSize()) return;
        }
    }
    if (hit) {
        AddAnimatedSprite(position, "Ht", 11, 45, 4.84f, now, {}, false);
    } else {
        AddAnimatedSprite(position + EffectVector{0.0f, 0.0f, 3.0f}, "Ms", 17, 45, 3.3f, now, {}, false);
    }
}

// This is the minimum gap between one unit's gun sounds. It is 80 ms for gun turrets; otherwise it
// is the refire integer of slot 0 in the unit's weapon set, never below 100 ms. It stays 100
// without settings or when the set lies outside 0-3.
void Effects::PlayGunFire(GameSession& session, const Entity& entity, const EffectVector& muzzle, std::uint64_t now) {
    std::uint64_t interval = 100;
    if (entity.unit_kind == fx::kKindGunTurret) {
        interval = 80;
    } else if (const server::protocol::SessionSettings* settings = Settings(session)) {
        // The own vehicle's weapon set comes from the gauges; every other unit's comes from its
        // status_value_1.
        const std::int64_t set = entity.id == session.OwnVehicleId()
                                     ? static_cast<std::int64_t>(session.Gauges().weapon_set)
                                     : static_cast<std::int64_t>(entity.status_value_1);
        if (set >= 0 && set <= 3) {
            const std::int32_t refire = settings->Slot(static_cast<std::uint32_t>(set), 0).integers[0];
            interval = static_cast<std::uint64_t>(std::max<std::int64_t>(refire, 100));
        }
    }
    const auto last = last_gun_sound_.find(entity.id);
    // The sound is skipped while the gap has not passed. If the clock went backwards (now before
    // the stored time), the sound plays and the gap restarts.
    if (last != last_gun_sound_.end() && now >= last->second && now - last->second < interval) return;
    last_gun_sound_[entity.id] = now;
    // The unit id is the key handed to the audio engine's restartable play. Scouts have their own
    // gun sound.
    audio_->PlayRestartable(entity.id, entity.unit_kind == fx::kKindScout ? "SCOUT_GUN_FIRE" : "GUN_FIRE",
                            fx::ToVector(muzzle));
}

void Effects::AddSprite(const EffectVector& position, std::string_view texture, float size, std::uint64_t now,
                        std::uint64_t lifetime, std::uint32_t color, bool grow, const EffectVector& velocity) {
    // At the cap, the 256 oldest sprites go in one step, so the list is not trimmed on every add.
    // Sprites are pushed in spawn order, so the front holds the oldest.
    if (sprites_.size() >= kMaxSprites) {
        sprites_.erase(sprites_.begin(), sprites_.begin() + kSpritesDroppedAtLimit);
    }
    Sprite sprite;
    sprite.position = position;
    sprite.velocity = velocity;
    sprite.texture = std::string(texture);
    sprite.size = size;
    sprite.start = now;
    sprite.lifetime = lifetime;
    sprite.color = color;
    sprite.grow = grow;
    sprites_.push_back(std::move(sprite));
}

void Effects::AddAnimatedSprite(const EffectVector& position, std::string_view texture, std::uint32_t frameCount,
                                std::uint32_t frameDuration, float size, std::uint64_t now,
                                const EffectVector& velocity, bool ballistic) {
    // An animated sprite lives exactly frameCount * frameDuration ms (18 frames of 80 ms is 1440
    // ms), with an opaque white tint and no growth. The product is taken in 64 bits.
    AddSprite(position, texture, size, now, std::uint64_t{frameCount} * frameDuration, 0xFFFFFFFFu, false, velocity);
    // AddSprite has just pushed this sprite at the back, even after trimming. The reference stays
    // valid only until the next add.
    Sprite& sprite = sprites_.back();
    sprite.frame_count = frameCount;
    sprite.frame_duration = frameDuration;
    sprite.ballistic = ballistic;
    // last_update starts at spawn time, so the first ballistic step integrates from here.
    sprite.last_update = now;
}

// --- Unit geometry ----------------------------------------------------------------

EffectVector Effects::MuzzleOffset(GameSession& session, const Entity& entity) const {
    // Vehicles take their muzzle from the physics weapon table by kind and definition team; every
    // other unit uses its shape's "gun" point.
    if (fx::IsVehicle(entity.unit_kind)) return physics::MuzzleOffset(entity.unit_kind, entity.definition_team);
    return fx::FromArray(session.ShapePoint(entity, "gun"));
}

// Rotates the local muzzle by the entity's stored orientation, not by the predicted or
// interpolated pose that UnitPose gives.
EffectVector Effects::MuzzlePosition(GameSession& session, const Entity& entity) const {
    return fx::FromArray(entity.position) +
           fx::Rotation(fx::FromArray(entity.orientation)) * MuzzleOffset(session, entity);
}

// Only the own vehicle with a live prediction body uses the predicted presentation. Every other
// case, including the own vehicle without prediction, is interpolated at the session's render
// time, and now is unused on that path.
EffectPose Effects::UnitPose(const GameSession& session, const Entity& entity, std::uint64_t now) const {
    const Prediction* prediction = session.GetPrediction();
    if (entity.id == session.OwnVehicleId() && prediction != nullptr && prediction->OwnerBody()) {
        const physics::BodyState own = prediction->OwnerPresentation(now);
        return {own.position, own.euler};
    }
    const double renderTime = session.RenderTime();
    return {fx::FromArray(entity.PositionAt(renderTime)), fx::FromArray(entity.OrientationAt(renderTime))};
}

void Effects::PlayWorldSound(std::string_view name, const AudioPosition& position) {
    audio_->PlayWorld(name, position, 1.0f, 1.0f);
}

// Due sounds are played and removed in PlayQueuedSounds during the draw pass.
void Effects::QueueSound(SoundId sound, const AudioPosition& position, std::uint64_t due) {
    delayed_sounds_.push_back({sound, position, due});
}

}  // namespace quarrix::client
