/*
 * Paints the tactical map's small sprites in code and registers each in the "base" pack. Every
 * builder allocates an IndexImage, draws with the clipped primitives Plot, Line and Box in palette
 * indices taken from RampIndex ramps, and returns it through EncodeSingleImage, the cursors with a
 * hotspot.
 */
#include "tools/demo_data/tactical_map_pictures.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/font_glyphs.h"
#include "tools/demo_data/interface_pictures.h"

namespace quarrix::demo_data {
namespace {

// Silently drops pixels outside the image, so callers draw without bounds checks.
void Plot(IndexImage& image, int x, int y, std::uint8_t color) {
    if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) return;
    image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = color;
}

// Steps along the longer axis with integer interpolation; when both ends match, steps is 0 and one
// pixel is drawn, which is how the cursors make dots. From (0,0) to (4,2): steps 4, y runs
// 0,0,1,1,2.
void Line(IndexImage& image, int x0, int y0, int x1, int y1, std::uint8_t color) {
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
        Plot(image, x0 + (steps == 0 ? 0 : (x1 - x0) * i / steps), y0 + (steps == 0 ? 0 : (y1 - y0) * i / steps),
             color);
    }
}

// Inclusive on both corners: (2,2) to (3,3) fills a 2 x 2 block.
void Box(IndexImage& image, int x0, int y0, int x1, int y1, std::uint8_t color) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) Plot(image, x, y, color);
    }
}

// A 21 x 21 cursor with a dark outline under a light glyph, hotspot at its centre.
Bytes MarkerCursor(int kind) {
    IndexImage image(21, 21);
    const std::uint8_t light = RampIndex(kYellow, 240);
    const std::uint8_t dark = RampIndex(kGrey, 0);
    // Each segment is drawn nine times shifted by -1..1 in x and y, giving a dark outline three
    // pixels wide.
    const auto stroke = [&](int x0, int y0, int x1, int y1) {
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) Line(image, x0 + dx, y0 + dy, x1 + dx, y1 + dy, dark);
        }
    };
    // The glyph is run twice, outline first and the one-pixel light line second, so the light
    // glyph lands on top; the reverse order would bury it.
    const auto draw = [&](auto&& glyph) {
        glyph(stroke);
        glyph([&](int x0, int y0, int x1, int y1) { Line(image, x0, y0, x1, y1, light); });
    };
    const int c = 10;
    draw([&](auto&& line) {
        if (kind == 0) {  // corner brackets with a centre dot
            for (const int sx : {-1, 1}) {
                for (const int sy : {-1, 1}) {
                    line(c + 5 * sx, c + 8 * sy, c + 8 * sx, c + 8 * sy);
                    line(c + 8 * sx, c + 8 * sy, c + 8 * sx, c + 5 * sy);
                }
            }
            line(c, c, c, c);
        } else if (kind == 1) {  // a warning triangle
            line(c, c - 8, c - 8, c + 7);
            line(c, c - 8, c + 8, c + 7);
            line(c - 8, c + 7, c + 8, c + 7);
            line(c, c - 3, c, c + 2);
            line(c, c + 4, c, c + 4);
        } else {  // a flag on a pole
            line(c - 5, c - 8, c - 5, c + 8);
            line(c - 5, c - 8, c + 6, c - 5);
            line(c + 6, c - 5, c - 5, c - 2);
        }
    });
    return EncodeSingleImage(image, true, c, c);
}

// A magnifying glass with + or -, hotspot at the lens centre.
Bytes ZoomCursor(bool in) {
    IndexImage image(20, 20);
    const std::uint8_t rim = RampIndex(kGrey, 230);
    const std::uint8_t glass = RampIndex(kSky, 90);
    const std::uint8_t sign = RampIndex(kYellow, 250);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Squared distance from the lens centre (7, 7): up to 25 (radius 5) is glass, 26 to 49
            // (radius up to 7) the rim.
            const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
            if (d <= 25) Plot(image, x, y, glass);
            if (d > 25 && d <= 49) Plot(image, x, y, rim);
        }
    }
    // Seven overlapping 2 x 2 boxes from (12,12) to (19,19) form the handle running diagonally
    // into the corner.
    for (int i = 0; i < 7; ++i) Box(image, 12 + i, 12 + i, 13 + i, 13 + i, rim);
    // The horizontal bar alone is the minus; zooming in adds the vertical bar for a plus.
    Line(image, 5, 7, 9, 7, sign);
    if (in) Line(image, 7, 5, 7, 9, sign);
    return EncodeSingleImage(image, true, 7, 7);
}

