/*
 * Checks three things: the lookup from window key names to interface key codes, the 1600 ms
 * brightness pulse used for the caret, and the packing of a colour ramp with four shade indices
 * into one 64-bit value.
 */
#include "ui/ui_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "ui/shaded_palette.h"
#include "ui/widget_colors.h"

namespace quarrix::client::ui {
namespace {

// Matching is exact: case, spelling and trailing spaces all count, and any unknown name gives 0.
TEST(UiInputTest, KeyCodesByWindowName) {
    const struct {
        std::string_view name;
        std::int32_t code;
    } cases[] = {
        {"enter", 1},  {"escape", 2},  {"backspace", 3}, {"delete", 4},  {"tab", 5},       {"up", 6},
        {"down", 7},   {"page_up", 8}, {"page_down", 9}, {"home", 10},   {"end", 11},      {"mouse1", 12},
        {"=", 13},     {"left", 14},   {"right", 15},    {"m", 16},      {"Enter", 0},     {"mouse2", 0},
        {"f9", 0},     {"", 0},        {"M", 0},         {"return", 0},  {"page-up", 0},   {"enter ", 0},
    };
    for (const auto& row : cases) EXPECT_EQ(UiKeyCode(row.name), row.code) << row.name;
}

// The rows fit a linear rise from 0.15 at 0 ms to 0.80 at 800 ms and a fall back by 1600 ms. At
// 2399 ms, 799 ms into the next period, the value is 0.15 + 0.65 x 799 / 800.
TEST(WidgetColorsTest, PulseRisesAndFallsOver1600Ms) {
    const struct {
        std::uint64_t time;
        float brightness;
    } cases[] = {
        {0, 0.15f}, {400, 0.475f}, {800, 0.80f}, {1200, 0.475f}, {1600, 0.15f}, {2000, 0.475f}, {2399, 0.79918754f},
    };
    for (const auto& row : cases) EXPECT_FLOAT_EQ(PulseBrightness(row.time), row.brightness) << row.time;
}

TEST(WidgetColorsTest, PackRampShadesHoldsRampAndFourShades) {
    // Ramp 5 runs from index 58 over 14 colours: depth d = trunc((1 - b) x 14).
    // 0.1 -> 12, 0.2 -> 11, 0.5 -> 7, 0.8 -> 2 (1 - 0.8 is a hair above 0.2).
    EXPECT_EQ(PackRampShades(5), 5u | std::uint64_t{58 + 12} << 32 | std::uint64_t{58 + 11} << 40 |
                                     std::uint64_t{58 + 7} << 48 | std::uint64_t{58 + 2} << 56);
    // Ramp 0 packs to all zero bits.
    EXPECT_EQ(PackRampShades(0), 0u);
    // Ramp 20 is refused.
    EXPECT_THROW(PackRampShades(20), std::invalid_argument);
}

}  // namespace
}  // namespace quarrix::client::ui
