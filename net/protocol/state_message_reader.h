#pragma once
// Readers of the settings record, entity updates and the own-vehicle spawn.
// Updates and spawns are read against the decoder's quantiser table and last
// settings record; weapon data before any settings record throws DecodeError.
// Like the ordinary readers they leave the tail check and any change of
// decoder state to Decoder::Decode.

#include <cstdint>
#include <optional>

#include "net/protocol/bit_reader.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/state_messages.h"

namespace quarrix::server::protocol {

SessionSettings ReadSessionSettings(BitReader& reader);

OwnVehicleBlock ReadOwnVehicleBlock(BitReader& reader, const QuantizerTable& quantizers,
                                    const std::optional<SessionSettings>& settings);
EntityRecord ReadEntityRecord(BitReader& reader, const QuantizerTable& quantizers,
                              const std::optional<SessionSettings>& settings);

// Opcode 14 (short) or 15 (with a leading value).
Update ReadUpdate(BitReader& reader, std::uint8_t opcode, const QuantizerTable& quantizers,
                  const std::optional<SessionSettings>& settings);
OwnSpawn ReadOwnSpawn(BitReader& reader, const QuantizerTable& quantizers,
                      const std::optional<SessionSettings>& settings);

}  // namespace quarrix::server::protocol
