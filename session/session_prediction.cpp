// The session's side of the prediction: the frame's tick, tuning and vehicle
// parameters from the mod host, the mod's owner policy, and the map editor's
// terrain edits.
#include <stdexcept>

#include "base/frame_profiler.h"
#include "base/protected_text.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

// Connects the session's world and connection state to the owner-vehicle prediction. Tick advances
// the replica entities on every call. Only while a prediction exists and the connection is Ready
// does it push the owner's carry flag and the entity table into the prediction, advance it and
// queue any resulting impact sound; the mod tick hook runs last. The tuning setters and
// ApplyVehicleParameters pass changes on to the prediction, and ApplyVehicleParameters builds the
// prediction when there is none. ApplyOwnerPolicy writes mod-supplied gauges into both the
// prediction and the own entity.
constexpr std::uint32_t kParametersNotNowText = 410;
constexpr std::uint32_t kOwnerPolicyNotNowText = 411;
// An uplink record in this state names its last carrier, who no longer carries it.
constexpr std::uint32_t kUplinkStateDropped = 3;

// The server's impact-sound row of the owner's vehicle class (a bomber
// counts as a tank) once the settings arrived, else the built-in row.
ImpactSoundParams ImpactSoundRowFor(const server::protocol::Decoder& decoder, std::int32_t unitKind) {
    // Only rows 0 and 1 are read. Any other row, or settings that have not arrived, returns the
    // default-constructed params.
    const std::int32_t row = unitKind == 3 ? 0 : unitKind;
    ImpactSoundParams params;
    if (!decoder.HasSettings() || (row != 0 && row != 1)) return params;
    const server::protocol::ImpactSoundRow& sounds = decoder.Settings()->impact_sounds[static_cast<std::size_t>(row)];
    params.hard_threshold = sounds.hard_threshold;
    params.minimum_change = sounds.minimum_change;
    params.hard_cooldown_ms = sounds.hard_cooldown_ms;
    params.light_cooldown_ms = sounds.light_cooldown_ms;
    return params;
}

}  // namespace

// Null when there is no own vehicle or its id is not in the world table.
const Entity* GameSession::OwnEntity() const {
    return own_vehicle_id_ == 0 ? nullptr : world_state_.Find(own_vehicle_id_);
}

void GameSession::Tick(std::uint64_t timeMs) {
    session_time_ = timeMs;
    {
        const ProfileScope replicas(CpuZone::kReplicaAdvance);
        world_state_.AdvanceReplicas(timeMs, own_vehicle_id_);
    }
    // The carry flag and the entities are pushed before Advance, so the step runs against this
    // frame's world.
    if (prediction_ && connection_->GetState() == net::ConnectionState::Ready) {
        ProfileScope zone(CpuZone::kPredictionSync);
        prediction_->SetOwnerCarries(OwnerCarries());
        prediction_->SetEntities(world_state_.Entities());
        zone.Switch(CpuZone::kPredictionAdvance);
        prediction_->Advance(timeMs, dock_state_.docked);
        const Entity* own = OwnEntity();
        // With no own entity, row 0 is used. The time is truncated to 32 bits for the sound query.
        const ImpactSoundParams params = ImpactSoundRowFor(connection_->GetDecoder(), own ? own->unit_kind : 0);
        if (auto sound = prediction_->NextImpactSound(params, static_cast<std::uint32_t>(timeMs))) {
            impact_sounds_.push_back(*sound);
        }
    }
    if (connected_ && hooks_.per_mod_tick) {
        const ProfileScope extension(CpuZone::kSimulationExtension);
        hooks_.per_mod_tick(timeMs);
    }
}

// The owner carries when cargo is recorded as carried for its player id, or when its team's uplink
// record names the own vehicle as carrier in any state other than dropped. A negative team, or one
// past the end of uplinks_, counts as not carrying.
bool GameSession::OwnerCarries() const {
    const auto cargo = cargo_.find(static_cast<std::uint32_t>(own_player_id_));
    if (cargo != cargo_.end() && cargo->second.carrying) return true;
    const Entity* own = OwnEntity();
    if (own == nullptr || own->team < 0 || own->team >= static_cast<std::int32_t>(uplinks_.size())) return false;
    const UplinkRecord& uplink = uplinks_[static_cast<std::size_t>(own->team)];
    return uplink[1] == static_cast<std::uint32_t>(own_vehicle_id_) && uplink[2] != kUplinkStateDropped;
}

// Equal tuning returns early so the prediction is not retuned. Both tunings are always passed
// together, so either setter refreshes the pair.
void GameSession::SetBomberTuning(const BomberTuning& tuning) {
    if (tuning == bomber_tuning_) return;
    bomber_tuning_ = tuning;
    if (prediction_) prediction_->SetTuning(bomber_tuning_, coast_tuning_, OwnEntity());
}

void GameSession::SetCoastTuning(const CoastTuning& tuning) {
    if (tuning == coast_tuning_) return;
    coast_tuning_ = tuning;
    if (prediction_) prediction_->SetTuning(bomber_tuning_, coast_tuning_, OwnEntity());
}

// Allowed only while the connection awaits mod readiness, or later while a mod world is already
// active and the connection is Ready; anything else throws logic_error. Once a call is accepted
// the mod world stays active, so later updates pass the second test. MarkModSessionReady runs
// after the prediction has been updated or built.
void GameSession::ApplyVehicleParameters(const net::PhysicsSessionRecord& record) {
    const bool allowed = connection_->AwaitingModReadiness() ||
                         (mod_world_active_ && connection_->GetState() == net::ConnectionState::Ready);
    if (!allowed) throw std::logic_error(ProtectedTextString(kParametersNotNowText));
    physics_record_ = record;
    mod_world_active_ = true;
    if (prediction_) {
        prediction_->PushVehicleParameters(record, OwnEntity());
    } else {
        BuildPrediction();
    }
    connection_->MarkModSessionReady();
}

// Needs an active mod world, a prediction and an own entity. Each optional field present in the
// policy is copied into both the session-side state and the own entity, and fields that are absent
// leave both untouched. dock_target is copied only when docked is given.
void GameSession::ApplyOwnerPolicy(const OwnerPolicy& policy) {
    if (!mod_world_active_ || !prediction_ || OwnEntity() == nullptr) {
        throw std::logic_error(ProtectedTextString(kOwnerPolicyNotNowText));
    }
    prediction_->ApplyOwnerPolicy(policy);
    Entity& own = world_state_.Entities().at(own_vehicle_id_);
    if (policy.energy) {
        owner_gauges_.energy = *policy.energy;
        own.energy = *policy.energy;
    }
    if (policy.health) {
        owner_gauges_.health = *policy.health;
        own.health = *policy.health;
    }
    if (policy.docked) {
        dock_state_.docked = *policy.docked;
        dock_state_.support_id = policy.dock_target;
        own.docked = *policy.docked;
    }
}

// rebuild only decides whether the prediction reloads the terrain. The revision goes up on every
// call that has world assets and not at all without them.
void GameSession::OnTerrainEdited(bool rebuild) {
    if (!world_assets_) return;
    if (prediction_ && rebuild) prediction_->RebuildTerrain(world_assets_->land);
    ++terrain_revision_;
}

}  // namespace quarrix::client
