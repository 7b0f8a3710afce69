#pragma once
// What each side owns on the current map, summed from the session's entity
// table every frame for the team statistics page: fourteen resource rows with
// a count per side, and each side's total value.

#include <array>
#include <cstdint>
#include <map>

namespace quarrix::client {
struct Entity;
}  // namespace quarrix::client

namespace quarrix::client::ui {

inline constexpr std::size_t kResourceRowCount = 14;

// The worth of one unit of a kind (0 for kinds outside 0..37).
double UnitValue(std::int32_t unitKind);

struct ResourceRow {
    std::int32_t unitKind;
    std::uint32_t nameText;  // a protected text instead of the kind's name; 0 none
    std::int32_t gapAfter;   // pixels to the next row
};

// The rows in display order.
inline constexpr std::array<ResourceRow, kResourceRowCount> kResourceRows{{
    {21, 0, 11},
    {0, 0, 21},
    {1, 0, 21},
    {8, 0, 11},
    {10, 0, 21},
    {19, 140, 21},
    {25, 0, 11},
    {27, 0, 11},
    {26, 141, 11},
    {30, 0, 11},
    {29, 0, 11},
    {32, 0, 11},
    {33, 0, 11},
    {35, 0, 11},
}};

// Side 0 is neutral, 1 and 2 the teams.
struct TeamResources {
    std::array<std::array<std::int32_t, 3>, kResourceRowCount> counts{};
    std::array<double, 3> values{};
};

// Every entity of team 0..2 of a row's kind counts in that row; a vehicle's
// hunters count in the hunter row; a tank with an auxiliary value of 0 or
// more counts a cargo pod for its side (the other side's for 13).
TeamResources AccumulateTeamResources(const std::map<std::int32_t, Entity>& entities);

}  // namespace quarrix::client::ui
