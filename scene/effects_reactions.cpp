// How the effects answer the game: the alerts of the watched unit and its
// screen tint.
#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/effects.h"
#include "scene/effects_support.h"

namespace quarrix::client {

namespace {

constexpr std::uint64_t kHealthWarningPause = 20000;  // ms
constexpr float kHealthWarningBelow = 0.2f;

bool IsHomingMissile(std::int32_t kind) {
    return kind == fx::kKindHunter || kind == fx::kKindPiercer || kind == fx::kKindThumper;
}

}  // namespace

void Effects::UpdateTint(GameSession& session, std::uint64_t now) {
    const assets::WorldAssets* world = session.Assets();
    const Entity* watched = session.World().Find(watched_unit_);
    ScreenTint::Fades fades;
    if (world != nullptr) {
        fades.hit_color = world->hit_fade_color;
        fades.hit_time_ms = static_cast<std::uint32_t>(std::max(world->hit_fade_time_ms, 0));
        fades.death_color = world->dead_fade_color;
        fades.death_time_ms = static_cast<std::uint32_t>(std::max(world->dead_fade_time_ms, 0));
    }
    const float* health = watched != nullptr && world != nullptr ? &watched->health : nullptr;
    screen_tint_.Update(now, health, fades);
}

void Effects::PlayAlerts(GameSession& session, std::uint64_t now) {
    if (session.OwnVehicleId() != watched_unit_) {
        watched_unit_ = session.OwnVehicleId();
        watched_health_ = 0.0f;
        FreeIncomingSlots();
        screen_tint_.PutAtRest();
        if (watched_unit_ != 0) PlayWorldSound("ENTER_GAME", fx::Unpositioned());
    }
    const Entity* watched = session.World().Find(watched_unit_);
    if (!active_ || watched == nullptr) return;
    if (watched->health < watched_health_ && watched->health < kHealthWarningBelow && now >= last_health_warning_ &&
        now - last_health_warning_ >= kHealthWarningPause) {
        PlayWorldSound("HEALTH_WARNING", fx::Unpositioned());
        last_health_warning_ = now;
    }
    watched_health_ = watched->health;
    UpdateIncomingWarning(session, *watched, now);
}

void Effects::UpdateIncomingWarning(GameSession& session, const Entity& watched, std::uint64_t now) {
    const auto homingOnWatched = [&watched](const Entity* missile) {
        return missile != nullptr && IsHomingMissile(missile->unit_kind) && missile->stack_value == watched.id &&
               fx::IsLive(*missile);
    };
    for (IncomingSlot& slot : incoming_) {
        if (slot.unit_id != -1 && !homingOnWatched(session.World().Find(slot.unit_id))) slot = IncomingSlot{};
    }

    const EffectVector here = UnitPose(session, watched, now).position;
    const Entity* nearest = nullptr;
    float distance = std::numeric_limits<float>::infinity();
    for (const auto& [id, entity] : session.World().Entities()) {
        if (!homingOnWatched(&entity)) continue;
        const float d = fx::Distance(UnitPose(session, entity, now).position, here);
        if (nearest == nullptr || d < distance) {
            nearest = &entity;
            distance = d;
        }
    }
    if (nearest == nullptr) return;

    auto slot = std::find_if(incoming_.begin(), incoming_.end(),
                             [&](const IncomingSlot& s) { return s.unit_id == nearest->id; });
    if (slot == incoming_.end()) {
        slot = std::find_if(incoming_.begin(), incoming_.end(), [](const IncomingSlot& s) { return s.unit_id == -1; });
        if (slot == incoming_.end()) {
            slot =
                std::max_element(incoming_.begin(), incoming_.end(),
                                 [](const IncomingSlot& a, const IncomingSlot& b) { return a.distance < b.distance; });
        }
        *slot = IncomingSlot{nearest->id, distance, 0};
    }
    slot->distance = distance;
    // The beeps quicken from about 1.6 s to 0.4 s as the missile closes in.
    const auto interval = std::max<std::uint64_t>(
        400, static_cast<std::uint64_t>(std::floor(std::min(distance, 2500.0f) * 1200.0f / 1900.0f)));
    if (now < slot->last_beep || now - slot->last_beep < interval) return;
    slot->last_beep = now;

    const EffectPose watchedPose = UnitPose(session, watched, now);
    const EffectVector missile = UnitPose(session, *nearest, now).position;
    const EffectVector point = watchedPose.position + (missile - watchedPose.position) * 0.04f;
    const EffectVector offset = fx::Rotation(watchedPose.orientation).Inverse(point - watchedPose.position);
    const float pitch = 1.0f + 0.6f * (833.3333f - distance) / 1666.6666f;
    audio_->PlayAttached("INCOMING", watched.id, fx::ToVector(offset), fx::ToVector(point), pitch);
}

}  // namespace quarrix::client
