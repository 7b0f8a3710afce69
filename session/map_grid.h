#pragma once
// The grid of the current map: the lettered columns and numbered rows that
// name the land's cells in orders, status texts and the maps, over the part
// of the land the map scale covers (centred on the land). The tactical map
// and the effects' grid reactions read it.

#include <cstdint>
#include <string>

namespace quarrix::client {

class GameSession;

struct MapGrid {
    float originX = 0.0f;  // world units: the lower corner of the gridded area
    float originY = 0.0f;
    float width = 1.0f;  // world units
    float height = 1.0f;
    std::int32_t columns = 6;  // at least 1
    std::int32_t rows = 6;

    // Without a loaded world the default grid; else the land's extents times
    // the world's map scale (1 when it is 0 or below), centred on the land,
    // and the world's grid counts (at least 1 each).
    static MapGrid FromSession(const GameSession& session);

    // The cell of a world point, each index clamped into the grid (a NaN
    // counts as the first cell).
    std::int32_t ColumnOf(float x) const;
    std::int32_t RowOf(float y) const;

    friend bool operator==(const MapGrid&, const MapGrid&) = default;
};

// The cell's name: 'A' + column, then row + 1 in decimal ("A1" at the lowest
// x and y). With 27 or more columns the letters run on past 'Z'.
std::string GridCellName(std::int32_t column, std::int32_t row);
// The name of the cell of a world point (x, y) on the session's grid.
std::string GridCellName(const GameSession& session, const float position[2]);

}  // namespace quarrix::client
