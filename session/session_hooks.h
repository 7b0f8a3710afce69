#pragma once
// What the mod host installs in the session: seven function objects, each may
// be empty (the session checks before calling), and the lifecycle events it
// is told about.

#include <array>
#include <cstdint>
#include <functional>

#include "base/control_state.h"
#include "net/protocol/state_messages.h"
#include "session/entity.h"

namespace quarrix::client {

enum SessionLifecycleEvent : std::uint32_t {
    kLifecycleConnect = 1,
    kLifecycleSessionEnd = 2,
    kLifecycleWorldUnloaded = 3,
    kLifecycleWorldLoaded = 4,
    kLifecycleOwnVehicleSpawned = 5,
    kLifecycleOwnVehicleLost = 6,
};

struct SessionHooks {
    // (event, session time)
    std::function<void(std::uint32_t, std::uint64_t)> lifecycle_event;
    // (now), every pump while connected
    std::function<void(std::uint64_t)> session_tick;
    // (now), every session tick while connected
    std::function<void(std::uint64_t)> per_mod_tick;
    // (the 22 control values, changeable; time)
    std::function<void(ControlState&, std::uint64_t)> action_filter;
    // (own entity, update, changed-group mask, owner-block flag) -> true when
    // the session mod takes the update over
    std::function<bool(const Entity&, const server::protocol::Update&, std::uint32_t, bool)> owner_update_filter;
    // Entity filters A and B: true when the entity may be shown (A) or
    // targeted (B). Other callers call them the visibility and target filters.
    std::function<bool(const Entity&)> entity_filter_a;
    std::function<bool(const Entity&)> entity_filter_b;
};

}  // namespace quarrix::client
