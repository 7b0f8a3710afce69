// The small map pieces: blip colours by blink phase, the blip's cells and
// falloff, unit symbols by kind (hidden and blinking cases), and the skypump
// spirals. Expected colours are worked out by hand from the ramp table.

#include "ui/hud_symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

constexpr std::uint8_t kBackground = 0;

// The pixels that differ from the background, by position relative to (cx, cy).
std::map<std::pair<int, int>, std::uint8_t> Drawn(const Canvas& canvas, int cx, int cy) {
    std::map<std::pair<int, int>, std::uint8_t> drawn;
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(canvas.Height()); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(canvas.Width()); ++x) {
            if (canvas.PixelAt(x, y) != kBackground) drawn[{x - cx, y - cy}] = canvas.PixelAt(x, y);
        }
    }
    return drawn;
}

HudEntity Unit(std::int32_t kind, std::int32_t team) {
    HudEntity entity;
    entity.id = 7;
    entity.unitKind = kind;
    entity.team = team;
    return entity;
}

TEST(HudSymbols, BlipColorsFollowTheBlinkPhases) {
    struct Case {
        std::int32_t team;
        std::uint64_t time;
        bool blink;
        std::uint8_t color;
    };
    // Phase = (time / 35) mod 10: 3 and 4 flash white, 8 and 9 dark.
    const std::vector<Case> cases = {
        {1, 0, true, 191},    {2, 104, true, 127},  {0, 105, true, 1},   {1, 174, true, 1},
        {1, 175, true, 191},  {2, 280, true, 72},   {2, 349, true, 72},  {3, 350, true, 2},
        {1, 105, false, 191}, {2, 280, false, 127}, {0, 3605, false, 2}, {1, 3605, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlipColor(Unit(0, c.team), c.time, c.blink), c.color) << c.team << " at " << c.time;
    }
}

TEST(HudSymbols, BlipCoversASixBySixCellWithASoftRing) {
    Canvas canvas(test::DemoShadedPalette(), 24, 24, false);
    canvas.DrawBlip(10.0f, 10.0f, 15, -1, 1.0f);
    const auto drawn = Drawn(canvas, 10, 10);
    // Ramp 15 is 191..203; brightness (0.6 t + 0.2), t = sinc of the distance from the ring.
    const std::map<std::pair<int, int>, std::uint8_t> expected = {
        {{0, 0}, 196},    // the centre: t = 2 / pi
        {{1, 0}, 193},    // distance 1
        {{-1, -1}, 193},  // distance 1.41, close to the ring: t near 1
        {{2, 1}, 194},    // distance 2.24
        {{2, 2}, 195},    // distance 2.83
        {{-3, 0}, 196},   // distance 3
        {{-3, -2}, 198},  // distance 3.61
    };
    for (const auto& [at, color] : expected) {
        ASSERT_TRUE(drawn.count(at)) << at.first << "," << at.second;
        EXPECT_EQ(drawn.at(at), color) << at.first << "," << at.second;
    }
    for (const auto& [at, color] : drawn) {
        EXPECT_TRUE(at.first >= -3 && at.first <= 2 && at.second >= -3 && at.second <= 2)
            << at.first << "," << at.second;
    }
    EXPECT_FALSE(drawn.count({-3, -3}));  // distance 4.24: t below 0.1
    EXPECT_EQ(drawn.size(), 35u);         // only the corner at (-3, -3) is left

    Canvas overridden(test::DemoShadedPalette(), 24, 24, false);
    overridden.DrawBlip(10.0f, 10.0f, 15, 72, 1.0f);
    for (const auto& [at, color] : Drawn(overridden, 10, 10)) EXPECT_EQ(color, 72);
    Canvas nothing(test::DemoShadedPalette(), 24, 24, false);
    nothing.DrawBlip(std::numeric_limits<float>::quiet_NaN(), 10.0f, 15, -1, 1.0f);
    nothing.DrawBlip(1e30f, -1e30f, 15, -1, 1.0f);
    EXPECT_TRUE(Drawn(nothing, 0, 0).empty());
}

