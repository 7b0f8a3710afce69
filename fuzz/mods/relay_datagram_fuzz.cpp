// Relay datagrams come from the network: whatever arrives parses into a
// message that is either invalid or holds values within their ranges, with
// or without the datagram key, and never reads past the datagram.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mods/relay/relay_protocol.h"

namespace {

using quarrix::client::relay::RelayKey;
using quarrix::client::relay::RelayMessage;

bool InRange(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

void Check(const RelayMessage& m) {
    if (!m.valid) return;
    if (m.session_id == 0) __builtin_trap();
    if (m.kind == 2 && (m.tick_rate < 1 || m.tick_rate > 120)) __builtin_trap();
    if (m.kind >= 12 && m.kind <= 14) {
        for (int i = 0; i < 3; ++i) {
            if (!InRange(m.input[static_cast<std::size_t>(i)], 0.1f, 5.0f)) __builtin_trap();
        }
        if (!InRange(m.input[3], 0.0f, 95.0f) || !InRange(m.lift_gravity_percent, 10.0f, 300.0f)) __builtin_trap();
    }
    if (!InRange(m.horizontal_coast[0], 0.5f, 20.0f) || !InRange(m.horizontal_smoothing, 0.0f, 95.0f)) {
        __builtin_trap();
    }
    for (const float cost : m.missile_fuel_costs) {
        if (!InRange(cost, 0.0f, 100.0f)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that a read past the end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    RelayKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x40 + 7 + i);
    Check(quarrix::client::relay::ParseRelayDatagram(bytes.data(), bytes.size(), nullptr));
    Check(quarrix::client::relay::ParseRelayDatagram(bytes.data(), bytes.size(), &key));
    return 0;
}
