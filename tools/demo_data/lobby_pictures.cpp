#include "tools/demo_data/lobby_pictures.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/font_glyphs.h"
#include "tools/demo_data/interface_pictures.h"
#include "tools/demo_data/procedural.h"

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
            const int x = x0 + (x1 - x0) * i / std::max(steps, 1);
            const int y = y0 + (y1 - y0) * i / std::max(steps, 1);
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

void AddLobbyPictures(BitmapPackSet& packs) {
    IndexImage left = BlueprintGrid(284, 168, 0x6A11u);
    DrawTankOutline(left);
    packs.Add(kLobbyPack, "units_briefing_grid_left", EncodeSingleImage(left));
    packs.Add(kLobbyPack, "units_briefing_grid", EncodeSingleImage(BlueprintGrid(212, 168, 0x6A12u)));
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
    AddBriefingDocuments(files);
}

}  // namespace quarrix::demo_data
