#include "tools/demo_data/lobby_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/font_glyphs.h"
#include "tools/demo_data/interface_pictures.h"
#include "tools/demo_data/procedural.h"
#include "tools/demo_data/strip_map_writer.h"

namespace quarrix::demo_data {
namespace {

constexpr std::string_view kLobbyPack = "res_640x480";

// A blueprint: dark blue paper with a fine and a coarse grid and a light rim.
IndexImage BlueprintGrid(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    IndexImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            int brightness = 45 + (ValueNoise(px, py, 512, 16, seed) - 128) / 12;
            if (px % 8 == 0 || py % 8 == 0) brightness = 80;
            if (px % 32 == 0 || py % 32 == 0) brightness = 125;
            if (x < 2 || y < 2 || x + 2 >= width || y + 2 >= height) brightness = 190;
            image.At(x, y) = RampIndex(kSky, brightness, Bayer4(px, py) - 8);
        }
    }
    return image;
}

// The left grid carries a hover tank seen from the side, in white lines.
void DrawTankOutline(IndexImage& image) {
    const std::uint8_t line = RampIndex(kGrey, 245);
    const auto segment = [&](int x0, int y0, int x1, int y1) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            // Shifted left a little; the barrel runs off the sheet.
            const int x = x0 - 24 + (x1 - x0) * i / std::max(steps, 1);
            const int y = y0 + (y1 - y0) * i / std::max(steps, 1);
            if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height)) continue;
            image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = line;
        }
    };
    // Hull, turret and barrel, then the hover pads.
    const int hull[][2] = {{40, 110}, {70, 84}, {210, 84}, {244, 104}, {230, 122}, {56, 122}, {40, 110}};
    for (int i = 0; i + 1 < 7; ++i) segment(hull[i][0], hull[i][1], hull[i + 1][0], hull[i + 1][1]);
    const int turret[][2] = {{100, 84}, {116, 62}, {170, 62}, {184, 84}};
    for (int i = 0; i + 1 < 4; ++i) segment(turret[i][0], turret[i][1], turret[i + 1][0], turret[i + 1][1]);
    segment(170, 68, 262, 60);
    segment(170, 74, 262, 66);
    for (const int x : {70, 130, 190}) {
        segment(x, 122, x + 10, 136);
        segment(x + 30, 122, x + 20, 136);
        segment(x + 10, 136, x + 20, 136);
    }
}

// A bevelled steel button with a centred caption; no pixel is index 0.
IndexImage Button(std::uint32_t width, std::uint32_t height, std::string_view caption, std::uint32_t seed) {
    IndexImage image(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            int brightness = 120 + (ValueNoise(px, py, 256, 8, seed) - 128) / 10 - py * 2;
            if (x == 0 || y == 0) brightness = 220;
            if (x + 1 == width || y + 1 == height) brightness = 30;
            image.At(x, y) = RampIndex(kSteel, brightness, Bayer4(px, py) - 8);
        }
    }
    const int textWidth = static_cast<int>(caption.size()) * kSmallGlyphs.width;
    const int x = (static_cast<int>(width) - textWidth) / 2;
    const int y = (static_cast<int>(height) - kSmallGlyphs.height) / 2;
    StampText(image, kSmallGlyphs, x + 1, y + 1, caption, RampIndex(kSteel, 20));
    StampText(image, kSmallGlyphs, x, y, caption, RampIndex(kYellow, 230));
    return image;
}

// --- the lobby menu ---

