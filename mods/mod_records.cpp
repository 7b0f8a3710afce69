// The records the host hands to mods, built from the session as it is now.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "mods/mod_host_impl.h"
#include "physics/vector_math.h"
#include "session/game_session.h"

namespace quarrix::client {
namespace {

// The text cut to the field's length minus one; the rest stays zero.
template <std::size_t N>
void CopyField(char (&field)[N], std::string_view text) {
    // N - 1 leaves room for the terminating NUL. A 20-byte text copied into a 16-byte field copies
    // 15 bytes, and field[15] stays 0 only because every caller zero-initializes the record first.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
}

void CopyVector(float (&out)[3], const Vec3& value) {
    std::copy(value.begin(), value.end(), out);
}

void CopyVector(float (&out)[3], const physics::Vec3& value) {
    out[0] = value.x;
    out[1] = value.y;
    out[2] = value.z;
}

}  // namespace

ModSessionInfo ModHost::Impl::SessionInfo() const {
    const net::Connection& connection = session.ConnectionOf();
    ModSessionInfo info{};
    info.size = sizeof(ModSessionInfo);
    info.connectionState = static_cast<std::uint32_t>(connection.GetState());
    info.sessionToken = sessionToken;
    info.hostTime = hostTime;
    info.worldEvents = worldEvents;
    info.vehicleEvents = vehicleEvents;
    info.playerId = static_cast<std::uint32_t>(session.OwnPlayerId());
    info.vehicleId = static_cast<std::uint32_t>(session.OwnVehicleId());
    // OwnTeam is clamped at 0, so a negative team reaches the mod as 0.
    info.team = static_cast<std::uint32_t>(std::max(session.OwnTeam(), 0));
    info.serverPort = connection.Settings().port;
    info.udpPort = connection.Statistics().udp_destination;
    CopyField(info.serverHost, connection.Settings().host);
    CopyField(info.peerAddress, connection.PeerAddress());
    CopyField(info.mapName, session.MapName());
    return info;
}

ModVehicleState ModHost::Impl::VehicleState(const Entity* updated) const {
    ModVehicleState state{};
    state.size = sizeof(ModVehicleState);
    state.worldEvents = worldEvents;
    state.vehicleEvents = vehicleEvents;
    state.vehicleId = static_cast<std::uint32_t>(session.OwnVehicleId());
    state.sessionToken = sessionToken;
    const Prediction* prediction = session.GetPrediction();
    // An entity that has just been updated takes precedence. Otherwise the own vehicle is looked
    // up by id, and own stays null when the world does not hold it.
    const Entity* own = updated != nullptr ? updated : session.World().Find(session.OwnVehicleId());
    const std::optional<physics::BodyState> body = prediction != nullptr ? prediction->OwnerBody() : std::nullopt;
    physics::Vec3 orientation;
    if (own != nullptr) {
        state.unitKind = static_cast<std::uint32_t>(own->unit_kind);
        state.team = static_cast<std::uint32_t>(own->team);
        std::copy(own->quantities.begin(), own->quantities.end(), state.quantities);
    }
    // The predicted body supplies the pose only when no update is being reported. With an update,
    // the entity's own pose is used even when a body exists, so the record matches the state that
    // was just applied.
    if (updated == nullptr && body) {
        CopyVector(state.position, body->position);
        CopyVector(state.velocity, body->velocity);
        CopyVector(state.orientation, body->euler);
        CopyVector(state.spin, body->spin);
        orientation = body->euler;
    } else if (own != nullptr) {
        CopyVector(state.position, own->position);
        CopyVector(state.velocity, own->velocity);
        CopyVector(state.orientation, own->orientation);
        CopyVector(state.spin, own->spin);
        orientation = {own->orientation[0], own->orientation[1], own->orientation[2]};
    }
    // Forward is the unit x axis rotated by whichever orientation was chosen above. When neither a
    // body nor an entity is present, it comes from the default-constructed orientation.
    CopyVector(state.forward, physics::EulerToMatrix(orientation).Transform({1.0f, 0.0f, 0.0f}));
    if (updated != nullptr) {
        state.health = updated->health;
        state.energy = updated->energy;
    } else {
        state.health = session.Gauges().health;
        // The prediction's fuel fraction is used only when the prediction also has an owner body.
        // Otherwise energy comes from the session gauges, as health always does without an update.
        state.energy = prediction != nullptr && body ? prediction->OwnerFuelFraction() : session.Gauges().energy;
    }
    if (prediction != nullptr) {
        state.predictionTick = prediction->PredictionTick();
        state.radius = prediction->OwnerSize();
        // Without an owner body, asleep is 0; without a prediction, the tick, radius and asleep
        // fields keep their zeroed values.
        state.asleep = body && body->asleep ? 1 : 0;
    }
    state.docked = session.Dock().docked ? 1 : 0;
    state.dockTarget = static_cast<std::uint32_t>(session.Dock().support_id);
    state.targetId = targetId;
    // These are the actions last recorded in lastActions, not the ones being built this frame.
    std::copy(lastActions.begin(), lastActions.end(), state.actions);
    // Without loaded world assets, both map extents stay 0.
    if (const assets::WorldAssets* world = session.Assets()) {
        state.mapExtentX = world->land.extent_x;
        state.mapExtentZ = world->land.extent_z;
    }
    return state;
}

ModEntityRecord ModHost::Impl::EntityRecord(const Entity& entity) const {
    ModEntityRecord record{};
    record.size = sizeof(ModEntityRecord);
    record.worldEvents = worldEvents;
    record.entityId = static_cast<std::uint32_t>(entity.id);
    record.unitKind = static_cast<std::uint32_t>(entity.unit_kind);
    record.team = static_cast<std::uint32_t>(entity.team);
    record.entityFlags = entity.written_mask;  // bit 1: present
    CopyVector(record.position, entity.position);
    CopyVector(record.velocity, entity.velocity);
    CopyVector(record.orientation, entity.orientation);
    record.health = entity.health;
    record.energy = entity.energy;
    record.entityWord = static_cast<std::uint32_t>(entity.stack_value);
    return record;
}

}  // namespace quarrix::client
