#pragma once
// Turns each complete game packet from the server (or from a recording) into a
// Packet. The decoder keeps the state that later messages are read against:
// the quantiser table, the last game settings and the world grid size. One
// decoder per connection attempt or recording; not shared between threads.

#include <cstdint>
#include <optional>
#include <span>

#include "net/protocol/packet.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/state_messages.h"

namespace quarrix::server::protocol {

class Decoder {
public:
    // The default quantiser table, no settings, a 6 × 6 grid. Assigning a fresh
    // decoder resets one.
    Decoder();

    // Decodes one packet, opcode byte first. Opcodes without a reader come back
    // as RawMessage. Malformed input throws DecodeError and leaves the decoder
    // exactly as it was; state follows a message only once all of it has been
    // read and checked.
    Packet Decode(std::span<const std::uint8_t> packet);

    const QuantizerTable& Quantizers() const { return quantizers_; }
    const std::optional<SessionSettings>& Settings() const { return settings_; }
    bool HasSettings() const { return settings_.has_value(); }
    std::uint32_t GridWidth() const { return gridWidth_; }
    std::uint32_t GridHeight() const { return gridHeight_; }

    // Whether the last settings make the slot exist for the weapon set. A set
    // above 3 or a slot above 12, or no settings yet, throws DecodeError.
    bool IsWeaponSlotEnabled(std::uint32_t set, std::uint32_t slot) const;

private:
    QuantizerTable quantizers_;
    std::optional<SessionSettings> settings_;
    std::uint32_t gridWidth_ = 6;
    std::uint32_t gridHeight_ = 6;
};

}  // namespace quarrix::server::protocol
