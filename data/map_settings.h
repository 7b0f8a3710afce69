#pragma once
// The two small settings files world loading reads with the significant-line
// rules: the map's "start_script" (only its "sky_names" lines matter to the
// client) and the data folder's "client_params" (colour bias, fades, zoom
// volumes, a default sky).
//
//   sky_names "BlueSky, sunset" stormsky     values quoted (backslash escapes) or bare;
//                                            commas and blanks separate names
//   bias_r 1.1                               key, then one value
//   hitfade_time 250

#include <string>
#include <vector>

namespace quarrix::client::assets {

struct WorldAssets;

// The sky names of all "sky_names" lines in order, lower-cased (C locale).
std::vector<std::string> ReadStartScriptSkyNames(const std::vector<std::string>& lines);

// Applies the known keys (exact, case-sensitive) to the world; other keys are
// ignored. Throws "Invalid client zoom volume", "Invalid client fade
// duration", "Invalid client fade color" or "Invalid client color bias" for a
// value that is missing, unreadable or out of range.
void ApplyClientParams(const std::vector<std::string>& lines, WorldAssets& world);

}  // namespace quarrix::client::assets
