#pragma once
// The shield placement preview the server sends with Live map snapshots
// while the local player carries shield cargo: where the carried shield
// would stand and whether it could. The map editor's Live step writes it;
// the game screen draws it for 600 ms after its receipt and the HUD names
// the reason when it is not valid.

#include <cstdint>
#include <string>

namespace quarrix::client {

struct ShieldGhost {
    std::int32_t vehicle_id = 0;
    std::uint8_t valid = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float rotation_x = 0.0f;
    float rotation_y = 0.0f;
    float rotation_z = 0.0f;
    std::string reason;
    std::uint64_t received_ms = 0;  // the caller's clock

    bool operator==(const ShieldGhost&) const = default;
};

}  // namespace quarrix::client
