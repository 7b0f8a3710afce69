/*
 * Builds the load-out selection pictures and adds each to the "base" bitmap pack. Each picture is
 * drawn into an IndexImage, using LoadBox for filled rectangles and StampText for the weapon
 * letters and title. It is then encoded by EncodeSingleImage. AddLoadSelectPictures makes a pad
 * for each of seven weapons, two teams and three states, which is 42 pads, then adds the title and
 * six bars.
 */
#include "tools/demo_data/load_select_pictures.h"

#include <string>
#include <string_view>

#include "tools/demo_data/bitmap_writer.h"
#include "tools/demo_data/demo_palette.h"
#include "tools/demo_data/font_glyphs.h"
#include "tools/demo_data/interface_pictures.h"

namespace quarrix::demo_data {
namespace {

// Both corners are inclusive and nothing is clipped, so callers must keep the rectangle inside the
// image.
void LoadBox(IndexImage& image, int x0, int y0, int x1, int y1, std::uint8_t color) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) image.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = color;
    }
}

// 96 x 32: a pad plate in the team's colour with the weapon's icon letters;
// dark pads are dim, the selected one bright with a light rim.
Bytes PadPicture(std::string_view weapon, int teamRamp, std::string_view state) {
    IndexImage image(96, 32);
    // Selected pads use level 200, dark ones 50, and any other state 120.
    const int level = state == "selected" ? 200 : state == "dark" ? 50 : 120;
    LoadBox(image, 1, 2, 94, 29, RampIndex(teamRamp, level));
    // A non-selected rim is 40 levels brighter than its plate, e.g. 90 on a dark pad.
    const std::uint8_t rim = state == "selected" ? RampIndex(kGrey, 250) : RampIndex(teamRamp, level + 40);
    // The four lines retrace the plate's outer rows 2 and 29 and columns 1 and 94.
    LoadBox(image, 1, 2, 94, 2, rim);
    LoadBox(image, 1, 29, 94, 29, rim);
    LoadBox(image, 1, 2, 1, 29, rim);
    LoadBox(image, 94, 2, 94, 29, rim);
    std::string mark(weapon.substr(0, 3));
    // The offset turns only lowercase letters into capitals, e.g. "piercer" becomes "PIE".
    for (char& c : mark) c = static_cast<char>(c - 'a' + 'A');
    StampText(image, kOptionsGlyphs, 36, 10, mark, state == "dark" ? RampIndex(kGrey, 90) : RampIndex(kGrey, 250));
    return EncodeSingleImage(image, true);
}

// 256 x 28: the title plate.
Bytes TitlePicture() {
    IndexImage image(256, 28);
    LoadBox(image, 0, 2, 255, 25, RampIndex(kSteel, 60));
    LoadBox(image, 0, 2, 255, 3, RampIndex(kAmber, 200));
    LoadBox(image, 0, 24, 255, 25, RampIndex(kAmber, 200));
    StampText(image, kOptionsGlyphs, 64, 8, "WEAPON LOAD-OUT", RampIndex(kAmber, 240));
    return EncodeSingleImage(image, true);
}

// 300 x 16 bars: the back, and fills of one ramp.
Bytes BarPicture(int ramp, int level) {
    IndexImage image(300, 16);
    // Every four columns alternate between level and level - 20, e.g. 170 and 150 for "red_bar".
    for (int x = 0; x < 300; ++x) LoadBox(image, x, 1, x, 14, RampIndex(ramp, level + (x % 8 < 4 ? 0 : -20)));
    image.At(0, 0) = 0;
    return EncodeSingleImage(image, true);
}

}  // namespace

void AddLoadSelectPictures(BitmapPackSet& packs) {
    static constexpr std::string_view kWeapons[] = {"piercer", "thumper", "caltrop", "missile",
                                                    "mine",    "flare",   "maser"};
    for (const std::string_view weapon : kWeapons) {
        for (const auto& [team, ramp] :
             {std::pair{"red", static_cast<int>(kTeamRed)}, std::pair{"blue", static_cast<int>(kTeamBlue)}}) {
            for (const std::string_view state : {"normal", "dark", "selected"}) {
                // Names are built as weapon_team_pad_state, e.g. "mine_blue_pad_dark".
                packs.Add("base", std::string(weapon) + "_" + team + "_pad_" + std::string(state),
                          PadPicture(weapon, ramp, state));
            }
        }
    }
    packs.Add("base", "load_select", TitlePicture());
    packs.Add("base", "red_bar_back", BarPicture(kGrey, 40));
    packs.Add("base", "blue_bar_back", BarPicture(kSteel, 40));
    packs.Add("base", "red_bar", BarPicture(kTeamRed, 170));
    packs.Add("base", "blue_bar", BarPicture(kTeamBlue, 170));
    packs.Add("base", "yellow_bar", BarPicture(kYellow, 200));
    packs.Add("base", "green_bar", BarPicture(kGrass, 200));
}

}  // namespace quarrix::demo_data
