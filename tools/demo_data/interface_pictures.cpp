/*
 * Paints the interface pictures (font atlases, title screen, pointer, reticles and tiles) and
 * builds the strip-map zip of screen frames. Each font atlas comes from BuildFontAtlas with one
 * colour per cell row, supplied by FlatRows or GradientRows. StampText draws text into any image
 * using the same glyph bits. Every frame pairs an image with a coverage image whose 1s mark
 * painted panel pixels, while windows and holes stay 0; both go to EncodeStripMapFromImage.
 * AddStripMaps gathers the cockpit frame, the page frames and the lobby menu frames into
 * "stripmaps2.zip".
 */
#include "tools/demo_data/interface_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/lobby_pictures.h"
#include "tools/demo_data/procedural.h"
#include "tools/demo_data/strip_map_writer.h"

namespace quarrix::demo_data {

namespace {

// Glyph colours per cell row: one flat colour, or a top-to-bottom gradient of
// a ramp (the menu fonts, which are drawn shaded in their own colours).
std::string FlatRows(const GlyphFont& font, std::uint8_t color) {
    // One byte per cell row. BuildFontAtlas casts each byte back to uint8_t, so palette indices
    // above 127 survive.
    return std::string(static_cast<std::size_t>(font.height), static_cast<char>(color));
}

std::string GradientRows(const GlyphFont& font, int ramp, int top, int bottom) {
    std::string rows;
    for (int row = 0; row < font.height; ++row) {
        // Row 0 gets the top value and the last row the bottom value. For a height of 13 going
        // from 230 to 110, row 6 gets 170. A font one row high would divide by zero.
        rows.push_back(static_cast<char>(RampIndex(ramp, top + (bottom - top) * row / (font.height - 1))));
    }
    return rows;
}

// The pointer: an arrow with its tip at (0, 0), the hotspot. '#' outline, '.'
// fill, ' ' transparent.
constexpr std::array<std::string_view, 18> kPointerArt{
    "#           ", "##          ", "#.#         ", "#..#        ", "#...#       ", "#....#      ",
    "#.....#     ", "#......#    ", "#.......#   ", "#........#  ", "#.........# ", "#......#####",
    "#...#..#    ", "#..# #..#   ", "#.#  #..#   ", "##    #..#  ", "      #..#  ", "       ##   ",
};

IndexImage Pointer() {
    // The width comes from the first art row, so every row must have that length (12).
    IndexImage image(static_cast<std::uint32_t>(kPointerArt[0].size()), static_cast<std::uint32_t>(kPointerArt.size()));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const char art = kPointerArt[y][x];
            // '#' is black and '.' is white; spaces are left unpainted.
            if (art == '#') image.At(x, y) = RampIndex(kGrey, 0);
            if (art == '.') image.At(x, y) = RampIndex(kGrey, 255);
        }
    }
    return image;
}

// A crosshair with a gap at the centre and a centre dot.
IndexImage TankReticle() {
    constexpr int kSide = 31;
    constexpr int kMid = kSide / 2;
    IndexImage image(kSide, kSide);
    const std::uint8_t color = RampIndex(kGrass, 230);
    for (int i = 0; i < kSide; ++i) {
        if (std::abs(i - kMid) < 5) continue;
        image.At(static_cast<std::uint32_t>(i), kMid) = color;
        image.At(kMid, static_cast<std::uint32_t>(i)) = color;
    }
    image.At(kMid, kMid) = color;
    return image;
}

// A ring with a centre dot.
IndexImage ScoutReticle() {
    constexpr int kSide = 23;
    constexpr int kMid = kSide / 2;
    IndexImage image(kSide, kSide);
    const std::uint8_t color = RampIndex(kTeal, 220);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int d = (x - kMid) * (x - kMid) + (y - kMid) * (y - kMid);
            // Squared distances from 81 to 121 form a ring of radius 9 to 11. d ≤ 1 gives the
            // centre and its four neighbours.
            if ((d >= 81 && d <= 121) || d <= 1)
                image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = color;
        }
    }
    return image;
}

