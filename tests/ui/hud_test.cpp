// The cockpit's layout on the demo pictures: the altitude and thrust bars
// revealed by their values, the ping bar and its text, the countdown clock,
// the weapon column without gaps, the map-shown and dimmed forms, and the
// groups that move in the wide layouts.

#include "ui/hud.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/cpu_zones.h"
#include "data/bitmap.h"
#include "ui/cockpit_gauges.h"
#include "ui/shaded_palette.h"
#include "ui/ui_fixture.h"

namespace quarrix::client::ui {
namespace {

class HudDrawing : public ::testing::Test {
protected:
    UiResources resources{test::DemoDataFolder()};

    static HudSnapshot Cockpit() {
        HudSnapshot s;
        s.viewedEntity = 1;
        s.team = 1;
        s.quantities[5] = 4;
        s.pingMs = 85;
        s.gridCell = "B2";
        return s;
    }
    std::unique_ptr<Canvas> Draw(const HudSnapshot& s, std::uint32_t width = 640) {
        auto canvas = std::make_unique<Canvas>(resources.Palette(), width, 480, false);
        Hud hud;
        hud.DrawCockpit(*canvas, resources, s, 5000, false);
        return canvas;
    }
    // The picture's index at (x, y) of its first level.
    std::uint8_t PictureAt(std::string_view name, std::uint32_t x, std::uint32_t y) {
        const assets::Bitmap& b = resources.GetBitmap(name);
        return b.index_levels[0][y * b.levels[0].width + x];
    }
    // Whether the picture's non-zero pixels (of its first `rows` rows) stand
    // on the canvas with their top-left corner at (x, y).
    bool PictureOn(const Canvas& canvas, std::string_view name, std::int32_t x, std::int32_t y,
                   std::int32_t rows = 4096) {
        const assets::Bitmap& b = resources.GetBitmap(name);
        const auto w = static_cast<std::int32_t>(b.levels[0].width);
        const auto h = std::min(rows, static_cast<std::int32_t>(b.levels[0].height));
        for (std::int32_t j = 0; j < h; ++j) {
            for (std::int32_t i = 0; i < w; ++i) {
                const std::uint8_t index = b.index_levels[0][static_cast<std::size_t>(j * w + i)];
                if (index != 0 && canvas.PixelAt(x + i, y + j) != index) return false;
            }
        }
        return true;
    }
};

// The frame profiler times the cockpit as zone 23 (the snapshot is zone 22).
TEST_F(HudDrawing, TheCockpitIsAProfilerZone) {
    struct Zones : CpuZoneTimer {
        std::vector<std::int32_t> begun;
        std::vector<std::int32_t> ended;
        std::uint64_t BeginCpuZone(std::int32_t zone) override {
            begun.push_back(zone);
            return 1;
        }
        void EndCpuZone(std::int32_t zone, std::uint64_t) override { ended.push_back(zone); }
    } zones;
    Canvas canvas(resources.Palette(), 854, 480, false);
    Hud hud;
    hud.SetCpuZoneTimer(&zones);
    hud.DrawCockpit(canvas, resources, Cockpit(), 5000, false);
    EXPECT_EQ(zones.begun, std::vector<std::int32_t>{kCockpitZone});
    EXPECT_EQ(zones.ended, std::vector<std::int32_t>{kCockpitZone});
}

TEST_F(HudDrawing, AltitudeAndThrustBarsRevealTheirValues) {
    struct Case {
        float value;
        std::int32_t lastThrustColumn;  // x of the picture's last shown column
        std::int32_t firstAltitudeRow;  // y of its first shown row
    };
    // 71 pixels per unit, truncated: 1.0 and above shows up to x 83 (y 259), 0.1 up to x 19 (y 323).
    for (const Case c : {Case{1.0f, 83, 259}, Case{2.5f, 83, 259}, Case{0.1f, 19, 323}, Case{0.0f, 12, 330}}) {
        HudSnapshot s = Cockpit();
        s.thrustLevel = c.value;
        s.jetControl = c.value;
        const auto canvas = Draw(s);
        const auto column = static_cast<std::uint32_t>(c.lastThrustColumn - 12);
        EXPECT_EQ(canvas->PixelAt(c.lastThrustColumn, 335), PictureAt("bar_thrust_red", column, 2)) << c.value;
        if (c.lastThrustColumn < 83) {
            const std::uint8_t dim = c.lastThrustColumn + 1 < 24 ? RampColor(6, 0.1) : RampColor(15, 0.1);
            EXPECT_EQ(canvas->PixelAt(c.lastThrustColumn + 1, 335), dim) << c.value;
        }
        const auto row = static_cast<std::uint32_t>(c.firstAltitudeRow - 259);
        EXPECT_EQ(canvas->PixelAt(6, c.firstAltitudeRow), PictureAt("bar_alt_red", 2, row)) << c.value;
        if (c.firstAltitudeRow > 259) {
            EXPECT_EQ(canvas->PixelAt(6, c.firstAltitudeRow - 1), RampColor(15, 0.1)) << c.value;
        }
    }
}

TEST_F(HudDrawing, PingBarAndTextAtTwoSeconds) {
    HudSnapshot s = Cockpit();
    s.pingMs = 2000;
    const auto canvas = Draw(s);
    // The whole 145-pixel bar.
    EXPECT_EQ(canvas->PixelAt(450, 468), PictureAt("pingbar", 145, 1));
    // "2000ms" right-aligned to x 488: from x 452 to 487.
    const CellSize cell = resources.FontCellSize(kSmallFont);
    std::int32_t first = 640;
    std::int32_t last = -1;
    for (std::int32_t y = 466; y < 466 + cell.height; ++y) {
        for (std::int32_t x = 440; x < 505; ++x) {
            if (canvas->PixelAt(x, y) != 222) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    EXPECT_GE(first, 452);
    EXPECT_LE(first, 452 + cell.width);
    EXPECT_LE(last, 487);
    EXPECT_GE(last, 487 - cell.width);
}

TEST(CockpitGauges, CountdownClock) {
    struct Case {
        std::uint32_t ms;
        const char* text;
    };
    for (const Case c : {Case{0, "00:00"}, Case{754000, "12:34"}, Case{5999000, "99:59"}, Case{6000000, "99:00"},
                         Case{7265000, "99:05"}, Case{4294967295u, "99:47"}}) {
        EXPECT_EQ(CountdownText(c.ms), c.text) << c.ms;
    }
}

TEST_F(HudDrawing, WeaponRowsWithoutGapsKeepTheirKeyLabels) {
    HudSnapshot s = Cockpit();
    s.quantities = {};
    s.quantities[6] = 2;  // thumper: the second weapon, key 3
    s.quantities[7] = 1;  // caltrop: the fourth, key 5
    s.selectedWeapon = 7;
    Canvas canvas(resources.Palette(), 640, 480, false);
    DrawWeaponIcons(canvas, resources, s);
    const assets::Bitmap& pulse = resources.GetBitmap("pulse_cannon_icon_charged");
    const assets::Bitmap& thumper = resources.GetBitmap("thumper_red_tank_normal");
    const auto rowOf = [](const assets::Bitmap& b) { return static_cast<std::int32_t>(b.levels[0].height); };
    const auto xOf = [](const assets::Bitmap& b) { return 615 - static_cast<std::int32_t>(b.levels[0].width); };
    const std::int32_t thumperY = 16 + rowOf(pulse);
    const std::int32_t caltropY = thumperY + rowOf(thumper);
    EXPECT_TRUE(PictureOn(canvas, "pulse_cannon_icon_charged", xOf(pulse), 16, 8));  // its charge bar below
    EXPECT_TRUE(PictureOn(canvas, "thumper_red_tank_normal", xOf(thumper), thumperY));
    EXPECT_TRUE(PictureOn(canvas, "caltrop_red_tank_selected", xOf(resources.GetBitmap("caltrop_red_tank_selected")),
                          caltropY));
    // The key labels, as the same text drawn alone shows them.
    const auto label = [&](const std::string& text, std::int32_t rowY, std::int32_t rowHeight) {
        Canvas expected(resources.Palette(), 640, 480, false);
        expected.DrawTextWithShadow(resources, 619, rowY + (rowHeight - 8) / 2, text, RampColor(6, 1.0));
        for (std::int32_t j = rowY; j < rowY + rowHeight; ++j) {
            for (std::int32_t i = 619; i < 632; ++i) {
                if (expected.PixelAt(i, j) != canvas.PixelAt(i, j)) return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(label("1", 16, rowOf(pulse)));
    EXPECT_TRUE(label("3", thumperY, rowOf(thumper)));
    EXPECT_TRUE(label("5", caltropY, rowOf(thumper)));
}

TEST_F(HudDrawing, MapShownAndDimmedForms) {
    HudSnapshot s = Cockpit();
    const auto plain = Draw(s);
    const std::uint8_t reticle = plain->PixelAt(320, 170);  // the tank reticle's upper arm
    ASSERT_NE(reticle, 0);
    ASSERT_NE(plain->PixelAt(600, 20), 0);  // the weapon column

    // The map shown: only the frame, over a cleared canvas.
    s.mapShown = true;
    const auto map = Draw(s);
    EXPECT_EQ(map->PixelAt(320, 170), 0);
    EXPECT_EQ(map->PixelAt(600, 20), 0);
    EXPECT_EQ(map->PixelAt(20, 300), 0);                          // no altitude bar
    EXPECT_EQ(map->PixelAt(120, 350), plain->PixelAt(120, 350));  // the frame
    EXPECT_EQ(map->PixelAt(150, 4), plain->PixelAt(150, 4));      // the health gauge

    // Dimmed: the view's pieces at shade 0.22, the frame and the weapon column on top as they are.
    s.mapShown = false;
    s.dimmed = true;
    const auto dim = Draw(s);
    EXPECT_EQ(dim->PixelAt(320, 170), resources.Palette().ShadeRow(0.22f)[reticle]);
    EXPECT_EQ(dim->PixelAt(600, 20), plain->PixelAt(600, 20));
    EXPECT_EQ(dim->PixelAt(120, 350), plain->PixelAt(120, 350));
    EXPECT_EQ(dim->PixelAt(6, 300), resources.Palette().ShadeRow(0.22f)[plain->PixelAt(6, 300)]);
}

TEST_F(HudDrawing, WideLayoutsMoveTheRightAndCentralGroups) {
    HudSnapshot s = Cockpit();
    s.pingMs = 400;
    s.teamPlayers = {0, 5, 7};
    const auto narrow = Draw(s);
    for (const std::uint32_t width : {854u, 768u}) {
        const auto wide = Draw(s, width);
        const auto e = static_cast<std::int32_t>(width) - 640;
        const std::int32_t h = e / 2;
        struct Spot {
            const char* what;
            std::int32_t x, y;
            std::int32_t shift;
        };
        for (const Spot p :
             {Spot{"the health gauge", 100, 5, 0}, Spot{"the kills", 120, 468, 0}, Spot{"the radar", 54, 397, 0},
              Spot{"the altitude bar", 6, 300, 0}, Spot{"the energy gauge", 500, 5, e},
              Spot{"the ping bar", 320, 468, e}, Spot{"the grid cell", 510, 468, e},
              Spot{"the weapon column", 600, 20, e}, Spot{"the blue team's tank", 265, 4, h},
              Spot{"the red team's count", 345, 4, h}, Spot{"the reticle", 320, 170, h}}) {
            for (std::int32_t dx = -3; dx <= 3; ++dx) {
                EXPECT_EQ(wide->PixelAt(p.x + dx + p.shift, p.y), narrow->PixelAt(p.x + dx, p.y))
                    << p.what << " at " << width;
            }
        }
        // The minimap with its frame, whole.
        for (std::int32_t y = 366; y <= 467; ++y) {
            for (std::int32_t x = 533; x <= 634; ++x) {
                ASSERT_EQ(wide->PixelAt(x + e, y), narrow->PixelAt(x, y)) << x << "," << y << " at " << width;
            }
        }
        // The frame's column at x 300 spreads over the extra width.
        for (std::int32_t x = 300; x < 300 + e; x += 37) {
            EXPECT_EQ(wide->PixelAt(x, 345), narrow->PixelAt(300, 345)) << x;
        }
    }
}

}  // namespace
}  // namespace quarrix::client::ui
