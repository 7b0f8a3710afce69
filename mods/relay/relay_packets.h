#pragma once
// What the relay provider rewrites of the server's game packets before the
// connection sees them, as functions of their inputs.

#include <cstdint>
#include <vector>

#include "mods/mod_api.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"

namespace quarrix::client::relay {

// Opcode 3 again, every group renamed and every stream on mode 0
// (unreliable). Throws std::runtime_error "Unsupported stream mode" for an
// opcode above 3 on another mode.
std::vector<std::uint8_t> NormalizeStreamTable(const server::protocol::StreamTable& table);

// The session's movement tuning from the server's settings record over the
// host's defaults: the Tank's seven and the Scout's nine values, gravity,
// each vehicle's jet block (minimum jet, jet response, maximum fuel and its
// factor) and the four support-jet lists; no jump, jump fuel or fuel
// regeneration. Throws "Unsupported vehicle BEHAVIOR" when a vehicle's
// maximum velocity, fuel or altitude is not above 0, and "compatibility
// requires four support jets" for a list of another length.
ModMovementTuning BuildMovementTuning(const server::protocol::SessionSettings& settings,
                                      const ModMovementTuning& defaults, std::uint32_t stepMs);

}  // namespace quarrix::client::relay