// 5 x 5 capitals of the navigation bar's labels; bit 4 is the leftmost column.
struct NavGlyph {
    char character;
    std::uint8_t rows[5];
};
constexpr NavGlyph kNavGlyphs[] = {
    {'A', {0b01110, 0b10001, 0b11111, 0b10001, 0b10001}}, {'C', {0b01111, 0b10000, 0b10000, 0b10000, 0b01111}},
    {'D', {0b11110, 0b10001, 0b10001, 0b10001, 0b11110}}, {'E', {0b11111, 0b10000, 0b11110, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b11110, 0b10000, 0b10000}}, {'H', {0b10001, 0b10001, 0b11111, 0b10001, 0b10001}},
    {'I', {0b11111, 0b00100, 0b00100, 0b00100, 0b11111}}, {'K', {0b10001, 0b10010, 0b11100, 0b10010, 0b10001}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10001, 0b10001}}, {'N', {0b10001, 0b11001, 0b10101, 0b10011, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b01110}}, {'Q', {0b01110, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b11110, 0b10010, 0b10001}}, {'S', {0b01111, 0b10000, 0b01110, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100}}, {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'W', {0b10001, 0b10001, 0b10101, 0b11011, 0b10001}}, {'Y', {0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
};

constexpr std::uint32_t kNavWidth = 85;
constexpr std::uint32_t kNavHeight = 14;

// The navigation buttons: their picture names, labels and where the label
// starts. The menu composes the ranked label from glyph cells of the squads
// and team statistics labels ("RANK" from columns 7 to 29 and "D" at 67 of the
// first, "E" at 18 of the second), so those two keep their columns.
struct NavLabel {
    const char* name;
    std::string_view label;
    int column;
};
constexpr NavLabel kNavLabels[] = {
    {"entry", "ENTRY", 7},          {"switchteam", "SWITCH TEAM", 7}, {"ranksquad", "RANK  SQUADS", 7},
    {"yourstats", "YOUR STATS", 7}, {"teamstats", "TEAM STATS", 12},  {"unitsinfo", "UNITS INFO", 7},
};
constexpr std::int32_t kNavSlots[7] = {10, 99, 189, 279, 369, 459, 548};

// A navigation button, lit or as the frames show it unlit: a flat plate with
// a bevel and the label from row 2.
IndexImage NavButton(std::string_view label, int column, bool lit) {
    IndexImage image(kNavWidth, kNavHeight, RampIndex(kSteel, lit ? 175 : 80));
    for (std::uint32_t x = 0; x < kNavWidth; ++x) {
        image.At(x, 0) = RampIndex(kSteel, lit ? 240 : 150);
        image.At(x, kNavHeight - 1) = RampIndex(kSteel, 20);
    }
    for (std::uint32_t y = 0; y < kNavHeight; ++y) {
        image.At(0, y) = RampIndex(kSteel, lit ? 240 : 150);
        image.At(kNavWidth - 1, y) = RampIndex(kSteel, 20);
    }
    const std::uint8_t ink = lit ? RampIndex(kYellow, 240) : RampIndex(kSteel, 200);
    for (std::size_t i = 0; i < label.size(); ++i) {
        for (const NavGlyph& glyph : kNavGlyphs) {
            if (glyph.character != label[i]) continue;
            for (int row = 0; row < 5; ++row) {
                for (int k = 0; k < 5; ++k) {
                    if ((glyph.rows[row] >> (4 - k) & 1) == 0) continue;
                    image.At(static_cast<std::uint32_t>(column + 6 * static_cast<int>(i) + k),
                             static_cast<std::uint32_t>(2 + row)) = ink;
                }
            }
        }
    }
    return image;
}

// A team's spawn flag on its pole: the cloth waves by frame; `glow` adds a
// halo and a 5-pixel border (27 x 27 instead of 17 x 17).
IndexImage SpawnFlag(int ramp, int brightness, int frame, bool glow) {
    const std::uint32_t side = glow ? 27 : 17;
    const int border = glow ? 5 : 0;
    IndexImage image(side, side);
    if (glow) {
        for (int y = 0; y < 27; ++y) {
            for (int x = 0; x < 27; ++x) {
                const int d2 = (x - 13) * (x - 13) + (y - 13) * (y - 13);
                if (d2 >= 100 && d2 <= 169) {
                    image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
                        RampIndex(kYellow, 120 + 12 * ((frame + (x + y) / 3) % 10));
                }
            }
        }
    }
    for (int y = 1; y < 16; ++y) {
        image.At(static_cast<std::uint32_t>(border + 3), static_cast<std::uint32_t>(border + y)) =
            RampIndex(kGrey, 200);
    }
    for (int x = 4; x < 15; ++x) {
        // The cloth's rows shift by a sine-like wave that travels with the frame.
        const int wave = (x + frame) % 4 == 0 ? 1 : (x + frame) % 4 == 2 ? -1 : 0;
        for (int y = 2; y < 9; ++y) {
            image.At(static_cast<std::uint32_t>(border + x), static_cast<std::uint32_t>(border + y + wave)) =
                RampIndex(ramp, brightness - 8 * (y - 2));
        }
    }
    return image;
}

// The entry page's spawn area, shown while the player may spawn.
IndexImage EntryGrid() {
    IndexImage image(170, 87);
    for (std::uint32_t y = 0; y < 87; ++y) {
        for (std::uint32_t x = 0; x < 170; ++x) {
            const bool line = x % 17 == 0 || y % 17 == 0 || x == 169 || y == 86;
            image.At(x, y) = RampIndex(kGrass, line ? 170 : 40, Bayer4(static_cast<int>(x), static_cast<int>(y)) - 8);
        }
    }
    return image;
}

void AddLobbyMenuPictures(BitmapPackSet& packs) {
    for (const NavLabel& button : kNavLabels) {
        packs.Add(kLobbyPack, std::string("nav_button_") + button.name,
                  EncodeSingleImage(NavButton(button.label, button.column, true)));
    }
    packs.Add(kLobbyPack, "entry_grid", EncodeSingleImage(EntryGrid()));
    packs.Add(kLobbyPack, "entry_select_button_lit", EncodeSingleImage(Button(51, 17, "VEHICLE", 0xB6u)));
    const struct {
        const char* name;
        int ramp;
    } teams[] = {{"flag_red", kTeamRed}, {"flag_blue", kTeamBlue}};
    for (const auto& team : teams) {
        char suffix[16];
        for (int frame = 1; frame <= 5; ++frame) {
            std::snprintf(suffix, sizeof suffix, "_%03d", frame);
            packs.Add(kLobbyPack, team.name + std::string(suffix),
                      EncodeSingleImage(SpawnFlag(team.ramp, 230, frame, false)));
        }
        for (int frame = 1; frame <= 10; ++frame) {
            std::snprintf(suffix, sizeof suffix, "_glow_%03d", frame);
            packs.Add(kLobbyPack, team.name + std::string(suffix),
                      EncodeSingleImage(SpawnFlag(team.ramp, 250, frame, true)));
        }
        packs.Add(kLobbyPack, team.name + std::string("_dim"), EncodeSingleImage(SpawnFlag(team.ramp, 120, 0, false)));
    }
    packs.Add(kLobbyPack, "flag_grey", EncodeSingleImage(SpawnFlag(kGrey, 170, 0, false)));
}

// A menu frame: the plate with its windows and the navigation bar's unlit
// buttons in its seven slots.
Bytes MenuFrame(std::initializer_list<Window> windows, std::uint32_t seed, bool vehicleButton) {
    ScreenFrame frame = MakeScreenFrame(windows, seed);
    const auto stamp = [&](const IndexImage& picture, std::int32_t left, std::int32_t top) {
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                const auto ux = static_cast<std::uint32_t>(left) + x;
                const auto uy = static_cast<std::uint32_t>(top) + y;
                frame.image.At(ux, uy) = picture.At(x, y);
                frame.coverage.At(ux, uy) = 1;
            }
        }
    };
    for (int slot = 0; slot < 7; ++slot) {
        const NavLabel& button = kNavLabels[slot < 6 ? slot : 2];
        stamp(NavButton(slot < 6 ? button.label : "RANKED", slot < 6 ? button.column : 7, false), kNavSlots[slot], 465);
    }
    if (vehicleButton) stamp(Button(51, 17, "VEHICLE", 0xB7u), 227, 177);
    return EncodeStripMapFromImage(frame.image, frame.coverage);
}

