/*
 * Builds the chat lines of two game commands. DistressChatLine reads an optional quoted text from
 * the command and finds the own vehicle's grid cell through a freshly built HUD snapshot. It then
 * appends health and fuel percentages, any carried cargo and any carried uplink, taking the fixed
 * phrases from protected text entries. BombChatLine formats three coordinates.
 */
#include "app/game_actions.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "base/number_text.h"
#include "base/protected_text.h"
#include "session/game_session.h"
#include "session/targeting.h"
#include "ui/hud_snapshot.h"

namespace quarrix::client {
namespace {

constexpr std::uint32_t kDefaultDistressText = 269;
constexpr std::uint32_t kHealthFuelSeparator = 270;
constexpr std::uint32_t kCarryingCargoText = 271;
constexpr std::uint32_t kOwnUplinkText = 274;
constexpr std::uint32_t kEnemyUplinkText = 275;
// Number of characters skipped before the optional text, which is the length of "distress".
constexpr std::size_t kDistressWordLength = 8;

// The fraction times 100, with no decimal places: 0.5 gives "50".
std::string Percent(float fraction) {
    std::string text;
    AppendDoubleFixed(text, static_cast<double>(fraction) * 100.0, 0);
    return text;
}

}  // namespace

std::string DistressChatLine(GameSession& session, std::string_view command) {
    std::string text;
    if (command.size() > kDistressWordLength) {
        std::istringstream rest{std::string(command.substr(kDistressWordLength))};
        rest >> std::quoted(text);
        // A failed read leaves no text, so the default call is used.
        if (!rest) text.clear();
    }
    if (text.empty()) text = ProtectedTextString(kDefaultDistressText);

    // The cell stays "?" when the own vehicle is not in the world.
    std::string cell = "?";
    if (const Entity* own = session.World().Find(session.OwnVehicleId())) {
        ui::HudSnapshot snapshot;
        ui::BuildHudSnapshot(snapshot, session, ControlState{}, 0.0f, 0, true, false, nullptr, 0);
        const float point[2] = {own->position[0], own->position[1]};
        cell = ui::GridCellName(snapshot, point);
    }
    std::string line = text + " in " + cell + ": " + Percent(session.Gauges().health) +
                       ProtectedTextString(kHealthFuelSeparator) + Percent(session.Gauges().energy) + "% fuel.";

    const auto cargo = session.Cargo().find(static_cast<std::uint32_t>(session.OwnPlayerId()));
    if (cargo != session.Cargo().end() && cargo->second.carrying) {
        line += ProtectedTextString(kCarryingCargoText) + ObjectTypeName(cargo->second.item) + ".";
    }
    const std::int32_t ownTeam = session.OwnTeam();
    // Both teams' uplink carriers are checked. An own vehicle id of 0 never matches, so no uplink
    // text is added without an own vehicle.
    for (std::int32_t team = 1; team <= 2; ++team) {
        const std::uint32_t carrier = session.Uplinks()[static_cast<std::size_t>(team)][1];
        if (session.OwnVehicleId() != 0 && carrier == static_cast<std::uint32_t>(session.OwnVehicleId())) {
            line += ProtectedTextString(team == ownTeam ? kOwnUplinkText : kEnemyUplinkText);
        }
    }
    return line;
}

std::string BombChatLine(float x, float y, float z) {
    return "!bomb " + FormatDoubleGeneral(x, 6) + " " + FormatDoubleGeneral(y, 6) + " " + FormatDoubleGeneral(z, 6);
}

}  // namespace quarrix::client
