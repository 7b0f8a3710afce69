#pragma once
// Encoders of the client's game messages. Each checks its arguments before
// writing anything, writes the fields after the opcode and returns the whole
// game packet (opcode byte first); none of them sends. A refused argument
// throws std::invalid_argument with the codec text of codec_error.h; writer
// failures propagate.
//
// Layouts after the opcode byte (widths in bits; 16.16 fixed point; strings
// as BitWriter::WriteString writes them):
//
//   stream setup    (3)  value, 0, 1 group, group name, 10 opcodes, the ordered
//                        opcodes, 10 modes, then opcode and mode 3 for each (32 each)
//   controls        (9)  sequence (32), 0 (32), fields 1..21
//                   (10) count (8), sequence (32), 0 (32), then per listed
//                        field its index (prefix_bits of quantiser 15) and value
//   id batches      (16) batch count (8); per batch: tag (32), size (3), ids (32 each)
//   chat            (32) channel (16), recipient (16), text
//   login           (33) mode (8), handle, password
//   entry request   (37) 0 (8), first, second, 0, 0 (32 each)
//   team request    (37) 1 (8), team (32), 0 (32)
//   target select   (38) 0 (8), target id or -1 (32)
//   cargo command   (43) command (32)
//   load-out adjust (46) 0 (8), slot (32), step (32)
//   marker place    (58) kind (32), marker body
//   marker update   (59) marker id (32), keep (8: 1 change, 0 delete), marker body
//   client option   (78) value (32)
//   marker body          x, y, z (16.16 each), title, comment

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/control_state.h"
#include "net/protocol/bit_writer.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"

namespace quarrix::server::protocol {

// The client opcodes that may travel as ordered reliable records, in the order
// the stream setup announces them.
const std::array<std::uint8_t, 10>& OrderedClientOpcodes();

inline constexpr std::size_t kMaxChangedControlFields = 21;
inline constexpr std::size_t kMaxIdBatchIds = 255;
inline constexpr std::size_t kMaxChatBytes = 240;
inline constexpr std::size_t kMaxMarkerTitleBytes = 128;
inline constexpr std::size_t kMaxMarkerCommentBytes = 512;

inline constexpr std::uint32_t kCargoDrop = 0;    // "drop_cargo"
inline constexpr std::uint32_t kCargoDeploy = 1;  // "deploy_cargo"

// `value`: the connection passes the milliseconds since its start.
std::vector<std::uint8_t> EncodeStreamSetup(std::uint32_t value);

// Full form (opcode 9) or the listed fields (opcode 10), quantised with the
// table the decoder holds. Switches (fields 4 and 8..21) go out as one bit, 1
// for any value but 0; field 0 never goes out. At most 21 indices, each 1..21.
std::vector<std::uint8_t> EncodeControls(const QuantizerTable& quantizers, const client::ControlState& controls,
                                         std::uint32_t sequence, bool full,
                                         std::span<const std::uint32_t> changedFields);

// 1..255 ids, in batches of seven (the last may be shorter), each under the tag.
std::vector<std::uint8_t> EncodeIdBatches(std::uint32_t tag, std::span<const std::uint32_t> ids);

// 1..240 bytes of printable ASCII (32..126), channel 0..6, recipient 0..65535.
std::vector<std::uint8_t> EncodeChat(std::string_view text, std::int32_t channel, std::int32_t recipient);

// Mode 1..3; mode 1 sends an empty password whatever is given. The encoder's
// working copies of the password are wiped; the returned packet holds it.
std::vector<std::uint8_t> EncodeLoginRequest(std::int32_t mode, std::string_view handle, std::string_view password);

std::vector<std::uint8_t> EncodeEntryRequest(std::uint32_t first, std::uint32_t second);
// Team 0..2.
std::vector<std::uint8_t> EncodeTeamRequest(std::int32_t team);
// A target id of 0 or below goes out as -1 (no target).
std::vector<std::uint8_t> EncodeTargetSelect(std::int32_t targetId);
// kCargoDrop or kCargoDeploy; the low 8 bits go out as a 32-bit field.
std::vector<std::uint8_t> EncodeCargoCommand(std::uint32_t command);
// Slot 0..12; step 1, -1, 9999 or -9999.
std::vector<std::uint8_t> EncodeLoadoutAdjust(std::int32_t slot, std::int32_t step);
// Sends kind, position, title and comment; kind 0, 1 or 3.
std::vector<std::uint8_t> EncodeMarkerPlace(const MarkerRecord& marker);
// A change sends the record's body; a delete sends an empty body (position
// 0, 0, 0, no title or comment) whatever the record holds.
std::vector<std::uint8_t> EncodeMarkerUpdate(const MarkerRecord& marker, bool deleteMarker);
// Option 0..4.
std::vector<std::uint8_t> EncodeClientOption(std::int32_t option);

// The marker body: title at most 128 bytes and comment at most 512; each
// coordinate finite and within ±32767. Checked before anything is written.
void WriteMarkerRecord(BitWriter& writer, const MarkerRecord& marker);

}  // namespace quarrix::server::protocol
