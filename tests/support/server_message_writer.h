#pragma once
// Test-side writers of server messages: each turns a record into the complete
// packet (opcode byte first) that a game server would send. They follow the
// wire layouts field by field on their own, so that the decoder is checked
// against an independent encoding; fields the client ignores are filled with
// non-zero junk to prove they are skipped. Strings must be ASCII (the writer
// sends bytes of 0x80 and above as '?').

#include <cstdint>
#include <functional>
#include <vector>

#include "net/protocol/bit_writer.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"
#include "net/protocol/state_messages.h"

namespace quarrix::test {

namespace protocol = server::protocol;
using Bytes = std::vector<std::uint8_t>;

// A packet of the opcode and the fields written by fill.
Bytes BuildPacket(std::uint8_t opcode, const std::function<void(protocol::BitWriter&)>& fill);

Bytes WriteServerMessage(const protocol::StreamControl& message);
// Group names go out as "group0", "group1", ...
Bytes WriteServerMessage(const protocol::StreamTable& message);
// Opcode 11 or 12; the second value is always sent.
Bytes WriteServerMessage(const protocol::PingMessage& message, std::uint8_t opcode = 11);
// Positions go out as the nearest codes of the entity-list width of entry 16.
Bytes WriteServerMessage(const protocol::EntityList& message,
                         const protocol::QuantizerTable& quantizers = protocol::DefaultQuantizerTable());
Bytes WriteServerMessage(const protocol::ServerText& message);
Bytes WriteServerMessage(const protocol::ServerHello& message);
Bytes WriteServerMessage(const protocol::IdGroup& message);
Bytes WriteServerMessage(const protocol::EntitiesRemoved& message);
Bytes WriteServerMessage(const protocol::NewWorld& message);
Bytes WriteServerMessage(const protocol::OwnPlayer& message);
Bytes WriteServerMessage(const protocol::PlayerInfo& message);
Bytes WriteServerMessage(const protocol::PlayerRemoved& message);
Bytes WriteServerMessage(const protocol::PlayerUpdate& message);
Bytes WriteServerMessage(const protocol::PlayerDestroyed& message);
Bytes WriteServerMessage(const protocol::PlayerVehicle& message);
Bytes WriteServerMessage(const protocol::ChatMessage& message);
Bytes WriteServerMessage(const protocol::LoginStatus& message);
Bytes WriteServerMessage(const protocol::ServerLabel& message);
// An empty text goes out as the short (two-byte) form.
Bytes WriteServerMessage(const protocol::EntryReply& message);
Bytes WriteServerMessage(const protocol::ObjectText& message);
Bytes WriteServerMessage(const protocol::TeamInfo& message);
Bytes WriteServerMessage(const protocol::EntityStatus& message);
Bytes WriteServerMessage(const protocol::TeamRecord& message);
Bytes WriteServerMessage(const protocol::BytePairList& message);
Bytes WriteServerMessage(const protocol::TimedObject& message);
Bytes WriteServerMessage(const protocol::MatchState& message);
// The cells are taken in the record's column-major order for the given grid.
Bytes WriteServerMessage(const protocol::WarpFlags& message, std::uint32_t gridWidth, std::uint32_t gridHeight);
Bytes WriteServerMessage(const protocol::FlagMessage& message);
Bytes WriteServerMessage(const protocol::QuantizerTable& message);
Bytes WriteServerMessage(const protocol::DocumentData& message);
Bytes WriteServerMessage(const protocol::VersionRejected& message);
Bytes WriteServerMessage(const protocol::DockStatus& message);
Bytes WriteServerMessage(const protocol::MarkerInfo& message);
Bytes WriteServerMessage(const protocol::MarkerRemoved& message);
Bytes WriteServerMessage(const protocol::ServerNotice& message);
Bytes WriteServerMessage(const protocol::SessionEnded& message);
Bytes WriteServerMessage(const protocol::ClientOptionReply& message);
Bytes WriteServerMessage(const protocol::NamedValueList& message);

Bytes WriteServerMessage(const protocol::SessionSettings& message);
// Opcode 15 when the leading value is set, else 14; the long form when the
// server tick is set (absent acknowledgement values go out as 0). Quantised
// values go out with the widest prefix and the nearest code. Weapon masks are
// counted over `settings` (required when a block carries weapon data); 32-bit
// slot values that the client drops go out as junk.
Bytes WriteServerMessage(const protocol::Update& message, const protocol::QuantizerTable& quantizers,
                         const protocol::SessionSettings* settings);
Bytes WriteServerMessage(const protocol::OwnSpawn& message, const protocol::QuantizerTable& quantizers,
                         const protocol::SessionSettings* settings);
// "QPC2" with the maximum visibility, or "QPC1" without it.
Bytes WriteServerMessage(const protocol::PhysicsSessionRecord& message, bool withVisibility = true);

// One quantiser definition as the server sends it (max and range as shortest
// round-trip decimals).
void WriteQuantizerDefinition(protocol::BitWriter& writer, const protocol::Quantizer& definition);

}  // namespace quarrix::test