void AddLobbyPictures(BitmapPackSet& packs) {
    // The two grids are as large as the units page's pictures (232 x 153 and
    // 253 x 160), which show them from their top left corners.
    IndexImage left = BlueprintGrid(232, 153, 0x6A11u);
    DrawTankOutline(left);
    packs.Add(kLobbyPack, "units_briefing_grid_left", EncodeSingleImage(left));
    packs.Add(kLobbyPack, "units_briefing_grid", EncodeSingleImage(BlueprintGrid(253, 160, 0x6A12u)));
    packs.Add(kLobbyPack, "units_briefing_button_baseunits", EncodeSingleImage(Button(80, 24, "BASES", 0xB0u)));
    packs.Add(kLobbyPack, "units_briefing_button_utilityunits", EncodeSingleImage(Button(80, 24, "UTILITY", 0xB1u)));
    packs.Add(kLobbyPack, "units_briefing_button_vehicles", EncodeSingleImage(Button(80, 24, "VEHICLES", 0xB2u)));
    packs.Add(kLobbyPack, "units_briefing_button_weapons", EncodeSingleImage(Button(80, 24, "WEAPONS", 0xB3u)));
    packs.Add(kLobbyPack, "units_briefing_button_prev", EncodeSingleImage(Button(56, 24, "< PREV", 0xB4u)));
    packs.Add(kLobbyPack, "units_briefing_button_next", EncodeSingleImage(Button(56, 24, "NEXT >", 0xB5u)));
}

