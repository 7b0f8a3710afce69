// The cockpit radar and minimap: where world points land on both, which units
// the radar shows (a hostile mine in its slot only), the minimap's window at
// short range, the range rings' sides and refusals, and the target drawn
// once, blinking, and not at all while it is hidden.

#include "ui/cockpit_radar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

constexpr float kHalfPi = 1.5707963267948966f;

HudSnapshot Field(bool shortRadar = false) {
    HudSnapshot s;
    s.worldWidth = 2000.0f;
    s.worldHeight = 2000.0f;
    s.position = {1000.0f, 1000.0f, 10.0f};
    s.shortRadar = shortRadar;
    s.team = 1;
    s.viewedEntity = 1;
    return s;
}

HudEntity Unit(std::int32_t id, std::int32_t kind, std::int32_t team, float x, float y) {
    HudEntity entity;
    entity.id = id;
    entity.unitKind = kind;
    entity.team = team;
    entity.position = {x, y, 0.0f};
    return entity;
}

TEST(CockpitRadar, WorldPointsOnTheRadar) {
    struct Case {
        bool shortRange;
        float heading;
        float x, y;
        Point expected;
    };
    // 103 pixels cover 2000 units (700 at short range), forward up, right to the right.
    const std::vector<Case> cases = {
        {false, 0.0f, 1000.0f, 1000.0f, {54, 397}},
        {false, 0.0f, 2000.0f, 1000.0f, {54, 346}},  // 1000 ahead: 51.5 pixels up
        {false, 0.0f, 1000.0f, 1500.0f, {29, 397}},  // facing east, north is on the left
        {false, 0.0f, 1000.0f, 500.0f, {79, 397}},
        {false, kHalfPi, 1000.0f, 1500.0f, {54, 372}},  // facing north
        {false, kHalfPi, 1500.0f, 1000.0f, {79, 397}},
        {true, 0.0f, 1350.0f, 1000.0f, {54, 346}},  // 350 ahead at short range
        {true, 0.0f, 1000.0f, 1000.0f - 7.0f, {55, 397}},
    };
    for (const Case& c : cases) {
        HudSnapshot s = Field(c.shortRange);
        s.orientation[2] = c.heading;
        EXPECT_EQ(RadarProject(s, c.x, c.y), c.expected) << c.x << ", " << c.y << " heading " << c.heading;
    }
    // Points from far away or from nowhere stay integers, off the radar.
    const HudSnapshot s = Field();
    for (const float far : {1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        const Point p = RadarProject(s, far, far);
        EXPECT_TRUE(p.x < 0 || p.x > 640 || p.y < 0 || p.y > 480) << far;
    }
}

TEST(CockpitRadar, WhatTheRadarShows) {
    struct Case {
        const char* what;
        HudEntity entity;
        std::uint64_t time;
        bool visible;
    };
    HudEntity dead = Unit(5, 0, 2, 0, 0);
    dead.health = 0.0f;
    // A mine's slot: id mod 240 = (time / 250) mod 240, so id 5 flashes at 1250..1499 ms of each minute.
    const std::vector<Case> cases = {
        {"a tank", Unit(5, 0, 2, 0, 0), 0, true},
        {"the viewed vehicle", Unit(1, 0, 1, 0, 0), 0, false},
        {"a dead tank", dead, 0, false},
        {"a shield", Unit(5, 28, 2, 0, 0), 0, false},
        {"a spaceship", Unit(5, 21, 2, 0, 0), 0, false},
        {"kind 36", Unit(5, 36, 2, 0, 0), 0, false},
        {"a negative kind", Unit(5, -1, 2, 0, 0), 0, false},
        {"an own mine", Unit(5, 10, 1, 0, 0), 0, true},
        {"a hostile mine before its slot", Unit(5, 10, 2, 0, 0), 1249, false},
        {"a hostile mine in its slot", Unit(5, 10, 2, 0, 0), 1250, true},
        {"a hostile mine at its slot's end", Unit(5, 10, 2, 0, 0), 1499, true},
        {"a hostile mine after its slot", Unit(5, 10, 2, 0, 0), 1500, false},
        {"a hostile mine a minute later", Unit(5, 10, 2, 0, 0), 61250, true},
        {"a hostile mine of id 245", Unit(245, 10, 2, 0, 0), 1250, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRadarVisible(c.entity, 1, 1, c.time), c.visible) << c.what;
}

TEST(CockpitRadar, MinimapWindow) {
    struct Case {
        const char* what;
        bool shortRadar;
        float x, y;
        std::uint32_t columns;
        float mapScale;
        WorldRect expected;
    };
    // Half a window is 1.3 half-columns: 2000 x 0.5 / 4 x 1.3 = 325 units.
    const std::vector<Case> cases = {
        {"long range: the whole land", false, 100.0f, 1900.0f, 4, 1.0f, {0.0f, 0.0f, 2000.0f, 2000.0f}},
        {"long range, scaled", false, 100.0f, 1900.0f, 4, 0.5f, {500.0f, 500.0f, 1500.0f, 1500.0f}},
        {"short range in the middle", true, 1000.0f, 1000.0f, 4, 1.0f, {675.0f, 675.0f, 1325.0f, 1325.0f}},
        {"short range near the north-west corner", true, 100.0f, 1900.0f, 4, 1.0f, {0.0f, 1350.0f, 650.0f, 2000.0f}},
        {"short range near the south-east corner", true, 1990.0f, 5.0f, 4, 1.0f, {1350.0f, 0.0f, 2000.0f, 650.0f}},
        {"short range beyond the land", true, -500.0f, 900.0f, 4, 1.0f, {0.0f, 575.0f, 650.0f, 1225.0f}},
        {"a window larger than the land", true, 1000.0f, 1000.0f, 1, 1.0f, {0.0f, 0.0f, 2000.0f, 2000.0f}},
    };
    for (const Case& c : cases) {
        HudSnapshot s = Field(c.shortRadar);
        s.position = {c.x, c.y, 0.0f};
        s.gridColumns = c.columns;
        s.mapScale = c.mapScale;
        EXPECT_EQ(MinimapBounds(s), c.expected) << c.what;
    }
    // The minimap's corners: the bounds' south-west corner at the bottom left.
    const WorldRect full{0.0f, 0.0f, 2000.0f, 2000.0f};
    EXPECT_EQ(MinimapProject(full, 0.0, 0.0), (Point{534, 467}));
    EXPECT_EQ(MinimapProject(full, 1500.0, 1000.0), (Point{609, 417}));
    EXPECT_EQ(MinimapProject(full, 2000.0, 2000.0), (Point{634, 367}));
}

TEST(CockpitRadar, RangeRings) {
    struct Sides {
        float outer;
        std::int32_t sides;
    };
    for (const Sides c : {Sides{1.0f, 10}, Sides{30.0f, 10}, Sides{60.0f, 20}, Sides{95.0f, 31}, Sides{96.0f, 32},
                          Sides{5000.0f, 32}}) {
        EXPECT_EQ(RangeRingSides(c.outer), c.sides) << c.outer;
    }

    // Refused rings draw nothing (no pixel is blended).
    struct Refused {
        const char* what;
        float cx, cy, inner, outer;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Refused c :
         {Refused{"inner equal to outer", 50, 50, 20, 20}, Refused{"inner above outer", 50, 50, 30, 20},
          Refused{"a negative inner", 50, 50, -1, 20}, Refused{"a radius above a million", 50, 50, 0, 1e6f + 64},
          Refused{"a centre beyond a million", 2e6f, 50, 0, 20}, Refused{"no centre", nan, 50, 0, 20},
          Refused{"no radius", 50, 50, 0, nan}}) {
        Canvas canvas(test::DemoShadedPalette(), 100, 100, false);
        DrawRangeRing(canvas, c.cx, c.cy, c.inner, c.outer, 0);
        EXPECT_FALSE(canvas.BlendActive()) << c.what;
    }

    // A disc blends its inside at the pulse's factor (1 at 0 ms, 0 at 3 s); an
    // annulus leaves its hole alone.
    const auto blended = [](const Canvas& canvas, std::int32_t x, std::int32_t y) {
        return canvas.Blend()[static_cast<std::size_t>(y) * canvas.Width() + static_cast<std::size_t>(x)];
    };
    Canvas disc(test::DemoShadedPalette(), 100, 100, false);
    DrawRangeRing(disc, 50.0f, 50.0f, 0.0f, 20.0f, 0);
    ASSERT_TRUE(disc.BlendActive());
    EXPECT_EQ(blended(disc, 50, 50).factor, 1.0f);
    EXPECT_EQ(blended(disc, 50, 32).factor, 1.0f);
    EXPECT_FALSE(blended(disc, 50, 75).Blended());
    EXPECT_FALSE(blended(disc, 75, 50).Blended());
    Canvas ring(test::DemoShadedPalette(), 100, 100, false);
    DrawRangeRing(ring, 50.0f, 50.0f, 10.0f, 20.0f, 3000);
    EXPECT_FALSE(blended(ring, 50, 50).Blended());
    EXPECT_TRUE(blended(ring, 50, 65).Blended());
    EXPECT_EQ(blended(ring, 50, 65).factor, 0.0f);

    // Rings of a unit scale by 1.1 / (units per pixel): a gun turret's 100
    // units at 10 units per pixel reach 11 pixels.
    HudSnapshot s = Field();
    s.gunRange = 100.0f;
    Canvas gun(test::DemoShadedPalette(), 100, 100, false);
    DrawUnitRangeRings(gun, s, Unit(9, 30, 2, 0, 0), 50.0f, 50.0f, 10.0f, 0);
    EXPECT_TRUE(blended(gun, 50, 40).Blended());
    EXPECT_FALSE(blended(gun, 50, 37).Blended());
    Canvas hidden(test::DemoShadedPalette(), 100, 100, false);
    DrawUnitRangeRings(hidden, s, Unit(9, 35, 2, 0, 0), 50.0f, 50.0f, 10.0f, 0);  // another team's darklight
    DrawUnitRangeRings(hidden, s, Unit(9, 30, 2, 0, 0), 50.0f, 50.0f, 0.0f, 0);   // no scale
    EXPECT_FALSE(hidden.BlendActive());
}

TEST(CockpitRadar, TheTargetIsDrawnOnceAndOnlyWhenVisible) {
    UiResources resources(test::DemoDataFolder());
    HudSnapshot s = Field();
    s.flakRangeInner = 100.0f;
    s.flakRangeOuter = 300.0f;
    // The target's entry among the entities stands elsewhere than the target:
    // drawn as a unit, it would show at (29, 397).
    s.entities.push_back(Unit(9, 29, 2, 1000.0f, 1500.0f));
    TargetInfo target;
    static_cast<HudEntity&>(target) = Unit(9, 29, 2, 1500.0f, 1000.0f);  // radar (54, 372), minimap (609, 417)
    s.target = target;
    constexpr std::uint64_t kWhitePhase = 105;

    Canvas canvas(resources.Palette(), 640, 480, false);
    DrawCockpitRadar(canvas, resources, s, kWhitePhase);
    EXPECT_EQ(canvas.PixelAt(54, 372), 1);  // blinking white
    EXPECT_EQ(canvas.PixelAt(609, 417), 1);
    EXPECT_EQ(canvas.PixelAt(29, 397), 0);
    EXPECT_TRUE(canvas.BlendActive());  // its flak ranges
    // No map picture: the land is index 0, the own vehicle's icon still draws.
    EXPECT_EQ(canvas.PixelAt(20, 420), 0);
    EXPECT_EQ(canvas.PixelAt(540, 460), 0);
    EXPECT_NE(canvas.PixelAt(54, 397), 0);

    s.target->visible = false;
    Canvas hidden(resources.Palette(), 640, 480, false);
    DrawCockpitRadar(hidden, resources, s, kWhitePhase);
    EXPECT_EQ(hidden.PixelAt(54, 372), 0);
    EXPECT_EQ(hidden.PixelAt(609, 417), 0);
    EXPECT_EQ(hidden.PixelAt(29, 397), 0);
    EXPECT_FALSE(hidden.BlendActive());
}

}  // namespace
}  // namespace quarrix::client::ui
