#pragma once
// Readers of the ordinary server messages, one per record. Each reads the
// fields after the opcode byte and leaves the tail check and any change of
// decoder state to Decoder::Decode.

#include <cstdint>

#include "net/protocol/bit_reader.h"
#include "net/protocol/quantizer.h"
#include "net/protocol/server_messages.h"

namespace quarrix::server::protocol {

StreamControl ReadStreamControl(BitReader& reader);
StreamTable ReadStreamTable(BitReader& reader);
PingMessage ReadPingMessage(BitReader& reader);
EntityList ReadEntityList(BitReader& reader, const QuantizerTable& quantizers);
ServerHello ReadServerHello(BitReader& reader);
IdGroup ReadIdGroup(BitReader& reader);
EntitiesRemoved ReadEntitiesRemoved(BitReader& reader);
NewWorld ReadNewWorld(BitReader& reader);
OwnPlayer ReadOwnPlayer(BitReader& reader);
PlayerInfo ReadPlayerInfo(BitReader& reader);
PlayerUpdate ReadPlayerUpdate(BitReader& reader);
PlayerVehicle ReadPlayerVehicle(BitReader& reader);
ChatMessage ReadChatMessage(BitReader& reader);
LoginStatus ReadLoginStatus(BitReader& reader);
EntryReply ReadEntryReply(BitReader& reader);
ObjectText ReadObjectText(BitReader& reader);
TeamInfo ReadTeamInfo(BitReader& reader);
EntityStatus ReadEntityStatus(BitReader& reader);
TeamRecord ReadTeamRecord(BitReader& reader);
BytePairList ReadBytePairList(BitReader& reader);
TimedObject ReadTimedObject(BitReader& reader);
MatchState ReadMatchState(BitReader& reader);
// Reads gridWidth × gridHeight cells: the grid of the last NewWorld.
WarpFlags ReadWarpFlags(BitReader& reader, std::uint32_t gridWidth, std::uint32_t gridHeight);
FlagMessage ReadFlagMessage(BitReader& reader);
DocumentData ReadDocumentData(BitReader& reader);
VersionRejected ReadVersionRejected(BitReader& reader);
DockStatus ReadDockStatus(BitReader& reader);
MarkerInfo ReadMarkerInfo(BitReader& reader);
SessionEnded ReadSessionEnded(BitReader& reader);
ClientOptionReply ReadClientOptionReply(BitReader& reader);
NamedValueList ReadNamedValueList(BitReader& reader);
// Exactly 28 definitions, no count.
QuantizerTable ReadQuantizerTable(BitReader& reader);

}  // namespace quarrix::server::protocol
