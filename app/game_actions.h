#pragma once
// The chat lines that the game's key commands send: the distress call and the
// bomber's drop.

#include <optional>
#include <string>
#include <string_view>

#include "base/camera.h"
#include "base/vec3f.h"
#include "data/land_grid.h"

namespace quarrix::client {

class GameSession;

// The team chat line of a "distress" command: the text after its first eight
// characters, read as one quoted string (a double-quoted text with backslash
// escapes, or a plain word; the default call when there is none), " in " and
// the own vehicle's grid cell, its health and fuel in percent, then what it
// carries: cargo, and its own or the enemy's uplink.
std::string DistressChatLine(GameSession& session, std::string_view command);

// The ground point the bomb sight aims at: the first point of the camera's
// view ray, walked in unit steps up to range, at or below the land; none
// beyond the range.
std::optional<Vec3f> BombGroundPoint(const assets::LandGrid& land, const Camera& camera, float range);

// "!bomb x y z", each coordinate in six significant digits.
std::string BombChatLine(float x, float y, float z);

}  // namespace quarrix::client
