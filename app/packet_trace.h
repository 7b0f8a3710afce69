#pragma once
// The game run's packet callback: the session shows it every decoded server
// packet (live and replayed) before it applies the packet. It keeps the game
// screen in step with the server (team and entry replies, the loading screen
// of a new world, the effects), counts packets by opcode for the state dump,
// logs the own vehicle's touchdown and landing, and writes one JSON line per
// packet into the trace:
//
//   {"time":1234,"opcode":22,"map":"melee"}
//   {"time":1250,"opcode":15,"definitions":[[1,0]],"sequence":77,
//    "projectile_updates":[{"id":9,"unit":5,"mask":6,"position":[1,2,3]}],
//    "projectile_updates_omitted":0}

#include <cstddef>
#include <ostream>

#include "net/protocol/packet.h"

namespace quarrix::client {

struct GameScreen;

// At most this many projectile records are written per entity-state packet.
inline constexpr std::size_t kTracedProjectileUpdates = 64;

// Installs OnServerPacket in the screen's session.
void InstallPacketCallback(GameScreen& screen);
void OnServerPacket(GameScreen& screen, const net::Packet& packet);

// The trace line of a packet at a time (ms of the run), without the line feed.
void WritePacketTraceLine(std::ostream& out, const GameScreen& screen, const net::Packet& packet, std::uint64_t timeMs);

}  // namespace quarrix::client