// The tab strip at (3, 16): the map tab over x 5..77, the uplink tab over
// 82..158 (canvas), one of them lit; the uplink tab names the panel state.
Bytes TabStrip(int lit, std::string_view uplinkLabel) {
    IndexImage image(160, 28);
    const auto tab = [&](int x0, int x1, bool on, std::string_view label) {
        const std::uint8_t fill = on ? RampIndex(kFire, 150) : RampIndex(kSteel, 70);
        const std::uint8_t edge = on ? RampIndex(kFire, 240) : RampIndex(kSteel, 140);
        Box(image, x0, 4, x1, 24, fill);
        Line(image, x0, 4, x1, 4, edge);
        Line(image, x0, 4, x0, 24, edge);
        Line(image, x1, 4, x1, 24, RampIndex(kSteel, 20));
        const int width = static_cast<int>(label.size()) * kSmallGlyphs.width;
        // Centres the label in the tab: for the tab 2..74 (73 pixels) and a label 15 pixels wide,
        // text starts at 2 + 29 = 31.
        StampText(image, kSmallGlyphs, x0 + (x1 - x0 + 1 - width) / 2, 9, label,
                  on ? RampIndex(kGrey, 250) : RampIndex(kGrey, 170));
    };
    tab(2, 74, lit == 0, "MAP");
    tab(79, 155, lit == 1, uplinkLabel);
    Line(image, 0, 25, 159, 25, RampIndex(kFire, 200));
    return EncodeSingleImage(image, true);
}

// 17 x 18: a triangle pointing right.
Bytes Arrow(bool lit) {
    IndexImage image(17, 18);
    const std::uint8_t color = lit ? RampIndex(kFire, 240) : RampIndex(kSteel, 110);
    for (int y = 3; y <= 14; ++y) {
        // The row's right end grows two pixels per row towards the middle and shrinks after: row 3
        // reaches x 4, rows 8 and 9 reach 14, row 14 reaches 4 again.
        const int reach = 4 + (y <= 8 ? y - 3 : 14 - y) * 2;
        Line(image, 4, y, std::min(reach, 14), y, color);
    }
    return EncodeSingleImage(image, true);
}

// 138 x 24: the frame of a sub-list entry with the hook it hangs from.
Bytes HangingButton() {
    IndexImage image(138, 24);
    const std::uint8_t edge = RampIndex(kSteel, 200);
    const std::uint8_t shade = RampIndex(kSteel, 60);
    // Light top and left edges with dark right and bottom edges give the frame its bevel.
    Line(image, 0, 0, 137, 0, edge);
    Line(image, 0, 0, 0, 23, edge);
    Line(image, 137, 0, 137, 23, shade);
    Line(image, 0, 23, 137, 23, shade);
    // Two small hooks near the top corners, at x 2..3 and 133..134.
    for (const int x : {3, 134}) Box(image, x - 1, 2, x, 3, edge);
    return EncodeSingleImage(image, true);
}

// 15 x 15: a red cross in a ring.
Bytes MoveRefused() {
    IndexImage image(15, 15);
    const std::uint8_t red = RampIndex(kTeamRed, 220);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            const int d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
            // Squared distances 36..49 keep a ring between radius 6 and 7 around (7, 7).
            if (d >= 36 && d <= 49) Plot(image, x, y, red);
        }
    }
    Line(image, 3, 3, 11, 11, red);
    Line(image, 11, 3, 3, 11, red);
    return EncodeSingleImage(image, true);
}

}  // namespace

void AddTacticalMapPictures(BitmapPackSet& packs) {
    packs.Add("base", "cursor_marker_target", MarkerCursor(0));
    packs.Add("base", "cursor_marker_hazard", MarkerCursor(1));
    packs.Add("base", "cursor_marker_waypoint", MarkerCursor(3));
    packs.Add("base", "cursor_normal_zoomin", ZoomCursor(true));
    packs.Add("base", "cursor_normal_zoomout", ZoomCursor(false));
    packs.Add("base", "pannel_map_mode", TabStrip(0, "UPLINK"));
    packs.Add("base", "pannel_uplink_mode1", TabStrip(1, "UPLINK"));
    packs.Add("base", "pannel_uplink_mode2", TabStrip(1, "SHIP"));
    packs.Add("base", "pannel_uplink_mode3", TabStrip(1, "BUILD"));
    packs.Add("base", "pannel_map_arrow_lit", Arrow(true));
    packs.Add("base", "pannel_map_arrow_dark", Arrow(false));
    packs.Add("base", "pannel_map_hanging_button", HangingButton());
    packs.Add("base", "space_move_notok", MoveRefused());
}

}  // namespace quarrix::demo_data