// A 32 x 32 tileable texture of one ramp around a brightness.
IndexImage Tile(int ramp, int brightness, std::uint32_t seed) {
    constexpr int kSide = 32;
    IndexImage image(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // (noise − 128) / 6 shifts the base brightness up or down by a small amount.
            const int noise = FractalNoise(x, y, kSide, 8, seed, 1);
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                RampIndex(ramp, brightness + (noise - 128) / 6, Bayer4(x, y) - 8);
        }
    }
    return image;
}

IndexImage TitleScreen() {
    IndexImage image(640, 480);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const int dither = Bayer4(static_cast<int>(x), static_cast<int>(y)) - 8;
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            // The top 300 rows are a sky brightening from 60 to 210. Below them, ridged rock
            // darkens by a quarter step per row.
            if (py < 300) {
                image.At(x, y) = RampIndex(kSky, 60 + py * 150 / 300, dither);
            } else {
                const int ridges = FractalNoise(px, py, 640, 32, 0x7171u, 2);
                image.At(x, y) = RampIndex(kRock, 40 + ridges / 3 - (py - 300) / 4, dither);
            }
        }
    }
    const char* title = "QUARRIX";
    const int scale = 6;
    // 7 letters × 10 pixels × 6 = 420 pixels, so the title starts at x 110.
    const int titleWidth = 7 * kOptionsBigGlyphs.width * scale;
    // The black shadow, offset 4 pixels right and down, is drawn first so the yellow title covers
    // it.
    StampText(image, kOptionsBigGlyphs, (640 - titleWidth) / 2 + 4, 84, title, RampIndex(kGrey, 0), scale);
    StampText(image, kOptionsBigGlyphs, (640 - titleWidth) / 2, 80, title, RampIndex(kYellow, 230), scale);
    const std::string_view subtitle = "demo data";
    // 9 characters × 8 pixels × 2 = 144 pixels wide, centred at x 248.
    StampText(image, kOptionsGlyphs, (640 - static_cast<int>(subtitle.size()) * kOptionsGlyphs.width * 2) / 2, 220,
              subtitle, RampIndex(kGrey, 250), 2);
    return image;
}

// The cockpit frame: a steel panel over the bottom of the screen with holes
// for the radar, the message log with its team strips, and the minimap.
bool CockpitHole(int x, int y) {
    // An ellipse centred at (54, 398) with semi-axes 52.5 and 53.5 spans about x 1.5..106.5 and y
    // 344.5..451.5.
    const double dx = (x - 54.0) / 52.5;
    const double dy = (y - 398.0) / 53.5;
    if (dx * dx + dy * dy <= 1.0) return true;  // radar (2, 345)-(106, 451)
    const auto in = [&](int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
    return in(130, 357, 516, 458) ||  // message log and its side strips
           in(109, 463, 523, 474) ||  // bottom team strip
           in(533, 366, 634, 467);    // minimap
}

void AddCockpitFrame(StoredZipWriter& zip) {
    constexpr int kTop = 340;
    IndexImage image(640, 480);
    IndexImage coverage(640, 480);
    // Rows above kTop keep coverage 0, so the frame covers only the bottom 140 rows.
    for (int y = kTop; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (CockpitHole(x, y)) continue;
            const auto ux = static_cast<std::uint32_t>(x);
            const auto uy = static_cast<std::uint32_t>(y);
            coverage.At(ux, uy) = 1;
            // A panel pixel that touches a hole on any side.
            const bool rim =
                CockpitHole(x - 1, y) || CockpitHole(x + 1, y) || CockpitHole(x, y - 1) || CockpitHole(x, y + 1);
            int brightness = 120 + (ValueNoise(x, y, 640, 8, 0xC0C0u) - 128) / 8;
            // A bright bevel along the top three rows: 230, 200, 170.
            if (y < kTop + 3) brightness = 230 - (y - kTop) * 30;
            // Applied last, so the dark rim wins over the bevel and the noise.
            if (rim) brightness = 40;
            image.At(ux, uy) = RampIndex(kSteel, brightness, Bayer4(x, y) - 8);
        }
    }
    const Bytes frame = EncodeStripMapFromImage(image, coverage);
    zip.Add("zodedadade_cockpit", frame);
}

