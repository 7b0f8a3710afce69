/*
 * Turns world points into grid cells and cell names. FromSession sizes the gridded area from the
 * land's extents and the world's description. ColumnOf and RowOf scale one coordinate into a
 * clamped index, and GridCellName formats the pair of indices as a name.
 */
#include "session/map_grid.h"

#include <algorithm>
#include <cmath>

#include "session/game_session.h"

namespace quarrix::client {
namespace {

std::int32_t CellOf(float value, float origin, float side, std::int32_t count) {
    // Example: origin 0, side 100, count 6 and value 50 give 3.0, so cell 3; value 120 gives 7.2,
    // which is clamped to 5; value -10 gives -0.6, which truncates and clamps to 0.
    const float at = (value - origin) / side * static_cast<float>(count);
    // std::max keeps the last index at 0 even when the count is 0.
    const float last = static_cast<float>(std::max(count, 1) - 1);
    // Clamped before the conversion so that far or non-finite points stay on the grid.
    return static_cast<std::int32_t>(std::isnan(at) ? 0.0f : std::clamp(std::trunc(at), 0.0f, last));
}

}  // namespace

MapGrid MapGrid::FromSession(const GameSession& session) {
    MapGrid grid;
    const assets::WorldAssets* world = session.Assets();
    if (world == nullptr) return grid;
    const WorldDescription& description = session.Description();
    const float scale = description.value > 0.0f ? description.value : 1.0f;
    const float landX = world->land.extent_x;
    // The land's z extent serves as the grid's y axis.
    const float landY = world->land.extent_z;
    grid.width = landX * scale;
    grid.height = landY * scale;
    // Example: land 1000 and scale 0.8 give width 800 and origin 100, centred on the land; a scale
    // above 1 gives a negative origin.
    grid.originX = (landX - grid.width) * 0.5f;
    grid.originY = (landY - grid.height) * 0.5f;
    // Capped at the int32 maximum before the cast, so a large count cannot wrap to a negative
    // number; a count of 0 or 1 gives 1.
    grid.columns = description.grid_width > 1 ? static_cast<std::int32_t>(std::min<std::uint32_t>(description.grid_width, 0x7FFFFFFF)) : 1;
    grid.rows = description.grid_height > 1 ? static_cast<std::int32_t>(std::min<std::uint32_t>(description.grid_height, 0x7FFFFFFF)) : 1;
    return grid;
}

std::int32_t MapGrid::ColumnOf(float x) const { return CellOf(x, originX, width, columns); }
std::int32_t MapGrid::RowOf(float y) const { return CellOf(y, originY, height, rows); }

std::string GridCellName(std::int32_t column, std::int32_t row) {
    // Example: column 2 and row 4 give "C5".
    std::string name(1, static_cast<char>('A' + column));
    name += std::to_string(row + 1);
    return name;
}

std::string GridCellName(const GameSession& session, const float position[2]) {
    const MapGrid grid = MapGrid::FromSession(session);
    return GridCellName(grid.ColumnOf(position[0]), grid.RowOf(position[1]));
}

}  // namespace quarrix::client
