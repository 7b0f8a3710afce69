// The session's side of the prediction: tuning and vehicle parameters from the
// mod host, the mod's owner policy, and the map editor's terrain edits.
#include <stdexcept>

#include "base/protected_text.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kParametersNotNowText = 410;
constexpr std::uint32_t kOwnerPolicyNotNowText = 411;

}  // namespace

const Entity* GameSession::OwnEntity() const {
    return own_vehicle_id_ == 0 ? nullptr : world_state_.Find(own_vehicle_id_);
}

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

void GameSession::OnTerrainEdited(bool rebuild) {
    if (!world_assets_) return;
    if (prediction_ && rebuild) prediction_->RebuildTerrain(world_assets_->land);
    ++terrain_revision_;
}

}  // namespace quarrix::client