void AddScreenFrame(StoredZipWriter& zip, const char* name, std::initializer_list<Window> windows, std::uint32_t seed) {
    const ScreenFrame frame = MakeScreenFrame(windows, seed);
    zip.Add(name, EncodeStripMapFromImage(frame.image, frame.coverage));
}

// The four page frames. The ranked and statistics pages draw inside one
// window; the team resources frame is drawn over its page, so its windows
// expose the crest, the side panels and the table; the squads frame leaves
// the tabs, the content, the message log with its side bars and the
// navigation bar open. (The units page's frame, with the navigation bar, is
// the lobby's: lobby_pictures.cpp.)
void AddLobbyFrames(StoredZipWriter& zip) {
    AddScreenFrame(zip, "blankscreen_skeleton", {{12, 12, 627, 459}, {4, 461, 636, 478}}, 0xB1A4u);
    AddScreenFrame(zip, "team_resources_skeleton", {{8, 8, 150, 440}, {240, 90, 630, 360}, {4, 461, 636, 478}},
                   0x7EA5u);
    AddScreenFrame(zip, "squads_skeleton",
                   {{25, 25, 165, 215}, {195, 8, 605, 346}, {19, 352, 621, 460}, {4, 461, 636, 478}}, 0x5A0Du);
}

}  // namespace

ScreenFrame MakeScreenFrame(std::initializer_list<Window> windows, std::uint32_t seed) {
    ScreenFrame frame{IndexImage(640, 480), IndexImage(640, 480)};
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Chebyshev distance to the nearest window (0 inside one).
            int distance = 1 << 20;
            for (const Window& w : windows) {
                // Zero when x lies within the window's columns, otherwise the gap to the nearer
                // side; for example, x = 5 against x0 = 12 gives 7.
                const int dx = std::max({w.x0 - x, x - w.x1, 0});
                const int dy = std::max({w.y0 - y, y - w.y1, 0});
                distance = std::min(distance, std::max(dx, dy));
            }
            // Pixels inside a window keep coverage 0 and are left unpainted.
            if (distance == 0) continue;
            const auto ux = static_cast<std::uint32_t>(x);
            const auto uy = static_cast<std::uint32_t>(y);
            frame.coverage.At(ux, uy) = 1;
            int brightness = 110 + (ValueNoise(x, y, 640, 8, seed) - 128) / 8;
            // Later assignments override earlier ones. The first ring is dark (35), rings 2 and 3
            // are lighter (130, 100), and then the screen's top and left edges (220) and bottom
            // and right edges (30) override everything.
            if (distance == 1) brightness = 35;
            if (distance == 2 || distance == 3) brightness = 190 - 30 * distance;
            if (x == 0 || y == 0) brightness = 220;
            if (x == 639 || y == 479) brightness = 30;
            frame.image.At(ux, uy) = RampIndex(kSteel, brightness, Bayer4(x, y) - 8);
        }
    }
    return frame;
}