// A canvas keeps the colours of whole-pixel blips by ramp and brightness: a
// run of blips of more ramps and brightnesses than it keeps, over and over,
// in ramp colours and an override, on whole and sub-pixel points, each
// draws as it does on a canvas of its own.
TEST(HudSymbols, BlipsDrawAsOnAFreshCanvasWhateverCameBefore) {
    struct Blip {
        float x, y;
        int ramp;
        std::int16_t overrideColor;
        float brightness;
    };
    const std::vector<Blip> blips = {
        {10, 10, 15, -1, 1.0f},  {10, 10, 11, -1, 1.0f}, {10, 10, 15, -1, 0.5f}, {10, 10, 1, -1, 1.0f},
        {10, 10, 11, -1, 0.75f}, {10, 10, 15, 72, 1.0f}, {10, 10, 15, -1, 1.0f}, {10.5f, 10.25f, 11, -1, 1.0f},
        {10, 10, 11, -1, 1.0f},  {-2, 10, 11, -1, 1.0f}, {10, 10, 1, -1, 0.25f}, {10, 10, 15, -1, 0.5f},
        {10, 10, 1, -1, 1.0f},   {10, 10, 17, -1, 1.0f}, {10, 10, 15, -1, 1.0f}, {9.75f, 10, 15, -1, 1.0f},
    };
    Canvas shared(test::DemoShadedPalette(), 24, 24, false);
    for (std::size_t k = 0; k < blips.size(); ++k) {
        const Blip& b = blips[k];
        shared.Clear(0);
        shared.DrawBlip(b.x, b.y, b.ramp, b.overrideColor, b.brightness);
        Canvas fresh(test::DemoShadedPalette(), 24, 24, false);
        fresh.DrawBlip(b.x, b.y, b.ramp, b.overrideColor, b.brightness);
        EXPECT_TRUE(std::equal(shared.Pixels().begin(), shared.Pixels().end(), fresh.Pixels().begin())) << "blip " << k;
        EXPECT_FALSE(Drawn(fresh, 10, 10).empty()) << "blip " << k;
    }
}