// A briefing document: the head with its title, links and unit, then the body.
std::string Document(std::string_view title, std::string_view previous, std::string_view next, std::string_view augment,
                     std::string_view body) {
    return "<HTML>\n<HEAD>\n<TITLE>  " + std::string(title) + "  </TITLE>\n<META PREV=\"" + std::string(previous) +
           "\" NEXT=\"" + std::string(next) + "\" AUG=\"" + std::string(augment) + "\">\n</HEAD>\n<BODY>\n" +
           std::string(body) + "\n</BODY>\n</HTML>\n";
}

void AddDocument(FileSet& files, const std::string& path, const std::string& text) {
    files["docs/" + path] = Bytes(text.begin(), text.end());
}

void AddBriefingDocuments(FileSet& files) {
    AddDocument(
        files, "bases/energy.html",
        Document("Energy Plant", "", "utility/skypump.html", "unit/energy",
                 "<P>The energy plant powers every building of its team within its supply radius. Without it "
                 "turrets fall silent and refuel pads run dry.\n<P>Build it first, behind a ridge, and guard it "
                 "with a <A HREF=\"utility/skypump.html\">skypump</A>. Enemy <A HREF=\"vehicles/tank.html\">"
                 "tanks</A> will hunt for it."));
    AddDocument(
        files, "utility/skypump.html",
        Document("Skypump", "bases/energy.html", "vehicles/tank.html", "unit/skypump",
                 "<P>The skypump draws energy from the air and feeds the plants around it.<BR>It is light, "
                 "cheap and easily destroyed.\n<P>Back to the <A HREF=\"bases/energy.html\">energy plant</A>."));
    AddDocument(files, "vehicles/tank.html",
                Document("Tank", "utility/skypump.html", "scout.html", "vehicles/tank",
                         "<P>The tank is the backbone of every team: heavy armour, a strong gun and room for cargo.\n"
                         "<P>It is slower than the <A HREF=\"scout.html\">scout</A> but carries the "
                         "<A HREF=\"weapons/piercer.html\">piercer</A> missile. The designers' notes are "
                         "<A HREF=\"../../secret.html\">not for pilots</A>."));
    AddDocument(files, "vehicles/scout.html",
                Document("Scout", "tank.html", "weapons/piercer.html", "vehicles/scout",
                         "<P>The scout is fast and lightly armed. It finds the enemy and calls in the "
                         "<A HREF=\"tank.html\">tanks</A>."));
    // Thirty lines at the page's 89 columns: one, then nine notes of two lines after an empty one, then two.
    std::string piercer = "The piercer is a guided missile that bores through shields before it bursts.";
    for (int paragraph = 1; paragraph <= 9; ++paragraph) {
        piercer += "\n<P>Note " + std::to_string(paragraph) +
                   ": a piercer needs a clear line to its target for the whole of its flight, so fire it from "
                   "high ground and keep the target in view until it strikes.";
    }
    piercer += "\n<P>See the <A HREF=\"vehicles/tank.html\">tank</A>.";
    AddDocument(files, "weapons/piercer.html",
                Document("Piercer Missile", "vehicles/scout.html", "", "weapons/piercer", piercer));
}

}  // namespace

void AddLobbyData(BitmapPackSet& packs, FileSet& files) {
    AddLobbyPictures(packs);
    AddLobbyMenuPictures(packs);
    AddBriefingDocuments(files);
}

void AddLobbyMenuFrames(StoredZipWriter& stripMaps) {
    // The teams screen: both rosters, the status line and the message log.
    stripMaps.Add(
        "switchteam_skeleton",
        MenuFrame({{9, 68, 312, 347}, {327, 68, 629, 347}, {20, 12, 622, 66}, {31, 355, 608, 459}}, 0x7E45u, false));
    // The entry page: the map, the vehicle panel (the spawn area with the
    // vehicle's preview, its name and its description beside it) and the
    // message log; the statistics list and the status are drawn over the plate.
    stripMaps.Add(
        "entry_skeleton",
        MenuFrame({{289, 2, 635, 349}, {20, 102, 193, 200}, {193, 102, 287, 172}, {31, 355, 608, 459}}, 0xE47Au, true));
    // The units page, drawn over its page and over the two unit pictures: the
    // topic buttons, a window on each picture's rectangle, the title, the
    // text and the type lines.
    stripMaps.Add("units_briefing_skeleton", MenuFrame({{6, 5, 634, 36},
                                                        {55, 69, 287, 222},
                                                        {330, 66, 583, 226},
                                                        {20, 252, 620, 276},
                                                        {46, 282, 615, 405},
                                                        {34, 410, 330, 438}},
                                                       0xB41Eu, false));
}

}  // namespace quarrix::demo_data
