#pragma once
// The state dump: one JSON document of what the game run knows at a moment
// (session and connection, world counters, targeting, input, audio and
// effects, tuning, graphics, the replay viewer, the prediction's statistics,
// packet counts, and the lists of entities, players, cargo, markers, uplinks,
// ships and notices). Written by --report after the run and by the session
// script's "report" row.
//
//   {
//   "map":"melee","state":"In game",...,"graphics":{...},"replay":{...},"prediction":{...},
//   "packets":{"15":120,...},
//   "entities":[{"id":1,...}],
//   ...
//   "notices":["..."]
//   }
//
// Floating-point values from "terrain_height_sum" on carry 15 significant
// digits; a value that is not finite is written as null. The document is
// written to a temporary file beside the path and moved into place once
// complete, so a reader never sees half a dump.

#include <cstdint>
#include <filesystem>

namespace quarrix::client {

struct GameScreen;

// Does nothing for an empty path. Creates the path's folders (their failure
// throws std::filesystem::filesystem_error); a file that cannot be written
// throws std::runtime_error with the state-dump failure text.
void WriteStateDump(const GameScreen& screen, const std::filesystem::path& path, std::uint64_t timeMs);

}  // namespace quarrix::client