TEST(HudSymbols, SymbolsByKind) {
    using Pixels = std::set<std::pair<int, int>>;
    struct Case {
        const char* what;
        std::int32_t kind;
        std::int32_t team;
        std::uint64_t time;
        bool blink;
        Pixels pixels;       // relative to the point
        std::uint8_t color;  // of every pixel, 0: not checked
    };
    const Pixels block{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const Pixels square{{-2, -2}, {-1, -2}, {0, -2},  {1, -2}, {2, -2}, {-2, 2}, {-1, 2}, {0, 2},
                        {1, 2},   {2, 2},   {-2, -1}, {-2, 0}, {-2, 1}, {2, -1}, {2, 0},  {2, 1}};
    const Pixels darklight{{-1, -1}, {-1, 0}, {-1, 1}, {1, -1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}};
    const std::vector<Case> cases = {
        {"another team's darklight", 35, 2, 0, false, {}, 0},
        {"an own darklight", 35, 1, 0, false, darklight, 191},
        {"a mine", 10, 2, 0, false, block, 243},          // ramp 19 at 1.0
        {"a blinking mine", 10, 2, 105, true, block, 1},  // the override
        {"a mine past its flash", 10, 2, 175, true, block, 243},
        {"a bug of team 1", 36, 1, 0, false, block, 217},   // ramp 17
        {"a bug of team 2", 36, 2, 0, false, block, 113},   // ramp 9
        {"a shield of nobody", 28, 0, 0, false, block, 1},  // ramp 1
        {"cargo", 19, 1, 0, false, block, 191},
        {"a caltrop", 13, 2, 0, false, square, 127},
        {"a negative kind", -4, 1, 0, false, block, 217},
    };
    for (const Case& c : cases) {
        Canvas canvas(test::DemoShadedPalette(), 20, 20, false);
        DrawUnitSymbol(canvas, Unit(c.kind, c.team), {10, 10}, 1, c.time, c.blink);
        const auto drawn = Drawn(canvas, 10, 10);
        Pixels at;
        for (const auto& [position, color] : drawn) {
            at.insert(position);
            if (c.color != 0) {
                EXPECT_EQ(color, c.color) << c.what;
            }
        }
        EXPECT_EQ(at, c.pixels) << c.what;
    }

    // The spaceship: a hull of 19 pixels in the team colour and three lights
    // (one on the hull's tip, two below it) that turn every 700 ms.
    for (const auto& [time, light] : {std::pair<std::uint64_t, std::uint8_t>{0, 191}, {700, 217}}) {
        Canvas canvas(test::DemoShadedPalette(), 20, 20, false);
        DrawUnitSymbol(canvas, Unit(21, 1), {10, 10}, 1, time, false);
        const auto drawn = Drawn(canvas, 10, 10);
        EXPECT_EQ(drawn.size(), 21u);
        EXPECT_EQ(drawn.at({0, -3}), light);
        EXPECT_EQ(drawn.at({2, 3}), light);
        EXPECT_EQ(drawn.at({0, 0}), 191);
    }
    // The refuel pad's sparks every other 500 ms; the gun turret's muzzle every other 140 ms.
    Canvas refuel(test::DemoShadedPalette(), 20, 20, false);
    DrawUnitSymbol(refuel, Unit(26, 2), {10, 10}, 1, 500, false);
    EXPECT_EQ(Drawn(refuel, 10, 10).at({-2, -1}), 244);
    EXPECT_EQ(Drawn(refuel, 10, 10).at({-2, 0}), 127);
    Canvas gun(test::DemoShadedPalette(), 20, 20, false);
    DrawUnitSymbol(gun, Unit(30, 2), {10, 10}, 1, 140, false);
    EXPECT_EQ(Drawn(gun, 10, 10).at({0, -2}), 1);
    EXPECT_EQ(Drawn(gun, 10, 10).at({1, -2}), 127);
}

TEST(HudSymbols, PumpSpiralsOnePerTeam) {
    // One team: one spiral of 37 points centred on the cell.
    Canvas one(test::DemoShadedPalette(), 40, 40, false);
    DrawPumpGlyph(one, {20, 20}, 2, 0);
    const auto single = Drawn(one, 20, 20);
    EXPECT_EQ(single.size(), 37u);
    EXPECT_EQ(single.at({0, 0}), 139);    // phase 0 at time 0: (0 + 16) mod 17 = 16, brightness 1.0, ramp 11
    EXPECT_EQ(single.at({-3, -2}), 148);  // phase 8: wave 8, brightness 0.3: 139 + trunc(0.7 x 13)
    for (const auto& [at, color] : single) EXPECT_TRUE(at.first >= -4 && at.first <= 4) << at.first;

    // Both teams: two spirals 10 pixels apart, team 1's on the left.
    Canvas both(test::DemoShadedPalette(), 40, 40, false);
    DrawPumpGlyph(both, {20, 20}, 3, 120 * 8);
    const auto pair = Drawn(both, 20, 20);
    EXPECT_EQ(pair.size(), 74u);
    EXPECT_EQ(pair.at({-5, 0}), 198);  // wave (8 + 16) mod 17 = 7: brightness |1 - 0.875| x 0.7 + 0.3
    EXPECT_EQ(pair.at({2, -2}), 139);  // team 2's point (-3, -2) of phase 8: wave 16, brightness 1.0
    for (const auto& [at, color] : pair) {
        EXPECT_TRUE((at.first >= -9 && at.first <= -1 && color >= 191 && color <= 203) ||
                    (at.first >= 1 && at.first <= 9 && color >= 139 && color <= 151))
            << at.first << "," << at.second;
    }
    Canvas none(test::DemoShadedPalette(), 40, 40, false);
    DrawPumpGlyph(none, {20, 20}, 4, 0);
    EXPECT_TRUE(Drawn(none, 20, 20).empty());
}

}  // namespace
}  // namespace quarrix::client::ui