IndexImage BuildFontAtlas(const GlyphFont& font, std::string_view rowColors) {
    // A 16 × 16 grid of cells. Character c sits in column c % 16 and row c / 16, so rows 0 and 1
    // (codes 0..31) stay empty and '~' falls in row 7.
    IndexImage atlas(static_cast<std::uint32_t>(font.width * 16), static_cast<std::uint32_t>(font.height * 16));
    for (int character = kFirstGlyph; character < kFirstGlyph + kGlyphCount; ++character) {
        const int cellX = (character % 16) * font.width;
        const int cellY = (character / 16) * font.height;
        for (int y = 0; y < font.height; ++y) {
            for (int x = 0; x < font.width; ++x) {
                if (!font.Set(character, x, y)) continue;
                // rowColors must hold at least font.height entries.
                atlas.At(static_cast<std::uint32_t>(cellX + x), static_cast<std::uint32_t>(cellY + y)) =
                    static_cast<std::uint8_t>(rowColors[static_cast<std::size_t>(y)]);
            }
        }
    }
    return atlas;
}

void StampText(IndexImage& image, const GlyphFont& font, int x, int y, std::string_view text, std::uint8_t color,
               int scale) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each character advances width × scale pixels; there is no line wrapping.
        const int left = x + static_cast<int>(i) * font.width * scale;
        for (int gy = 0; gy < font.height * scale; ++gy) {
            for (int gx = 0; gx < font.width * scale; ++gx) {
                const int px = left + gx;
                const int py = y + gy;
                // Clips pixel by pixel, so text may run off any edge.
                if (px < 0 || py < 0 || px >= static_cast<int>(image.width) || py >= static_cast<int>(image.height)) {
                    continue;
                }
                // gx / scale maps a scaled pixel back to its glyph bit. Characters outside 32..126
                // draw nothing, because Set returns false for them.
                if (font.Set(static_cast<unsigned char>(text[i]), gx / scale, gy / scale)) {
                    image.At(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py)) = color;
                }
            }
        }
    }
}

void AddInterfacePictures(BitmapPackSet& packs) {
    const std::uint8_t white = RampIndex(kGrey, 255);
    // The tiny and small fonts are flat white; the two options fonts shade amber from 230 at the
    // top to 110 at the bottom.
    packs.Add("res_640x480", "tiny_font", EncodeSingleImage(BuildFontAtlas(kTinyGlyphs, FlatRows(kTinyGlyphs, white))));
    packs.Add("res_640x480", "font_small_hires",
              EncodeSingleImage(BuildFontAtlas(kSmallGlyphs, FlatRows(kSmallGlyphs, white))));
    packs.Add("res_640x480", "font_options_hires",
              EncodeSingleImage(BuildFontAtlas(kOptionsGlyphs, GradientRows(kOptionsGlyphs, kAmber, 230, 110))));
    packs.Add("res_640x480", "font_options_hires_big",
              EncodeSingleImage(BuildFontAtlas(kOptionsBigGlyphs, GradientRows(kOptionsBigGlyphs, kAmber, 230, 110))));
    packs.Add("res_640x480", "title_screen", EncodeSingleImage(TitleScreen()));

    // The pointer's hotspot (header values 5-6 and 7-8) is its tip.
    packs.Add("base", "mousepointer", EncodeSingleImage(Pointer(), true, 0, 0));
    // Both reticles are encoded with the second argument true, like the pointer.
    packs.Add("base", "reticle_tank", EncodeSingleImage(TankReticle(), true));
    packs.Add("base", "reticle_scout1", EncodeSingleImage(ScoutReticle(), true));
    // Names containing '/' are used as picture names as they stand.
    packs.Add("base", "dark-grey/02", EncodeSingleImage(Tile(kGrey, 60, 0x0202u)));
    packs.Add("base", "brown/12", EncodeSingleImage(Tile(kEarth, 110, 0x1212u)));
    packs.Add("base", "brown/20", EncodeSingleImage(Tile(kEarth, 170, 0x2020u)));
}

void AddStripMaps(FileSet& files) {
    StoredZipWriter zip;
    AddCockpitFrame(zip);
    AddLobbyFrames(zip);
    AddLobbyMenuFrames(zip);
    // Finish is called only after every frame has been added.
    files["stripmaps2.zip"] = zip.Finish();
}

}  // namespace quarrix::demo_data
